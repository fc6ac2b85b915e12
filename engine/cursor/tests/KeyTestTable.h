/*
 * Gives key tests a record layout without a real table or cursor. Adding a field fixes its slot in
 * the record, one not-null byte followed by the value, and the setters write into such slots of a
 * zeroed byte vector. Index descriptions are sized from the same fields and handed to the key
 * routines, which look fields up through a callback. Add the fields before making records or
 * selecting an index, because both depend on the finished layout.
 */
#pragma once
// A small in-memory table for key tests: field descriptors laid out like a
// record buffer, records filled field by field, and an index over them.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/text/Locales.h"
#include "engine/cursor/Keys.h"
#include "platform/rtl/ByteIO.h"

class TKeyTestTable {
 public:
  // Fields are numbered from 1 in the order they are added.
  SmallInt AddField(Byte dataType, Word size = 0) {
    TFieldDesc f;
    f.FieldNo = static_cast<SmallInt>(Fields.size() + 1);
    f.DataType = dataType;
    f.Size = size;
    // Must run before RecordSize grows, which relies on the size filled in here: a first integer
    // field sits at offset 25, the next field at 30.
    SetFieldPhysicalSize(f);
    f.Offset = static_cast<Word>(RecordSize);
    RecordSize += 1 + f.PhysicalSize;
    Fields.push_back(f);
    return f.FieldNo;
  }

  const TFieldDesc* Field(SmallInt number) const {
    if (number == -1) return &RecordIDFieldDesc();
    if (number == -2) return &RecordHashFieldDesc();
    if (number < 1 || size_t(number) > Fields.size()) return nullptr;
    // Points into Fields, so a later AddField can leave it dangling when the vector grows.
    return &Fields[size_t(number) - 1];
  }

  // An index over the fields (a negative number marks a descending field).
  TIndexDesc Index(std::initializer_list<int> fields, bool unique, bool caseInsensitive = false) const {
    TIndexDesc d;
    d.Unique = unique;
    d.CaseInsensitive = caseInsensitive;
    // A non-unique key ends in a 4-byte RecordID. With the not-null byte, one integer field gives
    // a length of 5 when unique and 9 when not.
    Integer length = unique ? 0 : 4;
    for (int n : fields) {
      const SmallInt number = static_cast<SmallInt>(n < 0 ? -n : n);
      d.FieldNumbers[d.FieldCount] = number;
      d.FieldDescending[d.FieldCount] = n < 0;
      ++d.FieldCount;
      length += FieldKeySize(*Field(number)) + 1;
    }
    d.KeyLength = static_cast<Word>(length);
    return d;
  }

  bool Select(TDataCursorKeys& keys, Integer slot, const TIndexDesc& desc) const {
    return keys.SetKeyIndex(slot, desc, [this](SmallInt n) { return Field(n); });
  }

  std::vector<Byte> NewRecord(Integer recordId = 1) const {
    // Zero not-null bytes make every field NULL until a setter runs.
    std::vector<Byte> r(size_t(RecordSize), 0);
    StoreI32(r.data() + 5, recordId);
    return r;
  }

  void SetNull(std::vector<Byte>& r, SmallInt n) const {
    const TFieldDesc& f = *Field(n);
    std::memset(r.data() + f.Offset, 0, size_t(f.PhysicalSize) + 1);
  }
  void SetString(std::vector<Byte>& r, SmallInt n, const String& s) const {
    // Clears what a longer earlier text left behind the new one; s must fit the field.
    SetNull(r, n);
    const TFieldDesc& f = *Field(n);
    r[f.Offset] = 1;
    std::memcpy(r.data() + f.Offset + 1, s.data(), s.size());
  }
  void SetInteger(std::vector<Byte>& r, SmallInt n, Integer v) const { StoreI32(Value(r, n), v); }
  void SetSmallInt(std::vector<Byte>& r, SmallInt n, SmallInt v) const { StoreI16(Value(r, n), v); }
  void SetWord(std::vector<Byte>& r, SmallInt n, Word v) const { StoreU16(Value(r, n), v); }
  void SetLargeInt(std::vector<Byte>& r, SmallInt n, Int64 v) const { StoreU64(Value(r, n), uint64_t(v)); }
  void SetFloat(std::vector<Byte>& r, SmallInt n, Double v) const {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    StoreU64(Value(r, n), bits);
  }
  void SetCurrency(std::vector<Byte>& r, SmallInt n, Int64 scaled) const {
    TBcd bcd;
    TryCurrencyToBcd(Currency::FromScaled(scaled), bcd);
    BcdToBytes(bcd, Value(r, n));
  }

  std::vector<TFieldDesc> Fields;
  Integer RecordSize = 25;

 private:
  // Marks the field not null before handing out its value bytes, so the setters writing through it
  // need no flag handling.
  Byte* Value(std::vector<Byte>& r, SmallInt n) const {
    const TFieldDesc& f = *Field(n);
    r[f.Offset] = 1;
    return r.data() + f.Offset + 1;
  }
};

// Key routines with a current record that the test sets.
class TTestCursorKeys : public TDataCursorKeys, private IKeyRecordSource {
 public:
  TTestCursorKeys() { SetRecordSource(this); }
  // The base is given this object's address, so a copy could go on reading its current record from
  // the original.
  TTestCursorKeys(const TTestCursorKeys&) = delete;
  TTestCursorKeys& operator=(const TTestCursorKeys&) = delete;
  // Not owned; null means there is no current record.
  const Byte* Current = nullptr;

 private:
  bool GetTableFieldValue(const TFieldDesc& field, const Byte* record, Byte* value) const override {
    return ReadSlotValue(field, record, value);
  }
  const Byte* GetCurrentKeyRecord() const override { return Current; }
};

// The character order of a locale with a real collation.
inline const Byte* TestCharOrder(Cardinal locale) {
  // Loaded on the first call and shared by all later ones.
  static TDataLocales locales = [] {
    TDataLocales l;
    l.LoadLocales();
    return l;
  }();
  return locales.GetLocaleCharOrder(locale);
}
