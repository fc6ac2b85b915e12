/*
 * Reads, writes, compares and streams single values kept in raw byte buffers, with one stateless
 * object per value type. Plain types store their bytes in the buffer itself; strings, wide strings
 * and variants store a pointer to a heap value, created on the first store and deleted by
 * ReleaseValue, where a null pointer means no value. Variants are the common currency: the base
 * class builds its text, comparison and streaming on LoadVariant and StoreVariant, and the
 * concrete types replace these where a direct way exists. The unit's counted initialization puts
 * the types into a shared class list.
 */
#include "uiDataStorage.h"

#include <cstring>
#include <memory>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WideStrings.h"
#include "gxCore.h"
#include "uiVariants.h"

namespace {

// Orders by comparison rather than subtraction, which could overflow: 2147483647 minus -1 does not
// fit an Integer, yet the answer here is 1. For doubles, a NaN is neither below nor above anything
// and so gives 0.
template <typename T>
Integer Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Any other stream class, or this one with the flag off, means single-byte text. Loading and
// saving both ask here, so a stream must keep the same setting for both.
bool IsUnicodeText(TStream* Stream) {
  const auto* s = dynamic_cast<const TuiUnicodeTextStream*>(Stream);
  return s != nullptr && s->UnicodeText;
}

void* HeldPointer(const void* Buffer) {
  void* p;
  // The pointer is copied byte by byte because a buffer may sit at any offset inside a record,
  // without the alignment a direct read would need.
  std::memcpy(&p, Buffer, sizeof p);
  return p;
}

void SetHeldPointer(void* Buffer, void* Pointer) { std::memcpy(Buffer, &Pointer, sizeof Pointer); }

const Byte* Bytes(const void* Buffer) { return static_cast<const Byte*>(Buffer); }
Byte* Bytes(void* Buffer) { return static_cast<Byte*>(Buffer); }

// The heap value a pointer-kind buffer holds, made on the first store.
template <typename T>
T* HeapValue(void* Buffer) {
  T* p = static_cast<T*>(HeldPointer(Buffer));
  if (p == nullptr) {
    p = new T();
    SetHeldPointer(Buffer, p);
  }
  return p;
}

template <typename T>
void ReleaseHeapValue(void* Buffer) {
  // The slot is cleared before the value is deleted at the end of the scope. A buffer without a
  // value is fine, and releasing twice does nothing the second time.
  std::unique_ptr<T> owned(static_cast<T*>(HeldPointer(Buffer)));
  SetHeldPointer(Buffer, nullptr);
}

// Pointer kinds: a nil reference is below any other, two nils are equal.
template <typename T, typename Compare>
Integer ComparePointers(const void* Data1, const void* Data2, Compare compare) {
  if (Data1 == nullptr || Data2 == nullptr) return Data1 == Data2 ? 0 : (Data1 == nullptr ? -1 : 1);
  return compare(*static_cast<const T*>(Data1), *static_cast<const T*>(Data2));
}

// LoadVariant of a pointer kind expects a buffer that holds a pointer, while Data is the value
// itself. A local one-pointer buffer bridges the two; the value is only read, so casting away
// const does no harm.
void PointerVariantFromData(const TuiValueType* Type, const void* Data, TVariant& Value) {
  void* buffer = nullptr;
  SetHeldPointer(&buffer, const_cast<void*>(Data));
  Type->LoadVariant(&buffer, Value);
}

// The buffer form takes 16 bytes: a signed year at 0, five unsigned 16-bit fields at 2 to 10, and
// 32-bit fractions at 12. StoreTimeStamp must keep the same offsets.
TSQLTimeStamp LoadTimeStamp(const void* Buffer) {
  const Byte* p = Bytes(Buffer);
  TSQLTimeStamp t;
  t.Year = LoadI16(p);
  t.Month = LoadU16(p + 2);
  t.Day = LoadU16(p + 4);
  t.Hour = LoadU16(p + 6);
  t.Minute = LoadU16(p + 8);
  t.Second = LoadU16(p + 10);
  t.Fractions = LoadU32(p + 12);
  return t;
}

void StoreTimeStamp(void* Buffer, const TSQLTimeStamp& t) {
  Byte* p = Bytes(Buffer);
  StoreI16(p, t.Year);
  StoreU16(p + 2, t.Month);
  StoreU16(p + 4, t.Day);
  StoreU16(p + 6, t.Hour);
  StoreU16(p + 8, t.Minute);
  StoreU16(p + 10, t.Second);
  StoreU32(p + 12, t.Fractions);
}

}  // namespace

// ---------------------------------------------------------------- base

const TuiValueType* TuiValueType::Instance() {
  // Each type has a single object, made on the first call and never freed by callers. Its address
  // also identifies the type in the class list.
  static const TuiValueType instance;
  return &instance;
}

Integer TuiValueType::CompareBuffers(const void* Buffer1, const void* Buffer2) const {
  // Buffers are first turned into references to the data, so CompareData of a pointer kind
  // receives the value, or null, and not the slot holding it.
  return CompareData(DereferenceBuffer(Buffer1), DereferenceBuffer(Buffer2));
}

void TuiValueType::ReleaseTextValue(String*& TextBuffer) const {
  // Text buffers are owned strings like the pointer kinds; resetting the reference lets StoreText
  // create a new one later.
  delete TextBuffer;
  TextBuffer = nullptr;
}

String TuiValueType::DisplayTextOf(const void* Buffer) const {
  try {
    TVariant v;
    LoadVariant(Buffer, v);
    return VarToStr(v);
  } catch (const EVariantError&) {
    // A value that cannot be turned into text is shown as empty instead of stopping the caller.
    return String();
  }
}

// Types that do not replace this pair pass through a variant, so the stream also carries whatever
// type information the variant writer adds.
void TuiValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  TVariant v;
  StreamReadVariant(Stream, v);
  StoreVariant(Buffer, v);
}

void TuiValueType::LoadTextFromStream(String*& TextBuffer, TStream* Stream) const {
  // The text is read completely before the buffer is touched, so a failing read leaves the old
  // text in place.
  const String text = IsUnicodeText(Stream) ? WideToAnsi(StreamReadWideString(Stream))
                                            : CopyAnsiString(StreamReadAnsiString(Stream), 0);
  StoreText(TextBuffer, text);
}

void TuiValueType::StoreText(String*& TextBuffer, const String& Text) const {
  if (TextBuffer == nullptr) TextBuffer = new String();
  *TextBuffer = Text;
}

void TuiValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  TVariant v;
  LoadVariant(Buffer, v);
  StreamWriteVariant(Stream, v);
}

void TuiValueType::SaveTextToStream(const String* TextBuffer, TStream* Stream) const {
  const String text = LoadText(TextBuffer);
  if (IsUnicodeText(Stream)) StreamWriteWideString(Stream, AnsiToWide(text));
  else StreamWriteAnsiString(Stream, CopyStringFromAnsi(text, 0));
}

// Strips the prefix and the first "ValueType" from the class name: TuiFMTBcdValueType becomes
// FMTBcd. A name without either part comes back unchanged.
String TuiValueType::ShortTypeName() const {
  String name = ClassType()->ClassName();
  if (name.compare(0, 3, "Tui") == 0) name.erase(0, 3);
  const size_t at = name.find("ValueType");
  if (at != String::npos) name.erase(at, 9);
  return name;
}

// Hands the data to LoadVariant as if it were a buffer, which fits only types that keep their
// bytes in place. The pointer kinds have to replace this method.
Integer TuiValueType::CompareData(const void* Data1, const void* Data2) const {
  TVariant v1, v2;
  LoadVariant(Data1, v1);
  LoadVariant(Data2, v2);
  return CompareVariants(v1, v2);
}

bool TuiValueType::ConformVariant(TVariant& Value) const {
  // Null fits every type, and a type whose native form is a variant takes anything, so both pass
  // unconverted.
  if (Value.IsNull() || NativeVarType() == varVariant) return true;
  try {
    // When the conversion throws, the assignment is never reached: Value keeps its old content and
    // the caller gets false.
    Value = VarAsType(Value, NativeVarType());
    return true;
  } catch (const EVariantError&) {
    return false;
  }
}

// ---------------------------------------------------------------- String

const TuiStringValueType* TuiStringValueType::Instance() {
  static const TuiStringValueType instance;
  return &instance;
}

Integer TuiStringValueType::CompareBuffers(const void* Buffer1, const void* Buffer2) const {
  // The slots are opened here directly; a null pointer inside is allowed and sorts first.
  return CompareData(HeldPointer(Buffer1), HeldPointer(Buffer2));
}

void TuiStringValueType::VariantFromData(const void* Data, TVariant& Value) const {
  PointerVariantFromData(this, Data, Value);
}

const void* TuiStringValueType::DereferenceBuffer(const void* Buffer) const { return HeldPointer(Buffer); }

Integer TuiStringValueType::CompareData(const void* Data1, const void* Data2) const {
  return ComparePointers<String>(Data1, Data2, [](const String& a, const String& b) {
    // CompareStr may return any positive or negative number; callers get exactly -1, 0 or 1.
    const int c = CompareStr(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  });
}

void TuiStringValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  const auto* s = static_cast<const String*>(HeldPointer(Buffer));
  // A missing heap value reads as Null, which keeps "never stored" apart from a stored empty
  // string.
  Value = s ? TVariant(*s) : TVariant::Null();
}

void TuiStringValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  // Conversion comes before HeapValue, so a value that cannot become text leaves the buffer
  // untouched and allocates nothing.
  const String text = VarToStr(Value);
  *HeapValue<String>(Buffer) = text;
}

void TuiStringValueType::ReleaseValue(void* Buffer) const { ReleaseHeapValue<String>(Buffer); }

void TuiStringValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  const String text = IsUnicodeText(Stream) ? WideToAnsi(StreamReadWideString(Stream))
                                            : CopyAnsiString(StreamReadAnsiString(Stream), 0);
  // Going through StoreVariant reuses an existing heap string or creates one, so even an empty
  // text in the stream results in a held value and no longer in Null.
  StoreVariant(Buffer, TVariant(text));
}

void TuiStringValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  const String text = LoadText(static_cast<const String*>(HeldPointer(Buffer)));
  if (IsUnicodeText(Stream)) StreamWriteWideString(Stream, AnsiToWide(text));
  else StreamWriteAnsiString(Stream, CopyStringFromAnsi(text, 0));
}

// ---------------------------------------------------------------- WideString

const TuiWideStringValueType* TuiWideStringValueType::Instance() {
  static const TuiWideStringValueType instance;
  return &instance;
}

Integer TuiWideStringValueType::CompareData(const void* Data1, const void* Data2) const {
  // Wide strings are ordered by their own < operator, not by CompareStr as the single-byte strings
  // are.
  return ComparePointers<WideString>(Data1, Data2, [](const WideString& a, const WideString& b) { return Sign(a, b); });
}

void TuiWideStringValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  const auto* s = static_cast<const WideString*>(HeldPointer(Buffer));
  Value = s ? TVariant(*s) : TVariant::Null();
}

void TuiWideStringValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  // Storing Null creates an empty wide string, so it loads back as empty text. Only ReleaseValue
  // brings the buffer back to Null.
  const WideString text = Value.IsNull() ? WideString() : Value.AsWideString();
  *HeapValue<WideString>(Buffer) = text;
}

void TuiWideStringValueType::ReleaseValue(void* Buffer) const { ReleaseHeapValue<WideString>(Buffer); }

// Always reads wide text, whatever the stream's text setting, to match SaveValueToStream.
void TuiWideStringValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreVariant(Buffer, TVariant(StreamReadWideString(Stream)));
}

void TuiWideStringValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  // The wide text itself: a detour through single-byte text would lose characters.
  const auto* s = static_cast<const WideString*>(HeldPointer(Buffer));
  // A missing value is written as an empty string; the difference between the two is lost in the
  // stream, and loading yields an empty text.
  StreamWriteWideString(Stream, s ? *s : WideString());
}

// ---------------------------------------------------------------- integers

const TuiSmallintValueType* TuiSmallintValueType::Instance() {
  static const TuiSmallintValueType instance;
  return &instance;
}

Integer TuiSmallintValueType::CompareData(const void* Data1, const void* Data2) const {
  return Sign(LoadI16(Bytes(Data1)), LoadI16(Bytes(Data2)));
}

void TuiSmallintValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  Value = TVariant(LoadI16(Bytes(Buffer)));
}

void TuiSmallintValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  // The variant is converted to the small type first, so the cast only narrows the wider integer
  // that AsInteger returns.
  StoreI16(Bytes(Buffer), static_cast<SmallInt>(Value.AsType(varSmallint).AsInteger()));
}

void TuiSmallintValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  // The direct stream form holds the bare number, without a detour through a variant; the save
  // method below must write the same width.
  StoreI16(Bytes(Buffer), StreamReadSmallint(Stream));
}

void TuiSmallintValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteSmallint(Stream, LoadI16(Bytes(Buffer)));
}

const TuiIntegerValueType* TuiIntegerValueType::Instance() {
  static const TuiIntegerValueType instance;
  return &instance;
}

Integer TuiIntegerValueType::CompareData(const void* Data1, const void* Data2) const {
  return Sign(LoadI32(Bytes(Data1)), LoadI32(Bytes(Data2)));
}

void TuiIntegerValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  Value = TVariant(LoadI32(Bytes(Buffer)));
}

void TuiIntegerValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreI32(Bytes(Buffer), Value.AsType(varInteger).AsInteger());
}

void TuiIntegerValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreI32(Bytes(Buffer), StreamReadInteger(Stream));
}

void TuiIntegerValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteInteger(Stream, LoadI32(Bytes(Buffer)));
}

const TuiWordValueType* TuiWordValueType::Instance() {
  static const TuiWordValueType instance;
  return &instance;
}

Integer TuiWordValueType::CompareData(const void* Data1, const void* Data2) const {
  // Words are compared unsigned: 65535 sorts above 1, whereas read as a signed value it would be
  // -1 and sort below.
  return Sign(LoadU16(Bytes(Data1)), LoadU16(Bytes(Data2)));
}

void TuiWordValueType::LoadVariant(const void* Buffer, TVariant& Value) const { Value = TVariant(LoadU16(Bytes(Buffer))); }

void TuiWordValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreU16(Bytes(Buffer), static_cast<Word>(Value.AsType(varWord).AsInteger()));
}

void TuiWordValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreU16(Bytes(Buffer), StreamReadWord(Stream));
}

void TuiWordValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteWord(Stream, LoadU16(Bytes(Buffer)));
}

const TuiLargeIntValueType* TuiLargeIntValueType::Instance() {
  static const TuiLargeIntValueType instance;
  return &instance;
}

Integer TuiLargeIntValueType::CompareData(const void* Data1, const void* Data2) const {
  // Comparing the full 64-bit values avoids a difference that could overflow or be cut down to an
  // Integer result.
  return Sign(LoadI64(Bytes(Data1)), LoadI64(Bytes(Data2)));
}

void TuiLargeIntValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  Value = TVariant(LoadI64(Bytes(Buffer)));
}

void TuiLargeIntValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreI64(Bytes(Buffer), Value.AsType(varInt64).AsInt64());
}

void TuiLargeIntValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreI64(Bytes(Buffer), StreamReadInt64(Stream));
}

void TuiLargeIntValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteInt64(Stream, LoadI64(Bytes(Buffer)));
}

// ---------------------------------------------------------------- Boolean

const TuiBooleanValueType* TuiBooleanValueType::Instance() {
  static const TuiBooleanValueType instance;
  return &instance;
}

Integer TuiBooleanValueType::CompareData(const void* Data1, const void* Data2) const {
  // Raw bytes can be compared because both store paths write only 0 or 1, which puts false before
  // true.
  return Sign(*Bytes(Data1), *Bytes(Data2));
}

String TuiBooleanValueType::DisplayTextOf(const void* Buffer) const {
  TVariant v;
  LoadVariant(Buffer, v);
  try {
    // The second argument asks for the words for true and false instead of numbers. A value
    // without a boolean form gives empty text.
    return BoolToStr(v.AsBoolean(), true);
  } catch (const EVariantError&) {
    return String();
  }
}

// Any byte other than 0 counts as true, and SaveValueToStream follows the same rule.
void TuiBooleanValueType::LoadVariant(const void* Buffer, TVariant& Value) const { Value = TVariant(*Bytes(Buffer) != 0); }

void TuiBooleanValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  *Bytes(Buffer) = Value.AsType(varBoolean).AsBoolean() ? 1 : 0;
}

void TuiBooleanValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  *Bytes(Buffer) = StreamReadByte(Stream) != 0 ? 1 : 0;
}

void TuiBooleanValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteByte(Stream, *Bytes(Buffer) != 0 ? 1 : 0);
}

// ---------------------------------------------------------------- floats, money, dates

const TuiFloatValueType* TuiFloatValueType::Instance() {
  static const TuiFloatValueType instance;
  return &instance;
}

Integer TuiFloatValueType::CompareData(const void* Data1, const void* Data2) const {
  return Sign(LoadDouble(Bytes(Data1)), LoadDouble(Bytes(Data2)));
}

void TuiFloatValueType::LoadVariant(const void* Buffer, TVariant& Value) const { Value = TVariant(LoadDouble(Bytes(Buffer))); }

void TuiFloatValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreDouble(Bytes(Buffer), Value.AsType(varDouble).AsDouble());
}

void TuiFloatValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  // The stream carries the extended format while the buffer keeps a double, so the value is
  // narrowed on loading and widened on saving.
  StoreDouble(Bytes(Buffer), StreamReadExtended(Stream));
}

void TuiFloatValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteExtended(Stream, LoadDouble(Bytes(Buffer)));
}

const TuiCurrencyValueType* TuiCurrencyValueType::Instance() {
  static const TuiCurrencyValueType instance;
  return &instance;
}

Integer TuiCurrencyValueType::CompareData(const void* Data1, const void* Data2) const {
  // The buffer holds the scaled 64-bit integer of the currency type, with four decimals: 12.5 is
  // kept as 125000. Integers compare exactly, without floating-point rounding.
  return Sign(LoadI64(Bytes(Data1)), LoadI64(Bytes(Data2)));
}

void TuiCurrencyValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  Value = TVariant(Currency::FromScaled(LoadI64(Bytes(Buffer))));
}

void TuiCurrencyValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  // Only the scaled integer is stored; FromScaled in LoadVariant and SaveValueToStream is its
  // counterpart, so the scale is never applied twice.
  StoreI64(Bytes(Buffer), Value.AsType(varCurrency).AsCurrency().Scaled);
}

void TuiCurrencyValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreI64(Bytes(Buffer), StreamReadCurrency(Stream).Scaled);
}

void TuiCurrencyValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteCurrency(Stream, Currency::FromScaled(LoadI64(Bytes(Buffer))));
}

const TuiDateTimeValueType* TuiDateTimeValueType::Instance() {
  static const TuiDateTimeValueType instance;
  return &instance;
}

Integer TuiDateTimeValueType::CompareData(const void* Data1, const void* Data2) const {
  // A date is a double counting days with the time as the fraction, so a later moment is normally
  // the larger number.
  return Sign(LoadDouble(Bytes(Data1)), LoadDouble(Bytes(Data2)));
}

String TuiDateTimeValueType::DisplayTextOf(const void* Buffer) const {
  TVariant v;
  LoadVariant(Buffer, v);
  try {
    return VarToStr(v);
  } catch (const EVariantError&) {
    // When the variant route fails, the raw number in the buffer is formatted directly, so the
    // reader still gets a date and not an empty text.
    return DateTimeToStr(LoadDouble(Bytes(Buffer)));
  }
}

void TuiDateTimeValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  // FromDate marks the variant as a date; a plain double variant would show up as a number.
  Value = TVariant::FromDate(LoadDouble(Bytes(Buffer)));
}

void TuiDateTimeValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreDouble(Bytes(Buffer), VarToDateTime(Value));
}

void TuiDateTimeValueType::LoadValueFromStream(void* Buffer, TStream* Stream) const {
  StoreDouble(Bytes(Buffer), StreamReadDateTime(Stream));
}

void TuiDateTimeValueType::SaveValueToStream(const void* Buffer, TStream* Stream) const {
  StreamWriteDateTime(Stream, LoadDouble(Bytes(Buffer)));
}

// ---------------------------------------------------------------- BCD and time stamps

const TuiFMTBcdValueType* TuiFMTBcdValueType::Instance() {
  static const TuiFMTBcdValueType instance;
  return &instance;
}

Integer TuiFMTBcdValueType::CompareData(const void* Data1, const void* Data2) const {
  // Both byte forms are decoded before comparing, so the order follows the numeric value and not
  // the packed bytes.
  return BcdCompare(BcdFromBytes(Bytes(Data1)), BcdFromBytes(Bytes(Data2)));
}

String TuiFMTBcdValueType::DisplayTextOf(const void* Buffer) const {
  // Formatted straight from the decimal value, which avoids going through a variant.
  return BcdToStrF(BcdFromBytes(Bytes(Buffer)), ffGeneral, 0, 0);
}

void TuiFMTBcdValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  Value = TVariant(BcdFromBytes(Bytes(Buffer)));
}

void TuiFMTBcdValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  BcdToBytes(VarToBcd(Value), Bytes(Buffer));
}

const TuiSQLTimeStampValueType* TuiSQLTimeStampValueType::Instance() {
  static const TuiSQLTimeStampValueType instance;
  return &instance;
}

Integer TuiSQLTimeStampValueType::CompareData(const void* Data1, const void* Data2) const {
  const TSQLTimeStamp a = LoadTimeStamp(Data1), b = LoadTimeStamp(Data2);
  // The first field that differs decides, from year down to second. The result is the difference
  // and not just a sign: March against January of one year gives 2, so callers may rely only on
  // its sign. The 16-bit fields widen to int, so the subtraction cannot overflow.
  if (a.Year != b.Year) return a.Year - b.Year;
  if (a.Month != b.Month) return a.Month - b.Month;
  if (a.Day != b.Day) return a.Day - b.Day;
  if (a.Hour != b.Hour) return a.Hour - b.Hour;
  if (a.Minute != b.Minute) return a.Minute - b.Minute;
  if (a.Second != b.Second) return a.Second - b.Second;
  // Fractions are 32-bit unsigned, where a difference would wrap round, so they are compared
  // instead.
  return Sign(a.Fractions, b.Fractions);
}

void TuiSQLTimeStampValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  try {
    Value = TVariant::FromDate(SQLTimeStampToDateTime(LoadTimeStamp(Buffer)));
  } catch (const EConvertError& e) {
    // Callers such as the base DisplayTextOf catch only EVariantError; an invalid time stamp is
    // therefore reported as one, and the display text comes out empty.
    throw EVariantError(e.Message());
  }
}

void TuiSQLTimeStampValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  StoreTimeStamp(Buffer, VarToSQLTimeStamp(Value));
}

// ---------------------------------------------------------------- Variant

const TuiVariantValueType* TuiVariantValueType::Instance() {
  static const TuiVariantValueType instance;
  return &instance;
}

Integer TuiVariantValueType::CompareBuffers(const void* Buffer1, const void* Buffer2) const {
  return CompareData(HeldPointer(Buffer1), HeldPointer(Buffer2));
}

void TuiVariantValueType::VariantFromData(const void* Data, TVariant& Value) const {
  PointerVariantFromData(this, Data, Value);
}

const void* TuiVariantValueType::DereferenceBuffer(const void* Buffer) const { return HeldPointer(Buffer); }

Integer TuiVariantValueType::CompareData(const void* Data1, const void* Data2) const {
  // Two held variants are compared by value. A missing one sorts below any held variant, even one
  // that contains Null.
  return ComparePointers<TVariant>(Data1, Data2, [](const TVariant& a, const TVariant& b) { return CompareVariants(a, b); });
}

void TuiVariantValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  const auto* v = static_cast<const TVariant*>(HeldPointer(Buffer));
  // Both a missing value and a held Null variant read as Null.
  Value = v ? *v : TVariant::Null();
}

// The variant is kept as it is, with no conversion to a fixed type, so each buffer may hold a
// different kind of value.
void TuiVariantValueType::StoreVariant(void* Buffer, const TVariant& Value) const { *HeapValue<TVariant>(Buffer) = Value; }

void TuiVariantValueType::ReleaseValue(void* Buffer) const { ReleaseHeapValue<TVariant>(Buffer); }

// ---------------------------------------------------------------- Object

const TuiObjectValueType* TuiObjectValueType::Instance() {
  static const TuiObjectValueType instance;
  return &instance;
}

Integer TuiObjectValueType::CompareData(const void* Data1, const void* Data2) const {
  // Objects are ordered by address. That is enough to find equal references, but the order says
  // nothing about content and can differ between runs.
  return Sign(reinterpret_cast<uintptr_t>(HeldPointer(Data1)), reinterpret_cast<uintptr_t>(HeldPointer(Data2)));
}

void TuiObjectValueType::LoadVariant(const void* Buffer, TVariant& Value) const {
  // The address travels inside the variant as a 64-bit integer, wide enough for any pointer;
  // StoreVariant turns it back. The variant does not keep the object alive.
  Value = TVariant(static_cast<int64_t>(reinterpret_cast<uintptr_t>(HeldPointer(Buffer))));
}

void TuiObjectValueType::StoreVariant(void* Buffer, const TVariant& Value) const {
  // Only the slot is overwritten. An object held before is not freed here, so a caller that wants
  // it gone must call ReleaseValue first.
  SetHeldPointer(Buffer, reinterpret_cast<void*>(static_cast<uintptr_t>(Value.AsType(varInt64).AsInt64())));
}

void TuiObjectValueType::ReleaseValue(void* Buffer) const {
  TObject* object = static_cast<TObject*>(HeldPointer(Buffer));
  // The slot is emptied before the object is freed, so code run by its destructor finds no
  // dangling pointer in the buffer.
  SetHeldPointer(Buffer, nullptr);
  FreeObject(object);
}

// ---------------------------------------------------------------- class list

void TuiValueTypeClassList::Register(TuiValueTypeClass ValueTypeClass) {
  void* item = const_cast<TuiValueType*>(ValueTypeClass);
  // A type already in the list is not added again, so one Unregister is enough to remove it
  // however often it was registered.
  if (Items.IndexOf(item) < 0) Items.Add(item);
}

void TuiValueTypeClassList::Unregister(TuiValueTypeClass ValueTypeClass) {
  Items.Remove(const_cast<TuiValueType*>(ValueTypeClass));
}

namespace {

std::unique_ptr<TuiValueTypeClassList> gClassList;
Integer gUnitCounter = 0;

// The array order is also the order of registration. Calling Instance here builds the type objects
// during static initialization.
TuiValueTypeClass RegisteredClasses[] = {
    TuiStringValueType::Instance(),  TuiWideStringValueType::Instance(), TuiSmallintValueType::Instance(),
    TuiIntegerValueType::Instance(), TuiWordValueType::Instance(),       TuiBooleanValueType::Instance(),
    TuiFloatValueType::Instance(),   TuiCurrencyValueType::Instance(),   TuiDateTimeValueType::Instance(),
    TuiLargeIntValueType::Instance(), TuiFMTBcdValueType::Instance(),    TuiSQLTimeStampValueType::Instance(),
    TuiVariantValueType::Instance(), TuiObjectValueType::Instance()};

}  // namespace

TuiValueTypeClassList* GetValueTypeClassList() {
  // The list is made on first demand, so types can be registered before the unit is initialized.
  // After finalization has dropped it, a further call creates a new, empty list.
  if (!gClassList) gClassList = std::make_unique<TuiValueTypeClassList>();
  return gClassList.get();
}

void InitializeDataStorageUnit() {
  // Calls are counted: only the first fills the list, and each needs a matching finalization.
  if (gUnitCounter++ != 0) return;
  for (TuiValueTypeClass c : RegisteredClasses) GetValueTypeClassList()->Register(c);
}

void FinalizeDataStorageUnit() {
  // A surplus call at zero is ignored, and while other users remain the list stays.
  if (gUnitCounter == 0 || --gUnitCounter != 0) return;
  // Types are taken out in reverse order of registration. The index is unsigned, so it is tested
  // before the decrement takes effect: with 14 entries it runs from 13 down to 0 and stops without
  // wrapping.
  for (size_t i = std::size(RegisteredClasses); i-- > 0;) GetValueTypeClassList()->Unregister(RegisteredClasses[i]);
  gClassList.reset();
}
