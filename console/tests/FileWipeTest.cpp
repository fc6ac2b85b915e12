/*
 * Checks overwriting files in passes, deleting lists of files, listing folders and copying or
 * deleting through the Windows shell, with small real files in a folder of the process's own.
 * Progress callbacks are the main way to look inside a run: they come after each pass or with each
 * file, see the data as it stands then, and can end the run by setting their reference flag.
 * Notices go to a hook that collects them, so a test can tell a refused request from one that
 * found nothing to do.
 */
#include "console/FileWipe.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "console/SHFileOp.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileStream.h"

namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class FileWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // The process number in the name keeps test programs that run side by side apart.
    dir = JoinPath(tmp, "filewipe_test_" + std::to_string(GetCurrentProcessId()));
    CreateDirectoryA(dir.c_str(), nullptr);
    Seams->FileWipeNotice = [this](const String& Title, const String& Text, Integer Kind) {
      notices.push_back(Text);
      EXPECT_EQ(Title, "");
      EXPECT_EQ(Kind, 2);
    };
  }
  // RemoveDirectory takes empty folders only, so the files go first, then "out" with its own
  // files, then the folder. The listing also returns folders, among them "." and "..", on which
  // DeleteFile merely fails.
  void TearDown() override {
    TStringList all;
    ListFiles(JoinPath(dir, "*"), &all, true, true, true);
    for (Integer i = 0; i < all.Count(); ++i) DeleteFileA(all[i].c_str());
    String sub = JoinPath(dir, "out");
    TStringList inner;
    ListFiles(JoinPath(sub, "*"), &inner, true, true, false);
    for (Integer i = 0; i < inner.Count(); ++i) DeleteFileA(inner[i].c_str());
    RemoveDirectoryA(sub.c_str());
    RemoveDirectoryA(dir.c_str());
  }
  // The stream is closed on return, so a test may open the file exclusively at once. Size 0 leaves
  // an empty file, with no write at all.
  String Make(const String& name, size_t size, char fill = 'x') {
    String path = JoinPath(dir, name);
    TFileStream f(path, fmCreate);
    std::vector<char> data(size, fill);
    if (size) f.WriteBuffer(data.data(), static_cast<Int64>(size));
    return path;
  }
  static std::vector<Byte> Read(const String& path) {
    // Sharing is left fully open because WipeStream's callback reads the file while the test still
    // has it open for writing.
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    std::vector<Byte> data(static_cast<size_t>(f.GetSize()));
    if (!data.empty()) f.ReadBuffer(data.data(), static_cast<Int64>(data.size()));
    return data;
  }
  bool Exists(const String& name) { return GetFileAttributesA(JoinPath(dir, name).c_str()) != INVALID_FILE_ATTRIBUTES; }

  console_test::TConsoleSeamsScope Seams;
  String dir;
  std::vector<String> notices;
};

// Reaches the callback through its untyped Data pointer, as that lambda captures nothing. contents
// gains one copy of the whole file per pass.
struct PassLog {
  String path;
  const std::vector<Byte>* pattern;
  std::vector<std::vector<Byte>> contents;
};

// The four passes are zeros, 0xFF and twice the pattern, each of the latter begun at an offset of
// its own. The callback copies the file after each pass, because the next one overwrites it.
TEST_F(FileWipeTest, WipeStreamWritesEachPatternOverTheWholeFile) {
  const size_t size = 100000;
  String path = Make("data.bin", size);
  // Pseudo-random bytes, so that a pass's start offset can be found by its first bytes.
  std::vector<Byte> pattern(WipePatternSize);
  uint32_t seed = 12345;
  // The top byte is taken since the low bits of such a generator repeat after short periods, which
  // would make offsets ambiguous.
  for (auto& b : pattern) b = static_cast<Byte>((seed = seed * 1103515245u + 12345u) >> 24);
  PassLog log{path, &pattern, {}};
  {
    TFileStream f(path, fmOpenReadWrite | fmShareDenyNone);
    bool ok = WipeStream(&f, pattern.data(), 4,
                         [](void* Data, Integer Done, Integer Passes, bool& Cancel) {
                           auto* l = static_cast<PassLog*>(Data);
                           EXPECT_EQ(Passes, 4);
                           EXPECT_EQ(Done, static_cast<Integer>(l->contents.size()) + 1);
                           l->contents.push_back(Read(l->path));
                         },
                         &log);
    EXPECT_TRUE(ok);
  }
  ASSERT_EQ(log.contents.size(), 4u);
  for (auto& c : log.contents) ASSERT_EQ(c.size(), size);
  EXPECT_EQ(log.contents[0], std::vector<Byte>(size, 0x00));
  EXPECT_EQ(log.contents[1], std::vector<Byte>(size, 0xFF));
  std::vector<Integer> offsets;
  for (int p = 2; p < 4; ++p) {
    const auto& c = log.contents[p];
    Integer offset = -1;
    // Tries each possible start until 16 bytes agree. Sixteen pseudo-random bytes are enough to
    // make a chance match elsewhere very unlikely; -1 means that none was found.
    for (Integer k = 0; k < WipeOffsetRange && offset < 0; ++k)
      if (memcmp(&pattern[k], c.data(), 16) == 0) offset = k;
    ASSERT_GE(offset, 0);
    // The piece from the offset to the pattern's end, then whole copies from its start.
    size_t first = WipePatternSize - offset;
    EXPECT_EQ(memcmp(c.data(), &pattern[offset], first), 0);
    // The second piece starts over at the pattern's first byte. It may be cut short by the end of
    // the file, hence the smaller of the two lengths.
    EXPECT_EQ(memcmp(c.data() + first, pattern.data(), std::min<size_t>(WipePatternSize, size - first)), 0);
    offsets.push_back(offset);
  }
  // Equal offsets would write the very same bytes twice.
  EXPECT_NE(offsets[0], offsets[1]);
}

TEST_F(FileWipeTest, PassesAreClampedAndCancelStops) {
  std::vector<Byte> pattern(WipePatternSize, 0x55);
  // The number of passes is held between 1 and 10: 0 and -3 become 1, and 25 becomes 10. The
  // callback is told the corrected number, not the one asked for.
  for (auto [asked, done] : {std::pair{0, 1}, std::pair{25, 10}, std::pair{-3, 1}}) {
    TMemoryStream m;
    m.SetSize(10);
    Integer calls = 0, total = 0;
    auto count = [&](void*, Integer, Integer Passes, bool&) { ++calls; total = Passes; };
    EXPECT_TRUE(WipeStream(&m, pattern.data(), asked, count, nullptr));
    EXPECT_EQ(calls, done);
    EXPECT_EQ(total, done);
    EXPECT_EQ(m.GetSize(), 10);
  }
  TMemoryStream m;
  m.SetSize(10);
  Integer calls = 0;
  // Cancel takes the result of the comparison, so it is false after the first pass and true after
  // the second. A cancelled run returns false.
  EXPECT_FALSE(WipeStream(&m, pattern.data(), 5, [&](void*, Integer, Integer, bool& Cancel) { Cancel = ++calls == 2; },
                          nullptr));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m.Memory()[0], 0xFF);  // stopped after the second pass
}

TEST_F(FileWipeTest, WipeFilesAndDeleteFileList) {
  String a = Make("a.dat", 3000), b = Make("b.dat", 0);
  TStringList files;
  files.Add(a);
  files.Add(JoinPath(dir, "missing.dat"));  // skipped
  files.Add(b);
  std::vector<Integer> percents;
  std::vector<String> names;
  EXPECT_TRUE(WipeFiles(&files, 2, nullptr, nullptr,
                        [&](void*, const String& Name, Integer Percent, bool&) {
                          names.push_back(Name);
                          percents.push_back(Percent);
                        },
                        nullptr));
  EXPECT_EQ(names, (std::vector<String>{a, b}));
  // Percentages count places in the list, including the missing file: a is 1 of 3, so 33, and b is
  // 3 of 3, so 100. The missing file itself gets no call here.
  EXPECT_EQ(percents, (std::vector<Integer>{33, 100}));
  EXPECT_EQ(Read(a), std::vector<Byte>(3000, 0xFF));
  EXPECT_TRUE(Read(b).empty());

  TStringList empty;
  EXPECT_FALSE(WipeFiles(&empty, 3, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(DeleteFileList(&empty, nullptr, nullptr));

  // A cancel from the file callback ends the run.
  EXPECT_FALSE(WipeFiles(&files, 1, nullptr, nullptr, [](void*, const String&, Integer, bool& C) { C = true; },
                         nullptr));

  percents.clear();
  // Unlike WipeFiles, this one reports the missing file as well: 2 of 3 is rounded to 67. That is
  // above 50, so the run ends there, with a.dat gone and b.dat untouched.
  EXPECT_FALSE(DeleteFileList(&files, [&](void*, Integer P, bool& C) { percents.push_back(P); C = P > 50; }, nullptr));
  EXPECT_EQ(percents, (std::vector<Integer>{33, 67}));
  EXPECT_FALSE(Exists("a.dat"));
  EXPECT_TRUE(Exists("b.dat"));
  // Two of the three names no longer exist, which does not count as a failure.
  EXPECT_TRUE(DeleteFileList(&files, nullptr, nullptr));
  EXPECT_FALSE(Exists("b.dat"));
}

TEST_F(FileWipeTest, WipeOfALockedOutFileRaises) {
  String a = Make("held.dat", 10);
  HANDLE h = CreateFileA(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  TStringList files;
  files.Add(a);
  EXPECT_THROW(WipeFiles(&files, 1, nullptr, nullptr, nullptr, nullptr), Exception);
  // The handle shares nothing, so TearDown could not delete the file while it is open.
  CloseHandle(h);
}

// The three flags after the list ask, in order, for full paths, for extensions to be kept and for
// folders to be included.
TEST_F(FileWipeTest, ListFiles) {
  Make("one.dat", 1);
  Make("two.dat", 1);
  Make("three.txt", 1);
  CreateDirectoryA(JoinPath(dir, "out").c_str(), nullptr);
  TStringList list;
  // Sorting fixes the order, which the folder search alone does not promise.
  list.SetSorted(true);
  ListFiles(JoinPath(dir, "*.dat"), &list, false, false, false);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "one");
  EXPECT_EQ(list[1], "two");
  list.Clear();
  ListFiles(JoinPath(dir, "*.dat"), &list, true, true, false);
  EXPECT_EQ(list[0], JoinPath(dir, "one.dat"));
  list.Clear();
  ListFiles(JoinPath(dir, "*"), &list, false, true, false);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  ListFiles(JoinPath(dir, "*"), &list, false, true, true);
  EXPECT_EQ(list.Count(), 6);  // with "out", "." and ".."
  EXPECT_GE(list.IndexOf("out"), 0);
}

TEST_F(FileWipeTest, ShellFileOpFlagsAndList) {
  TShellFileOp op(nullptr);
  EXPECT_FALSE(op.Execute(FO_DELETE));  // empty list: no shell call
  EXPECT_EQ(op.OperationFlags(FO_COPY), Cardinal(FOF_SILENT));
  op.SetFilesOnly(true);
  op.SetNoConfirmation(true);
  op.SetAutoMakeDir(true);
  op.SetRenameOnCollision(true);
  op.SetProgressTitle("Copia");
  EXPECT_EQ(op.OperationFlags(FO_COPY), Cardinal(FOF_FILESONLY | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR |
                                                 FOF_RENAMEONCOLLISION | FOF_SILENT | FOF_SIMPLEPROGRESS));
  // Animation drops FOF_SILENT, which is otherwise set. For a deletion the flags for making
  // folders and renaming on collision are left out, although both options are still on.
  op.SetAnimate(true);
  EXPECT_EQ(op.OperationFlags(FO_DELETE), Cardinal(FOF_FILESONLY | FOF_NOCONFIRMATION | FOF_SIMPLEPROGRESS));

  TStringList names;
  names.Add("C:\\b.txt");
  names.Add("C:\\a.txt");
  names.Add("C:\\b.txt");
  op.AddFiles(&names);
  // Names are sorted, the repeated one is dropped, and a null ends each name and then the list: 8
  // + 1 + 8 + 1 + 1 = 19. The length is given because the text would otherwise end at its first
  // null.
  EXPECT_EQ(op.SourceBuffer(), String("C:\\a.txt\0C:\\b.txt\0\0", 19));
}

TEST_F(FileWipeTest, ShellCopyAndDelete) {
  String a = Make("a.dat", 5, 'a');
  TStringList files;
  files.Add(a);
  files.Add(a);
  String out = JoinPath(dir, "out");
  CreateDirectoryA(out.c_str(), nullptr);
  TShellFileOp op(nullptr);
  op.SetNoConfirmation(true);
  op.AddFiles(&files);
  EXPECT_TRUE(op.CopyTo(out));
  EXPECT_EQ(op.Files().Count(), 0);  // emptied after the operation
  EXPECT_EQ(Read(JoinPath(out, "a.dat")), std::vector<Byte>(5, 'a'));
  // The copy emptied the list, so the names are added again for the deletion.
  op.AddFiles(&files);
  EXPECT_TRUE(op.Delete());
  EXPECT_FALSE(Exists("a.dat"));
}

TEST_F(FileWipeTest, CopyFilesAndDeleteFiles) {
  Make("x1.dat", 4, '1');
  Make("x2.dat", 4, '2');
  Make("keep.txt", 4);
  String out = JoinPath(dir, "out");
  CreateDirectoryA(out.c_str(), nullptr);
  EXPECT_TRUE(CopyFiles(dir, "*.dat", out));
  EXPECT_EQ(Read(JoinPath(out, "x2.dat")), std::vector<Byte>(4, '2'));

  // The last two flags ask for a secure deletion and for the recycle bin.
  DeleteFiles(out, "*.dat", false, false);
  EXPECT_FALSE(Exists("out\\x1.dat"));

  // Secure and to the recycle bin at once: nothing is deleted.
  DeleteFiles(dir, "*.dat", true, true);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "No se puede hacer un borrado total y enviar los ficheros borrados a la papelera");
  EXPECT_TRUE(Exists("x1.dat"));
  EXPECT_TRUE(Exists("x2.dat"));

  DeleteFiles(dir, "*.dat", false, true);
  EXPECT_FALSE(Exists("x1.dat"));
  EXPECT_FALSE(Exists("x2.dat"));
  EXPECT_TRUE(Exists("keep.txt"));
  EXPECT_EQ(notices.size(), 1u);

  DeleteFiles(dir, "*.none", true, true);  // no files: no message
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
