// BLOB file bytes: header fields, the 18-byte block header and header checks.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <functional>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "platform/rtl/ByteIO.h"

namespace {

}  // namespace

TEST(BlobFileFormat, HeaderAndBlockHeaderBytes) {
  TTableHeaderImage image{};
  TBlobHeader h(image.data());
  h.Init(Engine()->GetOptions().SignatureDigest);
  h.SetFreeHead(3);
  h.SetNextBlock(9);
  h.SetModifiedImage(true);
  EXPECT_EQ(h.Image[8], 6);
  EXPECT_EQ(LoadI32(&h.Image[25]), 3);
  EXPECT_EQ(LoadI32(&h.Image[29]), 9);
  EXPECT_EQ(h.Image[33], 1);

  // Each field gets a different value, so two swapped offsets cannot cancel out, and the negative
  // BlobId shows that the sign survives the round trip.
  TBlockHeader b{.PriorBlock = 2, .NextBlock = 4, .UsedBytes = 494, .BlobId = -7, .BlobSize = 1000};
  Byte bytes[18];
  WriteBlockHeader(b, bytes);
  EXPECT_EQ(LoadI32(bytes + 0), 2);
  EXPECT_EQ(LoadI32(bytes + 4), 4);
  EXPECT_EQ(LoadU16(bytes + 8), 494);
  EXPECT_EQ(LoadI32(bytes + 10), -7);
  EXPECT_EQ(LoadI32(bytes + 14), 1000);
  const TBlockHeader back = ReadBlockHeader(bytes);
  EXPECT_EQ(back.PriorBlock, 2);
  EXPECT_EQ(back.NextBlock, 4);
  EXPECT_EQ(back.UsedBytes, 494);
  EXPECT_EQ(back.BlobId, -7);
  EXPECT_EQ(back.BlobSize, 1000);

  // An 18-byte header leaves 494 data bytes in a 512-byte block, and the count rounds up: 1000 =
  // 494 + 494 + 12 needs 3 blocks, 988 = 2 * 494 fills exactly 2.
  EXPECT_EQ(BlobBlockCount(1000, 512), 3);
  EXPECT_EQ(BlobBlockCount(988, 512), 2);
  EXPECT_EQ(BlobBlockCount(0, 512), 0);
  // Block numbers start at 1 and the blocks follow the 512-byte file header, so block 3 begins at
  // 1536.
  EXPECT_EQ(BlobBlockOffset(3, 512), 512 + 2 * 512);
}

TEST(BlobFileFormat, HeaderChecks) {
  const TEngineErrorContext ctx{.Table = "t"};
  struct Case {
    const char* what;
    std::function<void(TBlobHeader&)> change;
    Word code;
  };
  const Case cases[] = {
      {"valid", [](TBlobHeader&) {}, 0},
      {"version 5", [](TBlobHeader& h) { h.Image[8] = 5; }, ZDB_OLDVERSION},
      {"version 7", [](TBlobHeader& h) { h.Image[8] = 7; }, ZDB_BADSIGNATURE},
      {"signature", [](TBlobHeader& h) { h.Image[12] ^= 1; }, ZDB_BADSIGNATURE},
      {"next block 0", [](TBlobHeader& h) { h.SetNextBlock(0); }, ZDB_HEADERCORRUPT},
      {"free head past the end", [](TBlobHeader& h) { h.SetFreeHead(4); }, ZDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    TTableHeaderImage image{};
    TBlobHeader h(image.data());
    h.Init(Engine()->GetOptions().SignatureDigest);
    // With 4 as the next block, blocks 1 to 3 exist. A free head of 4 in the last case is
    // therefore the first number out of range.
    h.SetNextBlock(4);
    c.change(h);
    // A code of 0 means that the check raised nothing.
    EXPECT_EQ(EngineErrorCodeOf([&] { CheckBlobHeader(h, ctx); }), c.code) << c.what;
  }
}
