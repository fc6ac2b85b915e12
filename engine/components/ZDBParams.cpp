/*
 * Stores parameter values as variants and converts them to and from native buffers, streams,
 * fields, datasets and the class library's TParam. Type and value are reached through GetParamRef,
 * so parameters of one name in a collection share the data of the first. The typed setters go
 * through SetTyped, which sets the type and then the value, because a change of type discards the
 * old value. GetDataSize and GetData belong together: the first gives the length of the bytes the
 * second writes.
 */
#include "engine/components/ZDBParams.h"

#include <algorithm>
#include <cstring>

#include "engine/components/ZDBCollectionUpdate.h"
#include "engine/components/ZDBDataSet.h"
#include "engine/components/ZDBHookConsts.h"
#include "engine/components/ZDBParamTypes.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/StreamPersist.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Compared with ">", so a text of exactly 512 still travels as a string and one of 513 becomes a
// BLOB in GetEngineType.
constexpr size_t LongTextLimit = 512;

bool IsTextKind(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid; }

// The kinds carried as their bytes without a terminator.
bool IsBlobKind(TFieldType t) {
  // ftMemo is left out because it is handled with the texts and gets a terminator: "abc" takes 4
  // bytes as ftMemo and 3 as ftBlob.
  return t == ftBlob || t == ftGraphic || t == ftFmtMemo || t == ftParadoxOle || t == ftDBaseOle ||
         t == ftTypedBinary;
}

TFieldType FieldTypeOfVariant(TVarType type) {
  switch (type) {
    case varSmallint:
    case varShortInt:
    case varByte: return ftSmallint;
    case varInteger:
    case varLongWord: return ftInteger;
    case varSingle:
    case varDouble: return ftFloat;
    // Applies only when SetValue meets an unknown type; SetAsCurrency sets ftCurrency beforehand
    // and so keeps it.
    case varCurrency: return ftBCD;
    case varDate: return ftDateTime;
    case varOleStr:
    case varString: return ftString;
    case varBoolean: return ftBoolean;
    case varWord: return ftWord;
    case varInt64: return ftLargeint;
    // Null, empty and array variants end here, so giving one to an untyped parameter leaves it
    // untyped.
    default: return ftUnknown;
  }
}

// The variant kind a designer converts a value to when the data type changes; varEmpty when
// the type has none.
TVarType VariantKindOfFieldType(TFieldType t) {
  if (IsTextKind(t) || IsBlobKind(t) || t == ftMemo || t == ftBytes || t == ftVarBytes) return varOleStr;
  switch (t) {
    case ftSmallint:
    case ftWord: return varSmallint;
    case ftInteger:
    case ftAutoInc: return varInteger;
    case ftBoolean: return varBoolean;
    case ftFloat: return varDouble;
    case ftCurrency:
    case ftBCD: return varCurrency;
    case ftDate:
    case ftTime:
    case ftDateTime: return varDate;
    default: return varEmpty;
  }
}

// Both helpers are noreturn, which lets the switches below call them in a case without a break or
// return.
[[noreturn]] void UnknownType(const String& name) { DatabaseErrorFmt(SUnknownFieldType, nullptr, name); }
[[noreturn]] void UnsupportedType(const String& name) { DatabaseErrorFmt(SZDBUnsupportedParamType, nullptr, name); }

}  // namespace
}  // namespace detail

// --- TZDBParam: reference, value, type -------------------------------------------------------------

TZDBParam* TZDBParam::GetParamRef() const {
  // Looked up anew on each access, ignoring case: of "Id" and "ID" in one collection, both resolve
  // to whichever comes first.
  auto* self = const_cast<TZDBParam*>(this);
  auto* params = dynamic_cast<TZDBParams*>(GetCollection());
  if (params == nullptr || FName.empty()) return self;
  TZDBParam* first = params->FindParam(FName);
  return first != nullptr ? first : self;
}

String TZDBParam::GetDisplayName() const { return FName.empty() ? TCollectionItem::GetDisplayName() : FName; }

void TZDBParam::SetName(const String& Value) {
  // The comparison is exact, so a change of case alone goes through. Taking a name that an earlier
  // parameter already has makes this one read and write that parameter's type and value from then
  // on.
  if (Value == FName) return;
  FName = Value;
  Changed(false);
}

TFieldType TZDBParam::GetDataType() const { return GetParamRef()->FDataType; }

bool TZDBParam::InDesigner() const {
  // False at each missing link: no parameter collection, no owner, or an owner that is not a
  // component.
  auto* params = dynamic_cast<TZDBParams*>(GetCollection());
  auto* owner = params != nullptr ? dynamic_cast<TComponent*>(params->GetOwner()) : nullptr;
  return owner != nullptr && owner->IsDesigning();
}

// Outside a designer the value is cleared even when the type stays the same, so a value has to be
// set after its type. The bound flag is not touched.
void TZDBParam::SetDataType(TFieldType Value) {
  TZDBParam* ref = GetParamRef();
  ref->FDataType = Value;
  if (ref->InDesigner() && !ref->IsNull()) {
    const TVarType kind = detail::VariantKindOfFieldType(Value);
    // A type without a variant kind, such as ftLargeint, falls through to Clear even in a
    // designer.
    if (kind != varEmpty) {
      try {
        ref->FValue = VarAsType(ref->FValue, kind);
        return;
      } catch (const Exception&) {
        // A value the new type cannot hold is dropped, as every other change of type does.
      }
    }
  }
  ref->Clear();
}

const TVariant& TZDBParam::GetValue() const { return GetParamRef()->FValue; }

void TZDBParam::SetValue(const TVariant& Value) {
  TZDBParam* ref = GetParamRef();
  // An empty variant makes the parameter unbound and null; a Null variant makes it bound and null,
  // a NULL given on purpose.
  ref->FBound = !Value.IsEmpty();
  ref->FNull = Value.IsEmpty() || Value.IsNull();
  // A type that is already known is kept, whatever the kind of the variant.
  if (ref->FDataType == ftUnknown) ref->FDataType = detail::FieldTypeOfVariant(Value.VarType());
  ref->FValue = Value;
}

void TZDBParam::Clear() {
  // Acts on this very item, not on the reference, which is why SetDataType calls it on ref.
  FNull = true;
  FValue = TVariant();
}

bool TZDBParam::IsNull() const {
  const TZDBParam* ref = GetParamRef();
  return ref->FNull || ref->FValue.IsNull() || ref->FValue.IsEmpty();
}

void TZDBParam::SetTyped(TFieldType Type, const TVariant& Value) {
  // The order matters: SetDataType clears or converts the old value, and SetValue then finds a
  // known type and leaves it as it is.
  SetDataType(Type);
  SetValue(Value);
}

// --- typed access ------------------------------------------------------------------------------------------

bool TZDBParam::GetAsBoolean() const { return IsNull() ? false : GetValue().AsBoolean(); }
void TZDBParam::SetAsBoolean(bool Value) { SetTyped(ftBoolean, TVariant(Value)); }
double TZDBParam::GetAsFloat() const { return IsNull() ? 0.0 : GetValue().AsDouble(); }
void TZDBParam::SetAsFloat(double Value) { SetTyped(ftFloat, TVariant(Value)); }
Currency TZDBParam::GetAsCurrency() const { return IsNull() ? Currency() : GetValue().AsCurrency(); }
void TZDBParam::SetAsCurrency(Currency Value) { SetTyped(ftCurrency, TVariant(Value)); }
void TZDBParam::SetAsBCD(Currency Value) { SetTyped(ftBCD, TVariant(Value)); }
Integer TZDBParam::GetAsInteger() const { return IsNull() ? 0 : GetValue().AsInteger(); }
void TZDBParam::SetAsInteger(Integer Value) { SetTyped(ftInteger, TVariant(int32_t(Value))); }
void TZDBParam::SetAsSmallInt(SmallInt Value) { SetTyped(ftSmallint, TVariant(int16_t(Value))); }
void TZDBParam::SetAsWord(Word Value) { SetTyped(ftWord, TVariant(uint16_t(Value))); }
Int64 TZDBParam::GetAsLargeInt() const { return IsNull() ? 0 : GetValue().AsInt64(); }
void TZDBParam::SetAsLargeInt(Int64 Value) { SetTyped(ftLargeint, TVariant(int64_t(Value))); }
TDateTime TZDBParam::GetAsDateTime() const { return IsNull() ? 0.0 : GetValue().AsDateTime(); }
void TZDBParam::SetAsDate(TDateTime Value) { SetTyped(ftDate, TVariant::FromDate(Value)); }
void TZDBParam::SetAsTime(TDateTime Value) { SetTyped(ftTime, TVariant::FromDate(Value)); }
void TZDBParam::SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, TVariant::FromDate(Value)); }
void TZDBParam::SetAsMemo(const String& Value) { SetTyped(ftMemo, TVariant(Value)); }
void TZDBParam::SetAsBlob(const String& Value) { SetTyped(ftBlob, TVariant(Value)); }

String TZDBParam::GetAsString() const {
  if (IsNull()) return String();
  // Booleans take their text from the resource strings, not from the variant's own conversion.
  if (GetDataType() == ftBoolean) return LoadResString(GetAsBoolean() ? &STextTrue : &STextFalse);
  return VarToStr(GetValue());
}

void TZDBParam::SetAsString(const String& Value) { SetTyped(ftString, TVariant(Value)); }

// --- native form ---------------------------------------------------------------------------------------------

Integer TZDBParam::GetDataSize() const {
  // Must agree with GetData case by case, since a buffer sized by this is what GetData fills.
  // Types without a native form give 0 here, where GetData raises an error.
  const TFieldType type = GetDataType();
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    case ftBCD: return BcdSize;
    case ftBytes:
    // A value that is not an array counts as no bytes, and GetData then writes nothing.
    case ftVarBytes: return VarIsArray(GetValue()) ? Integer(GetValue().AsBytes().size()) : 0;
    default: break;
  }
  if (detail::IsBlobKind(type)) return Integer(GetAsString().size());
  // One more for the terminator: "abc" needs 4 bytes, and a null text still needs 1.
  if (detail::IsTextKind(type) || type == ftMemo) return Integer(GetAsString().size()) + 1;
  return 0;
}

void TZDBParam::GetData(void* Buffer) const {
  // Buffer must have room for GetDataSize bytes; its length is not passed in, so nothing here can
  // check it.
  auto* out = static_cast<Byte*>(Buffer);
  const TFieldType type = GetDataType();
  switch (type) {
    case ftUnknown: detail::UnknownType(FName);
    case ftSmallint: StoreI16(out, SmallInt(GetAsInteger())); return;
    case ftWord: StoreU16(out, Word(GetAsInteger())); return;
    case ftBoolean: StoreU16(out, GetAsBoolean() ? 1 : 0); return;
    case ftInteger:
    case ftAutoInc: StoreI32(out, GetAsInteger()); return;
    case ftLargeint: StoreI64(out, GetAsLargeInt()); return;
    case ftFloat:
    case ftCurrency: StoreDouble(out, GetAsFloat()); return;
    case ftBCD: {
      TBcd bcd;
      TryCurrencyToBcd(GetAsCurrency(), bcd, 32, 4);
      BcdToBytes(bcd, out);
      return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: DateTimeToNative(type, GetAsDateTime(), out); return;
    case ftBytes:
    case ftVarBytes: {
      const std::vector<Byte> bytes = VarIsArray(GetValue()) ? GetValue().AsBytes() : std::vector<Byte>();
      if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
      return;
    }
    default: break;
  }
  const String text = GetAsString();
  if (detail::IsBlobKind(type)) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return;
  }
  if (detail::IsTextKind(type) || type == ftMemo) {
    // Copies the terminator too, which is the extra byte GetDataSize counts.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return;
  }
  detail::UnsupportedType(FName);
}

void TZDBParam::SetData(const void* Buffer) {
  // The type the parameter already has decides how the bytes are read, so it must be set before
  // the call; the typed setters then store the value through the reference.
  const auto* in = static_cast<const Byte*>(Buffer);
  const TFieldType type = GetDataType();
  switch (type) {
    case ftUnknown: detail::UnknownType(FName);
    case ftSmallint: SetAsSmallInt(LoadI16(in)); return;
    case ftWord: SetAsWord(LoadU16(in)); return;
    // Any nonzero word reads as True, although GetData writes only 0 or 1.
    case ftBoolean: SetAsBoolean(LoadU16(in) != 0); return;
    case ftInteger:
    case ftAutoInc: SetAsInteger(LoadI32(in)); return;
    case ftLargeint: SetAsLargeInt(LoadI64(in)); return;
    case ftFloat: SetAsFloat(LoadDouble(in)); return;
    case ftCurrency: SetAsCurrency(DoubleToCurr(LoadDouble(in))); return;
    case ftBCD: SetAsBCD(BcdToCurrency(BcdFromBytes(in))); return;
    case ftDate: SetAsDate(NativeToDateTime(ftDate, in)); return;
    case ftTime: SetAsTime(NativeToDateTime(ftTime, in)); return;
    case ftDateTime: SetAsDateTime(NativeToDateTime(ftDateTime, in)); return;
    case ftMemo: SetAsMemo(reinterpret_cast<const char*>(in)); return;
    default: break;
  }
  if (detail::IsTextKind(type)) {
    // Passing the present type keeps ftFixedChar, ftWideString or ftGuid, which SetAsString would
    // replace with ftString.
    SetTyped(type, TVariant(String(reinterpret_cast<const char*>(in))));
    return;
  }
  if (detail::IsBlobKind(type)) {
    SetAsBlob(reinterpret_cast<const char*>(in));
    return;
  }
  detail::UnsupportedType(FName);
}

void TZDBParam::SetBlobData(const void* Buffer, Integer Length) {
  const auto* bytes = static_cast<const char*>(Buffer);
  // A zero or negative length stores an empty string without reading Buffer.
  SetAsBlob(Length > 0 ? String(bytes, bytes + Length) : String());
}

void TZDBParam::LoadFromStream(TStream* Stream, TFieldType BlobType) {
  // The type comes first because setting it clears the value. The stream is then read whole from
  // its start, wherever its position was.
  SetDataType(BlobType);
  Stream->SetPosition(0);
  String text(size_t(Stream->GetSize()), '\0');
  if (!text.empty()) Stream->ReadBuffer(text.data(), Int64(text.size()));
  SetValue(TVariant(text));
}

void TZDBParam::SaveToStream(TStream* Stream) const {
  const String text = GetAsString();
  Stream->SetPosition(0);
  // A null parameter gives an empty text and writes nothing, though the stream is still rewound.
  if (!text.empty()) Stream->WriteBuffer(text.data(), Int64(text.size()));
}

void TZDBParam::GetEngineType(Byte& Type, Byte& SubType, Word& Size) const {
  const TFieldType type = GetDataType();
  const TEngineTypeCode code = EngineTypeOfFieldType(type);
  Type = code.Type;
  SubType = code.SubType;
  // A long text changes its type only in the record form: an ftString of 513 characters is
  // reported as type 3, subtype 22, size 8, while the parameter itself stays ftString. GUIDs are
  // exempt.
  if (detail::IsTextKind(type) && type != ftGuid && GetAsString().size() > detail::LongTextLimit) {
    Type = 3;
    SubType = 22;
    Size = 8;
    return;
  }
  if (Type == 3) {
    // The record holds a BLOB's length and the position of its copy, so the size is 8 however long
    // the value is.
    Size = 8;
    return;
  }
  // Capped because Size is a 16-bit word: a byte array of 65536 would otherwise wrap to 0.
  Size = Word(std::min<Integer>(GetDataSize(), 0xFFFF));
}

// --- assignment ------------------------------------------------------------------------------------------------

void TZDBParam::Assign(TPersistent* Source) {
  if (auto* param = dynamic_cast<TZDBParam*>(Source)) {
    // Reads the source through its reference but writes this item's own fields. The setters would
    // look up the reference by the old name and could change another parameter instead. The name
    // is taken over too.
    FDataType = param->GetDataType();
    FValue = param->IsNull() ? TVariant::Null() : param->GetValue();
    FNull = param->IsNull();
    FBound = param->GetBound();
    FName = param->GetName();
    Changed(false);
    return;
  }
  if (auto* param = dynamic_cast<TParam*>(Source)) {
    FDataType = param->GetDataType();
    FNull = param->IsNull();
    FValue = FNull ? TVariant::Null() : param->GetValue();
    FBound = param->GetBound();
    FName = param->GetName();
    Changed(false);
    return;
  }
  if (auto* field = dynamic_cast<TField*>(Source)) {
    TFieldType type = field->GetDataType();
    if (type == ftString) {
      // Both kinds of text field report ftString; only the flag of TStringField tells fixed from
      // variable length.
      if (auto* text = dynamic_cast<TStringField*>(field); text != nullptr && text->GetFixedChar()) type = ftFixedChar;
    } else if (type == ftMemo && field->GetSize() > Integer(detail::LongTextLimit)) {
      type = ftString;
    }
    FDataType = type;
    FNull = field->IsNull();
    FValue = FNull ? TVariant::Null() : field->GetValue();
    // A parameter taken from a field counts as bound even when the field is null.
    FBound = true;
    FName = field->GetFieldName();
    Changed(false);
    return;
  }
  if (auto* strings = dynamic_cast<TStrings*>(Source)) {
    // From here on the setters are used, so the parameter keeps its name and the value goes to the
    // reference.
    SetAsMemo(strings->GetText());
    return;
  }
  // A table or a query carries its records.
  if (auto* dataSet = dynamic_cast<TZDBDataSet*>(Source)) {
    TMemoryStream stream;
    dataSet->SaveToStream(&stream);
    LoadFromStream(&stream, ftBlob);
    return;
  }
  if (auto* persist = dynamic_cast<IStreamPersist*>(Source)) {
    TMemoryStream stream;
    persist->SaveToStream(&stream);
    // The order of the tests decides the type: string lists and datasets were caught above, and
    // whatever else can save itself is stored as ftGraphic.
    LoadFromStream(&stream, ftGraphic);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TZDBParam::AssignTo(TPersistent* Dest) {
  if (auto* field = dynamic_cast<TField*>(Dest)) {
    // Only the value goes over; the field keeps its own name and type.
    field->SetValue(IsNull() ? TVariant::Null() : GetValue());
    return;
  }
  if (auto* param = dynamic_cast<TParam*>(Dest)) {
    TZDBCollectionUpdate update(param->GetCollection());
    param->SetDataType(GetDataType());
    if (IsNull())
      param->SetValue(TVariant::Null());
    else
      param->SetValue(GetValue());
    // Set after the value, so that the copied flag stands whatever setting the value did to it.
    param->SetBound(GetBound());
    param->SetName(FName);
    return;
  }
  if (auto* dataSet = dynamic_cast<TZDBDataSet*>(Dest)) {
    TMemoryStream stream;
    SaveToStream(&stream);
    dataSet->LoadFromStream(&stream);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

// --- TZDBParams ----------------------------------------------------------------------------------------------

TZDBParams::TZDBParams(TPersistent* AOwner) : TCollection(TZDBParam::StaticClass()), FOwner(AOwner) {}

void TZDBParams::Assign(TPersistent* Source) { TCollection::Assign(Source); }

TZDBParam* TZDBParams::FindParam(const String& Name) const {
  // The first match wins, and GetParamRef relies on that to choose which of several equal names
  // holds the data.
  for (Integer i = 0; i < GetCount(); ++i)
    if (AnsiSameText(Items(i)->GetName(), Name)) return Items(i);
  return nullptr;
}

TZDBParam* TZDBParams::ParamByName(const String& Name) const {
  TZDBParam* param = FindParam(Name);
  // Raises instead of returning nullptr, so callers need no check. An owner that is not a
  // component is passed as nullptr.
  if (param == nullptr) DatabaseErrorFmt(SParameterNotFound, dynamic_cast<TComponent*>(FOwner), Name);
  return param;
}

void TZDBParams::AssignValues(const TZDBParams* Source) {
  // Assign copies type, bound flag and name as well as the value, so "Id" here takes the spelling
  // "ID" from the source. Parameters without a namesake in Source stay as they were.
  for (Integer i = 0; i < Source->GetCount(); ++i)
    if (TZDBParam* param = FindParam(Source->Items(i)->GetName())) param->Assign(Source->Items(i));
}

// Compares by position, so the same parameters in another order are not equal.
bool TZDBParams::IsEqual(const TZDBParams* Other) const {
  if (Other->GetCount() != GetCount()) return false;
  for (Integer i = 0; i < GetCount(); ++i) {
    const TZDBParam* a = Items(i);
    const TZDBParam* b = Other->Items(i);
    // Kinds are compared before values, so an integer 1 and a floating-point 1 differ even if the
    // variant comparison would call them equal.
    if (a->GetValue().VarType() != b->GetValue().VarType()) return false;
    if (!a->GetValue().IsEmpty() && !(a->GetValue() == b->GetValue())) return false;
    // Names must match in case here, unlike in FindParam.
    if (a->GetName() != b->GetName() || a->GetDataType() != b->GetDataType() || a->IsNull() != b->IsNull() ||
        a->GetBound() != b->GetBound())
      return false;
  }
  return true;
}
