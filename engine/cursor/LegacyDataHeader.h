#pragma once
// The data header of files before version 6, mapped into the current image.
#include <algorithm>
#include <array>

#include "engine/core/codec/MD5.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"

namespace legacyheader {

// The first bytes of a data file before version 6.
constexpr Integer LegacyHeaderSize = 127;
constexpr Integer LegacyDescriptionOffset = 35;
constexpr Integer LegacyDescriptionSlot = 51;
constexpr Integer LegacyEncryptedOffset = 86;
constexpr Integer LegacyPasswordOffset = 87;
constexpr Integer LegacyPasswordSlot = 16;
constexpr Integer LegacyIndexPageSize = 4096;
// The key that scrambles a legacy password and description. Ours: tables that an
// older engine encrypted are not readable here.
constexpr Byte LegacyKeyLow = 0x5A;
constexpr Byte LegacyKeyHigh = 0xC3;

inline String ShortStringAt(const Byte* slot, Integer slotSize) {
  const Integer length = std::min<Integer>(slot[0], slotSize - 1);
  return String(reinterpret_cast<const char*>(slot + 1), size_t(length));
}

// Maps the legacy header into a zeroed current image; the legacy password comes
// back only for an encrypted table.
inline void MapLegacyHeader(const Byte* source, const TMD5Digest& signature, TTableHeaderImage& image,
                     String& legacyPassword) {
  std::array<Byte, LegacyHeaderSize> legacy{};
  std::copy(source, source + LegacyHeaderSize, legacy.begin());
  const Byte* l = legacy.data();
  image.fill(0);
  Byte* h = image.data();
  TDataHeader header(h);
  header.SetChangeCount(LoadI32(l + 0));
  header.SetBlobBlockSize(LoadI32(l + 4));
  header.SetVersion(l[TableHeaderVersionOffset]);
  header.SetFreeHead(LoadI32(l + 9));
  header.SetNextRecord(LoadI32(l + 13));
  header.SetLastRecordID(LoadI32(l + 17));
  header.SetLastAutoInc(LoadI32(l + 17));
  header.SetRecordCount(0);
  header.SetRecordLength(LoadU16(l + 21));
  header.SetFieldCount(LoadU16(l + 23));
  header.SetBlobFieldCount(LoadU16(l + 25));
  header.SetLastUpdatedRaw(LoadDouble(l + 27));
  const bool encrypted = l[LegacyEncryptedOffset] != 0;
  if (encrypted) {
    ScrambleBuffer(legacy.data() + LegacyPasswordOffset, LegacyPasswordSlot, LegacyKeyLow, LegacyKeyHigh);
    ScrambleBuffer(legacy.data() + LegacyDescriptionOffset, LegacyDescriptionSlot, LegacyKeyLow, LegacyKeyHigh);
    legacyPassword = ShortStringAt(l + LegacyPasswordOffset, LegacyPasswordSlot);
  }
  header.SetDescription(ShortStringAt(l + LegacyDescriptionOffset, LegacyDescriptionSlot));
  header.SetEncrypted(encrypted);
  header.SetLocaleId(MakeLocaleId(LoadU16(l + 103), LoadU16(l + 105)));
  header.SetUserMajorVersion(LoadU16(l + 107));
  header.SetUserMinorVersion(LoadU16(l + 109));
  header.SetLastBlobId(LoadI32(l + 112));
  header.SetIndexPageSize(LegacyIndexPageSize);
  header.SetSignature(signature);
  header.SetPasswordCheck(TPasswordCheck{});
}

inline TTableHeaderImage ClosedHeader(TDataCursor& cursor) {
  TTableHeaderImage image{};
  String password;
  cursor.GetDataHeader(image, password);
  return image;
}

}  // namespace legacyheader
