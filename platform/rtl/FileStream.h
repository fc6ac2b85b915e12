#pragma once
// A stream over an operating-system file.
#include <memory>

#include "platform/os/OsFile.h"
#include "platform/rtl/Streams.h"

// Open modes: one access value, or-ed with one share value; fmCreate
// creates the file (or empties it) for reading and writing.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  // Raises EFCreateError "Cannot create file "%s"" or EFOpenError
  // "Cannot open file "%s"".
  TFileStream(const String& FileName, Word Mode);
  ~TFileStream() override;

  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;  // −1 when the position is invalid
  Int64 GetSize() override;
  // Moves the position to NewSize and ends the file there.
  void SetSize(Int64 NewSize) override;

  const String& GetFileName() const { return FFileName; }
  OsFile& GetFile() { return *FFile; }

 private:
  std::unique_ptr<OsFile> FFile;
  String FFileName;
};
