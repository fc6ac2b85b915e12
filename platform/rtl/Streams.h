#pragma once
// Byte streams: the abstract stream and the in-memory kinds.
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Reads or writes up to Count bytes at the position and moves it; answers
  // the number of bytes transferred (0 at the end or on a bad position).
  virtual Int64 Read(void* Buffer, Int64 Count) = 0;
  virtual Int64 Write(const void* Buffer, Int64 Count) = 0;
  // Answers the new position.
  virtual Int64 Seek(Int64 Offset, TSeekOrigin Origin) = 0;

  Int64 GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(Int64 Value) { Seek(Value, soBeginning); }
  // Default: measured by seeking to the end and back.
  virtual Int64 GetSize();
  // Default: does nothing; streams that can change their size override it.
  virtual void SetSize(Int64 NewSize);

  // Transfer exactly Count bytes or raise EReadError "Stream read error" /
  // EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, Int64 Count);
  void WriteBuffer(const void* Buffer, Int64 Count);
  // Copies Count bytes from Source's position; Count 0 copies the whole of
  // Source from its start. Answers the bytes copied.
  Int64 CopyFrom(TStream* Source, Int64 Count);
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 GetSize() override { return static_cast<Int64>(FData.size()); }
  void SetSize(Int64 NewSize) override;

  // The bytes; valid until the size changes.
  Byte* Memory() { return FData.data(); }
  const Byte* Memory() const { return FData.data(); }
  Int64 GetCapacity() const { return static_cast<Int64>(FData.capacity()); }
  void SetCapacity(Int64 NewCapacity);
  void Clear();

  // Replace the content with all of Stream (from its start) / write all of it out.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream);
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

 protected:
  std::vector<Byte> FData;
  Int64 FPosition = 0;
};

// A memory stream over a byte array.
class TBytesStream : public TMemoryStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(std::vector<Byte> Bytes) { FData = std::move(Bytes); }
  const std::vector<Byte>& Bytes() const { return FData; }
};

// A memory stream over single-byte text.
class TStringStream : public TMemoryStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const String& Data) { FData.assign(Data.begin(), Data.end()); }
  String DataString() const { return String(FData.begin(), FData.end()); }
  // Reads up to Count bytes from the position as text.
  String ReadString(Int64 Count);
  void WriteString(const String& Text) { WriteBuffer(Text.data(), static_cast<Int64>(Text.size())); }
};
