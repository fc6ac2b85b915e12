// A new record's field defaults, from the texts the table's fields give.
#include <algorithm>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/text/ValueText.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// Clears the record, then turns each field's default text into the field's stored form and sets
// it. The words for the current date, time, timestamp and GUID are matched in any letter case and
// give the value of this moment. Fields without a default and BLOBs are passed over. The fields
// are independent: one that can't be converted doesn't keep the others from theirs.
void TDataCursor::InitRecordDefaults(Byte* buffer) {
  ClearRecord(buffer);
  if (!FLayout.HasDefaults || !FTable) return;
  for (Integer n = 1; n <= Integer(FLayout.Descs.size()); ++n) {
    const TFieldDesc* field = FTable->GetFieldDesc(n);
    if (!field || field->DefaultValue.empty() || field->DataType == FIELD_TYPE_BLOB) continue;
    const String& text = field->DefaultValue;
    const String upper = UpperCase(text);
    // Zeroed and at least 9 bytes, so the 8-byte stores below fit whatever size the field reports.
    // A 10-byte string gets 11, which leaves a zero after a text that fills it.
    std::vector<Byte> value(size_t(std::max<Integer>(field->PhysicalSize, 8)) + 1, 0);
    try {
      switch (field->DataType) {
        case FIELD_TYPE_STRING: {
          const String s = upper == "CURRENT_GUID" ? NewGuidText() : text;
          // A longer default is cut to the field's size, not refused.
          const size_t count = std::min(s.size(), size_t(field->PhysicalSize));
          std::memcpy(value.data(), s.data(), count);
          break;
        }
        case FIELD_TYPE_DATE:
          StoreI32(value.data(), DateTimeToDayNumber(upper == "CURRENT_DATE" ? Date() : TextToDate(text)));
          break;
        case FIELD_TYPE_TIME:
          StoreI32(value.data(), DateTimeToTimeMSecs(upper == "CURRENT_TIME" ? Time() : TextToTime(text)));
          break;
        case FIELD_TYPE_TIMESTAMP: {
          TDateTime moment = 0;
          if (upper == "CURRENT_TIMESTAMP")
            moment = Now();
          else if (upper == "CURRENT_DATE")
            moment = Date();
          else if (upper == "CURRENT_TIME")
            moment = Time();
          else
            moment = TextToDateTime(text);
          StoreDouble(value.data(), DateTimeToTimeStampMSecs(moment));
          break;
        }
        case FIELD_TYPE_BOOLEAN:
          value[0] = TextToBoolean(text) ? 1 : 0;
          break;
        case FIELD_TYPE_SMALLINT:
          StoreI16(value.data(), SmallInt(StrToInt(text)));
          break;
        case FIELD_TYPE_INTEGER:
          StoreI32(value.data(), StrToInt(text));
          break;
        case FIELD_TYPE_WORD:
          StoreU16(value.data(), Word(StrToInt(text)));
          break;
        case FIELD_TYPE_LARGEINT:
          StoreI64(value.data(), StrToInt64(text));
          break;
        case FIELD_TYPE_FLOAT:
          StoreDouble(value.data(), TextToFloat(text));
          break;
        case FIELD_TYPE_BCD: {
          TBcd bcd;
          // Inside the switch this continue belongs to the loop over the fields: a value that
          // doesn't fit the field's decimals is skipped and the field stays NULL.
          if (!TryCurrencyToBcd(TextToCurrency(text), bcd, 32, field->Size)) continue;
          BcdToBytes(bcd, value.data());
          break;
        }
        default:
          continue;
      }
    } catch (const Exception&) {
      // A default that does not convert leaves the field NULL.
      continue;
    }
    SetTableFieldValue(n, buffer, value.data());
  }
}
