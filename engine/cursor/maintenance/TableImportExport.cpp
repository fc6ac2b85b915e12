#include "engine/cursor/maintenance/TableImportExport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/StepProgress.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ImportLineParser.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer TextBlockSize = 65536;
constexpr size_t MaxImportValueLength = 512;
constexpr size_t MaxExportValueLength = 4096;
// Lines whose digests are taken together: two rounds of the widest side-by-side digest.
constexpr size_t HeldLineCount = 16;
constexpr size_t ExportFlushLimit = 65535;

bool IsDateTimeType(Byte type) {
  return type == FIELD_TYPE_DATE || type == FIELD_TYPE_TIME || type == FIELD_TYPE_TIMESTAMP;
}
bool IsDecimalType(Byte type) { return type == FIELD_TYPE_FLOAT || type == FIELD_TYPE_BCD; }

// A text longer than its field: stored cut. Trailing blanks are dropped anyway and do not count.
bool IsCutOnImport(const TFieldDesc& desc, const String& value) {
  if (desc.DataType != FIELD_TYPE_STRING) return false;
  const size_t room = std::min<size_t>(size_t(std::max<Integer>(desc.PhysicalSize - 1, 0)), MaxImportValueLength);
  const size_t kept = desc.SubType == FIELD_SUBTYPE_FIXED_CHAR ? value.size() : value.find_last_not_of(' ') + 1;
  return kept > room;
}

// Plain whole numbers are most of a typical file's integer values: digits and a sign need none of
// the general conversion's steps. False for anything else, which the general conversion takes.
bool ParsePlainInteger(const String& text, Byte* value) {
  const size_t n = text.size();
  const size_t first = n > 0 && text[0] == '-' ? 1 : 0;
  if (n == first || n > 10) return false;
  Int64 v = 0;
  for (size_t i = first; i < n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (first == 1) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  StoreI32(value, Integer(v));
  return true;
}

}  // namespace

String TTableImportExport::ResolveTextFileName(const String& fileName) const {
  if (!HidePathsForSession(FCursor.GetSession())) return fileName;
  // A client names files of the server's disk: only inside the database's own folder.
  auto refuse = [&]() {
    TEngineErrorContext context;
    context.Table = fileName;
    context.Database = FCursor.GetDatabase()->GetDisplayName();
    FCursor.GetSession()->GetEngine()->RaiseError(ZDB_OSEACCES, context);
  };
  String name = fileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name[0] == '/' || name.find(':') != String::npos) refuse();
  std::vector<String> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == String::npos) end = name.size();
    const String part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) refuse();
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) refuse();
  String result = FCursor.GetDatabase()->GetDirectory();
  for (const String& part : parts) result = AppendPathDelimiter(result) + part;
  return result;
}

// One import as its steps share it: the parser, the columns' fields, the record being filled
// and where the current line stands.
struct TTableImportExport::TImportRun {
  TImportParser& Parser;
  std::vector<const TFieldDesc*>& Fields;
  const String& DateFormat;
  const String& TimeFormat;
  char DecimalSeparator;
  std::vector<Byte> Record;
  std::vector<Byte> Work;
  bool NamesLine;
  TIndexAppendRun* Edge;
  // Lines held before their append, their digests taken side by side (0: none held).
  size_t HoldLimit = 0;
  std::vector<Byte> Held{};
  size_t HeldCount = 0;
  bool LineHasToken = false;
  size_t Column = 0;
  Integer Count = 0;
};

Integer TTableImportExport::Import(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                                   const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                   bool fieldNames, bool progress) {
  TScopeExit resync([&c = FCursor] {
    try {
      c.Resync();
    } catch (...) {
      ReportUnthrowable("Internal error repositioning after an import");
    }
  });
  TEngineFile file;
  file.FileName = ResolveTextFileName(fileName);
  file.SetOpenOptions({.ReadOnly = true});
  file.Open();
  const Int64 fileSize = file.GetSize();
  // A shared import holds the table and writes a text block's lines at once, not line by line.
  // A failure while a line is being written takes the lines of its block back with it.
  const bool deferred = BeginDeferredEdits();
  TScopeExit endDeferred([this, deferred] {
    if (deferred) EndDeferredEdits();
  });
  // Rows in key order (the usual text file of a table) each find their place right after the row
  // before; that place stays right only while nothing but this import changes the table.
  const bool ordered = !FCursor.IsRemote() && (deferred || FState.Options.Exclusive) &&
                       (FState.Options.NoTriggers || !FCursor.GetSession()->GetEngine()->HasTriggerHandler());
  if (ordered) FCursor.ResultTable().SetOrderedAppends(true);
  TScopeExit endOrdered([this, ordered] {
    if (ordered) FCursor.ResultTable().SetOrderedAppends(false);
  });

  // Keys in order go to the primary index's right edge, its pages held from line to line until
  // a block's lines are flushed.
  std::optional<TIndexAppendRun> edge;
  if (ordered && FCursor.GetTable()->GetIndexCount() == 0) edge.emplace(*FCursor.GetTable()->GetIndexFile());

  TImportParser parser(this);
  TImportRun run{parser,
                 fields,
                 dateFormat,
                 timeFormat,
                 decimalSeparator,
                 std::vector<Byte>(size_t(FState.Layout.RecordSize), 0),
                 std::vector<Byte>(size_t(std::max<Integer>(ExpConvertBufferSize, FState.Layout.RecordSize)) + 8, 0),
                 fieldNames,
                 edge ? &*edge : nullptr};
  // The digest of a line's record is that of its bytes as the line left them while no trigger,
  // AutoInc field or BLOB changes them on the way.
  const TDataTable& table = *FCursor.GetTable();
  if (ordered && !FState.Layout.HasAutoInc && table.GetBlobFieldCount() == 0 &&
      table.GetRecordSize() <= FState.Layout.RecordSize && !FState.Options.RawCopyMode) {
    run.HoldLimit = HeldLineCount;
    run.Held.resize(HeldLineCount * size_t(FState.Layout.RecordSize));
  }
  FCursor.InitRecordDefaults(run.Record.data());
  // A line refused half-way leaves its BLOB buffers open.
  TScopeExit freeBlobs([this, &run] { FCursor.FreeRecordBlobs(run.Record.data()); });
  parser.Delimiter = delimiter;
  parser.ErrorCode = ZDB_IMPORTERROR;
  parser.TableName = FState.Options.TableName;
  parser.DatabaseName = FCursor.GetDatabase()->GetDisplayName();
  parser.Context = "import data";
  if (fields.empty() && !fieldNames) parser.RaiseMessage("No fields specified");
  if (fieldNames) fields.clear();

  TStepProgress steps(FCursor);
  std::vector<char> buffer(size_t(TextBlockSize) + 1, 0);
  size_t have = 0;
  Int64 readTotal = 0;
  Integer line = 1;
  for (;;) {
    const Integer got = file.Read(buffer.data() + have, TextBlockSize - Integer(have), true);
    readTotal += got;
    have += size_t(got);
    buffer[have] = 0;
    const bool atEnd = readTotal >= fileSize || got == 0;
    parser.SetText(buffer.data(), have);
    parser.SetLine(line);
    bool carry = false;
    bool finished = false;
    try {
      finished = ImportBlock(run, buffer.data(), have, atEnd, carry);
    } catch (...) {
      // The lines before the one that failed were read whole: they are stored, as line by line.
      AppendHeldLines(run);
      throw;
    }
    AppendHeldLines(run);
    if (edge) edge->Release();
    FlushDeferredEdits();
    if (progress && fileSize > 0) steps.Report(Integer(readTotal * 100 / fileSize));
    if (finished || (!carry && atEnd)) break;
    const char* rest = parser.GetScanPosition();
    const size_t restLength = size_t(buffer.data() + have - rest);
    std::memmove(buffer.data(), rest, restLength);
    have = restLength;
    line = parser.GetLine();
  }
  if (progress) steps.Finish();
  return run.Count;
}

// The lines of one text block; true at the end of the text. An incomplete last line is left
// for the next block (carry).
bool TTableImportExport::ImportBlock(TImportRun& run, const char* block, size_t have, bool atEnd, bool& carry) {
  TImportParser& parser = run.Parser;
  const char* blockEnd = block + have;
  // A line is complete when a line break starts at or after it: when the block's last one does.
  const char* lastBreak = nullptr;
  for (const char* p = blockEnd; p - block >= 2; --p)
    if (p[-2] == '\r' && p[-1] == '\n') {
      lastBreak = p - 2;
      break;
    }
  for (;;) {
    if (run.Column == 0 && !run.LineHasToken && !atEnd) {
      const char* scan = parser.GetScanPosition();
      const bool lineComplete = lastBreak != nullptr && lastBreak >= scan;
      // A line that fills the whole block is not carried: the end of the text refuses it.
      if (!lineComplete && (scan != block || have < size_t(TextBlockSize))) {
        carry = true;
        return false;
      }
    }
    const Byte token = parser.NextToken();
    if (token == itPlainValue || token == itSingleQuoted || token == itDoubleQuoted) {
      run.LineHasToken = true;
      StoreImportValue(run);
    } else if (token == '\r') {
      if (parser.NextToken() != '\n') parser.RaiseMissingChar('\n');
      parser.NextLine();
      EndImportLine(run);
    } else if (token == 0) {
      if (!atEnd) parser.RaiseInvalidValue();
      EndImportLine(run);
      return true;
    } else if (token == '\n') {
      parser.RaiseMissingChar('\r');
    } else {
      run.LineHasToken = true;
      ++run.Column;
    }
  }
}

void TTableImportExport::StoreImportValue(TImportRun& run) {
  TImportParser& parser = run.Parser;
  std::vector<const TFieldDesc*>& fields = run.Fields;
  Byte* record = run.Record.data();
  if (run.NamesLine) {
    const TFieldDesc* desc = FCursor.GetFieldDescByName(parser.GetTokenValue());
    if (fields.size() <= run.Column) fields.resize(run.Column + 1, nullptr);
    fields[run.Column] = desc;
    return;
  }
  if (run.Column >= fields.size()) parser.RaiseMessage("Invalid number of fields");
  const TFieldDesc* desc = fields[run.Column];
  if (!desc) return;
  if (desc->DataType == FIELD_TYPE_BLOB) {
    // The text is the BLOB's contents, as an SQL value's text is: none of it is dropped.
    const String text = parser.GetTokenValue();
    Integer size = 0;
    FCursor.OpenBlob(desc->FieldNo, record, false, size, true, false, BLOB_OPEN_READWRITE);
    FCursor.TruncateBlob(desc->FieldNo, record, false, 0);
    if (!text.empty()) FCursor.PutBlob(desc->FieldNo, record, false, Integer(text.size()), text.data(), 0);
    return;
  }
  const String value = parser.GetTokenValue();
  const size_t kept = std::min(value.size(), MaxImportValueLength);
  if (FCursor.OnImportValueCut && IsCutOnImport(*desc, value)) {
    // Told only of lines after the stored ones.
    AppendHeldLines(run);
    FCursor.OnImportValueCut(parser.GetLine(), parser.TokenColumn());
  }
  std::vector<Byte>& work = run.Work;
  if (desc->DataType == FIELD_TYPE_INTEGER && ParsePlainInteger(value, work.data())) {
    FCursor.SetFieldValue(desc->FieldNo, record, false, work.data());
    return;
  }
  if (desc->DataType == FIELD_TYPE_STRING && desc->SubType != FIELD_SUBTYPE_WIDE_STRING && desc->PhysicalSize > 0) {
    // What the general conversion leaves of a text for a text field: its start up to the room
    // or the first zero byte, zero-ended.
    const size_t length = strnlen(value.data(), std::min(kept, size_t(desc->PhysicalSize) - 1));
    std::memcpy(work.data(), value.data(), length);
    work[length] = 0;
    FCursor.SetFieldValue(desc->FieldNo, record, false, work.data());
    return;
  }
  std::fill(work.begin(), work.end(), Byte(0));
  std::memcpy(work.data(), value.data(), kept);
  bool ok = true;
  if (IsDateTimeType(desc->DataType))
    ok = FormattedTextToDateTimeField(work.data(), Integer(work.size()), desc->DataType, run.DateFormat,
                                      run.TimeFormat);
  else if (IsDecimalType(desc->DataType))
    ok = FormattedTextToNumberField(work.data(), Integer(work.size()), desc->DataType, desc->Decimals,
                                    run.DecimalSeparator);
  else
    ok = ConvertFieldValue(FIELD_TYPE_STRING, Word(kept + 1), 0, desc->DataType, desc->PhysicalSize,
                           desc->PhysicalDecimals, work.data(), Integer(work.size()));
  if (!ok) parser.RaiseInvalidValue();
  FCursor.SetFieldValue(desc->FieldNo, record, false, work.data());
}

void TTableImportExport::EndImportLine(TImportRun& run) {
  if (run.LineHasToken) {
    if (run.NamesLine) {
      if (run.Fields.empty()) run.Parser.RaiseMessage("No fields specified");
    } else if (run.HoldLimit > 0) {
      const size_t size = size_t(FState.Layout.RecordSize);
      std::memcpy(run.Held.data() + run.HeldCount * size, run.Record.data(), size);
      if (++run.HeldCount == run.HoldLimit) AppendHeldLines(run);
    } else {
      FCursor.AppendRecord(run.Record.data(), {.Run = run.Edge});
      ++run.Count;
    }
  }
  run.NamesLine = false;
  run.LineHasToken = false;
  FCursor.InitRecordDefaults(run.Record.data());
  run.Column = 0;
}

void TTableImportExport::AppendHeldLines(TImportRun& run) {
  const size_t count = run.HeldCount;
  if (count == 0) return;
  // A failed append drops the lines after it, as a line by line import never reaches them.
  run.HeldCount = 0;
  const size_t size = size_t(FState.Layout.RecordSize);
  std::array<Byte*, HeldLineCount> records{};
  for (size_t i = 0; i < count; ++i) records[i] = run.Held.data() + i * size;
  std::array<TMD5Digest, HeldLineCount> digests{};
  FCursor.ComputeRecordHashes(records.data(), count, digests.data());
  for (size_t i = 0; i < count; ++i) {
    FCursor.AppendRecord(records[i], {.Run = run.Edge, .Digest = &digests[i]});
    ++run.Count;
  }
}

Integer TTableImportExport::Export(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                                   const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                   bool fieldNames, bool progress) {
  auto fail = [&](const String& text, const String& field) {
    TEngineErrorContext context;
    context.Table = FState.Options.TableName;
    context.Database = FCursor.GetDatabase()->GetDisplayName();
    context.Field = field;
    context.Message = text;
    FCursor.GetSession()->GetEngine()->RaiseError(ZDB_EXPORTERROR, context);
  };
  if (fields.empty()) fail("No fields specified for export data", String());
  TEngineFile file;
  file.FileName = ResolveTextFileName(fileName);
  file.CreateFile();

  String out;
  out.reserve(ExportFlushLimit + 2);
  auto put = [&](const String& text) {
    if (out.size() + text.size() > ExportFlushLimit) {
      file.Write(out.data(), Integer(out.size()));
      out.clear();
    }
    if (text.size() > ExportFlushLimit) {
      file.Write(text.data(), Integer(text.size()));
      return;
    }
    out += text;
  };
  if (fieldNames) {
    for (size_t i = 0; i < fields.size(); ++i)
      put(fields[i]->FieldName + (i + 1 < fields.size() ? String(1, delimiter) : String("\r\n")));
  }

  TStepProgress steps(FCursor);
  const Integer total = FCursor.GetRecordCount();
  std::vector<Byte> record(size_t(FState.Layout.RecordSize), 0);
  std::vector<Byte> work(std::max<size_t>(MaxExportValueLength + 1, size_t(FState.Layout.RecordSize)) + 8, 0);
  Integer written = 0;
  FCursor.SetToBegin();
  while (FCursor.GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldDesc& desc = *fields[i];
      bool isNull = false;
      std::fill(work.begin(), work.end(), Byte(0));
      FCursor.GetFieldValue(desc.FieldNo, record.data(), isNull, nullptr);
      String text;
      if (!isNull && desc.DataType != FIELD_TYPE_BLOB) {
        FCursor.GetFieldValue(desc.FieldNo, record.data(), isNull, work.data());
        bool ok = true;
        if (IsDateTimeType(desc.DataType))
          ok = DateTimeFieldToFormattedText(work.data(), Integer(work.size()), desc.DataType, dateFormat, timeFormat);
        else if (IsDecimalType(desc.DataType))
          ok = NumberFieldToFormattedText(work.data(), Integer(work.size()), desc.DataType, decimalSeparator);
        else if (desc.DataType != FIELD_TYPE_STRING)
          ok = ConvertFieldValue(desc.DataType, desc.PhysicalSize, desc.PhysicalDecimals, FIELD_TYPE_STRING,
                                 Word(MaxExportValueLength), 0, work.data(), Integer(work.size()));
        if (!ok) fail("Error exporting data value", desc.FieldName);
        text = String(reinterpret_cast<const char*>(work.data()));
        if (desc.DataType == FIELD_TYPE_STRING) {
          String quoted = "\"";
          for (char ch : text) {
            if (ch == '"') quoted += '"';
            quoted += ch;
          }
          text = quoted + "\"";
        }
      }
      put(text + (i + 1 < fields.size() ? String(1, delimiter) : String("\r\n")));
    }
    ++written;
    if (progress && total > 0) steps.Report(Integer(Int64{written} * 100 / total));
  }
  if (!out.empty()) file.Write(out.data(), Integer(out.size()));
  file.Close();
  if (progress) steps.Finish();
  return written;
}

bool TTableImportExport::BeginDeferredEdits() {
  TDataCursor& c = FCursor;
  // Asked here: a remote cursor's edits are written by the server; no table lock is held on this side.
  if (c.IsRemote() || FState.Options.Exclusive || FState.OpenState.LockFree || FState.Edits.DeferEditFlush ||
      c.TableInTransaction())
    return false;
  bool changed = false;
  if (!FState.Steps.Table().TryLockTable(changed)) return false;
  TScopeExit unlock([&c] { c.GetTable()->UnlockTable(); });
  if ((changed || c.TableChanged()) && !FState.Switches.ChangeDetectionSuspended) c.Resync();
  unlock.Dismiss();
  FState.Edits.DeferEditFlush = true;
  return true;
}

void TTableImportExport::FlushDeferredEdits() {
  TDataCursor& c = FCursor;
  if (!FState.Edits.DeferEditFlush) return;
  FState.Edits.DeferEditFlush = false;
  TScopeExit defer([this] { FState.Edits.DeferEditFlush = true; });
  c.FlushBuffers({.BlobsChanged = true, .IndexChanged = true, .DataChanged = true});
}

void TTableImportExport::EndDeferredEdits() {
  TDataCursor& c = FCursor;
  if (!FState.Edits.DeferEditFlush) return;
  FState.Edits.DeferEditFlush = false;
  TScopeExit unlock([&c] { c.GetTable()->UnlockTable(); });
  c.FlushBuffers({.BlobsChanged = true, .IndexChanged = true, .DataChanged = true});
}
