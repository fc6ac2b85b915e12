/*
 * Packs bitmap data into run-length packets over fixed-size blocks and unpacks it again. A
 * packet's control byte holds a block count in its low seven bits; the high bit marks that many
 * literal blocks, otherwise one block follows that is repeated. In a stream, a ten-byte header
 * with body length, signature and version goes first. A missing signature makes the reader return
 * false, while a packet that runs past the data raises EReadError.
 */
#include "uiBitmapPacking.h"

#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {

[[noreturn]] void corrupt() { throw EReadError("Stream read error"); }

bool sameBlock(const Byte* a, const Byte* b, size_t blockSize) { return std::memcmp(a, b, blockSize) == 0; }

// Packets over Count whole blocks at Blocks.
void packRuns(const Byte* blocks, size_t count, size_t b, std::vector<Byte>& out) {
  auto block = [&](size_t i) { return blocks + i * b; };
  size_t i = 0;
  // With one-byte blocks, A A A B C C becomes 03 A, 81 B, 02 C.
  while (i < count) {
    if (i + 1 >= count) {
      out.push_back(0x81);
      out.insert(out.end(), block(i), block(i) + b);
      ++i;
      continue;
    }
    // The count shares its byte with the high bit, so BitmapPackMaxRun must not exceed 127.
    size_t run = 2;
    if (sameBlock(block(i), block(i + 1), b)) {
      while (run < BitmapPackMaxRun && i + run < count && sameBlock(block(i + run), block(i), b)) ++run;
      out.push_back(static_cast<Byte>(run));
      out.insert(out.end(), block(i), block(i) + b);
    } else {
      while (run < BitmapPackMaxRun && i + run < count) {
        // run is at least 2 here, so stepping back leaves at least one block and the outer loop
        // still advances.
        if (sameBlock(block(i + run), block(i + run - 1), b)) {
          --run;  // its last block starts the repeat run that follows
          break;
        }
        ++run;
      }
      out.push_back(static_cast<Byte>(0x80 | run));
      out.insert(out.end(), block(i), block(i + run));
    }
    i += run;
  }
}

void unpackRuns(const Byte* data, size_t size, size_t b, std::vector<Byte>& out) {
  size_t pos = 0;
  while (pos < size) {
    Byte control = data[pos++];
    size_t count = control & 0x7F;
    if (control & 0x80) {
      if (count * b > size - pos) corrupt();
      out.insert(out.end(), data + pos, data + pos + count * b);
      pos += count * b;
    } else {
      if (b > size - pos) corrupt();
      // A count of zero writes nothing, yet the block after it is still skipped.
      for (size_t k = 0; k < count; ++k) out.insert(out.end(), data + pos, data + pos + b);
      pos += b;
    }
  }
}

// The top byte is made unsigned first, because 0x80 or more shifted by 24 does not fit a signed
// int.
Cardinal get32(const Byte* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<Cardinal>(p[3]) << 24; }

}  // namespace

std::vector<Byte> PackBitmapBlocks(const Byte* Data, size_t Size, Byte BlockSize) {
  size_t b = BlockSize ? BlockSize : 1;
  size_t rest = Size % b;
  std::vector<Byte> out;
  out.reserve(Size + Size / 64 + 8);
  out.push_back(static_cast<Byte>(b));
  out.push_back(static_cast<Byte>(rest));
  // The odd bytes come from the front and stay unpacked: 11 bytes in blocks of 4 store the first
  // 3, then pack 2 blocks.
  if (rest) out.insert(out.end(), Data, Data + rest);
  packRuns(Data + rest, (Size - rest) / b, b, out);
  return out;
}

std::vector<Byte> UnpackBitmapBlocks(const Byte* Data, size_t Size, Word Version) {
  std::vector<Byte> out;
  if (Version == 1) {
    unpackRuns(Data, Size, 1, out);
  } else if (Version == 2) {
    // Tested first, so that Size - 2 below cannot wrap around.
    if (Size < 2) corrupt();
    size_t b = Data[0];
    size_t rest = Data[1];
    if (b == 0 || rest > Size - 2) corrupt();
    out.insert(out.end(), Data + 2, Data + 2 + rest);
    unpackRuns(Data + 2 + rest, Size - 2 - rest, b, out);
  }
  return out;
}

void WritePackedBitmapData(TStream* Stream, const Byte* Data, size_t Size, Byte BlockSize) {
  std::vector<Byte> body = PackBitmapBlocks(Data, Size, BlockSize);
  Cardinal n = static_cast<Cardinal>(body.size());
  Byte header[10] = {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16),
                     static_cast<Byte>(n >> 24)};
  std::memcpy(header + 4, BitmapPackSignature, 4);
  header[8] = static_cast<Byte>(BitmapPackVersion);
  header[9] = static_cast<Byte>(BitmapPackVersion >> 8);
  Stream->WriteBuffer(header, sizeof header);
  if (!body.empty()) Stream->WriteBuffer(body.data(), static_cast<Int64>(body.size()));
}

bool ReadPackedBitmapData(TStream* Stream, TMemoryStream& Unpacked) {
  const Int64 start = Stream->GetPosition();
  Byte header[10];
  if (Stream->Read(header, sizeof header) != sizeof header || std::memcmp(header + 4, BitmapPackSignature, 4) != 0) {
    // Rewinding lets the caller read the same bytes another way.
    Stream->SetPosition(start);
    return false;
  }
  // Read as signed, so a length with its top bit set turns negative and is refused before the
  // buffer is allocated.
  const Int64 size = static_cast<int32_t>(get32(header));
  const Word version = static_cast<Word>(header[8] | header[9] << 8);
  if (size < 0 || size > Stream->GetSize() - Stream->GetPosition()) corrupt();
  std::vector<Byte> body(static_cast<size_t>(size));
  if (size) Stream->ReadBuffer(body.data(), size);
  std::vector<Byte> data = UnpackBitmapBlocks(body.data(), body.size(), version);
  // Cleared after unpacking has succeeded, so corrupt data leaves the old content in place.
  Unpacked.Clear();
  if (!data.empty()) Unpacked.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  Unpacked.SetPosition(0);
  return true;
}
