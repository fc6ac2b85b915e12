/*
 * Converts index descriptors to and from their fixed 768-byte stored form, and supplies the
 * default descriptors and the rules for index names. The writer and the reader share the same
 * literal byte offsets, so a change to one must be made in the other. Both go through all 128 key
 * field positions whatever FieldCount says.
 */
#include "engine/core/storage/IndexFileFormat.h"

#include <cstring>

#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

// Changed and Removed are compared too, so a working mark alone makes two descriptors differ.
bool operator==(const TIndexDesc& a, const TIndexDesc& b) {
  return a.IndexName == b.IndexName && a.KeyLength == b.KeyLength && a.Descending == b.Descending &&
         a.CaseInsensitive == b.CaseInsensitive && a.Unique == b.Unique && a.Compression == b.Compression &&
         a.FieldCount == b.FieldCount && a.FieldDescending == b.FieldDescending &&
         a.FieldNumbers == b.FieldNumbers && a.NoKeyStatistics == b.NoKeyStatistics && a.Changed == b.Changed &&
         a.Removed == b.Removed;
}

void WriteIndexDesc(const TIndexDesc& d, Byte* p) {
  // Zeroing first gives the gaps and the unused end of the name a fixed content.
  std::memset(p, 0, IndexDescSize);
  const size_t n = d.IndexName.size() < size_t(MaxIndexNameLength) ? d.IndexName.size() : MaxIndexNameLength;
  p[0] = static_cast<Byte>(n);
  std::memcpy(p + 1, d.IndexName.data(), n);
  StoreU16(p + 61, d.KeyLength);
  p[126] = d.Descending ? 1 : 0;
  p[127] = d.CaseInsensitive ? 1 : 0;
  p[128] = d.Unique ? 1 : 0;
  p[129] = d.Compression;
  p[130] = d.FieldCount;
  // Position 1 lands on bytes 131 and 259; position 128 ends at bytes 258 and 514, right before
  // the statistics flag at 515.
  for (Integer i = 1; i <= MaxIndexKeyFields; ++i) {
    p[130 + i] = d.FieldDescending[i - 1] ? 1 : 0;
    StoreI16(p + 257 + 2 * i, d.FieldNumbers[i - 1]);
  }
  p[515] = d.NoKeyStatistics ? 1 : 0;
  p[516] = d.Changed;
}

TIndexDesc ReadIndexDesc(const Byte* p) {
  TIndexDesc d;
  const size_t n = p[0] < MaxIndexNameLength ? p[0] : MaxIndexNameLength;
  d.IndexName.assign(reinterpret_cast<const char*>(p + 1), n);
  d.KeyLength = LoadU16(p + 61);
  d.Descending = p[126] != 0;
  d.CaseInsensitive = p[127] != 0;
  d.Unique = p[128] != 0;
  d.Compression = p[129];
  d.FieldCount = p[130];
  for (Integer i = 1; i <= MaxIndexKeyFields; ++i) {
    d.FieldDescending[i - 1] = p[130 + i] != 0;
    d.FieldNumbers[i - 1] = LoadI16(p + 257 + 2 * i);
  }
  d.NoKeyStatistics = p[515] != 0;
  d.Changed = p[516];
  return d;
}

TIndexDesc DefaultPrimaryIndexDesc() {
  TIndexDesc d;
  d.KeyLength = DefaultPrimaryKeyLength;
  d.Unique = true;
  d.FieldCount = 1;
  d.FieldNumbers[0] = KEYFIELD_RECORDID;
  return d;
}

TIndexDesc DefaultTextIndexDesc() {
  TIndexDesc d;
  d.IndexName = TextIndexName;
  d.KeyLength = TextIndexKeyLength;
  d.Compression = INDEX_COMPRESS_FULL;
  d.NoKeyStatistics = true;
  return d;
}

bool IsValidNameStart(char c) {
  // char may be signed, and then the bytes from 128 up would compare as negative.
  const Byte b = static_cast<Byte>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
}

String NormalIndexName(const String& name) { return AnsiUpperCase(Trim(name)); }
