/*
 * Translates page entries between their packed form on disk and records of one fixed stride in
 * memory, and keeps a page's packed size current as entries come and go. A record holds the whole
 * key, a 4-byte pointer, a 4-byte count and the bytes L and T. On compressed leaves L counts the
 * bytes shared with the previous key and T the zero bytes left out at the end. Encoding works L
 * and T out afresh from the keys, while decoding rebuilds each key from the one before it and so
 * has to run in order from the first. The size updates rely on the L and T kept in the records.
 */
#include "engine/core/storage/IndexPageFormat.h"

#include <cstring>

#include "engine/core/storage/KeyEncoding.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Entries are a few bytes long: a library call or a string move for each costs more than its
// bytes. Source and destination never overlap.
inline void CopyShort(Byte* dest, const Byte* source, size_t n) {
  if (n >= 8) {
    uint64_t v;
    // The loop stops short of the last word, which is copied from the end and may overlap: 20
    // bytes go as words at 0, 8 and 12.
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&v, source + i, 8);
      std::memcpy(dest + i, &v, 8);
    }
    std::memcpy(&v, source + n - 8, 8);
    std::memcpy(dest + n - 8, &v, 8);
  } else if (n >= 4) {
    // Two overlapping halves cover 4 to 7 bytes: for 6 they are bytes 0 to 3 and 2 to 5.
    uint32_t a, b;
    std::memcpy(&a, source, 4);
    std::memcpy(&b, source + n - 4, 4);
    std::memcpy(dest, &a, 4);
    std::memcpy(dest + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dest[i] = source[i];
  }
}

// Copies count entries of n bytes, from source every sourceStride bytes to dest every destStride
// bytes. Most fixed entries (a short key and its pointer) take 9 to 16 bytes: two words each,
// with the length decided once for the page rather than once per entry.
inline void CopyEntries(Byte* dest, size_t destStride, const Byte* source, size_t sourceStride, size_t n,
                        Integer count) {
  if (n > 8 && n <= 16) {
    for (Integer i = 0; i < count; ++i, dest += destStride, source += sourceStride) {
      uint64_t head, tail;
      std::memcpy(&head, source, 8);
      std::memcpy(&tail, source + n - 8, 8);
      std::memcpy(dest, &head, 8);
      std::memcpy(dest + n - 8, &tail, 8);
    }
    return;
  }
  for (Integer i = 0; i < count; ++i, dest += destStride, source += sourceStride) CopyShort(dest, source, n);
}

inline void ZeroShort(Byte* dest, size_t n) {
  for (size_t i = 0; i < n; ++i) dest[i] = 0;
}

// A non-unique key keeps its 4 RecordID bytes whole; T then counts the zeros before them.
bool SplitsSuffix(const TIndexGeometry& g, Integer leading) {
  if (g.Unique || g.KeyLength < 4) return false;
  if (g.Compression == INDEX_COMPRESS_TRAILING) return true;
  // Splitting needs at least one byte between the shared prefix and the suffix. With a 12-byte
  // key, L = 7 leaves 5 bytes and splits; L = 8 leaves 4, which are then treated like other key
  // bytes. Encoder and decoder must ask with the same L, or they disagree on the layout.
  return g.Compression == INDEX_COMPRESS_FULL && g.KeyLength - leading >= 5;
}

bool UsesLeading(const TIndexGeometry& g) {
  return g.Compression == INDEX_COMPRESS_DUPLICATE || g.Compression == INDEX_COMPRESS_FULL;
}
bool UsesTrailing(const TIndexGeometry& g) {
  return g.Compression == INDEX_COMPRESS_TRAILING || g.Compression == INDEX_COMPRESS_FULL;
}

Integer LeadingBytes(const TIndexGeometry& g) { return g.Compression == INDEX_COMPRESS_FULL ? 2 : 1; }

Byte* EntryAt(const TIndexGeometry& g, Byte* entries, Integer index) {
  return entries + static_cast<size_t>(index) * PageEntryStride(g);
}

void SetEntryLT(const TIndexGeometry& g, Byte* entry, Byte leading, Byte trailing) {
  entry[EntryLeadingOffset(g)] = leading;
  entry[EntryTrailingOffset(g)] = trailing;
}

// Recomputes entry index (0-based) against its predecessor; returns its new encoded size.
Integer RefreshEntry(Byte kind, const TIndexGeometry& g, Byte* entries, Integer index) {
  Byte* e = EntryAt(g, entries, index);
  // The first entry has nothing to share with, so its L comes out as 0.
  const Byte* prev = index > 0 ? EntryAt(g, entries, index - 1) : nullptr;
  Byte leading = 0, trailing = 0;
  ComputeEntryCompression(g, prev, e, leading, trailing);
  SetEntryLT(g, e, leading, trailing);
  return EncodedEntrySize(kind, g, leading, trailing);
}

Integer StoredSize(Byte kind, const TIndexGeometry& g, const Byte* entry) {
  // Uses the L and T kept in the record, not the keys, and so gives the size that was counted in
  // earlier.
  return EncodedEntrySize(kind, g, entry[EntryLeadingOffset(g)], entry[EntryTrailingOffset(g)]);
}

}  // namespace

// Example for a non-unique 10-byte key under full compression: 3 bytes shared with the previous
// key give L = 3, and the suffix is split off because 7 remain. The zeros are then counted
// backwards from byte 5 over at most 10 - 3 - 4 = 3 bytes; two zeros give T = 2. Bounding that
// count by L keeps a byte from being dropped twice.
void ComputeEntryCompression(const TIndexGeometry& g, const Byte* prevKey, const Byte* key, Byte& leading,
                             Byte& trailing) {
  const Integer k = g.KeyLength;
  Integer l = 0, t = 0;
  if (UsesLeading(g) && prevKey != nullptr) l = CommonPrefixLength(prevKey, key, k);
  if (UsesTrailing(g) && k > 0) {
    if (SplitsSuffix(g, l))
      t = TrailingZeroLength(key + k - 5, k - l - 4);
    else
      t = TrailingZeroLength(key + k - 1, k - l);
  }
  leading = static_cast<Byte>(l);
  trailing = static_cast<Byte>(t);
}

Integer EncodedEntrySize(Byte kind, const TIndexGeometry& g, Integer leading, Integer trailing) {
  const Integer k = g.KeyLength;
  // Inner pages are not compressed: key and pointer, plus 4 bytes of count when statistics are
  // kept.
  if (IsInnerPageKind(kind)) return g.NoKeyStatistics ? k + 4 : k + 8;
  switch (g.Compression) {
    case INDEX_COMPRESS_DUPLICATE: return k - leading + 5;
    case INDEX_COMPRESS_TRAILING: return k - trailing + 5;
    // The 6 is L, T and the pointer; the one-byte modes above add 5. The 10-byte key with L = 3
    // and T = 2 takes 11 bytes: 2 for L and T, 1 of key, 4 of suffix and 4 of pointer.
    case INDEX_COMPRESS_FULL: return k - leading - trailing + 6;
    default: return k + 4;
  }
}

Integer MinEncodedEntrySize(Byte kind, const TIndexGeometry& g) {
  if (!IsCompressedLeaf(kind, g)) return EncodedEntrySize(kind, g, 0, 0);
  // A lower bound, reached when L and T take up the whole key. Non-unique keys with trailing
  // compression stay above it, as their suffix is written in full.
  return g.Compression == INDEX_COMPRESS_FULL ? 6 : 5;
}

Integer EncodePageEntries(Byte kind, const TIndexGeometry& g, Integer count, const Byte* entries, Byte* dest,
                          Integer destSize) {
  // Text parameter pages have no entries; the bytes are copied as they are, so both buffers must
  // hold the full size.
  if (kind == PAGE_TEXTPARAMS) {
    std::memcpy(dest, entries, static_cast<size_t>(destSize));
    return destSize;
  }
  if (kind > PAGE_TEXTPARAMS || count < 0) return -1;
  const Integer k = g.KeyLength;
  const Integer stride = PageEntryStride(g);
  if (!IsCompressedLeaf(kind, g)) {
    // Fixed-size entries: key and pointer, then the count on inner pages that keep it.
    const Integer size = EncodedEntrySize(kind, g, 0, 0);
    // Multiplied in 64 bits so that a large count cannot overflow and slip under the bound.
    if (Int64(count) * size > destSize) return -1;
    CopyEntries(dest, static_cast<size_t>(size), entries, static_cast<size_t>(stride), static_cast<size_t>(size),
                count);
    return count * size;
  }
  Integer pos = 0;
  for (Integer i = 0; i < count; ++i) {
    const Byte* e = entries + static_cast<size_t>(i) * stride;
    const Byte* prev = i > 0 ? e - stride : nullptr;
    Byte leading = 0, trailing = 0;
    ComputeEntryCompression(g, prev, e, leading, trailing);
    const Integer size = EncodedEntrySize(kind, g, leading, trailing);
    // Tested before the entry is written, so nothing goes past the destination; on -1 the earlier
    // entries are already in it.
    if (destSize - pos < size) return -1;
    Byte* out = dest + pos;
    if (g.Compression == INDEX_COMPRESS_DUPLICATE) {
      *out++ = leading;
    } else if (g.Compression == INDEX_COMPRESS_TRAILING) {
      *out++ = trailing;
    } else {
      *out++ = leading;
      *out++ = trailing;
    }
    if (SplitsSuffix(g, leading)) {
      const Integer head = k - trailing - 4 - leading;
      CopyShort(out, e + leading, static_cast<size_t>(head));
      out += head;
      std::memcpy(out, e + k - 4, 4);
      out += 4;
    } else {
      // Can be 0: a key equal to the one before it is stored under duplicate compression as just L
      // and the pointer.
      const Integer body = k - trailing - leading;
      CopyShort(out, e + leading, static_cast<size_t>(body));
      out += body;
    }
    std::memcpy(out, e + EntryPointerOffset(g), 4);
    pos += size;
  }
  return pos;
}

bool DecodePageEntries(Byte kind, const TIndexGeometry& g, Integer count, const Byte* source, Integer sourceSize,
                       Byte* entries, Integer& usedBytes) {
  // Stays 0 for text parameter and fixed-size pages; only compressed leaves have a size worth
  // tracking.
  usedBytes = 0;
  if (kind == PAGE_TEXTPARAMS) {
    std::memcpy(entries, source, static_cast<size_t>(sourceSize));
    return true;
  }
  if (kind > PAGE_TEXTPARAMS || count < 0) return false;
  // An empty page is accepted before the key length is looked at.
  if (count == 0) return true;
  const Integer k = g.KeyLength;
  if (k <= 0 || k > MaxIndexKeyBufferLength) return false;
  const Integer stride = PageEntryStride(g);
  if (!IsCompressedLeaf(kind, g)) {
    // Fixed-size entries: one bound for the page, then straight copies.
    const Integer size = EncodedEntrySize(kind, g, 0, 0);
    if (Int64(count) * size > sourceSize) return false;
    const size_t keyAndPointer = static_cast<size_t>(k + 4);
    Byte* e = entries;
    const Byte* in = source;
    if (IsInnerPageKind(kind) && !g.NoKeyStatistics) {
      for (Integer i = 0; i < count; ++i, e += stride, in += size) {
        // The count follows the pointer in both forms, so one copy of k + 8 bytes takes all three
        // parts.
        CopyShort(e, in, keyAndPointer + 4);
        e[k + 8] = 0;
        e[k + 9] = 0;
      }
    } else {
      // A leaf entry stands for one key; inner entries without statistics count none.
      const Cardinal entryCount = IsInnerPageKind(kind) ? 0 : 1;
      CopyEntries(e, static_cast<size_t>(stride), in, static_cast<size_t>(size), keyAndPointer, count);
      for (Integer i = 0; i < count; ++i, e += stride) {
        StoreU32(e + k + 4, entryCount);
        e[k + 8] = 0;
        e[k + 9] = 0;
      }
    }
    return true;
  }
  Integer pos = 0;
  for (Integer i = 0; i < count; ++i) {
    Byte* e = entries + static_cast<size_t>(i) * stride;
    const Byte* in = source + pos;
    const Integer left = sourceSize - pos;
    const Integer lead = LeadingBytes(g);
    // L and T must lie inside the source before they are read.
    if (left < lead) return false;
    Integer leading = 0, trailing = 0;
    if (g.Compression == INDEX_COMPRESS_DUPLICATE) {
      leading = in[0];
    } else if (g.Compression == INDEX_COMPRESS_TRAILING) {
      trailing = in[0];
    } else {
      leading = in[0];
      trailing = in[1];
    }
    if (i == 0) leading = 0;  // the first key is stored whole whatever its L says
    if (leading > MaxLeadingTrailing || trailing > MaxLeadingTrailing || leading > k) return false;
    // Asked only after the first entry's L has been set to 0, since the answer depends on L.
    const bool split = SplitsSuffix(g, leading);
    // T may cover only what the prefix and suffix leave, or the length copied below would be
    // negative: a split 10-byte key with L = 3 allows T up to 3.
    if (trailing > k - leading - (split ? 4 : 0)) return false;
    const Integer size = EncodedEntrySize(kind, g, leading, trailing);
    if (left < size) return false;
    in += lead;
    // The previous record is already whole, so its first L bytes can be taken from memory. The
    // first entry has L = 0 and never looks back.
    if (leading > 0) CopyShort(e, e - stride, static_cast<size_t>(leading));
    if (split) {
      const Integer head = k - trailing - 4 - leading;
      CopyShort(e + leading, in, static_cast<size_t>(head));
      ZeroShort(e + leading + head, static_cast<size_t>(trailing));
      std::memcpy(e + k - 4, in + head, 4);
      in += head + 4;
    } else {
      const Integer body = k - trailing - leading;
      CopyShort(e + leading, in, static_cast<size_t>(body));
      ZeroShort(e + leading + body, static_cast<size_t>(trailing));
      in += body;
    }
    std::memcpy(e + EntryPointerOffset(g), in, 4);
    StoreU32(e + EntryCountOffset(g), 1);
    SetEntryLT(g, e, static_cast<Byte>(leading), static_cast<Byte>(trailing));
    pos += size;
    usedBytes += size;
  }
  return true;
}

// Position counts from 1. After an insertion the entry must already be in place and included in
// count; for a removal the call comes while the entry is still there. The result is the new used
// size.
Integer UpdateEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count, Integer position,
                               bool inserted, Integer usedBytes) {
  if (!IsCompressedLeaf(kind, g) || position < 1 || position > count) return usedBytes;
  const Integer n = position - 1;  // 0-based entry
  if (inserted) {
    usedBytes += RefreshEntry(kind, g, entries, n);
    if (n + 1 < count) {
      // The successor's old size has to be taken off before RefreshEntry overwrites its L and T.
      usedBytes -= StoredSize(kind, g, EntryAt(g, entries, n + 1));
      usedBytes += RefreshEntry(kind, g, entries, n + 1);
    }
    return usedBytes;
  }
  usedBytes -= StoredSize(kind, g, EntryAt(g, entries, n));
  // T depends on the entry's own key, so with trailing compression alone the successor keeps its
  // size.
  if (n + 1 < count && UsesLeading(g)) {
    Byte* next = EntryAt(g, entries, n + 1);
    // After the removal the successor follows this entry, or becomes the first. With unique 4-byte
    // keys AAA1, AAB1, AAB2 under duplicate compression, removing AAB1 lowers the L of AAB2 from 3
    // to 2 and raises its size from 6 to 7.
    const Byte* before = n > 0 ? EntryAt(g, entries, n - 1) : nullptr;
    usedBytes -= StoredSize(kind, g, next);
    Byte leading = 0, trailing = 0;
    ComputeEntryCompression(g, before, next, leading, trailing);
    SetEntryLT(g, next, leading, trailing);
    usedBytes += EncodedEntrySize(kind, g, leading, trailing);
  }
  return usedBytes;
}

Integer RecalcEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count) {
  if (!IsCompressedLeaf(kind, g)) return 0;
  Integer used = 0;
  // L and T come from the keys alone, so this is right even when the old L and T bytes are stale.
  for (Integer i = 0; i < count; ++i) used += RefreshEntry(kind, g, entries, i);
  return used;
}

Integer RefreshFirstEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count) {
  if (!IsCompressedLeaf(kind, g) || count <= 0) return 0;
  // For a page whose first entry has a new predecessor or none: only that entry is worked out
  // again. The others keep their L and T, which holds as long as the keys before them have not
  // changed.
  Integer used = RefreshEntry(kind, g, entries, 0);
  for (Integer i = 1; i < count; ++i) used += StoredSize(kind, g, EntryAt(g, entries, i));
  return used;
}
