/*
 * Turns the engine's field descriptors into field definitions and gives datasets their BLOB
 * access. A descriptor goes through DecodeFieldDesc, which settles type, size and attributes, and
 * AddFieldDesc hands the result to the virtual AddFieldDef. The BLOB methods work on the record
 * buffer that GetActiveRecordBuffer picks for the current state, and do nothing without a cursor
 * or a buffer. GetBlobsPhysical decides whether a field number is looked up among the table's
 * fields or the cursor's.
 */
#include "engine/components/ZDBBaseDataSet.h"

#include <cstring>

#include "engine/components/ZDBBlobStream.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

// Codes without a case, such as 14, 16 and 17, fall to ftUnknown, and AddFieldDef then creates no
// definition for the column.
TFieldType FieldTypeOfCode(Byte code) {
  switch (code) {
    case 1: return ftString;
    case 2: return ftDate;
    case 3: return ftBlob;
    case 4: return ftBoolean;
    case 5: return ftSmallint;
    case 6: return ftInteger;
    case 7: return ftFloat;
    case 8: return ftBCD;
    case 9: return ftBytes;
    case 10: return ftTime;
    case 11: return ftDateTime;
    case 12: return ftWord;
    case 13: return ftInteger;
    case 15: return ftVarBytes;
    case 18:
    case 19: return ftLargeint;
    case 20: return ftADT;
    case 21: return ftArray;
    case 22: return ftReference;
    case 23: return ftDataSet;
    default: return ftUnknown;
  }
}

TFieldType BlobTypeOfSubType(Byte subType) {
  switch (subType) {
    case FIELD_SUBTYPE_MEMO:
    case FIELD_SUBTYPE_FORMATTED_MEMO:
    case 33: return ftMemo;
    case FIELD_SUBTYPE_GRAPHIC: return ftGraphic;
    default: return ftBlob;
  }
}

}  // namespace
}  // namespace detail

// The type code gives a first answer, and the subtype then refines it for strings, bytes, BLOBs,
// integers and floats. Size stays 0 except for the string and byte types, which take the declared
// size, and BCD.
TZDBDecodedFieldDesc DecodeFieldDesc(const TFieldDesc& Desc) {
  TZDBDecodedFieldDesc d;
  d.FieldNo = Desc.FieldNo;
  d.Name = Desc.FieldName;
  d.DataType = detail::FieldTypeOfCode(Desc.DataType);
  switch (Desc.DataType) {
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      d.Size = Desc.Size;
      if (Desc.SubType == FIELD_SUBTYPE_FIXED_CHAR)
        d.DataType = ftFixedChar;
      else if (Desc.SubType == FIELD_SUBTYPE_WIDE_STRING)
        d.DataType = ftWideString;
      else if (Desc.SubType == FIELD_SUBTYPE_GUID)
        d.DataType = ftGuid;
      break;
    case FIELD_TYPE_BLOB:
      // Subtypes outside 22..36 keep the plain ftBlob that the type code gave.
      if (Desc.SubType >= 22 && Desc.SubType <= 36) d.DataType = detail::BlobTypeOfSubType(Desc.SubType);
      break;
    case FIELD_TYPE_INTEGER:
      if (Desc.SubType == FIELD_SUBTYPE_AUTOINC) d.DataType = ftAutoInc;
      break;
    case FIELD_TYPE_FLOAT:
      if (Desc.SubType == FIELD_SUBTYPE_MONEY) d.DataType = ftCurrency;
      break;
    case FIELD_TYPE_BCD:
      // For a BCD field the definition's size is its number of decimals, so a descriptor with 4
      // decimals gives Size 4.
      d.Size = Desc.Decimals;
      break;
    default:
      break;
  }
  d.Required = Desc.Required;
  // The stored byte is checked before the cast: a value above fcUpperCase is no valid enumerator
  // and becomes fcNoChange.
  d.CharCase = Desc.CharCase <= fcUpperCase ? TFieldCharCase(Desc.CharCase) : fcNoChange;
  d.DefaultValue = Desc.DefaultValue;
  d.MinValue = Desc.MinValue;
  d.MaxValue = Desc.MaxValue;
  d.Description = Desc.Description;
  d.Compression = Desc.CompressionLevel;
  return d;
}

void TZDBBaseDataSet::AddFieldDef(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size,
                                  bool Required, const String&, const String&, const String&, const String&,
                                  TFieldCharCase, Byte) {
  if (DataType == ftUnknown) return;
  TFieldDefs* defs = GetFieldDefs();
  defs->BeginUpdate();
  // EndUpdate must run even when Add throws, or the definitions would stay in their update state.
  TScopeExit endUpdate([defs] { defs->EndUpdate(); });
  defs->Add(Name, DataType, Size, DataType == ftAutoInc ? false : Required);
  // Add appends, so the last item is the new definition. It gets the descriptor's number because
  // hidden or unknown columns may have been passed over, which makes its position in the list
  // unreliable.
  defs->Items(defs->GetCount() - 1)->SetFieldNo(FieldNo);
}

void TZDBBaseDataSet::AddFieldDesc(const TFieldDesc& Desc) {
  const TZDBDecodedFieldDesc d = DecodeFieldDesc(Desc);
  AddFieldDef(d.FieldNo, d.Name, d.DataType, d.Size, d.Required, d.DefaultValue, d.MinValue, d.MaxValue,
              d.Description, d.CharCase, d.Compression);
}

void TZDBBaseDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  if (ToNative && Field->GetDataType() == ftBCD) std::memset(Dest, 0, BcdSize);
  TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

// --- BLOBs ---------------------------------------------------------------------------------------------------

TStream* TZDBBaseDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return new TZDBBlobStream(Field, Mode);
}

void TZDBBaseDataSet::CloseBlob(TField* Field) {
  TRecordBuffer record = nullptr;
  if (FCursor == nullptr || !GetActiveRecordBuffer(record) || record == nullptr) return;
  const bool physical = GetBlobsPhysical();
  const TFieldDesc* desc =
      physical ? FCursor->GetTableFieldDesc(Field->GetFieldNo()) : FCursor->GetFieldDesc(Field->GetFieldNo());
  // A post or cancel may have stored or freed the buffer already: its slot then holds no handle.
  if (desc == nullptr || LoadI32(record + desc->Offset + 1) >= 0) return;
  FCursor->FreeBlob(Field->GetFieldNo(), record, false, physical);
}

Integer TZDBBaseDataSet::GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) {
  TRecordBuffer record = nullptr;
  if (FCursor == nullptr || !GetActiveRecordBuffer(record) || record == nullptr) return 0;
  const bool physical = GetBlobsPhysical();
  Integer size = 0;
  FCursor->OpenBlob(FieldNo, record, false, size, false, physical, 1);
  // Installed only after OpenBlob has succeeded, so a failed open frees nothing, while a failed
  // read still releases the buffer.
  TScopeExit release([&] { FCursor->FreeBlob(FieldNo, record, false, physical); });
  if (size > 0) {
    // The buffer grows but never shrinks: with 100 bytes supplied and a BLOB of 40, it stays at
    // 100 and the method answers 40. Callers must go by the answer, not by the buffer's size.
    if (Integer(Buffer.size()) < size) Buffer.resize(size_t(size));
    Integer count = 0;
    FCursor->GetBlob(FieldNo, record, physical, count, size, Buffer.data(), 0);
  }
  return size;
}
