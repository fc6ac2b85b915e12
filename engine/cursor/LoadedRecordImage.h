#pragma once
// What a cursor's current record buffer was last filled with from its table: the record, the data
// file's change epoch then and the bytes. While the epoch stands the file holds the same bytes for
// that record, and while the buffer still holds them a load of the same record would copy them again.
#include <cstring>
#include <vector>

#include "platform/rtl/Types.h"

class TLoadedRecordImage {
 public:
  void Note(Integer number, UInt64 epoch, const Byte* image, Integer size) {
    FNumber = number;
    FEpoch = epoch;
    FImage.assign(image, image + size);
  }
  bool Holds(Integer number, UInt64 epoch, const Byte* image, Integer size) const {
    return number == FNumber && epoch == FEpoch && size_t(size) == FImage.size() &&
           std::memcmp(image, FImage.data(), FImage.size()) == 0;
  }
  void Forget() { FNumber = 0; }

 private:
  Integer FNumber = 0;
  UInt64 FEpoch = 0;
  std::vector<Byte> FImage;
};
