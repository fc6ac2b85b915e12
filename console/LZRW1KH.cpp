/*
 * Expands one compressed block made of literal bytes, copies of earlier output and runs of a
 * repeated byte. A first byte of 128 marks a block stored as it is. Otherwise 16-bit control
 * words, read from the high bit down, tell for each item whether it is a literal (0) or a copy or
 * run (1). x walks the source and y the output, and both are checked against their limits before
 * an item is expanded.
 */
#include "console/LZRW1KH.h"

#include <cstring>

Integer Lzrw1KhDecompress(const Byte* Source, Byte* Dest, Integer SourceSize, Integer DestCapacity) {
  // An empty block is valid and gives 0; a negative or oversized one gives -1.
  if (SourceSize <= 0 || SourceSize > 65535 || DestCapacity < 0) return SourceSize == 0 ? 0 : -1;
  if (Source[0] == 128) {
    Integer n = SourceSize - 1;
    if (n > DestCapacity) return -1;
    if (n > 0) std::memcpy(Dest, Source + 1, static_cast<size_t>(n));
    return n;
  }
  // A lone flag byte means no output, while two bytes cut the first control word short.
  if (SourceSize < 3) return SourceSize == 1 ? 0 : -1;
  Integer x = 3, y = 0;
  uint32_t control = (static_cast<uint32_t>(Source[1]) << 8) | Source[2];
  int bitsLeft = 16;
  while (x < SourceSize) {
    if (bitsLeft == 0) {
      if (x + 2 > SourceSize) return -1;
      control = (static_cast<uint32_t>(Source[x]) << 8) | Source[x + 1];
      x += 2;
      bitsLeft = 16;
      // A block may end right after a control word, with its bits unused.
      if (x >= SourceSize) break;
    }
    bool set = (control & 0x8000) != 0;
    control = (control << 1) & 0xFFFF;
    --bitsLeft;
    if (!set) {
      if (y >= DestCapacity) return -1;
      Dest[y++] = Source[x++];
      continue;
    }
    if (x + 2 > SourceSize) return -1;
    Byte b0 = Source[x], b1 = Source[x + 1];
    // The two bytes hold a 12-bit distance and a 4-bit length. Bytes 0x01 and 0x25 give offset 1 *
    // 16 + 2 = 18 and count 5 + 3 = 8. Lengths run from 3 to 18.
    Integer offset = b0 * 16 + b1 / 16;
    if (offset != 0) {
      Integer count = (b1 % 16) + 3;
      if (offset > y || y + count > DestCapacity) return -1;
      // Byte by byte, so an overlapping copy repeats what it just wrote.
      for (Integer k = 0; k < count; ++k, ++y) Dest[y] = Dest[y - offset];
      x += 2;
    } else {
      if (x + 4 > SourceSize) return -1;
      // Offset 0 marks a run. With b1 = 0 and a third byte of 4, the fourth byte is written 20
      // times; the shortest run is 16.
      Integer count = (b1 * 256 + Source[x + 2]) + 16;
      if (y + count > DestCapacity) return -1;
      std::memset(Dest + y, Source[x + 3], static_cast<size_t>(count));
      y += count;
      x += 4;
    }
  }
  return y;
}
