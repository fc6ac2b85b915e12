// The buffer cache of table files: appends, hits, read-ahead, pinning, write-behind in
// runs, growth inside transactions, enciphered buffers, headers and short reads.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/file/Record.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ByteIO.h"
#include "platform/os/testsupport/DeathCheck.h"

namespace {

// A table file of 16-byte records after a 512-byte header that counts its transfers.
class CountingFile : public TBufferedFile {
 public:
  CountingFile(TBufferedTable* table, TFileRegistry& registry) : TBufferedFile(table, registry) {}

  Integer ReadAt(Int64 offset, void* buffer, Integer count, bool allowShort) override {
    ++Reads;
    return TBufferedFile::ReadAt(offset, buffer, count, allowShort);
  }
  void Write(const void* buffer, Integer count) override {
    ++Writes;
    TBufferedFile::Write(buffer, count);
  }

  TBuffer* CreateBuffer() override {
    if (Blocks) return new TBlock(this);
    return new TRecord(this);
  }
  [[noreturn]] void RaiseCorruptError() override { RaiseError(CorruptCode); }
  Integer GetMaxCacheCount() override { return MaxCache; }
  Integer GetReadAheadCount() override { return std::max(GetCacheCapacity() / 2, 1); }
  Integer GetDiskBufferSize() override { return DiskSize; }
  Integer GetBufferDataSize() override { return Blocks ? DiskSize - BlockHeaderSize : DiskSize; }
  Int64 GetFirstBufferOffset() override { return TableHeaderSize; }
  Integer GetRecentSearchDepth() override { return 4; }
  Integer GetCacheGrowStep() override { return 4; }
  Integer GetReadAheadFor(TBufferCursor* cursor, Byte direction) override {
    const Integer limit = GetCurrentReadAheadCount();
    if (cursor == nullptr) return 1;
    return std::max(std::min(cursor->CountPhysicalRun(limit, direction), limit), 1);
  }
  Integer GetHeaderModifiedOffset() override { return FlagOffset; }
  bool GetHeaderEnciphered() override { return HeaderEnciphered && GetEncrypted(); }

  int Reads = 0;
  int Writes = 0;
  bool Blocks = false;
  Word CorruptCode = ZDB_FILECORRUPT;
  Integer MaxCache = 4;
  Integer DiskSize = 16;
  Integer FlagOffset = 197;
  bool HeaderEnciphered = false;
};

class FakeCursor : public TBufferCursor {
 public:
  bool CheckTableChanged() override {
    ++Checks;
    return Changed;
  }
  Integer CountPhysicalRun(Integer count, Byte direction) override {
    (void)direction;
    return std::min(count, Run);
  }
  int Checks = 0;
  bool Changed = false;
  Integer Run = 1;
};

std::vector<Byte> Filled(Byte value, size_t count = 16) { return std::vector<Byte>(count, value); }

struct Fixture {
  Fixture() : registry(*Engine()), file(&table, registry) {
    file.FileName = "cache.dat";
    file.SetOpenOptions({.InMemory = true});
    table.TableName = "cache";
    table.DatabaseName = "db";
    file.CreateFile();
    file.ResetCache();
  }
  // Appends records 1..count holding 1..count in every byte, releases them, flushes.
  void Fill(Integer count) {
    for (Integer n = 1; n <= count; ++n) Put(n, Byte(n));
    file.FlushBuffers(false);
  }
  void Put(Integer n, Byte value) {
    TBuffer* b = Get(n);
    b->SetData(Filled(value, size_t(b->GetSize())).data());
    file.ReleaseBuffer(b);
  }
  TBuffer* Get(Integer n, FakeCursor* cursor = nullptr, bool readAhead = false, Byte direction = 0) {
    TBuffer* b = nullptr;
    EXPECT_TRUE(file.GetBuffer(cursor, 0, n, readAhead, direction, b));
    return b;
  }
  std::vector<Byte> OnDisk(Integer n) {
    std::vector<Byte> bytes(size_t(file.DiskSize));
    file.Seek(TableHeaderSize + Int64(n - 1) * file.DiskSize, 0);
    file.TEngineFile::Read(bytes.data(), file.DiskSize, false);
    return bytes;
  }
  void Overwrite(Integer n, Byte value) {
    const std::vector<Byte> bytes = Filled(value, size_t(file.DiskSize));
    file.Seek(TableHeaderSize + Int64(n - 1) * file.DiskSize, 0);
    file.TEngineFile::Write(bytes.data(), file.DiskSize);
  }
  void ResetCounts() { file.Reads = file.Writes = 0; }

  TBufferedTable table;
  TFileRegistry registry;
  CountingFile file;
};

bool Holds(const TBuffer* b, Byte value) {
  for (Integer i = 0; i < b->GetSize(); ++i)
    if (b->GetDataPtr()[i] != value) return false;
  return true;
}

}  // namespace

TEST(BufferedFile, AppendGivesZeroedCleanPinnedBufferAndPastTheEndFails) {
  Fixture f;
  f.ResetCounts();
  TBuffer* b = f.Get(1);
  EXPECT_EQ(b->GetNumber(), 1);
  EXPECT_TRUE(Holds(b, 0));
  EXPECT_FALSE(b->GetModified());
  EXPECT_EQ(b->GetPinCount(), 1);
  EXPECT_EQ(f.file.GetPhysicalCount(), 1);
  EXPECT_TRUE(f.file.GetHeaderModified());
  EXPECT_EQ(f.file.Reads + f.file.Writes, 0);  // nothing touches the disk
  f.file.ReleaseBuffer(b);
  EXPECT_EQ(b->GetPinCount(), 0);
#ifndef NDEBUG
  ZDB_EXPECT_DEATH(f.file.ReleaseBuffer(b), "FPinCount > 0");  // a release without its pin
#endif

  TBuffer* none = nullptr;
  // Count + 2 reads from disk: short, and refused outside exclusive or transaction use.
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(nullptr, 0, 3, false, 0, none); }), ZDB_READERR);
  EXPECT_EQ(f.file.FindBuffer(3), nullptr);
  // An accepted short read leaves the buffer missing: the corrupt error.
  f.table.Exclusive = true;
  f.table.Written = true;
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(nullptr, 0, 3, false, 0, none); }), ZDB_FILECORRUPT);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(nullptr, 0, 0, false, 0, none); }), ZDB_FILECORRUPT);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(nullptr, 0, -5, false, 0, none); }), ZDB_FILECORRUPT);
  EXPECT_EQ(none, nullptr);
  try {
    f.file.GetBuffer(nullptr, 0, 0, false, 0, none);
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.ContextTable, "cache");
    EXPECT_EQ(e.ContextDatabase, "db");
  }
}

TEST(BufferedFile, HitsComeFromTheCacheInRecentOrder) {
  Fixture f;
  f.file.MaxCache = 3;
  f.file.ResetCache();
  f.Fill(5);
  f.file.FreeAllBuffers();
  EXPECT_EQ(f.file.GetCachedCount(), 0);
  f.ResetCounts();
  for (Integer n : {1, 2, 3}) f.file.ReleaseBuffer(f.Get(n));
  EXPECT_EQ(f.file.Reads, 3);
  f.file.ReleaseBuffer(f.Get(1));  // a hit moves to the head
  EXPECT_EQ(f.file.Reads, 3);
  EXPECT_EQ(f.file.GetMostRecent()->GetNumber(), 1);
  EXPECT_EQ(f.file.GetLeastRecent()->GetNumber(), 2);
  TBuffer* four = f.Get(4);  // the least recent clean buffer is reused
  EXPECT_TRUE(Holds(four, 4));
  EXPECT_EQ(f.file.FindBuffer(2), nullptr);
  EXPECT_EQ(f.file.GetCachedCount(), 3);
  f.file.ReleaseBuffer(four);
}

TEST(BufferedFile, ReadAheadRefreshesOnlyCleanUnpinnedBuffers) {
  Fixture f;
  f.file.MaxCache = 16;
  f.file.ResetCache();
  EXPECT_EQ(f.file.GetCurrentReadAheadCount(), 8);
  f.Fill(8);
  f.file.FreeAllBuffers();
  f.file.ReleaseBuffer(f.Get(2));                 // clean, unpinned
  f.Put(3, 0x33);                                 // modified
  TBuffer* pinned = f.Get(5);                     // pinned
  for (Integer n = 1; n <= 8; ++n) f.Overwrite(n, Byte(0xA0 + n));  // another writer
  f.ResetCounts();

  FakeCursor cursor;
  cursor.Run = 6;
  TBuffer* one = f.Get(1, &cursor, true, BufferDirectionForward);
  EXPECT_EQ(cursor.Checks, 1);
  EXPECT_EQ(f.file.Reads, 1);  // records 1..6 in one read
  EXPECT_TRUE(Holds(one, 0xA1));
  EXPECT_TRUE(Holds(f.file.FindBuffer(2), 0xA2));
  EXPECT_TRUE(Holds(f.file.FindBuffer(3), 0x33));
  EXPECT_TRUE(f.file.FindBuffer(3)->GetModified());
  EXPECT_TRUE(Holds(pinned, 5));
  EXPECT_TRUE(Holds(f.file.FindBuffer(6), 0xA6));
  EXPECT_EQ(f.file.FindBuffer(7), nullptr);
  EXPECT_EQ(f.file.GetMostRecent(), one);

  // Without read-ahead, or without a direction, one buffer is read.
  f.file.ReleaseBuffer(f.Get(8, &cursor, false, BufferDirectionForward));
  f.file.ReleaseBuffer(f.Get(7, &cursor, true, BufferDirectionNone));
  EXPECT_EQ(f.file.Reads, 3);

  // Backward: the run ends at the number asked for.
  f.file.FreeAllBuffers();
  cursor.Run = 3;
  TBuffer* seven = f.Get(7, &cursor, true, BufferDirectionBackward);
  EXPECT_NE(f.file.FindBuffer(6), nullptr);
  EXPECT_EQ(f.file.FindBuffer(4), nullptr);
  f.file.ReleaseBuffer(seven);
}

TEST(BufferedFile, ChangeCheckOnMissUnlessStrict) {
  Fixture f;
  f.Fill(2);
  f.file.FreeAllBuffers();
  FakeCursor cursor;
  cursor.Changed = true;
  TRecord dummy(nullptr);
  TBuffer* b = &dummy;
  EXPECT_FALSE(f.file.GetBuffer(&cursor, 0, 1, true, 1, b));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(f.file.GetCachedCount(), 0);

  f.table.Options.StrictChangeDetection = true;
  EXPECT_TRUE(f.file.GetBuffer(&cursor, 0, 1, true, 1, b));
  EXPECT_EQ(cursor.Checks, 1);  // the strict read lock is already held
  f.file.ReleaseBuffer(b);
}

TEST(BufferedFile, MakingRoomSkipsPinnedModifiedAndFullFlushRefusesIt) {
  Fixture f;
  for (Integer n = 1; n <= 3; ++n) f.Put(n, Byte(n));
  TBuffer* four = f.Get(4);
  four->SetData(Filled(4).data());
  f.ResetCounts();

  TBuffer* five = f.Get(5);  // no room: flush 1..3 in one write, reuse the oldest
  EXPECT_EQ(f.file.Writes, 1);
  EXPECT_EQ(f.file.GetCachedCount(), 4);
  EXPECT_EQ(f.file.FindBuffer(1), nullptr);
  EXPECT_TRUE(four->GetModified());
  EXPECT_EQ(f.OnDisk(3), Filled(3));
  EXPECT_EQ(f.file.GetCacheCapacity(), 4);

  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.FlushBuffers(false); }), ZDB_FILECORRUPT);
  EXPECT_TRUE(four->GetModified());
  f.file.ReleaseBuffer(four);
  f.file.ReleaseBuffer(five);
  f.ResetCounts();
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.file.Writes, 1);  // 4 alone: 5 was never changed
  EXPECT_FALSE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.OnDisk(4), Filled(4));
}

// Changes all over a file larger than the cache, one buffer changed between each: making room
// writes the changed buffers but the most recent ones, never the one changed at every step, and a
// full flush still writes every change.
TEST(BufferedFile, MakingRoomWritesTheLeastRecentChangesOnly) {
  Fixture f;
  f.file.MaxCache = 8;
  f.file.ResetCache();
  f.Fill(40);
  f.ResetCounts();
  for (Integer n = 2; n <= 40; n += 1 + n % 3) {
    f.Put(1, 0xA1);
    f.Put(n, Byte(0x80 + n));
  }
  EXPECT_GT(f.file.Writes, 0);
  EXPECT_EQ(f.OnDisk(1), Filled(1));
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.OnDisk(1), Filled(0xA1));
  for (Integer n = 2; n <= 40; n += 1 + n % 3) EXPECT_EQ(f.OnDisk(n), Filled(Byte(0x80 + n))) << n;
}

// Appends in file order past the cache: room is made in long runs, not a buffer or two a write.
TEST(BufferedFile, AppendsMakeRoomInLongRuns) {
  Fixture f;
  f.file.MaxCache = 8;
  f.file.ResetCache();
  for (Integer n = 1; n <= 32; ++n) f.Put(n, Byte(n));
  EXPECT_GT(f.file.Writes, 0);
  EXPECT_LE(f.file.Writes, 6);
  f.file.FlushBuffers(false);
  for (Integer n = 1; n <= 32; ++n) EXPECT_EQ(f.OnDisk(n), Filled(Byte(n))) << n;
}

// A flush looks only at buffers changed since the last one: never at a loose buffer of the
// same shape, nor at one dropped from the cache, while a buffer changed again after its
// write goes out again.
TEST(BufferedFile, FlushWritesTheCachedBuffersChangedSinceTheLastOne) {
  Fixture f;
  f.Fill(4);
  f.file.MaxCache = 2;
  f.file.TrimCache();  // drops two buffers the last flush wrote
  ASSERT_EQ(f.file.GetCachedCount(), 2);

  TRecord loose(&f.file);
  loose.SetNumber(1);
  loose.SetData(Filled(0x51).data());
  f.ResetCounts();
  EXPECT_FALSE(f.file.FlushBuffers(false));
  TBuffer* held = f.Get(4);
  f.file.FreeAllBuffers();  // orphans the held buffer
  held->SetData(Filled(0x54).data());
  EXPECT_FALSE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.file.Writes, 0);
  f.file.ReleaseBuffer(held);

  f.Put(2, 0x42);
  EXPECT_TRUE(f.file.FlushBuffers(false));
  f.Put(2, 0x62);
  f.Put(3, 0x63);
  f.ResetCounts();
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.file.Writes, 1);
  for (Integer n = 1; n <= 4; ++n) EXPECT_EQ(f.OnDisk(n), Filled(Byte(n == 2 ? 0x62 : n == 3 ? 0x63 : n))) << n;
}

TEST(BufferedFile, TransactionGrowsTheCacheAndFlushWritesEachRunOnce) {
  Fixture f;
  f.table.Transaction = true;
  f.ResetCounts();
  for (Integer n = 1; n <= 9; ++n) f.Put(n, Byte(n));
  EXPECT_EQ(f.file.Writes, 0);
  EXPECT_EQ(f.file.GetCacheCapacity(), 12);  // 4, grown twice by the step
  EXPECT_EQ(f.file.GetCachedCount(), 9);

  f.table.Transaction = false;
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.file.Writes, 1);
  for (Integer n : {2, 3, 5, 6, 7, 9}) f.Put(n, Byte(0x40 + n));
  // Another writer's bytes between the runs stay as the disk holds them, not as cached here.
  f.Overwrite(4, 0x77);
  f.ResetCounts();
  EXPECT_TRUE(f.file.FlushBuffers(false));
  // 2-3, 5-7 and 9 in one stretch: the bytes between are read, the whole written once.
  EXPECT_EQ(f.file.Reads, 1);
  EXPECT_EQ(f.file.Writes, 1);
  for (Integer n = 1; n <= 9; ++n) {
    const bool changed = n == 2 || n == 3 || (n >= 5 && n <= 7) || n == 9;
    EXPECT_EQ(f.OnDisk(n), Filled(Byte(changed ? 0x40 + n : n == 4 ? 0x77 : n))) << n;
  }
  // Two runs save no call by a read: each goes alone.
  for (Integer n : {2, 5}) f.Put(n, Byte(0x50 + n));
  f.ResetCounts();
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.file.Reads, 0);
  EXPECT_EQ(f.file.Writes, 2);

  f.file.TrimCache();
  EXPECT_EQ(f.file.GetCachedCount(), 4);
  EXPECT_EQ(f.file.GetCacheCapacity(), 4);
}

TEST(BufferedFile, TransactionMissReusesCleanBufferPastChangedOnesAndMakesRoomForThem) {
  Fixture f;
  f.Fill(6);
  f.table.Transaction = true;
  f.Put(1, 0x41);
  f.Put(2, 0x42);
  f.file.ReleaseBuffer(f.Get(3));
  f.file.ReleaseBuffer(f.Get(4));
  ASSERT_EQ(f.file.GetCacheCapacity(), 4);

  // 1 and 2 are the least recent but changed: 3 is reused, and the two passed make room for two.
  f.file.ReleaseBuffer(f.Get(5));
  EXPECT_EQ(f.file.FindBuffer(3), nullptr);
  EXPECT_EQ(f.file.GetCacheCapacity(), 6);
  f.file.ReleaseBuffer(f.Get(6));
  f.file.ReleaseBuffer(f.Get(3));
  EXPECT_EQ(f.file.GetCachedCount(), 6);
  for (Integer n : {1, 2}) {
    const TBuffer* b = f.file.FindBuffer(n);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_TRUE(b->GetModified());
    EXPECT_TRUE(Holds(b, Byte(0x40 + n)));
  }
  f.table.Transaction = false;
  EXPECT_TRUE(f.file.FlushBuffers(false));
  EXPECT_EQ(f.OnDisk(2), Filled(0x42));
}

TEST(BufferedFile, EncipheredBuffersRoundTrip) {
  for (bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "blocks" : "records");
    Fixture f;
    f.file.Blocks = blocks;
    f.file.DiskSize = 40;
    f.file.CorruptCode = ZDB_MEMOCORRUPT;
    const Byte key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TCryptoContext cipher = Engine()->InitCrypto(key, 16);
    f.table.Encrypted = true;
    f.table.Cipher = &cipher;

    std::vector<Byte> plain(blocks ? 22 : 40);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = Byte(i * 7 + 1);
    TBuffer* b = f.Get(1);
    if (blocks) {
      auto* block = static_cast<TBlock*>(b);
      block->WriteData(0, Integer(plain.size()), plain.data());
      block->SetBlobId(77);
      block->SetBlobSize(1000);
      block->SetNextBlock(2);
      EXPECT_EQ(block->GetUsedSize(), 22);
    } else {
      b->SetData(plain.data());
    }
    f.file.ReleaseBuffer(b);
    f.file.FlushBuffers(false);

    std::vector<Byte> image(40, 0);
    if (blocks) {
      StoreI32(image.data() + 4, 2);
      StoreU16(image.data() + 8, 22);
      StoreI32(image.data() + 10, 77);
      StoreI32(image.data() + 14, 1000);
      std::memcpy(image.data() + BlockHeaderSize, plain.data(), plain.size());
    } else {
      image = plain;
    }
    std::vector<Byte> expected = image;
    Engine()->EncryptBuffer(cipher, expected.data(), 40);
    EXPECT_EQ(f.OnDisk(1), expected);
    EXPECT_NE(f.OnDisk(1), image);

    f.file.FreeAllBuffers();
    TBuffer* back = f.Get(1);
    EXPECT_EQ(std::vector<Byte>(back->GetDataPtr(), back->GetDataPtr() + back->GetSize()), plain);
    if (blocks) {
      auto* block = static_cast<TBlock*>(back);
      EXPECT_EQ(block->GetBlobId(), 77);
      EXPECT_EQ(block->GetBlobSize(), 1000);
      EXPECT_EQ(block->GetNextBlock(), 2);
      std::vector<Byte> part(30, 0);
      EXPECT_EQ(block->ReadData(20, 10, part.data()), 2);  // only bytes in use
      EXPECT_EQ(EngineErrorCodeOf([&] { block->ReadData(0, 23, part.data()); }), ZDB_INVALIDBLOBLEN);
      EXPECT_EQ(EngineErrorCodeOf([&] { block->WriteData(10, 13, part.data()); }), ZDB_INVALIDBLOBLEN);
    }
    f.file.ReleaseBuffer(back);

    // Without the table's cipher nothing clear reaches the file.
    f.table.Cipher = nullptr;
    f.Put(1, 9);
    EXPECT_EQ(EngineErrorCodeOf([&] { f.file.FlushBuffers(false); }), ZDB_NOTSUFFTABLERIGHTS);
    EXPECT_TRUE(f.file.FindBuffer(1)->GetModified());
    EXPECT_EQ(f.OnDisk(1), expected);
  }
}

TEST(BufferedFile, HeaderModifiedImageAndEncipheredHeaders) {
  // The data, index and BLOB headers keep the image at 197, 290 and 33; the data header
  // stays clear, the other two are enciphered.
  struct Case {
    Integer offset;
    bool enciphered;
  };
  for (const Case& c : {Case{197, false}, Case{290, true}, Case{33, true}}) {
    SCOPED_TRACE(c.offset);
    Fixture f;
    f.file.FlagOffset = c.offset;
    f.file.HeaderEnciphered = c.enciphered;
    const Byte key[16] = {9};
    TCryptoContext cipher = Engine()->InitCrypto(key, 16);
    f.table.Encrypted = true;
    f.table.Cipher = &cipher;

    f.file.TouchHeader();
    EXPECT_EQ(f.file.GetChangeCount(), 1);
    EXPECT_TRUE(f.file.WriteHeader(false));
    EXPECT_FALSE(f.file.GetHeaderModified());
    EXPECT_FALSE(f.file.WriteHeader(false));
    std::vector<Byte> disk(TableHeaderSize);
    f.file.Seek(0, 0);
    f.file.TEngineFile::Read(disk.data(), TableHeaderSize, false);
    if (c.enciphered) Engine()->DecryptBuffer(cipher, disk.data(), TableHeaderSize);
    EXPECT_EQ(disk[size_t(c.offset)], 1);
    EXPECT_EQ(LoadI32(disk.data()), 2);
    EXPECT_EQ(disk[8], TableFormatVersion);
    EXPECT_EQ(0, std::memcmp(disk.data() + 9, Engine()->GetOptions().SignatureDigest.data(), 16));

    EXPECT_TRUE(f.file.WriteHeader(true));  // forced, not modified
    f.file.ReloadHeader();
    EXPECT_EQ(f.file.GetHeader()[c.offset], 0);
    EXPECT_EQ(f.file.GetChangeCount(), 3);
    EXPECT_EQ(f.file.GetPhysicalCount(), 0);
  }
}

TEST(BufferedFile, HeaderChangedBySecondProcessIsSeenOnce) {
  TestFolder dir;
  TBufferedTable tableA, tableB;
  TFileRegistry registryA(*Engine()), registryB(*Engine());  // as two processes
  CountingFile a(&tableA, registryA), b(&tableB, registryB);
  a.FileName = b.FileName = dir / "shared.dat";
  a.CreateFile();
  a.WriteHeader(true);
  a.Close();
  a.Open();
  a.ReloadHeader();
  b.Open();
  b.ReloadHeader();

  EXPECT_FALSE(b.HeaderChanged());
  TBuffer* rec = nullptr;
  ASSERT_TRUE(a.GetBuffer(nullptr, 0, 1, false, 0, rec));
  rec->SetData(Filled(5).data());
  a.ReleaseBuffer(rec);
  a.FlushBuffers(false);
  a.WriteHeader(false);
  EXPECT_TRUE(b.HeaderChanged());
  EXPECT_FALSE(b.HeaderChanged());
  EXPECT_EQ(b.GetPhysicalCount(), 1);
  ASSERT_TRUE(b.GetBuffer(nullptr, 0, 1, false, 0, rec));
  EXPECT_TRUE(Holds(rec, 5));
  b.ReleaseBuffer(rec);
}

TEST(BufferedFile, ShortReadsAndSizesFromDisk) {
  Fixture f;
  f.file.MaxCache = 16;
  f.file.ResetCache();
  f.Fill(4);
  f.file.FreeAllBuffers();
  f.Put(5, 0x55);  // appended, still only in the cache
  f.Put(6, 0x66);
  FakeCursor cursor;
  cursor.Run = 8;
  TBuffer* three = nullptr;
  // Reading 3..6 comes back short: refused for a shared table ...
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(&cursor, 0, 3, true, 1, three); }), ZDB_READERR);
  EXPECT_EQ(f.file.FindBuffer(3), nullptr);
  // ... accepted for an exclusive one written since it was opened; the cached ones stay.
  f.table.Exclusive = true;
  f.table.Written = true;
  ASSERT_TRUE(f.file.GetBuffer(&cursor, 0, 3, true, 1, three));
  EXPECT_TRUE(Holds(three, 3));
  EXPECT_TRUE(Holds(f.file.FindBuffer(4), 4));
  EXPECT_TRUE(Holds(f.file.FindBuffer(6), 0x66));
  f.file.ReleaseBuffer(three);

  // A garbled geometry is the corrupt error, not a huge allocation.
  f.file.FreeAllBuffers();
  TBuffer* none = nullptr;
  for (Integer size : {0, -16, 0x7FFFFFF0}) {
    f.file.DiskSize = size;
    EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(&cursor, 0, 2, true, 1, none); }), ZDB_FILECORRUPT) << size;
  }
  f.file.DiskSize = 32;
  f.file.Blocks = true;
  f.file.CorruptCode = ZDB_MEMOCORRUPT;
  std::vector<Byte> bad(32, 0);
  StoreU16(bad.data() + 8, 15);  // more used bytes than the block holds
  f.file.Seek(TableHeaderSize + 32, 0);
  f.file.TEngineFile::Write(bad.data(), 32);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.file.GetBuffer(nullptr, 0, 2, false, 0, none); }), ZDB_MEMOCORRUPT);
  EXPECT_EQ(f.file.FindBuffer(2), nullptr);
}

TEST(BufferedFile, EmptyFileTruncatesAtTheFirstBuffer) {
  Fixture f;
  f.Fill(3);
  f.table.Written = false;
  f.file.EmptyFile();
  EXPECT_TRUE(f.table.Written);
  EXPECT_EQ(f.file.GetSize(), TableHeaderSize);
  EXPECT_EQ(f.file.GetEndOffset(), TableHeaderSize + 3 * 16);  // the kinds reset their counters
  f.file.Close();
  EXPECT_EQ(f.file.GetCachedCount(), 0);
}
