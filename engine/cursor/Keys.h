#pragma once
// Index keys of a cursor's current index: building them from record buffers,
// comparing them in index order and widening partial keys. Every key routine
// works on the description of the current index that the cursor copies
// whenever it changes index.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/KeyRecordSource.h"
#include "platform/rtl/Types.h"

// The index number that selects physical record order (no index).
inline constexpr Integer PhysicalOrderIndex = 255;
// The index number of a cursor that has no index selected yet.
inline constexpr Integer NoIndexSelected = 128;
// Length of every key buffer; a key occupies its first key-size bytes.
inline constexpr Integer KeyBufferSize = MaxIndexKeyBufferLength;
// Key length of physical order: the 4-byte physical record number.
inline constexpr Integer PhysicalKeySize = 4;

// Text-index key layout (68 bytes).
inline constexpr Integer TextKeyFieldOffset = 1;   // field number, big-endian
inline constexpr Integer TextKeyWordOffset = 3;
inline constexpr Integer TextKeyWordSize = 61;     // zero-terminated, zero-padded
inline constexpr Integer TextKeyRecordIdOffset = 64;

// The current index as the key routines see it. All cleared in physical order.
struct TCursorIndexInfo {
  String IndexName;
  Word KeySize = 0;
  Byte FieldCount = 0;
  std::array<SmallInt, MaxIndexKeyFields> FieldNumbers{};
  std::array<bool, MaxIndexKeyFields> FieldDescending{};
  bool Unique = false;
  bool CaseInsensitive = false;
  Byte Compression = INDEX_COMPRESS_NONE;
  bool Descending = false;       // the key routines go by the per-field flags
  bool NoKeyStatistics = false;
  // The table's descriptors of the index fields, in key order; never null
  // below FieldCount except in the text index, whose fields are not keyed.
  std::array<const TFieldDesc*, MaxIndexKeyFields> Fields{};
};

namespace detail {
// Keys are short: eight bytes at a time in the compiler's hands beat a call per compare.
inline int CompareKeyBytes(const Byte* a, const Byte* b, Integer count) {
  for (; count >= 8; a += 8, b += 8, count -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  for (; count > 0; ++a, ++b, --count)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}
}  // namespace detail

// The key part of a cursor. The cursor derives from it (or owns one) and
// supplies its field reads and current record through the virtual members.
class TDataCursorKeys {
 public:
  TDataCursorKeys();

  // --- current index -------------------------------------------------------------------------------
  // Copies the description of index slot indexNo (0..31); fieldByNumber maps
  // a key field number (-1 and -2 for the system fields) to the table's
  // descriptor. Returns false, leaving physical order, when a field is
  // unknown or the fields do not fit in the stored key size.
  bool SetKeyIndex(Integer indexNo, const TIndexDesc& desc,
                   const std::function<const TFieldDesc*(SmallInt)>& fieldByNumber);
  void SetPhysicalOrder();
  Integer GetKeyIndexNo() const { return FIndexNo; }
  const TCursorIndexInfo& GetKeyIndex() const { return FIndex; }
  bool IsPhysicalOrder() const { return FIndexNo == PhysicalOrderIndex; }
  bool IsTextIndex() const { return FIndexNo == TextIndexSlot; }

  // The table's locale and its 256-byte character order table (entry 0
  // sorts first, entry 255 last); an identity table when none is given.
  void SetKeyLocale(Cardinal locale, const Byte* charOrder);
  Cardinal GetKeyLocale() const { return FLocale; }
  const Byte* GetCharOrder() const { return FCharOrder.data(); }

  // --- keys ----------------------------------------------------------------------------------------
  // 4 in physical order, else the index key size.
  Integer GetKeySize() const;
  // Offset of field i's not-null byte in the key, and the number of value
  // bytes after it (8 for BCD, else the stored size). i is 0-based.
  Integer GetKeyFieldOffset(Integer i) const;
  Integer GetKeyFieldSize(Integer i) const;
  // Bytes of the fields alone (a non-unique index's RecordID left out).
  Integer GetKeyFieldsSize() const;

  // Zero-fills the key's key-size bytes and writes each index field as its
  // not-null byte and encoded value; a non-unique index gets the RecordID.
  // In physical order the key is the record's physical record number.
  void BuildKey(const Byte* record, Byte* key) const;
  // Whether a key BuildKey made of a row differs from its stored record's at most in the
  // RecordID: a unique index on table fields and at most the RecordID, whose part starts at
  // idPart (-1: not in the key).
  bool RowKeyHolds(Integer& idPart) const;
  // The text-index key of one word of a field of a record.
  void BuildTextKey(Word fieldNo, const String& word, Integer recordId, Byte* key) const;

  // -1, 0 or 1 over the first length bytes, in the current index's order.
  int CompareKeys(const Byte* keyA, const Byte* keyB, Integer length) const;
  // Keys of the current index compare as plain bytes (CompareKeys is detail::CompareKeyBytes over
  // at most the key size): every field ascending and no string under a locale.
  bool ComparesAsBytes() const {
    return !IsPhysicalOrder() && !IsTextIndex() && FAllAscending && (FLocale == 0 || !FHasStringField);
  }
  // Whether the first length bytes of the current record's key equal key;
  // false when there is no current record.
  bool KeyMatchesCurrent(const Byte* key, Integer length) const;

  // The lowest / highest key whose first length bytes are those given.
  void PadKeyLow(Byte* key, Integer length) const;
  void PadKeyHigh(Byte* key, Integer length) const;
  // The lowest / highest possible key of the current index (key-size bytes).
  void GetLowestKey(Byte* buffer) const;
  void GetHighestKey(Byte* buffer) const;

  // Key bytes meant by the first fieldCount fields and, of the next string
  // field, its first charCount characters; no fields and no characters (or
  // every field) give the length of all the fields.
  Integer GetPartialKeyLength(Integer fieldCount, Integer charCount) const;

  // Field type and direction that hold byte position of a key (0 and
  // ascending past the last field).
  Byte GetKeyPositionType(Integer position) const;
  bool GetKeyPositionDescending(Integer position) const;

  // Without a source, key fields are read straight from the record's slots and there is no
  // current record.
  void SetRecordSource(const IKeyRecordSource* source) { FSource = source; }
  // A field's value bytes as a slot holds them; false for NULL. The system fields (RecordID,
  // RecordHash) are never NULL.
  static bool ReadSlotValue(const TFieldDesc& field, const Byte* record, Byte* value);

 private:
  void PadKey(Byte* key, Integer length, bool high) const;
  void GetEndKey(Byte* buffer, bool high) const;

  const IKeyRecordSource* FSource = nullptr;
  Integer FIndexNo = PhysicalOrderIndex;
  TCursorIndexInfo FIndex;
  Cardinal FLocale = 0;
  std::array<Byte, 256> FCharOrder{};
  // FOffsets[i]: start of field i; FOffsets[FieldCount]: end of the fields.
  std::array<Integer, MaxIndexKeyFields + 1> FOffsets{};
  // Every field ascending, and whether one is a string: without a locale such keys
  // compare as plain bytes from end to end.
  bool FAllAscending = false;
  bool FHasStringField = false;
  // Every field a 32-bit integer (a system field among them): BuildKey writes each part straight.
  bool FIntegersOnly = false;
};
