// Appending, modifying and deleting records through a cursor: the values the
// table gives, constraints, unique keys, the free chain, record hashes, the
// triggers and the record-error hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/core/codec/MD5.h"
#include "engine/cursor/tests/EditFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// A plain MD5 (RFC 1321), kept apart from the engine's own.
TMD5Digest ReferenceMD5(const std::vector<Byte>& input) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::vector<Byte> m = input;
  // Taken before the padding is added, since MD5 stores the length of the message itself.
  const uint64_t bits = uint64_t(input.size()) * 8;
  // One 0x80 byte and then zeros up to 56 modulo 64 leave room for the 8 length bytes. An input of
  // 56 bytes is padded to 120 and ends at 128, two blocks.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  // The length goes in with its low byte first, as MD5 orders its words.
  for (int i = 0; i < 8; ++i) m.push_back(Byte(bits >> (8 * i)));
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = uint32_t(LoadU32(m.data() + off + 4 * i));
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Each branch sets the mixing value f and the index g of the message word. At i = 16, for
      // instance, g is (5 * 16 + 1) % 16 = 1.
      if (i < 16) f = (b & c) | (~b & d), g = i;
      else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
      else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
      else f = c ^ (b | ~d), g = (7 * i) % 16;
      // The old d is kept because it becomes the next a. The order of the moves matters: c takes b
      // before b changes, and x still reads the old a.
      const uint32_t t = d;
      d = c;
      c = b;
      const uint32_t x = a + f + K[i] + w[g];
      // Rotates x left. The amounts in R lie between 4 and 23, so neither shift reaches the full
      // 32 bits, which C++ leaves undefined.
      b = b + ((x << R[i]) | (x >> (32 - R[i])));
      a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  TMD5Digest out{};
  // Writes each word with its low byte first: byte 5 of the digest is h[1] shifted right by 8.
  for (int i = 0; i < 16; ++i) out[size_t(i)] = Byte(h[i / 4] >> (8 * (i % 4)));
  return out;
}

// Installs engine hooks for one test and removes them afterwards.
struct THooks {
  // The handlers are set on the engine, not on a cursor or session, so they would stay in force
  // for later tests if they were not removed.
  explicit THooks(TTriggerEvent trigger, TRecordErrorEvent error = nullptr) {
    Engine()->SetTriggerHandler(std::move(trigger));
    Engine()->SetRecordErrorHandler(std::move(error));
  }
  // Tests declare their hooks after the variables the handlers capture by reference, so this runs
  // before those variables go, also when a test leaves early.
  ~THooks() {
    Engine()->SetTriggerHandler(nullptr);
    Engine()->SetRecordErrorHandler(nullptr);
  }
};

using CursorEditsTest = EditFixture;

CURSOR_LOCAL_TEST(CursorEditsTest, AutoIncrementFillsNullsAndFollowsLargerValues) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "a", 1, "bob"));
  Append(*c, Item(*c, "b", 1, "bob"));
  EXPECT_EQ(c->GetTable()->GetLastAutoIncValue(), 2);
  std::vector<Byte> given = Item(*c, "c", 1, "bob");
  // Item leaves the first field null, which is why the two records before got 1 and 2. A given
  // value is kept and, being larger, moves the counter to 50, so the next null gets 51.
  PutIntegerField(*c->GetFieldDescByIndex(1), given.data(), 50);
  const Integer n = Append(*c, given);
  EXPECT_EQ(IdOf(*c, Stored(*c, n).data()), 50);
  EXPECT_EQ(c->GetTable()->GetLastAutoIncValue(), 50);
  // The session keeps the last value too, and a value given by the caller counts for it as well.
  EXPECT_EQ(Session->LastAutoIncValue, 50);
  EXPECT_EQ(IdOf(*c, Stored(*c, Append(*c, Item(*c, "d", 1, "bob"))).data()), 51);
  // A smaller given value leaves the counter where it is.
  std::vector<Byte> small = Item(*c, "e", 1, "bob");
  PutIntegerField(*c->GetFieldDescByIndex(1), small.data(), 7);
  Append(*c, small);
  EXPECT_EQ(c->GetTable()->GetLastAutoIncValue(), 51);
}

CURSOR_LOCAL_TEST(CursorEditsTest, RecordHashIsMd5OfFieldsWithBlobsZeroed) {
  TDataCursor* c = Open();
  std::vector<Byte> r = Item(*c, "hash", 42, "carl");
  Integer size = 0;
  c->OpenBlob(5, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  c->PutBlob(5, r.data(), false, 5, "memo!", 0);
  const Integer n = Append(*c, r);
  const std::vector<Byte> stored = Stored(*c, n);
  const TFieldDesc& memo = *c->GetFieldDescByIndex(5);
  // The stored record must hold a real block number; with 0 there the zeroing below would make no
  // difference to the hash.
  ASSERT_GT(GetBlobFirstBlock(memo, stored.data()), 0);
  // The hash starts at byte 25, after the record's system part. Field offsets count from the start
  // of the record, so 25 is taken off again for the image.
  std::vector<Byte> image(stored.begin() + 25, stored.end());
  // Clears the flag byte as well as the field's data, hence the + 1. The hash thus does not depend
  // on which block the memo happened to get.
  std::memset(image.data() + memo.Offset - 25, 0, size_t(memo.PhysicalSize) + 1);
  EXPECT_EQ(::GetRecordHash(stored.data()), ReferenceMD5(image));
  EXPECT_EQ(::GetRecordID(stored.data()), 1);
  // The memo was opened without auto-free and is still open after the append.
  c->FreeAllBlobs(true, true);
}

TEST_P(CursorEditsTest, DuplicateUniqueKeyChangesNoFile) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "same", 1, "bob"));
  // The snapshots hold the whole files after the first append, so even a counter or header written
  // before the refusal would show as a difference.
  const auto data = FileBytes(".dat"), index = FileBytes(".idx"), blob = FileBytes(".blb");
  EZDBEngineError error(0);
  // Quantity and name differ from the first record and the id is null, so the code is the one
  // value that repeats and ByCode must be the index named.
  EXPECT_EQ(EngineErrorCodeOf([&] { Append(*c, Item(*c, "same", 2, "carl")); }, &error), ZDB_KEYVIOL);
  EXPECT_NE(error.Message().find("ByCode"), String::npos);
  EXPECT_EQ(FileBytes(".dat"), data);
  EXPECT_EQ(FileBytes(".idx"), index);
  EXPECT_EQ(FileBytes(".blb"), blob);
  EXPECT_EQ(c->GetTableRecordCount(), 1);
}

TEST_P(CursorEditsTest, ConstraintsNameTheField) {
  TDataCursor* c = Open();
  struct TCase {
    Integer qty;
    const char* name;
    Word code;
  };
  // Strings compare by the table's locale: "Carl" is above "b" there, below it in byte order.
  const TCase cases[] = {{5, "", ZDB_REQDERR},      {-1, "carl", 0},       {0, "b", 0},
                         {100, "x", 0},             {-5, "", ZDB_MINVALERR}, {101, "carl", ZDB_MAXVALERR},
                         {5, "apple", ZDB_MINVALERR}, {5, "zed", ZDB_MAXVALERR}, {5, "Carl", 0}};
  Integer i = 0;
  for (const TCase& k : cases) {
    // Each row gets its own code, k0, k1 and so on, so the unique index cannot be what refuses it.
    // The -1 row passes because Item does not store that quantity; a negative value has to be put
    // into the field directly.
    std::vector<Byte> r = Item(*c, "k" + IntToStr(i++), k.qty < -1 ? 0 : k.qty, k.name);
    if (k.qty == -5) PutIntegerField(*c->GetFieldDescByIndex(3), r.data(), -5);
    EZDBEngineError error(0);
    EXPECT_EQ(EngineErrorCodeOf([&] { Append(*c, r); }, &error), k.code) << k.qty << " " << k.name;
    if (k.code == ZDB_REQDERR) {
      EXPECT_NE(error.Message().find("A value must be provided for the field 'Name' in the table 'items'"), String::npos);
    }
  }
  std::vector<Byte> low = Item(*c, "low", 0, "carl");
  // Stores a real -1, unlike the -1 handed to Item in the table above, and so falls below the
  // minimum.
  PutIntegerField(*c->GetFieldDescByIndex(3), low.data(), -1);
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { Append(*c, low); }, &error), ZDB_MINVALERR);
  EXPECT_NE(error.Message().find(
                "The value for the field 'Qty' in the table 'items' is below the minimum allowable value"),
            String::npos);
}

CURSOR_LOCAL_TEST(CursorEditsTest, DeletedSlotHeadsTheFreeChainAndIsReused) {
  TDataCursor* c = Open();
  for (const char* code : {"a", "b", "c"}) Append(*c, Item(*c, code, 1, "bob"));
  std::vector<Byte> r = Seek(*c, "b");
  const Integer n = c->GetPhysicalRecordNumber();
  EXPECT_EQ(n, 2);
  c->DeleteRecord(r.data(), true);
  // The deleted slot stays in the file with its deleted mark. Its link is 0 because no other free
  // slot came before it in the chain.
  const std::vector<Byte> stored = Stored(*c, 2);
  EXPECT_TRUE(IsRecordDeleted(stored.data()));
  EXPECT_EQ(::GetRecordLink(stored.data()), 0);
  EXPECT_EQ(c->GetTable()->GetFreeRecordHead(), 2);
  // Counts live records, so it drops to 2 while the physical count stays at 3.
  EXPECT_EQ(c->GetTableRecordCount(), 2);
  // The append takes the head of the free chain, slot 2, instead of adding a slot at the end, so
  // the file still has 3.
  EXPECT_EQ(Append(*c, Item(*c, "d", 1, "bob")), 2);
  EXPECT_EQ(c->GetTable()->GetFreeRecordHead(), 4);  // the chain is empty: the next past the end
  EXPECT_EQ(c->GetPhysicalRecordCount(), 3);
}

TEST_P(CursorEditsTest, ModifyWithoutKeyChangeLeavesIndexFileAlone) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "a", 1, "bob"));
  Append(*c, Item(*c, "b", 2, "carl"));
  std::vector<Byte> r = Seek(*c, "a");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  // Taken after the record has been fetched for editing, so nothing but the modify lies between
  // the two readings of the index file.
  const auto index = FileBytes(".idx");
  // No index covers this field, so posting it must not touch an index page.
  PutStringField(*c->GetFieldDescByIndex(6), r.data(), "a note", 0);
  c->ModifyRecord(r.data(), true, false, true);
  EXPECT_EQ(FileBytes(".idx"), index);
  EXPECT_EQ(GetStringField(*c->GetFieldDescByIndex(6), Stored(*c, 1).data()), "a note");

  // A key change moves the entry: the record is found by its new code only.
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutStringField(*c->GetFieldDescByIndex(2), r.data(), "z", 0);
  c->ModifyRecord(r.data(), true, false, true);
  EXPECT_NE(FileBytes(".idx"), index);
  std::vector<Byte> probe(c->GetRecordSize(), 0);
  PutStringField(*c->GetFieldDescByIndex(2), probe.data(), "a", 0);
  // The probe holds nothing but the old code. If the modify had added the new entry without
  // removing the old one, this search would still succeed.
  EXPECT_FALSE(c->FindKey(probe.data(), nullptr));
  EXPECT_EQ(IdOf(*c, Seek(*c, "z").data()), 1);
  EXPECT_FALSE(c->GetTable()->IsRecordLocked(1));
  // A modify to a code another record has is refused.
  r = Seek(*c, "z");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutStringField(*c->GetFieldDescByIndex(2), r.data(), "b", 0);
  // The refused post leaves the edit open, so CancelRecord has to end it; the record lock must be
  // gone after that.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ModifyRecord(r.data(), true, false, true); }), ZDB_KEYVIOL);
  c->CancelRecord();
  EXPECT_FALSE(c->GetTable()->IsRecordLocked(1));
}

TEST_P(CursorEditsTest, WritesNeedAWritableCursor) {
  TDataCursor* c = Open();
  // Appended while the cursor can still write, so that the read-only one has a record to modify
  // and delete.
  Append(*c, Item(*c, "a", 1, "bob"));
  c->CloseCursor(false);
  // ReadOnly takes effect at the next open, hence the close before and the open after.
  ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.ReadOnly = true; });
  c->OpenCursor();
  std::vector<Byte> r = Seek(*c, "a");
  EXPECT_EQ(EngineErrorCodeOf([&] { Append(*c, Item(*c, "b", 1, "bob")); }), ZDB_OSEACCES);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ModifyRecord(r.data(), false, false, true); }), ZDB_OSEACCES);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->DeleteRecord(r.data(), true); }), ZDB_OSEACCES);
}

// --- triggers and the record-error hook ---------------------------------------------------------------

CURSOR_LOCAL_TEST(CursorEditsTest, TriggersRunInOrderWithTheirRecords) {
  TDataCursor* c = Open();
  std::vector<std::tuple<Integer, Integer, String, String>> calls;  // kind, number, old code, new code
  THooks hooks([&](Integer kind, TDataSession* s, Byte* oldRecord, Byte* newRecord, Integer number, TDataCursor* cur,
                   TDataDirectory* db) {
    EXPECT_EQ(s, Session.get());
    EXPECT_EQ(cur, c);
    EXPECT_EQ(db, Dir);
    // CodeOf gives an empty string for a side without a record, which is how the expected list
    // shows that an append has no old record.
    calls.emplace_back(kind, number, CodeOf(*c, oldRecord), CodeOf(*c, newRecord));
  });
  const Integer n = Append(*c, Item(*c, "a", 1, "bob"));
  std::vector<Byte> r = Seek(*c, "a");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutStringField(*c->GetFieldDescByIndex(2), r.data(), "b", 0);
  c->ModifyRecord(r.data(), true, false, true);
  r = Seek(*c, "b");
  c->DeleteRecord(r.data(), true);
  using T = std::tuple<Integer, Integer, String, String>;
  // Kinds 0 and 1 belong to the append, 2 and 3 to the modify, 4 and 5 to the delete. The first
  // call gets -1 because the record has no physical number yet. The first call of the delete still
  // sees the record on both sides, the second just as the old one.
  const std::vector<T> expected = {T{0, -1, "", "a"}, T{1, n, "", "a"}, T{2, n, "a", "b"},
                                   T{3, n, "a", "b"}, T{4, n, "b", "b"}, T{5, n, "b", ""}};
  EXPECT_EQ(calls, expected);
}

CURSOR_LOCAL_TEST(CursorEditsTest, RecordErrorHookRetriesAbortsOrIsSkipped) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "a", 1, "bob"));
  Integer triggerCalls = 0;
  Integer errorCalls = 0;
  // The handler hands this back as its action: 2 tries the append again, 1 gives it up. It is
  // captured by reference, so the test can switch it between appends.
  Byte answer = 2;
  THooks hooks([&](Integer, TDataSession*, Byte*, Byte*, Integer, TDataCursor*, TDataDirectory*) { ++triggerCalls; },
               [&](Integer kind, TDataSession*, Byte& action, const std::exception& e, Byte* record, Integer number,
                   TDataCursor*, TDataDirectory*) {
                 ++errorCalls;
                 // Kind 0 and number -1 are what the trigger of a starting append gets as well:
                 // the record was refused before it had a physical number.
                 EXPECT_EQ(kind, 0);
                 EXPECT_EQ(number, -1);
                 EXPECT_EQ(dynamic_cast<const EZDBEngineError&>(e).EngineErrorCode, ZDB_KEYVIOL);
                 // The retry runs with the data fixed.
                 if (answer == 2) PutStringField(*c->GetFieldDescByIndex(2), record, "fixed", 0);
                 action = answer;
               });
  // The code "a" is taken, so the first try fails and the handler writes "fixed" into the record
  // being appended. The second try passes, and one error call shows that it ran once.
  Append(*c, Item(*c, "a", 2, "bob"));
  EXPECT_EQ(errorCalls, 1);
  // The id is 2, so the refused try used up no auto-increment value.
  EXPECT_EQ(IdOf(*c, Seek(*c, "fixed").data()), 2);

  answer = 1;
  // When the handler answers 1, the caller gets EAbort and not the engine error that the handler
  // saw.
  EXPECT_THROW(Append(*c, Item(*c, "a", 3, "bob")), EAbort);
  EXPECT_EQ(errorCalls, 2);
  EXPECT_EQ(c->GetTableRecordCount(), 2);

  c->CloseCursor(false);
  // NoTriggers turns off the record-error hook together with the triggers, so the key violation
  // reaches the caller directly.
  ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.NoTriggers = true; });
  c->OpenCursor();
  triggerCalls = errorCalls = 0;
  EXPECT_EQ(EngineErrorCodeOf([&] { Append(*c, Item(*c, "a", 3, "bob")); }), ZDB_KEYVIOL);
  Append(*c, Item(*c, "q", 3, "bob"));
  EXPECT_EQ(triggerCalls, 0);
  EXPECT_EQ(errorCalls, 0);
}

// --- RecordIDs after the wrap ------------------------------------------------------------------------------

CURSOR_LOCAL_TEST(CursorEditsTest, RecordIDsAfterTheWrapSkipLiveOnes) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "a", 1, "bob"));  // RecordID 1
  Append(*c, Item(*c, "b", 1, "bob"));  // RecordID 2
  // The counter holds the last ID given, so this value leaves exactly one, INT32_MAX, before the
  // wrap.
  c->GetTable()->SetNextRecordID(INT32_MAX - 1);
  // Writes out the changed counter, so that the appends below go on from it.
  c->FlushBuffers({.Force = true, .DataChanged = true});
  const Integer n3 = Append(*c, Item(*c, "c", 1, "bob"));
  EXPECT_EQ(::GetRecordID(Stored(*c, n3).data()), INT32_MAX);
  const Integer n4 = Append(*c, Item(*c, "d", 1, "bob"));
  EXPECT_EQ(::GetRecordID(Stored(*c, n4).data()), 3);  // 1 and 2 are held
  // After the wrap the counter is back to the last ID given, 3, and the next append gets 4.
  EXPECT_EQ(c->GetTable()->GetNextRecordID(), 3);
  EXPECT_EQ(::GetRecordID(Stored(*c, Append(*c, Item(*c, "e", 1, "bob"))).data()), 4);
}

TEST(CursorEditsWrap, OwnPrimaryIndexUsesTheLiveSet) {
  // Derived from the fixture so that one test can use its helpers without belonging to the
  // parameterized suite. GoogleTest does not run this object itself; Run is called by hand, and
  // TestBody exists because the base class demands it.
  class Fixture : public EditFixture {
   public:
    void TestBody() override {}
    void Run() {
      TTableCreateParams p = PlainDefinition();
      // The table's one index is on field 1, the caller's own key, so which RecordIDs are in use
      // cannot be looked up through an index.
      p.Indexes = {MakeIndex("", {1}, true)};
      Cursor("plain")->CreateTable(p, nullptr, {}, {}, false);
      auto* c = new TDataCursor(Dir, false);
      c->SetTableName("plain");
      c->OpenCursor();
      auto add = [&](Integer id) {
        std::vector<Byte> r(c->GetRecordSize(), 0);
        PutIntegerField(*c->GetFieldDescByIndex(1), r.data(), id);
        c->AppendRecord(r.data(), {.Reposition = true});
        // After the append the link in the caller's buffer is the record's physical number, which
        // Stored needs to read it back.
        return ::GetRecordID(Stored(*c, ::GetRecordLink(r.data())).data());
      };
      EXPECT_EQ(add(10), 1);
      EXPECT_EQ(add(20), 2);
      // Nothing is left before the wrap, so the very next append starts again from the bottom. 1
      // and 2 are held by the first two records, which leaves 3 and then 4.
      c->GetTable()->SetNextRecordID(INT32_MAX);
      c->FlushBuffers({.Force = true, .DataChanged = true});
      EXPECT_EQ(add(30), 3);
      EXPECT_EQ(add(40), 4);
    }
  } f;
  f.Run();
}

}  // namespace

namespace {

CURSOR_LOCAL_TEST(CursorEditsTest, EditsInsideATransactionGoWithItsRollback) {
  TDataCursor* c = Open();
  Append(*c, Item(*c, "kept", 1, "bob"));
  Dir->StartTransaction(false);
  // The transaction holds both an append and a change to an older record, since a rollback has to
  // undo them in different ways.
  Append(*c, Item(*c, "gone", 1, "bob"));
  std::vector<Byte> r = Seek(*c, "kept");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutStringField(*c->GetFieldDescByIndex(6), r.data(), "changed", 0);
  c->ModifyRecord(r.data(), true, false, true);
  EXPECT_EQ(c->GetTableRecordCount(), 2);
  Dir->RollbackTransaction(false);
  // The rollback changed the table beneath the cursor, so it is refreshed before the count and the
  // old field value are read.
  c->Refresh();
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  EXPECT_EQ(GetStringField(*c->GetFieldDescByIndex(6), Seek(*c, "kept").data()), "");
  Dir->StartTransaction(false);
  Append(*c, Item(*c, "committed", 1, "bob"));
  Dir->CommitTransaction(false, true, false);
  // "kept" and "committed" remain; "gone" went with the rollback.
  EXPECT_EQ(c->GetTableRecordCount(), 2);
  // Record 1 was locked for the modify that was rolled back, and that lock must not outlive its
  // transaction.
  EXPECT_FALSE(c->GetTable()->IsRecordLocked(1));
}

}  // namespace

CURSOR_TEST_MODES(CursorEditsTest);
