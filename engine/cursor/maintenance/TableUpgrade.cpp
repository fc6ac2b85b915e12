/*
 * Rewrites a table of an older format version as a new set of files and puts them in the old
 * table's place. Run drives the steps in a fixed order: the old header gives the sizes and
 * offsets, then the field and index definitions fill the creation parameters, a work table is
 * created from them, and the records and BLOB blocks are copied into it. TRun carries what one
 * step learns to the next. The old files are opened exclusively and only read, and the swap comes
 * after the repair of the work table, so a failure before it leaves the old table in place.
 */
#include "engine/cursor/maintenance/TableUpgrade.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/TextParamPages.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// The field descriptors start right after these bytes, and the records right after the
// descriptors, so both start offsets are computed from this size.
constexpr Integer LegacyHeaderBytes = 127;
constexpr Integer LegacyBlobHeaderBytes = 512;

// Reads a string slot that has its length in the first byte. The length is capped at the slot size
// less one, so a damaged length cannot read into the next slot: in a 31-byte slot a length byte of
// 200 yields 30 characters.
String ShortStringAt(const Byte* slot, Integer slotSize) {
  const Integer length = std::min<Integer>(slot[0], slotSize - 1);
  return String(reinterpret_cast<const char*>(slot + 1), size_t(length));
}

// A field in the new descriptor form together with the two values that matter only while old
// records are read: where the field starts in the old record, and the decimals used to convert an
// old BCD value.
struct TLegacyField {
  TFieldDesc Desc;
  Integer OldOffset = 0;
  Byte BcdDecimals = 0;
};

// Decodes one field descriptor. Up to byte 87 the layout is shared; from there versions 3 and up
// use the long form, which shifts the record offset from byte 88 to 90 and the value texts from 92
// to 94. Reading with the wrong form would misplace every later field of the descriptor.
TLegacyField ReadLegacyField(const Byte* d, Byte version) {
  const bool longForm = version >= 3;
  TLegacyField f;
  f.Desc.FieldNo = LoadI16(d + 0);
  f.Desc.FieldName = ShortStringAt(d + 2, 31).substr(0, 60);
  f.Desc.Description = ShortStringAt(d + 33, 51);
  f.Desc.DataType = d[84];
  f.Desc.SubType = d[85];
  // A BLOB subtype other than memo or graphic is reduced to 0, the plain BLOB, so that the new
  // definition holds no subtype outside these.
  if (f.Desc.DataType == FIELD_TYPE_BLOB && f.Desc.SubType != 0 && f.Desc.SubType != FIELD_SUBTYPE_MEMO &&
      f.Desc.SubType != FIELD_SUBTYPE_GRAPHIC)
    f.Desc.SubType = 0;
  f.Desc.Size = d[86];
  f.Desc.Decimals = d[87];
  f.OldOffset = LoadU16(d + (longForm ? 90 : 88));
  f.BcdDecimals = longForm ? d[89] : d[87];
  const Integer texts = longForm ? 94 : 92;
  f.Desc.Required = d[longForm ? 92 : 90] != 0;
  // Byte 93 is taken as the character case from version 4 on; a version 3 descriptor has the long
  // form too but gets 0.
  f.Desc.CharCase = longForm && version >= 4 ? d[93] : 0;
  f.Desc.MinValue = ShortStringAt(d + texts, 51);
  f.Desc.MaxValue = ShortStringAt(d + texts + 51, 51);
  f.Desc.DefaultValue = ShortStringAt(d + texts + 102, 51);
  return f;
}

// A legacy byte offset into the BLOB file as a block number; 0 stays 0.
Integer BlockNumberOf(Integer offset, Integer oldBlockSize) {
  // Offsets start counting after the 512-byte header and blocks are numbered from 1. With 512-byte
  // blocks, offset 512 gives block 1 and offset 1536 gives (1536 - 512) / 512 + 1 = 3. The check
  // on the block size also keeps a zero from the header out of the division.
  if (offset <= 0 || oldBlockSize <= 0) return 0;
  return (offset - LegacyBlobHeaderBytes) / oldBlockSize + 1;
}

struct TOldFile : TEngineFile {
  // Only names the file and sets its options; the caller opens it, so Exists can be asked first.
  TOldFile(const String& name, bool inMemory) {
    FileName = name;
    SetOpenOptions({.InMemory = inMemory, .Exclusive = true});
  }
};

// Decodes one index entry of 120 bytes (version 3 and up) or 76 bytes (below). The short form has
// a one-byte key length and no compression byte, hence the shifted offsets and the compression of
// 0.
TIndexDesc ReadLegacyIndex(const Byte* e, Byte version) {
  const bool longForm = version >= 3;
  TIndexDesc d;
  d.IndexName = ShortStringAt(e, 31).substr(0, 60);
  d.KeyLength = longForm ? LoadU16(e + 31) : e[31];
  d.Descending = e[longForm ? 33 : 32] != 0;
  // The old entry has one direction for the whole index, while the new descriptor has one per
  // field, so the single flag is spread over all of them.
  d.FieldDescending.fill(d.Descending);
  d.CaseInsensitive = e[longForm ? 34 : 33] != 0;
  d.Unique = e[longForm ? 35 : 34] != 0;
  d.Compression = longForm ? e[36] : Byte(0);
  d.FieldCount = e[longForm ? 37 : 35];
  const Byte* fields = e + (longForm ? 54 : 36);
  for (Integer i = 0; i < 16; ++i) d.FieldNumbers[size_t(i)] = LoadI16(fields + 2 * i);
  return d;
}

struct TLegacyTextParams {
  std::vector<String> StopWords;
  TTextCharSet SpaceChars;
  TTextCharSet IncludeChars;
};

// The parameter pages of an old text index: 4,096-byte pages after the 4,096-byte header,
// chained by the link at byte 7, in the layout the current pages still have. A chain
// that leaves the file, loops or does not parse leaves the defaults to the table.
bool ReadLegacyTextParams(TEngineFile& file, Integer first, TLegacyTextParams& params) {
  constexpr Integer PageBytes = 4096;
  // The header takes the first page's place, so it is subtracted before the division: a file of
  // 16,384 bytes has pages 1 to 3, and page 1 starts at byte 4096.
  const Int64 pages = (file.GetSize() - PageBytes) / PageBytes;
  std::vector<Byte> page(size_t(PageBytes), 0);
  std::set<Integer> seen;
  auto load = [&](Integer number) -> const Byte* {
    // Every page number is checked against the file and may be loaded once. A link back to a page
    // already read fails the insert, which is what ends a looping chain.
    if (number < 1 || number > pages || !seen.insert(number).second) return nullptr;
    file.ReadAt(Int64{number} * PageBytes, page.data(), PageBytes);
    return page.data() + PAGEH_ENTRIES;
  };
  const Byte* data = load(first);
  if (!data) return false;
  bool broken = false;
  // The reader fetches further pages through this callback. All pages share one buffer, so the
  // link must be taken before load overwrites it. A null result ends the data in both cases, a
  // link of 0 and a bad link; broken tells them apart.
  TTextParamReader reader(PageBytes - PAGEH_ENTRIES, data, [&]() -> const Byte* {
    const Integer next = LoadI32(page.data() + PAGEH_NEXT);
    if (next == 0) return nullptr;
    const Byte* more = load(next);
    broken = broken || !more;
    return more;
  });
  // The operands must stay in this order: broken gets its final value while ReadTextParams runs.
  // On false the params may be partly filled, and the caller then ignores them through
  // HasTextParams.
  return ReadTextParams(reader, params.StopWords, params.SpaceChars, params.IncludeChars) && !broken;
}

}  // namespace

// What one upgrade reads from the old files and carries from step to step.
struct TTableUpgrade::TRun {
  // Prepares the names and texts without opening a file; ReadHeader opens Data and CopyRecords
  // closes it.
  TRun(TDataEngine& engine, const String& directory, const String& name, bool inMemory)
      : Engine(engine),
        Directory(directory),
        Name(name),
        InMemory(inMemory),
        VersionText(TDataEngine::GetTableVersionText(TableFormatVersion)),
        Data(directory + name + engine.GetOptions().TableDataExtension, inMemory) {}
  TDataEngine& Engine;
  const String Directory;
  const String Name;
  const bool InMemory;
  const String VersionText;
  TOldFile Data;
  // Zero-filled up front, so that a data file shorter than the header reads as zeros in the part
  // it lacks.
  std::vector<Byte> Legacy = std::vector<Byte>(size_t(LegacyHeaderBytes), 0);
  Byte Version = 0;
  Integer OldBlockSize = 0;
  Integer LastRecordID = 0;
  Integer OldRecordLength = 0;
  Integer FieldCount = 0;
  Integer BlobFieldCount = 0;
  Integer DescriptorSize = 0;
  Integer RecordCount = 0;
  TTableCreateParams Params;
  std::vector<TLegacyField> Fields;
  bool HasIndexFile = false;
  bool HasTextParams = false;
  TLegacyTextParams TextParams;

  String OldFileName(const String& extension) const { return Directory + Name + extension; }
  // "... of NAME upgraded to latest table version N", as every step logs it.
  String Upgraded(const String& what) const {
    return what + " of " + Name + " upgraded to " + "latest table version " + VersionText;
  }
};

// Runs the whole upgrade on the closed cursor. A table that is already at the current version or
// above ends it at ReadHeader, before any work file exists.
void TTableUpgrade::Run(bool steppedProgressWanted, bool logWanted) {
  TDataDirectory& database = *FCursor.GetDatabase();
  TRun run(*FCursor.GetSession()->GetEngine(), AppendPathDelimiter(database.GetDirectory()), FState.Options.TableName,
           database.IsMemory());
  // The old files are read directly, so a swap a dead process left unfinished is completed first.
  TTableSwap::Recover(run.Directory, run.Name, run.InMemory);
  if (!ReadHeader(run)) return;
  ReadFieldDefinitions(run);
  ReadIndexDefinitions(run);

  // The new files, under a temporary name until all three are written.
  String workName = database.MakeTempTableName();
  const String& tempExtension = run.Engine.GetOptions().TableDataTempExtension;
  // Cuts as many characters as the temporary extension has, which leaves a bare table name if the
  // generated name ends in it. A name that is not longer than the extension is kept whole.
  if (workName.size() > tempExtension.size()) workName.resize(workName.size() - tempExtension.size());
  auto* work = new TDataCursor(&database, false);
  work->SetOpenOptions({.TableName = workName, .Exclusive = true});
  bool swapped = false;
  // A swap that could not be taken back leaves its journal, which needs the new files.
  const String journal = TTableSwap::JournalName(database.GetDirectory(), run.Name);
  // Runs on every way out, exceptions included. It captures swapped by reference and so sees
  // whether the swap had finished by then, not the value it has here.
  TScopeExit cleanup([&] { work->CloseWorkTable(swapped, journal); });
  CreateWorkTable(run, *work);
  work->SetAlterTarget(true);
  work->OpenCursor();
  CopyRecords(run, *work);
  CopyBlobBlocks(run, *work);
  TDataTable& table = *work->GetTable();
  // The copy steps set header values such as the last record ID and the head of the free BLOB
  // blocks. All three headers are marked as changed and flushed before the cursor closes, because
  // the repair opens the table anew from its files.
  table.TouchHeaders(true, true, true);
  table.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  work->CloseCursor(true);

  // The forced repair rebuilds the indexes and stamps the BLOB blocks while the new files
  // still have their temporary name: whatever happens, the table under its name is the
  // old one or the whole new one.
  work->SetAlterTarget(false);
  RepairWorkTable(run, *work, steppedProgressWanted, logWanted);

  // Both names may still have a table open in the database object. They are closed before the
  // swap, which exchanges the files beneath them.
  if (database.FindTable(run.Name)) database.CloseTable(run.Name);
  if (database.FindTable(workName)) database.CloseTable(workName);
  TTableSwap swap(run.Directory, run.Name, run.InMemory, database.GetStorageSession()->GetOptions().ForceBufferFlush);
  swap.ReplaceWith(run.Engine.GetOptions(), workName, true);
  swap.Run();
  // Set only once the swap has returned; if it throws, the cleanup still sees false.
  swapped = true;

  FCursor.DoLogMessage("Upgrade of table " + run.Name + " to version " + run.VersionText + " completed at " +
                       DateTimeToStr(Now()));
  // The handlers are dropped last, since the completion message above still goes through the log
  // event.
  FCursor.SetSteppedProgressEvent(nullptr, nullptr);
  FCursor.SetLogEvent(nullptr, nullptr);
}

// Checks that the table can be upgraded and takes the sizes and counts the later steps compute
// their offsets from. It leaves the data file open for them.
bool TTableUpgrade::ReadHeader(TRun& run) {
  TOldFile& data = run.Data;
  if (!data.Exists()) FState.Steps.Fail(ZDB_OSENOENT);
  data.Open();
  data.ReadAt(0, run.Legacy.data(), std::min<Integer>(LegacyHeaderBytes, Integer(data.GetSize())));
  const Byte* l = run.Legacy.data();
  run.Version = l[TableHeaderVersionOffset];
  if (run.Version == TableFormatVersion) {
    FCursor.DoLogMessage(run.Name + " is already at the highest " + "table version of " + run.VersionText +
                         ", upgrade aborted");
    return false;
  }
  if (run.Version > TableFormatVersion) {
    FCursor.DoLogMessage(run.Name + " is already at a higher " + "table version then the current engine version" +
                         ", upgrade aborted");
    return false;
  }
  // Legacy encryption used a file key of its own; such tables are refused rather than misread,
  // with the reason in the log and the version error rather than one of a damaged file.
  if (l[86] != 0) {
    FCursor.DoLogMessage(run.Name + " is an encrypted table of an older version and cannot be upgraded" +
                         ", upgrade aborted");
    FState.Steps.Fail(ZDB_OLDVERSION);
  }
  FCursor.DoLogMessage("Upgrade of table " + run.Name + " to version " + run.VersionText + " started at " +
                       DateTimeToStr(Now()));
  run.OldBlockSize = LoadI32(l + 4);
  run.LastRecordID = LoadI32(l + 17);
  run.OldRecordLength = LoadU16(l + 21);
  run.FieldCount = LoadU16(l + 23);
  run.BlobFieldCount = LoadU16(l + 25);
  run.DescriptorSize = run.Version >= 3 ? 768 : 265;
  // The header value is one above the number of records, so 11 means 10 records. An empty table,
  // or a 0 there, gives 0 and the copy loop does not run.
  run.RecordCount = std::max<Integer>(LoadI32(l + 13) - 1, 0);
  TTableCreateParams& params = run.Params;
  params.LocaleId = MakeLocaleId(LoadU16(l + 103), LoadU16(l + 105));
  params.UserMajorVersion = LoadU16(l + 107);
  params.UserMinorVersion = LoadU16(l + 109);
  params.Description = ShortStringAt(l + 35, 51);
  // The new block size is a multiple of 8 and never smaller than the old one, for example 500
  // becomes 504. Block contents therefore fit one to one, which lets the blocks keep their
  // numbers.
  params.BlobBlockSize = RoundUpToMultiple(run.OldBlockSize, 8);
  params.IndexPageSize = 4096;
  return true;
}

// Reads the descriptors in file order into two parallel lists: Fields keeps the old offsets for
// the record conversion, Params.Fields goes to the table creation.
void TTableUpgrade::ReadFieldDefinitions(TRun& run) {
  TDataEngine& engine = run.Engine;
  const String fieldsText = "Upgrading field definitions for " + run.Name;
  std::vector<Byte> descriptor(size_t(run.DescriptorSize), 0);
  for (Integer i = 0; i < run.FieldCount; ++i) {
    run.Data.ReadAt(LegacyHeaderBytes + Int64{i} * run.DescriptorSize, descriptor.data(), run.DescriptorSize);
    TLegacyField f = ReadLegacyField(descriptor.data(), run.Version);
    // Up to version 4 the limits and defaults are texts in the formats of the table's locale. The
    // engine's formats are shared, so they are switched under a lock, and the scope exit restores
    // them before it unlocks, also when a conversion throws.
    if (run.Version <= 4) {
      engine.LockFormats();
      const TFormatSettings saved = engine.SaveFormats();
      TScopeExit restore([&] {
        engine.RestoreFormats(saved);
        engine.UnlockFormats();
      });
      engine.RestoreFormats(engine.GetLocaleFormats(run.Params.LocaleId));
      f.Desc.MinValue = TDataCursor::ConvertLegacyValueText(f.Desc.MinValue, f.Desc.DataType);
      f.Desc.MaxValue = TDataCursor::ConvertLegacyValueText(f.Desc.MaxValue, f.Desc.DataType);
      f.Desc.DefaultValue = TDataCursor::ConvertLegacyValueText(f.Desc.DefaultValue, f.Desc.DataType);
    }
    if (AnsiSameText(f.Desc.FieldName, "RecordID") || AnsiSameText(f.Desc.FieldName, "RecordHash")) {
      // A field called RecordID becomes TempRecordID. Without the new name it would collide with
      // the reserved field of the same name.
      const String renamed = ("Temp" + f.Desc.FieldName).substr(0, 60);
      FCursor.DoLogMessage("Field name '" + f.Desc.FieldName + "'" +
                           " is a reserved field name and has been changed to " + "'" + renamed + "'");
      f.Desc.FieldName = renamed;
    }
    // Fields are numbered by position from 1, whatever the old descriptor said. ConvertFields
    // relies on this when it looks up the new descriptor by i + 1.
    f.Desc.FieldNo = SmallInt(i + 1);
    run.Fields.push_back(f);
    run.Params.Fields.push_back(f.Desc);
    FCursor.DoSteppedProgress(fieldsText, Word((i + 1) * 100 / std::max<Integer>(run.FieldCount, 1)));
  }
}

// The pages are not carried over: the repair rebuilds them.
void TTableUpgrade::ReadIndexDefinitions(TRun& run) {
  TTableCreateParams& params = run.Params;
  // Slot 0 is the primary index, the secondary ones follow from 1, and the text index has its own
  // slot. The defaults set here remain when there is no index file or its version has no entry to
  // replace them.
  params.Indexes.assign(size_t(IndexSlotCount), TIndexDesc{});
  params.Indexes[0] = DefaultPrimaryIndexDesc();
  params.Indexes[size_t(TextIndexSlot)] = DefaultTextIndexDesc();
  TOldFile index(run.OldFileName(run.Engine.GetOptions().TableIndexExtension), run.InMemory);
  run.HasIndexFile = index.Exists();
  if (!run.HasIndexFile) return;
  index.Open();
  const Integer headerSize = run.Version >= 3 ? 4096 : 2560;
  const Integer entrySize = run.Version >= 3 ? 120 : 76;
  std::vector<Byte> header(size_t(headerSize), 0);
  index.ReadAt(0, header.data(), std::min<Integer>(headerSize, Integer(index.GetSize())));
  // The count comes from a single header byte and is capped, so a damaged value cannot address
  // slots past the secondary ones.
  const Integer secondary = std::min<Integer>(header[13], MaxSecondaryIndexes);
  // The loop includes the primary index at slot 0, hence the <=. Entries start at byte 14: in the
  // long form slot 2 lies at 14 + 2 * 120 = 254.
  for (Integer slot = 0; slot <= secondary; ++slot)
    params.Indexes[size_t(slot)] = ReadLegacyIndex(header.data() + 14 + slot * entrySize, run.Version);
  if (run.Version >= 3 && header[3978] != 0) params.Indexes[0] = DefaultPrimaryIndexDesc();
  params.SecondaryCount = secondary;
  // Only version 5 has its text index read. The field count is capped at 16, the number of field
  // slots read here.
  if (run.Version == 5) {
    TIndexDesc& text = params.Indexes[size_t(TextIndexSlot)];
    const Integer count = std::min<Integer>(header[3891], 16);
    text.FieldCount = Byte(count);
    for (Integer i = 0; i < count; ++i) text.FieldNumbers[size_t(i)] = LoadI16(header.data() + 3908 + 2 * i);
    run.HasTextParams = ReadLegacyTextParams(index, LoadI32(header.data() + 3950), run.TextParams);
  }
  index.Close();
}

// Creates the empty work table from the gathered definitions. Without readable text parameters it
// passes no word list and empty character sets, so the creation applies its defaults. The list
// gets its locale before the words are added.
void TTableUpgrade::CreateWorkTable(TRun& run, TDataCursor& work) {
  if (run.HasTextParams) {
    TLocaleStringList words;
    words.SetLocale(run.Params.LocaleId);
    for (const String& word : run.TextParams.StopWords) words.Add(word);
    work.CreateTable(run.Params, &words, run.TextParams.SpaceChars, run.TextParams.IncludeChars, true);
  } else {
    work.CreateTable(run.Params, nullptr, {}, {}, true);
  }
  FCursor.DoLogMessage(run.Upgraded("Field definitions"));
}

void TTableUpgrade::CopyRecords(TRun& run, TDataCursor& work) {
  TDataTable& table = *work.GetTable();
  TDataFile& newData = *table.GetDataFile();
  const String recordsText = "Upgrading records for " + run.Name;
  // The records follow the descriptors directly: with 10 fields of version 5 they start at 127 +
  // 10 * 768 = 7807. The arithmetic is 64-bit because record offsets can exceed 2 GB.
  const Int64 recordsStart = LegacyHeaderBytes + Int64{run.FieldCount} * run.DescriptorSize;
  std::vector<Byte> old(size_t(std::max<Integer>(run.OldRecordLength, RecordSystemSize)), 0);
  const Integer newLength = table.GetRecordSize();
  for (Integer r = 1; r <= run.RecordCount; ++r) {
    run.Data.ReadAt(recordsStart + Int64{r - 1} * run.OldRecordLength, old.data(), run.OldRecordLength);
    TBuffer* buffer = nullptr;
    // NewRecord is repeated until it reports success; only then is buffer the new record's.
    while (!newData.NewRecord(&work, buffer)) {
    }
    Byte* image = buffer->GetDataPtr();
    // The image is cleared first, so bytes that no field fills are zero rather than remains of the
    // buffer. The first nine bytes of the old record are then taken over unchanged.
    std::fill(image, image + newLength, Byte(0));
    std::copy(old.begin(), old.begin() + 9, image);
    ConvertFields(run, old.data(), r, table, image);
    // The hash is computed from the converted image, so it has to come after the fields and before
    // the buffer is released.
    TMD5Digest hash{};
    work.ComputeRecordHash(image, hash);
    ::SetRecordHash(image, hash);
    buffer->SetModified(true);
    newData.ReleaseBuffer(buffer);
    // The product is widened first: at 30 million records, r * 100 would exceed a 32-bit integer.
    FCursor.DoSteppedProgress(recordsText, Word(Int64{r} * 100 / run.RecordCount));
  }
  newData.SetLastRecordID(run.LastRecordID);
  newData.SetLastAutoInc(run.LastRecordID);
  // Up to version 3 the BLOB ids are made up by ConvertFields, and this is the highest it can
  // give: 3 records with 2 BLOB fields end at 6. Later versions have the last id in the header.
  // The counter is then stepped up to it, so new BLOBs do not reuse an id.
  const Integer lastBlobId =
      run.Version <= 3 ? run.BlobFieldCount * run.RecordCount : LoadI32(run.Legacy.data() + 112);
  while (newData.GetLastBlobId() < lastBlobId) newData.NextBlobId();
  table.SetRecordCount(0);
  FCursor.DoLogMessage(IntToStr(run.RecordCount) + " records" + run.Upgraded(""));
  run.Data.Close();
  if (run.HasIndexFile) FCursor.DoLogMessage(run.Upgraded("Index definitions"));
}

// Converts by the type of the new field. A field starts with a flag byte that is 0 for null,
// followed by the value, which is why the lengths below are one more than the value's size.
void TTableUpgrade::ConvertFields(const TRun& run, const Byte* old, Integer recordNumber, TDataTable& table,
                                  Byte* image) {
  Integer blobRank = 0;
  for (size_t i = 0; i < run.Fields.size(); ++i) {
    const TLegacyField& f = run.Fields[i];
    const TFieldDesc& into = *table.GetFieldDesc(Integer(i + 1));
    const Byte* from = old + f.OldOffset;
    Byte* to = image + into.Offset;
    const Integer available = run.OldRecordLength - f.OldOffset;
    auto copy = [&](Integer count) {
      // A field that would run past the old record is reported as a damaged table instead of
      // copying foreign bytes. With a record length of 100 and an offset of 95, five bytes are
      // available and a nine-byte copy fails.
      if (count > available) FState.Steps.Fail(ZDB_BADSIGNATURE);
      std::copy(from, from + count, to);
    };
    if (into.DataType == FIELD_TYPE_BLOB) {
      ++blobRank;
      if (run.Version == 5) {
        copy(into.PhysicalSize + 1);
      } else {
        // Version 4 stores the flag, a four-byte file offset and a four-byte BLOB id; earlier ones
        // have no id. The offset becomes a block number in place.
        copy(run.Version == 4 ? 9 : 5);
        StoreI32(to + 1, BlockNumberOf(LoadI32(to + 1), run.OldBlockSize));
        // Ids are numbered through the table, record by record: with 2 BLOB fields, the second one
        // of record 3 gets (3 - 1) * 2 + 2 = 6.
        if (run.Version <= 3) StoreI32(to + 5, (recordNumber - 1) * run.BlobFieldCount + blobRank);
        if (LoadI32(to + 1) == 0) SetFieldNull(into, image);
      }
    } else if (into.DataType == FIELD_TYPE_BCD && run.Version <= 4) {
      // The old value is a flag and an eight-byte double. The copy also checks that these nine
      // bytes lie within the record before the double is read; PutBcdField then writes the value
      // in its new form.
      copy(9);
      if (from[0] != 0) {
        TBcd bcd;
        CurrencyToBcd(f.BcdDecimals, bcd, PackedFloatToCurrency(LoadDouble(from + 1)));
        PutBcdField(into, image, bcd);
      } else {
        SetFieldNull(into, image);
      }
    } else {
      copy(into.PhysicalSize + 1);
      // An auto-increment field is marked as not null whatever the old flag says.
      if (into.DataType == FIELD_TYPE_INTEGER && into.SubType == FIELD_SUBTYPE_AUTOINC) to[0] = 1;
    }
  }
}

// BLOB blocks keep their numbers; only their links change form.
void TTableUpgrade::CopyBlobBlocks(TRun& run, TDataCursor& work) {
  TOldFile blob(run.OldFileName(run.Engine.GetOptions().TableBlobExtension), run.InMemory);
  if (run.BlobFieldCount <= 0 || !blob.Exists()) return;
  TDataTable& table = *work.GetTable();
  const Integer oldBlockSize = run.OldBlockSize;
  blob.Open();
  std::vector<Byte> header(size_t(LegacyBlobHeaderBytes), 0);
  blob.ReadAt(0, header.data(), LegacyBlobHeaderBytes);
  FCursor.DoLogMessage(run.Upgraded("BLOB header"));
  const Int64 size = blob.GetSize();
  // A trailing part shorter than a block is not counted: 2,600 bytes with 512-byte blocks give
  // (2600 - 512) / 512 = 4 blocks.
  const Integer blocks = oldBlockSize > 0 ? Integer((size - LegacyBlobHeaderBytes) / oldBlockSize) : 0;
  const String blocksText = "Upgrading BLOB blocks for " + run.Name;
  std::vector<Byte> raw(size_t(std::max<Integer>(oldBlockSize, BlockHeaderSize)), 0);
  for (Integer n = 1; n <= blocks; ++n) {
    blob.ReadAt(BlobBlockOffset(n, oldBlockSize), raw.data(), oldBlockSize);
    TBlockHeader h = ReadBlockHeader(raw.data());
    // Up to version 4 the links are byte offsets, from version 5 on they are block numbers already
    // and must not be converted again.
    if (run.Version <= 4) {
      h.PriorBlock = BlockNumberOf(h.PriorBlock, oldBlockSize);
      h.NextBlock = BlockNumberOf(h.NextBlock, oldBlockSize);
    }
    // Blocks are allocated in the order of the old file, free ones included. Skipping one would
    // shift the numbers after it and break the links in records and blocks.
    TBlock* block = table.GetBlobFile()->AllocateBlock(&work);
    block->SetPriorBlock(h.PriorBlock);
    block->SetNextBlock(h.NextBlock);
    block->SetBlobId(h.BlobId);
    block->SetBlobSize(h.BlobSize);
    // The used length is capped at the old block's data area, so a damaged header cannot make the
    // copy read past raw.
    block->WriteData(0, std::min<Integer>(h.UsedBytes, oldBlockSize - BlockHeaderSize), raw.data() + BlockHeaderSize);
    block->SetModified(true);
    work.ReleaseBlobBlock(block);
    FCursor.DoSteppedProgress(blocksText, Word(Int64{n} * 100 / blocks));
  }
  // Set after the loop, so the allocations above do not meet a chain of free blocks whose links
  // belong to the old file's layout.
  const Integer freeHead = LoadI32(header.data() + BlobHeaderFreeHead);
  table.SetFreeBlockHead(run.Version <= 4 ? BlockNumberOf(freeHead, oldBlockSize) : freeHead);
  blob.Close();
  FCursor.DoLogMessage(IntToStr(blocks) + " BLOB blocks" + run.Upgraded(""));
}

// Repairs the work table while it still has its temporary name. The display name makes messages
// show the real table, and the two handlers pass log lines and progress on to the caller's cursor,
// which must outlive the repair.
void TTableUpgrade::RepairWorkTable(const TRun& run, TDataCursor& work, bool steppedProgressWanted, bool logWanted) {
  work.SetDisplayName(run.Name);
  work.SetLogEvent(nullptr, [&c = FCursor](TObject*, const String& line) { c.DoLogMessage(line); });
  work.SetSteppedProgressEvent(
      nullptr, [&c = FCursor](TObject*, const String& step, Word percent) { c.DoSteppedProgress(step, percent); });
  work.RepairTable(
      {.Upgrade = true, .ForceRebuild = true, .SteppedProgressWanted = steppedProgressWanted, .LogWanted = logWanted});
}
