#pragma once
// The stream block's versions, bounds and writer.
#include <cstddef>
#include <vector>

#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Types.h"

namespace streamformat {

constexpr Int64 StreamVersion = 42600;
constexpr Int64 StreamWideSizesVersion = 40200;
constexpr Int64 StreamRecordHashVersion = 41800;
constexpr Integer StreamMaxFields = 1024;
constexpr size_t StreamStagingSize = 65536;

// Small values gather in a staging buffer that goes into the block when it would overflow;
// BLOB bytes go straight into the block.
class TStreamWriter {
 public:
  explicit TStreamWriter(std::vector<Byte>& block) : FBlock(block) { FStaging.reserve(StreamStagingSize); }
  void Put(const void* data, size_t count) {
    if (FStaging.size() + count > StreamStagingSize) Flush();
    if (count > StreamStagingSize) {
      Direct(data, count);
      return;
    }
    const Byte* p = static_cast<const Byte*>(data);
    FStaging.insert(FStaging.end(), p, p + count);
  }
  void Direct(const void* data, size_t count) {
    Flush();
    const Byte* p = static_cast<const Byte*>(data);
    FBlock.insert(FBlock.end(), p, p + count);
  }
  void Byte1(Byte v) { Put(&v, 1); }
  void U16(Word v) {
    Byte b[2];
    StoreU16(b, v);
    Put(b, 2);
  }
  void I32(Integer v) {
    Byte b[4];
    StoreI32(b, v);
    Put(b, 4);
  }
  void I64(Int64 v) {
    Byte b[8];
    StoreI64(b, v);
    Put(b, 8);
  }
  void Flush() {
    FBlock.insert(FBlock.end(), FStaging.begin(), FStaging.end());
    FStaging.clear();
  }

 private:
  std::vector<Byte>& FBlock;
  std::vector<Byte> FStaging;
};

struct TStreamField {
  Byte DataType = 0;
  Word Size = 0;
  Byte Decimals = 0;
  String Name;
  Integer TableField = 0;
};

}  // namespace streamformat
