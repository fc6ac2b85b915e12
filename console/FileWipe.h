#pragma once
// Secure wipe (files overwritten in place with several passes before they
// are deleted) and the folder routines that list, copy and delete files by
// mask for backup, restore and structure upgrade.
#include <functional>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

inline constexpr Integer WipePatternSize = 65536;
// Random pattern offsets lie below this.
inline constexpr Integer WipeOffsetRange = 65436;

// Callbacks get their data value first and may set Cancel.
using TWipePassCallback = std::function<void(void* Data, Integer PassesDone, Integer Passes, bool& Cancel)>;
using TWipeFileCallback = std::function<void(void* Data, const String& FileName, Integer Percent, bool& Cancel)>;
using TDeleteCallback = std::function<void(void* Data, Integer Percent, bool& Cancel)>;

// Fills WipePatternSize bytes, each the low byte of a random number below 1024.
void FillRandomPattern(Byte* Pattern);
// Overwrites the whole stream Passes times (clamped to 1..10): zeros, 0xFF,
// then RandomPattern (WipePatternSize bytes) from a new random offset each
// pass. False when the pass callback cancelled.
bool WipeStream(TStream* Stream, const Byte* RandomPattern, Integer Passes, const TWipePassCallback& PassCallback,
                void* PassData);
// Missing files are skipped; a file that cannot be opened raises EFOpenError.
bool WipeFiles(TStrings* Files, Integer Passes, const TWipePassCallback& PassCallback, void* PassData,
               const TWipeFileCallback& FileCallback, void* FileData);
bool DeleteFileList(TStrings* Files, const TDeleteCallback& Callback, void* CallbackData);

// Appends the entries a search for Mask finds (not recursive).
void ListFiles(const String& Mask, TStrings* List, bool FullPaths, bool WithExtensions, bool IncludeFolders);
// True when there was nothing to copy or the shell copied everything.
bool CopyFiles(const String& Folder, const String& Mask, const String& Destination);
void DeleteFiles(const String& Folder, const String& Mask, bool ToRecycleBin, bool Secure);

// Where DeleteFiles reports (title, text, kind as the message dialog takes
// them); the start-up routes it to the message dialog. Empty: a message box.
