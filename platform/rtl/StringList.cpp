/*
 * Implements string lists in two layers. TStrings builds text, name=value and delimited forms,
 * copying and moving from a few virtual primitives such as Get, Insert and Delete, so a descendant
 * that supplies these gets the rest. TStringList stores string and object pairs in a vector and
 * brackets its changes with Changing and Changed, which stay silent while an update is open. When
 * sorted, it finds entries and insertion places by binary search, which holds only while the order
 * agrees with CompareStrings.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

// ---------------------------------------------------------------- TStrings

void TStrings::IndexError(Integer Index) {
  throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

Integer TStrings::Add(const String& S) {
  Integer index = GetCount();
  Insert(index, S);
  return index;
}

Integer TStrings::AddObject(const String& S, TObject* AObject) {
  Integer index = Add(S);
  SetObjects(index, AObject);
  return index;
}

void TStrings::AddStrings(TStrings* Strings) {
  TUpdateGuard update(this);
  // Going through the virtual AddObject lets a sorted target place each entry and apply its
  // duplicate rule. Object pointers are copied, not the objects.
  for (Integer i = 0; i < Strings->GetCount(); ++i) AddObject(Strings->Get(i), Strings->GetObjects(i));
}

void TStrings::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStrings*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test, Clear would empty the source before it is copied.
  if (source == this) return;
  TUpdateGuard update(this);
  FNameValueSeparator = source->FNameValueSeparator;
  FDelimiter = source->FDelimiter;
  FQuoteChar = source->FQuoteChar;
  FStrictDelimiter = source->FStrictDelimiter;
  Clear();
  AddStrings(source);
}

void TStrings::InsertObject(Integer Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  SetObjects(Index, AObject);
}

void TStrings::Put(Integer Index, const String& S) {
  // The object is fetched first because Delete removes it together with its string.
  TObject* obj = GetObjects(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

void TStrings::Exchange(Integer Index1, Integer Index2) {
  TUpdateGuard update(this);
  String s = Get(Index1);
  TObject* obj = GetObjects(Index1);
  Put(Index1, Get(Index2));
  // Put keeps the object already at the index, so the objects have to be swapped separately from
  // the strings.
  SetObjects(Index1, GetObjects(Index2));
  Put(Index2, s);
  SetObjects(Index2, obj);
}

void TStrings::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TUpdateGuard update(this);
  String s = Get(CurIndex);
  TObject* obj = GetObjects(CurIndex);
  SetObjects(CurIndex, nullptr);  // so that an owning list does not free it
  Delete(CurIndex);
  // NewIndex counts in the list without the moved entry, and so is its final index: Move(0, 2)
  // turns A B C D into B C A D.
  InsertObject(NewIndex, s, obj);
}

Integer TStrings::IndexOf(const String& S) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

Integer TStrings::IndexOfName(const String& Name) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    String s = Get(i);
    // The first separator ends the name, so "a=b=c" has the name "a" and the value "b=c". Lines
    // without a separator never match.
    size_t p = s.find(FNameValueSeparator);
    if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

Integer TStrings::IndexOfObject(TObject* AObject) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetObjects(i) == AObject) return i;
  return -1;
}

bool TStrings::Equals(const TStrings* Strings) const {
  if (Strings == nullptr || Strings->GetCount() != GetCount()) return false;
  // Strings are compared exactly, whatever CompareStrings says about case; objects play no part.
  for (Integer i = 0; i < GetCount(); ++i)
    if (Get(i) != Strings->Get(i)) return false;
  return true;
}

String TStrings::GetName(Integer Index) const {
  String s = Get(Index);
  size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::GetValue(const String& Name) const {
  Integer i = IndexOfName(Name);
  // A missing name and an entry with nothing after the separator give the same empty result;
  // IndexOfName tells them apart.
  return i < 0 ? String() : GetValueFromIndex(i);
}

String TStrings::GetValueFromIndex(Integer Index) const {
  if (Index < 0) return String();
  String s = Get(Index);
  size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValue(const String& Name, const String& Value) {
  Integer i = IndexOfName(Name);
  if (!Value.empty()) {
    String line = Name + FNameValueSeparator + Value;
    if (i < 0)
      Add(line);
    else
      Put(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

String TStrings::GetText() const {
  String result;
  for (Integer i = 0; i < GetCount(); ++i) {
    result += Get(i);
    result += "\r\n";
  }
  return result;
}

void TStrings::SetText(const String& Value) {
  TUpdateGuard update(this);
  Clear();
  size_t i = 0, n = Value.size();
  while (i < n) {
    size_t start = i;
    while (i < n && Value[i] != '\r' && Value[i] != '\n') ++i;
    Add(Value.substr(start, i - start));
    // CR and LF in this order are taken as one break, so "a\r\n\r\nb" gives "a", an empty entry
    // and "b". A break at the end adds no entry, which lets the output of GetText load back with
    // the same count.
    if (i < n && Value[i] == '\r') ++i;
    if (i < n && Value[i] == '\n') ++i;
  }
}

String TStrings::DelimitedText(char Delim, char Quote, bool Strict) const {
  Integer count = GetCount();
  // A lone empty entry is written as a pair of quotes, since otherwise it would look the same as
  // an empty list.
  if (count == 1 && Get(0).empty()) return String(2, Quote);
  String result;
  for (Integer i = 0; i < count; ++i) {
    String s = Get(i);
    bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      // The unsigned cast keeps bytes from 0x80 up, negative where char is signed, from being
      // taken for control characters.
      return c == Quote || c == Delim || (!Strict && static_cast<unsigned char>(c) <= ' ');
    });
    if (i > 0) result += Delim;
    result += quote ? AnsiQuotedStr(s, Quote) : s;
  }
  return result;
}

void TStrings::SetDelimitedText(const String& Value, char Delim, char Quote, bool Strict) {
  // The text ends at the first zero byte, as it always has.
  const size_t n = std::min(Value.size(), Value.find('\0'));
  // Past the end this yields 0, so looking one byte ahead needs no bounds check, and blank, which
  // excludes 0, stops there too.
  auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(Value[i]) : 0; };
  auto blank = [&](size_t i) { return at(i) >= 1 && at(i) <= ' '; };
  TUpdateGuard update(this);
  Clear();
  size_t p = 0;
  if (!Strict)
    while (blank(p)) ++p;
  while (p < n) {
    String s;
    if (at(p) == static_cast<unsigned char>(Quote)) {
      ++p;
      while (p < n) {
        if (at(p) == static_cast<unsigned char>(Quote)) {
          // A doubled quote inside a quoted entry stands for one quote character; a single one
          // closes the entry. If no closing quote comes, the entry runs to the end of the text.
          if (at(p + 1) == static_cast<unsigned char>(Quote)) {
            s += Quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += Value[p++];
      }
    } else {
      // Unless Strict, a blank ends an unquoted entry just as the delimiter does: "a b,c" gives
      // three entries, but two when Strict.
      size_t start = p;
      while (p < n && (Strict || at(p) > ' ') && at(p) != static_cast<unsigned char>(Delim)) ++p;
      s = Value.substr(start, p - start);
    }
    Add(s);
    if (!Strict)
      while (blank(p)) ++p;
    if (p < n && at(p) == static_cast<unsigned char>(Delim)) {
      // A delimiter as the last byte still has an empty entry after it, which the outer loop would
      // no longer reach: "a," gives "a" and an empty entry.
      if (p + 1 >= n) Add(String());
      do {
        ++p;
      } while (!Strict && blank(p));
    }
  }
}

String TStrings::GetDelimitedText() const { return DelimitedText(FDelimiter, FQuoteChar, FStrictDelimiter); }
void TStrings::SetDelimitedText(const String& Value) { SetDelimitedText(Value, FDelimiter, FQuoteChar, FStrictDelimiter); }
String TStrings::GetCommaText() const { return DelimitedText(',', '"', false); }
void TStrings::SetCommaText(const String& Value) { SetDelimitedText(Value, ',', '"', false); }

void TStrings::BeginUpdate() {
  // The state is reported before the count rises, because TStringList::Changing stays silent once
  // the count is above zero.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  // The count drops first so that Changed, called through SetUpdateState, sees zero and reports.
  // Inner levels of nested updates report nothing.
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromStream(TStream* Stream) {
  Int64 size = Stream->GetSize() - Stream->GetPosition();
  String text;
  if (size > 0) {
    // The text is read completely before SetText clears the list, so a failed read leaves the
    // entries as they were.
    text.resize(static_cast<size_t>(size));
    Stream->ReadBuffer(text.data(), size);
  }
  SetText(text);
}

void TStrings::SaveToStream(TStream* Stream) const {
  String text = GetText();
  Stream->WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

void TStrings::LoadFromFile(const String& FileName) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const String& FileName) const {
  TMemoryStream stream;
  // The text is assembled in memory before the file is created.
  SaveToStream(&stream);
  stream.SaveToFile(FileName);
}

int TStrings::CompareStrings(const String& S1, const String& S2) const { return AnsiCompareText(S1, S2); }

// ---------------------------------------------------------------- TStringList

TStringList::~TStringList() {
  // The handlers go first, so nothing an owned object's destructor does to this list can reach
  // them.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects)
    for (auto& item : FList) FreeObject(item.FObject);
}

void TStringList::Changed() {
  if (GetUpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (GetUpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

Integer TStringList::Add(const String& S) { return AddObject(S, nullptr); }

Integer TStringList::AddObject(const String& S, TObject* AObject) {
  // An unsorted list appends at this index and never checks for duplicates; on a sorted one Find
  // replaces it with the insertion place.
  Integer index = GetCount();
  if (FSorted && Find(S, index)) {
    // The object passed in is neither stored nor freed here, so it stays with the caller.
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::InsertItem(Integer Index, const String& S, TObject* AObject) {
  // The index is not checked here: callers pass one between 0 and the count and, on a sorted list,
  // the one Find gave.
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Insert(Integer Index, const String& S) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  InsertItem(Index, S, nullptr);
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> old;
  // The entries are moved out before objects are freed, so a destructor that looks at this list
  // finds it empty.
  old.swap(FList);
  if (FOwnsObjects)
    for (auto& item : old) FreeObject(item.FObject);
  Changed();
}

void TStringList::Delete(Integer Index) {
  CheckIndex(Index);
  Changing();
  // The pointer is saved because erase destroys the item; the object is freed once its entry is
  // gone.
  TObject* obj = FList[static_cast<size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects) FreeObject(obj);
  Changed();
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

void TStringList::ExchangeItems(Integer Index1, Integer Index2) {
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

Integer TStringList::IndexOf(const String& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  Integer index;
  return Find(S, index) ? index : -1;
}

bool TStringList::Find(const String& S, Integer& Index) const {
  Integer lo = 0, hi = GetCount();
  // Entries before lo compare less than S, those from hi on do not. In b d d f, a search for d
  // moves hi to 2 and then 1, then lo to 1: found at 1, the first d. A search for c also ends at
  // 1, as its insertion place.
  while (lo < hi) {
    Integer mid = lo + (hi - lo) / 2;
    if (CompareStrings(FList[static_cast<size_t>(mid)].FString, S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  return lo < GetCount() && CompareStrings(FList[static_cast<size_t>(lo)].FString, S) == 0;
}

void TStringList::QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare) {
  // The bounds checks on I and J keep an inconsistent comparer inside the list.
  do {
    // The comparer takes indexes, not strings, so the pivot is known by its index p.
    Integer i = L, j = R, p = L + (R - L) / 2;
    do {
      while (i < R && Compare(this, i, p) < 0) ++i;
      while (j > L && Compare(this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        // When a swap moves the pivot, p has to follow it, or later comparisons would use another
        // entry: with i = p = 2 and j = 4, the pivot is now at 4.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the loop goes on with the right part. Equal entries may change
    // their relative order.
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (L < R);
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, Integer a, Integer b) {
    return list->CompareStrings(list->FList[static_cast<size_t>(a)].FString, list->FList[static_cast<size_t>(b)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list is left alone, since a custom order would break the binary search in Find.
  if (FSorted || GetCount() <= 1) return;
  Changing();
  QuickSort(0, GetCount() - 1, Compare);
  Changed();
}

String TStringList::Get(Integer Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

void TStringList::Put(Integer Index, const String& S) {
  // A new string could belong elsewhere in the order, so a sorted list refuses it.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FString = S;
  Changed();
}

TObject* TStringList::GetObjects(Integer Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

void TStringList::SetObjects(Integer Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  // The previous object is not freed, even by an owning list; Move relies on this when it sets
  // nullptr before Delete.
  FList[static_cast<size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::SetCapacity(Integer Value) {
  if (Value > GetCapacity()) FList.reserve(static_cast<size_t>(Value));
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting comes before the flag is set, because CustomSort returns at once on a sorted list.
  // Duplicates already present stay.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The order depends on the comparison: sort again.
    FSorted = false;
    // The flag must be down during this call, or Sort would do nothing and Find would search by a
    // comparison the order doesn't follow.
    Sort();
    FSorted = true;
  }
}
