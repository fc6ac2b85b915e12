/*
 * Decodes one file's data part from an archive stream, where a four-byte signature picks the block
 * loop or the older counted loop. Both loops ask whether to go on, read a length, check it against
 * the fixed buffers, read the payload and report through Done. With no target the payload is read
 * but not expanded. A failure leaves as an exception, and what was written to the target before it
 * stays there.
 */
#include "console/ArchiveBlocks.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "console/LZRW1KH.h"
#include "platform/rtl/Streams.h"

namespace {

const char kSignature[4] = {'E', 'C', '2', '\0'};
const char kLegacySignature[4] = {'E', 'C', 'S', '\0'};

// Lowest byte first, whatever the machine's order: 00 40 00 00 gives 16384, and F0 FF FF FF gives
// -16.
Integer ReadInt(TStream& s) {
  Byte b[4];
  s.ReadBuffer(b, 4);
  return static_cast<Integer>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

bool Continues(const TArchiveReadHooks& hooks) { return !hooks.Continue || hooks.Continue(); }

void Done(const TArchiveReadHooks& hooks, Integer produced) {
  // A limit of 100 with blocks of 60 and 50 goes to 40 and then -10, which raises the error; the
  // block is already in the target by then.
  if (hooks.Limit && *hooks.Limit >= 0 && (*hooks.Limit -= produced) < 0)
    throw EArchiveDamage{BACKUP_ERR_READ_ARCHIVE};
  if (hooks.BlockDone) hooks.BlockDone(produced);
}

void ReadLegacy(TStream& archive, TStream* target, const TArchiveReadHooks& hooks) {
  // The count covers the records with their four-byte lengths: a record of 100 bytes takes 104 off
  // it.
  Integer count = ReadInt(archive);
  if (count < 0) throw EArchiveDamage{BACKUP_ERR_READ_ARCHIVE};
  std::vector<Byte> in(BACKUP_LEGACY_BLOCK_SIZE), out(BACKUP_LEGACY_BLOCK_SIZE);
  while (count > 0 && Continues(hooks)) {
    Integer n = ReadInt(archive);
    // Checked before the read, so a record can pass neither the buffer nor the end of the counted
    // part.
    if (n < 0 || n > BACKUP_LEGACY_BLOCK_SIZE || Int64{n} + 4 > count) throw EArchiveDamage{BACKUP_ERR_READ_ARCHIVE};
    if (n > 0) archive.ReadBuffer(in.data(), n);
    count -= n + 4;
    Integer produced = 0;
    if (target != nullptr && n > 0) {
      produced = Lzrw1KhDecompress(in.data(), out.data(), n, BACKUP_LEGACY_BLOCK_SIZE);
      // A block that reaches outside its output is a damaged archive.
      if (produced < 0) throw EArchiveDamage{BACKUP_ERR_READ_ARCHIVE};
      target->WriteBuffer(out.data(), produced);
    }
    Done(hooks, produced);
  }
}

}  // namespace

Integer InflateBlock(const Byte* In, Integer Count, Byte* Out, Integer Capacity) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return -1;
  zs.next_in = const_cast<Byte*>(In);
  zs.avail_in = static_cast<uInt>(Count);
  zs.next_out = Out;
  zs.avail_out = static_cast<uInt>(Capacity);
  // Z_FINISH asks for the whole stream in one call, so cut input or too little room ends in a code
  // other than Z_STREAM_END and gives -1.
  int rc = inflate(&zs, Z_FINISH);
  Integer produced = static_cast<Integer>(zs.total_out);
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? produced : -1;
}

void ReadArchiveFileData(TStream& Archive, TStream* Target, const TArchiveReadHooks& Hooks) {
  char sig[4];
  Archive.ReadBuffer(sig, 4);
  if (std::memcmp(sig, kLegacySignature, 4) == 0) {
    ReadLegacy(Archive, Target, Hooks);
    return;
  }
  if (std::memcmp(sig, kSignature, 4) != 0) throw EArchiveFormat("Invalid archive type");
  std::vector<Byte> in(BACKUP_BLOCK_SIZE), out(BACKUP_BLOCK_SIZE);
  while (Continues(Hooks)) {
    Integer len = ReadInt(Archive);
    if (len == 0) break;
    if (len < -BACKUP_BLOCK_SIZE || len > BACKUP_BLOCK_SIZE) throw EArchiveDamage{BACKUP_ERR_READ_ARCHIVE};
    // The sign tells how the block is stored: 500 is a zlib block of 500 bytes, -500 the same
    // number of raw bytes.
    Integer n = len > 0 ? len : -len;
    Archive.ReadBuffer(in.data(), n);
    Integer produced = 0;
    if (Target != nullptr) {
      if (len > 0) {
        produced = InflateBlock(in.data(), n, out.data(), BACKUP_BLOCK_SIZE);
        if (produced < 0) throw EArchiveDamage{BACKUP_ERR_COMPRESSION};
        Target->WriteBuffer(out.data(), produced);
      } else {
        produced = n;
        Target->WriteBuffer(in.data(), n);
      }
    }
    Done(Hooks, produced);
  }
}
