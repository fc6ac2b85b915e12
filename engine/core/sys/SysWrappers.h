#pragma once
// The engine's thin layer over the operating system: disk files with byte-range locks,
// error numbers turned into engine codes, system facts, and raw buffer helpers.
// Failures come back as booleans, −1 or invalid handles, with the thread's last OS error set.
#include "platform/rtl/Types.h"

class OsFile;
class TStrings;

// An open disk file; INVALID_DISK_HANDLE when an open fails.
using TDiskHandle = OsFile*;
inline constexpr TDiskHandle INVALID_DISK_HANDLE = nullptr;

TDiskHandle OpenDiskFile(const String& name, bool readOnly, bool exclusive, bool temporary, bool hidden);
// Creates or empties the file; read and write access, no sharing.
TDiskHandle CreateDiskFile(const String& name, bool temporary, bool hidden);
// Closes and releases the handle (also on failure).
bool CloseDiskFile(TDiskHandle handle);
// Ends the file at the current position.
bool TruncateDiskFile(TDiskHandle handle);
bool FlushDiskFile(TDiskHandle handle);
bool DeleteDiskFile(const String& name);
bool MoveDiskFile(const String& oldName, const String& newName);
// Origin 0 start, 1 current, 2 end; the new position, or −1.
Int64 SeekDiskFile(TDiskHandle handle, Integer origin, Int64 offset);
// Bytes transferred at the current position, −1 on failure.
Integer ReadDiskFile(TDiskHandle handle, void* buffer, Integer count);
Integer WriteDiskFile(TDiskHandle handle, const void* buffer, Integer count);
// One attempt, no waiting.
bool LockDiskRegion(TDiskHandle handle, Int64 offset, Int64 length);
bool UnlockDiskRegion(TDiskHandle handle, Int64 offset, Int64 length);
// −1 missing (last OS error: file not found), 1 read-only, 0 otherwise.
Integer GetReadOnlyAttribute(const String& name);
// Local last-write time as DOS date (high 16 bits) and time (low 16 bits); −1 when missing,
// a directory, or not representable.
Integer GetFileDosTime(const String& name);
bool DiskFileExists(const String& name);
// Plain and read-only files matching the pattern (not hidden ones, not folders).
void ListDiskFiles(TStrings& list, const String& pattern, bool withExtensions);
String GetCurrentDir();
// Ends with the path delimiter.
String GetTempDirectory();

Cardinal GetLastOsError();
// The last OS error as one of the engine codes 11010 .. 11047.
Word LastOsErrorToEngineError();
Word OsErrorToEngineError(Cardinal osError);

String GetComputerNameText();  // at most 15 characters
Cardinal GetProcessIdValue();
Cardinal GetThreadIdValue();
// Major and minor version of the system's Windows family (NT family on every build).
Currency GetWindowsVersion();
Cardinal GetWindowsPlatform();
Cardinal GetTicks();
Cardinal TicksBetween(Cardinal start, Cardinal end);
TDateTime UtcNow();
String NewGuidText();  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

Cardinal MakeLocaleId(Word languageId, Word sortId);
Word MakeLangId(Word primary, Word sub);
Word PrimaryLangId(Word languageId);
Word SubLangId(Word languageId);
// A locale of the engine's built-in list (0 included).
bool IsValidLocaleId(Cardinal localeId);

// Size ≤ 0 frees; growth keeps the contents and zero-fills the rest; a smaller size shrinks
// only when shrink is set. Buffers passed here come from ResizeBuffer (or are nullptr).
void ResizeBuffer(Integer newSize, Byte*& buffer, Integer& size, bool shrink);
Integer RoundUpToMultiple(Integer value, Integer step);
// Frees a buffer from ResizeBuffer and clears the variable.
void FreeMemAndNil(Byte*& buffer);
