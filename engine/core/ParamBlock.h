#pragma once
// Statement and procedure parameters in the engine's record form: one field descriptor per
// parameter, one record holding every value, and the bytes of each BLOB parameter.
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/Types.h"

struct TParamBlock {
  std::vector<TFieldDesc> Params;
  // Each parameter's not-null byte at its descriptor's Offset, then PhysicalSize value bytes.
  std::vector<Byte> Record;
  // Indexed like Params; used for BLOB parameters only. A BLOB value in Record is its 32-bit
  // length and a 32-bit reference, which is the parameter's 1-based position here.
  std::vector<std::vector<Byte>> Blobs;

  void Clear() {
    Params.clear();
    Record.clear();
    Blobs.clear();
  }
};
