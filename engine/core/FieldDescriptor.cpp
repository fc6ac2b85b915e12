/*
 * Packs a column descriptor into its fixed 768-byte record and unpacks it again. Writer and reader
 * are mirror images that address each member by the same literal offset, so a changed offset or
 * slot size has to be changed in both. A text occupies one length byte plus its full capacity,
 * however short it is.
 */
#include "engine/core/FieldDescriptor.h"

#include <cstring>

#include "platform/rtl/ByteIO.h"

namespace {

// A short string slot: length byte, then maxLength characters.
void PutShort(Byte* p, const String& s, size_t maxLength) {
  // The cut counts bytes, not characters of a multi-byte encoding. The capacities used here, 60
  // and 100, keep n within the single length byte.
  const size_t n = s.size() < maxLength ? s.size() : maxLength;
  p[0] = static_cast<Byte>(n);
  std::memcpy(p + 1, s.data(), n);
}

String GetShort(const Byte* p, size_t maxLength) {
  // A stored length of 200 in a 60-byte slot yields 60, so the read stays out of the next member.
  const size_t n = p[0] < maxLength ? p[0] : maxLength;
  return String(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace

void WriteFieldDesc(const TFieldDesc& d, Byte* p) {
  // Clearing first zeroes the unused end of each text slot and the bytes from 692 (591 + 1 + 100)
  // up to 767, which no member uses.
  std::memset(p, 0, FieldDescSize);
  StoreI16(p + 0, d.FieldNo);
  PutShort(p + 2, d.FieldName, 60);
  // The slot starts at 63 because the name before it takes 2 + 1 + 60; this one ends where
  // DataType begins, 63 + 1 + 100 = 164.
  PutShort(p + 63, d.Description, 100);
  p[164] = d.DataType;
  p[165] = d.SubType;
  StoreU16(p + 166, d.Size);
  p[168] = d.Decimals;
  StoreU16(p + 169, d.PhysicalSize);
  p[171] = d.PhysicalDecimals;
  StoreU16(p + 172, d.Offset);
  p[174] = d.Required ? 1 : 0;
  p[175] = d.CharCase;
  PutShort(p + 176, d.MinValue, 100);
  PutShort(p + 277, d.MaxValue, 100);
  PutShort(p + 378, d.DefaultValue, 100);
  p[479] = d.CompressionLevel;
  p[480] = d.Computed ? 1 : 0;
  StoreU32(p + 481, d.Expression);
  p[485] = d.Excluded ? 1 : 0;
  PutShort(p + 486, d.OriginName, 100);
  StoreI16(p + 587, d.OriginFieldNo);
  StoreU16(p + 589, d.Position);
  PutShort(p + 591, d.OriginDatabase, 100);
}

TFieldDesc ReadFieldDesc(const Byte* p) {
  TFieldDesc d;
  d.FieldNo = LoadI16(p + 0);
  d.FieldName = GetShort(p + 2, 60);
  d.Description = GetShort(p + 63, 100);
  d.DataType = p[164];
  d.SubType = p[165];
  d.Size = LoadU16(p + 166);
  d.Decimals = p[168];
  d.PhysicalSize = LoadU16(p + 169);
  d.PhysicalDecimals = p[171];
  d.Offset = LoadU16(p + 172);
  d.Required = p[174] != 0;
  d.CharCase = p[175];
  d.MinValue = GetShort(p + 176, 100);
  d.MaxValue = GetShort(p + 277, 100);
  d.DefaultValue = GetShort(p + 378, 100);
  d.CompressionLevel = p[479];
  d.Computed = p[480] != 0;
  d.Expression = LoadU32(p + 481);
  d.Excluded = p[485] != 0;
  d.OriginName = GetShort(p + 486, 100);
  d.OriginFieldNo = LoadI16(p + 587);
  d.Position = LoadU16(p + 589);
  d.OriginDatabase = GetShort(p + 591, 100);
  return d;
}
