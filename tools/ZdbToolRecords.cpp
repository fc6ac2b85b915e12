/*
 * Creates a table, appends one record or lists a table's records, and turns stored field values
 * into text. RunZdbRecordCommand picks the command, has the engine started for the folder and
 * passes the whole argument list to a TRecordTool method, which opens its own TDatabase for as
 * long as it runs. Typed text enters a record buffer through PutValue and leaves one through
 * ZdbToolValueText, which the SQL command uses for its rows too. Failures travel as exceptions up
 * to RunZdbRecordCommand, where the exception's type decides between exit codes 2 and 1.
 */
#include "tools/ZdbToolRecords.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolFolder.h"

namespace {

// A definition or value the user must fix; reported with exit code 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A type is the pair of Type and SubType: integer and autoinc share the first and differ only in
// the second, as memo and blob do.
struct TTypeName {
  const char* Name;
  Byte Type;
  Byte SubType;
};

// Read in both directions: ParseField looks up a name, TypeText looks up a pair. Names must be in
// lower case, because ParseField lowers the user's text before comparing.
const TTypeName TypeNames[] = {
    {"string", FIELD_TYPE_STRING, 0},        {"integer", FIELD_TYPE_INTEGER, 0},
    {"autoinc", FIELD_TYPE_INTEGER, FIELD_SUBTYPE_AUTOINC},
    {"smallint", FIELD_TYPE_SMALLINT, 0},    {"word", FIELD_TYPE_WORD, 0},
    {"largeint", FIELD_TYPE_LARGEINT, 0},    {"float", FIELD_TYPE_FLOAT, 0},
    {"boolean", FIELD_TYPE_BOOLEAN, 0},      {"date", FIELD_TYPE_DATE, 0},
    {"time", FIELD_TYPE_TIME, 0},            {"timestamp", FIELD_TYPE_TIMESTAMP, 0},
    {"memo", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO}, {"blob", FIELD_TYPE_BLOB, FIELD_SUBTYPE_BINARY}};

// Used for messages, so a pair missing from TypeNames, such as a BCD field, still gets a text made
// of its type number.
String TypeText(const TFieldDesc& f) {
  for (const TTypeName& t : TypeNames)
    if (t.Type == f.DataType && t.SubType == f.SubType) return t.Name;
  return "type " + IntToStr(f.DataType);
}

// Keeps empty parts, so "a::b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers can therefore read the first part without a check.
std::vector<String> SplitOn(const String& text, char separator) {
  std::vector<String> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == String::npos ? String::npos : at - start));
    if (at == String::npos) return parts;
    start = at + 1;
  }
}

// Number is the field's place in the table, counted from 1. "Name:String:20" gives a string field
// called Name with size 20; spaces around the name and the type are dropped, and the type may be
// in any case.
TFieldDesc ParseField(const String& definition, Integer number) {
  const std::vector<String> parts = SplitOn(definition, ':');
  if (parts.size() < 2 || parts.size() > 3 || Trim(parts[0]).empty())
    throw TUsageError("bad field definition '" + definition + "' (expected NAME:TYPE[:SIZE])");
  const String type = LowerCase(Trim(parts[1]));
  const TTypeName* found = nullptr;
  for (const TTypeName& t : TypeNames)
    if (type == t.Name) found = &t;
  if (!found) throw TUsageError("unknown type '" + parts[1] + "' in '" + definition + "'");
  TFieldDesc f;
  f.FieldNo = SmallInt(number);
  f.FieldName = Trim(parts[0]);
  f.DataType = found->Type;
  f.SubType = found->SubType;
  if (f.DataType == FIELD_TYPE_STRING) {
    Integer size = 0;
    if (parts.size() != 3 || !TryStrToInt(parts[2], size) || size < 1)
      throw TUsageError("a string field needs a size of at least 1: '" + definition + "'");
    // Size is a Word, so the number is capped before the conversion and refused just after: 70000
    // is held as 65535 for a moment and then ends in the exception, never in a returned field.
    f.Size = Word(std::min<Integer>(size, 0xFFFF));
    if (size > 0xFFFF) throw TUsageError("string size too large in '" + definition + "'");
  } else if (parts.size() == 3) {
    throw TUsageError("only string fields take a size: '" + definition + "'");
  }
  return f;
}

// Turns field names into field numbers, in the order the user wrote them. With the fields Id, Last
// and First, "ByName:Last,First" gives the index ByName with the numbers 2 and 3. The fields must
// all be parsed before this is called.
TIndexDesc ParseIndex(const String& definition, const std::vector<TFieldDesc>& fields, bool unique) {
  const size_t colon = definition.find(':');
  if (colon == String::npos || colon == 0 || colon + 1 >= definition.size())
    throw TUsageError("bad index definition '" + definition + "' (expected NAME:FIELD[,FIELD]...)");
  TIndexDesc d;
  d.IndexName = Trim(definition.substr(0, colon));
  d.Unique = unique;
  Integer count = 0;
  for (const String& name : SplitOn(definition.substr(colon + 1), ',')) {
    const TFieldDesc* field = nullptr;
    for (const TFieldDesc& f : fields)
      if (SameText(f.FieldName, Trim(name))) field = &f;
    if (!field) throw TUsageError("index '" + d.IndexName + "' names no field '" + name + "'");
    // Checked before the store, so at most MaxIndexKeyFields numbers are written to FieldNumbers.
    if (count >= MaxIndexKeyFields) throw TUsageError("index '" + d.IndexName + "' has too many fields");
    d.FieldNumbers[size_t(count++)] = field->FieldNo;
  }
  return d;
}

bool ParseDate(const String& text, TDateTime& value) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The final %c catches anything after the day: a clean date converts exactly 3 items, and
  // "2024-05-01x" converts 4 and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  // The year is tested while it is still signed, because "-001" reads as -1 and would become 65535
  // as a Word. A day the calendar lacks, such as 2024-02-30, is left to TryEncodeDate.
  return y >= 1 && TryEncodeDate(Word(y), Word(m), Word(d), value);
}

// Seconds may be left out: "13:30" converts two items, s stays 0, and the result is the same as
// for "13:30:00".
bool ParseTime(const String& text, TDateTime& value) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  const int n = std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail);
  if (n != 2 && n != 3) return false;
  // "13:30:" also converts only two items, since a matched colon is not counted. The second colon
  // is what tells it from a plain "13:30".
  if (n == 2 && text.find(':', text.find(':') + 1) != String::npos) return false;
  return TryEncodeTime(Word(h), Word(m), Word(s), 0, value);
}

// The word counts in any case and for every field type, so a string field cannot be given the text
// NULL itself.
bool IsNullText(const String& text) { return text.empty() || SameText(text, "NULL"); }

// The session and the folder opened in it, for the length of one command. Engine() must already be
// active, which StartEngineForFolder sees to. Directory is not deleted here, and it and its
// cursors must not be used once this object is gone.
struct TDatabase {
  TDataSession Session{Engine()};
  TDataDirectory* Directory;
  explicit TDatabase(const String& folder) {
    // Comes before the folder is opened, so that --flush is already set when the session first
    // works with it.
    SetUpZdbToolSession(Session);
    Directory = Session.OpenDataDirectory("zdbtool", folder, false, false, false);
  }
  // The directory frees its cursors.
  TDataCursor* Cursor(const TCursorOpenOptions& options) { return new TDataCursor(Directory, options); }
};

// In args the folder is item 0, the command item 1 and the table item 2; the separate folder
// parameter is item 0 with its trailing delimiter. The methods return 0 or throw, and do not print
// their own errors.
struct TRecordTool {
  std::FILE* Out;
  std::FILE* Err;

  // Parses and checks every definition before TDatabase is built, so a mistake in the arguments
  // leaves the folder untouched.
  int Create(const String& folder, const std::vector<String>& args) {
    if (args.size() < 4) throw TUsageError("create needs a table name and at least one field");
    const String& table = args[2];
    std::vector<TFieldDesc> fields;
    // Index definitions are kept as text until the loop is over, because an option may come before
    // the fields it names: in "--index ByName:Name Id:integer Name:string:20" the field Name is
    // known only at the end.
    std::vector<std::pair<String, bool>> indexes;
    for (size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--index" || args[i] == "--unique") {
        if (i + 1 >= args.size()) throw TUsageError(args[i] + " needs NAME:FIELD[,FIELD]...");
        indexes.emplace_back(args[i + 1], args[i] == "--unique");
        // Steps over the option's value, which would otherwise be parsed as a field definition.
        ++i;
      } else if (args[i].rfind("--", 0) == 0) {
        throw TUsageError("unknown option '" + args[i] + "'");
      } else {
        // The number comes from the fields collected so far and not from i, so options between
        // fields leave no gaps in the numbering.
        fields.push_back(ParseField(args[i], Integer(fields.size() + 1)));
      }
    }
    // The count of arguments at the top does not cover this: "create T --index A:B" has enough of
    // them and still no field.
    if (fields.empty()) throw TUsageError("create needs at least one field");
    // The engine would cut a longer name to its limit; a name the user did not write is refused.
    for (const TFieldDesc& f : fields)
      if (Integer(f.FieldName.size()) > MaxCursorFieldNameLength)
        Engine()->RaiseError(ZDB_INVALIDFIELDNAME, TEngineErrorContext{.Table = table, .Field = f.FieldName});
    // Runs before ParseIndex, so an index name that is too long is reported as the engine's error
    // even if the rest of its definition is bad. Without a colon the whole text is taken as the
    // name.
    for (const auto& [text, unique] : indexes) {
      const String name = Trim(text.substr(0, text.find(':')));
      if (Integer(name.size()) > MaxIndexNameLength)
        Engine()->RaiseError(ZDB_INVALIDINDEXNAME, TEngineErrorContext{.Table = table, .Index = name});
    }
    TTableCreateParams params;
    params.Fields = fields;
    // The primary index goes first and is not part of SecondaryCount: two index options give three
    // entries in Indexes and a SecondaryCount of 2. The closing message also counts only the
    // user's indexes.
    params.Indexes.push_back(DefaultPrimaryIndexDesc());
    for (const auto& [text, unique] : indexes) params.Indexes.push_back(ParseIndex(text, fields, unique));
    params.SecondaryCount = Integer(indexes.size());
    params.IndexPageSize = 4096;
    TDatabase db(folder);
    TDataCursor* c = db.Cursor({.TableName = table, .Exclusive = true});
    c->CreateTable(params, nullptr, {}, {}, false);
    std::fprintf(Out, "created %s with %zu fields and %zu indexes\n", table.c_str(), fields.size(), indexes.size());
    return 0;
  }

  // Converts text by the field's type and stores it in record; n counts from 1. A value is checked
  // in full before its Put call, and bad() leaves by an exception, so the lines after it can rely
  // on the converted value.
  void PutValue(TDataCursor& c, Integer n, Byte* record, const String& text) {
    const TFieldDesc& f = *c.GetTableFieldDesc(n);
    if (IsNullText(text)) return;  // the cleared record holds NULL
    auto bad = [&] {
      throw TUsageError("bad value '" + text + "' for field '" + f.FieldName + "' (" + TypeText(f) + ")");
    };
    switch (f.DataType) {
      case FIELD_TYPE_STRING:
        // A value that is too long is refused, not cut. One of exactly f.Size bytes still fits.
        if (Integer(text.size()) > Integer(f.Size))
          throw TUsageError("value '" + text + "' is longer than field '" + f.FieldName + "' (" +
                            IntToStr(f.Size) + " characters)");
        PutStringField(f, record, text, 0);
        break;
      case FIELD_TYPE_SMALLINT:
      case FIELD_TYPE_WORD:
      case FIELD_TYPE_INTEGER:
      case FIELD_TYPE_LARGEINT: {
        // One 64-bit parse serves all four integer types, and the range tests must come before the
        // narrowing casts. 40000 is fine for a word field but would turn into -25536 as a
        // smallint.
        int64_t v = 0;
        if (!TryStrToInt64(text, v)) bad();
        if (f.DataType == FIELD_TYPE_SMALLINT && (v < -32768 || v > 32767)) bad();
        if (f.DataType == FIELD_TYPE_WORD && (v < 0 || v > 65535)) bad();
        if (f.DataType == FIELD_TYPE_INTEGER && (v < INT32_MIN || v > INT32_MAX)) bad();
        if (f.DataType == FIELD_TYPE_SMALLINT) PutSmallIntField(f, record, SmallInt(v));
        if (f.DataType == FIELD_TYPE_WORD) PutWordField(f, record, Word(v));
        if (f.DataType == FIELD_TYPE_INTEGER) PutIntegerField(f, record, Integer(v));
        if (f.DataType == FIELD_TYPE_LARGEINT) PutLargeIntField(f, record, v);
        break;
      }
      case FIELD_TYPE_FLOAT: {
        double v = 0;
        // The decimal separator is fixed to a point here, and infinities and NaN are refused even
        // if the parser accepts them.
        if (!TryStrToFloat(text, v, '.') || !std::isfinite(v)) bad();
        PutFloatField(f, record, v);
        break;
      }
      case FIELD_TYPE_BOOLEAN: {
        const String t = LowerCase(text);
        if (t == "true" || t == "1" || t == "yes")
          PutBooleanField(f, record, true);
        else if (t == "false" || t == "0" || t == "no")
          PutBooleanField(f, record, false);
        else
          bad();
        break;
      }
      case FIELD_TYPE_DATE: {
        TDateTime d = 0;
        if (!ParseDate(text, d)) bad();
        PutDateField(f, record, DateTimeToDayNumber(d));
        break;
      }
      case FIELD_TYPE_TIME: {
        TDateTime t = 0;
        if (!ParseTime(text, t)) bad();
        PutTimeField(f, record, DateTimeToTimeMSecs(t));
        break;
      }
      case FIELD_TYPE_TIMESTAMP: {
        // Without a space, substr takes the whole text as the date and t stays 0, which means
        // midnight. With "2024-05-01 13:30" the time part is 0.5625 of a day, and adding it to the
        // date gives the moment.
        const size_t space = text.find(' ');
        TDateTime d = 0, t = 0;
        if (!ParseDate(text.substr(0, space), d)) bad();
        if (space != String::npos && !ParseTime(text.substr(space + 1), t)) bad();
        PutTimeStampField(f, record, DateTimeToTimeStampMSecs(d + t));
        break;
      }
      case FIELD_TYPE_BLOB: {
        Integer size = 0;
        // The blob is opened on this record before its bytes are put. The text is stored as typed:
        // a backslash followed by n stays two characters, although a listing shows a real line
        // break the same way.
        c.OpenBlob(n, record, true, size, true, true, BLOB_OPEN_READWRITE);
        c.PutBlob(n, record, true, Integer(text.size()), text.data(), 0);
        break;
      }
      default:
        throw TUsageError("field '" + f.FieldName + "' has a type zdbtool cannot write");
    }
  }

  // Values go to the fields by position. Fewer values than fields are allowed, even none, and the
  // remaining fields keep what InitRecordDefaults gave them.
  int Append(const String& folder, const std::vector<String>& args) {
    if (args.size() < 3) throw TUsageError("append needs a table name");
    TDatabase db(folder);
    TDataCursor* c = db.Cursor({.TableName = args[2]});
    c->OpenCursor();
    const Integer fieldCount = c->GetTable()->GetFieldCount();
    const Integer given = Integer(args.size()) - 3;
    if (given > fieldCount)
      throw TUsageError("table '" + args[2] + "' has " + IntToStr(fieldCount) + " fields, " + IntToStr(given) +
                        " values given");
    std::vector<Byte> record(c->GetRecordSize(), 0);
    // Must come before the PutValue loop, or the defaults would replace the user's values.
    c->InitRecordDefaults(record.data());
    // Field 1 is args[3], since the folder, the command and the table come first; hence n + 2.
    for (Integer n = 1; n <= given; ++n) PutValue(*c, n, record.data(), args[size_t(n + 2)]);
    c->AppendRecord(record.data());
    // The number is read back from the same buffer that was passed to AppendRecord, so it can only
    // be printed after that call.
    std::fprintf(Out, "appended record %d\n", GetRecordLink(record.data()));
    return 0;
  }

  int List(const String& folder, const std::vector<String>& args) {
    if (args.size() < 3 || args.size() > 4) throw TUsageError("list needs a table name and at most an index");
    TDatabase db(folder);
    TDataCursor* c = db.Cursor({.TableName = args[2], .ReadOnly = true});
    c->OpenCursor();
    // The index is chosen before SetToBegin, because the order decides which record is first.
    if (args.size() == 4) c->SetIndexName(args[3]);
    const Integer fields = c->GetTable()->GetFieldCount();
    for (Integer n = 1; n <= fields; ++n)
      std::fprintf(Out, "%s%s", n > 1 ? "\t" : "", c->GetTableFieldDesc(n)->FieldName.c_str());
    std::fprintf(Out, "\n");
    std::vector<Byte> record(c->GetRecordSize(), 0);
    c->SetToBegin();
    Integer count = 0;
    // Each 0 means that record now holds the next record; any other result ends the listing. An
    // empty table prints its header line and "(0 records)".
    while (c->GetNextRecord(record.data()) == 0) {
      for (Integer n = 1; n <= fields; ++n)
        std::fprintf(Out, "%s%s", n > 1 ? "\t" : "", ZdbToolValueText(*c, n, record.data()).c_str());
      std::fprintf(Out, "\n");
      ++count;
    }
    std::fprintf(Out, "(%d records)\n", count);
    return 0;
  }
};

}  // namespace

String ZdbToolValueText(TDataCursor& c, Integer n, const Byte* stored) {
  // The cursor's own layout: a result's computed columns have no table field behind them.
  const TFieldDesc& f = *c.GetFieldDesc(n);
  // Tested before any value is read. In the output a NULL and an empty string look alike.
  if (IsFieldNull(f, stored)) return String();
  switch (f.DataType) {
    case FIELD_TYPE_STRING:
      return GetStringField(f, stored);
    case FIELD_TYPE_SMALLINT:
      return IntToStr(GetSmallIntField(f, stored));
    case FIELD_TYPE_WORD:
      return IntToStr(GetWordField(f, stored));
    case FIELD_TYPE_INTEGER:
      return IntToStr(GetIntegerField(f, stored));
    case FIELD_TYPE_LARGEINT:
      return IntToStr(GetLargeIntField(f, stored));
    case FIELD_TYPE_FLOAT:
      return FloatToText(GetFloatField(f, stored));
    case FIELD_TYPE_BCD:
      // Digit by digit: the same text as through currency, and exact beyond its range.
      return BcdToStr(GetBcdField(f, stored), '.');
    case FIELD_TYPE_BOOLEAN:
      return BooleanToText(GetBooleanField(f, stored));
    case FIELD_TYPE_DATE:
      return DateToText(DayNumberToDateTime(GetDateField(f, stored)));
    case FIELD_TYPE_TIME:
      return TimeToText(true, TimeMSecsToDateTime(GetTimeField(f, stored)));
    case FIELD_TYPE_TIMESTAMP: {
      TDateTime moment = 0;
      // A stored number that cannot be turned into a date and time is shown as a question mark, so
      // one such value does not stop a listing.
      if (!TryTimeStampMSecsToDateTime(GetTimeStampField(f, stored), moment)) return "?";
      return DateTimeToText(true, moment);
    }
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES: {
      String hex;
      const Byte* value = FieldValue(f, stored);
      // Covers the field's whole physical size for both types, with two digits for each byte.
      for (Integer i = 0; i < f.PhysicalSize; ++i) hex += IntToHex(value[i], 2);
      return hex;
    }
    case FIELD_TYPE_BLOB: {
      // The blob calls take a record they may change, while stored is const, so they work on a
      // copy and the caller's buffer stays as it was.
      std::vector<Byte> copy(stored, stored + c.GetRecordSize());
      Integer size = 0;
      c.OpenBlob(n, copy.data(), true, size, false, false, 0);
      // OpenBlob has set size, so the buffer fits the value exactly. An empty blob skips the read.
      String text(size_t(size), '\0');
      Integer count = 0;
      if (size > 0) c.GetBlob(n, copy.data(), false, count, size, text.data(), 0);
      // Stands before the return for binary blobs, so that both ways out release what OpenBlob set
      // up. A binary blob of 5 bytes is then shown as "(5 bytes)".
      c.FreeBlob(n, copy.data(), true, false);
      if (f.SubType != FIELD_SUBTYPE_MEMO) return "(" + IntToStr(size) + " bytes)";
      String shown;
      // A raw tab or line break would look like the next column or the next record. Backslashes
      // are not doubled, so the output cannot always be turned back into the memo.
      for (char ch : text) shown += ch == '\n' ? String("\\n") : ch == '\t' ? String("\\t") : String(1, ch);
      return shown;
    }
    default:
      return "?";
  }
}

// Returns -1 before the engine is started or anything is printed, so the caller can still offer
// the arguments to another command.
int RunZdbRecordCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2) return -1;
  const String& command = args[1];
  if (command != "create" && command != "append" && command != "list") return -1;
  if (!StartEngineForFolder(args[0], err, command)) return 1;
  const String folder = IncludeTrailingPathDelimiter(args[0]);
  TRecordTool tool{out, err};
  try {
    if (command == "create") return tool.Create(folder, args);
    if (command == "append") return tool.Append(folder, args);
    return tool.List(folder, args);
  } catch (const TUsageError& e) {
    // This handler must stay ahead of the one for std::exception, which is a base of TUsageError
    // and would turn the exit code into 1.
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
