// The text index of a table (slot 31): its words kept current through the
// record edits, rebuilt and checked for whole-table work, and the word
// searches behind TEXTSEARCH, TEXTOCCURS and the filters that use the index.
#include <algorithm>
#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorIndexGuard.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Only strings and memo blobs carry words. The record methods below test each field of the index
// description with this and pass over other types, including blobs of another subtype.
bool IsTextField(const TFieldDesc& field) {
  return field.DataType == FIELD_TYPE_STRING ||
         (field.DataType == FIELD_TYPE_BLOB && field.SubType == FIELD_SUBTYPE_MEMO);
}

// The star marks a prefix search: "car*" stands for the words that begin with "car", and a lone
// "*" leaves an empty prefix that matches every word. The empty test comes first because back() on
// an empty string is undefined.
bool IsStarWord(const String& word) { return !word.empty() && word.back() == '*'; }

}  // namespace

// Zero and negative numbers are turned away before the slot's field list is searched, and a cursor
// without a table has no indexed fields.
bool TDataCursor::IsTextIndexedField(Integer field) const {
  if (!FTable || field <= 0) return false;
  const TIndexDesc& text = FTable->GetIndexDesc(TextIndexSlot);
  for (Integer i = 0; i < text.FieldCount; ++i)
    if (text.FieldNumbers[size_t(i)] == field) return true;
  return false;
}

// Splits text by the table's own settings, so the parameters must be loaded before the two
// character sets are read. The list gets the cursor's locale before it is filled, because later
// Find calls depend on it. Search text is split with wildcard on, stored text with it off;
// counting is on only where CountWord will read the totals. A negative length becomes 0 and a null
// text an empty string.
void TDataCursor::SplitTextWords(const String& tableName, const String& fieldName, bool wildcard, bool counting,
                                 TLocaleStringList& words, Integer length, const char* text) {
  LoadTextIndexParams();
  words.SetLocale(FLayout.Locale);
  TTextCharSet include, space;
  GetIncludeChars(include);
  GetSpaceChars(space);
  GetSession()->GetEngine()->SplitTextIndexWords(tableName, fieldName, wildcard, counting, include, space, &words,
                                                 std::max<Integer>(length, 0), text ? text : "");
}

namespace {

bool IsStopWord(TDataCursor& cursor, const String& word) {
  Integer index = 0;
  return cursor.GetStopWords().Find(word, index);
}

}  // namespace

// Gives the words under which a stored text is keyed. Adding, deleting and checking all go through
// here, and UpdateTextWords repeats the same two steps, because a key can be found again only if
// filter and split give the same words each time.
void TDataCursor::IndexedTextWords(const String& fieldName, Integer length, const char* text,
                                   TLocaleStringList& words) {
  Integer filteredLength = length;
  // Has to outlive the split below, since the filter may hand back a pointer into this string
  // rather than the original text.
  String filtered;
  const char* source =
      GetSession()->GetEngine()->DoTextIndexFilter(FOptions.TableName, fieldName, text, length, filteredLength,
                                                   filtered);
  SplitTextWords(FOptions.TableName, fieldName, false, false, words, filteredLength, source);
}

// Inserts one entry per word that is not a stop word. The record identifier is part of the key, so
// the same word in two records gives two different keys, while the physical record number is
// stored as the entry's pointer for the searches to read.
void TDataCursor::AddTextWords(SmallInt field, const String& fieldName, Integer physicalRecord, Integer recordId,
                               Integer length, const char* text) {
  TLocaleStringList words;
  IndexedTextWords(fieldName, length, text, words);
  // The cursor has to be on the text index slot while the tree is worked on; the guard holds that
  // for the scope.
  TCursorIndexGuard select(*this, TextIndexSlot);
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  for (Integer i = 0; i < words.GetCount(); ++i) {
    if (IsStopWord(*this, words[i])) continue;
    FKeys.BuildTextKey(Word(field), words[i], recordId, key.data());
    tree.InsertKey(key.data(), physicalRecord);
  }
}

// Takes out the entries of a text. The text must be the one the index was built from and recordId
// the one it was stored under, or the keys built here match nothing.
void TDataCursor::DeleteTextWords(SmallInt field, const String& fieldName, Integer recordId, Integer length,
                                  const char* text) {
  TLocaleStringList words;
  IndexedTextWords(fieldName, length, text, words);
  TCursorIndexGuard select(*this, TextIndexSlot);
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  for (Integer i = 0; i < words.GetCount(); ++i) {
    FKeys.BuildTextKey(Word(field), words[i], recordId, key.data());
    // Stop words are not filtered out here, as they never got an entry; looking for the key first
    // skips them and any other word that has none.
    if (tree.FindKeyEntry(key.data())) tree.DeleteKey(key.data());
  }
}

// Changes only the entries that differ between two versions of a text. Going from "red car" to
// "blue car" deletes "red", inserts "blue" and leaves "car" alone. The result is true only if an
// entry was really deleted or inserted, so a change that touches nothing but stop words without
// entries returns false.
bool TDataCursor::UpdateTextWords(SmallInt field, const String& fieldName, Integer physicalRecord,
                                  Integer oldRecordId, Integer newRecordId, Integer oldLength, const char* oldText,
                                  Integer newLength, const char* newText) {
  TDataEngine& engine = *GetSession()->GetEngine();
  Integer oldFilteredLength = oldLength, newFilteredLength = newLength;
  // Each version needs its own filter buffer, because both filtered texts are in use at the same
  // time.
  String oldFiltered, newFiltered;
  const char* oldSource =
      engine.DoTextIndexFilter(FOptions.TableName, fieldName, oldText, oldLength, oldFilteredLength, oldFiltered);
  const char* newSource =
      engine.DoTextIndexFilter(FOptions.TableName, fieldName, newText, newLength, newFilteredLength, newFiltered);
  TLocaleStringList before, after;
  SplitTextWords(FOptions.TableName, fieldName, false, false, before, oldFilteredLength, oldSource);
  SplitTextWords(FOptions.TableName, fieldName, false, false, after, newFilteredLength, newSource);
  std::vector<String> removed, added;
  for (Integer i = 0; i < before.GetCount(); ++i) {
    Integer at = 0;
    // The identifier is part of each key, so when it changes every old word has to go and every
    // new word has to come back, even if the text is the same.
    if (oldRecordId != newRecordId || !after.Find(before[i], at)) removed.push_back(before[i]);
  }
  for (Integer i = 0; i < after.GetCount(); ++i) {
    Integer at = 0;
    if (oldRecordId != newRecordId || !before.Find(after[i], at)) added.push_back(after[i]);
  }
  // With no difference in words the index is left without being selected or read.
  if (removed.empty() && added.empty()) return false;
  TCursorIndexGuard select(*this, TextIndexSlot);
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  bool changed = false;
  for (const String& word : removed) {
    // The old words were keyed with the identifier they were stored under.
    FKeys.BuildTextKey(Word(field), word, oldRecordId, key.data());
    // A removed word may have been a stop word with no entry, and that must not count as a change.
    if (!tree.FindKeyEntry(key.data())) continue;
    tree.DeleteKey(key.data());
    changed = true;
  }
  for (const String& word : added) {
    if (IsStopWord(*this, word)) continue;
    FKeys.BuildTextKey(Word(field), word, newRecordId, key.data());
    tree.InsertKey(key.data(), physicalRecord);
    changed = true;
  }
  return changed;
}

// Tells whether each word of the text that is not a stop word has its entry. The check goes one
// way: it starts from the text, so entries in the index that belong to no word of the text are not
// noticed.
bool TDataCursor::CheckTextWords(SmallInt field, const String& fieldName, Integer physicalRecord, Integer recordId,
                                 Integer length, const char* text) {
  TLocaleStringList words;
  IndexedTextWords(fieldName, length, text, words);
  TCursorIndexGuard select(*this, TextIndexSlot);
  TIndexFile& file = *FTable->GetIndexFile();
  TIndexTree tree(*this, file, this);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  for (Integer i = 0; i < words.GetCount(); ++i) {
    if (IsStopWord(*this, words[i])) continue;
    FKeys.BuildTextKey(Word(field), words[i], recordId, key.data());
    TPageRef leaf(file);
    Integer entry = 0;
    Integer ordinal = 0;
    if (!FindNearest(key.data(), leaf, entry, ordinal)) return false;
    // FindNearest may stop on a neighbouring entry when the key is absent, so the full key has to
    // be compared. The pointer is compared too, because an entry with the right key could still
    // lead to another physical record.
    if (CompareKeys(leaf->GetEntryKey(entry), key.data(), TextIndexKeyLength) != 0 ||
        leaf->GetEntryPointer(entry) != physicalRecord)
      return false;
  }
  return true;
}

// --- record level ----------------------------------------------------------------------------------------

namespace {

// The text of one indexed field of a record: a string's value, or a memo's buffer
// (its current contents, or the contents it was opened with).
struct TFieldText {
  bool present = false;
  String text;
};

}  // namespace

// Indexes a new record. Strings are read from the record itself, while memo text comes from the
// cursor's open blob buffers. The identifier and the physical number are both taken from the
// record, so they must be set in it before this call.
void TDataCursor::TextIndexAddRecord(const Byte* record) {
  if (!FTable) return;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer physical = ::GetRecordLink(record);
  const Integer recordId = ::GetRecordID(record);
  for (Integer i = 0; i < desc.FieldCount; ++i) {
    const TFieldDesc* field = TableFieldByNumber(desc.FieldNumbers[size_t(i)]);
    if (!field || !IsTextField(*field)) continue;
    if (field->DataType == FIELD_TYPE_STRING) {
      // A null string has no text and so gets no entries.
      if (IsFieldNull(*field, record)) continue;
      const String text = GetStringField(*field, record);
      AddTextWords(field->FieldNo, field->FieldName, physical, recordId, Integer(text.size()), text.c_str());
      continue;
    }
    // The record holds only a reference to the memo, one byte past the field's offset.
    // FindBlobIndex turns it into a position in FOpenBlobs, negative when the memo is not open;
    // such a memo, or one not modified, adds nothing here.
    const Integer position = FindBlobIndex(LoadI32(record + field->Offset + 1));
    if (position < 0 || !FOpenBlobs[size_t(position)]->Modified) continue;
    const TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
    const String text(blob.Data.begin(), blob.Data.end());
    AddTextWords(field->FieldNo, field->FieldName, physical, recordId, Integer(text.size()), text.c_str());
  }
}

// Brings the index from the old state of a record to the new one, field by field, and returns true
// if an entry changed in at least one field. Old keys use the old record's identifier, new ones
// the new record's.
bool TDataCursor::TextIndexUpdateRecord(const Byte* newRecord, const Byte* oldRecord) {
  if (!FTable) return false;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer physical = ::GetRecordLink(newRecord);
  const Integer oldId = ::GetRecordID(oldRecord);
  const Integer newId = ::GetRecordID(newRecord);
  bool changed = false;
  for (Integer i = 0; i < desc.FieldCount; ++i) {
    const TFieldDesc* field = TableFieldByNumber(desc.FieldNumbers[size_t(i)]);
    if (!field || !IsTextField(*field)) continue;
    if (field->DataType == FIELD_TYPE_STRING) {
      const bool oldNull = IsFieldNull(*field, oldRecord);
      const bool newNull = IsFieldNull(*field, newRecord);
      if (oldNull && newNull) continue;
      // A null counts as empty text, so going from null to "red car" only adds words and going
      // back only removes them. Fields that are null on both sides were already skipped.
      const String before = oldNull ? String() : GetStringField(*field, oldRecord);
      const String after = newNull ? String() : GetStringField(*field, newRecord);
      // The call stands to the left of || on purpose: written the other way round, a field that
      // changed would keep the later fields from being updated at all.
      changed = UpdateTextWords(field->FieldNo, field->FieldName, physical, oldId, newId, Integer(before.size()),
                                before.c_str(), Integer(after.size()), after.c_str()) ||
                changed;
      continue;
    }
    const Integer position = FindBlobIndex(LoadI32(newRecord + field->Offset + 1));
    if (position < 0 || !FOpenBlobs[size_t(position)]->Modified) continue;
    const TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
    // The buffer keeps both versions of a memo. Original gives the words to take out and Data the
    // words to put in, so Original must still hold the old contents when this runs.
    const String before(blob.Original.begin(), blob.Original.end());
    const String after(blob.Data.begin(), blob.Data.end());
    changed = UpdateTextWords(field->FieldNo, field->FieldName, physical, oldId, newId, Integer(before.size()),
                              before.c_str(), Integer(after.size()), after.c_str()) ||
              changed;
  }
  return changed;
}

// Removes a record's words during an edit. For a modified memo, TextIndexDeleteStoredRecord
// differs in that it reads the memo's value through the cursor, not from the open buffer's
// Original.
void TDataCursor::TextIndexDeleteRecord(const Byte* record) {
  if (!FTable) return;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer recordId = ::GetRecordID(record);
  for (Integer i = 0; i < desc.FieldCount; ++i) {
    const TFieldDesc* field = TableFieldByNumber(desc.FieldNumbers[size_t(i)]);
    if (!field || !IsTextField(*field)) continue;
    if (field->DataType == FIELD_TYPE_STRING) {
      if (IsFieldNull(*field, record)) continue;
      const String text = GetStringField(*field, record);
      DeleteTextWords(field->FieldNo, field->FieldName, recordId, Integer(text.size()), text.c_str());
      continue;
    }
    const Integer position = FindBlobIndex(LoadI32(record + field->Offset + 1));
    if (position < 0 || !FOpenBlobs[size_t(position)]->Modified) continue;
    const TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
    // The entries were made from the contents before the edit, so the words must come from
    // Original; those of Data may never have been indexed.
    const String text(blob.Original.begin(), blob.Original.end());
    DeleteTextWords(field->FieldNo, field->FieldName, recordId, Integer(text.size()), text.c_str());
  }
}

namespace {

// Runs body on the text of every indexed field, memos read whole; false stops.
template <class Body>
bool ForEachStoredText(TDataCursor& cursor, const TIndexDesc& desc, const Byte* record,
                       const std::function<const TFieldDesc*(SmallInt)>& fieldOf, Body body) {
  for (Integer i = 0; i < desc.FieldCount; ++i) {
    const TFieldDesc* field = fieldOf(desc.FieldNumbers[size_t(i)]);
    if (!field || !IsTextField(*field) || IsFieldNull(*field, record)) continue;
    TExpToken column;
    column.FieldNumber = field->FieldNo;
    // Reading the value the way an expression does covers strings and memos alike, whether or not
    // the memo is open or modified, which the whole-table callers need.
    TDataCursor::FieldValueForExpression(&cursor, record, &column);
    const String text = column.GetValueText();
    if (!body(*field, text)) return false;
  }
  return true;
}

}  // namespace

// Adds the entries of one stored record, memos included. It removes nothing, so it is meant for an
// index that does not yet hold this record's words.
void TDataCursor::TextIndexRebuildRecord(const Byte* record) {
  if (!FTable) return;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer physical = ::GetRecordLink(record);
  const Integer recordId = ::GetRecordID(record);
  ForEachStoredText(*this, desc, record, [this](SmallInt n) { return TableFieldByNumber(n); },
                    [&](const TFieldDesc& field, const String& text) {
                      AddTextWords(field.FieldNo, field.FieldName, physical, recordId, Integer(text.size()),
                                   text.c_str());
                      return true;
                    });
}

// True when each indexed field passes CheckTextWords; the first failing field ends the walk. A
// record whose indexed fields are all null passes, as does a cursor without a table.
bool TDataCursor::TextIndexCheckRecord(const Byte* record) {
  if (!FTable) return true;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer physical = ::GetRecordLink(record);
  const Integer recordId = ::GetRecordID(record);
  return ForEachStoredText(*this, desc, record, [this](SmallInt n) { return TableFieldByNumber(n); },
                           [&](const TFieldDesc& field, const String& text) {
                             return CheckTextWords(field.FieldNo, field.FieldName, physical, recordId,
                                                   Integer(text.size()), text.c_str());
                           });
}

// --- searches ----------------------------------------------------------------------------------------------

namespace {

// The occurrences of one search word in a counted word list.
Integer CountWord(Cardinal locale, const TLocaleStringList& words, const String& search) {
  Integer total = 0;
  if (IsStarWord(search)) {
    const String prefix = search.substr(0, search.size() - 1);
    for (Integer i = 0; i < words.GetCount(); ++i)
      if (prefix.empty() || LocaleCompareText(locale, words[i], prefix, Integer(prefix.size()), true) == 0)
        total += std::max<Integer>(TextWordValue(words.Objects(i)), 1);
    return total;
  }
  Integer at = 0;
  // A word that is found counts at least 1, even if no count was stored with it. TextSearch relies
  // on this, since it reads 0 as absent.
  if (words.Find(search, at)) total = std::max<Integer>(TextWordValue(words.Objects(at)), 1);
  return total;
}

}  // namespace

// Splits a column value for a direct search, with counts. A null text skips the filter and gives a
// list without words from the record.
void TDataCursor::RecordTextWords(const String& columnName, Integer length, const char* text,
                                  TLocaleStringList& words) {
  // The record's text is seen as the index saw it: through the engine's text filter hook.
  Integer filteredLength = length;
  String filtered;
  const char* source = text == nullptr ? text
                                       : GetSession()->GetEngine()->DoTextIndexFilter(
                                             FOptions.TableName, columnName, text, length, filteredLength, filtered);
  SplitTextWords(FOptions.TableName, columnName, false, true, words, text == nullptr ? 0 : filteredLength, source);
}

// Searches one column value without the index. Every word of the search text must occur, stop
// words aside, so "red car" fails on a text that has only "car".
bool TDataCursor::TextSearch(SmallInt fieldNumber, const String& columnName, Integer columnSize,
                             const Byte* columnValue, const String& searchText) {
  (void)fieldNumber;
  const char* text = reinterpret_cast<const char*>(columnValue);
  // The value may fill its column with no closing zero, so the length is bounded: "red" in a
  // column of 20 gives 3, and 20 characters without a zero give 20.
  const Integer length = text ? Integer(strnlen(text, size_t(std::max<Integer>(columnSize, 0)))) : 0;
  TLocaleStringList have, wanted;
  RecordTextWords(columnName, length, text, have);
  SplitTextWords(FOptions.TableName, columnName, true, false, wanted, Integer(searchText.size()), searchText.c_str());
  bool any = false;
  for (Integer i = 0; i < wanted.GetCount(); ++i) {
    const String& word = wanted[i];
    // A stop word is never in the index, so demanding it would make the two ways of searching
    // disagree. A star word is a prefix rather than a whole word and is kept.
    if (!IsStarWord(word) && IsStopWord(*this, word)) continue;
    any = true;
    if (CountWord(FLayout.Locale, have, word) == 0) return false;
  }
  // A search text made up only of stop words, or of nothing, matches no record; ScanTextSearch
  // likewise leaves its bitmap empty.
  return any;
}

// Adds up the occurrences of the search words. Unlike in TextSearch, a missing word does not rule
// the text out: with "red" twice and no "car", "red car" gives 2.
Integer TDataCursor::TextOccurs(SmallInt fieldNumber, const String& columnName, Integer columnLength,
                                const Byte* columnValue, const String& searchText) {
  (void)fieldNumber;
  const char* text = reinterpret_cast<const char*>(columnValue);
  TLocaleStringList have, wanted;
  RecordTextWords(columnName, text ? columnLength : 0, text, have);
  SplitTextWords(FOptions.TableName, columnName, true, false, wanted, Integer(searchText.size()), searchText.c_str());
  Integer total = 0;
  for (Integer i = 0; i < wanted.GetCount(); ++i) {
    const String& word = wanted[i];
    if (IsStopWord(*this, word)) continue;
    total += CountWord(FLayout.Locale, have, word);
  }
  return total;
}

// Walks the index entries of one search word, counts them and, if a bitmap is given, marks their
// records. The caller must already have selected the text index slot. For a star word one record
// can count more than once: a record with both "car" and "cart" gives 2 for "car*" but sets a
// single bit.
Integer TDataCursor::WalkTextWord(SmallInt field, const String& word, TRecordsBitmap* bitmap) {
  const bool prefix = IsStarWord(word);
  String stem = prefix ? word.substr(0, word.size() - 1) : word;
  // Keys hold a limited number of characters and a closing zero, so a longer search word is cut to
  // what the key can hold before it is compared.
  if (stem.size() > size_t(TextKeyWordSize - 1)) stem.resize(size_t(TextKeyWordSize - 1));
  std::vector<Byte> start(size_t(KeyBufferSize), 0);
  FKeys.BuildTextKey(Word(field), stem, 0, start.data());
  // Clears the identifier part so that the walk starts from the word itself and not from the entry
  // of one particular record.
  std::fill(start.begin() + TextKeyRecordIdOffset, start.begin() + TextIndexKeyLength, Byte(0));
  // The word is read back from the finished key, so stored words are compared with it in the form
  // BuildTextKey gives them.
  const String upper(reinterpret_cast<const char*>(start.data() + TextKeyWordOffset));
  TIndexFile& file = *FTable->GetIndexFile();
  for (Integer attempt = 0; attempt < 64; ++attempt) {
    // Each attempt starts from nothing, so marks from a walk that was broken off by a change do
    // not stay behind.
    if (bitmap) bitmap->ClearAll();
    TPageRef leaf(file);
    Integer entry = 0;
    Integer ordinal = 0;
    if (!FindNearest(start.data(), leaf, entry, ordinal)) return 0;
    Integer count = 0;
    bool restart = false;
    for (;;) {
      const Byte* key = leaf->GetEntryKey(entry);
      // The bytes ahead of the word differ once the walk leaves this field, and the words of
      // another field must not be counted.
      if (std::memcmp(key, start.data(), size_t(TextKeyWordOffset)) != 0) break;
      const String keyed(reinterpret_cast<const char*>(key + TextKeyWordOffset),
                         strnlen(reinterpret_cast<const char*>(key + TextKeyWordOffset), size_t(TextKeyWordSize)));
      // For "car" the entry "car" gives 0 and "cart" ends the walk. For "car*" both give 0 and
      // "cat" ends it, because only the first three characters are compared. An empty prefix
      // accepts all entries of the field.
      const int order = !prefix       ? LocaleCompareText(FLayout.Locale, keyed, upper, 0, true)
                        : upper.empty() ? 0
                                        : LocaleCompareText(FLayout.Locale, keyed, upper, Integer(upper.size()), true);
      if (order > 0) break;
      if (order == 0) {
        ++count;
        const Integer record = leaf->GetEntryPointer(entry);
        // Record numbers run from 1 to the bitmap's size. An entry outside that range is still
        // counted but sets no bit.
        if (bitmap && record >= 1 && Cardinal(record) <= bitmap->GetCount()) bitmap->Include(Cardinal(record));
      }
      const TStep step = StepEntry(leaf, entry, true);
      if (step == TStep::End) break;
      // The table changed under the walk, so the position can no longer be relied on and the
      // search starts again from the root key.
      if (step == TStep::Changed) {
        restart = true;
        break;
      }
    }
    if (!restart) return count;
  }
  RaiseIndexCorrupt();
}

// Estimates the hits of a search from the index alone. All words must occur, so the rarest sets
// the limit: counts of 120, 8 and 40 give 8. The value -1 means no word has been counted yet and
// becomes 0 if none is left.
Integer TDataCursor::EstimateTextSearch(SmallInt field, const String& columnName, Integer length, const char* text) {
  TLocaleStringList words;
  SplitTextWords(FOptions.TableName, columnName, true, false, words, length, text);
  TCursorIndexGuard select(*this, TextIndexSlot);
  Integer best = -1;
  for (Integer i = 0; i < words.GetCount(); ++i) {
    if (!IsStarWord(words[i]) && IsStopWord(*this, words[i])) continue;
    const Integer count = WalkTextWord(field, words[i], nullptr);
    if (best < 0 || count < best) best = count;
  }
  return std::max<Integer>(best, 0);
}

// Fills the bitmap with the records that contain all the search words, by intersecting one set per
// word. It stays empty when no word is left after the stop words.
void TDataCursor::ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                                 const String& columnName) {
  bitmap.ClearAll();
  TLocaleStringList words;
  SplitTextWords(FOptions.TableName, columnName, true, false, words, length, text);
  TCursorIndexGuard select(*this, TextIndexSlot);
  TRecordsBitmap work(bitmap.GetCount());
  bool first = true;
  for (Integer i = 0; i < words.GetCount(); ++i) {
    if (!IsStarWord(words[i]) && IsStopWord(*this, words[i])) continue;
    // The first word goes straight into the result, because intersecting with the cleared bitmap
    // would always give nothing. Later words use the work bitmap, which WalkTextWord clears each
    // time.
    WalkTextWord(field, words[i], first ? &bitmap : &work);
    if (!first) bitmap.AndWith(work);
    first = false;
  }
}

// Removes the words of a record as they are read through the cursor, whether or not its memos are
// open for editing. It must run while the record's memos can still be read.
void TDataCursor::TextIndexDeleteStoredRecord(const Byte* record) {
  if (!FTable) return;
  const TIndexDesc& desc = FTable->GetIndexDesc(TextIndexSlot);
  const Integer recordId = ::GetRecordID(record);
  ForEachStoredText(*this, desc, record, [this](SmallInt n) { return TableFieldByNumber(n); },
                    [&](const TFieldDesc& field, const String& text) {
                      DeleteTextWords(field.FieldNo, field.FieldName, recordId, Integer(text.size()), text.c_str());
                      return true;
                    });
}
