/*
 * Builds exact transfers and stream-to-stream copies on the Read, Write and Seek of a stream, and
 * implements those for a block of memory. The memory stream keeps its bytes in FData and its place
 * in FPosition, which may lie outside the data after a Seek; reads and writes check it themselves.
 * Files are loaded and saved by passing a file stream to the stream versions.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileStream.h"

Int64 TStream::GetSize() {
  Int64 pos = Seek(0, soCurrent);
  Int64 size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(Int64) {}

void TStream::ReadBuffer(void* Buffer, Int64 Count) {
  // A short transfer counts as a failure, but the position has already moved past the bytes that
  // did arrive.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, Int64 Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

Int64 TStream::CopyFrom(TStream* Source, Int64 Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->GetSize();
  }
  const Int64 total = Count;
  constexpr Int64 chunk = 64 * 1024;
  // One buffer serves all rounds: 150000 bytes go as 65536, 65536 and 18928.
  std::vector<Byte> buffer(static_cast<size_t>(std::min(Count, chunk)));
  while (Count > 0) {
    Int64 n = std::min(Count, chunk);
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return total;
}

Int64 TMemoryStream::Read(void* Buffer, Int64 Count) {
  Int64 size = GetSize();
  if (Count <= 0 || FPosition < 0 || FPosition >= size) return 0;
  Int64 n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

Int64 TMemoryStream::Write(const void* Buffer, Int64 Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  Int64 end = FPosition + Count;
  // After a Seek past the end the gap is filled with zeros: size 4, position 10 and 2 bytes
  // written give size 12. FPosition is below the new size, so SetSize leaves it alone.
  if (end > GetSize()) SetSize(end);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

Int64 TMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = GetSize() + Offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::SetCapacity(Int64 NewCapacity) {
  if (NewCapacity > GetCapacity()) FData.reserve(static_cast<size_t>(NewCapacity));
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  Int64 count = Stream->GetSize();
  // The block must have its full size before ReadBuffer fills it; the old content is lost even if
  // that read throws.
  SetSize(count);
  if (count != 0) Stream->ReadBuffer(FData.data(), count);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream* Stream) {
  // Writes from the first byte whatever FPosition is, and leaves FPosition unchanged.
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), GetSize());
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const String& FileName) {
  TFileStream file(FileName, fmCreate);
  SaveToStream(&file);
}

String TStringStream::ReadString(Int64 Count) {
  Int64 size = GetSize();
  if (Count <= 0 || FPosition < 0 || FPosition >= size) return String();
  Int64 n = std::min(Count, size - FPosition);
  String s(reinterpret_cast<const char*>(FData.data() + FPosition), static_cast<size_t>(n));
  FPosition += n;
  return s;
}
