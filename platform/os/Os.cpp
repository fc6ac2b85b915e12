// Shared, system-independent parts of the operating-system layer.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"

namespace {
// One value per thread, so a failure on one thread does not overwrite another's. Success does not
// reset it here: read it only after a call has reported failure.
thread_local uint32_t lastError = 0;

// Letter case of Windows-1252, folded to upper case.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // In this range the small letters lie 32 above their capitals. 0xF7 is the division sign and has
  // no capital; 0xDF, the sharp s, lies below the range and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  // These pairs do not lie 32 apart, so each is listed.
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}
}  // namespace

std::atomic<OsWriteSeam> writeSeam{nullptr};
std::atomic<bool> mappingAllowed{true};
std::atomic<OsFaultSeam> faultSeam{nullptr};

uint32_t OsGetLastError() { return lastError; }
void OsSetWriteSeam(OsWriteSeam seam) { writeSeam = seam; }
OsWriteSeam OsGetWriteSeam() { return writeSeam; }
void OsSetMappingAllowed(bool allowed) { mappingAllowed = allowed; }
void OsSetFaultSeam(OsFaultSeam seam) { faultSeam = seam; }
void OsSetLastError(uint32_t error) { lastError = error; }

bool OsMatchFileName(const std::string& name, const std::string& pattern) {
  // "*.*" matches names without a dot too; the loop below would demand one.
  if (pattern == "*.*" || pattern == "*") return true;
  // Greedy matching with one backtrack point for the last "*".
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for nothing. Its place in the pattern and the name is kept for a
      // later retry.
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(static_cast<unsigned char>(pattern[p])) ==
                                         FoldCase(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // After a mismatch the last star swallows one more character and matching resumes behind it.
      // "aab" against "*ab" fails at the second "a", restarts there with the star covering the
      // first "a", and then matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so what is left of the pattern may only be stars: "ab" matches "ab*" but
  // not "ab?".
  return p == pattern.size();
}

// Compares byte by byte apart from letter case; separators and relative parts are not resolved.
// The length check keeps the index valid for both names.
bool OsSameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string OsGuidToText(const uint8_t guid[16]) {
  char text[40];
  // The first three fields are stored low byte first, so bytes 00 01 02 03 print as 03020100; the
  // last eight print in stored order. The cast keeps a high top byte out of the sign bit of an
  // int.
  uint32_t d1 = guid[0] | (guid[1] << 8) | (guid[2] << 16) | (static_cast<uint32_t>(guid[3]) << 24);
  unsigned d2 = guid[4] | (guid[5] << 8);
  unsigned d3 = guid[6] | (guid[7] << 8);
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(d1), d2, d3, guid[8], guid[9], guid[10], guid[11], guid[12],
                guid[13], guid[14], guid[15]);
  return text;
}

std::string OsNewGuidText() {
  uint8_t guid[16];
  OsNewGuid(guid);
  return OsGuidToText(guid);
}

// The checks and loops of the file operations, the same on every system; the system calls are
// the Sys* members of each platform's file unit.

namespace {
// Sets the thread's error and passes the result through, so a failed check fits in one return
// statement.
template <typename T>
T Fail(uint32_t error, T result) {
  OsSetLastError(error);
  return result;
}

// The fault the test seam injects into this call, OS_ERROR_SUCCESS for none.
uint32_t InjectedFault(OsFileOp op, const std::string& name, uint64_t position, size_t count) {
  // Only the pointer itself is read and no other data depends on its order, so a relaxed load is
  // enough.
  const OsFaultSeam seam = faultSeam.load(std::memory_order_relaxed);
  return seam ? seam(op, name, position, count) : OS_ERROR_SUCCESS;
}
}  // namespace

OsFile::OsFile() = default;

OsFile::~OsFile() { Close(); }

bool OsFile::IsOpen() const { return FState != nullptr; }

bool OsFile::CheckOpen() const {
  if (FState) return true;
  OsSetLastError(OS_ERROR_INVALID_HANDLE);
  return false;
}

bool OsFile::CopyFromView(uint64_t position, void* buffer, size_t count) {
  // Subtracting after the position check avoids an overflow in position + count. With 4096 bytes
  // mapped, position 4000 allows 96 bytes but not 97.
  if (FView == nullptr || position >= FMappedSize || count > FMappedSize - position) return false;
  return SysCopyFromView(position, buffer, count);
}

// Returns the bytes read, fewer than asked at the end of the file, or -1 on an error even if
// earlier rounds got data. The view serves a request only if it covers all of it; otherwise the
// system reads the whole range.
int64_t OsFile::ReadAt(uint64_t position, void* buffer, size_t count) {
  if (!CheckOpen()) return -1;
  if (FView != nullptr && position < FMappedSize && count <= FMappedSize - position) {
    if (SysCopyFromView(position, buffer, count)) return static_cast<int64_t>(count);
    // The system tells what is wrong with those bytes: a short read or an error.
    Unmap();
    // Makes Map refuse from now on, so later reads go through the system as well.
    FViewFaulted = true;
  }
  if (position > OS_FILE_MAX_OFFSET) return Fail<int64_t>(OS_ERROR_INVALID_PARAMETER, -1);
  auto bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // Asked again in each round with what is left, so a fault can strike in the middle of a read.
    // Reads served by the view do not get here.
    if (const uint32_t fault = InjectedFault(OsFileOp::Read, FName, position + done, count - done))
      return Fail<int64_t>(fault, -1);
    OsCountCall(detail::OsCall::Read);
    const int64_t n = SysReadAt(position + done, bytes + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Either the whole count is written or the result is -1; after a failure, earlier rounds may
// already have changed the file.
int64_t OsFile::WriteAt(uint64_t position, const void* buffer, size_t count) {
  if (!CheckOpen()) return -1;
  if (FAccess != OsAccess::ReadWrite) return Fail<int64_t>(OS_ERROR_ACCESS_DENIED, -1);
  if (position > OS_FILE_MAX_OFFSET || count > OS_FILE_MAX_OFFSET - position)
    return Fail<int64_t>(OS_ERROR_INVALID_PARAMETER, -1);
  auto bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (const uint32_t fault = InjectedFault(OsFileOp::Write, FName, position + done, count - done))
      return Fail<int64_t>(fault, -1);
    const OsWriteSeam seam = OsGetWriteSeam();
    // A seam's answer of zero or more counts as bytes written without any system call; a negative
    // one lets the real write run. If it answers 4 for 10 bytes, the next round asks about 6.
    const int64_t stood = seam ? seam(count - done) : -1;
    if (stood < 0) OsCountCall(detail::OsCall::Write);
    const int64_t n = stood >= 0 ? stood : SysWriteAt(position + done, bytes + done, count - done);
    if (n < 0) return -1;
    // Nothing written and no error: asking again would loop for ever.
    if (n == 0) return Fail<int64_t>(OS_ERROR_WRITE_FAULT, -1);
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::GetSize() {
  if (!CheckOpen()) return -1;
  OsCountCall(detail::OsCall::Size);
  return SysGetSize();
}

bool OsFile::SetSize(uint64_t size) {
  if (!CheckOpen()) return false;
  if (FAccess != OsAccess::ReadWrite) return Fail(OS_ERROR_ACCESS_DENIED, false);
  if (size > OS_FILE_MAX_OFFSET) return Fail(OS_ERROR_INVALID_PARAMETER, false);
  // The view goes before the size changes: it could reach past a new, smaller end, and Windows
  // refuses to shrink a file that is mapped. It stays gone even if the change then fails.
  Unmap();
  if (const uint32_t fault = InjectedFault(OsFileOp::SetSize, FName, size, 0)) return Fail(fault, false);
  OsCountCall(detail::OsCall::Size);
  return SysSetSize(size);
}

bool OsFile::Truncate() { return SetSize(static_cast<uint64_t>(FPosition)); }

bool OsFile::Flush() {
  if (!CheckOpen()) return false;
  if (const uint32_t fault = InjectedFault(OsFileOp::Flush, FName, 0, 0)) return Fail(fault, false);
  OsCountCall(detail::OsCall::Sync);
  return SysFlush();
}

// Every file gets its own answer in flushed, and one that fails its check does not stop the
// others. The thread's last error cannot tell which file it belongs to.
void OsFile::FlushAll(OsFile* const* files, size_t count, bool* flushed) {
  std::vector<OsFile*> checked;
  std::vector<size_t> at;
  for (size_t i = 0; i < count; ++i) {
    OsFile* file = files[i];
    flushed[i] = false;
    if (!file->CheckOpen()) continue;
    if (const uint32_t fault = InjectedFault(OsFileOp::Flush, file->FName, 0, 0)) {
      Fail(fault, false);
      continue;
    }
    OsCountCall(detail::OsCall::Sync);
    checked.push_back(file);
    // Remembers the caller's index, as skipped files shift the positions. If the second of three
    // is closed, at holds 0 and 2, and done[1] lands in flushed[2].
    at.push_back(i);
  }
  if (checked.empty()) return;
  // A plain array because the system part fills bools through a pointer. It starts out false, so
  // an entry left untouched counts as not flushed.
  std::unique_ptr<bool[]> done(new bool[checked.size()]());
  SysFlushAll(checked.data(), checked.size(), done.get());
  for (size_t k = 0; k < checked.size(); ++k) flushed[at[k]] = done[k];
}

// Defined by each system's file-system unit.
namespace detail {
bool SysSyncDirectory(const std::string& name);
}

bool OsSyncDirectory(const std::string& name) {
  if (const uint32_t fault = InjectedFault(OsFileOp::Flush, name, 0, 0)) return Fail(fault, false);
  OsCountCall(detail::OsCall::Sync);
  return detail::SysSyncDirectory(name);
}

bool OsFile::Map(uint64_t size) {
  if (!CheckOpen()) return false;
  // A refusal also drops the view already there, so reads return to the system.
  if (!mappingAllowed || FViewFaulted) {
    Unmap();
    return Fail(OS_ERROR_NOT_SUPPORTED, false);
  }
  // Calls the system part directly, so this query is not counted as a size call.
  const int64_t fileSize = SysGetSize();
  if (fileSize < 0) return false;
  if (size == 0 || size > static_cast<uint64_t>(fileSize) || size > SIZE_MAX)
    return Fail(OS_ERROR_INVALID_PARAMETER, false);
  if (size == FMappedSize) return true;
  if (SysMap(size)) {
    FMappedSize = size;
    return true;
  }
  // ReadAt and CopyFromView go by these two fields, so neither may describe a view after a failed
  // mapping.
  FView = nullptr;
  FMappedSize = 0;
  return false;
}

void OsFile::Unmap() {
  FMappedSize = 0;
  if (FView != nullptr) SysUnmap();
}

bool OsFile::Lock(uint64_t offset, uint64_t length) {
  if (!CheckOpen()) return false;
  // The last byte, offset + length - 1, must still fit into 64 bits: the highest offset can be
  // locked with length 1, but not 2.
  if (length == 0 || offset > UINT64_MAX - (length - 1)) return Fail(OS_ERROR_INVALID_PARAMETER, false);
  if (const uint32_t fault = InjectedFault(OsFileOp::Lock, FName, offset, size_t(length))) return Fail(fault, false);
  OsCountCall(detail::OsCall::Lock);
  return SysLock(offset, length);
}

bool OsFile::Unlock(uint64_t offset, uint64_t length) {
  if (!CheckOpen()) return false;
  if (const uint32_t fault = InjectedFault(OsFileOp::Unlock, FName, offset, size_t(length))) return Fail(fault, false);
  OsCountCall(detail::OsCall::Lock);
  return SysUnlock(offset, length);
}

// The handle's own file pointer, the same on every system.
int64_t OsFile::Seek(int64_t offset, int origin) {
  if (!CheckOpen()) return -1;
  int64_t base;
  switch (origin) {
    case OS_SEEK_BEGIN: base = 0; break;
    case OS_SEEK_CURRENT: base = FPosition; break;
    case OS_SEEK_END:
      base = GetSize();
      if (base < 0) return -1;
      break;
    default: OsSetLastError(OS_ERROR_INVALID_PARAMETER); return -1;
  }
  // The overflow test comes first so that the sum after it is valid. In a file of 100 bytes, -101
  // from the end gives -1 and fails with the position unchanged; going past the end is allowed.
  if ((offset > 0 && base > LLONG_MAX - offset) || base + offset < 0) {
    OsSetLastError(OS_ERROR_NEGATIVE_SEEK);
    return -1;
  }
  FPosition = base + offset;
  return FPosition;
}

int64_t OsFile::Read(void* buffer, size_t count) {
  int64_t n = ReadAt(static_cast<uint64_t>(FPosition), buffer, count);
  if (n > 0) FPosition += n;
  return n;
}

int64_t OsFile::Write(const void* buffer, size_t count) {
  int64_t n = WriteAt(static_cast<uint64_t>(FPosition), buffer, count);
  // After an error the position stays, although WriteAt may have written part of the data.
  if (n > 0) FPosition += n;
  return n;
}
