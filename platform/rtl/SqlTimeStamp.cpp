/*
 * Converts between the field-by-field SQL time stamp and a TDateTime, resting on the date-time
 * encode and decode routines.
 */
#include "platform/rtl/SqlTimeStamp.h"

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value) {
  if (Value == TSQLTimeStamp()) return 0;
  if (Value.Year <= 0 || Value.Fractions > 999) throw EConvertError("Invalid SQL time stamp");
  const TDateTime date = EncodeDate(static_cast<Word>(Value.Year), Value.Month, Value.Day);
  const TDateTime time = EncodeTime(Value.Hour, Value.Minute, Value.Second, static_cast<Word>(Value.Fractions));
  // The time part is a magnitude, so before day zero it is subtracted: day -2 at 06:00 gives
  // -2.25, not -1.75.
  return date >= 0 ? date + time : date - time;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime Value) {
  TSQLTimeStamp r;
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
  r.Year = static_cast<SmallInt>(y);
  r.Month = mo;
  r.Day = d;
  r.Hour = h;
  r.Minute = mi;
  r.Second = s;
  r.Fractions = ms;
  return r;
}
