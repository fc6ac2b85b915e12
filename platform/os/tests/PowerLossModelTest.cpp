// The power-loss model of the tests: what it drops is what a disk that lost its cache would.
#include <gtest/gtest.h>

#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/PowerLossModel.h"
#include "platform/os/testsupport/TestFolder.h"

#ifndef _WIN32
namespace {

void Put(const std::string& name, const std::string& text, bool flush) {
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_EQ(f.WriteAt(0, text.data(), text.size()), int64_t(text.size()));
  ASSERT_TRUE(f.SetSize(text.size()));
  if (flush) {
    ASSERT_TRUE(f.Flush());
  }
}

std::string Text(const std::string& name) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return "<none>";
  std::string text(size_t(f.GetSize()), '\0');
  f.ReadAt(0, text.data(), text.size());
  return text;
}

// Flushed files whose folder was not synced since they were made or renamed lose their entry;
// a folder sync keeps them; unflushed bytes go back wherever their file now lies.
TEST(PowerLossModel, DropsWhatNeitherAFileNorAFolderSyncKept) {
  TestFolder dir;
  ASSERT_NO_FATAL_FAILURE(Put(dir / "kept.dat", "old", true));
  ASSERT_NO_FATAL_FAILURE(Put(dir / "renamed.dat", "same", true));
  TPowerLossModel model;
  model.Watch(dir.Path());
  ASSERT_NO_FATAL_FAILURE(Put(dir / "synced.dat", "made", true));
  ASSERT_TRUE(OsSyncDirectory(dir.Path()));
  ASSERT_NO_FATAL_FAILURE(Put(dir / "kept.dat", "newer", false));
  ASSERT_NO_FATAL_FAILURE(Put(dir / "made.dat", "made", true));
  ASSERT_TRUE(OsRenameFile(dir / "renamed.dat", dir / "moved.dat"));
  ASSERT_NO_FATAL_FAILURE(Put(dir / "moved.dat", "changed", false));
  model.DropUnflushed();
  const struct {
    const char* Name;
    const char* Text;
  } cases[] = {{"kept.dat", "old"},      {"synced.dat", "made"},  {"made.dat", "<none>"},
               {"renamed.dat", "same"}, {"moved.dat", "<none>"}};
  for (const auto& c : cases) EXPECT_EQ(Text(dir / c.Name), c.Text) << c.Name;
}

}  // namespace
#endif
