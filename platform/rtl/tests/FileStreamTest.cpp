/*
 * Checks TFileStream against a real file in the temporary folder: reading, writing, seeking,
 * truncation, open and create errors, share modes and the read-only attribute. The tests share one
 * fixture whose path contains the process id, so test processes running side by side do not meet
 * on the same file. Streams live in inner scopes or as temporaries where a later step reopens the
 * file, since the earlier handle has to be closed by then.
 */
#include <gtest/gtest.h>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileStream.h"

namespace {

// A file name of its own in the temporary folder, deleted afterwards.
class FileStreamTest : public ::testing::Test {
 protected:
  // The read-only flag goes first, because Windows refuses to delete a file that still carries it.
  void TearDown() override {
    OsSetReadOnly(Name, false);
    OsDeleteFile(Name);
  }
  String Name = OsGetTempDirectory() + "zdb-fs-" + std::to_string(OsGetProcessId()) + ".dat";
};

}  // namespace

TEST_F(FileStreamTest, CreateWriteReopenRead) {
  {
    TFileStream s(Name, fmCreate);
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.GetSize(), 10);
    // Ten bytes less three gives position 7, so the next Read asks for 10 bytes and gets the 3
    // that are left. The zeroed fourth byte of b ends the string.
    EXPECT_EQ(s.Seek(-3, soEnd), 7);
    char b[4] = {};
    EXPECT_EQ(s.Read(b, 10), 3);
    EXPECT_STREQ(b, "789");
    // The position stood at 10, beyond the new end, and has to come back to 4 with it.
    s.SetSize(4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.GetSize(), 4);
  }
  TFileStream s(Name, fmOpenRead | fmShareDenyWrite);
  char b[8] = {};
  EXPECT_EQ(s.Read(b, 8), 4);
  EXPECT_STREQ(b, "0123");
  EXPECT_EQ(s.Write("x", 1), 0);  // opened for reading
  EXPECT_EQ(s.Seek(-1, soBeginning), -1);
  EXPECT_THROW(s.ReadBuffer(b, 1), EReadError);
}

TEST_F(FileStreamTest, FailuresNameTheFile) {
  try {
    TFileStream s(Name, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + Name + "\"");
  }
  String inMissingFolder = OsGetTempDirectory() + "zdb-no-such-folder" + OS_PATH_DELIMITER + "x.dat";
  try {
    TFileStream s(inMissingFolder, fmCreate);
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + inMissingFolder + "\"");
  }
}

TEST_F(FileStreamTest, ShareModes) {
  TFileStream writer(Name, fmCreate | fmShareDenyWrite);
  writer.WriteBuffer("abc", 3);
  // Readers that allow the writer are let in; another writer is not.
  EXPECT_NO_THROW(TFileStream(Name, fmOpenRead | fmShareDenyNone));
  // Refused because the writer denies other writers; the two opens below fail the other way round,
  // as they would deny the access the writer already holds.
  EXPECT_THROW(TFileStream(Name, fmOpenReadWrite | fmShareDenyNone), EFOpenError);
  EXPECT_THROW(TFileStream(Name, fmOpenRead | fmShareDenyWrite), EFOpenError);
  EXPECT_THROW(TFileStream(Name, fmOpenRead | fmShareExclusive), EFOpenError);
}

TEST_F(FileStreamTest, ReadOnlyFileOpensOnlyForReading) {
  { TFileStream s(Name, fmCreate); }
  ASSERT_TRUE(OsSetReadOnly(Name, true));
  EXPECT_THROW(TFileStream(Name, fmOpenReadWrite | fmShareDenyNone), EFOpenError);
  EXPECT_THROW(TFileStream(Name, fmCreate), EFCreateError);
  EXPECT_NO_THROW(TFileStream(Name, fmOpenRead | fmShareDenyNone));
}
