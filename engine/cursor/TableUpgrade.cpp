/*
 * Converts a table of an older format by building a complete new table under a temporary name and
 * swapping it in at the end. Run reads the old header, field descriptors and index definitions as
 * raw bytes whose offsets depend on the version, creates a work table from them, and copies
 * records and BLOB blocks into it. Index pages are not copied; a forced repair of the work table
 * makes them anew. Between the recovery at the start and the swap at the end, the old files are
 * only read.
 */
#include "engine/cursor/TableUpgrade.h"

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

constexpr Integer LegacyHeaderBytes = 127;
constexpr Integer LegacyBlobHeaderBytes = 512;

// A length byte followed by the text, in a slot of fixed size. The length is capped at slotSize -
// 1: a damaged length of 200 in a 31-byte slot gives 30 characters and does not run into the next
// item.
String ShortStringAt(const Byte* slot, Integer slotSize) {
  const Integer length = std::min<Integer>(slot[0], slotSize - 1);
  return String(reinterpret_cast<const char*>(slot + 1), size_t(length));
}

// The descriptor for the new table, with the two things only the old records need: where the field
// lies in them and the decimals for converting a BCD value.
struct TLegacyField {
  TFieldDesc Desc;
  Integer OldOffset = 0;
  Byte BcdDecimals = 0;
};

// From version 3 on the descriptor has a longer form, in which the items after byte 87 lie
// elsewhere. The three texts follow each other in steps of 51 bytes, so in the long form they
// start at 94, 145 and 196.
TLegacyField ReadLegacyField(const Byte* d, Byte version) {
  const bool longForm = version >= 3;
  TLegacyField f;
  f.Desc.FieldNo = LoadI16(d + 0);
  f.Desc.FieldName = ShortStringAt(d + 2, 31).substr(0, 60);
  f.Desc.Description = ShortStringAt(d + 33, 51);
  f.Desc.DataType = d[84];
  f.Desc.SubType = d[85];
  // A BLOB subtype other than memo or graphic is not carried over; the field becomes a plain BLOB.
  if (f.Desc.DataType == FIELD_TYPE_BLOB && f.Desc.SubType != 0 && f.Desc.SubType != FIELD_SUBTYPE_MEMO &&
      f.Desc.SubType != FIELD_SUBTYPE_GRAPHIC)
    f.Desc.SubType = 0;
  f.Desc.Size = d[86];
  f.Desc.Decimals = d[87];
  f.OldOffset = LoadU16(d + (longForm ? 90 : 88));
  f.BcdDecimals = longForm ? d[89] : d[87];
  const Integer texts = longForm ? 94 : 92;
  f.Desc.Required = d[longForm ? 92 : 90] != 0;
  // Version 3 has the long form too, but its byte 93 is not taken as a character case.
  f.Desc.CharCase = longForm && version >= 4 ? d[93] : 0;
  f.Desc.MinValue = ShortStringAt(d + texts, 51);
  f.Desc.MaxValue = ShortStringAt(d + texts + 51, 51);
  f.Desc.DefaultValue = ShortStringAt(d + texts + 102, 51);
  return f;
}

// A legacy byte offset into the BLOB file as a block number; 0 stays 0.
Integer BlockNumberOf(Integer offset, Integer oldBlockSize) {
  if (offset <= 0 || oldBlockSize <= 0) return 0;
  // With 512-byte blocks, offset 512 is block 1 and offset 1536 is (1536 - 512) / 512 + 1 = 3.
  return (offset - LegacyBlobHeaderBytes) / oldBlockSize + 1;
}

// Only names the file and sets how it will be opened, so Exists can be asked before Open.
struct TOldFile : TEngineFile {
  TOldFile(const String& name, bool inMemory) {
    FileName = name;
    SetOpenOptions({.InMemory = inMemory, .Exclusive = true});
  }
};

// The short entry has a one-byte key length, so the items up to the unique flag lie one byte
// earlier than in the long one, and it has no compression byte.
TIndexDesc ReadLegacyIndex(const Byte* e, Byte version) {
  const bool longForm = version >= 3;
  TIndexDesc d;
  d.IndexName = ShortStringAt(e, 31).substr(0, 60);
  d.KeyLength = longForm ? LoadU16(e + 31) : e[31];
  d.Descending = e[longForm ? 33 : 32] != 0;
  // The old entry has one direction for the whole index, while the new descriptor keeps one per
  // field, so each field gets the same.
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
  // The header is not counted: a file of 12,288 bytes has (12288 - 4096) / 4096 = 2 pages, and
  // page 1 starts at byte 4096.
  const Int64 pages = (file.GetSize() - PageBytes) / PageBytes;
  std::vector<Byte> page(size_t(PageBytes), 0);
  std::set<Integer> seen;
  auto load = [&](Integer number) -> const Byte* {
    // A number met a second time fails like one outside the file, which ends a chain that loops.
    if (number < 1 || number > pages || !seen.insert(number).second) return nullptr;
    file.ReadAt(Int64{number} * PageBytes, page.data(), PageBytes);
    return page.data() + PAGEH_ENTRIES;
  };
  const Byte* data = load(first);
  if (!data) return false;
  bool broken = false;
  TTextParamReader reader(PageBytes - PAGEH_ENTRIES, data, [&]() -> const Byte* {
    // The link must be read before load, which reads the next page over the same buffer.
    const Integer next = LoadI32(page.data() + PAGEH_NEXT);
    if (next == 0) return nullptr;
    const Byte* more = load(next);
    // The reader gets null both at the regular end, link 0, and at a bad link; only this flag
    // tells the two apart.
    broken = broken || !more;
    return more;
  });
  // The reading has to come first, since it is what sets broken. On false the params may be partly
  // filled, and the caller leaves them unused.
  return ReadTextParams(reader, params.StopWords, params.SpaceChars, params.IncludeChars) && !broken;
}

}  // namespace

// Turns a minimum, maximum or default into the current text form. Words such as NOW are matched in
// any letter case and without outer blanks. A text that does not parse comes back as it was, so
// nothing is lost here.
String TTableUpgrade::ConvertLegacyValueText(const String& text, Byte type) {
  if (text.empty()) return text;
  const String upper = UpperCase(Trim(text));
  // Old texts were written in the table locale's formats, which the caller has installed.
  TDateTime when = 0;
  switch (type) {
    case FIELD_TYPE_DATE:
      if (upper == "DATE") return "CURRENT_DATE";
      return TryStrToDate(text, when) ? DateToText(when) : text;
    case FIELD_TYPE_TIME:
      if (upper == "TIME") return "CURRENT_TIME";
      return TryStrToTime(text, when) ? TimeToText(true, when) : text;
    case FIELD_TYPE_TIMESTAMP:
      if (upper == "NOW") return "CURRENT_TIMESTAMP";
      if (upper == "DATE") return "CURRENT_DATE";
      if (upper == "TIME") return "CURRENT_TIME";
      // Date alone and time alone are tried before the combined form, so a text that holds just a
      // date stays a date and gains no time part.
      if (TryStrToDate(text, when)) return DateToText(when);
      if (TryStrToTime(text, when)) return TimeToText(true, when);
      if (TryStrToDateTime(text, when)) return DateTimeToText(true, when);
      return text;
    case FIELD_TYPE_FLOAT: {
      double value = 0;
      return TryStrToFloat(text, value) ? FloatToText(value) : text;
    }
    case FIELD_TYPE_BCD: {
      Currency value;
      return TryStrToCurr(text, value) ? CurrencyToText(value) : text;
    }
    default:
      return text;
  }
}

// A table already at the current version or a higher one ends with a log line and a plain return;
// a missing or encrypted one ends in Fail. The work table is not created until the old definitions
// have all been read.
void TTableUpgrade::Run(bool steppedProgressWanted, bool logWanted) {
  TDataEngine& engine = *FCursor.GetSession()->GetEngine();
  const String directory = AppendPathDelimiter(FCursor.FDatabase->GetDirectory());
  const bool inMemory = FCursor.FDatabase->IsMemory();
  const String name = FCursor.FOptions.TableName;
  const String versionText = TDataEngine::GetTableVersionText(TableFormatVersion);
  const String oldData = directory + name + engine.GetOptions().TableDataExtension;
  const String oldIndex = directory + name + engine.GetOptions().TableIndexExtension;
  const String oldBlob = directory + name + engine.GetOptions().TableBlobExtension;

  // The old files are read directly, so a swap a dead process left unfinished is completed first.
  TTableSwap::Recover(directory, name, inMemory);
  TOldFile data(oldData, inMemory);
  if (!data.Exists()) FCursor.Fail(ZDB_OSENOENT);
  data.Open();
  std::vector<Byte> legacy(size_t(LegacyHeaderBytes), 0);
  data.ReadAt(0, legacy.data(), std::min<Integer>(LegacyHeaderBytes, Integer(data.GetSize())));
  const Byte version = legacy[size_t(TableHeaderVersionOffset)];
  if (version == TableFormatVersion) {
    FCursor.DoLogMessage(name + " is already at the highest " + "table version of " + versionText +
                         ", upgrade aborted");
    return;
  }
  if (version > TableFormatVersion) {
    FCursor.DoLogMessage(name + " is already at a higher " + "table version then the current engine version" +
                         ", upgrade aborted");
    return;
  }
  const Byte* l = legacy.data();
  // Legacy encryption used a file key of its own; such tables are refused rather than misread,
  // with the reason in the log and the version error rather than one of a damaged file.
  if (l[86] != 0) {
    FCursor.DoLogMessage(name + " is an encrypted table of an older version and cannot be upgraded" +
                         ", upgrade aborted");
    FCursor.Fail(ZDB_OLDVERSION);
  }
  FCursor.DoLogMessage("Upgrade of table " + name + " to version " + versionText + " started at " +
                       DateTimeToStr(Now()));

  const Integer oldBlockSize = LoadI32(l + 4);
  const Integer nextRecord = LoadI32(l + 13);
  const Integer lastRecordID = LoadI32(l + 17);
  const Integer oldRecordLength = LoadU16(l + 21);
  const Integer fieldCount = LoadU16(l + 23);
  const Integer blobFieldCount = LoadU16(l + 25);
  const Integer descriptorSize = version >= 3 ? 768 : 265;
  // The header holds the next record number, so 101 means 100 records to copy; 0 in an empty
  // header is kept from becoming -1.
  const Integer recordCount = std::max<Integer>(nextRecord - 1, 0);

  // Field definitions.
  TTableCreateParams params;
  params.LocaleId = MakeLocaleId(LoadU16(l + 103), LoadU16(l + 105));
  params.UserMajorVersion = LoadU16(l + 107);
  params.UserMinorVersion = LoadU16(l + 109);
  params.Description = ShortStringAt(l + 35, 51);
  // An old size of 500 becomes 504. A new block is thus no smaller than an old one, and blocks can
  // be copied one for one. The old size still governs all reading of the old file.
  params.BlobBlockSize = RoundUpToMultiple(oldBlockSize, 8);
  params.IndexPageSize = 4096;
  const String fieldsText = "Upgrading field definitions for " + name;
  std::vector<TLegacyField> fields;
  std::vector<Byte> descriptor(size_t(descriptorSize), 0);
  for (Integer i = 0; i < fieldCount; ++i) {
    data.ReadAt(LegacyHeaderBytes + Int64{i} * descriptorSize, descriptor.data(), descriptorSize);
    TLegacyField f = ReadLegacyField(descriptor.data(), version);
    if (version <= 4) {
      // The formats belong to the engine, not to this cursor, so they are changed only under the
      // lock. The guard puts them back and unlocks at the end of this block, also on an exception,
      // and the log and progress callbacks further down run without the lock.
      engine.LockFormats();
      const TFormatSettings saved = engine.SaveFormats();
      TScopeExit restore([&] {
        engine.RestoreFormats(saved);
        engine.UnlockFormats();
      });
      engine.RestoreFormats(engine.GetLocaleFormats(params.LocaleId));
      f.Desc.MinValue = ConvertLegacyValueText(f.Desc.MinValue, f.Desc.DataType);
      f.Desc.MaxValue = ConvertLegacyValueText(f.Desc.MaxValue, f.Desc.DataType);
      f.Desc.DefaultValue = ConvertLegacyValueText(f.Desc.DefaultValue, f.Desc.DataType);
    }
    // A field with one of these names, in any letter case, gets a prefix: RecordID becomes
    // TempRecordID. Values and index definitions refer to fields by position or number, so the new
    // name does not disturb them.
    if (AnsiSameText(f.Desc.FieldName, "RecordID") || AnsiSameText(f.Desc.FieldName, "RecordHash")) {
      const String renamed = ("Temp" + f.Desc.FieldName).substr(0, 60);
      FCursor.DoLogMessage("Field name '" + f.Desc.FieldName + "'" +
                           " is a reserved field name and has been changed to " + "'" + renamed + "'");
      f.Desc.FieldName = renamed;
    }
    // Numbered from 1 in descriptor order; the record loop pairs old field i with the new table's
    // field i + 1.
    f.Desc.FieldNo = SmallInt(i + 1);
    fields.push_back(f);
    params.Fields.push_back(f.Desc);
    FCursor.DoSteppedProgress(fieldsText, Word((i + 1) * 100 / std::max<Integer>(fieldCount, 1)));
  }

  // Index definitions (the pages are not carried over: the repair rebuilds them).
  TOldFile index(oldIndex, inMemory);
  const bool hasIndexFile = index.Exists();
  TLegacyTextParams textParams;
  bool hasTextParams = false;
  // Every slot gets a definition first. Without an index file the new table is left with the
  // default primary and text indexes alone.
  params.Indexes.assign(size_t(IndexSlotCount), TIndexDesc{});
  params.Indexes[0] = DefaultPrimaryIndexDesc();
  params.Indexes[size_t(TextIndexSlot)] = DefaultTextIndexDesc();
  if (hasIndexFile) {
    index.Open();
    const Integer headerSize = version >= 3 ? 4096 : 2560;
    const Integer entrySize = version >= 3 ? 120 : 76;
    std::vector<Byte> header(size_t(headerSize), 0);
    index.ReadAt(0, header.data(), std::min<Integer>(headerSize, Integer(index.GetSize())));
    // Capped so that a damaged count cannot run past the slots. Slot 0 is the primary index, hence
    // the <= below: 3 secondary indexes make 4 entries, in the long form at 14, 134, 254 and 374.
    const Integer secondary = std::min<Integer>(header[13], MaxSecondaryIndexes);
    for (Integer slot = 0; slot <= secondary; ++slot)
      params.Indexes[size_t(slot)] = ReadLegacyIndex(header.data() + 14 + slot * entrySize, version);
    // This has to follow the loop, which has just filled slot 0 from its entry.
    if (version >= 3 && header[3978] != 0) params.Indexes[0] = DefaultPrimaryIndexDesc();
    params.SecondaryCount = secondary;
    // Only a version 5 header is asked for a text index; for older tables the default definition
    // and default text parameters stay.
    if (version == 5) {
      TIndexDesc& text = params.Indexes[size_t(TextIndexSlot)];
      const Integer count = std::min<Integer>(header[3891], 16);
      text.FieldCount = Byte(count);
      for (Integer i = 0; i < count; ++i) text.FieldNumbers[size_t(i)] = LoadI16(header.data() + 3908 + 2 * i);
      hasTextParams = ReadLegacyTextParams(index, LoadI32(header.data() + 3950), textParams);
    }
    index.Close();
  }

  // The new files, under a temporary name until all three are written.
  String workName = FCursor.FDatabase->MakeTempTableName();
  // As many characters as the temporary data extension has are cut from the end, leaving a bare
  // table name, which the work cursor and the swap take.
  if (workName.size() > engine.GetOptions().TableDataTempExtension.size())
    workName.resize(workName.size() - engine.GetOptions().TableDataTempExtension.size());
  auto* work = new TDataCursor(FCursor.FDatabase, false);
  work->SetOpenOptions({.TableName = workName, .Exclusive = true});
  bool swapped = false;
  // A swap that could not be taken back leaves its journal, which needs the new files.
  const String journal = TTableSwap::JournalName(FCursor.FDatabase->GetDirectory(), name);
  // The guard sees both variables as they are when Run ends, whether by return or exception. They
  // are declared before it and so still exist when it runs.
  TScopeExit cleanup([&] { work->CloseWorkTable(swapped, journal); });
  if (hasTextParams) {
    TLocaleStringList words;
    words.SetLocale(params.LocaleId);
    for (const String& word : textParams.StopWords) words.Add(word);
    work->CreateTable(params, &words, textParams.SpaceChars, textParams.IncludeChars, true);
  } else {
    work->CreateTable(params, nullptr, {}, {}, true);
  }
  FCursor.DoLogMessage("Field definitions of " + name + " upgraded to " + "latest table version " + versionText);
  work->FSwitches.AlterTarget = true;
  work->OpenCursor();
  TDataTable& table = *work->GetTable();
  TDataFile& newData = *table.GetDataFile();

  // Records.
  const String recordsText = "Upgrading records for " + name;
  // The records follow the last descriptor without a gap: with 4 fields of version 3 they start at
  // 127 + 4 * 768 = 3199, and with records of 100 bytes the second one is at 3299.
  const Int64 recordsStart = LegacyHeaderBytes + Int64{fieldCount} * descriptorSize;
  std::vector<Byte> old(size_t(std::max<Integer>(oldRecordLength, RecordSystemSize)), 0);
  const Integer newLength = table.GetRecordSize();
  for (Integer r = 1; r <= recordCount; ++r) {
    data.ReadAt(recordsStart + Int64{r - 1} * oldRecordLength, old.data(), oldRecordLength);
    TBuffer* buffer = nullptr;
    // NewRecord is asked again until it reports success; buffer is not used before that.
    while (!newData.NewRecord(work, buffer)) {
    }
    Byte* image = buffer->GetDataPtr();
    // Bytes that no field writes are then zero, not leftovers from the buffer's earlier use.
    std::fill(image, image + newLength, Byte(0));
    std::copy(old.begin(), old.begin() + 9, image);
    Integer blobRank = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const TLegacyField& f = fields[i];
      const TFieldDesc& into = *table.GetFieldDesc(Integer(i + 1));
      const Byte* from = old.data() + f.OldOffset;
      Byte* to = image + into.Offset;
      // What is left of the old record from this field on. With a length of 100 and an offset of
      // 95 that is 5 bytes, so a copy of 9 fails. An offset past the record gives a negative
      // number and fails as well.
      const Integer available = oldRecordLength - f.OldOffset;
      auto copy = [&](Integer count) {
        if (count > available) FCursor.Fail(ZDB_BADSIGNATURE);
        std::copy(from, from + count, to);
      };
      if (into.DataType == FIELD_TYPE_BLOB) {
        ++blobRank;
        if (version == 5) {
          copy(into.PhysicalSize + 1);
        } else {
          // Up to version 4 the flag byte is followed by a byte offset into the BLOB file, which
          // becomes a block number. If that comes out as 0 there is no first block, and the field
          // is made null.
          copy(version == 4 ? 9 : 5);
          StoreI32(to + 1, BlockNumberOf(LoadI32(to + 1), oldBlockSize));
          // Up to version 3 the record carries no BLOB id, so one is made from its place: with 2
          // BLOB fields, the second one of record 3 gets (3 - 1) * 2 + 2 = 6.
          if (version <= 3) StoreI32(to + 5, (r - 1) * blobFieldCount + blobRank);
          if (LoadI32(to + 1) == 0) SetFieldNull(into, image);
        }
      } else if (into.DataType == FIELD_TYPE_BCD && version <= 4) {
        // The old form is a flag byte and an 8-byte floating-point value. The copy comes first for
        // its length check; the value is then converted from the old record, not from the image.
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
        // The flag is set whatever the old record had, so an autoincrement field is not null in
        // the new table.
        if (into.DataType == FIELD_TYPE_INTEGER && into.SubType == FIELD_SUBTYPE_AUTOINC) to[0] = 1;
      }
    }
    // The hash is taken from the finished image, so every field must be in place before this.
    TMD5Digest hash{};
    work->ComputeRecordHash(image, hash);
    ::SetRecordHash(image, hash);
    buffer->SetModified(true);
    newData.ReleaseBuffer(buffer);
    FCursor.DoSteppedProgress(recordsText, Word(Int64{r} * 100 / recordCount));
  }
  // One counter of the old header feeds both, so record IDs and autoincrement values go on from
  // the same number.
  newData.SetLastRecordID(lastRecordID);
  newData.SetLastAutoInc(lastRecordID);
  // Up to version 3 this is the highest id the record loop could make: 2 BLOB fields and 100
  // records give 200. Later versions have it in the header. The loop below moves the new counter
  // up to it, so that new BLOBs do not repeat an id.
  const Integer lastBlobId = version <= 3 ? blobFieldCount * recordCount : LoadI32(l + 112);
  while (newData.GetLastBlobId() < lastBlobId) newData.NextBlobId();
  table.SetRecordCount(0);
  FCursor.DoLogMessage(IntToStr(recordCount) + " records of " + name + " upgraded to " + "latest table version " +
                       versionText);
  data.Close();
  if (hasIndexFile)
    FCursor.DoLogMessage("Index definitions of " + name + " upgraded to " + "latest table version " + versionText);

  // BLOB blocks keep their numbers; only their links change form.
  TOldFile blob(oldBlob, inMemory);
  const bool hasBlobFile = blobFieldCount > 0 && blob.Exists();
  if (hasBlobFile) {
    blob.Open();
    std::vector<Byte> header(size_t(LegacyBlobHeaderBytes), 0);
    blob.ReadAt(0, header.data(), LegacyBlobHeaderBytes);
    FCursor.DoLogMessage("BLOB header of " + name + " upgraded to " + "latest table version " + versionText);
    const Int64 size = blob.GetSize();
    // The count comes from the file's size, and an incomplete block at the end is dropped: 2,100
    // bytes with 512-byte blocks give (2100 - 512) / 512 = 3.
    const Integer blocks = oldBlockSize > 0 ? Integer((size - LegacyBlobHeaderBytes) / oldBlockSize) : 0;
    const String blocksText = "Upgrading BLOB blocks for " + name;
    std::vector<Byte> raw(size_t(std::max<Integer>(oldBlockSize, BlockHeaderSize)), 0);
    // One new block is taken for each old one, in order and whatever it holds. Skipping any would
    // shift the numbers that records and links refer to.
    for (Integer n = 1; n <= blocks; ++n) {
      blob.ReadAt(BlobBlockOffset(n, oldBlockSize), raw.data(), oldBlockSize);
      TBlockHeader h = ReadBlockHeader(raw.data());
      // Version 5 links are block numbers already; converting them again would break the chains.
      if (version <= 4) {
        h.PriorBlock = BlockNumberOf(h.PriorBlock, oldBlockSize);
        h.NextBlock = BlockNumberOf(h.NextBlock, oldBlockSize);
      }
      TBlock* block = table.GetBlobFile()->AllocateBlock(work);
      block->SetPriorBlock(h.PriorBlock);
      block->SetNextBlock(h.NextBlock);
      block->SetBlobId(h.BlobId);
      block->SetBlobSize(h.BlobSize);
      // A used count larger than the old block's data part is cut to it, so the copy does not read
      // past that block.
      block->WriteData(0, std::min<Integer>(h.UsedBytes, oldBlockSize - BlockHeaderSize), raw.data() + BlockHeaderSize);
      block->SetModified(true);
      work->ReleaseBlobBlock(block);
      FCursor.DoSteppedProgress(blocksText, Word(Int64{n} * 100 / blocks));
    }
    // The head of the free chain changes form by the same rule as the links; left as an offset it
    // would name a wrong block.
    const Integer freeHead = LoadI32(header.data() + BlobHeaderFreeHead);
    table.SetFreeBlockHead(version <= 4 ? BlockNumberOf(freeHead, oldBlockSize) : freeHead);
    blob.Close();
    FCursor.DoLogMessage(IntToStr(blocks) + " BLOB blocks of " + name + " upgraded to " + "latest table version " +
                         versionText);
  }
  // The counters and the free head set above are header values, so all three headers are marked
  // and flushed before the cursor closes.
  table.TouchHeaders(true, true, true);
  table.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  work->CloseCursor(true);

  // The forced repair rebuilds the indexes and stamps the BLOB blocks while the new files
  // still have their temporary name: whatever happens, the table under its name is the
  // old one or the whole new one.
  work->FSwitches.AlterTarget = false;
  work->SetDisplayName(name);
  // What the repair reports on the work cursor is passed to this cursor, so its listeners follow
  // the repair as part of the upgrade.
  work->SetLogEvent(nullptr, [&c = FCursor](TObject*, const String& line) { c.DoLogMessage(line); });
  work->SetSteppedProgressEvent(
      nullptr, [&c = FCursor](TObject*, const String& step, Word percent) { c.DoSteppedProgress(step, percent); });
  work->RepairTable(
      {.Upgrade = true, .ForceRebuild = true, .SteppedProgressWanted = steppedProgressWanted, .LogWanted = logWanted});

  // The database may still hold either table open, and both must be closed before their files are
  // exchanged.
  if (FCursor.FDatabase->FindTable(name)) FCursor.FDatabase->CloseTable(name);
  if (FCursor.FDatabase->FindTable(workName)) FCursor.FDatabase->CloseTable(workName);
  TTableSwap swap(directory, name, inMemory, FCursor.FDatabase->GetStorageSession()->GetOptions().ForceBufferFlush);
  swap.ReplaceWith(engine.GetOptions(), workName, true);
  swap.Run();
  // Reached only when the swap has returned normally; after an exception the cleanup still finds
  // false.
  swapped = true;

  FCursor.DoLogMessage("Upgrade of table " + name + " to version " + versionText + " completed at " +
                       DateTimeToStr(Now()));
  // The events go last, since the completion message above still needs the log event.
  FCursor.SetSteppedProgressEvent(nullptr, nullptr);
  FCursor.SetLogEvent(nullptr, nullptr);
}
