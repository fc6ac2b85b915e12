/*
 * Gives typed access to the columns of a dataset. A TField holds no value of its own: reads go
 * through GetData and writes through SetData to the dataset, while BLOB fields use streams
 * instead. Each field class turns the native bytes into its own type, and the remaining
 * conversions build on that or pass through a TVariant. During validation GetData reads the
 * proposed value instead of the stored one. TFields keeps the list of fields, and SetDataSet moves
 * a field between lists while the datasets are inactive.
 */
#include "platform/rtl/Fields.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WideStrings.h"

namespace {

constexpr int64_t MSecsPerDayInt = 86400000;

// Value * Scale rounded, when it fits in 64 bits.
bool TryScaled(double Value, int64_t Scale, int64_t& Out) {
  const double scaled = Value * static_cast<double>(Scale);
  // Written as a negated range test so that NaN fails too. The bound lies a little inside the
  // 64-bit limits, which keeps llround within its range.
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return false;
  Out = std::llround(scaled);
  return true;
}

// The TDateTime range of 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double MinDateTime = -693593.0;
// An exclusive bound: it is midnight after 9999-12-31, whose own day value is 2958465.
constexpr double MaxDateTime = 2958466.0;

}  // namespace

// ---------------------------------------------------------------- native dates

void DateTimeToNative(TFieldType Type, TDateTime Value, Byte* Dest) {
  ZDB_ASSERT(Value >= MinDateTime && Value < MaxDateTime && "a date-time inside the calendar");
  // Rounding to whole milliseconds comes before the split, so a time can't end up as 24:00. For
  // -1.25, ms is -108000000, days is -1 and time is 21600000, giving day number 693593 at 06:00.
  const int64_t ms = std::llround(Value * static_cast<double>(MSecsPerDayInt));
  const int64_t days = ms / MSecsPerDayInt;
  const int64_t time = (ms < 0 ? -ms : ms) % MSecsPerDayInt;
  const int64_t date = DateDelta + days;
  switch (Type) {
    case ftDate: StoreI32(Dest, static_cast<int32_t>(date)); break;
    case ftTime: StoreI32(Dest, static_cast<int32_t>(time)); break;
    case ftDateTime: StoreDouble(Dest, static_cast<double>(date) * MSecsPerDayInt + static_cast<double>(time)); break;
    default: ZDB_ASSERT(false && "not a date or time type");
  }
}

TDateTime NativeToDateTime(TFieldType Type, const Byte* Source) {
  switch (Type) {
    case ftDate: return static_cast<double>(int64_t{LoadI32(Source)} - DateDelta);
    case ftTime: return LoadI32(Source) / static_cast<double>(MSecsPerDayInt);
    case ftDateTime: {
      // Reverses DateTimeToNative. The stored count is positive from the start of the calendar,
      // but a TDateTime before 1899-12-30 needs the time subtracted: day number 693593 with
      // 21600000 ms gives -1 - 0.25 = -1.25.
      const double ms = LoadDouble(Source);
      const double date = std::trunc(ms / MSecsPerDayInt);
      const double time = ms - date * MSecsPerDayInt;
      const double days = date - DateDelta;
      return days < 0 ? days - time / MSecsPerDayInt : days + time / MSecsPerDayInt;
    }
    default: ZDB_ASSERT(false && "not a date or time type"); return 0;
  }
}

// ---------------------------------------------------------------- TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  // TFields::Clear sets FDataSet to null before freeing a field, so that path ends here and the
  // list isn't touched twice.
  if (FDataSet == nullptr) return;
  if (FDataSet->GetActive()) {
    // An exception leaving a destructor would end the program, so a failing Close is passed to
    // HandleDestroyError and the field is still taken off the list.
    try {
      FDataSet->Close();
    } catch (...) {
      HandleDestroyError(this);
    }
  }
  std::erase(FDataSet->GetFields()->FList, this);
  FDataSet = nullptr;
}

// Copies the value, not the field's properties. A null source clears the field, and a source that
// isn't a field is left to the base class.
void TField::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (auto* field = dynamic_cast<TField*>(Source)) {
    SetAsVariant(field->GetAsVariant());
    return;
  }
  TComponent::Assign(Source);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Drops the pointer when the lookup dataset is destroyed. This relies on the FreeNotification
  // request made in SetLookupDataSet.
  if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

// Guards properties that mustn't change while the dataset is open. A field without a dataset can
// be changed freely.
void TField::CheckInactive() const {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
}

void TField::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  // Both datasets and the name are checked before anything changes, so an exception leaves the
  // field in its old list. A field that has no name yet may join; SetFieldName checks the name
  // later.
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (ADataSet != nullptr) {
    ADataSet->CheckInactive();
    if (!FFieldName.empty()) ADataSet->GetFields()->CheckFieldName(FFieldName);
  }
  if (FDataSet != nullptr) std::erase(FDataSet->GetFields()->FList, this);
  FDataSet = ADataSet;
  if (ADataSet != nullptr) ADataSet->GetFields()->FList.push_back(this);
}

void TField::SetFieldName(const String& Value) {
  // A change of case alone skips the check, because CheckFieldName ignores case and would report
  // this field as its own duplicate.
  if (FDataSet != nullptr && !AnsiSameText(Value, FFieldName)) FDataSet->GetFields()->CheckFieldName(Value);
  FFieldName = Value;
}

void TField::SetSize(Integer Value) {
  CheckInactive();
  CheckTypeSize(Value);
  FSize = Value;
}

void TField::CheckTypeSize(Integer Value) const {
  // The base rule is that a type has no adjustable size, so only 0 passes. Types with a size
  // override this.
  if (Value != 0) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

void TField::SetFieldKind(TFieldKind Value) {
  if (FFieldKind == Value) return;
  CheckInactive();
  FFieldKind = Value;
}

// An explicit width wins, then the field size, and 10 is the fallback for types without a size.
Integer TField::GetDisplayWidth() const {
  if (FDisplayWidth > 0) return FDisplayWidth;
  return FSize > 0 ? FSize : 10;
}

Integer TField::GetIndex() const { return FDataSet != nullptr ? FDataSet->GetFields()->IndexOf(this) : -1; }

void TField::SetLookupDataSet(TDataSet* Value) {
  if (FLookupDataSet == Value) return;
  CheckInactive();
  // The old dataset's notification is withdrawn before the pointer is replaced, so the field is
  // registered only with the dataset it points to.
  if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

// The single way to read non-BLOB values. A false result means null. Buffer may be null when the
// caller only wants to know whether there is a value.
bool TField::GetData(void* Buffer, bool NativeFormat) const {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  // Inside an OnValidate handler the field shows the value about to be stored. Validate puts it in
  // FValueBuffer in native format, so a caller wanting the other format needs DataConvert; a null
  // FValueBuffer stands for a null value.
  if (FValidating) {
    if (FValueBuffer == nullptr) return false;
    if (Buffer != nullptr) {
      if (NativeFormat)
        std::memcpy(Buffer, FValueBuffer, static_cast<size_t>(GetDataSize()));
      else
        FDataSet->DataConvert(const_cast<TField*>(this), FValueBuffer, Buffer, false);
    }
    return true;
  }
  return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  FDataSet->SetFieldData(this, Buffer, NativeFormat);
}

bool TField::ReadNative(std::vector<Byte>& Buffer) const {
  // The buffer is sized and zeroed first, so its contents are defined even when the value is null
  // and false is returned.
  Buffer.assign(static_cast<size_t>(GetDataSize()), 0);
  return GetData(Buffer.data());
}

void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt(SFieldAccessError, nullptr, GetDisplayName(), TypeName);
}

// The base accessors below convert through these two, so a field class that overrides just this
// pair gets working conversions. AccessError must not return, as there is no value to give back.
TVariant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsVariant(const TVariant&) { AccessError("Variant"); }

String TField::GetAsString() const {
  const TVariant v = GetAsVariant();
  // Null reads as an empty string; callers that must tell the two apart use IsNull or the variant.
  return v.IsNull() ? String() : v.AsString();
}
void TField::SetAsString(const String& Value) { SetAsVariant(TVariant(Value)); }

namespace {
template <typename F>
auto Converted(const TField* Field, const char* TypeName, F Convert) -> decltype(Convert(TVariant())) {
  const TVariant v = Field->GetAsVariant();
  if (v.IsNull() || v.IsEmpty()) return decltype(Convert(TVariant()))();
  try {
    return Convert(v);
  } catch (const EVariantError&) {
    DatabaseErrorFmt(SFieldAccessError, nullptr, Field->GetDisplayName(), TypeName);
  }
}
}  // namespace

Integer TField::GetAsInteger() const { return Converted(this, "Integer", [](const TVariant& v) { return v.AsInteger(); }); }
void TField::SetAsInteger(Integer Value) { SetAsVariant(TVariant(Value)); }
Int64 TField::GetAsLargeInt() const { return Converted(this, "Largeint", [](const TVariant& v) { return v.AsInt64(); }); }
void TField::SetAsLargeInt(Int64 Value) { SetAsVariant(TVariant(Value)); }
double TField::GetAsFloat() const { return Converted(this, "Float", [](const TVariant& v) { return v.AsDouble(); }); }
void TField::SetAsFloat(double Value) { SetAsVariant(TVariant(Value)); }
Currency TField::GetAsCurrency() const {
  return Converted(this, "Currency", [](const TVariant& v) { return v.AsCurrency(); });
}
void TField::SetAsCurrency(Currency Value) { SetAsVariant(TVariant(Value)); }
bool TField::GetAsBoolean() const { return Converted(this, "Boolean", [](const TVariant& v) { return v.AsBoolean(); }); }
void TField::SetAsBoolean(bool Value) { SetAsVariant(TVariant(Value)); }
TDateTime TField::GetAsDateTime() const {
  return Converted(this, "DateTime", [](const TVariant& v) { return v.AsDateTime(); });
}
void TField::SetAsDateTime(TDateTime Value) { SetAsVariant(TVariant::FromDate(Value)); }
TBcd TField::GetAsBCD() const {
  TBcd bcd;
  // This default goes through Currency and so has its range and decimals; a null field gives a
  // default TBcd. TBCDField overrides it to read the native bytes directly.
  if (!IsNull()) TryCurrencyToBcd(GetAsCurrency(), bcd);
  return bcd;
}
void TField::SetAsBCD(const TBcd& Value) {
  Currency c;
  // A value that Currency can't take is reported as an error rather than stored altered.
  if (!TryBcdToCurrency(Value, c)) DatabaseErrorFmt(SFieldValueError, nullptr, GetDisplayName());
  SetAsCurrency(c);
}
std::vector<Byte> TField::GetAsBytes() const {
  return Converted(this, "Bytes", [](const TVariant& v) { return v.AsBytes(); });
}
void TField::SetAsBytes(const std::vector<Byte>& Value) { SetAsVariant(TVariant(Value)); }

void TField::GetTextValue(String& Text, bool) const { Text = GetAsString(); }

// Gives the text for editing; GetDisplayText below gives the text for showing. The flag handed to
// OnGetText or GetTextValue tells them apart, and a handler takes over completely from the
// default.
String TField::GetText() const {
  String text;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), text, false);
  else
    GetTextValue(text, false);
  return text;
}

String TField::GetDisplayText() const {
  String text;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), text, true);
  else
    GetTextValue(text, true);
  return text;
}

void TField::SetText(const String& Value) {
  // A handler replaces the default storing, so it must set the value itself.
  if (OnSetText)
    OnSetText(this, Value);
  else
    SetAsString(Value);
}

bool TField::GetCanModify() const {
  if (FDataSet == nullptr || FFieldNo <= 0) return false;
  // While a search key is being entered, only fields of the index accept input, and the read-only
  // flag isn't consulted.
  if (FDataSet->GetState() == dsSetKey) return FDataSet->GetIsIndexField(const_cast<TField*>(this));
  return !FReadOnly && FDataSet->CanModify();
}

// These ask the dataset for the value in another state and need the field to be attached to one.
TVariant TField::GetOldValue() const { return FDataSet->GetStateFieldValue(dsOldValue, const_cast<TField*>(this)); }
TVariant TField::GetNewValue() const { return FDataSet->GetStateFieldValue(dsNewValue, const_cast<TField*>(this)); }
void TField::SetNewValue(const TVariant& Value) { FDataSet->SetStateFieldValue(dsNewValue, this, Value); }
TVariant TField::GetCurValue() const { return FDataSet->GetStateFieldValue(dsCurValue, const_cast<TField*>(this)); }

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  // The earlier state is kept because a handler can set this or another value and cause a nested
  // validation. The restore runs on exceptions as well, which is how a handler refuses a value;
  // otherwise later reads would still use this buffer.
  const void* savedBuffer = FValueBuffer;
  const bool savedValidating = FValidating;
  FValueBuffer = Buffer;
  FValidating = true;
  TScopeExit restore([this, savedBuffer, savedValidating] {
    FValueBuffer = savedBuffer;
    FValidating = savedValidating;
  });
  OnValidate(this);
}

void TField::FocusControl() {
  if (FDataSet != nullptr && FDataSet->GetActive()) FDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

void TField::CalcLookupValue() {
  // A lookup dataset that is absent or closed leaves the current value as it is.
  if (FLookupDataSet == nullptr || !FLookupDataSet->GetActive()) return;
  if (FKeyFields.empty() || FLookupKeyFields.empty() || FLookupResultField.empty())
    DatabaseErrorFmt(SLookupInfoError, FDataSet, GetDisplayName());
  const TVariant value =
      FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->GetFieldValues(FKeyFields), FLookupResultField);
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else
    SetAsVariant(value);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------- TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  FDataType = ftString;
  FSize = 20;
}

void TStringField::CheckTypeSize(Integer Value) const {
  // Zero is allowed here; only negative sizes are refused.
  if (Value < 0) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

String TStringField::IntToText(Int64 Value) { return IntToStr(Value); }

String TStringField::GetAsString() const {
  std::vector<Byte> buf;
  if (!ReadNative(buf)) return String();
  size_t len = 0;
  // Text that fills the field needs no terminator, so the scan ends at a zero byte, at FSize or at
  // the end of the buffer, whichever comes first.
  const size_t max = static_cast<size_t>(FSize);
  while (len < max && len < buf.size() && buf[len] != 0) ++len;
  return String(reinterpret_cast<const char*>(buf.data()), len);
}

void TStringField::SetAsString(const String& Value) {
  std::vector<Byte> buf(static_cast<size_t>(GetDataSize()), 0);
  // Longer text is cut to FSize without an error: with size 5, "Hamburg" is stored as "Hambu". The
  // zeroed buffer supplies the terminator for shorter text.
  const size_t len = std::min(Value.size(), static_cast<size_t>(FSize));
  std::memcpy(buf.data(), Value.data(), len);
  SetData(buf.data());
}

TVariant TStringField::GetAsVariant() const {
  // Null has to be tested first, since GetAsString gives an empty string for null and for empty
  // text alike.
  if (IsNull()) return TVariant::Null();
  return TVariant(GetAsString());
}

void TStringField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsString(Value.AsString());
}

Integer TStringField::GetAsInteger() const {
  const String s = GetAsString();
  // Null and empty text read as 0, and blanks around the number are removed. Text that isn't a
  // number is left to StrToInt to report.
  return s.empty() ? 0 : StrToInt(Trim(s));
}

Int64 TStringField::GetAsLargeInt() const {
  const String s = GetAsString();
  return s.empty() ? 0 : StrToInt64(Trim(s));
}

double TStringField::GetAsFloat() const {
  const String s = GetAsString();
  return s.empty() ? 0 : StrToFloat(Trim(s));
}

void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }

bool TStringField::GetAsBoolean() const {
  const String s = GetAsString();
  // Only the first letter counts, so "True" and "yes" are true and "1" is false. SetAsBoolean
  // writes "T" or "F", which read back correctly.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }

TDateTime TStringField::GetAsDateTime() const {
  const String s = GetAsString();
  // The text is parsed with the current format settings, so it must have been written with a
  // matching date order and separators.
  return s.empty() ? 0 : StrToDateTime(s);
}

void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

// ---------------------------------------------------------------- TWideStringField

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { FDataType = ftWideString; }

// The native form holds FSize 16-bit units, two bytes each, ended by a zero unit if the text is
// shorter. The data size must cover all of them.
WideString TWideStringField::GetAsWideString() const {
  std::vector<Byte> buf;
  if (!ReadNative(buf)) return WideString();
  WideString text;
  for (size_t i = 0; i < static_cast<size_t>(FSize); ++i) {
    const char16_t w = LoadU16(buf.data() + 2 * i);
    if (w == 0) break;
    text.push_back(w);
  }
  return text;
}

void TWideStringField::SetAsWideString(const WideString& Value) {
  std::vector<Byte> buf(static_cast<size_t>(GetDataSize()), 0);
  // FSize counts 16-bit units, not bytes, and longer text is cut to it.
  const size_t len = std::min(Value.size(), static_cast<size_t>(FSize));
  for (size_t i = 0; i < len; ++i) StoreU16(buf.data() + 2 * i, Value[i]);
  SetData(buf.data());
}

// Overriding these two is enough for the inherited number, boolean and date conversions, which
// work on the result of GetAsString and SetAsString.
String TWideStringField::GetAsString() const { return WideToAnsi(GetAsWideString()); }

void TWideStringField::SetAsString(const String& Value) { SetAsWideString(AnsiToWide(Value)); }

// ---------------------------------------------------------------- TGuidField

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  FDataType = ftGuid;
  FSize = 38;
}

void TGuidField::CheckTypeSize(Integer Value) const {
  // The size is fixed at the value set by the constructor.
  if (Value != 38) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

// ---------------------------------------------------------------- numbers

const String& TNumericField::TextFormat(bool DisplayText) const {
  // The edit format applies only to text for editing and only when it is set. With just a display
  // format, both kinds of text use it.
  return DisplayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
}

TIntegerField::TIntegerField(TComponent* AOwner)
    : TNumericField(AOwner), FMinRange(INT32_MIN), FMaxRange(INT32_MAX) {
  FDataType = ftInteger;
}

// Decode and Encode are the only parts that know the stored width. The smaller and larger integer
// classes override them and the range, and share the other code through Int64.
Int64 TIntegerField::Decode(const Byte* Native) const { return LoadI32(Native); }
void TIntegerField::Encode(Int64 Value, Byte* Native) const { StoreI32(Native, static_cast<int32_t>(Value)); }

bool TIntegerField::ReadValue(Int64& Value) const {
  std::vector<Byte> buf;
  if (!ReadNative(buf)) return false;
  Value = Decode(buf.data());
  return true;
}

TVariant TIntegerField::GetAsVariant() const {
  Int64 v;
  if (!ReadValue(v)) return TVariant::Null();
  // Other integer types fit in 32 bits, including the unsigned 16-bit one, so only the 64-bit type
  // needs the wide variant.
  if (FDataType == ftLargeint) return TVariant(static_cast<int64_t>(v));
  return TVariant(static_cast<int32_t>(v));
}

void TIntegerField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsLargeInt(Value.AsInt64());
}

String TIntegerField::GetAsString() const {
  Int64 v;
  return ReadValue(v) ? IntToStr(v) : String();
}

void TIntegerField::SetAsString(const String& Value) {
  // Empty text means null, not 0.
  if (Value.empty()) {
    Clear();
    return;
  }
  int64_t v;
  if (!TryStrToInt64(Trim(Value), v)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, Value, GetDisplayName());
  SetAsLargeInt(v);
}

Integer TIntegerField::GetAsInteger() const {
  Int64 v;
  return ReadValue(v) ? static_cast<Integer>(v) : 0;
}

Int64 TIntegerField::GetAsLargeInt() const {
  Int64 v;
  return ReadValue(v) ? v : 0;
}

void TIntegerField::SetAsLargeInt(Int64 Value) {
  Int64 lo = FMinRange, hi = FMaxRange;
  // Two zeros mean that no limits are set and the range of the type applies. Otherwise both limits
  // are used together and must be set as a pair: 1 and 100 accept 1 to 100.
  if (FMinValue != 0 || FMaxValue != 0) {
    lo = FMinValue;
    hi = FMaxValue;
  }
  if (Value < lo || Value > hi)
    DatabaseErrorFmt(SFieldRangeError, nullptr, static_cast<double>(Value), GetDisplayName(), static_cast<double>(lo),
                     static_cast<double>(hi));
  // Every setter of this class ends up here, so the range test above comes before Encode narrows
  // the value.
  std::vector<Byte> buf(static_cast<size_t>(GetDataSize()), 0);
  Encode(Value, buf.data());
  SetData(buf.data());
}

double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TIntegerField::SetAsFloat(double Value) {
  int64_t v;
  // The value is rounded first and range-checked afterwards by SetAsLargeInt, so 2.5 is stored as
  // 3. NaN and values beyond 64 bits are refused here, before the conversion.
  if (!TryScaled(Value, 1, v))
    DatabaseErrorFmt(SFieldRangeError, nullptr, Value, GetDisplayName(), static_cast<double>(FMinRange),
                     static_cast<double>(FMaxRange));
  SetAsLargeInt(v);
}

Currency TIntegerField::GetAsCurrency() const {
  const Int64 v = GetAsLargeInt();
  // Currency holds a scaled 64-bit integer, so the check is made before multiplying; afterwards
  // the overflow would already have happened.
  if (v > INT64_MAX / Currency::Scale || v < INT64_MIN / Currency::Scale) AccessError("Currency");
  return Currency::FromScaled(v * Currency::Scale);
}

void TIntegerField::GetTextValue(String& Text, bool DisplayText) const {
  Int64 v;
  if (!ReadValue(v)) {
    Text.clear();
    return;
  }
  const String& fmt = TextFormat(DisplayText);
  // Without a format the digits are exact. A format goes through double, which can't hold every
  // integer above 2^53.
  Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<double>(v));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  FDataType = ftSmallint;
  // The limits of the stored type, which SetAsLargeInt applies when no others are set. They keep
  // the cast in Encode from losing bits.
  FMinRange = INT16_MIN;
  FMaxRange = INT16_MAX;
}
Int64 TSmallintField::Decode(const Byte* Native) const { return LoadI16(Native); }
void TSmallintField::Encode(Int64 Value, Byte* Native) const { StoreI16(Native, static_cast<int16_t>(Value)); }

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  FDataType = ftWord;
  FMinRange = 0;
  FMaxRange = UINT16_MAX;
}
Int64 TWordField::Decode(const Byte* Native) const { return LoadU16(Native); }
void TWordField::Encode(Int64 Value, Byte* Native) const { StoreU16(Native, static_cast<uint16_t>(Value)); }

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftAutoInc; }

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
  FDataType = ftLargeint;
  FMinRange = INT64_MIN;
  FMaxRange = INT64_MAX;
}
Int64 TLargeintField::Decode(const Byte* Native) const { return LoadI64(Native); }
void TLargeintField::Encode(Int64 Value, Byte* Native) const { StoreI64(Native, Value); }
Integer TLargeintField::GetAsInteger() const {
  const Int64 v = GetAsLargeInt();
  // The inherited version simply casts, which would cut a 64-bit value, so larger values are an
  // error here.
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<Integer>(v);
}

// ---------------------------------------------------------------- TFloatField

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { FDataType = ftFloat; }

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  FDataType = ftCurrency;
  // The value is still stored and read as a double; the flag only makes GetTextValue use the
  // currency form for display text.
  SetCurrency(true);
}

double TFloatField::GetAsFloat() const {
  std::vector<Byte> buf;
  // Null reads as 0.0, which is why the variant and text getters test IsNull first.
  return ReadNative(buf) ? LoadDouble(buf.data()) : 0.0;
}

void TFloatField::SetAsFloat(double Value) {
  // Limits count only if at least one of them isn't zero, and both ends are inclusive.
  if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue))
    DatabaseErrorFmt(SFieldRangeError, nullptr, Value, GetDisplayName(), FMinValue, FMaxValue);
  Byte buf[8];
  StoreDouble(buf, Value);
  SetData(buf);
}

TVariant TFloatField::GetAsVariant() const {
  if (IsNull()) return TVariant::Null();
  return TVariant(GetAsFloat());
}

void TFloatField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsFloat(Value.AsDouble());
}

String TFloatField::GetAsString() const { return IsNull() ? String() : FloatToStr(GetAsFloat()); }

void TFloatField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(Trim(Value), v)) DatabaseErrorFmt(SInvalidFloatValue, nullptr, Value, GetDisplayName());
  SetAsFloat(v);
}

Integer TFloatField::GetAsInteger() const {
  int64_t v;
  // Rounds to the nearest integer before the range test, so 2.5 gives 3 and 2147483647.4 still
  // fits.
  if (!TryScaled(GetAsFloat(), 1, v) || v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<Integer>(v);
}

Int64 TFloatField::GetAsLargeInt() const {
  int64_t v;
  if (!TryScaled(GetAsFloat(), 1, v)) AccessError("Largeint");
  return v;
}

Currency TFloatField::GetAsCurrency() const {
  int64_t v;
  // Multiplies by the Currency scale and rounds once, so digits beyond its decimals are rounded
  // rather than cut off.
  if (!TryScaled(GetAsFloat(), Currency::Scale, v)) AccessError("Currency");
  return Currency::FromScaled(v);
}

void TFloatField::SetAsCurrency(Currency Value) { SetAsFloat(static_cast<double>(Value.Scaled) / Currency::Scale); }

void TFloatField::GetTextValue(String& Text, bool DisplayText) const {
  if (IsNull()) {
    Text.clear();
    return;
  }
  const double v = GetAsFloat();
  const String& fmt = TextFormat(DisplayText);
  // A format string comes first. Without one, display text of a currency field uses the currency
  // form, and the rest uses the general form, which leaves out symbols that SetAsString might not
  // read back.
  if (!fmt.empty())
    Text = FormatFloat(fmt, v);
  else if (DisplayText && FCurrency)
    Text = FloatToStrF(v, ffCurrency, FPrecision, FormatSettings().CurrencyDecimals);
  else
    Text = FloatToStrF(v, ffGeneral, FPrecision, 0);
}

// ---------------------------------------------------------------- TBCDField

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  FDataType = ftBCD;
  FSize = 4;
}

void TBCDField::CheckTypeSize(Integer Value) const {
  // Sizes from 0 to 32 are accepted.
  if (Value < 0 || Value > 32) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

Currency TBCDField::GetAsCurrency() const {
  int64_t scaled = 0;
  // Asking for the non-native form makes the dataset convert the stored decimal into the scaled
  // integer of Currency. Null gives a zero amount.
  return GetData(&scaled, false) ? Currency::FromScaled(scaled) : Currency();
}

void TBCDField::SetAsCurrency(Currency Value) {
  const int64_t scaled = Value.Scaled;
  SetData(&scaled, false);
}

// Works on the native bytes, so digits that Currency couldn't hold survive. The variant, text and
// number accessors go through Currency instead.
TBcd TBCDField::GetAsBCD() const {
  std::vector<Byte> buf;
  return ReadNative(buf) ? BcdFromBytes(buf.data()) : TBcd();
}

void TBCDField::SetAsBCD(const TBcd& Value) {
  Byte buf[BcdSize];
  BcdToBytes(Value, buf);
  SetData(buf);
}

TVariant TBCDField::GetAsVariant() const {
  if (IsNull()) return TVariant::Null();
  return TVariant(GetAsCurrency());
}

void TBCDField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsCurrency(Value.AsCurrency());
}

String TBCDField::GetAsString() const { return IsNull() ? String() : CurrToStr(GetAsCurrency()); }

void TBCDField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  Currency c;
  if (!TryStrToCurr(Trim(Value), c)) DatabaseErrorFmt(SInvalidFloatValue, nullptr, Value, GetDisplayName());
  SetAsCurrency(c);
}

// Integer division drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2, unlike
// TFloatField, which rounds.
Integer TBCDField::GetAsInteger() const { return static_cast<Integer>(GetAsCurrency().Scaled / Currency::Scale); }
Int64 TBCDField::GetAsLargeInt() const { return GetAsCurrency().Scaled / Currency::Scale; }
double TBCDField::GetAsFloat() const { return static_cast<double>(GetAsCurrency().Scaled) / Currency::Scale; }
void TBCDField::SetAsFloat(double Value) {
  int64_t v;
  // Rounds to the decimals of Currency and refuses NaN or amounts beyond its range.
  if (!TryScaled(Value, Currency::Scale, v)) DatabaseErrorFmt(SFieldValueError, nullptr, GetDisplayName());
  SetAsCurrency(Currency::FromScaled(v));
}

void TBCDField::GetTextValue(String& Text, bool DisplayText) const {
  if (IsNull()) {
    Text.clear();
    return;
  }
  const Currency c = GetAsCurrency();
  const String& fmt = TextFormat(DisplayText);
  if (!fmt.empty())
    Text = FormatFloat(fmt, static_cast<double>(c.Scaled) / Currency::Scale);
  else if (DisplayText && FCurrency)
    Text = CurrToStrF(c, ffCurrency, FormatSettings().CurrencyDecimals);
  else
    Text = CurrToStr(c);
}

// ---------------------------------------------------------------- TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
  FDataType = ftBoolean;
  // Goes through the setter so that the two separate texts are filled in along with the combined
  // one.
  SetDisplayValues(LoadResString(&STextTrue) + ";" + LoadResString(&STextFalse));
}

void TBooleanField::SetDisplayValues(const String& Value) {
  FDisplayValues = Value;
  // Splits at the first semicolon: "Yes;No" gives "Yes" and "No". Without a semicolon the whole
  // text stands for true and false is shown as empty.
  const size_t sep = Value.find(';');
  if (sep == String::npos) {
    FTrueText = Value;
    FFalseText.clear();
  } else {
    FTrueText = Value.substr(0, sep);
    FFalseText = Value.substr(sep + 1);
  }
}

bool TBooleanField::GetAsBoolean() const {
  Byte buf[2] = {};
  // The stored form is 16 bits wide and any non-zero value counts as true, though SetAsBoolean
  // writes 1. Null reads as false.
  return GetData(buf) && LoadU16(buf) != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
  Byte buf[2];
  StoreU16(buf, Value ? 1 : 0);
  SetData(buf);
}

TVariant TBooleanField::GetAsVariant() const {
  Byte buf[2] = {};
  // A failed read is reported as null here, so that it can be told from a stored false.
  if (!GetData(buf)) return TVariant::Null();
  return TVariant(LoadU16(buf) != 0);
}

void TBooleanField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsBoolean(Value.AsBoolean());
}

String TBooleanField::GetAsString() const {
  Byte buf[2] = {};
  if (!GetData(buf)) return String();
  return LoadU16(buf) != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  const size_t len = Value.size();
  // Any leading part of a display text is enough, in either case: with "Yes;No", "n" means false
  // and "ye" means true. False is tried first, so it wins if both texts begin the same way.
  if (AnsiSameText(Value, FFalseText.substr(0, len)))
    SetAsBoolean(false);
  else if (AnsiSameText(Value, FTrueText.substr(0, len)))
    SetAsBoolean(true);
  else
    DatabaseErrorFmt(SInvalidBoolValue, nullptr, Value, GetDisplayName());
}

// ---------------------------------------------------------------- dates

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { FDataType = ftDateTime; }
// The date and time classes change only the stored type here and the two text conversions below;
// checks, null handling and formatting are inherited.
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { FDataType = ftDate; }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { FDataType = ftTime; }

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime value = 0;
  // The non-native form is a TDateTime. Null gives 0, which is also the value of 1899-12-30, so
  // IsNull is needed to tell them apart.
  return GetData(&value, false) ? value : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
  // Keeps the range that DateTimeToNative asserts. The negated form refuses NaN as well.
  if (!(Value >= MinDateTime && Value < MaxDateTime))
    DatabaseErrorFmt(SInvalidDateValue, nullptr, FloatToStr(Value), GetDisplayName());
  SetData(&Value, false);
}

TVariant TDateTimeField::GetAsVariant() const {
  TDateTime value = 0;
  if (!GetData(&value, false)) return TVariant::Null();
  return TVariant::FromDate(value);
}

void TDateTimeField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsDateTime(Value.AsDateTime());
}

String TDateTimeField::GetAsString() const {
  TDateTime value = 0;
  return GetData(&value, false) ? DefaultText(value) : String();
}

void TDateTimeField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  TDateTime parsed;
  try {
    parsed = ParseText(Value);
  } catch (const EConvertError&) {
    DatabaseErrorFmt(SInvalidDateValue, nullptr, Value, GetDisplayName());
  }
  SetAsDateTime(parsed);
}

void TDateTimeField::GetTextValue(String& Text, bool DisplayText) const {
  TDateTime value = 0;
  if (!GetData(&value, false)) {
    Text.clear();
    return;
  }
  // The display format is for showing only. Text for editing keeps the default form, which
  // ParseText is able to read back.
  Text = DisplayText && !FDisplayFormat.empty() ? FormatDateTime(FDisplayFormat, value) : DefaultText(value);
}

// DefaultText and ParseText are overridden in pairs, so that the text a class writes is the text
// it accepts.
String TDateTimeField::DefaultText(TDateTime Value) const { return DateTimeToStr(Value); }
TDateTime TDateTimeField::ParseText(const String& Value) const { return StrToDateTime(Value); }
String TDateField::DefaultText(TDateTime Value) const { return DateToStr(Value); }
TDateTime TDateField::ParseText(const String& Value) const { return StrToDate(Value); }
String TTimeField::DefaultText(TDateTime Value) const { return TimeToStr(Value); }
TDateTime TTimeField::ParseText(const String& Value) const { return StrToTime(Value); }

// ---------------------------------------------------------------- bytes

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  FDataType = ftBytes;
  FSize = 16;
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { FDataType = ftVarBytes; }

void TBytesField::CheckTypeSize(Integer Value) const {
  if (Value < 0) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

std::vector<Byte> TBytesField::GetAsBytes() const {
  std::vector<Byte> buf;
  // The whole fixed-length value is returned, including the zero bytes that SetAsBytes adds after
  // shorter data.
  if (!ReadNative(buf)) return {};
  return buf;
}

void TBytesField::SetAsBytes(const std::vector<Byte>& Value) {
  std::vector<Byte> buf(static_cast<size_t>(GetDataSize()), 0);
  // Data longer than the field is cut and shorter data is followed by zeros. The tests for empty
  // keep null pointers away from memcpy.
  if (!Value.empty() && !buf.empty()) std::memcpy(buf.data(), Value.data(), std::min(Value.size(), buf.size()));
  SetData(buf.data());
}

std::vector<Byte> TVarBytesField::GetAsBytes() const {
  std::vector<Byte> buf;
  if (!ReadNative(buf)) return {};
  // The data follows a 16-bit length. A stored length above FSize is reduced to it, so a damaged
  // record can't make the copy run past the buffer.
  const size_t len = std::min<size_t>(LoadU16(buf.data()), static_cast<size_t>(FSize));
  return std::vector<Byte>(buf.begin() + 2, buf.begin() + 2 + static_cast<std::ptrdiff_t>(len));
}

void TVarBytesField::SetAsBytes(const std::vector<Byte>& Value) {
  std::vector<Byte> buf(static_cast<size_t>(GetDataSize()), 0);
  const size_t len = std::min(Value.size(), static_cast<size_t>(FSize));
  // The prefix holds the length after cutting, so 3 bytes are stored as the length 3, the data,
  // and zeros up to the data size.
  StoreU16(buf.data(), static_cast<uint16_t>(len));
  if (len > 0) std::memcpy(buf.data() + 2, Value.data(), len);
  SetData(buf.data());
}

TVariant TBytesField::GetAsVariant() const {
  if (IsNull()) return TVariant::Null();
  return TVariant(GetAsBytes());
}

void TBytesField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetAsBytes(Value.AsBytes());
}

String TBytesField::GetAsString() const {
  const std::vector<Byte> b = GetAsBytes();
  // Bytes are copied into the string one for one, without character conversion, so zero bytes are
  // kept.
  return String(b.begin(), b.end());
}

void TBytesField::SetAsString(const String& Value) { SetAsBytes(std::vector<Byte>(Value.begin(), Value.end())); }

// ---------------------------------------------------------------- BLOBs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { FDataType = ftBlob; }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { FDataType = ftMemo; }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { FDataType = ftGraphic; }

void TBlobField::CheckTypeSize(Integer Value) const {
  // Any size from 0 up is accepted.
  if (Value < 0) DatabaseError(LoadResString(&SInvalidFieldSize), nullptr);
}

std::vector<Byte> TBlobField::GetAsBytes() const {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  // The field owns the stream and must free it; unique_ptr does so even if reading fails.
  std::unique_ptr<TStream> stream(FDataSet->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  std::vector<Byte> data(static_cast<size_t>(stream->GetSize()));
  stream->SetPosition(0);
  if (!data.empty()) stream->ReadBuffer(data.data(), static_cast<Int64>(data.size()));
  return data;
}

void TBlobField::SetAsBytes(const std::vector<Byte>& Value) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  // Empty data writes nothing to the stream, which has the same effect as Clear. The stream is
  // released at the end of the method.
  std::unique_ptr<TStream> stream(FDataSet->CreateBlobStream(this, bmWrite));
  if (!Value.empty()) stream->WriteBuffer(Value.data(), static_cast<Int64>(Value.size()));
}

String TBlobField::GetAsString() const {
  const std::vector<Byte> b = GetAsBytes();
  return String(b.begin(), b.end());
}

void TBlobField::SetAsString(const String& Value) { SetAsBytes(std::vector<Byte>(Value.begin(), Value.end())); }

TVariant TBlobField::GetAsVariant() const {
  if (IsNull()) return TVariant::Null();
  return TVariant(GetAsBytes());
}

void TBlobField::SetAsVariant(const TVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else if (Value.VarType() == varByteArray)
    SetAsBytes(Value.AsBytes());
  else
    SetAsString(Value.AsString());
}

bool TBlobField::GetIsNull() const {
  // Until the BLOB is modified, the record tells whether it is null. After that the record's state
  // may be out of date, so the size decides, and an empty BLOB counts as null.
  if (!FModified) return TField::GetIsNull();
  return GetBlobSize() == 0;
}

Integer TBlobField::GetBlobSize() const {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  std::unique_ptr<TStream> stream(FDataSet->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  return static_cast<Integer>(stream->GetSize());
}

void TBlobField::Clear() {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  // Opening the stream for writing and releasing it with nothing written is what empties the
  // value, so the unused variable is needed.
  std::unique_ptr<TStream> stream(FDataSet->CreateBlobStream(this, bmWrite));
}

void TBlobField::LoadFromStream(TStream* Stream) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SNoDataSet, nullptr, GetDisplayName());
  // The write stream replaces the earlier contents and is released when the method ends, also if
  // copying throws.
  std::unique_ptr<TStream> blob(FDataSet->CreateBlobStream(this, bmWrite));
  blob->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream* Stream) const {
  const std::vector<Byte> data = GetAsBytes();
  if (!data.empty()) Stream->WriteBuffer(data.data(), static_cast<Int64>(data.size()));
}

void TBlobField::FreeBuffers() {
  // Only modified BLOBs are released, and the flag is reset so that GetIsNull asks the record
  // again.
  if (!FModified) return;
  if (FDataSet != nullptr) FDataSet->CloseBlob(this);
  FModified = false;
}

void TBlobField::GetTextValue(String& Text, bool DisplayText) const {
  if (!DisplayText) {
    Text = GetAsString();
    return;
  }
  String name = FDataType == ftMemo ? "MEMO" : FDataType == ftGraphic ? "GRAPHIC" : FDataType == ftFmtMemo ? "FMTMEMO" : "BLOB";
  // Display text shows the kind of content instead of the data, in capitals when there is some and
  // in small letters when it is null: "(MEMO)" or "(memo)".
  if (IsNull()) name = LowerCase(name);
  Text = "(" + name + ")";
}

// ---------------------------------------------------------------- TFields

TFields::~TFields() { Clear(); }

TField* TFields::GetField(Integer Index) const {
  // An index outside the list raises an error naming the dataset; IndexOf, in contrast, reports a
  // missing field with -1.
  if (Index < 0 || Index >= GetCount()) DatabaseError(LoadResString(&SFieldIndexError), FDataSet);
  return FList[static_cast<size_t>(Index)];
}

Integer TFields::IndexOf(const TField* Field) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i] == Field) return static_cast<Integer>(i);
  return -1;
}

// SetDataSet does the checks and changes the list, so the list and the field's FDataSet stay in
// step.
void TFields::Add(TField* Field) { Field->SetDataSet(FDataSet); }

void TFields::Remove(TField* Field) {
  // Fields of another dataset are ignored. The removed field isn't freed and passes to the caller.
  if (Field->FDataSet == FDataSet) Field->SetDataSet(nullptr);
}

void TFields::Clear() {
  while (!FList.empty()) {
    TField* field = FList.back();
    // The field is taken off the list and detached before it is freed, so its destructor neither
    // closes the dataset nor searches this list while it is being emptied.
    FList.pop_back();
    field->FDataSet = nullptr;
    FreeObject(field);
  }
}

TField* TFields::FindField(const String& FieldName) const {
  for (TField* f : FList)
    if (AnsiSameText(f->GetFieldName(), FieldName)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const String& FieldName) const {
  TField* f = FindField(FieldName);
  if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, FDataSet, FieldName);
  return f;
}

TField* TFields::FieldByNumber(Integer FieldNo) const {
  for (TField* f : FList)
    if (f->GetFieldNo() == FieldNo) return f;
  return nullptr;
}

// Used before a field joins a dataset or gets a new name, while the field isn't yet found under
// that name; otherwise it would be taken for a duplicate.
void TFields::CheckFieldName(const String& FieldName) const {
  if (FieldName.empty()) DatabaseError(LoadResString(&SFieldNameMissing), FDataSet);
  if (FindField(FieldName) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, FDataSet, FieldName);
}

void TFields::GetFieldNames(TStrings* List) const {
  // The update bracket lets the list report one change instead of one for each name.
  List->BeginUpdate();
  List->Clear();
  for (TField* f : FList) List->Add(f->GetFieldName());
  List->EndUpdate();
}

// Chooses the class for a column's type. Several types share a class, so the class alone doesn't
// tell the type. Types not listed give null, which callers must handle.
const TMetaClass* GetDefaultFieldClass(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar: return TStringField::StaticClass();
    case ftWideString: return TWideStringField::StaticClass();
    case ftGuid: return TGuidField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return TBlobField::StaticClass();
    default: return nullptr;
  }
}
