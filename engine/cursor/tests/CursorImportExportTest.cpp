// Delimited text in and out of a table: line ends, field names, quoting, the
// caller's date, time and decimal formats, and file names on a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/testsupport/CursorOptions.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/Strings.h"

namespace {

// Runs delimited text through ImportTable and ExportTable and compares the result with exact file
// bytes, stored records or error texts. A typical test creates a table with Table, AB or KeyedAB,
// puts raw text in the folder with Write, calls Import, and then looks at the table through Walk
// or at an exported file through Read. Import and Export fix the separator and formats, so tests
// of other formats call the cursor directly. Failures pass through ImportError, which makes one
// string of code and message.
class CursorImportExportTest : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  // Field numbers are assigned from the position in the list, replacing those given to MakeField.
  // The table is created and closed through FileDir before the cursor opens it through Dir.
  TDataCursor* Table(const String& name, std::vector<TFieldDesc> fields) {
    TTableCreateParams p;
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = SmallInt(i + 1);
    p.Fields = fields;
    FileDir()->CloseTable(FileDir()->CreateTable(name, "", false, false, p));
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName(name);
    c->OpenCursor();
    return c;
  }
  // AB with a unique primary index on A and an index on B.
  TDataCursor* KeyedAB() {
    TTableCreateParams p;
    p.Fields = {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 20)};
    p.Indexes = {MakeIndex("", {1}, true), MakeIndex("ByB", {2})};
    p.SecondaryCount = 1;
    // Small pages make the index split after few keys, so the imports of 1500 lines run over many
    // leaves.
    p.IndexPageSize = 1024;
    Exclusive("keyed")->CreateTable(p, nullptr, {}, {}, false);
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName("keyed");
    c->OpenCursor();
    return c;
  }
  // A closed exclusive cursor on the table; the directory frees it.
  TDataCursor* Exclusive(const String& table) {
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName(table);
    ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.Exclusive = true; });
    return c;
  }
  // The A of every record in the order of the selected index.
  static std::vector<Integer> Walk(TDataCursor& c) {
    std::vector<Integer> out;
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    // Positions before the first record, so that the first GetNextRecord returns it; any nonzero
    // result ends the walk. Field 1 must be an Integer.
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) out.push_back(GetIntegerField(*c.GetFieldDesc(1), r.data()));
    return out;
  }
  TDataCursor* AB(const String& name = "ab") {
    return Table(name, {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 20)});
  }
  String File(const String& name) { return Folder.Path() + OS_PATH_DELIMITER + name; }
  // The file as a caller names it: a server keeps its files inside the database's folder.
  String Named(const String& name) { return Mode == TCursorTestMode::LiveServer ? name : File(name); }
  void Write(const String& name, const String& text) {
    // Binary mode keeps "\r\n", a lone "\r" and zero bytes exactly as the test gives them. The
    // temporary stream closes at the end of the statement, so the file is complete before an
    // import opens it.
    std::ofstream(File(name), std::ios::binary) << text;
  }
  String Read(const String& name) {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<const TFieldDesc*> All(TDataCursor& c) {
    std::vector<const TFieldDesc*> f;
    for (Integer j = 1; j <= c.GetFieldCount(); ++j) f.push_back(c.GetFieldDesc(j));
    return f;
  }
  Integer Import(TDataCursor& c, const String& file, bool names = false, std::vector<const TFieldDesc*> f = {}) {
    // An empty list means all fields, except when the file starts with a line of names: then the
    // list stays empty and that line chooses the columns.
    if (f.empty() && !names) f = All(c);
    return c.ImportTable(Named(file), ',', f, "yyyy-mm-dd", "hh:mm:ss", '.', names, false);
  }
  Integer Export(TDataCursor& c, const String& file, bool names = false) {
    // Takes the full path in every mode, unlike Import; the tests that call it are all local ones.
    return c.ExportTable(File(file), ',', All(c), "yyyy-mm-dd", "hh:mm:ss", '.', names, false);
  }
  // Gives an empty string on success and otherwise the code, a blank and the message, as in "11309
  // ...". Callers compare the leading digits with substr, so the code has to stay in front.
  static String ImportError(const std::function<void()>& action) {
    EZDBEngineError e(Word(0));
    const Word code = EngineErrorCodeOf(action, &e);
    return code == 0 ? String() : IntToStr(code) + " " + e.Message();
  }
};

CURSOR_LOCAL_TEST(CursorImportExportTest, LinesQuotesAndAnUnterminatedLastLine) {
  TDataCursor* c = AB();
  // Three records come from this: the doubled quotes become single ones, the empty line is
  // skipped, and "3,d" counts although no line end follows it. The export writes strings in double
  // quotes whichever form they had, and ends the last line too.
  Write("in.txt", "1,\"a \"\"b\"\"\"\r\n2,'c'\r\n\r\n3,d");
  EXPECT_EQ(Import(*c, "in.txt"), 3);
  EXPECT_EQ(Export(*c, "out.txt"), 3);
  EXPECT_EQ(Read("out.txt"), "1,\"a \"\"b\"\"\"\r\n2,\"c\"\r\n3,\"d\"\r\n");
}

CURSOR_LOCAL_TEST(CursorImportExportTest, FieldNamesLineChoosesColumns) {
  TDataCursor* c = AB();
  // The names are in the opposite order to the fields, so "x" goes to B and 5 to A. The export
  // returns to field order and gives "5,\"x\"".
  Write("in.txt", "B,A\r\nx,5\r\n");
  EXPECT_EQ(Import(*c, "in.txt", true), 1);
  EXPECT_EQ(Export(*c, "out.txt", true), 1);
  EXPECT_EQ(Read("out.txt"), "A,B\r\n5,\"x\"\r\n");

  // The table has no field Z, so the names line itself is refused.
  Write("bad.txt", "B,Z\r\nx,5\r\n");
  EXPECT_EQ(ImportError([&] { Import(*c, "bad.txt", true); }).substr(0, 4), "9985");
}

TEST_P(CursorImportExportTest, SyntaxErrors) {
  TDataCursor* c = AB();
  // Each text breaks one rule: three values for two fields, a carriage return without its line
  // feed, a quote never closed, and letters for an Integer. All four share code 11309, so only the
  // message tells them apart.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1,x,3\r\n", "Invalid number of fields"},
      {"1,x\r2\r\n", "Expected \n but instead found 2"},
      {"1,\"x\r\n", "Expected \" but"},
      {"abc,x\r\n", "Invalid expression abc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Write("in.txt", k.text);
    const String e = ImportError([&] { Import(*c, "in.txt"); });
    EXPECT_EQ(e.substr(0, 5), "11309");
    EXPECT_NE(e.find(k.message), String::npos) << e;
  }
  // Calls the cursor directly because the Import helper would replace an empty list with all
  // fields.
  EXPECT_NE(ImportError([&] { c->ImportTable(Named("in.txt"), ',', {}, "", "", '.', false, false); })
                .find("No fields specified"),
            String::npos);
}

TEST_P(CursorImportExportTest, AZeroByteStopsTheImportAtItsLineAndColumn) {
  using namespace std::string_literals;
  // The s suffix gives the string its full length; as plain character pointers these texts would
  // end at their first zero byte. Columns count from 1 and include quotes and separators: in "2,b"
  // plus a zero byte the zero is column 4, and in "1,'a" plus a zero it is column 5.
  const struct {
    std::string Text;
    Integer Line, Column;
  } cases[] = {
      {"1,a\r\n2,b\0c\r\n3,d\r\n"s, 2, 4},
      {"1,a\r\n\0"s, 2, 1},
      {"1,'a\0b'\r\n"s, 1, 5},
      {"1,a\r\n2,b\r\n3,c\0"s, 3, 4},
  };
  Integer n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Line);
    // A new table for each case lets the count of kept records start from zero.
    TDataCursor* c = AB("ab" + IntToStr(++n));
    Write("in.txt", k.Text);
    EZDBEngineError e(Word(0));
    EXPECT_EQ(EngineErrorCodeOf([&] { Import(*c, "in.txt"); }, &e), ZDB_IMPORTERROR);
    EXPECT_EQ(e.ContextMessage, "Invalid character #0 found in import data");
    // The harness's failure replies carry no position.
    if (Mode != TCursorTestMode::Harness) {
      EXPECT_EQ(e.ContextLine, k.Line);
      EXPECT_EQ(e.ContextColumn, k.Column);
    }
    // The lines before it stay, as after any refused line.
    c->Resync();
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    Integer kept = 0;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) ++kept;
    EXPECT_EQ(kept, k.Line - 1);
  }
}

TEST_P(CursorImportExportTest, BlobValuesAreStoredWhole) {
  TDataCursor* c = Table("notes", {MakeField(1, "A", FIELD_TYPE_INTEGER),
                                   MakeField(2, "M", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO),
                                   MakeField(3, "B", FIELD_TYPE_BLOB)});
  const String long700(700, 'w');
  // Record 2 has nothing for either BLOB and record 3 has an empty pair of quotes for the second;
  // both forms are read back as NULL.
  Write("in.txt", "1,'two words',raw\r\n2,,\r\n3,\"" + long700 + "\",''\r\n");
  // A remote import answers no count.
  EXPECT_EQ(Import(*c, "in.txt"), Mode == TCursorTestMode::Local ? 3 : 0);
  // The import must close each BLOB it opened to write a value.
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);
  std::vector<String> seen;
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  c->SetToBegin();
  while (c->GetNextRecord(r.data()) == 0)
    for (Integer field : {2, 3}) {
      bool isNull = false;
      c->GetFieldValue(field, r.data(), isNull, nullptr);
      Integer size = 0;
      // OpenBlob reports the size, which then sets the length of the text to read. GetBlob is
      // skipped for size 0, but FreeBlob runs either way to match the open.
      c->OpenBlob(field, r.data(), false, size, false, false, 0);
      String text(size_t(size), '\0');
      Integer count = 0;
      if (size > 0) c->GetBlob(field, r.data(), false, count, size, text.data(), 0);
      c->FreeBlob(field, r.data(), false, false);
      seen.push_back(isNull ? String("NULL") : text);
    }
  // Values are listed record by record, field 2 before field 3.
  EXPECT_EQ(seen, (std::vector<String>{"two words", "raw", "NULL", "NULL", long700, "NULL"}));
}

CURSOR_LOCAL_TEST(CursorImportExportTest, LinesAcrossBlocksImportAndAnOverlongLineIsRefused) {
  TDataCursor* c = AB();
  String text;
  Integer lines = 0;
  // Makes the text longer than three times 65536 bytes. The numbers grow in width, so the lines
  // differ in length and do not line up with any fixed block size.
  while (text.size() < 3 * 65536 + 100) {
    text += IntToStr(lines) + ",\"value number " + IntToStr(lines) + "\"\r\n";
    ++lines;
  }
  Write("many.txt", text);
  EXPECT_EQ(Import(*c, "many.txt"), lines);
  EXPECT_EQ(c->GetRecordCount(), lines);

  // The second line alone is longer than 65536 bytes and is refused as an invalid expression.
  Write("long.txt", "1,x\r\n2," + String(70000, 'y') + "\r\n3,z\r\n");
  const String e = ImportError([&] { Import(*c, "long.txt"); });
  EXPECT_EQ(e.substr(0, 5), "11309");
  // Prints only the start of the message on failure, since it may carry the overlong value.
  EXPECT_NE(e.find("Invalid expression"), String::npos) << e.substr(0, 200);
}

// A shared import writes block by block under the table lock when it can have it, line by
// line when it cannot; either way the lines are all there and no lock is left behind.
CURSOR_LOCAL_TEST(CursorImportExportTest, ASharedImportLeavesNoLockWhetherItHeldTheTableOrNot) {
  TDataCursor* c = AB();
  String text;
  Integer lines = 0;
  while (text.size() < 2 * 65536 + 100) text += IntToStr(++lines) + ",x\r\n";
  Write("many.txt", text);
  EXPECT_EQ(Import(*c, "many.txt"), lines);
  // Taking and releasing the table lock shows that the import left no lock behind, as a remaining
  // one would stand in the way.
  c->LockTable();
  c->UnlockTable();
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  const Integer held = c->GetPhysicalRecordNumber();
  // One locked record is enough to deny the import the lock on the whole table, which forces the
  // line by line way of writing.
  c->LockRecord(held);
  EXPECT_EQ(Import(*c, "many.txt"), lines);
  // Has to come before LockTable, or the test's own record lock would block the check.
  c->UnlockRecord(held, false);
  c->LockTable();
  c->UnlockTable();
  c->Resync();
  // AB puts no unique key on A, so importing the same file twice keeps both sets of records.
  EXPECT_EQ(c->GetRecordCount(), 2 * lines);
}

// Lines in key order take their unique check from the line before, across leaf splits; a repeated
// key among them, or lines out of order, are still found out and placed.
CURSOR_LOCAL_TEST(CursorImportExportTest, KeysInOrderAreCheckedAndPlacedAfterTheLineBefore) {
  TDataCursor* c = KeyedAB();
  String text;
  std::vector<Integer> expected;
  for (Integer a = 1; a <= 1500; ++a) {
    // Only even keys from 2 to 3000 are used, which leaves odd ones free to be inserted in between
    // later. B takes just seven different values, so the ByB index holds long runs of equal keys.
    text += IntToStr(a * 2) + ",b" + IntToStr(a % 7) + "\r\n";
    expected.push_back(a * 2);
  }
  Write("ordered.txt", text);
  EXPECT_EQ(Import(*c, "ordered.txt"), 1500);

  // Past them all, between two keys held, below them all.
  Write("mixed.txt", "3001,x\r\n3003,x\r\n1001,x\r\n-4,x\r\n5000,x\r\n5001,x\r\n");
  EXPECT_EQ(Import(*c, "mixed.txt"), 6);
  // A key held, right after the line before: refused, the line before kept.
  Write("again.txt", "999,x\r\n1000,x\r\n5002,x\r\n");
  EXPECT_EQ(ImportError([&] { Import(*c, "again.txt"); }).substr(0, 4), IntToStr(ZDB_KEYVIOL));
  // From the last file only 999 is kept: 1000 is already held and stops the import before 5002 is
  // read. That makes 1507 records in all.
  for (Integer a : {3001, 3003, 1001, -4, 5000, 5001, 999}) expected.push_back(a);
  std::sort(expected.begin(), expected.end());
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), Integer(expected.size()));
  EXPECT_EQ(Walk(*c), expected);
  // The same count through ByB shows that every kept line got its entry in the second index too,
  // and that the refused one left none.
  c->SetIndexName("ByB");
  EXPECT_EQ(Integer(Walk(*c).size()), Integer(expected.size()));
  // The shared cursor has to be closed first, since the check that follows opens the table
  // exclusively.
  c->CloseCursor(true);
  EXPECT_TRUE(Exclusive("keyed")->RepairTable({.VerifyOnly = true}));
}

// With only a primary index, keys past all it holds go to its last leaf, which stays held from line
// to line; the others are checked and placed as any. Lines read whole before a failing one are kept,
// shared or exclusive, and every record's digest is its own.
CURSOR_LOCAL_TEST(CursorImportExportTest, KeysPastTheIndexEndAreAppendedThere) {
  TTableCreateParams p;
  p.Fields = {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 20)};
  p.Indexes = {MakeIndex("", {1}, true)};
  p.IndexPageSize = 1024;
  Exclusive("edge")->CreateTable(p, nullptr, {}, {}, false);
  auto* c = new TDataCursor(Dir, false);
  c->SetTableName("edge");
  c->OpenCursor();
  String text;
  std::vector<Integer> expected;
  for (Integer a = 1; a <= 1500; ++a) {
    text += IntToStr(a * 2) + ",b" + IntToStr(a) + "\r\n";
    expected.push_back(a * 2);
  }
  Write("ordered.txt", text);
  EXPECT_EQ(Import(*c, "ordered.txt"), 1500);
  Write("mixed.txt", "3001,x\r\n3003,x\r\n1001,x\r\n-4,x\r\n5000,x\r\n5001,x\r\n");
  EXPECT_EQ(Import(*c, "mixed.txt"), 6);
  // A key just appended at the end, and one held further down.
  Write("again.txt", "5002,x\r\n5003,x\r\n5003,x\r\n5004,x\r\n");
  EXPECT_EQ(ImportError([&] { Import(*c, "again.txt"); }).substr(0, 4), IntToStr(ZDB_KEYVIOL));
  // Key 6 came with the first file, far from the last leaf, so it must be found even though 5005
  // was just appended at the end. 5005 stays and 5006 is not reached.
  Write("held.txt", "5005,x\r\n6,x\r\n5006,x\r\n");
  EXPECT_EQ(ImportError([&] { Import(*c, "held.txt"); }).substr(0, 4), IntToStr(ZDB_KEYVIOL));
  // The third line has no valid integer, so 6000 and 6001 stay and 6002 is never read.
  Write("bad.txt", "6000,x\r\n6001,x\r\nzz,x\r\n6002,x\r\n");
  EXPECT_EQ(ImportError([&] { Import(*c, "bad.txt"); }).substr(0, 5), "11309");
  for (Integer a : {3001, 3003, 1001, -4, 5000, 5001, 5002, 5003, 5005, 6000, 6001}) expected.push_back(a);
  c->CloseCursor(true);

  TDataCursor* x = Exclusive("edge");
  x->OpenCursor();
  text.clear();
  for (Integer a = 7000; a < 9000; ++a) {
    text += IntToStr(a) + ",e\r\n";
    expected.push_back(a);
  }
  // The added line repeats the last key, 8999. The 2000 lines before it must survive the refusal,
  // giving 1511 + 2000 = 3511 records.
  Write("exclusive.txt", text + "8999,e\r\n");
  EXPECT_EQ(ImportError([&] { Import(*x, "exclusive.txt"); }).substr(0, 4), IntToStr(ZDB_KEYVIOL));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(x->GetRecordCount(), Integer(expected.size()));
  EXPECT_EQ(Walk(*x), expected);
  x->CloseCursor(true);
  EXPECT_TRUE(Exclusive("edge")->RepairTable({.VerifyOnly = true}));
}

// A text value as the general conversion stores it in a text field: cut to the room, quotes and
// separators inside quotes kept, trailing blanks and other bytes as that conversion leaves them.
CURSOR_LOCAL_TEST(CursorImportExportTest, TextValuesStoredAsTheGeneralConversionStoresThem) {
  // The value column is the text after unquoting, not yet cut to the field's 5 bytes. The test
  // converts it itself and compares the two results, so "abcdefgh" has no expected stored form
  // written here. Some cases hold two-byte characters, where the cut is by bytes: three of them
  // take 6 bytes and do not fit.
  const struct {
    const char* line;
    const char* value;
  } cases[] = {
      {"\"\"", ""},
      {"\"a,b\"", "a,b"},
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"'c'", "c"},
      {"abcdefgh", "abcdefgh"},
      {"\"abcdef\"", "abcdef"},
      {"abcde", "abcde"},
      {"\"ab   \"", "ab   "},
      {"\"a    b\"", "a    b"},
      {"\"caf\xC3\xA9s\"", "caf\xC3\xA9s"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\"tab\there\"", "tab\there"},
  };
  TDataCursor* c = Table("texts", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 5)});
  String text;
  // The case number goes into A, and the loop below relies on records coming back in the order of
  // the lines.
  for (size_t i = 0; i < std::size(cases); ++i) text += IntToStr(Integer(i)) + "," + cases[i].line + "\r\n";
  Write("texts.txt", text);
  ASSERT_EQ(Import(*c, "texts.txt"), Integer(std::size(cases)));
  const TFieldDesc& b = *c->GetFieldDesc(2);
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  std::vector<Byte> general(size_t(c->GetRecordSize()), 0);
  c->SetToBegin();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    ASSERT_EQ(c->GetNextRecord(r.data()), 0);
    const String value = k.value;
    // The buffer starts as zeros, so the copied text is followed by its ending zero; the length
    // passed to the conversion, size + 1, includes it. The conversion works in place, hence the
    // room beyond the text.
    std::vector<Byte> work(size_t(ExpConvertBufferSize) + 8, 0);
    std::memcpy(work.data(), value.data(), value.size());
    ASSERT_TRUE(ConvertFieldValue(FIELD_TYPE_STRING, Word(value.size() + 1), 0, FIELD_TYPE_STRING, b.PhysicalSize,
                                  b.PhysicalDecimals, work.data(), Integer(work.size())));
    // Clears what the previous case stored, so no old bytes reach the comparison.
    c->InitRecordDefaults(general.data());
    c->SetFieldValue(b.FieldNo, general.data(), false, work.data());
    // Compares the raw bytes of the field and not only its text, so a difference behind a short
    // value also counts.
    EXPECT_EQ(std::vector<Byte>(r.begin() + b.Offset, r.begin() + b.Offset + b.PhysicalSize + 1),
              std::vector<Byte>(general.begin() + b.Offset, general.begin() + b.Offset + b.PhysicalSize + 1));
  }
}

// Integer values in every form the conversion takes, and those it refuses.
CURSOR_LOCAL_TEST(CursorImportExportTest, IntegerValues) {
  // Both ends of the 32-bit range are accepted and the next number beyond each is refused rather
  // than wrapped. "$1F" and "0x10" are read as hexadecimal, 31 and 16, while leading zeros leave
  // "007" decimal.
  const struct {
    const char* text;
    bool ok;
    Integer value;
  } cases[] = {
      {"0", true, 0},          {"-0", true, 0},        {"42", true, 42},
      {"-42", true, -42},      {"+42", true, 42},      {"007", true, 7},
      {"$1F", true, 31},       {"0x10", true, 16},     {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"9999999999", false, 0}, {"12a", false, 0},     {"-", false, 0},
      {"1.5", false, 0},
  };
  Integer table = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    TDataCursor* c = AB("n" + IntToStr(++table));
    Write("n.txt", String(k.text) + ",x\r\n");
    const String error = ImportError([&] { Import(*c, "n.txt"); });
    EXPECT_EQ(error.empty(), k.ok) << error;
    c->Resync();
    // A refused value must leave no partly filled record behind.
    ASSERT_EQ(c->GetRecordCount(), k.ok ? 1 : 0);
    if (k.ok) {
      EXPECT_EQ(Walk(*c), std::vector<Integer>{k.value});
    }
  }
}

CURSOR_LOCAL_TEST(CursorImportExportTest, ExportOfNullsAndOfAnEmptyTable) {
  TDataCursor* c = AB();
  // The line of names is written even when no record follows, and it does not count in the result.
  EXPECT_EQ(Export(*c, "empty.txt", true), 0);
  EXPECT_EQ(Read("empty.txt"), "A,B\r\n");
  Write("in.txt", "7,\r\n8,\"x\"\r\n");
  EXPECT_EQ(Import(*c, "in.txt"), 2);
  EXPECT_EQ(Export(*c, "out.txt"), 2);
  // A NULL string is nothing at all, not even quotes.
  EXPECT_EQ(Read("out.txt"), "7,\r\n8,\"x\"\r\n");
  // An export without fields is refused; the call is direct because the Export helper passes all
  // of them.
  EXPECT_NE(ImportError([&] { c->ExportTable(File("x.txt"), ',', {}, "", "", '.', false, false); })
                .find("No fields specified for export data"),
            String::npos);
}

CURSOR_LOCAL_TEST(CursorImportExportTest, FormatsRoundTrip) {
  TFieldDesc bcd = MakeField(5, "N", FIELD_TYPE_BCD);
  bcd.Decimals = 2;
  auto fields = std::vector<TFieldDesc>{MakeField(1, "D", FIELD_TYPE_DATE), MakeField(2, "T", FIELD_TYPE_TIME),
                                        MakeField(3, "S", FIELD_TYPE_TIMESTAMP), MakeField(4, "F", FIELD_TYPE_FLOAT),
                                        bcd};
  TDataCursor* c = Table("formats", fields);
  // The decimal sign is a comma here, so the separator has to be a semicolon, or "3,25" would
  // split into two values. The timestamp uses the date format and the time format joined by a
  // blank.
  const String text = "31/12/2024;13:45:10;01/02/2003 04:05:06;3,25;-12,34\r\n";
  Write("in.txt", text);
  EXPECT_EQ(c->ImportTable(File("in.txt"), ';', All(*c), "dd/mm/yyyy", "hh:mm:ss", ',', false, false), 1);
  EXPECT_EQ(c->ExportTable(File("out.txt"), ';', All(*c), "dd/mm/yyyy", "hh:mm:ss", ',', false, false), 1);
  EXPECT_EQ(Read("out.txt"), text);
}

CURSOR_LOCAL_TEST(CursorImportExportTest, AServerSessionKeepsFilesInsideTheDatabaseFolder) {
  TDataCursor* c = AB();
  Write("in.txt", "1,x\r\n");
  TScopedEngineSettings settings(*Session->GetEngine());
  settings.ServerEngine(true);
  // Four ways to leave the folder: straight up, a full path even though it points inside, one
  // level down and two up, and a name with a drive letter. Import and export must both refuse them
  // with 11013.
  for (const String& name : {String("../x.txt"), File("abs.txt"), String("sub/../../x.txt"), String("C:x.txt")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ImportError([&] { c->ExportTable(name, ',', All(*c), "", "", '.', false, false); }).substr(0, 5),
              "11013");
    EXPECT_EQ(ImportError([&] { c->ImportTable(name, ',', All(*c), "", "", '.', false, false); }).substr(0, 5),
              "11013");
  }
  // The full path would have been writable, so the missing file shows that the export was refused
  // before it created anything.
  const auto listing = FolderListing(Folder.Path());
  EXPECT_EQ(std::count(listing.begin(), listing.end(), "abs.txt"), 0);
  // A name inside the folder is the folder's file.
  EXPECT_EQ(c->ImportTable("in.txt", ',', All(*c), "", "", '.', false, false), 1);
  // A leading "./" stays in the folder, so this name is accepted and Read finds the file as
  // out.txt.
  EXPECT_EQ(c->ExportTable("./out.txt", ',', All(*c), "", "", '.', false, false), 1);
  EXPECT_EQ(Read("out.txt"), "1,\"x\"\r\n");
}

}  // namespace

CURSOR_TEST_MODES(CursorImportExportTest);
