/*
 * Turns records into byte strings that sort in the order of the cursor's current index, and
 * compares, widens and measures such keys. SetKeyIndex works out the layout once, as one offset
 * per field plus a few flags, and the other routines read it, so the index has to be selected
 * before its keys are built or compared. A field's part is a not-null byte followed by its value
 * bytes, and a non-unique index adds the RecordID after the last part. Physical order and the text
 * index have fixed layouts of their own, which is why most routines branch on them first. BuildKey
 * takes no account of descending fields; comparing, padding and the end keys reverse them instead.
 */
#include "engine/cursor/Keys.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/text/Collation.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/NumberKeys.h"
#include "engine/core/text/LocaleCompare.h"
#include "platform/rtl/ByteIO.h"

namespace detail {
namespace {

// The key's text collation: string sort, accents ignored, case counting.
int CompareKeyText(Cardinal locale, const Byte* a, const Byte* b, Integer count) {
  if (count <= 0) return 0;
  // Without a locale the text compares as plain bytes, which is what lets CompareKeys skip the
  // walk over the fields.
  if (locale == 0) return CompareKeyBytes(a, b, count);
  const std::string_view sa(reinterpret_cast<const char*>(a), static_cast<size_t>(count));
  const std::string_view sb(reinterpret_cast<const char*>(b), static_cast<size_t>(count));
  return CollateCompare(locale, CollateStringSort | CollateIgnoreNonSpace, sa, sb);
}

// An empty or reversed range writes nothing, so callers can pass a start that already lies past
// the end.
void Fill(Byte* key, Integer from, Integer to, Byte value) {
  if (to > from) std::memset(key + from, value, static_cast<size_t>(to - from));
}

// A number's key part straight from its slot, as every record source reads a number's slot;
// false for the other types. Every write builds its keys through here.
bool NumberKeyPart(const TFieldDesc& field, const Byte* record, Byte* part) {
  if (!IsNumberKeyType(field.DataType)) return false;
  // A NULL number returns true with part untouched: the caller must have zeroed the key, since the
  // zero not-null byte is what marks the NULL.
  const Byte* value = record + field.Offset;
  // The system fields have no not-null byte.
  if (field.FieldNo >= 0 && *value++ == 0) return true;
  part[0] = 1;
  NumberValueToKey(field.DataType, value, part + 1);
  return true;
}

}  // namespace
}  // namespace detail

// Fills the character order with the identity table, so padding and stepping have a valid order
// before any locale is set.
TDataCursorKeys::TDataCursorKeys() { SetKeyLocale(0, nullptr); }

bool TDataCursorKeys::SetKeyIndex(Integer indexNo, const TIndexDesc& desc,
                                  const std::function<const TFieldDesc*(SmallInt)>& fieldByNumber) {
  // Cursors switch index several times per edit: the description is rewritten in place,
  // touching only the fields the index has, instead of being built and copied whole.
  const size_t oldFields = IsPhysicalOrder() ? 0 : std::min<size_t>(FIndex.FieldCount, MaxIndexKeyFields);
  // The cursor counts as being in physical order while the description is rewritten; indexNo is
  // stored only after the last check has passed.
  FIndexNo = PhysicalOrderIndex;
  auto fail = [this] {
    SetPhysicalOrder();
    return false;
  };
  if (indexNo < 0 || indexNo > TextIndexSlot) return fail();
  TCursorIndexInfo& info = FIndex;
  info.IndexName = desc.IndexName;
  info.KeySize = desc.KeyLength;
  info.FieldCount = desc.FieldCount;
  info.FieldNumbers = desc.FieldNumbers;
  info.FieldDescending = desc.FieldDescending;
  info.Unique = desc.Unique;
  info.CaseInsensitive = desc.CaseInsensitive;
  info.Compression = desc.Compression;
  info.Descending = desc.Descending;
  info.NoKeyStatistics = desc.NoKeyStatistics;
  const size_t fields = std::min<size_t>(info.FieldCount, MaxIndexKeyFields);
  // Entries the former index used beyond the new field count are cleared here. Going from 5 fields
  // to 2 clears Fields[2..4] and FOffsets[3..5]; the offsets reach one further because they also
  // hold the end of the last field.
  if (oldFields > fields) {
    std::fill(info.Fields.begin() + std::ptrdiff_t(fields), info.Fields.begin() + std::ptrdiff_t(oldFields), nullptr);
    std::fill(FOffsets.begin() + std::ptrdiff_t(fields) + 1, FOffsets.begin() + std::ptrdiff_t(oldFields) + 1, 0);
  }

  // BuildKey tests this flag before it looks at the kind of index, so a value left from an integer
  // index would send a text index down the integer path, where its field descriptors may be null.
  FIntegersOnly = false;
  if (indexNo == TextIndexSlot) {
    // The layout is fixed; the fields only name what the words come from.
    info.KeySize = TextIndexKeyLength;
    info.FieldDescending.fill(false);
    for (size_t i = 0; i < fields; ++i)
      info.Fields[i] = fieldByNumber ? fieldByNumber(info.FieldNumbers[i]) : nullptr;
    std::fill(FOffsets.begin(), FOffsets.begin() + std::ptrdiff_t(fields) + 1, 0);
  } else {
    if (info.FieldCount == 0 || info.FieldCount > MaxIndexKeyFields || !fieldByNumber) return fail();
    Integer total = 0;
    for (size_t i = 0; i < fields; ++i) {
      const TFieldDesc* field = fieldByNumber(info.FieldNumbers[i]);
      if (!field) return fail();
      // Only the pointer is kept, so the table's descriptors must outlive the selection of this
      // index.
      info.Fields[i] = field;
      FOffsets[i] = total;
      // The extra byte is the not-null byte. Two fields of key size 4 start at 0 and 5 and end at
      // 10.
      total += FieldKeySize(*field) + 1;
    }
    FOffsets[fields] = total;
    FAllAscending = std::none_of(info.FieldDescending.begin(), info.FieldDescending.begin() + std::ptrdiff_t(fields),
                                 [](bool d) { return d; });
    FHasStringField = std::any_of(info.Fields.begin(), info.Fields.begin() + std::ptrdiff_t(fields),
                                  [](const TFieldDesc* f) { return f->DataType == FIELD_TYPE_STRING; });
    FIntegersOnly = true;
    for (size_t i = 0; i < fields; ++i)
      FIntegersOnly = FIntegersOnly && info.Fields[i]->DataType == FIELD_TYPE_INTEGER &&
                      info.Fields[i]->PhysicalSize == 4 && FOffsets[i + 1] - FOffsets[i] == 5;
    // The RecordID counts toward the space needed but not toward FOffsets[fields], which was
    // stored above and stays the place where the RecordID begins. The two fields of size 4 then
    // need 14 bytes.
    if (!info.Unique) total += 4;
    // A descriptor whose fields overrun its key would make every key routine
    // write past the key; such an index is not used.
    if (total > info.KeySize || info.KeySize > KeyBufferSize) return fail();
  }
  FIndexNo = indexNo;
  return true;
}

void TDataCursorKeys::SetPhysicalOrder() {
  // Reset in place, the per-field arrays only as far as the index used them (SetKeyIndex sets
  // no more): an edit switches to each index and back for every record it changes, and the
  // arrays are sized for the widest key.
  const size_t used = std::min<size_t>(FIndex.FieldCount, MaxIndexKeyFields);
  // FieldCount has to be read before it is zeroed below, as it tells how many array entries to
  // clear. It is capped because a rejected description can hold a count larger than the arrays.
  FIndexNo = PhysicalOrderIndex;
  FIndex.IndexName.clear();
  FIndex.KeySize = 0;
  FIndex.FieldCount = 0;
  FIndex.FieldNumbers.fill(0);
  FIndex.FieldDescending.fill(false);
  FIndex.Unique = FIndex.CaseInsensitive = FIndex.Descending = FIndex.NoKeyStatistics = false;
  FIndex.Compression = INDEX_COMPRESS_NONE;
  std::fill_n(FIndex.Fields.begin(), used, nullptr);
  std::fill_n(FOffsets.begin(), used + 1, 0);
  FAllAscending = FHasStringField = FIntegersOnly = false;
}

// The order table is copied, so the caller's 256 bytes need not stay alive. It serves padding and
// stepping; comparing goes by the locale itself.
void TDataCursorKeys::SetKeyLocale(Cardinal locale, const Byte* charOrder) {
  FLocale = locale;
  if (charOrder) {
    std::memcpy(FCharOrder.data(), charOrder, FCharOrder.size());
  } else {
    for (size_t k = 0; k < FCharOrder.size(); ++k) FCharOrder[k] = static_cast<Byte>(k);
  }
}

Integer TDataCursorKeys::GetKeySize() const { return IsPhysicalOrder() ? PhysicalKeySize : FIndex.KeySize; }

// An index at or past the field count gives the end of the fields, a negative one gives 0.
Integer TDataCursorKeys::GetKeyFieldOffset(Integer i) const {
  if (i < 0) return 0;
  return FOffsets[size_t(std::min<Integer>(i, FIndex.FieldCount))];
}

Integer TDataCursorKeys::GetKeyFieldSize(Integer i) const {
  if (i < 0 || i >= FIndex.FieldCount || IsTextIndex()) return 0;
  return FOffsets[size_t(i) + 1] - FOffsets[size_t(i)] - 1;
}

Integer TDataCursorKeys::GetKeyFieldsSize() const {
  if (IsPhysicalOrder()) return PhysicalKeySize;
  if (IsTextIndex()) return TextIndexKeyLength;
  return FOffsets[FIndex.FieldCount];
}

// A slot is a not-null byte followed by the value; system fields have the value alone. For a NULL,
// value is left unwritten.
bool TDataCursorKeys::ReadSlotValue(const TFieldDesc& field, const Byte* record, Byte* value) {
  if (field.FieldNo < 0) {
    std::memcpy(value, record + field.Offset, field.PhysicalSize);
    return true;
  }
  if (record[field.Offset] == 0) return false;
  std::memcpy(value, record + field.Offset + 1, field.PhysicalSize);
  return true;
}

// Integer-only indexes take a short path that writes each key byte once; the others clear the key
// first and then fill in the parts that are not NULL. The key buffer must hold GetKeySize() bytes.
void TDataCursorKeys::BuildKey(const Byte* record, Byte* key) const {
  const Integer size = GetKeySize();
  if (FIntegersOnly) {
    // What IntegerToKey makes, without a call or a clear of the whole key per part.
    for (Integer i = 0; i < FIndex.FieldCount; ++i) {
      const TFieldDesc& field = *FIndex.Fields[size_t(i)];
      Byte* part = key + FOffsets[size_t(i)];
      const Byte* value = record + field.Offset;
      // The system fields have no not-null byte.
      if (field.FieldNo >= 0 && *value++ == 0) {
        // With a zero not-null byte a NULL sorts before any value, whose part starts with 1. The
        // value bytes are cleared too, so that all NULLs give equal keys.
        std::memset(part, 0, 5);
        continue;
      }
      // Flipping the sign bit and storing the high byte first makes signed numbers sort as plain
      // bytes: -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
      const uint32_t bits = LoadU32(value) ^ 0x80000000u;
      part[0] = 1;
      part[1] = Byte(bits >> 24);
      part[2] = Byte(bits >> 16);
      part[3] = Byte(bits >> 8);
      part[4] = Byte(bits);
    }
    const Integer end = FOffsets[size_t(FIndex.FieldCount)];
    // This path did not clear the key, so the bytes after the fields are zeroed here, before the
    // RecordID is written over their start.
    if (size > end) std::memset(key + end, 0, size_t(size - end));
    if (!FIndex.Unique) IntegerToKey(LoadI32(record + 5), key + end);
    return;
  }
  // NULL fields are skipped below without a write and rely on this clear for their zero not-null
  // byte.
  std::memset(key, 0, static_cast<size_t>(size));
  if (IsPhysicalOrder()) {
    std::memcpy(key, record + 1, PhysicalKeySize);
    return;
  }
  if (IsTextIndex()) return;  // text keys are made per word
  // Cleared field by field: a whole clear per key costs more than the key.
  std::array<Byte, KeyBufferSize + 64> value;
  for (Integer i = 0; i < FIndex.FieldCount; ++i) {
    const TFieldDesc& field = *FIndex.Fields[size_t(i)];
    Byte* part = key + FOffsets[size_t(i)];
    if (detail::NumberKeyPart(field, record, part)) continue;
    // A value wider than the local buffer is not read; its part stays zero, like a NULL.
    if (field.PhysicalSize > KeyBufferSize) continue;
    // The conversions to key bytes read a whole BCD, or a text up to its terminator.
    std::memset(value.data(), 0, size_t(field.PhysicalSize) + 64);
    bool hasValue = FSource ? FSource->GetTableFieldValue(field, record, value.data())
                            : ReadSlotValue(field, record, value.data());
    // An empty text is NULL, whichever way the record came to hold it.
    if (hasValue && field.DataType == FIELD_TYPE_STRING && field.PhysicalSize > 0 && value[0] == 0)
      hasValue = false;
    if (!hasValue) continue;
    part[0] = 1;
    FieldValueToKey(field, value.data(), part, FLocale, FIndex.CaseInsensitive);
  }
  // The RecordID, read at offset 5 of the record, keeps the keys of rows with equal field values
  // apart.
  if (!FIndex.Unique) IntegerToKey(LoadI32(record + 5), key + FOffsets[FIndex.FieldCount]);
}

// System fields have negative numbers. Any of them but the RecordID, or a second RecordID, gives
// false, and idPart may already be set by then, so it counts only when the answer is true. With a
// 5-byte part before the RecordID, idPart is 5, the offset of its not-null byte.
bool TDataCursorKeys::RowKeyHolds(Integer& idPart) const {
  idPart = -1;
  if (IsPhysicalOrder() || IsTextIndex() || !FIndex.Unique) return false;
  for (Integer i = 0; i < FIndex.FieldCount; ++i) {
    const SmallInt number = FIndex.Fields[size_t(i)]->FieldNo;
    if (number >= 0) continue;
    if (number != KEYFIELD_RECORDID || idPart >= 0) return false;
    idPart = FOffsets[size_t(i)];
  }
  return true;
}

void TDataCursorKeys::BuildTextKey(Word fieldNo, const String& word, Integer recordId, Byte* key) const {
  std::memset(key, 0, TextIndexKeyLength);
  key[0] = 1;
  WordToKey(fieldNo, key + TextKeyFieldOffset);
  String text(word.c_str());  // up to an embedded terminator
  // Cutting the word to 60 bytes leaves the last of its 61 bytes zero as the terminator.
  if (text.size() > size_t(TextKeyWordSize - 1)) text.resize(size_t(TextKeyWordSize - 1));
  LocaleUpperCase(FLocale, text);
  std::memcpy(key + TextKeyWordOffset, text.data(), text.size());
  IntegerToKey(recordId, key + TextKeyRecordIdOffset);
}

// Returns the order of the first part that differs. In the text index length plays no role: all 68
// bytes count, including those after a partial word.
int TDataCursorKeys::CompareKeys(const Byte* keyA, const Byte* keyB, Integer length) const {
  if (IsTextIndex()) {
    int r = detail::CompareKeyBytes(keyA, keyB, TextKeyWordOffset);
    if (r == 0) r = detail::CompareKeyText(FLocale, keyA + TextKeyWordOffset, keyB + TextKeyWordOffset, TextKeyWordSize);
    if (r == 0)
      r = detail::CompareKeyBytes(keyA + TextKeyRecordIdOffset, keyB + TextKeyRecordIdOffset,
                                  TextIndexKeyLength - TextKeyRecordIdOffset);
    return r;
  }
  if (IsPhysicalOrder()) {
    // Physical record numbers are stored little-endian: compare them as numbers.
    if (length >= PhysicalKeySize) {
      // Byte order would be wrong here: 1 is stored as 01 00 00 00 and 256 as 00 01 00 00, so a
      // byte compare would put 256 first.
      const Cardinal a = LoadU32(keyA), b = LoadU32(keyB);
      return a == b ? 0 : (a < b ? -1 : 1);
    }
    return detail::CompareKeyBytes(keyA, keyB, length);
  }
  length = std::min<Integer>(length, FIndex.KeySize);
  if (FAllAscending && (FLocale == 0 || !FHasStringField)) return detail::CompareKeyBytes(keyA, keyB, length);
  Integer consumed = 0;
  for (Integer i = 0; i < FIndex.FieldCount && consumed < length; ++i) {
    const TFieldDesc& field = *FIndex.Fields[size_t(i)];
    const Integer fieldSize = FOffsets[size_t(i) + 1] - FOffsets[size_t(i)] - 1;
    int r;
    if (field.DataType == FIELD_TYPE_STRING && FLocale != 0) {
      // The not-null byte is compared apart from the text, so it never enters the collation and a
      // NULL is told from a value first.
      r = detail::CompareKeyBytes(keyA + consumed, keyB + consumed, 1);
      if (r == 0) {
        // A partial key may end inside the text: with a 20-byte field at offset 0 and length 4,
        // only 3 characters are compared.
        const Integer count = std::min(fieldSize, length - consumed - 1);
        r = detail::CompareKeyText(FLocale, keyA + consumed + 1, keyB + consumed + 1, count);
      }
    } else {
      r = detail::CompareKeyBytes(keyA + consumed, keyB + consumed, std::min(fieldSize + 1, length - consumed));
    }
    // The reversal covers the not-null byte as well, so in a descending field NULLs come after the
    // values.
    if (r != 0) return FIndex.FieldDescending[size_t(i)] ? -r : r;
    consumed += fieldSize + 1;
  }
  if (consumed >= length) return 0;
  // What follows the fields, such as the RecordID, ascends whatever the directions of the fields.
  return detail::CompareKeyBytes(keyA + consumed, keyB + consumed, length - consumed);
}

// Builds the current record's key anew on each call, so it follows changes to the record but costs
// a full BuildKey.
bool TDataCursorKeys::KeyMatchesCurrent(const Byte* key, Integer length) const {
  const Byte* record = FSource ? FSource->GetCurrentKeyRecord() : nullptr;
  if (!record) return false;
  std::array<Byte, KeyBufferSize> current{};
  BuildKey(record, current.data());
  return CompareKeys(current.data(), key, length) == 0;
}

// Keeps the first length bytes and fills the rest with whatever sorts lowest or highest at each
// position. Strings use the ends of the locale's order, other types 0 or 255.
void TDataCursorKeys::PadKey(Byte* key, Integer length, bool high) const {
  const Integer size = GetKeySize();
  const Byte first = FCharOrder[0], last = FCharOrder[255];
  const Byte tail = high ? 255 : 0;
  length = std::max<Integer>(length, 0);
  if (IsPhysicalOrder()) {
    detail::Fill(key, length, size, tail);
    return;
  }
  if (IsTextIndex()) {
    // Here length is the character count plus one, as GetPartialKeyLength returns it. Three
    // characters give 4, so filling starts at byte 6, just after them. A greater length than the
    // word allows leaves the word alone and fills only from the RecordID on.
    if (length <= TextKeyWordSize + 1)
      detail::Fill(key, TextKeyWordOffset + std::max<Integer>(length - 1, 0), TextKeyRecordIdOffset,
                   high ? last : first);
    detail::Fill(key, TextKeyRecordIdOffset, size, tail);
    return;
  }
  for (Integer i = 0; i < FIndex.FieldCount; ++i) {
    const Integer start = FOffsets[size_t(i)], end = FOffsets[size_t(i) + 1];
    if (end <= length) continue;
    const bool isString = FIndex.Fields[size_t(i)]->DataType == FIELD_TYPE_STRING;
    // In a descending field small bytes sort late, so the high key gets the low fill. With two
    // 5-byte integer parts, the second descending, and length 5, padding high writes 0 to bytes
    // 5..9 and 255 after them.
    const bool upward = high != FIndex.FieldDescending[size_t(i)];
    const Byte fill = isString ? (upward ? last : first) : (upward ? 255 : 0);
    detail::Fill(key, std::max(length, start), end, fill);
  }
  detail::Fill(key, std::max(length, FOffsets[FIndex.FieldCount]), size, tail);
}

void TDataCursorKeys::PadKeyLow(Byte* key, Integer length) const { PadKey(key, length, false); }

void TDataCursorKeys::PadKeyHigh(Byte* key, Integer length) const { PadKey(key, length, true); }

void TDataCursorKeys::GetEndKey(Byte* buffer, bool high) const {
  const Integer size = GetKeySize();
  const Byte first = FCharOrder[0], last = FCharOrder[255];
  const Byte tail = high ? 255 : 0;
  if (IsPhysicalOrder()) {
    detail::Fill(buffer, 0, size, tail);
    return;
  }
  if (IsTextIndex()) {
    detail::Fill(buffer, 0, TextKeyWordOffset, tail);
    detail::Fill(buffer, TextKeyWordOffset, TextKeyRecordIdOffset, high ? last : first);
    detail::Fill(buffer, TextKeyRecordIdOffset, size, tail);
    return;
  }
  for (Integer i = 0; i < FIndex.FieldCount; ++i) {
    const Integer start = FOffsets[size_t(i)], end = FOffsets[size_t(i) + 1];
    const bool isString = FIndex.Fields[size_t(i)]->DataType == FIELD_TYPE_STRING;
    const bool upward = high != FIndex.FieldDescending[size_t(i)];
    // Unlike PadKey, this writes a real not-null byte: 0, a NULL, at the low end of an ascending
    // field and 1 at its high end, the other way round when descending.
    buffer[start] = upward ? 1 : 0;
    detail::Fill(buffer, start + 1, end, isString ? (upward ? last : first) : (upward ? 255 : 0));
  }
  detail::Fill(buffer, FOffsets[FIndex.FieldCount], size, tail);
}

void TDataCursorKeys::GetLowestKey(Byte* buffer) const { GetEndKey(buffer, false); }

void TDataCursorKeys::GetHighestKey(Byte* buffer) const { GetEndKey(buffer, true); }

Integer TDataCursorKeys::GetPartialKeyLength(Integer fieldCount, Integer charCount) const {
  if (IsPhysicalOrder()) return PhysicalKeySize;
  if (IsTextIndex())
    return charCount > 0 ? std::min<Integer>(charCount + 1, TextKeyWordSize + 1) : TextIndexKeyLength;
  const Integer count = FIndex.FieldCount;
  // The RecordID is left out, so a search on all fields of a non-unique index matches every row
  // that has those values.
  if ((fieldCount <= 0 || fieldCount >= count) && charCount <= 0) return FOffsets[size_t(count)];
  fieldCount = std::clamp<Integer>(fieldCount, 0, count);
  Integer length = FOffsets[size_t(fieldCount)];
  // The added 1 is the next field's not-null byte. With offsets 0, 5 and 26, one field and 3
  // characters give 5 + 3 + 1 = 9; more characters than the field holds are cut to its size.
  if (charCount > 0 && fieldCount < count) length += std::min(charCount, GetKeyFieldSize(fieldCount)) + 1;
  return length;
}

Byte TDataCursorKeys::GetKeyPositionType(Integer position) const {
  if (position < 0 || IsPhysicalOrder()) return 0;
  if (IsTextIndex()) {
    if (position <= TextKeyWordOffset) return FIELD_TYPE_WORD;
    if (position < TextKeyRecordIdOffset) return FIELD_TYPE_STRING;
    return position < TextIndexKeyLength ? FIELD_TYPE_INTEGER : 0;
  }
  // Offsets ascend, so the first field ending past position holds it, and a not-null byte belongs
  // to its own field: with offsets 0, 5 and 26, position 5 is in the second field.
  for (Integer i = 0; i < FIndex.FieldCount; ++i)
    if (position < FOffsets[size_t(i) + 1]) return FIndex.Fields[size_t(i)]->DataType;
  return 0;
}

// Key stepping combines this with its own direction to decide whether a byte counts up or down.
// Bytes after the fields, the RecordID among them, report ascending, in line with CompareKeys.
bool TDataCursorKeys::GetKeyPositionDescending(Integer position) const {
  if (position < 0 || IsPhysicalOrder() || IsTextIndex()) return false;
  for (Integer i = 0; i < FIndex.FieldCount; ++i)
    if (position < FOffsets[size_t(i) + 1]) return FIndex.FieldDescending[size_t(i)];
  return false;
}
