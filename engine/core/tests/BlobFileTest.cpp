// The BLOB file and BLOB buffers: chains of blocks, the free chain, identifiers
// that reveal a foreign rewrite, compressed BLOBs, broken chains and encryption.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Byte i is (7 * i + 13 * seed) % 251, so seed 1 gives 13, 20, 27 and so on. The period of 251
// does not divide the 494 data bytes of a block, so blocks read in the wrong order give different
// bytes.
std::vector<Byte> Pattern(size_t count, int seed = 1) {
  std::vector<Byte> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = Byte((i * 7 + size_t(seed) * 13) % 251);
  return bytes;
}

std::vector<Byte> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
}

// Reports that the table has not changed and counts the questions, so a test can tell whether a
// read consulted its cursor.
class CountingCursor : public TBufferCursor {
 public:
  bool CheckTableChanged() override {
    ++Checks;
    return false;
  }
  int Checks = 0;
};

// A table with a plain and a compressed BLOB field and 512-byte blocks.
struct BlobTable {
  TBufferedTable table;
  // The member order matters: data keeps to the table and blob is built from both, so they are
  // constructed in this order and destroyed in reverse.
  TDataFile data{&table};
  TBlobFile blob{&table, data};
  std::vector<TFieldDesc> fields;

  BlobTable(const TestFolder& dir, const String& password = "") {
    table.TableName = "docs";
    fields.resize(2);
    fields[0].FieldName = "Memo";
    fields[0].DataType = FIELD_TYPE_BLOB;
    fields[0].SubType = FIELD_SUBTYPE_MEMO;
    fields[1].FieldName = "Packed";
    fields[1].DataType = FIELD_TYPE_BLOB;
    fields[1].CompressionLevel = 6;
    // Field numbers start at 1, while Write takes the zero-based index into fields.
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = SmallInt(i + 1);
    LayoutRecordFields(fields.data(), 2);
    data.FileName = dir / "docs.dat";
    data.CreateFile();
    data.SetFieldDescriptors(fields);
    // Without a password the zeroed check goes into the header as it is, together with a false
    // flag.
    TPasswordCheck check{};
    if (!password.empty()) {
      check = MakePasswordCheck(password);
      data.SetTablePassword(password);
    }
    data.SetHeaderInfo(0, 0, 0, 512, 4096, "", check, !password.empty(), 0);
    data.WriteFieldDescriptors();
    data.WriteHeader(false);
    blob.FileName = dir / "docs.blb";
    blob.CreateFile();
    blob.WriteHeader(false);
  }

  // Writes a value as a new BLOB; returns its buffer's first block and identifier.
  std::unique_ptr<TBlobBuffer> Write(const std::vector<Byte>& value, int field = 0) {
    auto b = std::make_unique<TBlobBuffer>();
    b->FieldDesc = fields[size_t(field)];
    b->SetData(value.data(), Integer(value.size()));
    // Writing sets FirstBlock and BlobId in the buffer. A later read needs both to find the chain
    // and to recognise it as its own.
    b->WriteToFile(blob);
    return b;
  }

  // Copies the header fields out and releases the block before returning. A block left pinned
  // would make a later read of the chain fail as corrupt.
  TBlockHeader Block(Integer n) {
    TBlock* block = nullptr;
    EXPECT_TRUE(blob.FetchBlock(nullptr, n, 0, block));
    TBlockHeader h{block->GetPriorBlock(), block->GetNextBlock(), block->GetUsedSize(), block->GetBlobId(),
                   block->GetBlobSize()};
    blob.ReleaseBuffer(block);
    return h;
  }

  // Writes the changed blocks first and then both headers. The data file's header belongs here
  // too, because the data file keeps the last BLOB identifier.
  void Flush() {
    blob.FlushBuffers(false);
    blob.WriteHeader(false);
    data.WriteHeader(false);
  }
};

}  // namespace

TEST(BlobFile, ChainOfBlocksAndTheFreeChain) {
  TestFolder dir;
  BlobTable t(dir);
  const std::vector<Byte> value = Pattern(1000);
  auto bptr = t.Write(value);
  TBlobBuffer& b = *bptr;
  EXPECT_EQ(b.FirstBlock, 1);
  EXPECT_FALSE(b.Modified);
  EXPECT_EQ(b.BlobId, t.data.GetLastBlobId());
  EXPECT_EQ(t.blob.GetPhysicalCount(), 3);
  // 1000 bytes split into 494 + 494 + 12. Only the first block carries the whole length, and 0 as
  // prior or next block marks an end of the chain.
  const struct {
    Integer prior, next, used, size;
  } expected[] = {{0, 2, 494, 1000}, {1, 3, 494, 0}, {2, 0, 12, 0}};
  for (Integer n = 1; n <= 3; ++n) {
    const TBlockHeader h = t.Block(n);
    EXPECT_EQ(h.PriorBlock, expected[n - 1].prior) << n;
    EXPECT_EQ(h.NextBlock, expected[n - 1].next) << n;
    EXPECT_EQ(h.UsedBytes, expected[n - 1].used) << n;
    EXPECT_EQ(h.BlobSize, expected[n - 1].size) << n;
    EXPECT_EQ(h.BlobId, b.BlobId) << n;
  }
  t.Flush();
  // Read through the open file: a created file is held exclusively.
  ASSERT_EQ(t.blob.GetSize(), 512 + 3 * 512);
  // 2048 bytes are the 512-byte file header and three blocks of 512.
  std::vector<Byte> disk(2048);
  t.blob.Seek(0, 0);
  t.blob.Read(disk.data(), 2048);
  EXPECT_EQ(LoadI32(&disk[29]), 4);
  EXPECT_EQ(LoadU16(&disk[512 + 8]), 494);
  EXPECT_EQ(LoadI32(&disk[512 + 14]), 1000);
  // The data of block 1 starts after its 18-byte header, at 530, and runs to the end of the block
  // at 1024.
  EXPECT_EQ(std::vector<Byte>(disk.begin() + 512 + 18, disk.begin() + 1024), std::vector<Byte>(value.begin(), value.begin() + 494));

  TBlobBuffer r;
  r.FieldDesc = t.fields[0];
  r.FirstBlock = 1;
  r.BlobId = b.BlobId;
  ASSERT_EQ(r.ReadFromFile(t.blob), TBlobReadResult::Done);
  EXPECT_EQ(r.Data, value);

  // 300 bytes keep block 1 and free 3, then 2: the free chain is 3 -> 2.
  const Integer oldId = b.BlobId;
  b.SetData(Pattern(300, 2).data(), 300);
  b.WriteToFile(t.blob);
  EXPECT_EQ(b.FirstBlock, 1);
  EXPECT_NE(b.BlobId, oldId);
  EXPECT_EQ(t.blob.GetFreeBlockHead(), 3);
  EXPECT_EQ(t.Block(3).NextBlock, 2);
  EXPECT_EQ(t.Block(2).NextBlock, 0);
  // Freed blocks carry the identifier of the rewrite, not the old one, so a reader still following
  // the old chain with oldId meets a mismatch.
  EXPECT_EQ(t.Block(3).BlobId, b.BlobId);
  EXPECT_EQ(t.Block(2).BlobId, b.BlobId);
  EXPECT_EQ(t.Block(1).NextBlock, 0);
  EXPECT_EQ(t.Block(1).UsedBytes, 300);
  EXPECT_EQ(t.Block(1).BlobSize, 300);

  // A new two-block BLOB takes 3 and then 2; nothing is appended.
  auto cptr = t.Write(Pattern(600, 3));
  TBlobBuffer& c = *cptr;
  EXPECT_EQ(c.FirstBlock, 3);
  EXPECT_EQ(t.Block(3).NextBlock, 2);
  EXPECT_EQ(t.Block(2).PriorBlock, 3);
  EXPECT_EQ(t.blob.GetFreeBlockHead(), 0);
  EXPECT_EQ(t.blob.GetPhysicalCount(), 3);

  // An emptied BLOB frees its blocks and has none left.
  c.SetSize(0);
  c.WriteToFile(t.blob);
  EXPECT_EQ(c.FirstBlock, 0);
  // The chain of c was 3 -> 2. Blocks enter the free chain at its head, so it comes out reversed:
  // 2 -> 3.
  EXPECT_EQ(t.blob.GetFreeBlockHead(), 2);
  EXPECT_EQ(t.Block(2).NextBlock, 3);

  t.blob.FreeAllBuffers();
  t.blob.EmptyFile();
  EXPECT_EQ(t.blob.GetPhysicalCount(), 0);
  EXPECT_EQ(t.blob.GetFreeBlockHead(), 0);
  // Block numbers start at 1, so an emptied file hands out 1 next, while a free head of 0 stands
  // for an empty free chain.
  EXPECT_EQ(t.blob.GetNextFreeBlock(), 1);
}

TEST(BlobFile, CompressedFieldStoresItsCompressedLength) {
  TestFolder dir;
  BlobTable t(dir);
  std::vector<Byte> value(5000);
  // The text repeats every nine bytes, so it packs into a single block. Stored plain, 5000 bytes
  // would take 11 blocks of 494.
  for (size_t i = 0; i < value.size(); ++i) value[i] = Byte("abcabcabd"[i % 9]);
  auto bptr = t.Write(value, 1);
  TBlobBuffer& b = *bptr;
  const std::vector<Byte> packed = Engine()->CompressBuffer(value.data(), Integer(value.size()), 6);
  // The block header holds the packed length, not 5000. The comparison packs the value again at
  // level 6, which must match the CompressionLevel of the second field.
  EXPECT_EQ(t.Block(1).BlobSize, Integer(packed.size()));
  EXPECT_LT(packed.size(), 494u);
  EXPECT_EQ(t.blob.GetPhysicalCount(), 1);
  EXPECT_EQ(b.Data, value);  // the holder keeps the value itself

  TBlobBuffer r;
  r.FieldDesc = t.fields[1];
  r.FirstBlock = b.FirstBlock;
  r.BlobId = b.BlobId;
  ASSERT_EQ(r.ReadFromFile(t.blob), TBlobReadResult::Done);
  EXPECT_EQ(r.Data, value);
}

TEST(BlobFile, ForeignIdentifierMakesTheReadRetry) {
  TestFolder dir;
  BlobTable t(dir);
  auto bptr = t.Write(Pattern(700));
  TBlobBuffer& b = *bptr;
  CountingCursor cursor;
  TBlobBuffer r(&cursor);
  r.FieldDesc = t.fields[0];
  r.FirstBlock = b.FirstBlock;
  // The wrong identifier already fails at the first block, and the buffer must stay empty.
  r.BlobId = b.BlobId + 1;
  EXPECT_EQ(r.ReadFromFile(t.blob), TBlobReadResult::Retry);
  EXPECT_EQ(cursor.Checks, 1);
  EXPECT_TRUE(r.Data.empty());

  // Another writer rewrote the second block under its own identifier.
  TBlock* second = nullptr;
  ASSERT_TRUE(t.blob.FetchBlock(nullptr, 2, 0, second));
  // 700 bytes take two blocks, 494 + 206. The first still matches b.BlobId, so this mismatch shows
  // up only in the middle of the chain.
  second->SetBlobId(b.BlobId + 5);
  t.blob.ReleaseBuffer(second);
  r.BlobId = b.BlobId;
  EXPECT_EQ(r.ReadFromFile(t.blob), TBlobReadResult::Retry);
  EXPECT_EQ(cursor.Checks, 2);
  // Every block fetched was released again.
  for (TBuffer* buf = t.blob.GetMostRecent(); buf != nullptr; buf = buf->GetNext()) EXPECT_EQ(buf->GetPinCount(), 0);
}

TEST(BlobFile, BrokenChainsAreCorruptNotFatal) {
  TestFolder dir;
  BlobTable t(dir);
  auto bptr = t.Write(Pattern(1000));
  TBlobBuffer& b = *bptr;
  // Changes a block in the cache, which the following read uses as well, so no flush is needed.
  // The release matters: a pin left behind would raise the corrupt error whatever the change was.
  // A failed ASSERT leaves only this lambda, not the test.
  auto setBlock = [&](Integer n, const std::function<void(TBlock&)>& change) {
    TBlock* block = nullptr;
    ASSERT_TRUE(t.blob.FetchBlock(nullptr, n, 0, block));
    change(*block);
    t.blob.ReleaseBuffer(block);
  };
  // Reads the BLOB into a fresh buffer without a cursor, so nothing carries over between cases.
  // The result is 0 when the read succeeds.
  auto readError = [&] {
    TBlobBuffer r;
    r.FieldDesc = t.fields[0];
    r.FirstBlock = b.FirstBlock;
    r.BlobId = b.BlobId;
    return EngineErrorCodeOf([&] { r.ReadFromFile(t.blob); });
  };
  struct Case {
    const char* what;
    Integer block;
    std::function<void(TBlock&)> change;
    Word code;
  };
  // The intact chain is 1 -> 2 -> 3. Ending it at block 2 yields 988 of the 1000 bytes, which is
  // the end-of-BLOB error, while impossible links and sizes count as corruption.
  const Case cases[] = {
      {"next past the end", 2, [](TBlock& k) { k.SetNextBlock(99); }, ZDB_MEMOCORRUPT},
      {"negative next", 1, [](TBlock& k) { k.SetNextBlock(-4); }, ZDB_MEMOCORRUPT},
      {"chain ends early", 2, [](TBlock& k) { k.SetNextBlock(0); }, ZDB_ENDOFBLOB},
      {"loop back to itself", 2, [](TBlock& k) { k.SetNextBlock(2); }, ZDB_MEMOCORRUPT},
      {"size beyond the file", 1, [](TBlock& k) { k.SetBlobSize(0x7FFFFFFF); }, ZDB_MEMOCORRUPT},
      {"negative size", 1, [](TBlock& k) { k.SetBlobSize(-1); }, ZDB_MEMOCORRUPT},
  };
  for (const Case& c : cases) {
    TBlockHeader saved = t.Block(c.block);
    setBlock(c.block, c.change);
    EXPECT_EQ(readError(), c.code) << c.what;
    // Only the next block and the size are put back, the two fields that the cases change. A case
    // that alters another field must restore it here too, or the following cases start from a
    // damaged chain.
    setBlock(c.block, [&](TBlock& k) {
      k.SetNextBlock(saved.NextBlock);
      k.SetBlobSize(saved.BlobSize);
    });
    // Reading again without an error proves that the chain is whole before the next case.
    EXPECT_EQ(readError(), 0) << c.what;
  }
  // A block held by another holder during a read.
  TBlock* held = nullptr;
  ASSERT_TRUE(t.blob.FetchBlock(nullptr, 2, 0, held));
  EXPECT_EQ(readError(), ZDB_MEMOCORRUPT);
  t.blob.ReleaseBuffer(held);

  // Freeing a chain that loops stops with the corrupt error.
  setBlock(3, [](TBlock& k) { k.SetNextBlock(1); });
  EXPECT_EQ(EngineErrorCodeOf([&] { b.DeleteBlocks(t.blob); }), ZDB_MEMOCORRUPT);
  EXPECT_FALSE(t.blob.IsValidBlockNumber(4));
  // 0 passes as a block number because it stands for no block, as at the end of a chain. 4 lies
  // past the three blocks of the file.
  EXPECT_TRUE(t.blob.IsValidBlockNumber(0));
  EXPECT_TRUE(t.blob.IsValidBlockNumber(3));
}

TEST(BlobFile, EncryptedTableEnciphersHeaderAndBlocks) {
  TestFolder dir;
  std::vector<Byte> value(900);
  // The repeated alphabet gives the search below a text to find if any block reached the disk in
  // clear. 900 bytes also fill two blocks, 494 + 406.
  for (size_t i = 0; i < value.size(); ++i) value[i] = Byte('A' + i % 26);
  Integer first = 0, id = 0;
  std::vector<Byte> header;
  {
    // The inner scope destroys the table before the file is read and opened again, because a
    // created file is held exclusively.
    BlobTable t(dir, "pw");
    auto bptr = t.Write(value);
  TBlobBuffer& b = *bptr;
    first = b.FirstBlock;
    id = b.BlobId;
    t.Flush();
    // The header in memory stays clear after it is written. This copy must differ from the bytes
    // on disk and equal the header after reopening.
    header.assign(t.blob.GetHeader(), t.blob.GetHeader() + TableHeaderSize);
  }
  const std::vector<Byte> disk = FileBytes(dir / "docs.blb");
  EXPECT_NE(std::vector<Byte>(disk.begin(), disk.begin() + 512), header);
  EXPECT_EQ(std::string(disk.begin(), disk.end()).find("ABCDEFGH"), std::string::npos);

  TBufferedTable table;
  TDataFile data(&table);
  data.FileName = dir / "docs.dat";
  // The password handler is set before Open. Only the data file receives the password; the BLOB
  // file opens after it and shares its table and data file.
  data.OnTablePassword = [](TDataFile&, String& p) {
    p = "pw";
    return true;
  };
  data.Open();
  TBlobFile blob(&table, data);
  blob.FileName = dir / "docs.blb";
  blob.Open();
  EXPECT_EQ(std::vector<Byte>(blob.GetHeader(), blob.GetHeader() + TableHeaderSize), header);
  TBlobBuffer r;
  r.FieldDesc = data.GetFieldDescs()[0];
  r.FirstBlock = first;
  r.BlobId = id;
  ASSERT_EQ(r.ReadFromFile(blob), TBlobReadResult::Done);
  EXPECT_EQ(r.Data, value);
}

TEST(BlobBuffer, SizeCountsAndOriginal) {
  TBlobBuffer b;
  EXPECT_FALSE(b.Modified);
  EXPECT_EQ(b.GetSize(), 0);
  // Setting the size that the buffer already has does not count as a change.
  b.SetSize(0);
  EXPECT_FALSE(b.Modified);
  b.SetSize(4);
  EXPECT_TRUE(b.Modified);
  EXPECT_EQ(b.Data, std::vector<Byte>(4, 0));
  b.Data[0] = 9;
  // The original is a copy of the four bytes {9, 0, 0, 0}, so cutting the data to two bytes
  // afterwards leaves it alone.
  b.KeepOriginal();
  b.SetSize(2);
  EXPECT_EQ(b.Original, (std::vector<Byte>{9, 0, 0, 0}));
  EXPECT_EQ(b.Data, (std::vector<Byte>{9, 0}));
  b.AddRef();
  b.AddRef();
  b.Release();
  b.Release();
  // This release has no matching AddRef: the count stops at 0 instead of going to -1.
  b.Release();
  EXPECT_EQ(b.OpenCount, 0);
  // The handle a record's slot holds, negated, finds the buffer again.
  EXPECT_EQ(TSafeObject::FindAs<TBlobBuffer>(b.GetHandle()), &b);

  // Compress takes its level from the field description, so the level is set first. Thirty equal
  // bytes are certain to shrink.
  b.FieldDesc.CompressionLevel = 9;
  b.SetData("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 30);
  b.Compress();
  EXPECT_LT(b.GetSize(), 30);
  b.Decompress();
  EXPECT_EQ(b.GetSize(), 30);
  // These three bytes do not start a zlib stream, and the failure must arrive as an engine error
  // code.
  b.Data = {1, 2, 3};
  EXPECT_EQ(EngineErrorCodeOf([&] { b.Decompress(); }), ZDB_UNCOMPRESS);
}
