#pragma once
#include "engine/core/file/Buffer.h"

// A data record: the disk image is the record itself.
class TRecord : public TBuffer {
 public:
  using TBuffer::TBuffer;
  void Assign(const TBuffer& source) override;
  void Clear(Byte kind) override;
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;
};
