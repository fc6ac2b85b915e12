/*
 * Tests the backup component through its public calls: source files are written, backed up and
 * restored, and then the restored files or the archive's raw bytes are compared with what is
 * expected. The fixture gives a test its own folder in the temp directory and collects error and
 * disk events in vectors, which tests clear between runs. The small helpers produce the integers
 * and data that archives are made of, so several tests build archives by hand, valid or damaged,
 * and hand them to Restore or GetArchiveInfo. One bk object serves a whole test, so a setting such
 * as SetRestoreFullPath stays on for the calls after it.
 */
#include "console/backup.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <zlib.h>

#include <random>

#include "platform/rtl/Exceptions.h"

namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
String ReadAll(const String& path) {
  std::ifstream f(path, std::ios::binary);
  return String(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const String& path, const String& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Four bytes, lowest first, as the archive stores its numbers: 8 becomes 08 00 00 00. The cast to
// unsigned gives negative lengths their two's complement bytes, so -1 becomes four FF.
String Int(Integer v) {
  String s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

// A linear congruential generator: the same seed gives the same bytes, so failures can be
// repeated, and the data hardly compresses. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after short periods.
String Noise(size_t n, uint32_t seed) {
  String s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[MAX_PATH];
    GetTempPathA(MAX_PATH, buf);
    // The process id and the test's name keep the folders of parallel runs and of different tests
    // apart.
    root = String(buf) + "zbk" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(root.c_str(), nullptr);
    src = root + "\\src";
    CreateDirectoryA(src.c_str(), nullptr);
    bk.OnError = [this](TObject*, Integer code, const String& text) { errors.push_back(text); };
    bk.OnNeedDisk = [this](TObject*, Word id, bool& cont) {
      disks.push_back(id);
      cont = allowDisk;
    };
  }
  void TearDown() override {
    SHFILEOPSTRUCTA op{};
    // SHFileOperation expects a list of names closed by a second zero byte; this adds one to the
    // zero that c_str() supplies.
    String from = root + String(1, '\0');
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&op);
  }
  bool BackupOf(const String& spec, const String& archive) {
    TStringList specs;
    specs.Add(spec);
    return bk.Backup(&specs, archive);
  }

  String root, src;
  TBackupFile bk{nullptr};
  std::vector<String> errors;
  std::vector<Word> disks;
  // The disk handler's answer: false plays a user who cancels when the next disk is asked for.
  bool allowDisk = true;
};

TEST_F(BackupTest, RoundTripWithRawAndEmptyFiles) {
  WriteAll(src + "\\text.txt", String(50000, 'a') + "end");
  String noise = Noise(20000, 7);
  WriteAll(src + "\\noise.bin", noise);
  WriteAll(src + "\\empty.dat", "");
  bk.SetBackupTitle("Mi copia");
  String archive = root + "\\copia.bck";
  ASSERT_TRUE(BackupOf(src + "\\*.*", archive));
  EXPECT_EQ(bk.GetFilesProcessed(), 3);
  EXPECT_TRUE(errors.empty());

  String a = ReadAll(archive);
  ASSERT_GE(a.size(), 24u);
  // The header holds the title's length at 0, the title at 4, the total of source bytes (70,003)
  // at 12 and the number of files at 16. A name length of zero closes the archive.
  EXPECT_EQ(a.substr(0, 4), Int(8));
  EXPECT_EQ(a.substr(4, 8), "Mi copia");
  EXPECT_EQ(a.substr(12, 4), Int(50003 + 20000));
  EXPECT_EQ(a.substr(16, 4), Int(3));
  EXPECT_EQ(a.substr(a.size() - 4), Int(0));
  // The noise block does not shrink and is stored raw.
  EXPECT_NE(a.find(Int(-16384) + noise.substr(0, 16384)), String::npos);
  // The empty file is a name, a date, the signature and the end of data.
  String emptyName = a.substr(a.find("empty.dat") + 9, 12);
  // The signature includes a zero byte, so its length is passed along; built from the bare
  // literal, the String would end after "EC2".
  EXPECT_EQ(emptyName.substr(4), String("EC2\0", 4) + Int(0));

  String title;
  bk.GetArchiveInfo(archive, nullptr, title);
  EXPECT_EQ(title, "Mi copia");
  EXPECT_EQ(bk.GetFileCount(), 3);

  String out = root + "\\out";
  // The out folder does not exist yet, so Restore has to create it.
  ASSERT_TRUE(bk.Restore(archive, out));
  EXPECT_EQ(ReadAll(out + "\\text.txt"), String(50000, 'a') + "end");
  EXPECT_EQ(ReadAll(out + "\\noise.bin"), noise);
  EXPECT_EQ(ReadAll(out + "\\empty.dat"), "");
  EXPECT_EQ(bk.GetFilesProcessed(), 3);
}

TEST_F(BackupTest, SubfoldersAndIdentityList) {
  CreateDirectoryA((src + "\\sub").c_str(), nullptr);
  WriteAll(src + "\\top.dat", "top");
  WriteAll(src + "\\sub\\deep.dat", "deep");
  WriteAll(src + "\\sub\\skip.txt", "no");
  String archive = root + "\\a.bck";
  ASSERT_TRUE(BackupOf(src + "\\*.dat", archive));
  EXPECT_EQ(bk.GetFilesProcessed(), 1);
  // Without /s only top.dat is found; with it deep.dat is added, while skip.txt fails the mask in
  // both runs.
  ASSERT_TRUE(BackupOf(src + "\\*.dat /s", archive));
  EXPECT_EQ(bk.GetFilesProcessed(), 2);

  bk.SetSaveFileID(true);
  ASSERT_TRUE(BackupOf(src + "\\*.dat /s", archive));
  TStringList ids;
  String title;
  bk.GetArchiveInfo(archive, &ids, title);
  ASSERT_EQ(ids.GetCount(), 2);
  EXPECT_NE(ids[0].find("top.dat\t"), String::npos);
  // The entry closes with the file's size, here the three bytes of "top".
  EXPECT_EQ(ids[0].substr(ids[0].size() - 2), "=3");

  // Full paths kept under the target folder, drive dropped.
  bk.SetRestoreFullPath(true);
  String out = root + "\\full";
  ASSERT_TRUE(bk.Restore(archive, out));
  String deep = src + "\\sub\\deep.dat";
  CharLowerA(deep.data());
  // substr(3) cuts off the drive letter, the colon and the backslash, so the rest of the source
  // path can follow the out folder.
  EXPECT_EQ(ReadAll(out + "\\" + deep.substr(3)), "deep");
}

TEST_F(BackupTest, VolumesAndCancelledDisk) {
  String big = Noise(3000000, 3);
  WriteAll(src + "\\big.bin", big);
  // Noise does not shrink, so 3,000,000 bytes overfill two volumes of 1,440,000 and need a third.
  // Disks 2 and 3 are asked for, the first is not.
  bk.SetMaxSize(1440000);
  String archive = root + "\\v.bck";
  ASSERT_TRUE(BackupOf(src + "\\big.bin", archive));
  ASSERT_EQ(disks, (std::vector<Word>{2, 3}));
  String first = ReadAll(archive);
  EXPECT_LE(first.size(), 1440000u);
  // The marker for the next volume is stored like a file name, led by its length, 12.
  EXPECT_NE(first.find(Int(12) + "NEXT:DISK002"), String::npos);
  EXPECT_TRUE(GetFileAttributesA((root + "\\v.002").c_str()) != INVALID_FILE_ATTRIBUTES);

  disks.clear();
  String out = root + "\\out";
  ASSERT_TRUE(bk.Restore(archive, out));
  EXPECT_EQ(ReadAll(out + "\\big.bin"), big);

  allowDisk = false;
  // A cancelled disk makes Backup return false without reporting an error.
  EXPECT_FALSE(BackupOf(src + "\\big.bin", archive));
  EXPECT_TRUE(errors.empty());
}

TEST_F(BackupTest, ProgressStopsRun) {
  WriteAll(src + "\\f.bin", Noise(40000, 1));
  bk.OnProgress = [](TObject*, const String&, Integer pct, bool& cont) {
    // Waits for some progress, so the run is stopped in the middle and not before it starts.
    if (pct > 0) cont = false;
  };
  EXPECT_FALSE(BackupOf(src + "\\f.bin", root + "\\p.bck"));
}

TEST_F(BackupTest, LegacyBadSignatureAndHostileArchives) {
  // The common start of the archives built here: title "t", 3 bytes in total, one file. A file
  // then follows as name length, name, date and data, and a zero closes the archive.
  String header = Int(1) + "t" + Int(3) + Int(1);
  // Legacy data: one raw LZRW1-KH block and one with a literal and a copy.
  String block1 = String("\x80", 1) + "ab";
  // After the flag byte comes the control word 0x4000, read from the top bit: 0 is a literal, 1 a
  // copy. In the copy's bytes 00 11 the upper twelve bits give the offset 1 and the low four bits
  // plus 3 give the length 4, so "x" grows to "xxxxx".
  String block2 = String("\x00\x40\x00", 3) + "x" + String("\x00\x11", 2);  // 'x', copy 4 from offset 1
  // The size after the signature covers both blocks and their two length fields: 8 + 3 + 6 = 17.
  String legacy = String("ECS\0", 4) + Int(static_cast<Integer>(8 + block1.size() + block2.size())) +
                  Int(static_cast<Integer>(block1.size())) + block1 + Int(static_cast<Integer>(block2.size())) + block2;
  String archive = root + "\\old.bck";
  WriteAll(archive, header + Int(7) + "c:\\f.tx" + Int(0) + legacy + Int(0));
  String out = root + "\\out";
  ASSERT_TRUE(bk.Restore(archive, out));
  EXPECT_EQ(ReadAll(out + "\\f.tx"), "abxxxxx");

  // A signature that is not known raises an exception, unlike the damaged data further down, which
  // is reported through OnError with a false result.
  WriteAll(archive, header + Int(7) + "c:\\f.tx" + Int(0) + String("ZZZ\0", 4) + Int(0) + Int(0));
  try {
    bk.Restore(archive, out);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid archive type");
  }
  EXPECT_FALSE(bk.GetBusy());

  // Oversized block, escaping name, cut header.
  errors.clear();
  // The length 20,000 is above the 16,384 bytes a block may have, so the block is refused although
  // its bytes are present.
  WriteAll(archive, header + Int(7) + "c:\\g.tx" + Int(0) + String("EC2\0", 4) + Int(20000) + String(20000, 'q'));
  EXPECT_FALSE(bk.Restore(archive, out));
  EXPECT_EQ(errors, std::vector<String>{"Cannot read archive"});
  errors.clear();
  bk.SetRestoreFullPath(true);
  // With full paths kept, this name would lead to esc.tx in root, one level above the out folder.
  WriteAll(archive, header + Int(12) + "c:\\..\\esc.tx" + Int(0) + String("EC2\0", 4) + Int(-1) + "z" + Int(0) + Int(0));
  EXPECT_FALSE(bk.Restore(archive, out));
  EXPECT_EQ(GetFileAttributesA((root + "\\esc.tx").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(errors, std::vector<String>{"Cannot read file"});
  // The title claims 100 bytes and only one follows.
  WriteAll(archive, Int(100) + "x");
  EXPECT_THROW(bk.Restore(archive, out), Exception);
  EXPECT_FALSE(bk.Restore(root + "\\missing.bck", out));
}

Integer IntAt(const String& a, size_t& pos) {
  uint32_t v = 0;
  // The cast to Byte stops a byte such as 0xFF from being widened with its sign, which would set
  // the higher bits too. at() throws at the end of the data, so a short archive fails the test and
  // is not read past its end.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<Byte>(a.at(pos + i))) << (8 * i);
  pos += 4;
  return static_cast<Integer>(v);
}

FILETIME WriteTime(const String& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d);
  return d.ftLastWriteTime;
}

// Walks the archive by the format alone and inflates every positive block
// with zlib's own one-call routine.
TEST_F(BackupTest, EveryBlockIsAnIndependentZlibStreamAndDatesComeBack) {
  String text;
  // The lines repeat after 97, so this text compresses well and its blocks are not stored raw.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + "\r\n";
  // Exactly one block long: in b.bin the first block is pure noise and the text begins with the
  // second, hence the single raw block expected below.
  String noise = Noise(16384, 5);
  WriteAll(src + "\\a.txt", text);
  WriteAll(src + "\\b.bin", noise + text);
  // An even time, so the packed two-second form keeps it exactly.
  SYSTEMTIME st{2009, 3, 4, 5, 10, 20, 30, 0};
  FILETIME local, ft;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &ft);
  for (const char* n : {"\\a.txt", "\\b.bin"}) {
    HANDLE h = CreateFileA((src + n).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
  String archive = root + "\\z.bck";
  ASSERT_TRUE(BackupOf(src + "\\*.*", archive));

  String a = ReadAll(archive);
  size_t pos = 0;
  Integer titleLen = IntAt(a, pos);
  pos += static_cast<size_t>(titleLen);
  // Steps over the total size and the file count.
  IntAt(a, pos);
  IntAt(a, pos);
  std::vector<String> contents;
  int raw = 0;
  for (Integer nameLen = IntAt(a, pos); nameLen != 0; nameLen = IntAt(a, pos)) {
    pos += static_cast<size_t>(nameLen);
    IntAt(a, pos);
    ASSERT_EQ(a.substr(pos, 4), String("EC2\0", 4));
    pos += 4;
    String data;
    for (Integer len = IntAt(a, pos); len != 0; len = IntAt(a, pos)) {
      // Has to stop the test here, since the length is used as a size and as a step through the
      // archive.
      ASSERT_LE(std::abs(len), 16384);
      if (len < 0) {
        data += a.substr(pos, static_cast<size_t>(-len));
        pos += static_cast<size_t>(-len);
        ++raw;
        continue;
      }
      String out(16384, '\0');
      uLongf outLen = 16384;
      // A one-call inflate succeeds only on a complete stream, so a block that leaned on the one
      // before it would fail here. outLen goes in as the room available and comes back as the
      // bytes written.
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                           reinterpret_cast<const Bytef*>(a.data() + pos), static_cast<uLong>(len)),
                Z_OK);
      data += out.substr(0, outLen);
      pos += static_cast<size_t>(len);
    }
    contents.push_back(data);
  }
  // The closing zero is the last thing in the archive.
  EXPECT_EQ(pos, a.size());
  EXPECT_EQ(contents, (std::vector<String>{text, noise + text}));
  EXPECT_EQ(raw, 1);

  String out = root + "\\out";
  ASSERT_TRUE(bk.Restore(archive, out));
  for (const char* n : {"\\a.txt", "\\b.bin"}) {
    FILETIME got = WriteTime(out + n);
    EXPECT_EQ(CompareFileTime(&got, &ft), 0) << n;
  }
}

TEST_F(BackupTest, NamesThatWouldLeaveTheFolderAreSkipped) {
  String header = Int(1) + "t" + Int(2) + Int(1);
  String data = String("EC2\0", 4) + Int(-2) + "zz" + Int(0);
  // Without full paths the last part of the name counts, and here it is empty, ".." or ".". With
  // full paths the names climb too far, as "d\..\..\x.tx" goes one level down and two up, or carry
  // a second drive colon.
  struct Case {
    const char* name;
    bool fullPath;
  } cases[] = {{"c:\\dir\\", false}, {"c:\\dir\\..", false}, {"c:\\dir\\.", false},
               {"c:\\..\\x.tx", true}, {"c:\\d\\..\\..\\x.tx", true}, {"c:\\d\\c:x", true}};
  String archive = root + "\\n.bck";
  String out = root + "\\out";
  for (const Case& c : cases) {
    errors.clear();
    bk.SetRestoreFullPath(c.fullPath);
    String name = c.name;
    WriteAll(archive, header + Int(static_cast<Integer>(name.size())) + name + Int(0) + data + Int(0));
    EXPECT_FALSE(bk.Restore(archive, out)) << c.name;
    EXPECT_EQ(errors, std::vector<String>{"Cannot read file"}) << c.name;
  }
  EXPECT_EQ(GetFileAttributesA((root + "\\x.tx").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BackupTest, OversizedIdentityListIsRefused) {
  // Each block inflates 16,384 zeros from a few bytes: 1,100 of them make a
  // list of 18 MB from an archive of some 30 KB.
  String zeros(16384, '\0');
  String packed(64, '\0');
  uLongf packedLen = 64;
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen,
                      reinterpret_cast<const Bytef*>(zeros.data()), 16384, 9),
            Z_OK);
  // Cut to the real length, because size() is written below as the block's length.
  packed.resize(packedLen);
  String data = String("EC2\0", 4);
  for (int i = 0; i < 1100; ++i) data += Int(static_cast<Integer>(packed.size())) + packed;
  data += Int(0);
  String archive = root + "\\ids.bck";
  // The identity list is stored like a file, under the nine-character name "FILE:LIST"; the header
  // counts no files and no bytes.
  WriteAll(archive, Int(1) + "t" + Int(0) + Int(0) + Int(9) + "FILE:LIST" + Int(0) + data + Int(0));
  TStringList ids;
  String title;
  bk.GetArchiveInfo(archive, &ids, title);
  EXPECT_EQ(errors, std::vector<String>{"Invalid archive type"});
  // A list that is refused leaves nothing behind in ids.
  EXPECT_EQ(ids.GetCount(), 0);
}

// Mutated archives end in a result, an error code or an exception with a
// text, never in a read or write outside the buffers or a file outside the
// target folder.
TEST_F(BackupTest, FuzzedArchivesFailCleanly) {
  WriteAll(src + "\\f1.txt", String(30000, 'q') + "tail");
  WriteAll(src + "\\f2.bin", Noise(5000, 9));
  String archive = root + "\\f.bck";
  ASSERT_TRUE(BackupOf(src + "\\*.*", archive));
  String good = ReadAll(archive);
  String out = root + "\\out";
  // The fixed seed makes the same mutations in each run, so the round number printed on failure is
  // enough to repeat it.
  std::mt19937 rng(107);
  for (int round = 0; round < 300; ++round) {
    String a = good;
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) a[rng() % a.size()] = static_cast<char>(rng());
    // About one archive in five is also cut short, at times down to nothing.
    if (rng() % 5 == 0) a.resize(rng() % a.size());
    WriteAll(archive, a);
    try {
      bk.Restore(archive, out);
    } catch (const Exception&) {
    }
    // A run that ends in an exception must clear the busy state too, since the next round uses the
    // same object.
    ASSERT_FALSE(bk.GetBusy()) << round;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((root + "\\*").c_str(), &fd);
  int entries = 0;
  do {
    ++entries;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // A sixth entry would be a file that a damaged name had placed beside the out folder.
  EXPECT_EQ(entries, 5);  // ".", "..", src, out and the archive
}

}  // namespace

