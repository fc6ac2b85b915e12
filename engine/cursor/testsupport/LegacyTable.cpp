/*
 * Writes a small table in an old file format, byte by byte, as a .dat, an .idx and a .blb file.
 * The version decides the descriptor size, the width and meaning of BLOB slots, the form of the
 * BCD field and whether the index file carries text parameters. The files depend on each other:
 * the BLOB slots in the records name blocks that the last loop fills in the same order, so block
 * numbering must change in both places.
 */
#include "engine/cursor/testsupport/LegacyTable.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/TextParamPages.h"
#include "engine/core/storage/RecordFormat.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"

namespace {

struct TOldField {
  const char* Name;
  Byte Type;
  Byte SubType;
  Byte Size;
  Byte Decimals;
};

// Id, Name (indexed), RecordHash (a reserved name), Notes (memo), Pic (BLOB), Price (BCD).
const TOldField OldFields[] = {{"Id", FIELD_TYPE_INTEGER, 0, 0, 0},
                               {"Name", FIELD_TYPE_STRING, 0, 20, 0},
                               {"RecordHash", FIELD_TYPE_STRING, 0, 10, 0},
                               {"Notes", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO, 0, 0},
                               {"Pic", FIELD_TYPE_BLOB, FIELD_SUBTYPE_BINARY, 0, 0},
                               {"Price", FIELD_TYPE_BCD, 0, 20, 2}};
// Must equal the number of rows in OldFields, since it sizes the descriptor area and sets where
// the records start.
constexpr Integer OldFieldCount = 6;
constexpr Integer OldBlockSize = 512;
// Not in alphabetical order, so reading by name gives another order than reading by record.
const char* const Names[] = {"cyd", "ann", "bob"};

void PutShortString(Byte* slot, const std::string& text) {
  // A length byte and then the characters, with no terminator; the text must fit both the byte and
  // the slot.
  slot[0] = Byte(text.size());
  std::copy(text.begin(), text.end(), slot + 1);
}

// Bytes of a field in an old record, its not-null byte included.
Integer OldFieldBytes(const TOldField& f, Byte version) {
  // The not-null byte and a 4-byte position make 5; from version 4 on a 4-byte block number
  // follows, making 9.
  if (f.Type == FIELD_TYPE_BLOB) return version <= 3 ? 5 : 9;
  // Up to version 4 the value is a double: 8 bytes and the not-null byte.
  if (f.Type == FIELD_TYPE_BCD && version <= 4) return 9;
  TFieldDesc d;
  d.DataType = f.Type;
  d.SubType = f.SubType;
  d.Size = f.Size;
  SetFieldPhysicalSize(d);
  return d.PhysicalSize + 1;
}

void WriteBytes(const std::string& path, const std::vector<Byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

std::vector<String> LegacyStopWords() {
  std::vector<String> words;
  // The words run from stopword1000 to stopword1399. At 12 characters each they need 4800 bytes,
  // more than one 4096-byte page, so the parameters have to go on to a second page.
  for (Integer i = 0; i < 400; ++i) words.push_back("stopword" + std::to_string(1000 + i));
  return words;
}

// Three records; record r has a memo "note r" in block 2r − 1 and a BLOB "pic r" in block 2r.
void WriteLegacyTable(const std::string& folder, const std::string& table, Byte version) {
  std::vector<Integer> offsets;
  Integer offset = RecordSystemSize;
  for (const TOldField& f : OldFields) {
    offsets.push_back(offset);
    offset += OldFieldBytes(f, version);
  }
  const Integer recordLength = offset;
  const Integer descriptorSize = version >= 3 ? 768 : 265;
  // A 127-byte header, the descriptors, then the records. In version 3 the records start at 127 +
  // 6 * 768 = 4735. Bytes not set below stay zero.
  std::vector<Byte> data(size_t(127 + OldFieldCount * descriptorSize + 3 * recordLength), 0);
  Byte* h = data.data();
  StoreI32(h + 4, OldBlockSize);
  h[8] = version;
  StoreI32(h + 13, 4);  // next physical record
  StoreI32(h + 17, 3);  // last RecordID
  StoreU16(h + 21, Word(recordLength));
  StoreU16(h + 23, OldFieldCount);
  StoreU16(h + 25, 2);
  PutShortString(h + 35, "old table");
  StoreI32(h + 112, version >= 4 ? 6 : 0);
  for (Integer i = 0; i < OldFieldCount; ++i) {
    Byte* d = h + 127 + i * descriptorSize;
    const TOldField& f = OldFields[i];
    StoreU16(d + 0, Word(i + 1));
    PutShortString(d + 2, f.Name);
    d[84] = f.Type;
    d[85] = f.SubType;
    d[86] = f.Size;
    d[87] = f.Decimals;
    d[89] = f.Decimals;
    StoreU16(d + 90, Word(offsets[size_t(i)]));
  }
  for (Integer r = 1; r <= 3; ++r) {
    Byte* rec = h + 127 + OldFieldCount * descriptorSize + (r - 1) * recordLength;
    StoreI32(rec + 1, r);
    StoreI32(rec + 5, r);
    // Each field starts with its not-null byte, so values are stored one byte past the field's
    // offset.
    rec[offsets[0]] = 1;
    StoreI32(rec + offsets[0] + 1, r * 10);
    rec[offsets[1]] = 1;
    std::strcpy(reinterpret_cast<char*>(rec + offsets[1] + 1), Names[r - 1]);
    rec[offsets[2]] = 1;
    std::strcpy(reinterpret_cast<char*>(rec + offsets[2] + 1), "h");
    for (Integer k = 0; k < 2; ++k) {
      Byte* slot = rec + offsets[size_t(3 + k)];
      const Integer block = 2 * r - 1 + k;
      slot[0] = 1;
      // Up to version 4 the slot holds a file position, in version 5 the block number itself.
      // Record 2's memo is block 3, at 512 + 2 * 512 = 1536, which is where the last loop writes
      // it.
      StoreI32(slot + 1, version <= 4 ? 512 + (block - 1) * OldBlockSize : block);
      if (version >= 4) StoreI32(slot + 5, block);
    }
    Byte* price = rec + offsets[5];
    price[0] = 1;
    if (version <= 4) {
      StoreDouble(price + 1, double(1000 * r + 342));  // r.34 packed: digits then the decimal count
    } else {
      TBcd bcd;
      // The scaled amount counts ten-thousandths: record 1 gives 13400, or 1.34.
      CurrencyToBcd(2, bcd, Currency::FromScaled(Int64{r} * 10000 + 3400));
      TFieldDesc d;
      d.DataType = FIELD_TYPE_BCD;
      d.Offset = Word(offsets[5]);
      d.PhysicalSize = 34;
      PutBcdField(d, rec, bcd);
    }
  }
  WriteBytes(folder + OS_PATH_DELIMITER + table + ".dat", data);

  std::vector<Byte> index(4096, 0);
  index[13] = 1;
  Byte* primary = index.data() + 14;
  StoreU16(primary + 31, 5);
  primary[35] = 1;
  primary[37] = 1;
  StoreI16(primary + 54, 1);
  Byte* byName = primary + 120;
  PutShortString(byName, "ByName");
  StoreU16(byName + 31, 26);
  byName[37] = 1;
  StoreI16(byName + 54, 2);
  if (version == 5) {
    index[3891] = 1;
    StoreI16(index.data() + 3908, 4);
    // Two parameter pages, the chain starting at page 3 and going on at page 1.
    index.resize(4 * 4096, 0);
    // The resize may have moved the buffer, so primary and byName must not be used from here on;
    // page takes its addresses from index.data() each time.
    StoreI32(index.data() + 3950, 3);
    const Integer order[] = {3, 1};
    Integer written = 0;
    auto page = [&](Integer k) {
      Byte* at = index.data() + order[k] * 4096;
      at[PAGEH_KIND] = PAGE_TEXTPARAMS;
      // Links the page before to this one, so page 3 points to page 1. Page 1's own link stays
      // zero, and page 2 is left unused.
      if (k > 0) StoreI32(index.data() + order[k - 1] * 4096 + PAGEH_NEXT, order[k]);
      return at + PAGEH_ENTRIES;
    };
    // The writer calls back when it needs another page. order has two entries, so the parameters
    // must fit in two pages.
    TTextParamWriter writer(4096 - PAGEH_ENTRIES, page(written), [&] { return page(++written); });
    TTextCharSet spaces, includes;
    spaces.Include('-');
    includes.Include('#');
    WriteTextParams(writer, LegacyStopWords(), spaces, includes);
  }
  WriteBytes(folder + OS_PATH_DELIMITER + table + ".idx", index);

  std::vector<Byte> blob(size_t(512 + 6 * OldBlockSize), 0);
  for (Integer n = 1; n <= 6; ++n) {
    // Odd blocks hold memos and even ones BLOBs: blocks 3 and 4 give "note 2" and "pic 2", both
    // for record 2.
    const std::string text = (n % 2 ? "note " : "pic ") + std::to_string((n + 1) / 2);
    TBlockHeader b;
    b.UsedBytes = Word(text.size());
    // Equal to UsedBytes because each text fits in a single block.
    b.BlobSize = Integer(text.size());
    // From version 4 on this matches the block number stored in the record's slot.
    b.BlobId = version >= 4 ? n : 0;
    Byte* at = blob.data() + 512 + (n - 1) * OldBlockSize;
    WriteBlockHeader(b, at);
    std::copy(text.begin(), text.end(), at + BlockHeaderSize);
  }
  WriteBytes(folder + OS_PATH_DELIMITER + table + ".blb", blob);
}
