/*
 * Orders and classifies Variants, and carries them over a byte stream. CompareVariants sends pairs
 * to the scalar or the array path, and the array path calls it back for each element pair, so
 * nested arrays need no special case. Streaming is built in layers: fixed-size helpers, then plain
 * values, then tagged Variants made of both. Writing picks a compact tag by value, not by the
 * Variant's declared type, so a value can come back as a different but equivalent kind. Reading
 * checks counts against the stream before relying on them.
 */
#include "uiVariants.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Extended80.h"
#include "gxCore.h"
#include "uiDataConsts.h"

// ---------------------------------------------------------------- comparison

Integer CompareScalarVariants(const TVariant& V1, const TVariant& V2) {
  // Empty is settled before the operators are used, so its rank does not depend on how they treat
  // it.
  if (V1.IsEmpty()) return V2.IsEmpty() ? 0 : -1;
  if (V2.IsEmpty()) return 1;
  try {
    if (V1 == V2) return 0;
    // Two Nulls that compare equal have already left above, so here at most a Null against a real
    // value is ranked.
    if (V1.IsNull()) return -1;
    if (V2.IsNull()) return 1;
    return VarCompareValue(V1, V2) == vrLessThan ? -1 : 1;
  } catch (const EVariantError&) {
    // A pair whose conversion fails counts as different, so VariantsEqual answers false instead of
    // raising.
    return -1;
  }
}

Integer CompareVariantArrays(const TVariant& V1, const TVariant& V2) {
  const bool a1 = VarIsArray(V1), a2 = VarIsArray(V2);
  if (a1 && !a2) return 1;
  if (a2 && !a1) return -1;
  if (!a1) return CompareScalarVariants(V1, V2);
  const int low1 = VarArrayLowBound(V1, 1), low2 = VarArrayLowBound(V2, 1);
  const int count1 = VarArrayHighBound(V1, 1) - low1 + 1, count2 = VarArrayHighBound(V2, 1) - low2 + 1;
  // Length outranks content: five elements against three give 2 without looking at an element.
  // Callers should use only the sign.
  if (count1 != count2) return count1 - count2;
  for (int i = 0; i < count1; ++i) {
    // Offsets are added to each array's own bound, so element 0 of a zero-based array meets
    // element 1 of a one-based one. The first difference ends the walk.
    const Integer r = CompareVariants(VarArrayGet(V1, low1 + i), VarArrayGet(V2, low2 + i));
    if (r != 0) return r;
  }
  return 0;
}

Integer CompareVariants(const TVariant& V1, const TVariant& V2) {
  // One array is enough to take this path, which ranks an array against a scalar by kind alone.
  if (VarIsArray(V1) || VarIsArray(V2)) return CompareVariantArrays(V1, V2);
  return CompareScalarVariants(V1, V2);
}

bool VariantsEqual(const TVariant& V1, const TVariant& V2) { return CompareVariants(V1, V2) == 0; }

bool SameVariants(const TVariant& V1, const TVariant& V2) {
  // A Null on either side must take the ordinary path, because it is to be ranked as Null and not
  // turned into text.
  if (V1.IsNull() || V2.IsNull() || (V1.VarType() != varBoolean && V2.VarType() != varBoolean))
    return VariantsEqual(V1, V2);
  try {
    return V1.AsType(varString) == V2.AsType(varString);
  } catch (const EVariantError&) {
    // A value that cannot be converted to text is simply not the same.
    return false;
  }
}

bool IsDateVarType(TVarType VarType) { return VarType == varDate || VarType == VarSQLTimeStamp(); }

// The reference flag is masked off, so a Variant that refers to a date is recognised like one that
// holds it.
bool IsDateVariant(const TVariant& Value) { return IsDateVarType(Value.VarType() & ~varByRef); }

bool IsNumericVariant(const TVariant& Value) { return VarIsNumeric(Value) || Value.VarType() == VarFMTBcd(); }

bool IsBlankVariant(const TVariant& Value) {
  // The kind test runs first, so numbers and dates are never compared with a string.
  return Value.IsNull() || (VarIsStr(Value) && Value == TVariant(String()));
}

// ---------------------------------------------------------------- plain values

namespace {

[[noreturn]] void DataReadError() { throw EReadError(GetResourceStringText(&uiSDataReadError)); }
[[noreturn]] void DataWriteError() { throw EWriteError(GetResourceStringText(&uiSDataWriteError)); }

// Nested arrays deeper than this are refused rather than recursed into.
constexpr int kMaxArrayDepth = 64;

// Bytes left in the stream, or -1 when the stream cannot tell.
Int64 BytesLeft(TStream* Stream) {
  const Int64 position = Stream->GetPosition();
  const Int64 size = Stream->GetSize();
  // A position past the reported size is treated like an unknown size, which makes CheckCount skip
  // its upper limit.
  if (position < 0 || size < position) return -1;
  return size - position;
}

// A length or count read from the stream, of items at least ItemSize bytes
// long: refused when negative or more than the stream still holds.
void CheckCount(TStream* Stream, Int64 Count, Int64 ItemSize) {
  if (Count < 0) DataReadError();
  const Int64 left = BytesLeft(Stream);
  // Dividing the remainder avoids an overflow that multiplying Count could cause. With 11 bytes
  // left and two-byte items the limit is 5, so a count of 6 is refused.
  if (left >= 0 && Count > left / ItemSize) DataReadError();
}

// Reads Count bytes in pieces, so that a stream that cannot tell its size
// never makes us allocate more than it delivers.
String ReadBytes(TStream* Stream, Int64 Count) {
  String result;
  constexpr Int64 piece = 64 * 1024;
  while (Count > 0) {
    // A count of 150000 is read as 65536, 65536 and 18928 bytes. If the data ends early,
    // ReadBuffer raises with at most one piece allocated in excess.
    const Int64 n = std::min(Count, piece);
    const size_t at = result.size();
    result.resize(at + static_cast<size_t>(n));
    Stream->ReadBuffer(result.data() + at, n);
    Count -= n;
  }
  return result;
}

// A value of N bytes on the stream, decoded by Load or encoded by Store.
template <int N, class TLoad>
auto ReadFixed(TStream* Stream, TLoad Load) {
  // The return type follows Load, so the same template serves integers, dates and the 10-byte
  // extended form.
  Byte b[N];
  Stream->ReadBuffer(b, N);
  return Load(b);
}

template <int N, class TStore, class T>
void WriteFixed(TStream* Stream, TStore Store, T Value) {
  Byte b[N];
  Store(b, Value);
  Stream->WriteBuffer(b, N);
}

}  // namespace

String StreamReadAnsiString(TStream* Stream) {
  // The length is a four-byte signed prefix and no terminator follows, so "abc" occupies seven
  // bytes.
  const Integer length = StreamReadInteger(Stream);
  CheckCount(Stream, length, 1);
  return ReadBytes(Stream, length);
}

void StreamWriteAnsiString(TStream* Stream, const String& S) {
  StreamWriteInteger(Stream, static_cast<Integer>(S.size()));
  Stream->WriteBuffer(S.data(), static_cast<Int64>(S.size()));
}

WideString StreamReadWideString(TStream* Stream) {
  const Integer count = StreamReadInteger(Stream);
  // The prefix counts 16-bit units, not bytes, hence the item size of 2 here and the doubling
  // below, done in Int64 so that it cannot overflow.
  CheckCount(Stream, count, 2);
  const String bytes = ReadBytes(Stream, Int64{count} * 2);
  WideString result(static_cast<size_t>(count), u'\0');
  for (Integer i = 0; i < count; ++i)
    result[static_cast<size_t>(i)] = static_cast<char16_t>(LoadU16(reinterpret_cast<const Byte*>(bytes.data()) + 2 * i));
  return result;
}

void StreamWriteWideString(TStream* Stream, const WideString& S) {
  StreamWriteInteger(Stream, static_cast<Integer>(S.size()));
  ByteWriter w(S.size() * 2);
  for (char16_t c : S) w.U16(static_cast<uint16_t>(c));
  Stream->WriteBuffer(w.Data().data(), static_cast<Int64>(w.Size()));
}

Byte StreamReadByte(TStream* Stream) {
  Byte b = 0;
  Stream->ReadBuffer(&b, 1);
  return b;
}

void StreamWriteByte(TStream* Stream, Byte Value) { Stream->WriteBuffer(&Value, 1); }

SmallInt StreamReadSmallint(TStream* Stream) { return ReadFixed<2>(Stream, LoadI16); }

void StreamWriteSmallint(TStream* Stream, SmallInt Value) { WriteFixed<2>(Stream, StoreI16, Value); }

Word StreamReadWord(TStream* Stream) { return ReadFixed<2>(Stream, LoadU16); }

void StreamWriteWord(TStream* Stream, Word Value) { WriteFixed<2>(Stream, StoreU16, Value); }

Integer StreamReadInteger(TStream* Stream) { return ReadFixed<4>(Stream, LoadI32); }

void StreamWriteInteger(TStream* Stream, Integer Value) { WriteFixed<4>(Stream, StoreI32, Value); }

Int64 StreamReadInt64(TStream* Stream) { return ReadFixed<8>(Stream, LoadI64); }

void StreamWriteInt64(TStream* Stream, Int64 Value) { WriteFixed<8>(Stream, StoreI64, Value); }

// The scaled integer itself travels, so a Currency makes the round trip without floating-point
// rounding.
Currency StreamReadCurrency(TStream* Stream) { return Currency::FromScaled(StreamReadInt64(Stream)); }

void StreamWriteCurrency(TStream* Stream, Currency Value) { StreamWriteInt64(Stream, Value.Scaled); }

TDateTime StreamReadDateTime(TStream* Stream) { return ReadFixed<8>(Stream, LoadDouble); }

void StreamWriteDateTime(TStream* Stream, TDateTime Value) { WriteFixed<8>(Stream, StoreDouble, Value); }

double StreamReadExtended(TStream* Stream) { return ReadFixed<Extended80Size>(Stream, Extended80ToDouble); }

void StreamWriteExtended(TStream* Stream, double Value) {
  Byte b[Extended80Size];
  // This converter takes the value before the buffer, the reverse of the Store functions, so
  // WriteFixed cannot be used.
  DoubleToExtended80(Value, b);
  Stream->WriteBuffer(b, Extended80Size);
}

// ---------------------------------------------------------------- tagged Variants

namespace {

// These numbers are part of the stored format: changing one makes existing streams unreadable.
// Values in the gaps reach the reader's default case and raise.
enum : Byte {
  tagNull = 0,
  tagArray = 1,
  tagShortInt = 2,
  tagSmallint = 3,
  tagInteger = 4,
  tagDouble = 5,
  tagShortString = 6,
  tagFalse = 8,
  tagTrue = 9,
  tagLongString = 12,
  tagEmpty = 13,
  tagSingle = 15,
  tagCurrency = 16,
  tagDate = 17,
  tagOleStr = 18,
  tagInt64 = 19,
};

// The narrowest form that holds the value is chosen: 100 takes a tag and one byte, 200 a tag and
// two, 40000 a tag and four, and 3000000000 a tag and eight.
void WriteTaggedInteger(TStream* Stream, Int64 Value) {
  if (Value >= -128 && Value <= 127) {
    StreamWriteByte(Stream, tagShortInt);
    StreamWriteByte(Stream, static_cast<Byte>(static_cast<int8_t>(Value)));
  } else if (Value >= -32768 && Value <= 32767) {
    StreamWriteByte(Stream, tagSmallint);
    StreamWriteSmallint(Stream, static_cast<SmallInt>(Value));
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    StreamWriteByte(Stream, tagInteger);
    StreamWriteInteger(Stream, static_cast<Integer>(Value));
  } else {
    StreamWriteByte(Stream, tagInt64);
    StreamWriteInt64(Stream, Value);
  }
}

void WriteTaggedString(TStream* Stream, const String& S) {
  // 255 is the largest length a single byte can hold; from 256 characters on the four-byte length
  // is used.
  if (S.size() <= 255) {
    StreamWriteByte(Stream, tagShortString);
    StreamWriteByte(Stream, static_cast<Byte>(S.size()));
    Stream->WriteBuffer(S.data(), static_cast<Int64>(S.size()));
  } else {
    StreamWriteByte(Stream, tagLongString);
    StreamWriteAnsiString(Stream, S);
  }
}

// Reads array counts, which WriteTaggedInteger may have stored in any of four widths. Another tag
// in this place means damaged data and raises.
Int64 ReadTaggedInteger(TStream* Stream) {
  switch (StreamReadByte(Stream)) {
    // The cast restores the sign: a stored byte of 255 is read as -1, not 255.
    case tagShortInt: return static_cast<int8_t>(StreamReadByte(Stream));
    case tagSmallint: return StreamReadSmallint(Stream);
    case tagInteger: return StreamReadInteger(Stream);
    case tagInt64: return StreamReadInt64(Stream);
    default: DataReadError();
  }
}

void WriteVariant(TStream* Stream, const TVariant& Value, int Depth) {
  if (VarIsArray(Value)) {
    // The depth limit matches the reader's, so nesting that can be written can also be read. Depth
    // is 0 for the outermost array, which allows 64 levels.
    if (VarArrayDimCount(Value) != 1 || Depth >= kMaxArrayDepth) DataWriteError();
    const int low = VarArrayLowBound(Value, 1), high = VarArrayHighBound(Value, 1);
    StreamWriteByte(Stream, tagArray);
    // Only the count is stored, not the lower bound, so an array indexed 1..3 comes back as 0..2.
    WriteTaggedInteger(Stream, Int64{high} - low + 1);
    for (int i = low; i <= high; ++i) WriteVariant(Stream, VarArrayGet(Value, i), Depth + 1);
    return;
  }
  const TVarType kind = Value.VarType() & ~varByRef;
  switch (kind) {
    case varEmpty: StreamWriteByte(Stream, tagEmpty); return;
    case varNull: StreamWriteByte(Stream, tagNull); return;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    // The integer kind is not kept: a varInt64 holding 5 is stored as a one-byte value and read
    // back as that.
    case varInt64: WriteTaggedInteger(Stream, Value.AsInt64()); return;
    case varSingle: {
      Byte b[4];
      StoreSingle(b, static_cast<float>(Value.AsDouble()));
      StreamWriteByte(Stream, tagSingle);
      Stream->WriteBuffer(b, 4);
      return;
    }
    case varDouble:
      StreamWriteByte(Stream, tagDouble);
      StreamWriteExtended(Stream, Value.AsDouble());
      return;
    case varCurrency:
      StreamWriteByte(Stream, tagCurrency);
      StreamWriteCurrency(Stream, Value.AsCurrency());
      return;
    case varDate:
      StreamWriteByte(Stream, tagDate);
      StreamWriteDateTime(Stream, Value.AsDateTime());
      return;
    case varOleStr:
      StreamWriteByte(Stream, tagOleStr);
      StreamWriteWideString(Stream, Value.AsWideString());
      return;
    case varBoolean: StreamWriteByte(Stream, Value.AsBoolean() ? tagTrue : tagFalse); return;
    case varString: WriteTaggedString(Stream, Value.AsString()); return;
    default: break;
  }
  // This type code comes from a function call, so it cannot be a case label and is tested after
  // the switch.
  if (kind == VarSQLTimeStamp()) {
    TDateTime date;
    try {
      date = VarToDateTime(Value);
    } catch (const EVariantError&) {
      DataWriteError();
    }
    // Goes round again as a plain date, so reading gives a date and not a timestamp. Depth stays
    // the same because no array was entered.
    WriteVariant(Stream, TVariant::FromDate(date), Depth);
    return;
  }
  // Any remaining kind is stored as its text and comes back as a string. The conversion precedes
  // the first write, so a failure leaves no half-written value behind.
  String text;
  try {
    text = VariantToAnsiString(Value);
  } catch (const Exception&) {
    DataWriteError();
  }
  WriteTaggedString(Stream, text);
}

// Each case assigns Value only once its payload is complete, so a read error leaves the caller's
// Variant as it was.
void ReadVariant(TStream* Stream, TVariant& Value, int Depth) {
  const Byte tag = StreamReadByte(Stream);
  switch (tag) {
    case tagNull: Value = TVariant::Null(); return;
    case tagArray: {
      if (Depth >= kMaxArrayDepth) DataReadError();
      const Int64 count = ReadTaggedInteger(Stream);
      // Every element takes at least its tag byte.
      CheckCount(Stream, count, 1);
      // CheckCount has no upper limit when the stream cannot tell its size, so this keeps the cast
      // to int below within range.
      if (count > INT32_MAX) DataReadError();
      // Elements are gathered first and the array is created afterwards, so a false count fails on
      // missing data instead of allocating a huge array.
      std::vector<TVariant> items;
      for (Int64 i = 0; i < count; ++i) {
        TVariant item;
        ReadVariant(Stream, item, Depth + 1);
        items.push_back(std::move(item));
      }
      // A count of 0 gives the bounds 0 and -1, which denote an empty array.
      TVariant array = VarArrayCreate({0, static_cast<int>(count) - 1}, varVariant);
      for (size_t i = 0; i < items.size(); ++i) VarArrayPut(array, items[i], static_cast<int>(i));
      Value = std::move(array);
      return;
    }
    case tagShortInt: Value = TVariant(static_cast<int8_t>(StreamReadByte(Stream))); return;
    case tagSmallint: Value = TVariant(StreamReadSmallint(Stream)); return;
    case tagInteger: Value = TVariant(StreamReadInteger(Stream)); return;
    case tagDouble: Value = TVariant(StreamReadExtended(Stream)); return;
    case tagShortString: {
      const Byte length = StreamReadByte(Stream);
      Value = TVariant(ReadBytes(Stream, length));
      return;
    }
    case tagFalse: Value = TVariant(false); return;
    case tagTrue: Value = TVariant(true); return;
    case tagLongString: Value = TVariant(StreamReadAnsiString(Stream)); return;
    case tagEmpty: Value = TVariant(); return;
    case tagSingle: {
      Byte b[4];
      Stream->ReadBuffer(b, 4);
      Value = TVariant(LoadSingle(b));
      return;
    }
    case tagCurrency: Value = TVariant(StreamReadCurrency(Stream)); return;
    case tagDate: Value = TVariant::FromDate(StreamReadDateTime(Stream)); return;
    case tagOleStr: Value = TVariant(StreamReadWideString(Stream)); return;
    case tagInt64: Value = TVariant(StreamReadInt64(Stream)); return;
    default: DataReadError();
  }
}

}  // namespace

void StreamReadVariant(TStream* Stream, TVariant& Value) { ReadVariant(Stream, Value, 0); }

void StreamWriteVariant(TStream* Stream, const TVariant& Value) { WriteVariant(Stream, Value, 0); }
