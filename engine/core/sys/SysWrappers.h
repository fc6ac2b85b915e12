#pragma once
// The engine's helpers over the operating system: file attributes and listings, error numbers
// turned into engine codes, system facts, and raw buffer helpers. Open files are the OS layer's
// (platform/os/OsFile.h). Failures come back as −1 with the thread's last OS error set.
#include "platform/rtl/Types.h"

class TStrings;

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
