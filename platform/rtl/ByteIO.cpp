/*
 * Holds the longer members of the little-endian writer and reader. The writer appends to one
 * growing vector and can patch fields already written; the reader moves a position through a
 * borrowed range, and its throwing forms end in Overrun when data runs short.
 */
#include "platform/rtl/ByteIO.h"

#include "platform/rtl/Exceptions.h"

ByteWriter& ByteWriter::Bytes(const void* Data, size_t Count) {
  // Data must not point into this writer's own buffer, because Grow may move it.
  if (Count != 0) std::memcpy(Grow(Count), Data, Count);
  return *this;
}

ByteWriter& ByteWriter::Zeros(size_t Count) {
  FData.resize(FData.size() + Count, 0);
  return *this;
}

ByteWriter& ByteWriter::ShortString(const String& s) {
  if (s.size() > 255) throw EConvertError("Short string longer than 255 bytes");
  U8(static_cast<uint8_t>(s.size()));
  return Bytes(s.data(), s.size());
}

ByteWriter& ByteWriter::FixedString(const String& s, size_t Width) {
  size_t n = s.size() < Width ? s.size() : Width;
  Bytes(s.data(), n);
  return Zeros(Width - n);
}

void ByteWriter::PatchU16(size_t Offset, uint16_t v) {
  // The offset is compared first so that the subtraction can't wrap.
  if (Offset > FData.size() || FData.size() - Offset < 2) throw EListError("Patch outside the written data");
  StoreU16(FData.data() + Offset, v);
}

void ByteWriter::PatchU32(size_t Offset, uint32_t v) {
  if (Offset > FData.size() || FData.size() - Offset < 4) throw EListError("Patch outside the written data");
  StoreU32(FData.data() + Offset, v);
}

String ByteReader::ShortString() {
  size_t start = FPos;
  uint8_t n = U8();
  if (n > Remaining()) {
    // Steps back over the length byte, so a failed read leaves the position where it began.
    FPos = start;
    Overrun();
  }
  const Byte* p = Take(n);
  return String(reinterpret_cast<const char*>(p), n);
}

String ByteReader::FixedString(size_t Width) {
  const char* p = reinterpret_cast<const char*>(Take(Width));
  // All Width bytes are consumed, even when a zero ends the text early.
  size_t n = 0;
  while (n < Width && p[n] != 0) ++n;
  return String(p, n);
}

bool ByteReader::TryShortString(String& s) {
  if (Remaining() < 1 || FData[FPos] > Remaining() - 1) return false;
  size_t n = FData[FPos];
  s.assign(reinterpret_cast<const char*>(FData.data() + FPos + 1), n);
  FPos += n + 1;
  return true;
}

void ByteReader::Seek(size_t Offset) {
  if (Offset > FData.size()) Overrun();
  FPos = Offset;
}

void ByteReader::Overrun() {
  if (FOnOverrun) FOnOverrun();
  // Reached when there is no handler or it returns, which keeps the [[noreturn]] promise.
  throw EReadError("Stream read error");
}
