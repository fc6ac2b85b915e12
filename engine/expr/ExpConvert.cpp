/*
 * Converts one stored field value to another data type, working on raw bytes. ConvertFieldValue
 * runs a TConversion over a single buffer that holds the source on entry and the target on return,
 * so a value must be loaded before anything is stored. Run picks a path by source type, and the
 * From methods then choose by target type. AssignConvertedValue wraps this for expression nodes,
 * converting in a work buffer and turning failure into NULL. ConvertNumberClamped shares the
 * low-level load and store helpers but uses separate source and target memory, and it saturates
 * and reports overflow where the other path fails.
 */
#include "engine/expr/ExpConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpOperators.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Kept as a double so that products with a day number are computed in floating point; in 32-bit
// integers they would overflow from day 25 on.
constexpr double kMSecsPerDay = 86400000.0;
// The engine's text routines read at most this many characters.
constexpr size_t kMaxRoutineText = 255;
// 2^63 as a double: the first value outside the 64-bit range.
constexpr double kTwo63 = 9223372036854775808.0;

// Boolean is not counted here although it is also stored in two bytes, so callers handle it
// separately.
bool IsIntegerType(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_INTEGER || type == FIELD_TYPE_WORD ||
         type == FIELD_TYPE_LARGEINT;
}

// Width of a fixed-size value; 0 for the types sized by their field.
int FixedWidth(Byte type) {
  switch (type) {
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
      return 2;
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_TIME:
      return 4;
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
    case FIELD_TYPE_LARGEINT:
      return 8;
    case FIELD_TYPE_BCD:
      return BcdSize;
    // Width 0 passes both TargetFits and SourceFits, so a type that lands here needs its own size
    // check, as PutText has.
    default:
      return 0;
  }
}

// Widening follows the signedness of the type: the bytes FF FF give -1 as SmallInt and 65535 as
// Word. Other types fall through to an 8-byte read, so callers must pass integer types only.
Int64 LoadInteger(Byte type, const Byte* p) {
  switch (type) {
    case FIELD_TYPE_SMALLINT:
      return LoadI16(p);
    case FIELD_TYPE_WORD:
      return LoadU16(p);
    case FIELD_TYPE_INTEGER:
      return LoadI32(p);
    default:
      return LoadI64(p);
  }
}

bool FitsInteger(Byte type, Int64 value) {
  switch (type) {
    case FIELD_TYPE_SMALLINT:
      return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
    case FIELD_TYPE_WORD:
      return value >= 0 && value <= std::numeric_limits<uint16_t>::max();
    case FIELD_TYPE_INTEGER:
      return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    // LargeInt is as wide as the Int64 being tested, so nothing can be out of range.
    default:
      return true;
  }
}

// False for a value the type cannot hold: keeping its low bits would store another number.
bool StoreInteger(Byte type, Byte* p, Int64 value) {
  // The check comes before the write, so on false the bytes at p are still the old ones and the
  // caller decides what to leave there.
  if (!FitsInteger(type, value)) return false;
  // Both 16-bit types share the unsigned store because the bit pattern is the same: -1 is written
  // as FFFF and LoadInteger reads it back as -1 for SmallInt.
  if (type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD) StoreU16(p, static_cast<uint16_t>(value));
  else if (type == FIELD_TYPE_INTEGER) StoreI32(p, static_cast<int32_t>(value));
  else StoreI64(p, value);
  return true;
}

// Truncates toward zero; false outside the 64-bit range.
bool TruncToInt64(double value, Int64& result) {
  if (!std::isfinite(value)) return false;
  const double t = std::trunc(value);
  // The bounds are uneven on purpose: -2^63 is a valid Int64 and 2^63 is not. The largest Int64
  // has no exact double, so comparing with it would let 2^63 through.
  if (t >= kTwo63 || t < -kTwo63) return false;
  result = static_cast<Int64>(t);
  return true;
}

// Units are ten-thousandths, so 12.5 comes in as 125000. The bytes are written even when the
// result is false: TConversion then clears them through Fail, while ConvertNumberClamped keeps
// them and sets overflow.
bool StoreBcd(Byte* p, Int64 units, Byte scale) {
  TBcd bcd;
  const bool ok = CurrencyToBcd(scale, bcd, Currency::FromScaled(units));
  BcdToBytes(bcd, p);
  return ok;
}

// On false, units keeps its earlier value; ConvertNumberClamped relies on that by starting from 0.
bool LoadBcdUnits(const Byte* p, Int64& units) {
  Currency c;
  if (!TryBcdToCurrency(BcdFromBytes(p), c)) return false;
  units = c.Scaled;
  return true;
}

// The value of a timestamp rounded to whole milliseconds, split at midnight.
bool SplitTimestamp(double msecs, Int64& day, Int64& timeOfDay) {
  // Tested before rounding because llround has no defined result for a value outside the 64-bit
  // range.
  if (!std::isfinite(msecs) || std::fabs(msecs) >= kTwo63) return false;
  const auto whole = static_cast<Int64>(std::llround(msecs));
  const auto perDay = static_cast<Int64>(kMSecsPerDay);
  day = whole / perDay;
  timeOfDay = whole % perDay;
  // Integer division truncates toward zero, so times before day 0 need a correction to keep
  // timeOfDay in 0..86399999. For -1 ms the division gives day 0 and remainder -1, which becomes
  // day -1 and 86399999.
  if (timeOfDay < 0) {
    timeOfDay += perDay;
    --day;
  }
  return true;
}

// value × 10,000 rounded to a whole currency unit, ties to even; false when it does not fit.
bool DoubleToCurrencyUnits(double value, Int64& units) {
  const double scaled = value * static_cast<double>(Currency::Scale);
  if (!std::isfinite(scaled)) return false;
  double r = std::floor(scaled);
  const double diff = scaled - r;
  // Since r is the floor, diff lies in 0..1 for negative values too. Scaled 2.5 stays at the even
  // 2, 3.5 goes up to 4, and -2.5 has floor -3, which is odd, and goes up to -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  if (r >= kTwo63 || r < -kTwo63) return false;
  units = static_cast<Int64>(r);
  return true;
}

// Guards the conversions of dates to text. Moves between Date and Timestamp do not use it, so they
// can carry day numbers outside this range.
bool ValidDayNumber(Int64 day) { return day >= 1 && day <= 3652059; }

// One conversion over one buffer; every write is bounded by the buffer's size.
class TConversion {
 public:
  // bufferSize must be positive, because the cast to size_t would turn a negative size into a huge
  // bound; ConvertFieldValue rejects such sizes first.
  TConversion(Byte sourceType, Word sourceSize, Byte targetType, Word targetSize, Byte targetScale, Byte* buffer,
              Integer bufferSize)
      : FSourceType(sourceType),
        FSourceSize(sourceSize),
        FTargetType(targetType),
        FTargetSize(targetSize),
        FTargetScale(targetScale),
        FBuffer(buffer),
        FBufferSize(static_cast<size_t>(bufferSize)) {}

  bool Run();

 private:
  // Each of these reads the source from FBuffer and writes the result over it. The methods from
  // FromDate to FromTimestamp rely on Run having checked the source width and FromFixed the width
  // of a fixed-size target.
  bool FromText();
  bool FromFixed();
  bool FromDate();
  bool FromBoolean();
  bool FromInteger();
  bool FromFloat();
  bool FromBcd();
  bool FromTime();
  bool FromTimestamp();
  bool FromBytes();

  // Zeros over the target's size (and its fixed width), as far as the buffer goes.
  bool Fail() {
    // The larger of the two sizes is cleared so that a target size smaller than the type's width
    // leaves no source bytes behind. The constant false lets callers write "Store... || Fail()".
    const size_t n = std::min(FBufferSize, static_cast<size_t>(std::max<int>(FTargetSize, FixedWidth(FTargetType))));
    std::memset(FBuffer, 0, n);
    return false;
  }
  bool TargetFits() const { return FixedWidth(FTargetType) <= static_cast<int>(FBufferSize); }
  bool SourceFits() const { return FixedWidth(FSourceType) <= static_cast<int>(FBufferSize); }
  // Room in bytes, including the terminator.
  size_t TextRoom() const { return std::min<size_t>(FTargetSize, FBufferSize); }
  bool PutText(const String& text);
  // The source text up to its terminator.
  String SourceText() const;
  bool PutDouble(double v) {
    // Writes eight bytes without a check of its own; TargetFits must have passed for the 8-byte
    // target.
    StoreDouble(FBuffer, v);
    return true;
  }

  Byte FSourceType;
  Word FSourceSize;
  Byte FTargetType;
  // For a String target this counts the terminator.
  Word FTargetSize;
  Byte FTargetScale;
  // Borrowed from the caller, who keeps ownership.
  Byte* FBuffer;
  size_t FBufferSize;
};

bool TConversion::PutText(const String& text) {
  // Text that is too long fails here and is not cut: five characters need a size of at least 6.
  // AssignConvertedValue gets its cutting by passing a larger size and shortening the result
  // itself.
  if (text.size() + 1 > TextRoom()) return Fail();
  std::memcpy(FBuffer, text.data(), text.size());
  FBuffer[text.size()] = 0;
  return true;
}

String TConversion::SourceText() const {
  // Text that fills its field may lack a terminator, so the search stops at the smaller of field
  // and buffer, and the whole stretch is then taken as text.
  const size_t limit = std::min<size_t>(FSourceSize, FBufferSize);
  const void* end = std::memchr(FBuffer, 0, limit);
  const size_t n = end ? static_cast<size_t>(static_cast<const Byte*>(end) - FBuffer) : limit;
  return String(reinterpret_cast<const char*>(FBuffer), n);
}

bool TConversion::Run() {
  // With equal types the bytes are already in place, and only a longer String needs cutting: from
  // size 20 to size 5, byte 4 becomes the terminator and four characters remain.
  if (FSourceType == FTargetType) {
    if (FSourceType == FIELD_TYPE_STRING && FSourceSize > FTargetSize && FTargetSize > 0 &&
        FTargetSize <= FBufferSize)
      FBuffer[FTargetSize - 1] = 0;
    return true;
  }
  switch (FSourceType) {
    case FIELD_TYPE_STRING:
      return FromText();
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      return FromBytes();
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT:
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_BCD:
    case FIELD_TYPE_TIME:
    case FIELD_TYPE_TIMESTAMP:
      // Checked once here so that the loads in the From methods cannot run past the buffer.
      if (!SourceFits()) return Fail();
      return FromFixed();
    default:
      return true;  // BLOBs and types without a stored value stay as they are
  }
}

bool TConversion::FromText() {
  if (FTargetType == FIELD_TYPE_BYTES || FTargetType == FIELD_TYPE_VARBYTES) return true;
  if (!TargetFits()) return Fail();
  const String text = SourceText();
  // Integers parse the whole text; only the other routines take it cut, and only they pay for the copy.
  const auto routine = [&text] { return text.substr(0, kMaxRoutineText); };
  switch (FTargetType) {
    case FIELD_TYPE_DATE:
      try {
        StoreI32(FBuffer, DateTimeToDayNumber(TextToDate(routine())));
        return true;
      } catch (const EConvertError&) {
        // This branch returns directly because Fail would leave day number 0 instead of DateDelta,
        // the failure value for a Date target.
        StoreI32(FBuffer, DateDelta);
        return false;
      }
    case FIELD_TYPE_BOOLEAN:
      try {
        StoreU16(FBuffer, TextToBoolean(routine()) ? 1 : 0);
        return true;
      } catch (const EConvertError&) {
        return Fail();
      }
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_INTEGER: {
      int32_t v;
      // Parsing covers 32 bits and StoreInteger then narrows: "70000" parses, fits an Integer, and
      // fails for SmallInt and Word.
      if (!TryStrToInt(text, v)) return Fail();
      return StoreInteger(FTargetType, FBuffer, v) || Fail();
    }
    case FIELD_TYPE_LARGEINT: {
      int64_t v;
      if (!TryStrToInt64(text, v)) return Fail();
      StoreI64(FBuffer, v);
      return true;
    }
    case FIELD_TYPE_FLOAT:
      try {
        return PutDouble(TextToFloat(routine()));
      } catch (const EConvertError&) {
        return Fail();
      }
    case FIELD_TYPE_BCD: {
      Currency c;
      // The text passes through Currency, so it must fit that type's range, and the decimal
      // separator comes from the current format settings.
      if (!TryStrToCurr(text, c, FormatSettings().DecimalSeparator)) return Fail();
      return StoreBcd(FBuffer, c.Scaled, FTargetScale) || Fail();
    }
    case FIELD_TYPE_TIME:
      try {
        StoreI32(FBuffer, DateTimeToTimeMSecs(TextToTime(routine())));
        return true;
      } catch (const EConvertError&) {
        return Fail();
      }
    case FIELD_TYPE_TIMESTAMP:
      try {
        return PutDouble(DateTimeToTimeStampMSecs(TextToDateTime(routine())));
      } catch (const EConvertError&) {
        // The same failure date as for a Date target, expressed in milliseconds.
        StoreDouble(FBuffer, DateDelta * kMSecsPerDay);
        return false;
      }
    default:
      return Fail();
  }
}

bool TConversion::FromBytes() {
  if (FTargetType == FIELD_TYPE_BLOB) return Fail();
  // A longer source is cut by a zero in the target's last byte: with sizes 10 and 4, byte 3 is
  // cleared.
  if (FSourceSize > FTargetSize && FTargetSize > 0 && FTargetSize <= FBufferSize) FBuffer[FTargetSize - 1] = 0;
  return true;
}

bool TConversion::FromFixed() {
  const Byte t = FTargetType;
  if (t == FIELD_TYPE_BYTES || t == FIELD_TYPE_VARBYTES) {
    // The value's own bytes stay; what lies beyond them is not part of it.
    const size_t width = static_cast<size_t>(FixedWidth(FSourceType));
    const size_t end = std::min<size_t>(FTargetSize, FBufferSize);
    if (end > width) std::memset(FBuffer + width, 0, end - width);
    return true;
  }
  // String is exempt because its room depends on the finished text, which PutText checks.
  if (t != FIELD_TYPE_STRING && !TargetFits()) return Fail();

  switch (FSourceType) {
    case FIELD_TYPE_DATE: return FromDate();
    case FIELD_TYPE_BOOLEAN: return FromBoolean();
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT: return FromInteger();
    case FIELD_TYPE_FLOAT: return FromFloat();
    case FIELD_TYPE_BCD: return FromBcd();
    case FIELD_TYPE_TIME: return FromTime();
    case FIELD_TYPE_TIMESTAMP: return FromTimestamp();
    default: return Fail();
  }
}

bool TConversion::FromDate() {
  const Byte t = FTargetType;
  const Int64 day = LoadI32(FBuffer);
  if (t == FIELD_TYPE_STRING) {
    if (!ValidDayNumber(day)) return Fail();
    return PutText(DateToText(DayNumberToDateTime(static_cast<Integer>(day))));
  }
  // Gives midnight of the day. The product is exact for any 32-bit day: 86400000 is 1024 × 84375,
  // so the significant part stays within 48 bits.
  if (t == FIELD_TYPE_TIMESTAMP) return PutDouble(static_cast<double>(day) * kMSecsPerDay);
  return Fail();
}

bool TConversion::FromBoolean() {
  const Byte t = FTargetType;
  // Any nonzero word counts as true, which covers both 1 and FFFF, the two forms written by the
  // conversions here.
  const bool value = LoadU16(FBuffer) != 0;
  if (t == FIELD_TYPE_STRING) return PutText(BooleanToText(value));
  if (IsIntegerType(t)) {
    // No Fail is needed, since 0 and 1 fit each integer type.
    return StoreInteger(t, FBuffer, value ? 1 : 0);
  }
  if (t == FIELD_TYPE_FLOAT) return PutDouble(value ? 1.0 : 0.0);
  if (t == FIELD_TYPE_BCD) return StoreBcd(FBuffer, value ? Currency::Scale : 0, FTargetScale) || Fail();
  return Fail();
}

bool TConversion::FromInteger() {
  const Byte t = FTargetType;
  const Int64 value = LoadInteger(FSourceType, FBuffer);
  if (t == FIELD_TYPE_STRING) return PutText(IntToStr(value));
  if (t == FIELD_TYPE_BOOLEAN) {
    // True is FFFF here but 1 when it comes from text; AssignConvertedValue evens this out through
    // NormalizeBoolean.
    StoreU16(FBuffer, value != 0 ? 0xFFFF : 0);
    return true;
  }
  if (IsIntegerType(t)) {
    return StoreInteger(t, FBuffer, value) || Fail();
  }
  // A LargeInt beyond 2^53 may be rounded, as a double has no more than 53 significant bits.
  if (t == FIELD_TYPE_FLOAT) return PutDouble(static_cast<double>(value));
  if (t == FIELD_TYPE_BCD) {
    Int64 units;
    // Scaling by 10,000 overflows Int64 above 922,337,203,685,477, well inside the LargeInt range,
    // so the product has to be checked.
    if (__builtin_mul_overflow(value, Currency::Scale, &units)) return Fail();
    return StoreBcd(FBuffer, units, FTargetScale) || Fail();
  }
  return Fail();
}

bool TConversion::FromFloat() {
  const Byte t = FTargetType;
  const double value = LoadDouble(FBuffer);
  if (t == FIELD_TYPE_STRING) {
    if (!std::isfinite(value)) return Fail();
    return PutText(FloatToText(value));
  }
  if (t == FIELD_TYPE_BOOLEAN) {
    // NaN compares unequal to 0 and therefore gives true.
    StoreU16(FBuffer, value != 0 ? 0xFFFF : 0);
    return true;
  }
  if (IsIntegerType(t)) {
    Int64 whole;
    // Integer targets drop the fraction, so 2.9 gives 2 and -2.9 gives -2, while the BCD target
    // below rounds to four decimals.
    if (!TruncToInt64(value, whole)) return Fail();
    return StoreInteger(t, FBuffer, whole) || Fail();
  }
  if (t == FIELD_TYPE_BCD) {
    Int64 units;
    if (!DoubleToCurrencyUnits(value, units)) return Fail();
    return StoreBcd(FBuffer, units, FTargetScale) || Fail();
  }
  return Fail();
}

bool TConversion::FromBcd() {
  const Byte t = FTargetType;
  Int64 units;
  // The value is read through Currency before the target is looked at, so a BCD outside that range
  // fails for each target handled below.
  if (!LoadBcdUnits(FBuffer, units)) return Fail();
  if (t == FIELD_TYPE_STRING) return PutText(CurrToStr(Currency::FromScaled(units)));
  if (t == FIELD_TYPE_BOOLEAN) {
    StoreU16(FBuffer, units != 0 ? 0xFFFF : 0);
    return true;
  }
  if (IsIntegerType(t)) {
    // Integer division drops the decimals toward zero: -1.5 is held as -15000 units and gives -1.
    return StoreInteger(t, FBuffer, units / Currency::Scale) || Fail();
  }
  if (t == FIELD_TYPE_FLOAT) return PutDouble(static_cast<double>(units) / Currency::Scale);
  return Fail();
}

bool TConversion::FromTime() {
  const Byte t = FTargetType;
  const Integer msecs = LoadI32(FBuffer);
  if (t == FIELD_TYPE_STRING) {
    if (msecs < 0 || msecs >= static_cast<Integer>(kMSecsPerDay)) return Fail();
    return PutText(TimeToText(true, TimeMSecsToDateTime(msecs)));
  }
  if (t == FIELD_TYPE_TIMESTAMP) {
    // A Time carries no date, so the day is taken from ExpressionNow and the same source gives
    // different results on different days.
    const double today = DateTimeToDayNumber(ExpressionNow());
    return PutDouble(today * kMSecsPerDay + msecs);
  }
  return Fail();
}

bool TConversion::FromTimestamp() {
  const Byte t = FTargetType;
  const double value = LoadDouble(FBuffer);
  Int64 day, timeOfDay;
  // Rounding happens before the split, so a value less than half a millisecond before midnight
  // moves to the next day, and the Date, Time and text results agree on that.
  if (!SplitTimestamp(value, day, timeOfDay)) return Fail();
  if (t == FIELD_TYPE_STRING) {
    TDateTime dt;
    if (!ValidDayNumber(day) || !TryTimeStampMSecsToDateTime(static_cast<double>(day) * kMSecsPerDay +
                                                                 static_cast<double>(timeOfDay),
                                                             dt))
      return Fail();
    return PutText(DateTimeToText(true, dt));
  }
  if (t == FIELD_TYPE_DATE) {
    // A Timestamp can hold days far beyond 32 bits; without this test the cast would store another
    // date.
    if (day < std::numeric_limits<Integer>::min() || day > std::numeric_limits<Integer>::max()) return Fail();
    StoreI32(FBuffer, static_cast<Integer>(day));
    return true;
  }
  if (t == FIELD_TYPE_TIME) {
    // The split keeps timeOfDay below 86400000, so the cast to 32 bits loses nothing.
    StoreI32(FBuffer, static_cast<Integer>(timeOfDay));
    return true;
  }
  return Fail();
}

// --- clamped numbers ------------------------------------------------------------------

struct TNumber {
  // Tells which member holds the value. For a Float source that is real, and whole stays 0; the
  // integer targets truncate real when they need it.
  bool isFloat = false;
  Int64 whole = 0;  // integer sources, and float sources truncated
  double real = 0;  // float sources as they are
};

// The overflow flag is set but never cleared, so it adds to what earlier steps reported. For
// SmallInt, 70000 gives 32767 and -70000 gives -32768.
template <class T>
T Clamp(Int64 v, bool& overflow) {
  if (v < std::numeric_limits<T>::min()) {
    overflow = true;
    return std::numeric_limits<T>::min();
  }
  if (v > std::numeric_limits<T>::max()) {
    overflow = true;
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(v);
}

// A double truncated toward zero, saturated at the 64-bit range (NaN gives 0).
Int64 SaturatedTrunc(double value, bool& overflow) {
  Int64 whole;
  if (TruncToInt64(value, whole)) return whole;
  overflow = true;
  if (std::isnan(value)) return 0;
  // Reached for infinities and for finite values out of range; the sign picks the end.
  return value > 0 ? std::numeric_limits<Int64>::max() : std::numeric_limits<Int64>::min();
}

}  // namespace


bool ConvertFieldValue(Byte sourceType, Word sourceSize, Byte sourceScale, Byte targetType, Word targetSize,
                       Byte targetScale, Byte* buffer, Integer bufferSize) {
  // The one failure that leaves the buffer untouched, as there is nothing to write to.
  if (buffer == nullptr || bufferSize <= 0) return false;
  try {
    return TConversion(sourceType, sourceSize, targetType, targetSize, targetScale, buffer, bufferSize).Run();
  } catch (...) {
    // The text routines report through exceptions; a failure here is a false result.
    const size_t n = std::min(static_cast<size_t>(bufferSize),
                              static_cast<size_t>(std::max<int>(targetSize, FixedWidth(targetType))));
    std::memset(buffer, 0, n);
    return false;
  }
}

// Takes one of three paths: a NULL source, a BLOB on either side, which is copied as bytes, or a
// real conversion in a work buffer. The source node is not changed.
void AssignConvertedValue(TExpToken& target, const TExpToken& source) {
  const bool targetIsBlob = target.DataType == FIELD_TYPE_BLOB;
  // Size may state more than the node's buffer holds, so copies are limited to the bytes present
  // and the rest stays zero.
  const Integer sourceHeld = std::clamp<Integer>(source.Size, 0, source.GetValueCapacity());
  if (source.IsNull) {
    target.IsNull = true;
    if (targetIsBlob) target.SetDataSize(1);
    // At least one byte, so that data() points at real storage even for a target of size 0.
    const std::vector<Byte> zeros(static_cast<size_t>(std::max<Integer>(target.Size, 1)), 0);
    target.SetValueBytes(zeros.data(), static_cast<Integer>(zeros.size()));
  } else if (targetIsBlob || source.DataType == FIELD_TYPE_BLOB) {
    if (target.DataType == FIELD_TYPE_STRING) {
      if (target.Size > 0) {
        std::vector<Byte> text(static_cast<size_t>(target.Size), 0);
        const Integer n = std::min(sourceHeld, target.Size);
        if (n > 0) std::memcpy(text.data(), source.GetValue(), static_cast<size_t>(n));
        // The last byte belongs to the terminator: a 10-byte BLOB put into a String of size 5
        // keeps its first four bytes.
        text.back() = 0;
        target.SetValueBytes(text.data(), target.Size);
      }
    } else {
      // The target takes over the source's stated size, so a BLOB value keeps its length.
      target.SetDataSize(source.Size);
      std::vector<Byte> bytes(static_cast<size_t>(std::max<Integer>(source.Size, 1)), 0);
      if (sourceHeld > 0) std::memcpy(bytes.data(), source.GetValue(), static_cast<size_t>(sourceHeld));
      target.SetValueBytes(bytes.data(), static_cast<Integer>(bytes.size()));
    }
  } else {
    // A fixed-size type is written at its full width even when the node's Size is smaller.
    const Integer targetBytes = std::max<Integer>(target.Size, FixedWidth(target.DataType));
    // Large enough for either value, so a long String is never cut short by the buffer itself.
    std::vector<Byte> work(
        static_cast<size_t>(std::max({ExpConvertBufferSize, sourceHeld, targetBytes, Integer{BcdSize}})), 0);
    if (sourceHeld > 0) std::memcpy(work.data(), source.GetValue(), static_cast<size_t>(sourceHeld));
    const auto clampSize = [](Integer size) { return static_cast<Word>(std::clamp<Integer>(size, 0, 0xFFFF)); };
    // A value's text is made whole and then cut to the target's size, as a text source is: a
    // CAST to a shorter text keeps the text's start rather than turning it into NULL.
    const bool textFromOther = target.DataType == FIELD_TYPE_STRING && source.DataType != FIELD_TYPE_STRING;
    // Passing the whole work buffer as the target size keeps PutText from failing on text longer
    // than the target.
    const Integer convertSize = textFromOther ? static_cast<Integer>(work.size()) : target.Size;
    const bool ok = ConvertFieldValue(source.DataType, clampSize(source.Size), source.Scale, target.DataType,
                                      clampSize(convertSize), target.Scale, work.data(),
                                      static_cast<Integer>(work.size()));
    if (ok) {
      if (target.DataType == FIELD_TYPE_STRING && target.Size > 0) work[static_cast<size_t>(target.Size - 1)] = 0;
    } else {
      // Also wipes the DateDelta value that a failed text conversion leaves, since a NULL target
      // has zeroed bytes.
      std::fill(work.begin(), work.end(), Byte{0});
      target.IsNull = true;
    }
    if (targetBytes > 0) target.SetValueBytes(work.data(), targetBytes);
  }
  if (target.DataType == FIELD_TYPE_BOOLEAN) target.SetValueWord(NormalizeBoolean(target.GetValueWord()));
}

// Takes no sizes, so both pointers must cover the full stored width of their types.
bool ConvertNumberClamped(Byte sourceType, const Byte* sourceValue, Byte targetType, bool& overflow,
                          Byte* targetValue, Byte targetScale) {
  overflow = false;
  if (sourceValue == nullptr || targetValue == nullptr) return false;

  // Dates are settled first because they convert only between themselves; a numeric source for a
  // date target has no rule.
  if (targetType == FIELD_TYPE_TIMESTAMP || targetType == FIELD_TYPE_DATE) {
    if (sourceType == targetType) {
      std::memcpy(targetValue, sourceValue, static_cast<size_t>(FixedWidth(targetType)));
      return true;
    }
    if (targetType == FIELD_TYPE_TIMESTAMP && sourceType == FIELD_TYPE_DATE) {
      StoreDouble(targetValue, LoadI32(sourceValue) * kMSecsPerDay);
      return true;
    }
    if (targetType == FIELD_TYPE_DATE && sourceType == FIELD_TYPE_TIMESTAMP) {
      // Start values matter: a failed split leaves day at 0, which is then stored with overflow
      // set.
      Int64 day = 0, timeOfDay = 0;
      if (!SplitTimestamp(LoadDouble(sourceValue), day, timeOfDay)) overflow = true;
      StoreI32(targetValue, Clamp<Integer>(day, overflow));
      return true;
    }
    return false;
  }

  // The source as a number: integers exact, Float and BCD also truncated toward zero.
  TNumber n;
  // Keeps the four decimals of a BCD source, which n.whole loses; the Float and BCD targets read
  // this value.
  Int64 bcdUnits = 0;
  switch (sourceType) {
    case FIELD_TYPE_BOOLEAN:
      n.whole = LoadU16(sourceValue) != 0 ? 1 : 0;
      break;
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT:
      n.whole = LoadInteger(sourceType, sourceValue);
      break;
    case FIELD_TYPE_FLOAT:
      n.isFloat = true;
      n.real = LoadDouble(sourceValue);
      break;
    case FIELD_TYPE_BCD:
      if (!LoadBcdUnits(sourceValue, bcdUnits)) overflow = true;
      n.whole = bcdUnits / Currency::Scale;
      break;
    default:
      return false;
  }
  const bool fromBoolean = sourceType == FIELD_TYPE_BOOLEAN;

  switch (targetType) {
    case FIELD_TYPE_BOOLEAN:
      if (!IsIntegerType(sourceType) && !fromBoolean) return false;
      // True is stored as 1 here, unlike the FFFF of FromInteger.
      StoreU16(targetValue, n.whole != 0 ? 1 : 0);
      return true;
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT: {
      // Both steps can saturate: 1e20 first becomes the largest Int64, and Clamp then brings it to
      // 2147483647 for an Integer target.
      const Int64 whole = n.isFloat ? SaturatedTrunc(n.real, overflow) : n.whole;
      if (targetType == FIELD_TYPE_SMALLINT) StoreI16(targetValue, Clamp<SmallInt>(whole, overflow));
      else if (targetType == FIELD_TYPE_WORD) StoreU16(targetValue, Clamp<Word>(whole, overflow));
      else if (targetType == FIELD_TYPE_INTEGER) StoreI32(targetValue, Clamp<Integer>(whole, overflow));
      else StoreI64(targetValue, whole);
      return true;
    }
    case FIELD_TYPE_FLOAT:
      if (fromBoolean) return false;
      if (n.isFloat) StoreDouble(targetValue, n.real);
      else if (sourceType == FIELD_TYPE_BCD) StoreDouble(targetValue, static_cast<double>(bcdUnits) / Currency::Scale);
      else StoreDouble(targetValue, static_cast<double>(n.whole));
      return true;
    case FIELD_TYPE_BCD: {
      if (fromBoolean) return false;
      // Already right for a BCD source; the branches below replace it for Float and integer
      // sources.
      Int64 units = bcdUnits;
      if (n.isFloat) {
        if (!DoubleToCurrencyUnits(n.real, units)) {
          overflow = true;
          units = std::isnan(n.real) ? 0
                  : n.real > 0       ? std::numeric_limits<Int64>::max()
                                     : std::numeric_limits<Int64>::min();
        }
      } else if (sourceType != FIELD_TYPE_BCD && __builtin_mul_overflow(n.whole, Currency::Scale, &units)) {
        overflow = true;
        // After an overflow units holds the wrapped product, so it must be replaced. The scale is
        // positive, so the sign of n.whole tells which end was passed.
        units = n.whole > 0 ? std::numeric_limits<Int64>::max() : std::numeric_limits<Int64>::min();
      }
      // The bytes are written either way; a value that does not fit the target's scale is reported
      // through overflow and not through the result.
      if (!StoreBcd(targetValue, units, targetScale)) overflow = true;
      return true;
    }
    default:
      return false;
  }
}
