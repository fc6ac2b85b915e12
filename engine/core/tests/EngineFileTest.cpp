// Engine files: registry results raised as engine errors naming the file, short
// transfers, size, and the compressed-section operations between engine files.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/FileRegistry.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/os/OsFileSystem.h"

namespace {

// Supplies a logical name that differs from the path, so that a test can tell which of the two an
// error reports as its table.
class NamedFile : public TEngineFile {
 public:
  using TEngineFile::TEngineFile;
  String GetFileName() const override { return "customers"; }
};

std::vector<Byte> Pattern(size_t count) {
  std::vector<Byte> bytes(count);
  // The sequence repeats only every 251 bytes, a length that matches no power-of-two block, so
  // data read from a wrong offset is likely to differ. Index 36 gives 252 % 251 = 1.
  for (size_t i = 0; i < count; ++i) bytes[i] = Byte(i * 7 % 251);
  return bytes;
}

}  // namespace

TEST(EngineFile, OpenCreateAndRegistryFailures) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  NamedFile file(registry);
  file.FileName = dir / "customers.dat";
  try {
    file.Open();
    ADD_FAILURE() << "opened a missing file";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_OSENOENT);
    EXPECT_EQ(e.ContextTable, "customers");
  }
  file.CreateFile();
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Exists());

  TEngineFile second(registry);
  second.FileName = file.FileName;
  EXPECT_EQ(EngineErrorCodeOf([&] { second.Open(); }), ZDB_OSEACCES);  // a creation is exclusive
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // Exclusive has to be set before Open. From then on the other object can neither open nor delete
  // the file, although both use the same registry.
  second.SetOpenOptions({.Exclusive = true});
  second.Open();
  EXPECT_EQ(EngineErrorCodeOf([&] { file.Open(); }), ZDB_OSEACCES);
  EXPECT_EQ(EngineErrorCodeOf([&] { file.Delete(); }), ZDB_OSEACCES);
  second.Close();

  file.Rename(dir / "renamed.dat");
  EXPECT_EQ(file.FileName, dir / "renamed.dat");
  EXPECT_TRUE(OsFileExists(dir / "renamed.dat"));
  // The file that second still names has been renamed away, so this fails, and a failed rename
  // must leave FileName as it was.
  EXPECT_EQ(EngineErrorCodeOf([&] { second.Rename(dir / "x.dat"); }), ZDB_OSENOENT);
  EXPECT_EQ(second.FileName, dir / "customers.dat");
  file.Delete();
  EXPECT_FALSE(file.Exists());
}

TEST(EngineFile, TransfersSizeAndShortReads) {
  // The same steps run against a disk file and an in-memory one, which must behave alike down to
  // the error codes.
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    TestFolder dir;
    TFileRegistry registry(*Engine());
    TEngineFile file(registry);
    file.FileName = dir / "t.dat";
    file.SetOpenOptions({.InMemory = inMemory});
    file.CreateFile();
    const std::vector<Byte> data = Pattern(1000);
    file.Write(data.data(), 1000);
    // The second argument picks the origin: 0 is the start, 1 the current position and 2 the end,
    // so -4 from the end of 1000 bytes is 996.
    EXPECT_EQ(file.Seek(10, 0), 10);
    EXPECT_EQ(file.GetSize(), 1000);
    EXPECT_EQ(file.Seek(0, 1), 10);  // the size did not move the position
    EXPECT_EQ(file.Seek(-4, 2), 996);

    std::vector<Byte> back(8);
    // Only 4 bytes remain after 996, so a read of 8 raises. Passing true as the last argument
    // accepts the short count instead.
    EXPECT_EQ(EngineErrorCodeOf([&] { file.Read(back.data(), 8); }), ZDB_READERR);
    // Seeks again so as not to depend on where the failed read left the position.
    file.Seek(996, 0);
    EXPECT_EQ(file.Read(back.data(), 8, true), 4);
    file.Seek(500, 0);
    EXPECT_EQ(file.Read(back.data(), 8), 8);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 500));

    // The positioned calls ignore where the file stood; a short one fails unless allowed.
    file.Seek(3, 0);
    const std::vector<Byte> patch{1, 2, 3};
    file.WriteAt(700, patch.data(), 3);
    // Reading starts one byte before the patch, so the untouched byte 699 shows that the write
    // began exactly at 700.
    EXPECT_EQ(file.ReadAt(699, back.data(), 4), 4);
    EXPECT_EQ(std::vector<Byte>(back.begin(), back.begin() + 4), (std::vector<Byte>{data[699], 1, 2, 3}));
    EXPECT_EQ(file.ReadAt(998, back.data(), 8, true), 2);
    EXPECT_EQ(EngineErrorCodeOf([&] { file.ReadAt(998, back.data(), 8); }), ZDB_READERR);

    // A zero-length write sets the file's size to the given offset, here cutting 1000 bytes down
    // to 600.
    file.WriteAt(600, nullptr, 0);
    EXPECT_EQ(file.GetSize(), 600);
    file.Flush();
    // True locks and false unlocks. Byte 105 lies inside the held range 100 to 109, so a second
    // lock is refused even to the same file object.
    EXPECT_TRUE(file.TryLockRegion(true, 100, 10));
    EXPECT_FALSE(file.TryLockRegion(true, 105, 1));
    EXPECT_TRUE(file.TryLockRegion(false, 100, 10));
    file.Close();
    // After Close, transfers raise the ordinary read and write errors, while Seek and
    // TryLockRegion report failure only through their results.
    EXPECT_EQ(EngineErrorCodeOf([&] { file.Read(back.data(), 1); }), ZDB_READERR);
    EXPECT_EQ(EngineErrorCodeOf([&] { file.Write(back.data(), 1); }), ZDB_WRITEERR);
    EXPECT_EQ(EngineErrorCodeOf([&] { file.ReadAt(0, back.data(), 1); }), ZDB_READERR);
    EXPECT_EQ(EngineErrorCodeOf([&] { file.WriteAt(0, back.data(), 1); }), ZDB_WRITEERR);
    EXPECT_EQ(file.Seek(0, 0), 0);
    EXPECT_FALSE(file.TryLockRegion(true, 0, 1));
  }
}

TEST(EngineFile, ReadOnlyFileRefusesWrites) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  TEngineFile file(registry);
  file.FileName = dir / "ro.dat";
  file.CreateFile();
  file.Write("abc", 3);
  file.Close();
  // The attribute is set while the file is closed, so the Open that follows meets a read-only
  // file. It succeeds and flags the refusal, and only a write raises.
  ASSERT_TRUE(OsSetReadOnly(file.FileName, true));
  file.Open();
  EXPECT_TRUE(file.IsReadOnly());
  EXPECT_TRUE(file.WriteRefused);
  char back[3];
  EXPECT_EQ(file.Read(back, 3), 3);
  EXPECT_EQ(EngineErrorCodeOf([&] { file.Write("x", 1); }), ZDB_WRITEERR);
}

TEST(EngineFile, CompressedCopiesAndSections) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  const std::vector<Byte> table = Pattern(150000);
  const std::vector<Byte> index = Pattern(3000);
  TEngineFile data(registry), idx(registry), backup(registry), restored(registry);
  data.FileName = dir / "t.dat";
  idx.FileName = dir / "t.idx";
  backup.FileName = dir / "t.bck";
  restored.FileName = dir / "r.dat";
  data.CreateFile();
  data.Write(table.data(), Integer(table.size()));
  idx.CreateFile();
  idx.Write(index.data(), Integer(index.size()));

  // Whole-file copies.
  data.WriteCompressed(dir / "t.dbk", 6);
  // The idx object still holds t.idx from its exclusive creation, so it can't be used as a target.
  EXPECT_EQ(EngineErrorCodeOf([&] { data.WriteCompressed(dir / "t.idx", 6); }), ZDB_OSEACCES);
  restored.CreateFile();
  restored.ReadCompressed(dir / "t.dbk");
  EXPECT_EQ(restored.GetSize(), Int64(table.size()));
  EXPECT_EQ(EngineErrorCodeOf([&] { restored.ReadCompressed(dir / "none.dbk"); }), ZDB_OSENOENT);

  // Sections one after another in a backup file, read back and skipped.
  backup.CreateFile();
  backup.CopyCompressedFrom(data, 6);
  // The index file still stands at its end after the Write above, yet its whole content arrives,
  // so a copy does not start at the source's current position.
  backup.CopyCompressedFrom(idx, 0);
  backup.Seek(0, 0);
  // Sections are skipped and restored by their uncompressed size, so a reader must know the
  // original lengths and their order: 150000 bytes are passed over here, then 3000 restored.
  backup.SkipCompressed(Int64(table.size()));
  // Creating the file again empties it. Otherwise the 150000 bytes restored earlier would outlast
  // the shorter index section and break the size check.
  restored.CreateFile();
  backup.CopyDecompressedTo(restored, Int64(index.size()));
  // Standing at the end shows that the skip and the restore consumed both sections exactly.
  EXPECT_EQ(backup.Seek(0, 1), backup.GetSize());
  std::vector<Byte> back(index.size());
  restored.Seek(0, 0);
  restored.Read(back.data(), Integer(back.size()));
  EXPECT_EQ(back, index);
  EXPECT_EQ(restored.GetSize(), Int64(index.size()));
}

// Readers of one disk file don't queue behind each other: a positioned read goes through while
// another holds the file object's lock for a seek and its transfer, and leaves the position alone.
TEST(EngineFile, APositionedReadWaitsForNoOtherTransfer) {
  TestFolder dir;
  TFileRegistry registry(*Engine());
  TEngineFile file(registry);
  file.FileName = dir / "t.dat";
  file.CreateFile();
  const std::vector<Byte> data = Pattern(1000);
  file.Write(data.data(), 1000);
  file.Seek(7, 0);
  std::vector<Byte> back(16);
  std::atomic<bool> done{false};
  // Held until the reader reports back. If ReadAt needed this lock, the wait below would fail.
  file.Lock();
  std::thread reader([&] {
    file.ReadAt(300, back.data(), 16);
    done = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
  // Unlocking comes before the join so that a reader blocked on the lock could still finish,
  // giving a failed test and not a hang.
  file.Unlock();
  reader.join();
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 300));
  EXPECT_EQ(file.Seek(0, 1), 7);
}
