/*
 * Turns the OS layer's answers into the forms the engine works with: packed DOS times, filtered
 * file lists, engine error codes, date values and locale numbers. The existence test rests on the
 * file time, so both agree on what counts as a file. The buffer helpers at the end work together
 * on the C heap: ResizeBuffer allocates, and either it or FreeMemAndNil frees, so memory from
 * operator new must not reach them. Running out of memory there throws instead of returning a
 * code.
 */
#include "engine/core/sys/SysWrappers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/Locales.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

Integer GetReadOnlyAttribute(const String& name) {
  OsFileInfo info;
  if (!OsGetFileInfo(name, info)) {
    // Whatever made the query fail, the caller sees file not found.
    OsSetLastError(OS_ERROR_FILE_NOT_FOUND);
    return -1;
  }
  return info.ReadOnly ? 1 : 0;
}

Integer GetFileDosTime(const String& name) {
  OsFileInfo info;
  if (!OsGetFileInfo(name, info) || info.IsDirectory) return -1;
  OsSystemTime t;
  if (!OsFileTimeToSystemTime(info.LastWriteTime, true, t)) return -1;
  // The year has seven bits, counted from 1980, so 1980 + 127 = 2107 is the last that fits.
  if (t.Year < 1980 || t.Year > 2107) return -1;
  // 2024-03-15 13:45:30 gives date 44<<9 | 3<<5 | 15 = 0x586F and time 13<<11 | 45<<5 | 15 =
  // 0x6DAF, together 0x586F6DAF. Seconds are halved to fit five bits, so odd ones round down.
  // Years from 2044 on set the top bit and make the result negative; callers must compare with −1,
  // not test the sign.
  const Cardinal date = Cardinal(t.Year - 1980) << 9 | Cardinal(t.Month) << 5 | t.Day;
  const Cardinal time = Cardinal(t.Hour) << 11 | Cardinal(t.Minute) << 5 | (t.Second / 2);
  return Integer(date << 16 | time);
}

// A directory, or a file whose time has no DOS form, counts as not existing.
bool DiskFileExists(const String& name) { return GetFileDosTime(name) != -1; }

void ListDiskFiles(TStrings& list, const String& pattern, bool withExtensions) {
  // Cleared before the listing, so a failed one leaves the list empty rather than stale.
  list.Clear();
  std::vector<OsFileInfo> entries;
  if (!OsListFolder(pattern, entries)) return;
  for (const OsFileInfo& entry : entries) {
    if (entry.IsDirectory || entry.Hidden) continue;
    list.Add(withExtensions ? entry.Name : RemoveFileExt(entry.Name, ""));
  }
}

String GetCurrentDir() { return OsGetCurrentDirectory(); }

String GetTempDirectory() { return OsGetTempDirectory(); }

Cardinal GetLastOsError() { return OsGetLastError(); }

Word OsErrorToEngineError(Cardinal osError) {
  switch (osError) {
    case OS_ERROR_FILE_NOT_FOUND:
    case OS_ERROR_PATH_NOT_FOUND:
      return ZDB_OSENOENT;
    case OS_ERROR_TOO_MANY_OPEN_FILES:
      return ZDB_OSEMFILE;
    case OS_ERROR_ACCESS_DENIED:
    case OS_ERROR_SHARING_VIOLATION:
    case 65:  // network access denied
    case OS_ERROR_ALREADY_EXISTS:
      return ZDB_OSEACCES;
    case OS_ERROR_INVALID_HANDLE:
      return ZDB_OSEBADF;
    case OS_ERROR_NOT_ENOUGH_MEMORY:
    case 14:  // out of memory
      return ZDB_OSENOMEM;
    case 15:  // invalid drive
      return ZDB_OSENODEV;
    case OS_ERROR_NOT_SAME_DEVICE:
      return ZDB_OSENOTSAM;
    default:
      return ZDB_OSUNKNOWN;
  }
}

Word LastOsErrorToEngineError() { return OsErrorToEngineError(OsGetLastError()); }

String GetComputerNameText() {
  String name = OsGetComputerName();
  if (name.size() > 15) name.resize(15);
  return name;
}

Cardinal GetProcessIdValue() { return OsGetProcessId(); }

Cardinal GetThreadIdValue() { return OsGetThreadId(); }

// Both builds run on the NT family; the version is the oldest one the builds target.
Currency GetWindowsVersion() { return Currency::FromScaled(6 * Currency::Scale + 1000); }

Cardinal GetWindowsPlatform() { return 2; }

Cardinal GetTicks() { return OsGetTickCount(); }

// Unsigned subtraction stays right across one wrap of the counter: from 0xFFFFFFF0 to 0x10 gives
// 0x20, 32 ticks.
Cardinal TicksBetween(Cardinal start, Cardinal end) { return end - start; }

TDateTime UtcNow() {
  const OsSystemTime t = OsGetUtcTime();
  return EncodeDate(t.Year, t.Month, t.Day) + EncodeTime(t.Hour, t.Minute, t.Second, t.Milliseconds);
}

String NewGuidText() { return OsNewGuidText(); }

Cardinal MakeLocaleId(Word languageId, Word sortId) { return Cardinal(sortId) << 16 | languageId; }

// The sub-language sits above the ten low bits: primary 9 and sub 1 give 0x409, which
// PrimaryLangId and SubLangId split back into 9 and 1.
Word MakeLangId(Word primary, Word sub) { return Word(((Cardinal(sub) << 10) & 0x3FFFF) + (primary & 0xFF)); }

Word PrimaryLangId(Word languageId) { return languageId & 0x3FF; }

Word SubLangId(Word languageId) { return (languageId >> 10) & 0x3F; }

bool IsValidLocaleId(Cardinal localeId) { return TDataLocales().IsValidLocale(localeId); }

// The size passed in must be the buffer's real one, as it decides where zero-filling starts. It is
// updated last, so when an allocation throws, buffer and size still describe the old block.
void ResizeBuffer(Integer newSize, Byte*& buffer, Integer& size, bool shrink) {
  if (newSize <= 0) {
    if (size > 0 || buffer != nullptr) std::free(buffer);
    buffer = nullptr;
    size = 0;
    return;
  }
  // Without shrink a smaller request changes nothing, and size keeps reporting the larger block.
  if (newSize == size || (newSize < size && !shrink)) return;
  if (buffer == nullptr || size <= 0) {
    Byte* fresh = static_cast<Byte*>(std::calloc(size_t(newSize), 1));
    if (fresh == nullptr) throw std::bad_alloc();
    std::free(buffer);
    buffer = fresh;
  } else {
    Byte* moved = static_cast<Byte*>(std::realloc(buffer, size_t(newSize)));
    if (moved == nullptr) throw std::bad_alloc();
    if (newSize > size) std::memset(moved + size, 0, size_t(newSize - size));
    buffer = moved;
  }
  size = newSize;
}

Integer RoundUpToMultiple(Integer value, Integer step) {
  if (step <= 0) return value;
  const Integer rest = value % step;
  // The remainder takes the sign of value, so dropping it already rounds a negative value up: with
  // step 4, 10 becomes 10 − 2 + 4 = 12 and −10 becomes −8.
  return rest == 0 ? value : value - rest + (value > 0 ? step : 0);
}

// The caller must also zero the size it keeps for this buffer: ResizeBuffer returns early on an
// equal size, even when the buffer is nullptr.
void FreeMemAndNil(Byte*& buffer) {
  Byte* old = buffer;
  buffer = nullptr;
  std::free(old);
}
