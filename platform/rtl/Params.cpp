/*
 * Moves typed values between parameters, fields and callers, and finds parameters by name. The
 * typed setters go through SetTypedValue, which fixes the type before SetValue stores the variant
 * and updates the bound flag; the typed getters test IsNull first and give a neutral value. An
 * Empty variant passed to SetValue leaves the parameter unbound, while Null counts as a bound
 * value. AssignValues pairs two lists by name, IsEqual by position.
 */
#include "platform/rtl/Params.h"

#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Strings.h"

namespace {
// Used only while a parameter has no type yet. A currency variant gives ftBCD here, whereas
// SetAsCurrency sets ftCurrency itself.
TFieldType FieldTypeOfVariant(TVarType Type) {
  switch (Type) {
    case varSmallint:
    case varShortInt:
    case varByte: return ftSmallint;
    case varWord: return ftWord;
    case varInteger:
    case varLongWord: return ftInteger;
    case varCurrency: return ftBCD;
    case varSingle:
    case varDouble: return ftFloat;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString:
    case varOleStr: return ftString;
    case varInt64: return ftLargeint;
    case varByteArray: return ftBlob;
    default: return ftUnknown;
  }
}
}  // namespace

void TParam::Assign(TPersistent* Source) {
  if (auto* param = dynamic_cast<TParam*>(Source)) {
    FDataType = param->FDataType;
    FValue = param->FValue;
    FBound = param->FBound;
    FName = param->FName;
    FParamType = param->FParamType;
    FSize = param->FSize;
    FPrecision = param->FPrecision;
    FNumericScale = param->FNumericScale;
    return;
  }
  if (auto* field = dynamic_cast<TField*>(Source)) {
    AssignField(field);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TParam::AssignTo(TPersistent* Dest) {
  if (auto* field = dynamic_cast<TField*>(Dest)) {
    // An unset parameter reaches the field as Null, so the field is cleared rather than handed an
    // Empty variant.
    field->SetAsVariant(FValue.IsEmpty() ? TVariant::Null() : FValue);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

void TParam::AssignFieldValue(TField* Field, const TVariant& Value) {
  TFieldType type = Field->GetDataType();
  // The field's type is refined before it is stored: a fixed-length string becomes ftFixedChar,
  // and a memo of size 300 becomes ftString while one of size 255 stays ftMemo.
  if (type == ftString) {
    if (auto* str = dynamic_cast<TStringField*>(Field); str != nullptr && str->GetFixedChar()) type = ftFixedChar;
  } else if (type == ftMemo && Field->GetSize() > 255) {
    type = ftString;
  }
  FDataType = type;
  FSize = Field->GetSize();
  // Unlike SetValue, an Empty value becomes Null here, so the parameter is bound even when the
  // field has nothing in it.
  FValue = Value.IsEmpty() ? TVariant::Null() : Value;
  FBound = true;
}

void TParam::AssignField(TField* Field) {
  AssignFieldValue(Field, Field->GetAsVariant());
  FName = Field->GetFieldName();
}

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  // The value goes even when the type is unchanged, so set the type before the value. The bound
  // flag keeps its state.
  Clear();
}

void TParam::SetValue(const TVariant& Value) {
  if (FParamType == ptUnknown) FParamType = ptInput;
  FBound = !Value.IsEmpty();
  // A known type is kept whatever kind of variant arrives: an integer given to an ftString
  // parameter leaves it ftString.
  if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(Value.VarType());
  FValue = Value;
}

void TParam::SetTypedValue(TFieldType Type, const TVariant& Value) {
  // With the type already set, SetValue does not derive one from the variant, which could give a
  // different type.
  FDataType = Type;
  SetValue(Value);
}

String TParam::GetAsString() const {
  if (IsNull()) return String();
  // The declared type decides, not the variant's kind; the words come from resource strings, so a
  // text hook can change them.
  if (FDataType == ftBoolean) return LoadResString(FValue.AsBoolean() ? &STextTrue : &STextFalse);
  return FValue.AsString();
}

void TParam::SetAsString(const String& Value) { SetTypedValue(ftString, TVariant(Value)); }
Integer TParam::GetAsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
void TParam::SetAsInteger(Integer Value) { SetTypedValue(ftInteger, TVariant(Value)); }
void TParam::SetAsSmallInt(SmallInt Value) { SetTypedValue(ftSmallint, TVariant(Value)); }
void TParam::SetAsWord(Word Value) { SetTypedValue(ftWord, TVariant(Value)); }
Int64 TParam::GetAsLargeInt() const { return IsNull() ? 0 : FValue.AsInt64(); }
void TParam::SetAsLargeInt(Int64 Value) { SetTypedValue(ftLargeint, TVariant(static_cast<int64_t>(Value))); }
double TParam::GetAsFloat() const { return IsNull() ? 0.0 : FValue.AsDouble(); }
void TParam::SetAsFloat(double Value) { SetTypedValue(ftFloat, TVariant(Value)); }
Currency TParam::GetAsCurrency() const { return IsNull() ? Currency() : FValue.AsCurrency(); }
void TParam::SetAsCurrency(Currency Value) { SetTypedValue(ftCurrency, TVariant(Value)); }
void TParam::SetAsBCD(Currency Value) { SetTypedValue(ftBCD, TVariant(Value)); }
bool TParam::GetAsBoolean() const { return !IsNull() && FValue.AsBoolean(); }
void TParam::SetAsBoolean(bool Value) { SetTypedValue(ftBoolean, TVariant(Value)); }
TDateTime TParam::GetAsDateTime() const { return IsNull() ? 0.0 : FValue.AsDateTime(); }
// Date-time, date and time values are all built by FromDate, so only the data type tells them
// apart.
void TParam::SetAsDateTime(TDateTime Value) { SetTypedValue(ftDateTime, TVariant::FromDate(Value)); }
void TParam::SetAsDate(TDateTime Value) { SetTypedValue(ftDate, TVariant::FromDate(Value)); }
void TParam::SetAsTime(TDateTime Value) { SetTypedValue(ftTime, TVariant::FromDate(Value)); }
void TParam::SetAsMemo(const String& Value) { SetTypedValue(ftMemo, TVariant(Value)); }
void TParam::SetAsBlob(const std::vector<Byte>& Value) { SetTypedValue(ftBlob, TVariant(Value)); }
std::vector<Byte> TParam::GetAsBytes() const { return IsNull() ? std::vector<Byte>() : FValue.AsBytes(); }

// ---------------------------------------------------------------- TParams

TParam* TParams::CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType) {
  TParam* param = AddParam();
  param->SetName(ParamName);
  param->SetDataType(FldType);
  param->SetParamType(ParamType);
  return param;
}

TParam* TParams::FindParam(const String& Value) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (AnsiSameText(Items(i)->GetName(), Value)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(const String& Value) const {
  TParam* param = FindParam(Value);
  if (param == nullptr) {
    // An owner that is not a component gives nullptr here, and the error is then reported without
    // one.
    auto* owner = dynamic_cast<TComponent*>(FOwner);
    DatabaseErrorFmt(SParameterNotFound, owner, Value);
  }
  return param;
}

// Assign copies the whole parameter, including type, direction, size and bound flag. Names found
// only in Value are skipped, and if Value repeats a name, its last entry wins.
void TParams::AssignValues(const TParams* Value) {
  for (Integer i = 0; i < Value->GetCount(); ++i) {
    TParam* target = FindParam(Value->Items(i)->GetName());
    if (target != nullptr) target->Assign(Value->Items(i));
  }
}

// Order matters: the same parameters in another sequence are not equal. Size, precision and scale
// are not compared.
bool TParams::IsEqual(const TParams* Value) const {
  if (Value->GetCount() != GetCount()) return false;
  for (Integer i = 0; i < GetCount(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = Value->Items(i);
    if (a->GetValue().VarType() != b->GetValue().VarType() || !AnsiSameText(a->GetName(), b->GetName()) ||
        a->GetDataType() != b->GetDataType() || a->IsNull() != b->IsNull() || a->GetBound() != b->GetBound() ||
        a->GetParamType() != b->GetParamType())
      return false;
    // Kinds and null states already match here, so two parameters without a value count as equal
    // without comparing their variants.
    if (!a->GetValue().IsEmpty() && !a->GetValue().IsNull() && a->GetValue() != b->GetValue()) return false;
  }
  return true;
}
