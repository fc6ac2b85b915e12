// Backup archives: their layout, round trips, selective and failed restores, names that
// try to leave the database folder, and the remote requests with their callbacks.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "engine/core/testsupport/TestDatabase.h"

namespace {

using TBytes = std::vector<Byte>;

// Reads the whole file as raw bytes. A file that is missing or cannot be opened gives an empty
// vector, the same as an empty file, so tests that care about the difference also call
// DiskFileExists.
TBytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held, since the stream is opened with trunc. An empty vector
// therefore leaves a file of zero length, which the restore test uses as one kind of damage.
void PutBytes(const std::string& name, const TBytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Repeatable test content: the same count and seed always give the same bytes, so a test can
// rebuild the expected value instead of keeping it. The i / 97 term stops the data repeating every
// 251 bytes: with seed 1, byte 0 is 17 while byte 251 is (7781 + 17 + 2) % 251 = 19.
TBytes Pattern(size_t count, int seed) {
  TBytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = Byte((i * 31 + size_t(seed) * 17 + i / 97) % 251);
  return bytes;
}

// Sets only the number, name and type codes. MakeTable passes the finished array through
// LayoutRecordFields before handing it to the data file.
TFieldDesc Field(SmallInt number, const char* name, Byte type, Byte subType = 0) {
  TFieldDesc f;
  f.FieldNo = number;
  f.FieldName = name;
  f.DataType = type;
  f.SubType = subType;
  return f;
}

// Writes a table's files directly: an integer field and, when asked, a memo field holding one
// value of blobBytes bytes (large enough to need several section chunks).
void MakeTable(const TestFolder& folder, const String& name, bool withBlob, size_t blobBytes = 0, int seed = 1) {
  TBufferedTable table;
  table.TableName = name;
  std::vector<TFieldDesc> fields{Field(1, "Id", FIELD_TYPE_INTEGER)};
  // The memo must stay the second entry, because the value written further down takes its
  // descriptor from fields[1]. Without it no .blb file is made either, which is what gives a table
  // two sections in an archive instead of three.
  if (withBlob) fields.push_back(Field(2, "Notes", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO));
  LayoutRecordFields(fields.data(), Integer(fields.size()));
  TDataFile data(&table);
  data.FileName = folder / (name + ".dat");
  data.CreateFile();
  data.SetFieldDescriptors(fields);
  data.SetHeaderInfo(0, 1, 0, 512, 1024, "table " + name, TPasswordCheck{}, false, 0);
  data.WriteHeader(true);
  data.WriteFieldDescriptors();
  TIndexFile index(&table, &data);
  index.FileName = folder / (name + ".idx");
  index.CreateFile();
  // Both descriptors are set before the header and descriptors are written, so the new index file
  // holds the default primary index in slot 0 and the default text index in its own slot.
  index.SetIndexDesc(0, DefaultPrimaryIndexDesc());
  index.SetIndexDesc(TextIndexSlot, DefaultTextIndexDesc());
  index.WriteHeader(true);
  index.WriteIndexDescriptors(true);
  if (withBlob) {
    // The BLOB file is built on the open data file, so it is written and closed inside this block
    // while data is still open.
    TBlobFile blob(&table, data);
    blob.FileName = folder / (name + ".blb");
    blob.CreateFile();
    blob.WriteHeader(true);
    TBlobBuffer value;
    value.FieldDesc = fields[1];
    const TBytes bytes = Pattern(blobBytes, seed);
    value.SetData(bytes.data(), Integer(bytes.size()));
    value.WriteToFile(blob);
    blob.FlushBuffers(false);
    blob.WriteHeader(false);
    blob.Close();
  }
  // The data header is written a second time, after any memo value has been stored and before the
  // file is closed. The tests read these files straight from disk, so nothing may remain pending
  // here.
  data.WriteHeader(false);
  index.Close();
  data.Close();
}

// Collects what a directory reports during a backup or restore. The handlers append under the
// mutex, but Has, HasPrefix and Labels read without it, so call them only once the operation has
// returned. The handlers capture this, so the object must stay at its address while an operation
// runs.
struct Log {
  std::mutex lock;
  std::vector<String> lines;
  std::vector<std::pair<String, Word>> progress;
  void Attach(TDataDirectory* dir) {
    dir->SetMessageHandler([this](const String& text) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(text);
    });
    dir->SetProgressHandler([this](const String& text, Word percent) {
      std::lock_guard<std::mutex> guard(lock);
      progress.emplace_back(text, percent);
    });
  }
  bool Has(const String& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool HasPrefix(const String& prefix) const {
    for (const String& l : lines)
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // Drops the percentages and merges neighbouring repeats: "docs (data)" at 0 and at 100 followed
  // by "docs (indexes)" at 0 gives two labels. A label that came back after a different one would
  // be listed again, so the result also shows the order of the sections.
  std::vector<String> Labels() const {
    std::vector<String> labels;
    for (const auto& p : progress)
      if (labels.empty() || labels.back() != p.first) labels.push_back(p.first);
    return labels;
  }
};

// The member order matters: the folder must exist before the database opened on its path, and dir
// is taken from that database. Destruction runs the other way, so the database goes before its
// folder.
struct Db {
  TestFolder folder;
  TTestDatabase database{folder.Path()};
  TDataDirectory* dir = database.Dir;
  Log log;
  Db() { log.Attach(dir); }
  std::string Archive() const { return folder / "backup.bck"; }
};

// Lets a test write the table list inline as a call argument; the names keep the order given,
// which is also the order in which a backup stores the tables.
struct Names : TStringList {
  Names(std::initializer_list<const char*> names) {
    for (const char* n : names) Add(n);
  }
};

// Reads an archive the way a restore walks it: the names of the stored files in order.
std::vector<String> StoredFiles(const std::string& archiveName, std::vector<Int64>* sizes = nullptr) {
  // The archive is opened read-only and read strictly forward. Each helper below consumes bytes
  // from the current position, so their calls must follow the layout exactly.
  TEngineFile archive;
  archive.FileName = archiveName;
  archive.SetOpenOptions({.ReadOnly = true});
  archive.Open();
  auto shortString = [&] {
    Byte length = 0;
    archive.Read(&length, 1);
    String s(length, '\0');
    if (length) archive.Read(s.data(), length);
    return s;
  };
  auto i32 = [&] {
    Byte b[4];
    archive.Read(b, 4);
    return LoadI32(b);
  };
  auto i64 = [&] {
    Byte b[8];
    archive.Read(b, 8);
    return LoadI64(b);
  };
  // The fixed part of the header is 32 bytes: a 16-byte digest, an 8-byte version and an 8-byte
  // date. The description after it is read only to move past it.
  Byte head[32];
  archive.Read(head, 32);
  shortString();
  const Integer count = i32();
  // The header's name list is skipped, because the names wanted here are those stored with each
  // section. The same count then gives the number of table entries.
  for (Integer i = 0; i < count; ++i) shortString();
  std::vector<String> files;
  for (Integer i = 0; i < count; ++i) {
    String name = shortString();
    // The BLOB count sits between the data file's name and its size, so the first name is read
    // before the loop and the later ones inside it. A count above zero means a third section; its
    // exact value does not matter here.
    const Integer blobs = i32();
    for (int k = 0; k < (blobs > 0 ? 3 : 2); ++k) {
      if (k > 0) name = shortString();
      const Int64 size = i64();
      files.push_back(name);
      if (sizes) sizes->push_back(size);
      // The stored size is that of the original file, not of the compressed bytes, so a plain seek
      // by size would land in the wrong place. SkipCompressed has to find the real end of the
      // section.
      archive.SkipCompressed(size);
    }
  }
  // Seek(0, 1) moves nothing and returns the current position, so this checks that the walk ended
  // exactly at the end of the file.
  EXPECT_EQ(archive.Seek(0, 1), archive.GetSize()) << "bytes after the last table";
  return files;
}

// Looks for .rst and .old files, in any letter case. A restore must leave neither kind behind,
// whether it succeeds or fails partway.
bool HasLeftovers(const TestFolder& folder) {
  std::vector<OsFileInfo> entries;
  OsListFolder(folder.Path() + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) {
    const String ext = ExtractFileExt(e.Name);
    if (AnsiSameText(ext, ".rst") || AnsiSameText(ext, ".old")) return true;
  }
  return false;
}

}  // namespace

// Follows one archive through its whole life: raw header bytes, section order and sizes, messages,
// the info call, then a restore over damaged files compared byte for byte with the originals.
TEST(DatabaseBackup, TwoTablesLayoutAndByteIdenticalRestore) {
  Db db;
  MakeTable(db.folder, "docs", true, 200000);
  MakeTable(db.folder, "plain", false);
  const TBytes docsData = FileBytes(db.folder / "docs.dat"), docsIndex = FileBytes(db.folder / "docs.idx"),
               docsBlob = FileBytes(db.folder / "docs.blb"), plainData = FileBytes(db.folder / "plain.dat"),
               plainIndex = FileBytes(db.folder / "plain.idx");

  const TDateTime before = Now();
  // One name is given with its data extension and one without. Both must be stored bare, which the
  // header check further down confirms with "plain".
  ASSERT_TRUE(BackupDatabase(*db.dir, db.Archive(), "nightly", 6, Names({"docs", "plain.dat"}), false, false))
      << (db.log.lines.empty() ? "" : db.log.lines.back());

  // Header: digest, version, date, description, names without the data extension.
  const TBytes archive = FileBytes(db.Archive());
  ASSERT_GT(archive.size(), 60u);
  EXPECT_TRUE(std::equal(archive.begin(), archive.begin() + 16, ActiveEngine()->GetOptions().SignatureDigest.begin()));
  EXPECT_EQ(LoadI64(&archive[16]), 42600);
  // Dates count in days, so 1.0 / 86400 is one second of slack on either side of the backup.
  EXPECT_GE(LoadDouble(&archive[24]), before - 1.0 / 86400);
  EXPECT_LE(LoadDouble(&archive[24]), Now() + 1.0 / 86400);
  // Strings are stored as a length byte and then the text: 1 + 7 bytes fill offsets 32 to 39,
  // which puts the table count at 40.
  EXPECT_EQ(String(archive.begin() + 32, archive.begin() + 40), "\x07nightly");
  EXPECT_EQ(LoadI32(&archive[40]), 2);
  // The first literal is split because d is a hex digit: "\x04docs" would be read as the escape
  // \x04d. The p of "plain" is not one, so the second needs no split. The two names take 1 + 4 + 1
  // + 5 = 11 bytes.
  EXPECT_EQ(String(archive.begin() + 44, archive.begin() + 55), "\x04" "docs\x05plain");

  std::vector<Int64> sizes;
  EXPECT_EQ(StoredFiles(db.Archive(), &sizes),
            (std::vector<String>{"docs.dat", "docs.idx", "docs.blb", "plain.dat", "plain.idx"}));
  EXPECT_EQ(sizes, (std::vector<Int64>{Int64(docsData.size()), Int64(docsIndex.size()), Int64(docsBlob.size()),
                                       Int64(plainData.size()), Int64(plainIndex.size())}));

  const String display = db.dir->GetDisplayName();
  EXPECT_TRUE(db.log.HasPrefix("Backup of database " + display + " started at "));
  EXPECT_TRUE(db.log.Has("Backup file " + db.Archive() + " created"));
  EXPECT_TRUE(db.log.Has("Starting backup of table docs"));
  EXPECT_TRUE(db.log.Has("Backing up table docs (data) " + IntToStr(Int64(docsData.size())) + " bytes"));
  // The backup message says "(index)", while the progress labels and the restore message say
  // "(indexes)". The exact texts are compared, so the two forms must not be unified in one place
  // only.
  EXPECT_TRUE(db.log.Has("Backing up table docs (index) " + IntToStr(Int64(docsIndex.size())) + " bytes"));
  EXPECT_TRUE(db.log.Has("Backing up table docs (BLOBs) " + IntToStr(Int64(docsBlob.size())) + " bytes"));
  EXPECT_TRUE(db.log.Has("Backup of table plain completed"));
  EXPECT_TRUE(db.log.HasPrefix("Backup of database " + display + " completed at "));
  EXPECT_EQ(db.log.Labels(), (std::vector<String>{"docs (data)", "docs (indexes)", "docs (BLOBs)", "plain (data)",
                                                  "plain (indexes)"}));
  EXPECT_EQ(db.log.progress.front().second, 0);
  EXPECT_EQ(db.log.progress.back().second, 100);

  String description;
  TDateTime stamp = 0;
  TStringList listed;
  ASSERT_TRUE(GetBackupInfo(*db.dir, db.Archive(), description, listed, stamp));
  EXPECT_EQ(description, "nightly");
  EXPECT_EQ(listed.GetText(), "docs\r\nplain\r\n");
  EXPECT_DOUBLE_EQ(stamp, LoadDouble(&archive[24]));

  // Damage every file, then restore both tables.
  PutBytes(db.folder / "docs.dat", Pattern(700, 3));
  PutBytes(db.folder / "docs.blb", {});
  std::remove((db.folder / "plain.idx").c_str());
  // The log is cleared so that lines and labels from the backup cannot satisfy the checks on the
  // restore.
  db.log.lines.clear();
  db.log.progress.clear();
  // "DOCS" has to match the stored "docs", so table names are compared without regard to case, and
  // the file keeps its stored spelling.
  ASSERT_TRUE(RestoreDatabase(*db.dir, db.Archive(), Names({"DOCS", "plain"}), false, false))
      << (db.log.lines.empty() ? "" : db.log.lines.back());
  EXPECT_EQ(FileBytes(db.folder / "docs.dat"), docsData);
  EXPECT_EQ(FileBytes(db.folder / "docs.idx"), docsIndex);
  EXPECT_EQ(FileBytes(db.folder / "docs.blb"), docsBlob);
  EXPECT_EQ(FileBytes(db.folder / "plain.dat"), plainData);
  EXPECT_EQ(FileBytes(db.folder / "plain.idx"), plainIndex);
  EXPECT_FALSE(HasLeftovers(db.folder));
  EXPECT_TRUE(db.log.HasPrefix("Restore of database " + display + " started at "));
  EXPECT_TRUE(db.log.Has("Backup file " + db.Archive() + " read"));
  EXPECT_TRUE(db.log.Has("Starting restore of table docs"));
  EXPECT_TRUE(db.log.Has("Restoring table docs (data) " + IntToStr(Int64(docsData.size())) + " bytes"));
  EXPECT_TRUE(db.log.Has("Restoring table docs (indexes) " + IntToStr(Int64(docsIndex.size())) + " bytes"));
  EXPECT_TRUE(db.log.Has("Restoring table docs (BLOBs) " + IntToStr(Int64(docsBlob.size())) + " bytes"));
  EXPECT_TRUE(db.log.Has("Restore of table plain completed"));
  EXPECT_TRUE(db.log.HasPrefix("Restore of database " + display + " completed at "));
  EXPECT_EQ(db.log.Labels(), (std::vector<String>{"docs (data)", "docs (indexes)", "docs (BLOBs)", "plain (data)",
                                                  "plain (indexes)"}));

  // The restored tables open again.
  TDataTable* docs = db.dir->OpenTable("docs", "", {});
  EXPECT_EQ(docs->GetBlobFieldCount(), 1);
  db.dir->CloseTable(docs);
}

// Level 0 takes the same path as the compressed levels: the archive must still be walkable section
// by section and give back the same bytes.
TEST(DatabaseBackup, StoredLevelZeroRoundTrip) {
  Db db;
  MakeTable(db.folder, "raw", true, 70000, 5);
  const TBytes blob = FileBytes(db.folder / "raw.blb");
  ASSERT_TRUE(BackupDatabase(*db.dir, db.Archive(), "", 0, Names({"raw"}), false, false));
  EXPECT_EQ(StoredFiles(db.Archive()), (std::vector<String>{"raw.dat", "raw.idx", "raw.blb"}));
  PutBytes(db.folder / "raw.blb", Pattern(10, 1));
  ASSERT_TRUE(RestoreDatabase(*db.dir, db.Archive(), Names({"raw"}), false, false));
  EXPECT_EQ(FileBytes(db.folder / "raw.blb"), blob);
}

TEST(DatabaseBackup, RestoresOnlyListedTables) {
  Db db;
  const char* names[] = {"t1", "t2", "t3", "t4", "t5"};
  // Tables at even positions, t1, t3 and t5, get a memo, so entries with three sections alternate
  // with entries of two. The memo of t3 is 3000 + 2 * 1000 = 5000 bytes.
  for (int i = 0; i < 5; ++i) MakeTable(db.folder, names[i], i % 2 == 0, 3000 + size_t(i) * 1000, i);
  ASSERT_TRUE(BackupDatabase(*db.dir, db.Archive(), "five", 9, Names({"t1", "t2", "t3", "t4", "t5"}), false, false));
  const TBytes t3Data = FileBytes(db.folder / "t3.dat"), t3Blob = FileBytes(db.folder / "t3.blb");
  for (const char* n : names) PutBytes(db.folder / (String(n) + ".dat"), Pattern(100, 9));

  // t3 lies in the middle of the archive, so the restore has to step over the sections of t1 and
  // t2 correctly to reach it. A listed name that the archive lacks is no error.
  ASSERT_TRUE(RestoreDatabase(*db.dir, db.Archive(), Names({"t3", "absent"}), false, false));
  EXPECT_EQ(FileBytes(db.folder / "t3.dat"), t3Data);
  EXPECT_EQ(FileBytes(db.folder / "t3.blb"), t3Blob);
  for (const char* n : {"t1", "t2", "t4", "t5"}) EXPECT_EQ(FileBytes(db.folder / (String(n) + ".dat")), Pattern(100, 9)) << n;
  EXPECT_FALSE(DiskFileExists(db.folder / "absent.dat"));
  // Counts the start messages, because a table that is passed over must not be announced either.
  EXPECT_EQ(std::count_if(db.log.lines.begin(), db.log.lines.end(),
                          [](const String& l) { return l.rfind("Starting restore of table ", 0) == 0; }),
            1);

  // Nothing listed that the archive holds: nothing written, still success.
  ASSERT_TRUE(RestoreDatabase(*db.dir, db.Archive(), Names({"absent"}), false, false));
  EXPECT_EQ(FileBytes(db.folder / "t1.dat"), Pattern(100, 9));
}

// A file with the wrong digest is refused by both calls. GetBackupInfo then leaves the description
// and date as they were but still empties the list, so a caller must not expect its old names to
// survive a failure.
TEST(DatabaseBackup, ForeignFileIsRefused) {
  Db db;
  MakeTable(db.folder, "keep", false);
  const TBytes keep = FileBytes(db.folder / "keep.dat");
  PutBytes(db.Archive(), Pattern(4000, 2));
  String description = "unchanged";
  TStringList listed;
  listed.Add("stale");
  TDateTime stamp = 7;
  EXPECT_FALSE(GetBackupInfo(*db.dir, db.Archive(), description, listed, stamp));
  EXPECT_EQ(description, "unchanged");
  EXPECT_EQ(listed.Count(), 0);
  EXPECT_EQ(stamp, 7);
  EXPECT_FALSE(GetBackupInfo(*db.dir, db.folder / "none.bck", description, listed, stamp));
  // Five bytes are fewer than the 16-byte digest, so this covers a read that ends early rather
  // than a digest that differs.
  PutBytes(db.folder / "short.bck", Pattern(5, 2));
  EXPECT_FALSE(GetBackupInfo(*db.dir, db.folder / "short.bck", description, listed, stamp));

  EXPECT_FALSE(RestoreDatabase(*db.dir, db.Archive(), Names({"keep"}), false, false));
  ASSERT_FALSE(db.log.lines.empty());
  const String line = db.log.lines.back();
  EXPECT_EQ(line.rfind("Error during restore of database " + db.dir->GetDisplayName() + " - ", 0), 0u) << line;
  EXPECT_NE(line.find("12036"), String::npos) << line;
  EXPECT_NE(line.find("is not valid"), String::npos) << line;
  EXPECT_EQ(FileBytes(db.folder / "keep.dat"), keep);

  // The engine's own digest and the default one are both accepted.
  TBytes header(16 + 8 + 8 + 1 + 4);
  const TMD5Digest defaultDigest = MD5DigestOfString("HDPEDL_TOX");
  std::copy(defaultDigest.begin(), defaultDigest.end(), header.begin());
  PutBytes(db.Archive(), header);
  EXPECT_TRUE(GetBackupInfo(*db.dir, db.Archive(), description, listed, stamp));
}

namespace {

// An archive written by hand: one table entry whose stored names are given, plain sections.
void CraftArchive(const std::string& name, const String& listedName, const String& dataName,
                  const String& indexName, const TBytes& content) {
  // Starts with the engine's own digest so the archive passes the first check and a refusal must
  // come from the names or sizes inside it.
  TBytes a(ActiveEngine()->GetOptions().SignatureDigest.begin(), ActiveEngine()->GetOptions().SignatureDigest.end());
  auto i32 = [&](Integer v) {
    Byte b[4];
    StoreI32(b, v);
    a.insert(a.end(), b, b + 4);
  };
  auto i64 = [&](Int64 v) {
    Byte b[8];
    StoreI64(b, v);
    a.insert(a.end(), b, b + 8);
  };
  auto text = [&](const String& s) {
    // The length goes into one byte, so the names passed in must be at most 255 characters long.
    a.push_back(Byte(s.size()));
    a.insert(a.end(), s.begin(), s.end());
  };
  i64(42600);
  i64(0);
  text("crafted");
  i32(1);
  text(listedName);
  text(dataName);
  // A BLOB count of 0 announces two sections, data and index, matching what follows. Both carry
  // the same content, written raw with its plain length as the size.
  i32(0);
  i64(Int64(content.size()));
  a.insert(a.end(), content.begin(), content.end());
  text(indexName);
  i64(Int64(content.size()));
  a.insert(a.end(), content.begin(), content.end());
  PutBytes(name, a);
}

// A database folder "db" inside a scratch folder, and a crafted archive's name beside it.
struct TCraftedRestore {
  // outer must be declared first, since the initialisers of inner and archive use it. The extra
  // level gives "../" names a place to land that the test can inspect.
  TestFolder outer;
  std::string inner = [this] {
    const std::string folder = outer / "db";
    OsCreateDirectory(folder);
    return folder;
  }();
  TDataSession session{ActiveEngine()};
  TDataDirectory* dir = session.OpenDataDirectory("db", inner, false, false, false);
  std::string archive = outer / "crafted.bck";
};

}  // namespace

// The restore matches tables by the name stored with the data file, not by the header's list. That
// is why "../x.dat" is skipped when "x" is asked for and reaches the refusal only when "../x" is
// asked for.
TEST(DatabaseBackup, ArchiveNamesNeverLeaveTheFolder) {
  TCraftedRestore t;
  Log log;
  log.Attach(t.dir);
  const TBytes content = Pattern(64, 4);

  // Not listed under its real name: skipped.
  CraftArchive(t.archive, "x", "../x.dat", "../x.idx", content);
  EXPECT_TRUE(RestoreDatabase(*t.dir, t.archive, Names({"x"}), false, false));
  // Listed under the name that escapes: refused.
  EXPECT_FALSE(RestoreDatabase(*t.dir, t.archive, Names({"../x"}), false, false));
  EXPECT_NE(log.lines.back().find("Error during restore of database"), String::npos);
  EXPECT_FALSE(DiskFileExists(t.outer / "x.dat"));
  EXPECT_FALSE(DiskFileExists(t.outer / "x.idx"));
  EXPECT_FALSE(DiskFileExists(t.inner + OS_PATH_DELIMITER + "x.dat"));

  // Delimiters, drives and other extensions are refused for a listed table.
  const std::vector<std::pair<String, String>> bad = {
      {"x.dat", "../x.idx"}, {"x.dat", "sub\\x.idx"}, {"x.dat", "x.exe"}, {"x.dat", "y.idx"}, {"c:x.dat", "x.idx"}};
  for (const auto& [dataName, indexName] : bad) {
    CraftArchive(t.archive, "x", dataName, indexName, content);
    // The restore is asked for the data file's own base name, "x" or "c:x", so the entry is really
    // picked. Asking for another name would only skip it and return true.
    const String listedName = RemoveFileExt(dataName, ".dat");
    EXPECT_FALSE(RestoreDatabase(*t.dir, t.archive, Names({listedName.c_str()}), false, false))
        << dataName << indexName;
    // In the first four pairs the data name is fine and its section comes before the bad index
    // name. The refusal must therefore also leave no data file behind.
    EXPECT_FALSE(DiskFileExists(t.inner + OS_PATH_DELIMITER + "x.dat")) << indexName;
  }
  std::vector<OsFileInfo> entries;
  OsListFolder(t.inner + OS_PATH_DELIMITER + "*", entries);
  // Only the engine's lock file may be in the database folder, so stray temporary files fail the
  // test as well.
  for (const OsFileInfo& e : entries) EXPECT_EQ(e.Name, "zdb.lck");
  OsListFolder(t.outer.Path() + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) EXPECT_TRUE(e.Name == "db" || e.Name == "crafted.bck") << e.Name;

  // A plain listed name is restored.
  CraftArchive(t.archive, "x", "x.dat", "x.idx", content);
  EXPECT_TRUE(RestoreDatabase(*t.dir, t.archive, Names({"x"}), false, false));
  EXPECT_EQ(FileBytes(t.inner + OS_PATH_DELIMITER + "x.idx"), content);
}

// A section size no archive could hold, left by a damaged one: the restore fails, nothing restored.
TEST(DatabaseBackup, ASectionSizeBeyondAnyArchiveIsRefused) {
  TCraftedRestore t;
  // Digest, version, date, "crafted", one name, then the data file's name, BLOB count and size.
  const size_t dataSizeAt = 16 + 8 + 8 + 8 + 4 + 2 + 6 + 4;
  // Both values are positive, so a test for negative sizes would not catch them, and doubling
  // either one goes past the range of Int64.
  for (Int64 size : {(Int64(1) << 62) + 1, std::numeric_limits<Int64>::max()}) {
    CraftArchive(t.archive, "x", "x.dat", "x.idx", Pattern(64, 4));
    TBytes bytes = FileBytes(t.archive);
    StoreI64(&bytes[dataSizeAt], size);
    PutBytes(t.archive, bytes);
    EXPECT_FALSE(RestoreDatabase(*t.dir, t.archive, Names({"x"}), false, false)) << size;
    EXPECT_FALSE(DiskFileExists(t.inner + OS_PATH_DELIMITER + "x.dat")) << size;
  }
}

TEST(DatabaseBackup, FailedBackupLeavesNoArchive) {
  Db db;
  MakeTable(db.folder, "one", true, 5000);
  PutBytes(db.Archive(), Pattern(10, 1));  // an older archive of the same name goes too
  // The missing table comes second, so the failure strikes after "one" has been fully written. The
  // half-made archive must still be deleted.
  EXPECT_FALSE(BackupDatabase(*db.dir, db.Archive(), "", 6, Names({"one", "missing"}), false, false));
  EXPECT_FALSE(DiskFileExists(db.Archive()));
  ASSERT_FALSE(db.log.lines.empty());
  EXPECT_EQ(db.log.lines.back().rfind("Error during backup of database " + db.dir->GetDisplayName() + " - ", 0), 0u)
      << db.log.lines.back();
  EXPECT_TRUE(db.log.Has("Backup of table one completed"));

  // A table name that leaves the folder is refused the same way.
  EXPECT_FALSE(BackupDatabase(*db.dir, db.Archive(), "", 6, Names({"../one"}), false, false));
  EXPECT_FALSE(DiskFileExists(db.Archive()));
  // So is an archive that cannot be made.
  EXPECT_FALSE(BackupDatabase(*db.dir, db.folder / "no/such/dir.bck", "", 6, Names({"one"}), false, false));
}

TEST(DatabaseBackup, RestoreBrokenMidTableKeepsTheTable) {
  Db db;
  MakeTable(db.folder, "big", true, 150000, 2);
  MakeTable(db.folder, "small", false);
  // "big" is stored last, so cutting bytes off the end damages only its sections and leaves those
  // of "small" whole.
  ASSERT_TRUE(BackupDatabase(*db.dir, db.Archive(), "", 6, Names({"small", "big"}), false, false));
  TBytes archive = FileBytes(db.Archive());
  archive.resize(archive.size() - 2000);  // into the last table's BLOB section
  PutBytes(db.Archive(), archive);
  // The expected content of "small" is read before the stale bytes replace it; after that the
  // original exists only in the archive.
  const TBytes small = FileBytes(db.folder / "small.dat");
  const TBytes stale = Pattern(900, 8);
  PutBytes(db.folder / "big.dat", stale);
  PutBytes(db.folder / "small.dat", stale);
  const TBytes bigIndex = FileBytes(db.folder / "big.idx");
  PutBytes(db.folder / "big.idx", stale);

  // The data and index sections of "big" are intact and come before the damaged one. Finding the
  // stale bytes afterwards shows that a table is replaced as a whole or not at all, while tables
  // finished earlier stay restored.
  EXPECT_FALSE(RestoreDatabase(*db.dir, db.Archive(), Names({"small", "big"}), false, false));
  EXPECT_EQ(FileBytes(db.folder / "small.dat"), small) << "completed before the damage";
  EXPECT_EQ(FileBytes(db.folder / "big.dat"), stale);
  EXPECT_EQ(FileBytes(db.folder / "big.idx"), stale);
  EXPECT_FALSE(HasLeftovers(db.folder));
  EXPECT_NE(db.log.lines.back().find("Error during restore of database"), String::npos);
}

// Takes a table from disk to an archive, into the in-memory database and out to a second archive,
// so both directions run against files that are not in the folder.
TEST(DatabaseBackup, InMemoryDatabaseRoundTrip) {
  TestFolder folder;
  TDataSession session(ActiveEngine());
  TDataDirectory* disk = session.OpenDataDirectory("db", folder.Path(), false, false, false);
  MakeTable(folder, "mem", true, 9000);
  const std::string archive = folder / "disk.bck";
  ASSERT_TRUE(BackupDatabase(*disk, archive, "", 6, Names({"mem"}), false, false));
  TDataDirectory* memory = session.OpenDataDirectory("Memory", "", false, false, false);
  Log log;
  log.Attach(memory);
  ASSERT_TRUE(RestoreDatabase(*memory, archive, Names({"mem"}), false, false))
      << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_TRUE(FileRegistry().FileExists(memory->GetDirectory() + "mem.blb", true));
  const std::string again = folder / "memory.bck";
  ASSERT_TRUE(BackupDatabase(*memory, again, "", 6, Names({"mem"}), false, false))
      << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_EQ(StoredFiles(again), (std::vector<String>{"mem.dat", "mem.idx", "mem.blb"}));
  // The in-memory files live in the file registry rather than in the TestFolder, so they are
  // deleted by name here.
  for (const char* ext : {".dat", ".idx", ".blb"})
    (void)FileRegistry().DeleteFile(memory->GetDirectory() + "mem" + ext, true);
}

// The folder and extension are dropped, and the extension is matched in any letter case. An
// unknown extension gives an empty text rather than an error.
TEST(DatabaseBackup, ProgressTextByExtension) {
  const TDataEngine& e = *ActiveEngine();
  EXPECT_EQ(BackupProgressText(e, "/a/b/Orders.dat"), "Orders (data)");
  EXPECT_EQ(BackupProgressText(e, "Orders.IDX"), "Orders (indexes)");
  EXPECT_EQ(BackupProgressText(e, "Orders.blb"), "Orders (BLOBs)");
  EXPECT_EQ(BackupProgressText(e, "Orders.txt"), "");
}

// --- remote ----------------------------------------------------------------------------------------

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Runs a remote session against a fake server. Each test sets answer before its first call, since
// the handler invokes it for the backup, info and restore requests. The session is declared after
// the server and engine, so it is destroyed before them.
struct DatabaseBackupRemote : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  std::mutex replyLock;
  std::function<void(TFakeConnection&)> answer;
  std::unique_ptr<TDataSession> session;
  TDataDirectory* dir = nullptr;
  Log log;

  DatabaseBackupRemote() {
    server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
      if (request.GetCode() == REQUEST_OPENDATADIR) {
        c.Reply(0, [](TRemotePacket& p) {
          // The directory id handed out here, 9, must come back as the first item of each later
          // request, which the tests check with ItemB4(9).
          p.WriteCardinal(9);
          p.WriteBool(false);
        });
        return;
      }
      // Relies on the backup, info and restore codes being adjacent, with REQUEST_BACKUP lowest
      // and REQUEST_RESTORE highest. Requests outside that range, such as those of the login, get
      // the server's standard answer.
      if (request.GetCode() < REQUEST_BACKUP || request.GetCode() > REQUEST_RESTORE) {
        server.Answer(c, request);
        return;
      }
      std::lock_guard<std::mutex> lock(replyLock);
      answer(c);
    });
    session = std::make_unique<TDataSession>(&engine);
    session->SetRemote(true);
    session->GetLink().RemotePort = server.Port();
    session->GetLink().RemoteTimeout = 30;
    session->GetLink().RemoteUser = "admin";
    session->GetLink().RemotePassword = "secret";
    // The link needs its port and credentials before Connect, and the login must be done before a
    // directory can be opened through the session.
    session->GetLink().Connect();
    session->GetLink().Login();
    dir = session->OpenDataDirectory("shop", "", false, false, false);
    log.Attach(dir);
  }

  // Scans in the order Requests() gives and stops at the first match, so check a request before
  // sending another with the same code. A code that was not sent gives an empty list, which then
  // fails the comparison.
  TItems Last(Word code) {
    for (const TFakeRequest& r : server.Requests())
      if (r.Code == code) return r.Items;
    return {};
  }
};

// Sends two callbacks ahead of the final reply. Kind 5 carries a text and ends up in the message
// handler; kind 4 carries a text and a percentage and ends up in the progress handler.
void Callbacks(TFakeConnection& c) {
  c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
    p.WriteWord(5);
    p.WriteText("Starting backup of table a");
  });
  c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
    p.WriteWord(4);
    p.WriteText("a (data)");
    p.WriteWord(35);
  });
}

}  // namespace

TEST_F(DatabaseBackupRemote, BackupRequestAndCallbacks) {
  answer = [](TFakeConnection& c) {
    Callbacks(c);
    c.Reply(0, [](TRemotePacket& p) { p.WriteBool(true); });
  };
  EXPECT_TRUE(BackupDatabase(*dir, "c:\\b\\x.bck", "weekly", 7, Names({"a", "b"}), true, false));
  // The items follow the order of the call's arguments, with the table count before the names. The
  // level and the two flags take one byte each, so true and false arrive as 1 and 0.
  EXPECT_EQ(Last(REQUEST_BACKUP), (TItems{ItemB4(9), ItemText("c:\\b\\x.bck"), ItemText("weekly"), ItemB1(7),
                                          ItemB4(2), ItemText("a"), ItemText("b"), ItemB1(1), ItemB1(0)}));
  EXPECT_EQ(log.lines, (std::vector<String>{"Starting backup of table a"}));
  ASSERT_EQ(log.progress.size(), 1u);
  EXPECT_EQ(log.progress[0], (std::pair<String, Word>{"a (data)", 35}));
}

TEST_F(DatabaseBackupRemote, RestoreRequestAndResult) {
  answer = [](TFakeConnection& c) {
    Callbacks(c);
    c.Reply(0, [](TRemotePacket& p) { p.WriteBool(false); });
  };
  // The flags are swapped compared with the backup test, so exchanging them in the request would
  // show. The server's false is returned as a plain result, not raised as an error.
  EXPECT_FALSE(RestoreDatabase(*dir, "x.bck", Names({"t"}), false, true));
  EXPECT_EQ(Last(REQUEST_RESTORE),
            (TItems{ItemB4(9), ItemText("x.bck"), ItemB4(1), ItemText("t"), ItemB1(0), ItemB1(1)}));
  EXPECT_EQ(log.progress.size(), 1u);

  // A failure reply is raised.
  answer = [](TFakeConnection& c) { c.Failure(ZDB_OSEACCES); };
  try {
    RestoreDatabase(*dir, "x.bck", Names({"t"}), false, true);
    // Reached only if the call returns normally; without it a swallowed failure reply would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_OSEACCES);
  }
}

TEST_F(DatabaseBackupRemote, BackupInfoReply) {
  answer = [](TFakeConnection& c) {
    c.Reply(0, [](TRemotePacket& p) {
      // The reply is read in this order: success flag, description, date, table count, then the
      // names. The count must equal the number of names that follow.
      p.WriteBool(true);
      p.WriteText("nightly");
      p.WriteDouble(45000.5);
      p.WriteInteger(2);
      p.WriteText("a");
      p.WriteText("b");
    });
  };
  String description;
  TStringList tables;
  // The stale entry shows that the reply replaces the list instead of adding to it.
  tables.Add("stale");
  TDateTime stamp = 0;
  EXPECT_TRUE(GetBackupInfo(*dir, "x.bck", description, tables, stamp));
  EXPECT_EQ(Last(REQUEST_BACKUPINFO), (TItems{ItemB4(9), ItemText("x.bck")}));
  EXPECT_EQ(description, "nightly");
  // Plain equality is enough, because 45000.5 has an exact binary form and travels as a double.
  EXPECT_EQ(stamp, 45000.5);
  EXPECT_EQ(tables.GetText(), "a\r\nb\r\n");
}
