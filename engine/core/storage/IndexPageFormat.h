#pragma once
// Index page bytes: the 13-byte page header and the entry encodings of each
// page kind and compression mode. In memory a page's entries are decoded at a
// fixed stride of key length + 10: key, pointer (4), count (4), L (1), T (1).
#include "engine/core/storage/IndexFileFormat.h"
#include "platform/rtl/Types.h"

// Page kinds.
inline constexpr Byte PAGE_ROOT = 0;        // root of a tree of more than one level
inline constexpr Byte PAGE_INNER = 1;
inline constexpr Byte PAGE_LEAF = 2;
inline constexpr Byte PAGE_ROOTLEAF = 3;    // root that is also the only leaf
inline constexpr Byte PAGE_TEXTPARAMS = 4;  // text-index parameter stream

// Page header offsets; the entries start at PAGEH_ENTRIES.
inline constexpr Integer PAGEH_KIND = 0;
inline constexpr Integer PAGEH_COUNT = 1;
inline constexpr Integer PAGEH_PRIOR = 3;
inline constexpr Integer PAGEH_NEXT = 7;
inline constexpr Integer PAGEH_USED = 11;
inline constexpr Integer PAGEH_ENTRIES = 13;

inline constexpr Integer PageEntryExtra = 10;
inline constexpr Integer MaxLeadingTrailing = 254;

// What a page needs of its index's descriptor; all zero for pages that name no index.
struct TIndexGeometry {
  Word KeyLength = 0;
  bool Unique = false;
  bool NoKeyStatistics = false;
  Byte Compression = INDEX_COMPRESS_NONE;
};

inline TIndexGeometry IndexGeometryOf(const TIndexDesc& d) {
  return TIndexGeometry{d.KeyLength, d.Unique, d.NoKeyStatistics, d.Compression};
}
inline Integer PageEntryStride(const TIndexGeometry& g) { return g.KeyLength + PageEntryExtra; }
inline bool IsInnerPageKind(Byte kind) { return kind == PAGE_ROOT || kind == PAGE_INNER; }
inline bool IsLeafPageKind(Byte kind) { return kind == PAGE_LEAF || kind == PAGE_ROOTLEAF; }
inline bool IsCompressedLeaf(Byte kind, const TIndexGeometry& g) {
  return IsLeafPageKind(kind) && g.Compression >= INDEX_COMPRESS_DUPLICATE && g.Compression <= INDEX_COMPRESS_FULL;
}

// Offsets of an entry's parts within its stride.
inline Integer EntryPointerOffset(const TIndexGeometry& g) { return g.KeyLength; }
inline Integer EntryCountOffset(const TIndexGeometry& g) { return g.KeyLength + 4; }
inline Integer EntryLeadingOffset(const TIndexGeometry& g) { return g.KeyLength + 8; }
inline Integer EntryTrailingOffset(const TIndexGeometry& g) { return g.KeyLength + 9; }

// L and T of key after prevKey (none for a page's first entry) in the index's mode.
void ComputeEntryCompression(const TIndexGeometry& g, const Byte* prevKey, const Byte* key, Byte& leading,
                             Byte& trailing);
// Bytes one entry takes on disk.
Integer EncodedEntrySize(Byte kind, const TIndexGeometry& g, Integer leading, Integer trailing);
// The fewest bytes any entry of the kind can take, for bounding counts read from disk.
Integer MinEncodedEntrySize(Byte kind, const TIndexGeometry& g);

// Encodes count entries into dest, L and T taken afresh from the keys so that
// the bytes always decode to the keys held. Returns the bytes used, or -1 when
// they do not fit in destSize (or the kind is unknown). Kind 4 copies destSize bytes.
Integer EncodePageEntries(Byte kind, const TIndexGeometry& g, Integer count, const Byte* entries, Byte* dest,
                          Integer destSize);
// Decodes count entries from source into entries (count strides); false when
// an entry, its L or T byte, or the key length does not fit. usedBytes gets the
// encoded total. Kind 4 copies sourceSize bytes.
bool DecodePageEntries(Byte kind, const TIndexGeometry& g, Integer count, const Byte* source, Integer sourceSize,
                       Byte* entries, Integer& usedBytes);

// Keeps L, T and the used bytes right on a compressed leaf around an insert
// (called after it, position 1-based) or a delete (called before it); returns
// the new used bytes. Other pages keep usedBytes as it is.
Integer UpdateEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count, Integer position,
                               bool inserted, Integer usedBytes);
// Recomputes every L and T and returns the used bytes of the whole page (0 off compressed leaves).
Integer RecalcEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count);
// The same for entries that kept their predecessors but the first: only its L and T are taken
// afresh, the others' sizes are read from theirs.
Integer RefreshFirstEntryCompression(Byte kind, const TIndexGeometry& g, Byte* entries, Integer count);
