// The data header through a cursor: open and closed, foreign signatures,
// versions before 6, and the password of an encrypted table.
#include <gtest/gtest.h>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Checks what a cursor reports from the start of a table's .dat file. The tests create a table, or
// write the bytes by hand, then change single offsets in the file and ask the cursor again, so the
// offsets used here must match the stored layout. Reading goes through the plain getters or
// through GetDataHeader, which fills an image in the current layout and hands back the password.
// Refusals are compared by engine error code and, where the wording matters, by the whole message.
class CursorHeaderTest : public TableDefinitionFixture, public ::testing::WithParamInterface<TCursorTestMode> {};

CURSOR_LOCAL_TEST(CursorHeaderTest, ClosedGettersReadTheFileOnEveryCall) {
  TTableCreateParams p = PlainDefinition();
  p.Description = "before";
  p.UserMajorVersion = 2;
  p.FirstAutoInc = 7;
  ASSERT_EQ(CreateCode("notes", p), 0);
  TDataCursor* c = Cursor("notes", false);
  EXPECT_EQ(c->GetDescription(), "before");
  EXPECT_EQ(c->GetUserMajorVersion(), 2);
  EXPECT_EQ(c->GetLastAutoIncValue(), 7);
  EXPECT_EQ(c->GetIndexPageDataSize(), 4096 - 13);
  EXPECT_EQ(c->GetBlobBlockDataSize(), 512 - 18);
  EXPECT_EQ(c->GetTableVersion(), "4.00");
  EXPECT_FALSE(c->GetEncrypted());
  EXPECT_EQ(c->GetPassword(), "");
  Byte header[512];
  // No index header is available until the cursor is open; the same call succeeds after OpenCursor
  // below.
  EXPECT_FALSE(c->GetIndexHeader(header));

  std::vector<Byte> dat = ReadWholeFile(Folder / "notes.dat");
  // Byte 71 is the description's length and its text starts at 72. Writing "after" over "before"
  // leaves the old final "e" in the file, and the length 5 keeps it out of the result. The cursor
  // is still closed, so the new values can only come from a fresh read of the file.
  dat[71] = 5;
  std::memcpy(&dat[72], "after", 5);
  StoreU16(&dat[193], 9);
  StoreI32(&dat[37], 70);
  WriteWholeFile(Folder / "notes.dat", dat);
  EXPECT_EQ(c->GetDescription(), "after");
  EXPECT_EQ(c->GetUserMajorVersion(), 9);
  EXPECT_EQ(c->GetLastAutoIncValue(), 70);

  c->OpenCursor();
  EXPECT_EQ(c->GetDescription(), "after");
  EXPECT_TRUE(c->GetIndexHeader(header));
  EXPECT_EQ(header[8], 6);
  EXPECT_FALSE(c->GetBlobHeader(header));  // no BLOB fields
  // On an open cursor the values set here must come back from the getters: 71 as the last autoinc
  // value, "set" as the description and 5 as the minor version.
  c->SetTableHeaderInfo(0, 4, 71, 1024, 4096, "set", "", false, 5);
  EXPECT_EQ(c->GetDescription(), "set");
  EXPECT_EQ(c->GetUserMinorVersion(), 5);
  EXPECT_EQ(c->GetLastAutoIncValue(), 71);
}

TEST_P(CursorHeaderTest, SignatureAndVersionDecideWhetherTheHeaderIsValid) {
  ASSERT_EQ(CreateCode("stamped", PlainDefinition()), 0);  // stamped with the default signature
  TDataEngine* engine = Session->GetEngine();
  // Puts the engine's signature back when the test ends, also when a failed ASSERT returns early.
  // The old value is captured by the initializer, so this object has to exist before SetSignature
  // is called.
  struct TRestore {
    TDataEngine* e;
    String signature;
    ~TRestore() { e->SetSignature(signature); }
  } restore{engine, engine->GetSignature()};
  engine->SetSignature("another engine");

  TDataCursor* c = Cursor("stamped", false);
  TTableHeaderImage header{};
  String password;
  // The file still carries the default signature while the engine now has another one, and it is
  // accepted all the same.
  c->GetDataHeader(header, password);
  EXPECT_EQ(header[8], 6);

  std::vector<Byte> dat = ReadWholeFile(Folder / "stamped.dat");
  // The signature digest starts at byte 9. This one is neither the default nor the engine's own,
  // so the header is refused.
  const TMD5Digest third = MD5DigestOfString("a third engine");
  std::copy(third.begin(), third.end(), dat.begin() + 9);
  WriteWholeFile(Folder / "stamped.dat", dat);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetDataHeader(header, password); }), ZDB_BADSIGNATURE);

  const TMD5Digest own = MD5DigestOfString("another engine");
  std::copy(own.begin(), own.end(), dat.begin() + 9);
  WriteWholeFile(Folder / "stamped.dat", dat);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetDataHeader(header, password); }), 0);

  // The signature matches by now, so the refusal comes from the version byte alone: 7 is above the
  // current 6, yet it gives the same error code as a foreign signature.
  dat[8] = 7;
  WriteWholeFile(Folder / "stamped.dat", dat);
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetDataHeader(header, password); }, &error), ZDB_BADSIGNATURE);
  EXPECT_EQ(error.Message(), "ZDB Engine Error # 12036 The table or backup file 'stamped' is not valid");

  // The version is byte 8, so a file of five bytes ends before it.
  WriteWholeFile(Folder / "stamped.dat", std::vector<Byte>(5, 0));  // too short to hold a version
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetDataHeader(header, password); }), ZDB_BADSIGNATURE);
}

// Builds a header in the layout used before version 6. Only the change counter and the version
// byte sit where the current layout has them; the other values are distinct where possible, so
// that one landing in the wrong field shows up in the test below.
std::vector<Byte> LegacyHeader(Byte version, bool encrypted) {
  std::vector<Byte> l(600, 0);
  StoreI32(&l[0], 11);             // change counter
  StoreI32(&l[4], 256);            // BLOB block size
  l[8] = version;
  StoreI32(&l[9], 2);              // free chain
  StoreI32(&l[13], 5);             // next physical record
  StoreI32(&l[17], 42);            // last RecordID
  StoreU16(&l[21], 64);            // record length
  StoreU16(&l[23], 2);             // fields
  StoreU16(&l[25], 1);             // BLOB fields
  StoreDouble(&l[27], 1234.5);     // last update, as stored
  l[35] = 9;
  std::memcpy(&l[36], "old table", 9);
  l[86] = encrypted ? 1 : 0;
  StoreU16(&l[103], 0x0409);       // language
  StoreU16(&l[105], 0x0001);       // sort
  StoreU16(&l[107], 2);
  StoreU16(&l[109], 7);
  StoreI32(&l[112], 9);            // last BLOB identifier
  return l;
}

TEST_P(CursorHeaderTest, LegacyHeaderIsPresentedInTheCurrentLayout) {
  WriteWholeFile(Folder / "legacy.dat", LegacyHeader(3, false));
  TDataCursor* c = Cursor("legacy", false);
  TTableHeaderImage image{};
  String password;
  c->GetDataHeader(image, password);
  const TDataHeader h(image.data());
  EXPECT_EQ(h.GetVersion(), 3);
  EXPECT_EQ(h.GetChangeCount(), 11);
  // The old layout has its BLOB block size, 256, at this offset. Reading 0 here and 256 from
  // GetBlobBlockSize shows that the fields are moved one by one and not copied as a block.
  EXPECT_EQ(LoadI32(&image[4]), 0);
  EXPECT_EQ(h.GetIndexPageSize(), 4096);
  EXPECT_EQ(h.GetRecordCount(), 0);
  EXPECT_EQ(h.GetLastRecordID(), 42);
  // The old header built above has no autoinc value of its own, so the last RecordID, 42, serves
  // for both.
  EXPECT_EQ(h.GetLastAutoInc(), 42);
  EXPECT_EQ(h.GetPasswordCheck(), TPasswordCheck{});
  EXPECT_EQ(h.GetBlobBlockSize(), 256);
  EXPECT_EQ(h.GetFreeHead(), 2);
  EXPECT_EQ(h.GetNextRecord(), 5);
  EXPECT_EQ(h.GetRecordLength(), 64);
  EXPECT_EQ(h.GetFieldCount(), 2);
  EXPECT_EQ(h.GetBlobFieldCount(), 1);
  EXPECT_EQ(h.GetLastUpdatedRaw(), 1234.5);
  EXPECT_EQ(h.GetDescription(), "old table");
  EXPECT_EQ(h.GetLocaleId(), MakeLocaleId(0x0409, 0x0001));
  EXPECT_EQ(h.GetUserMajorVersion(), 2);
  EXPECT_EQ(h.GetUserMinorVersion(), 7);
  EXPECT_EQ(h.GetLastBlobId(), 9);
  // LegacyHeader writes no signature, so the conversion has to supply one that the engine accepts.
  EXPECT_TRUE(IsAcceptedSignature(h.GetSignature()));
  EXPECT_EQ(password, "");
  EXPECT_EQ(c->GetTableVersion(), "1.08");
  EXPECT_EQ(c->GetIndexPageSize(), 4096);

  // An encrypted one needs its password, and no handler supplies it.
  WriteWholeFile(Folder / "legacy.dat", LegacyHeader(5, true));
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetDataHeader(image, password); }), ZDB_NOTSUFFTABLERIGHTS);
}

TEST_P(CursorHeaderTest, EncryptedHeaderTakesTheSessionsPasswordOrAsksForIt) {
  TTableCreateParams p = PlainDefinition();
  p.Encrypted = true;
  p.Password = "Kelmar";
  ASSERT_EQ(CreateCode("secret", p), 0);
  Integer asked = 0;
  // The comma expression counts the call and then answers false, meaning no password was supplied.
  // The count must stay 0, since the session already knows the password.
  Session->SetPasswordHandler([&] { return ++asked, false; });
  TDataCursor* c = Cursor("secret", false);
  TTableHeaderImage image{};
  String password;
  // The last argument limits the returned password to three characters, "Kel"; GetPassword still
  // gives all of it.
  c->GetDataHeader(image, password, 3);
  EXPECT_EQ(password, "Kel");
  EXPECT_EQ(c->GetPassword(), "Kelmar");
  EXPECT_TRUE(c->GetEncrypted());
  EXPECT_EQ(asked, 0);

  // A session that does not know it asks its handler, and fails when none comes.
  TDataSession other(Session->GetEngine());
  TDataDirectory* dir = other.OpenDataDirectory("db", Folder.Path(), false, false, false);
  auto* stranger = new TDataCursor(dir, false);
  stranger->SetTableName("secret");
  Integer otherAsked = 0;
  // Answering false ends the attempt after one question, so the count is exactly 1.
  other.SetPasswordHandler([&] { return ++otherAsked, false; });
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { stranger->GetDescription(); }, &error), ZDB_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(error.Message(),
            "ZDB Engine Error # 10498 Insufficient rights to the table 'secret', a password is required");
  EXPECT_EQ(otherAsked, 1);
  // Answering true is not enough by itself: the handler also adds the password to the session,
  // where it is then found. One more question brings the count to 2.
  other.SetPasswordHandler([&] {
    ++otherAsked;
    other.AddPassword("Kelmar");
    return true;
  });
  EXPECT_EQ(stranger->GetPassword(), "Kelmar");
  EXPECT_EQ(otherAsked, 2);
}

}  // namespace

CURSOR_TEST_MODES(CursorHeaderTest);
