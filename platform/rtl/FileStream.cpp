/*
 * Opens, reads, writes and resizes a file on disk through one OsFile that the stream owns for its
 * whole life. The constructor turns the mode word into open mode, access and share, and raises
 * when the open fails, so a built stream has an open file. Later calls share that file's position.
 */
#include "platform/rtl/FileStream.h"

#include "platform/os/OsError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace {

OsShare ShareOf(Word mode) {
  switch (mode & 0x00F0) {
    case fmShareDenyWrite: return OsShare::DenyWrite;
    case fmShareDenyNone: return OsShare::DenyNone;
    // Compatibility mode and deny-read can't be expressed on every system;
    // both stay on the safe side.
    default: return OsShare::Exclusive;
  }
}

}  // namespace

TFileStream::TFileStream(const String& FileName, Word Mode)
    : FFile(std::make_unique<OsFile>()), FFileName(FileName) {
  // fmCreate sets the whole high byte, so all its bits must match; a share value can still be
  // or-ed in, as in 0xFF20.
  if ((Mode & fmCreate) == fmCreate) {
    if (!FFile->Open(FileName, OsOpenMode::CreateAlways, OsAccess::ReadWrite, ShareOf(Mode)))
      throw EFCreateError(Format("Cannot create file \"%s\"", FileName));
    return;
  }
  OsAccess access = (Mode & 0x0003) == fmOpenRead ? OsAccess::Read : OsAccess::ReadWrite;
  if (!FFile->Open(FileName, OsOpenMode::OpenExisting, access, ShareOf(Mode)))
    throw EFOpenError(Format("Cannot open file \"%s\"", FileName));
}

TFileStream::~TFileStream() = default;

Int64 TFileStream::Read(void* Buffer, Int64 Count) {
  if (Count <= 0 || FFile->GetPosition() < 0) return 0;
  int64_t n = FFile->Read(Buffer, static_cast<size_t>(Count));
  // A failed read gives 0 bytes, the same answer as an empty read.
  return n < 0 ? 0 : n;
}

Int64 TFileStream::Write(const void* Buffer, Int64 Count) {
  if (Count <= 0) return 0;
  int64_t n = FFile->Write(Buffer, static_cast<size_t>(Count));
  return n < 0 ? 0 : n;
}

Int64 TFileStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  int origin = Origin == soBeginning ? OS_SEEK_BEGIN : Origin == soCurrent ? OS_SEEK_CURRENT : OS_SEEK_END;
  return FFile->Seek(Offset, origin);
}

Int64 TFileStream::GetSize() { return FFile->GetSize(); }

void TFileStream::SetSize(Int64 NewSize) {
  // The seek comes first because Truncate takes no size and cuts at the position.
  if (NewSize < 0 || FFile->Seek(NewSize, OS_SEEK_BEGIN) < 0 || !FFile->Truncate())
    throw EWriteError(Format("Cannot set the size of file \"%s\"", FFileName));
}
