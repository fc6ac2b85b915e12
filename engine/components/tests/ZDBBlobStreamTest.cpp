/*
 * Checks the blob streams a dataset creates on its memo field, and how they interact with the
 * field's modified flag, the dataset state and the stored record. The fixture fills two records
 * with the same memo and opens the dataset; each test then creates streams in read, write or
 * read-write mode. Write modes need an editable dataset and field, and changes stay in the edit
 * until Post stores them or Cancel drops them. The streams are destroyed before the field is
 * checked.
 */
#include <memory>
#include <string>

#include "DataSetTestSupport.h"
#include "engine/components/ZDBBlobStream.h"
#include "platform/rtl/DBErrors.h"

namespace {

using TStreamPtr = std::unique_ptr<TStream>;

// Rewinds first, so the position the caller left does not matter, and leaves the stream at its
// end. An empty stream is not read at all.
std::string ReadAll(TStream& s) {
  std::string text(size_t(s.GetSize()), '\0');
  s.SetPosition(0);
  if (!text.empty()) s.ReadBuffer(text.data(), Int64(text.size()));
  return text;
}

struct BlobStreamTest : DataSetTest {
  TTestDataSet* ds = nullptr;
  TBlobField* notes = nullptr;

  void OpenWithMemo(const std::string& memo) {
    Fill(2, memo);
    ds = OpenItems();
    notes = static_cast<TBlobField*>(ds->FieldByName("Notes"));
  }
  // Goes through a separate raw cursor, so it sees what was posted rather than the dataset's edit
  // buffer. recNo counts from 1: the loop steps recNo times from the beginning and r keeps the
  // last record read.
  String StoredMemo(Integer recNo) {
    auto c = RawCursor();
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->SetToBegin();
    for (Integer i = 0; i < recNo; ++i) c->GetNextRecord(r.data());
    return MemoOf(*c, r);
  }
};

TEST_F(BlobStreamTest, WriteStreamsEmptyAtOnceShareTheEditAndPost) {
  OpenWithMemo("old text");
  ds->Edit();
  {
    TStreamPtr first(ds->CreateBlobStream(notes, bmWrite));
    EXPECT_EQ(first->GetSize(), 0);  // before anything is written
    first->WriteBuffer("abc", 3);
  }
  EXPECT_TRUE(notes->GetModified());
  {
    // The second stream works on the buffer the first left open.
    TStreamPtr second(ds->CreateBlobStream(notes, bmReadWrite));
    EXPECT_EQ(ReadAll(*second), "abc");
    // The content is 3 bytes long, so this puts the position at 5; the 2 bytes written there make
    // 7, with zeros at offsets 3 and 4.
    second->Seek(2, soEnd);
    second->WriteBuffer("xy", 2);  // past the end: the gap is zeros
    EXPECT_EQ(second->GetSize(), 7);
  }
  EXPECT_EQ(notes->GetAsString(), std::string("abc\0\0xy", 7));
  ds->Post();
  EXPECT_FALSE(notes->GetModified());
  EXPECT_EQ(StoredMemo(1), std::string("abc\0\0xy", 7));
  // Both records were filled with the same memo, so this shows that only the current one was
  // rewritten.
  EXPECT_EQ(StoredMemo(2), "old text");
}

TEST_F(BlobStreamTest, ReadStreamsReleaseTheirBufferInBrowseState) {
  OpenWithMemo("hello world");
  TDataCursor* cursor = ds->GetCursor();
  const Integer before = cursor->Served().GetOpenBlobCount();
  for (int pass = 0; pass < 2; ++pass) {
    TStreamPtr s(ds->CreateBlobStream(notes, bmRead));
    EXPECT_EQ(cursor->Served().GetOpenBlobCount(), before + 1);
    char part[5] = {};
    s->Seek(6, soBeginning);
    EXPECT_EQ(s->Read(part, 5), 5);
    EXPECT_EQ(std::string(part, 5), "world");
    EXPECT_EQ(s->Read(part, 5), 0);
    // The stream must go before the count is compared, because its destruction is what closes the
    // blob buffer.
    s.reset();
    EXPECT_EQ(cursor->Served().GetOpenBlobCount(), before);
  }
  TBlobByteData data;
  EXPECT_EQ(ds->GetBlobFieldData(kItemsNotes, data), 11);
  EXPECT_EQ(std::string(data.begin(), data.end()), "hello world");
  EXPECT_EQ(cursor->Served().GetOpenBlobCount(), before);
}

TEST_F(BlobStreamTest, SizeTruncateAndTheChangeNotification) {
  OpenWithMemo("12345");
  ds->Edit();
  {
    TStreamPtr s(ds->CreateBlobStream(notes, bmReadWrite));
    // The memo already has 5 bytes, so setting this size changes nothing and must not mark
    // anything modified.
    s->SetSize(5);
    EXPECT_FALSE(static_cast<TZDBBlobStream*>(s.get())->GetModified());
  }
  EXPECT_FALSE(notes->GetModified());
  Integer changes = 0;
  notes->OnChange = [&](TField*) { ++changes; };
  {
    TStreamPtr s(ds->CreateBlobStream(notes, bmReadWrite));
    s->SetSize(8);
    EXPECT_EQ(s->GetSize(), 8);
    // Truncate cuts at the current position, so 8 bytes with the position at 3 leave "123".
    s->Seek(3, soBeginning);
    static_cast<TZDBBlobStream*>(s.get())->Truncate();
    EXPECT_EQ(ReadAll(*s), "123");
  }
  // Resizing and truncating were two changes, yet the field reports them once.
  EXPECT_EQ(changes, 1);
  ds->Cancel();
  EXPECT_EQ(notes->GetAsString(), "12345");
}

TEST_F(BlobStreamTest, Refusals) {
  OpenWithMemo("text");
  try {
    TStreamPtr s(ds->CreateBlobStream(notes, bmWrite));
    FAIL() << "browse state accepted a write stream";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Table is not in edit or insert mode");
  }
  notes->SetReadOnly(true);
  ds->Edit();
  try {
    TStreamPtr s(ds->CreateBlobStream(notes, bmReadWrite));
    FAIL() << "a read-only field accepted a write stream";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Field 'Notes' cannot be modified");
  }
  // A read-only field refuses write streams only; reading still works, even in edit state.
  TStreamPtr reader(ds->CreateBlobStream(notes, bmRead));
  EXPECT_EQ(ReadAll(*reader), "text");
  reader.reset();
  ds->Cancel();

  // This field belongs to no dataset, so the stream has nothing to work on and its constructor
  // throws.
  TBlobField foreign(nullptr);
  EXPECT_THROW(TZDBBlobStream(&foreign, bmRead), EInvalidCast);
}

// The table is not filled, so there is no current record. Transfers then report 0 bytes instead of
// raising an error.
TEST_F(BlobStreamTest, AnEmptyDataSetReadsAndWritesNothing) {
  ds = OpenItems();
  notes = static_cast<TBlobField*>(ds->FieldByName("Notes"));
  TStreamPtr s(ds->CreateBlobStream(notes, bmRead));
  char byte = 0;
  EXPECT_EQ(s->Read(&byte, 1), 0);
  EXPECT_EQ(s->Write("a", 1), 0);
  EXPECT_EQ(s->GetSize(), 0);
  TBlobByteData data;
  EXPECT_EQ(ds->GetBlobFieldData(kItemsNotes, data), 0);
}

}  // namespace
