/*
 * Checks a string list in its sorted and unsorted states, its change events, and its conversions
 * to and from text, delimited text, streams and files. Sorting and the duplicates mode decide
 * where an added string goes, or whether it goes in at all, and attached objects travel with their
 * strings. Several tests reuse one list, so settings such as the delimiter stay in force for the
 * later steps.
 */
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {
std::vector<String> Entries(const TStrings& s) {
  std::vector<String> v;
  for (Integer i = 0; i < s.GetCount(); ++i) v.push_back(s.Get(i));
  return v;
}
// Turns a small number into a pointer that serves as a tag. It points at nothing, so it may be
// compared but must not be dereferenced.
TObject* Obj(intptr_t v) { return reinterpret_cast<TObject*>(v); }
}  // namespace

TEST(StringList, SortedAddsFollowTheDuplicatesMode) {
  struct Case {
    TDuplicates mode;
    bool caseSensitive;
    std::vector<String> expected;
  };
  const std::vector<String> input = {"pear", "Apple", "apple", "cherry", "banana", "Pear"};
  const Case cases[] = {
      {dupIgnore, false, {"Apple", "banana", "cherry", "pear"}},
      // An equal entry goes before the ones already there.
      {dupAccept, false, {"apple", "Apple", "banana", "cherry", "Pear", "pear"}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetCaseSensitive(c.caseSensitive);
    l.SetDuplicates(c.mode);
    l.SetSorted(true);
    // With dupIgnore and no case sensitivity, "apple" and "Pear" are dropped because "Apple" and
    // "pear" came first, so six inputs leave four entries.
    for (const auto& s : input) l.Add(s);
    EXPECT_EQ(Entries(l), c.expected) << c.mode;
  }
  // Case-sensitive: both spellings stay, in the order of AnsiCompareStr.
  TStringList cs;
  cs.SetCaseSensitive(true);
  cs.SetSorted(true);
  for (const auto& s : input) cs.Add(s);
  ASSERT_EQ(cs.GetCount(), 6);
  // Strictly less, since spellings that differ only in case must not compare as equal here.
  for (Integer i = 1; i < cs.GetCount(); ++i) EXPECT_LT(AnsiCompareStr(cs.Get(i - 1), cs.Get(i)), 0);
  EXPECT_EQ(cs.IndexOf("PEAR"), -1);
  EXPECT_GE(cs.IndexOf("Pear"), 0);

  TStringList strict;
  strict.SetDuplicates(dupError);
  strict.SetSorted(true);
  strict.Add("one");
  try {
    strict.Add("ONE");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  // A sorted list chooses the position itself, so inserting at a given index is refused.
  EXPECT_THROW(strict.Insert(0, "x"), EStringListError);
}

TEST(StringList, FindSortAndObjectsFollowTheirStrings) {
  TStringList l;
  l.AddObject("delta", Obj(4));
  l.AddObject("Alpha", Obj(1));
  l.AddObject("charlie", Obj(3));
  l.AddObject("bravo", Obj(2));
  l.SetSorted(true);
  EXPECT_EQ(Entries(l), (std::vector<String>{"Alpha", "bravo", "charlie", "delta"}));
  // The tags were numbered by alphabetical rank, so after sorting index i must hold tag i + 1.
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(l.GetObjects(i), Obj(i + 1));
  Integer index = -1;
  EXPECT_TRUE(l.Find("CHARLIE", index));
  EXPECT_EQ(index, 2);
  // On a miss the index is still set: "b" belongs after "Alpha" and before "bravo", which is 1.
  EXPECT_FALSE(l.Find("b", index));
  EXPECT_EQ(index, 1);  // where it would go
  EXPECT_EQ(l.IndexOf("ALPHA"), 0);

  // Switching to case-sensitive order re-sorts.
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("alpha"), -1);

  l.SetSorted(false);
  l.CustomSort([](TStringList* list, Integer a, Integer b) {
    // Subtracting a's tag from b's puts the highest tag first, giving 4, 3, 2, 1.
    return int(reinterpret_cast<intptr_t>(list->GetObjects(b)) - reinterpret_cast<intptr_t>(list->GetObjects(a)));
  });
  EXPECT_EQ(Entries(l), (std::vector<String>{"delta", "charlie", "bravo", "Alpha"}));
  l.Move(0, 3);
  EXPECT_EQ(l.Get(3), "delta");
  EXPECT_EQ(l.GetObjects(3), Obj(4));
}

TEST(StringList, UpdateBracketReportsOnce) {
  TStringList l;
  int changing = 0, changed = 0;
  l.OnChanging = [&](TObject*) { ++changing; };
  l.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &l);
    ++changed;
  };
  l.Add("a");
  EXPECT_EQ(changed, 1);
  l.BeginUpdate();
  l.Add("b");
  l.Delete(0);
  l.SetText("x\r\ny");
  EXPECT_EQ(changed, 1);
  l.EndUpdate();
  // One notice comes from the first Add and one from the whole bracket, however many edits it
  // holds.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
}

TEST(StringList, TextNamesAndDelimitedForms) {
  TStringList l;
  // CRLF, a lone LF and a lone CR each end a line, an empty line stays as an entry, and the last
  // line needs no ending. Writing the text back uses CRLF after each entry, the last included.
  l.SetText("a\r\nb\nc\rd=1\r\n\r\ne");
  EXPECT_EQ(Entries(l), (std::vector<String>{"a", "b", "c", "d=1", "", "e"}));
  EXPECT_EQ(l.GetText(), "a\r\nb\r\nc\r\nd=1\r\n\r\ne\r\n");

  l.SetText("Name=Value\r\nkey=x=y\r\nplain");
  // The name ends at the first equals sign, so the value may contain more of them, and the lookup
  // ignores case.
  EXPECT_EQ(l.GetValue("KEY"), "x=y");
  EXPECT_EQ(l.GetName(1), "key");
  EXPECT_EQ(l.GetName(2), "");
  EXPECT_EQ(l.GetValueFromIndex(2), "");
  l.SetValue("new", "1");
  // Setting an empty value removes the entry instead of keeping "Name=".
  l.SetValue("name", "");
  EXPECT_EQ(Entries(l), (std::vector<String>{"key=x=y", "plain", "new=1"}));

  struct Case {
    String text;
    std::vector<String> entries;
  };
  const Case parse[] = {
      {"a,b , c", {"a", "b", "c"}},
      {"\"x, y\",\"say \"\"hi\"\"\"", {"x, y", "say \"hi\""}},
      {"one two", {"one", "two"}},
      {"a,", {"a", ""}},
      {"", {}},
      {"\"open", {"open"}},
      {String("a,b\0c", 5), {"a", "b"}},
  };
  for (const auto& c : parse) {
    // Outside quotes a space separates just as a comma does. A trailing comma adds an empty entry,
    // an unclosed quote runs to the end of the text, and a zero byte ends the parsing.
    l.SetCommaText(c.text);
    EXPECT_EQ(Entries(l), c.entries) << c.text;
  }
  l.SetText("plain\r\nwith space\r\nq\"t\r\n");
  EXPECT_EQ(l.GetCommaText(), "plain,\"with space\",\"q\"\"t\"");
  l.SetText("\r\n");
  // A single empty entry is written as a quoted pair, because empty text would read back as a list
  // with no entries.
  EXPECT_EQ(l.GetCommaText(), "\"\"");

  l.SetDelimiter(';');
  l.SetStrictDelimiter(true);
  // In strict mode only the delimiter separates, so "a b" stays whole and is written without
  // quotes.
  l.SetDelimitedText("a b;c");
  EXPECT_EQ(Entries(l), (std::vector<String>{"a b", "c"}));
  EXPECT_EQ(l.GetDelimitedText(), "a b;c");
}

TEST(StringList, StreamsAndIndexErrors) {
  TStringList l;
  l.SetText("one\r\ntwo");
  TMemoryStream m;
  m.WriteBuffer("head", 4);
  l.SaveToStream(&m);
  // Saving wrote at the current position, after the four header bytes, and loading reads from the
  // current position, so the header has to be skipped.
  m.SetPosition(4);
  TStringList back;
  back.LoadFromStream(&m);
  EXPECT_TRUE(back.Equals(&l));
  EXPECT_THROW(back.Get(2), EStringListError);
  EXPECT_THROW(back.Delete(-1), EStringListError);

  // Through a file (in the test's working folder).
  const String file = "stringlist-roundtrip.txt";
  l.SaveToFile(file);
  TStringList fromFile;
  fromFile.LoadFromFile(file);
  EXPECT_TRUE(fromFile.Equals(&l));
  std::remove(file.c_str());

  TStringList copy;
  copy.Assign(&l);
  EXPECT_EQ(Entries(copy), Entries(l));
}
