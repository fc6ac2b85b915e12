// BLOB buffers of a cursor: handles in record buffers, sharing, reading and
// writing, the limits and stale handles, and what posting does with the blocks.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/storage/BlobFile.h"
#include "engine/cursor/tests/EditFixture.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Field number of the memo in the items table. The BLOB calls and GetFieldDescByIndex take the
// same number.
constexpr Integer kMemo = 5;

class CursorBlobsTest : public EditFixture {
 protected:
  // Appends a record whose memo holds text (none when empty); returns its physical number.
  Integer AddWithMemo(TDataCursor& c, const String& code, const std::string& text) {
    // The memo is written before the append, so the record is posted while its field still holds
    // the handle of an open buffer, and the post has to store the blocks.
    std::vector<Byte> r = Item(c, code, 1, "bob");
    if (!text.empty()) {
      Integer size = 0;
      c.OpenBlob(kMemo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
      c.PutBlob(kMemo, r.data(), false, Integer(text.size()), text.data(), 0);
    }
    const Integer n = Append(c, r);
    // The buffer was opened without auto-free, so the post leaves it open. Left unclosed, it would
    // upset the open BLOB counts the tests check.
    if (!text.empty()) c.FreeBlob(kMemo, r.data(), false, false);
    return n;
  }

  // Takes the record by value because an open writes a handle into it; the caller's copy keeps its
  // block number.
  std::string MemoOf(TDataCursor& c, std::vector<Byte> r) {
    Integer size = 0;
    c.OpenBlob(kMemo, r.data(), false, size, false, false, 0);
    std::string text(size_t(size), '\0');
    Integer count = 0;
    c.GetBlob(kMemo, r.data(), false, count, size, text.data(), 0);
    c.FreeBlob(kMemo, r.data(), false, false);
    return text;
  }

  // The field's Offset is that of its flag byte. The four bytes at Offset + 1 hold the first block
  // number of a stored record, or the handle while the BLOB is open.
  const TFieldDesc& Memo(TDataCursor& c) { return *c.GetFieldDescByIndex(kMemo); }
};

CURSOR_LOCAL_TEST(CursorBlobsTest, SameFieldOpenedTwiceSharesOneBuffer) {
  TDataCursor* c = Open();
  const Integer n = AddWithMemo(*c, "a", "hello");
  std::vector<Byte> r = Stored(*c, n);
  Integer size = 0;
  c->OpenBlob(kMemo, r.data(), false, size, false, false, 0);
  // The open has replaced the block number in the record by its handle. Handles are negative,
  // while the first block of a stored memo is above zero.
  const Integer handle = LoadI32(r.data() + Memo(*c).Offset + 1);
  EXPECT_LT(handle, 0);
  EXPECT_EQ(size, 5);
  c->OpenBlob(kMemo, r.data(), false, size, false, false, 0);
  EXPECT_EQ(LoadI32(r.data() + Memo(*c).Offset + 1), handle);
  Integer position = 0;
  // Both opens used the same record buffer, so the second found the handle there and raised the
  // count of the first buffer. GetOpenBlobCount counts buffers, not opens, and stays at 1.
  EXPECT_EQ(c->CheckBlobHandle(handle, position)->OpenCount, 2);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 1);
  c->FreeBlob(kMemo, r.data(), false, false);
  EXPECT_EQ(LoadI32(r.data() + Memo(*c).Offset + 1), handle);  // still open
  // This free matches the second open, so the count reaches zero, the buffer goes and the record
  // gets its block number back.
  c->FreeBlob(kMemo, r.data(), false, false);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);
  EXPECT_EQ(r, Stored(*c, n));  // the block number is back
}

CURSOR_LOCAL_TEST(CursorBlobsTest, ReadsStopAtTheEndAndReadOnlyBuffersIgnoreWrites) {
  TDataCursor* c = Open();
  std::vector<Byte> r = Stored(*c, AddWithMemo(*c, "a", "hello"));
  Integer size = 0;
  c->OpenBlob(kMemo, r.data(), false, size, false, false, 0);
  char out[8] = "xxxxxxx";
  // Starts at -1 so that the 0 expected below must have been written by GetBlob.
  Integer count = -1;
  // Offset 5 is just past the five bytes of "hello": nothing is read and the output stays as it
  // was. From offset 3 a request for 8 bytes gives 5 - 3 = 2, "lo".
  c->GetBlob(kMemo, r.data(), false, count, 8, out, 5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::string(out), "xxxxxxx");
  c->GetBlob(kMemo, r.data(), false, count, 8, out, 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(out, 2), "lo");
  // The BLOB was opened with mode 0, not BLOB_OPEN_READWRITE. The write and the truncation raise
  // no error but change neither the size nor the Modified mark.
  c->PutBlob(kMemo, r.data(), false, 3, "abc", 0);
  c->TruncateBlob(kMemo, r.data(), false, 1);
  EXPECT_EQ(c->GetBlobSize(kMemo, r.data(), false), 5);
  Integer position = 0;
  EXPECT_FALSE(c->CheckBlobHandle(LoadI32(r.data() + Memo(*c).Offset + 1), position)->Modified);
  c->FreeBlob(kMemo, r.data(), false, false);
  EXPECT_EQ(MemoOf(*c, r), "hello");
}

CURSOR_LOCAL_TEST(CursorBlobsTest, TruncatedToNothingAndPostedFreesEveryBlock) {
  TDataCursor* c = Open();
  const std::string big(3000, 'q');  // several 512-byte blocks
  const Integer n = AddWithMemo(*c, "a", big);
  // The file size with one big memo stored is the baseline. If a later step failed to free the
  // blocks, storing the value again would make the file grow.
  const Int64 blobFileSize = c->GetBlobFileSize();
  EXPECT_EQ(MemoOf(*c, Stored(*c, n)), big);

  std::vector<Byte> r = Seek(*c, "a");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  Integer size = 0;
  // Here the auto-free argument is true, so no FreeBlob follows; the post closes the buffer.
  c->OpenBlob(kMemo, r.data(), false, size, true, false, BLOB_OPEN_READWRITE);
  c->TruncateBlob(kMemo, r.data(), false, 0);
  c->ModifyRecord(r.data(), true, false, true);
  const std::vector<Byte> stored = Stored(*c, n);
  // An emptied memo is stored like one that was never set: block number 0 and flag byte 0.
  EXPECT_EQ(LoadI32(stored.data() + Memo(*c).Offset + 1), 0);
  EXPECT_EQ(stored[Memo(*c).Offset], 0);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);  // the auto-free buffer went with the post
  // The blocks were freed: the same value again needs no new block.
  AddWithMemo(*c, "b", big);
  EXPECT_EQ(c->GetBlobFileSize(), blobFileSize);

  // A delete frees its record's blocks as well.
  r = Seek(*c, "b");
  c->DeleteRecord(r.data(), true);
  AddWithMemo(*c, "c", big);
  EXPECT_EQ(c->GetBlobFileSize(), blobFileSize);
  // Reading the value back shows that the reused blocks were chained correctly, which the file
  // size alone would not.
  EXPECT_EQ(MemoOf(*c, Seek(*c, "c")), big);
}

CURSOR_LOCAL_TEST(CursorBlobsTest, DeletedRecordKeepsNoBlockReference) {
  TDataCursor* c = Open();
  const Integer n = AddWithMemo(*c, "a", std::string(1500, 'm'));
  // A second memo stays live, so the check at the end also has blocks in use to go through.
  AddWithMemo(*c, "b", "kept");
  std::vector<Byte> r = Seek(*c, "a");
  c->DeleteRecord(r.data(), true);
  // Stored reads by physical number, so it can fetch the deleted slot. A block number left there
  // would point at blocks that another record may take over.
  EXPECT_EQ(LoadI32(Stored(*c, n).data() + Memo(*c).Offset + 1), 0);
  c->CloseCursor(true);
  EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));
}

CURSOR_LOCAL_TEST(CursorBlobsTest, LimitsAndStaleHandles) {
  TDataCursor* c = Open();
  const Integer n = AddWithMemo(*c, "a", "x");
  // Each copy holds the block number and no handle, so each open makes a buffer of its own instead
  // of sharing one. There is one copy more than the limit, for the open that must fail.
  std::vector<std::vector<Byte>> copies(TDataCursor::MaxOpenBlobs + 1, Stored(*c, n));
  Integer size = 0;
  for (Integer i = 0; i < TDataCursor::MaxOpenBlobs; ++i)
    c->OpenBlob(kMemo, copies[size_t(i)].data(), false, size, false, false, 0);
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->OpenBlob(kMemo, copies.back().data(), false, size, false, false, 0); }, &error),
            ZDB_OPENBLOBLIMIT);
  EXPECT_NE(error.Message().find("Too many BLOBs opened in the table 'items'"), String::npos);
  // The call is given no record, so the copies keep the handles of buffers that are gone; the
  // stale case below uses one of them.
  c->FreeAllBlobs(true, false);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);

  // A handle of a freed buffer is stale where an open expects a block number.
  std::vector<Byte> stale = copies[0];
  EXPECT_EQ(EngineErrorCodeOf([&] { c->OpenBlob(kMemo, stale.data(), false, size, false, false, 0); }, &error),
            ZDB_INVALIDBLOBOFFSET);
  EXPECT_NE(error.Message().find("Invalid BLOB offset into the table 'items' specified"), String::npos);
  // A block number where a handle is needed.
  std::vector<Byte> plain = Stored(*c, n);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetBlobSize(kMemo, plain.data(), false); }, &error), ZDB_INVALIDBLOBHANDLE);
  EXPECT_NE(error.Message().find("Invalid BLOB handle for the table 'items' specified"), String::npos);
  // A handle of another cursor is none of this one's.
  TDataCursor* other = Open();
  // The open puts a handle of the other cursor into plain. The buffer belongs to that cursor, so
  // it must be freed through it as well.
  other->OpenBlob(kMemo, plain.data(), false, size, false, false, 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetBlobSize(kMemo, plain.data(), false); }), ZDB_INVALIDBLOBHANDLE);
  other->FreeBlob(kMemo, plain.data(), false, false);
}

TEST_P(CursorBlobsTest, ModifiedBuffersOfTwoRecordsAtPostAreRefused) {
  TDataCursor* c = Open();
  AddWithMemo(*c, "a", "one");
  AddWithMemo(*c, "b", "two");
  // Record b is sought first so that the cursor ends on a, the record that GetCurrentRecord then
  // fetches for editing.
  std::vector<Byte> b = Seek(*c, "b");
  std::vector<Byte> a = Seek(*c, "a");
  Integer size = 0;
  c->OpenBlob(kMemo, b.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  c->PutBlob(kMemo, b.data(), false, 3, "TWO", 0);
  ASSERT_EQ(c->GetCurrentRecord(a.data(), true), 0);
  c->OpenBlob(kMemo, a.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  c->PutBlob(kMemo, a.data(), false, 3, "ONE", 0);
  EZDBEngineError error(0);
  // The post is for a, but b's buffer is modified too and cannot belong to this edit. The post is
  // refused instead of writing b's memo without its record.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ModifyRecord(a.data(), true, false, true); }, &error), ZDB_MEMOCORRUPT);
  EXPECT_NE(error.Message().find("BLOB block buffers corrupt in the table 'items'"), String::npos);
  c->CancelRecord();
  // Neither buffer is auto-free and the post failed, so both are closed by hand before the stored
  // memo is read.
  c->FreeBlob(kMemo, b.data(), false, false);
  c->FreeBlob(kMemo, a.data(), false, false);
  EXPECT_EQ(MemoOf(*c, Seek(*c, "a")), "one");
}

CURSOR_LOCAL_TEST(CursorBlobsTest, CloneGetsItsOwnBlobsAndNoAutoIncrement) {
  TDataCursor* c = Open();
  AddWithMemo(*c, "a", std::string(700, 'm'));
  Seek(*c, "a");
  std::vector<Byte> clone(c->GetRecordSize(), 0);
  ASSERT_EQ(c->CloneCurrentRecord(clone.data()), 0);
  // The clone leaves the auto-increment field null, so the append gives it the next value, 2,
  // instead of repeating the original's 1.
  EXPECT_TRUE(IsFieldNull(*c->GetFieldDescByIndex(1), clone.data()));
  // The code has a unique index, so a clone with an unchanged code would be refused.
  PutStringField(*c->GetFieldDescByIndex(2), clone.data(), "copy", 0);
  const Integer n = Append(*c, clone);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);
  const std::vector<Byte> original = Seek(*c, "a");
  const std::vector<Byte> copy = Stored(*c, n);
  EXPECT_EQ(IdOf(*c, copy.data()), 2);
  EXPECT_NE(GetBlobFirstBlock(Memo(*c), copy.data()), GetBlobFirstBlock(Memo(*c), original.data()));
  EXPECT_EQ(MemoOf(*c, copy), std::string(700, 'm'));
  // Changing the copy leaves the original alone.
  std::vector<Byte> r = Seek(*c, "copy");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  Integer size = 0;
  c->OpenBlob(kMemo, r.data(), false, size, true, false, BLOB_OPEN_READWRITE);
  // Writes one byte at position 0 and leaves the other 699 as they were. If the two records shared
  // blocks, the original would change too.
  c->PutBlob(kMemo, r.data(), false, 1, "Z", 0);
  c->ModifyRecord(r.data(), true, false, true);
  EXPECT_EQ(MemoOf(*c, Seek(*c, "a")), std::string(700, 'm'));
  EXPECT_EQ(MemoOf(*c, Seek(*c, "copy")), "Z" + std::string(699, 'm'));
}

CURSOR_LOCAL_TEST(CursorBlobsTest, ErrorHandlerReleasesTheSecondRecordsBlobsEvenWhenItFails) {
  TDataCursor* c = Open();
  std::vector<Byte> r = Stored(*c, AddWithMemo(*c, "a", "text"));
  const std::vector<Byte> stored = r;
  Integer size = 0;
  c->OpenBlob(kMemo, r.data(), false, size, false, false, 0);
  c->SetErrorHandler(nullptr, [](TObject*, Integer, Integer, Byte& action, bool, Byte, const Exception*, const Byte*,
                                 const Byte*) {
    action = 2;
    throw Exception("handler failed");
  });
  Byte action = 0;
  // The same buffer is passed as first and second record. The handler throws, yet the BLOB must be
  // closed and the block number put back before the exception gets out.
  EXPECT_THROW(c->CallErrorHandler(1, r.data(), action, false, 1, nullptr, r.data()), Exception);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);
  EXPECT_EQ(r, stored);
}

// Another session rewrites a record and its memo between this cursor's read of the record and of
// the memo: the memo comes with the whole record as it is now, never with the old fields.
CURSOR_LOCAL_TEST(CursorBlobsTest, AMemoRewrittenWithItsRecordBringsTheRecordAlong) {
  TDataSession other(Engine());
  TDataDirectory* otherDir = other.OpenDataDirectory("db2", Folder.Path(), false, false, false);
  // Declared after the session, so it is destroyed before the session it works in.
  std::unique_ptr<TDataCursor> writer(Open(otherDir));
  AddWithMemo(*writer, "a", std::string(2000, 'o'));
  TDataCursor* c = Open();
  // This copy is read before the writer posts, so its fields and its block number are out of date
  // when the memo is opened.
  std::vector<Byte> r = Seek(*c, "a");
  std::vector<Byte> w = Seek(*writer, "a");
  ASSERT_EQ(writer->GetCurrentRecord(w.data(), true), 0);
  PutIntegerField(*writer->GetFieldDescByIndex(3), w.data(), 7);
  // Old and new memo are both 2000 bytes long, so the size cannot tell them apart; the letters do.
  PutBlobText(*writer, w.data(), kMemo, std::string(2000, 'n'));
  writer->ModifyRecord(w.data(), true, false, true);

  Integer size = 0;
  c->OpenBlob(kMemo, r.data(), false, size, false, false, 0);
  std::string text(size_t(size), '\0');
  Integer count = 0;
  c->GetBlob(kMemo, r.data(), false, count, size, text.data(), 0);
  c->FreeBlob(kMemo, r.data(), false, false);
  EXPECT_EQ(text, std::string(2000, 'n'));
  EXPECT_EQ(GetIntegerField(*c->GetFieldDescByIndex(3), r.data()), 7);
  // The open has brought the whole record up to date, and the free has put back the current block
  // number, so the buffer equals the stored record.
  EXPECT_EQ(r, Stored(*c, c->GetPhysicalRecordNumber()));
}

}  // namespace

CURSOR_TEST_MODES(CursorBlobsTest);
