// The data file: header and descriptors written and read back, the free chain and
// identifiers, descriptor limits, header checks on open, encryption and the lock bytes.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"

namespace {

// Reads the file as it is on disk, without newline translation. A file that can't be opened gives
// an empty vector.
std::vector<Byte> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
}

// Opening for both input and output keeps the existing content, so the bytes around the patch stay
// as they were. Writing a saved copy at offset 0 restores a file whose size hasn't changed.
void PatchFile(const std::string& name, size_t offset, const std::vector<Byte>& bytes) {
  std::fstream io(name, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(std::streamoff(offset));
  io.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Rewrites the file with its first bytes only. A size above the present one would pad it with
// zeros.
void TruncateFile(const std::string& name, size_t size) {
  std::vector<Byte> bytes = FileBytes(name);
  bytes.resize(size);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Built once and shared, so the tables and the checks use the same offsets. The field numbers are
// 1 to 3, and Photo is the single BLOB field.
const std::vector<TFieldDesc>& PeopleFields() {
  static const std::vector<TFieldDesc> fields = [] {
    std::vector<TFieldDesc> f = {Field("Id", FIELD_TYPE_INTEGER), Field("Name", FIELD_TYPE_STRING, 20),
                                 Field("Photo", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_GRAPHIC)};
    f[1].DefaultValue = "nobody";
    f[1].Required = true;
    return Laid(f);
  }();
  return fields;
}

// A table of people; the data file is created, given its layout and written.
struct PeopleTable {
  // Must stay declared before data, which is built with its address and destroyed first.
  TBufferedTable table;
  TDataFile data{&table};
  std::string path;

  // The order matters: the descriptors set the layout, the password must be known before anything
  // encrypted is written, and the header goes to disk last. Without a password the check value
  // stays zeroed and the table is left unencrypted.
  explicit PeopleTable(const std::string& fileName, const String& password = "") {
    table.TableName = "people";
    path = fileName;
    data.FileName = fileName;
    data.CreateFile();
    data.SetFieldDescriptors(PeopleFields());
    TPasswordCheck check{};
    if (!password.empty()) {
      check = MakePasswordCheck(password);
      data.SetTablePassword(password);
    }
    // The 3 and the closing 4 come back as the user major and minor version after a reopen.
    data.SetHeaderInfo(0, 3, 0, 512, 4096, "The people", check, !password.empty(), 4);
    data.WriteFieldDescriptors();
    data.WriteHeader(false);
  }

  // Returns the physical number of the record, which may be a reused one and so differ from its
  // identifier. The helper returns a value, so it can't use ASSERT, which needs a void function.
  Integer Insert(Integer id, const String& name) {
    TBuffer* record = nullptr;
    EXPECT_TRUE(data.NewRecord(nullptr, record));
    Byte* r = record->GetDataPtr();
    PutIntegerField(PeopleFields()[0], r, id);
    PutStringField(PeopleFields()[1], r, name, 0);
    SetRecordID(r, data.NextRecordID());
    // The hash is taken once the fields and the identifier are in place, because a later change to
    // hashed bytes would make it disagree with the record.
    SetRecordHash(r, data.RecordHash(r));
    data.IncRecordCount();
    // The number is read while the buffer is still held; after ReleaseBuffer the pointer is no
    // longer this method's to use.
    const Integer number = record->GetNumber();
    data.ReleaseBuffer(record);
    return number;
  }

  // FreeRecord puts the record at the head of the free chain, and the record count is lowered
  // separately. A failed ASSERT leaves just this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Delete(Integer number) {
    TBuffer* record = nullptr;
    ASSERT_TRUE(data.GetBuffer(nullptr, 0, number, false, 0, record));
    data.FreeRecord(record);
    data.DecRecordCount();
    data.ReleaseBuffer(record);
  }

  // Records go out before the header that counts them.
  void Flush() {
    data.FlushBuffers(false);
    data.WriteHeader(false);
  }
};

}  // namespace

// Compares the header in memory, on disk and after a reopen byte by byte. The first table lives in
// an inner scope so that its exclusive handle is closed before the file is opened again.
TEST(DataFile, HeaderAndDescriptorsReopenByteIdentical) {
  TestFolder dir;
  std::vector<Byte> header;
  {
    PeopleTable t(dir / "people.dat");
    EXPECT_EQ(t.data.GetRecordLength(), 64);  // 25 + 5 + 22 + 9 = 61
    t.Insert(7, "Ann");
    t.Flush();
    header.assign(t.data.GetHeader(), t.data.GetHeader() + TableHeaderSize);
  }
  const std::vector<Byte> disk = FileBytes(dir / "people.dat");
  // Makes sure the header and three descriptors, 2816 bytes, are there before the ranges below are
  // formed.
  ASSERT_GE(disk.size(), 512u + 3 * 768);
  EXPECT_EQ(std::vector<Byte>(disk.begin(), disk.begin() + 512), header);
  EXPECT_EQ(std::vector<Byte>(disk.begin() + 512, disk.begin() + 512 + 3 * 768),
            EncodeFieldDescriptors(PeopleFields()));
  EXPECT_EQ(disk[DataHeaderModifiedImage], 1);

  TBufferedTable table;
  TDataFile data(&table);
  data.FileName = dir / "people.dat";
  data.Open();
  EXPECT_EQ(std::vector<Byte>(data.GetHeader(), data.GetHeader() + TableHeaderSize), header);
  EXPECT_EQ(EncodeFieldDescriptors(data.GetFieldDescs()), EncodeFieldDescriptors(PeopleFields()));
  EXPECT_EQ(data.GetDescription(), "The people");
  EXPECT_EQ(data.GetUserMajorVersion(), 3);
  EXPECT_EQ(data.GetUserMinorVersion(), 4);
  EXPECT_EQ(data.GetBlobFieldCount(), 1);
  EXPECT_EQ(data.GetRecordCount(), 1);
  EXPECT_NEAR(data.GetLastUpdated(), Now(), 1.0);

  std::vector<Byte> record(size_t(data.GetRecordLength()));
  ASSERT_TRUE(data.ReadRecord(nullptr, 1, record.data()));
  EXPECT_EQ(GetIntegerField(PeopleFields()[0], record.data()), 7);
  EXPECT_EQ(GetStringField(PeopleFields()[1], record.data()), "Ann");
  // Here the link of a live record holds its own number; in a deleted record it points to the next
  // free one.
  EXPECT_EQ(GetRecordLink(record.data()), 1);
  EXPECT_TRUE(SameDigest(GetRecordHash(record.data()), data.RecordHash(record.data())));

  // Look-ups: the system fields first, then names without regard to case.
  EXPECT_EQ(data.GetFieldNumber("recordid"), -1);
  EXPECT_EQ(data.GetFieldNumber("RECORDHASH"), -2);
  EXPECT_EQ(data.GetFieldNumber("name"), 2);
  // Field numbers start at 1 and the system fields are negative, which leaves 0 for a name that
  // isn't found.
  EXPECT_EQ(data.GetFieldNumber("nope"), 0);
  ASSERT_NE(data.FindFieldDesc(3), nullptr);
  EXPECT_EQ(data.FindFieldDesc(3)->Position, 3);
  EXPECT_EQ(data.GetFieldDesc(-2)->Offset, 9);
  EXPECT_EQ(data.GetFieldDesc(4), nullptr);
}

// The free chain works last in, first out. Deleting 2 and then 3 makes 3 the head with 2 behind
// it, and a head of 0 means that the chain is empty.
TEST(DataFile, FreeChainAndIdentifiers) {
  TestFolder dir;
  PeopleTable t(dir / "people.dat");
  EXPECT_EQ(t.Insert(1, "a"), 1);
  EXPECT_EQ(t.Insert(2, "b"), 2);
  EXPECT_EQ(t.Insert(3, "c"), 3);
  ASSERT_NO_FATAL_FAILURE(t.Delete(2));
  ASSERT_NO_FATAL_FAILURE(t.Delete(3));
  EXPECT_EQ(t.data.GetFreeRecordHead(), 3);
  EXPECT_EQ(t.data.GetRecordCount(), 1);
  // The chain gives back 3, then 2, then appends.
  EXPECT_EQ(t.Insert(4, "d"), 3);
  EXPECT_EQ(t.Insert(5, "e"), 2);
  EXPECT_EQ(t.data.GetFreeRecordHead(), 0);
  EXPECT_EQ(t.Insert(6, "f"), 4);
  // Six inserts used six identifiers although the file holds four records: a reused place still
  // gets a new identifier.
  EXPECT_EQ(t.data.GetLastRecordID(), 6);
  t.Flush();

  // A deleted record on disk: status 1 and the link to the next free record.
  ASSERT_NO_FATAL_FAILURE(t.Delete(1));
  ASSERT_NO_FATAL_FAILURE(t.Delete(4));
  t.Flush();
  std::vector<Byte> r(size_t(t.data.GetRecordLength()));
  ASSERT_TRUE(t.data.ReadRecord(nullptr, 4, r.data()));
  EXPECT_TRUE(IsRecordDeleted(r.data()));
  EXPECT_EQ(GetRecordLink(r.data()), 1);

  const Integer blobId = t.data.NextBlobId();
  // The buffers still hold records 1 to 4, which no longer exist once the file is emptied, so they
  // are dropped first.
  t.data.FreeAllBuffers();
  t.data.EmptyFile();
  EXPECT_EQ(t.data.GetPhysicalCount(), 0);
  EXPECT_EQ(t.data.GetRecordCount(), 0);
  EXPECT_EQ(t.Insert(9, "z"), 1);
  EXPECT_EQ(t.data.GetLastRecordID(), 1);
  // Emptying starts the record identifiers again at 1, but the BLOB identifiers go on from where
  // they were.
  EXPECT_EQ(t.data.NextBlobId(), blobId + 1);

  t.data.SetLastRecordID(2147483647);
  EXPECT_EQ(t.data.NextRecordID(), 1);
  t.data.Header().SetLastBlobId(2147483647);
  EXPECT_EQ(t.data.NextBlobId(), 1);
}

// Both limits are tried just below and just above. The 128 BLOB fields need 25 + 128 × 9 = 1177
// bytes, so it is their count that is limited here and not the record length.
TEST(DataFile, DescriptorLimits) {
  TestFolder dir;
  TBufferedTable table;
  TDataFile data(&table);
  data.FileName = dir / "wide.dat";
  data.CreateFile();

  std::vector<TFieldDesc> blobs;
  for (int i = 0; i < 129; ++i) blobs.push_back(Field("B", FIELD_TYPE_BLOB));
  EXPECT_EQ(EngineErrorCodeOf([&] { data.SetFieldDescriptors(Laid(blobs)); }), ZDB_BLOBLIMIT);
  blobs.pop_back();
  EXPECT_EQ(EngineErrorCodeOf([&] { data.SetFieldDescriptors(Laid(blobs)); }), 0);

  std::vector<TFieldDesc> strings;
  for (int i = 0; i < 127; ++i) strings.push_back(Field("S", FIELD_TYPE_STRING, 512));
  EXPECT_EQ(EngineErrorCodeOf([&] { data.SetFieldDescriptors(Laid(strings)); }), 0);  // 25 + 127 × 514 = 65,303
  // One more string brings the sum to 65,817, which no longer fits the 16-bit record length of the
  // header.
  strings.push_back(Field("T", FIELD_TYPE_STRING, 512));
  EXPECT_EQ(EngineErrorCodeOf([&] { data.SetFieldDescriptors(Laid(strings)); }), ZDB_RECTOOBIG);

  // The same object takes a small layout after the refused ones. The first record moves with the
  // number of descriptors, here to 1280.
  data.SetFieldDescriptors(Laid({Field("A", FIELD_TYPE_INTEGER)}));
  EXPECT_EQ(data.GetRecordLength(), 32);
  EXPECT_EQ(data.GetFirstBufferOffset(), 512 + 768);
}

TEST(DataFile, HeaderChecksOnOpen) {
  TestFolder dir;
  const std::string name = dir / "people.dat";
  { PeopleTable t(name); t.Insert(1, "a"); t.Flush(); }
  const std::vector<Byte> good = FileBytes(name);
  // Opens with a new table and file object on each call, so nothing read from an earlier variant
  // of the file carries over.
  auto openError = [&] {
    TBufferedTable table;
    TDataFile data(&table);
    data.FileName = name;
    return EngineErrorCodeOf([&] { data.Open(); });
  };
  struct Case {
    const char* what;
    size_t offset;
    std::vector<Byte> bytes;
    Word code;
  };
  // Numbers are stored low byte first: {0x01, 0x04} is 1025 and {0x09, 0x00} is 9, less than the
  // 25 system bytes. The offset becomes 32767 in the first descriptor, and the stored size becomes
  // 256 in the second, where a string of 20 needs 21.
  const Case cases[] = {
      {"version 5", 8, {5}, ZDB_OLDVERSION},
      {"version 7", 8, {7}, ZDB_BADSIGNATURE},
      {"signature", 10, {0x55}, ZDB_BADSIGNATURE},
      {"1025 fields", 47, {0x01, 0x04}, ZDB_HEADERCORRUPT},
      {"record length", 45, {0x09, 0x00}, ZDB_HEADERCORRUPT},
      {"descriptor offset", 512 + 172, {0xFF, 0x7F}, ZDB_HEADERCORRUPT},
      {"descriptor stored size", 512 + 768 + 169, {0x00, 0x01}, ZDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    // The whole good file goes back before each patch, so a case has one broken spot.
    PatchFile(name, 0, good);
    PatchFile(name, c.offset, c.bytes);
    EXPECT_EQ(openError(), c.code) << c.what;
  }
  PatchFile(name, 0, good);
  EXPECT_EQ(openError(), 0);

  // Header repair reads a broken layout; the stamp is still checked.
  auto readForRepair = [&] {
    TBufferedTable table;
    TDataFile data(&table);
    data.FileName = name;
    // With false, ReadHeader accepts the layout errors that Open refuses, so that a repair can get
    // at the table.
    return EngineErrorCodeOf([&] { data.ReadHeader(false); });
  };
  PatchFile(name, 512 + 172, {0xFF, 0x7F});
  PatchFile(name, 45, {0x09, 0x00});
  EXPECT_EQ(readForRepair(), 0);
  // The two layout errors are still in place; the old version is reported all the same.
  PatchFile(name, 8, {5});
  EXPECT_EQ(readForRepair(), ZDB_OLDVERSION);
  PatchFile(name, 0, good);
  // 300 bytes end inside the 512-byte header, which counts as a read error and not as a corrupt
  // header.
  TruncateFile(name, 300);
  EXPECT_EQ(openError(), ZDB_READERR);
}

// The header stays readable so that a reader can learn that the table is encrypted before it has a
// password. Descriptors and records must not show up in clear.
TEST(DataFile, EncryptedTableKeepsItsHeaderClear) {
  TestFolder dir;
  const std::string name = dir / "secret.dat";
  std::vector<Byte> header;
  {
    PeopleTable t(name, "open sesame");
    t.Insert(42, "Hidden");
    t.Flush();
    header.assign(t.data.GetHeader(), t.data.GetHeader() + TableHeaderSize);
  }
  const std::vector<Byte> disk = FileBytes(name);
  EXPECT_EQ(std::vector<Byte>(disk.begin(), disk.begin() + 512), header);
  EXPECT_EQ(disk[DataHeaderEncrypted], 1);
  const std::vector<Byte> clearDescs = EncodeFieldDescriptors(PeopleFields());
  EXPECT_NE(std::vector<Byte>(disk.begin() + 512, disk.begin() + 512 + 3 * 768), clearDescs);
  const std::string text(disk.begin(), disk.end());
  EXPECT_EQ(text.find("Hidden"), std::string::npos);
  EXPECT_EQ(text.find("Photo"), std::string::npos);

  struct Case {
    const char* what;
    std::function<bool(TDataFile&, String&)> handler;
    Word code;
  };
  // A handler fills in the password and returns true to have it tried, or false to give up. No
  // handler, a refusal and a wrong password end with the same error.
  const Case cases[] = {
      {"no handler", nullptr, ZDB_NOTSUFFTABLERIGHTS},
      {"wrong password", [](TDataFile&, String& p) { p = "open sesame!"; return true; }, ZDB_NOTSUFFTABLERIGHTS},
      {"refused", [](TDataFile&, String&) { return false; }, ZDB_NOTSUFFTABLERIGHTS},
      {"right password", [](TDataFile&, String& p) { p = "open sesame"; return true; }, 0},
  };
  for (const Case& c : cases) {
    TBufferedTable table;
    TDataFile data(&table);
    data.FileName = name;
    data.OnTablePassword = c.handler;
    EXPECT_EQ(EngineErrorCodeOf([&] { data.Open(); }), c.code) << c.what;
    // After a refused open there is no layout or record to look at.
    if (c.code != 0) continue;
    EXPECT_TRUE(table.GetEncrypted());
    EXPECT_EQ(EncodeFieldDescriptors(data.GetFieldDescs()), clearDescs);
    std::vector<Byte> r(size_t(data.GetRecordLength()));
    ASSERT_TRUE(data.ReadRecord(nullptr, 1, r.data()));
    EXPECT_EQ(GetStringField(PeopleFields()[1], r.data()), "Hidden");
  }
}

// Two file objects on one file act as two users. Record, table and semaphore locks are taken in
// turn to show which ones collide.
TEST(DataFile, LockBytesLieBeyondTheData) {
  TestFolder dir;
  PeopleTable t(dir / "people.dat");
  t.data.Close();  // a creation is exclusive
  t.data.Open();
  TBufferedTable otherTable;
  TDataFile other(&otherTable);
  other.FileName = t.path;
  other.Open();

  EXPECT_TRUE(t.data.LockRecord(5));
  EXPECT_FALSE(other.LockRecord(5));
  EXPECT_TRUE(other.LockRecord(6));
  EXPECT_FALSE(other.LockTable());  // covers every record byte
  EXPECT_TRUE(t.data.LockSemaphore(1));
  EXPECT_FALSE(other.LockSemaphore(1));
  EXPECT_TRUE(other.LockSemaphore(2));
  EXPECT_TRUE(t.data.UnlockRecord(5));
  EXPECT_TRUE(other.UnlockRecord(6));
  // Semaphores 1 and 2 are still held here, so the table lock doesn't cover their bytes. It needed
  // both record locks gone, and it now refuses even record 1, which nobody had locked.
  EXPECT_TRUE(other.LockTable());
  EXPECT_FALSE(t.data.LockRecord(1));
  EXPECT_TRUE(other.UnlockTable());
  EXPECT_TRUE(t.data.UnlockSemaphore(1));
  EXPECT_TRUE(other.UnlockSemaphore(2));
}
