#pragma once
// What every row of a batch of result rows shares on its way into its image and the primary
// index (ICursorSteps::FillResultRecord): looked up once for the batch, not once a row.
#include <cstddef>

#include "platform/rtl/Types.h"

struct TResultRowFill {
  size_t StoredBytes = 0;
  size_t KeyBytes = 0;
  Byte* Key = nullptr;  // each row's key is made here; the cursor's edit scratch
  Integer IdPart = -1;  // where the RecordID lies in a row's key
  bool DefaultPrimary = false;
};
