/*
 * Overwrites, lists, copies and deletes files chosen by a mask. DeleteFiles joins the parts:
 * ListFiles collects the names, then either the shell removes them or WipeFiles overwrites them
 * all before DeleteFileList removes them. WipeFiles prepares one random block and shares it among
 * its files, while WipeStream does the passes over one open stream. Callbacks can cancel between
 * steps, and a cancel travels up as a false result.
 */
#include "console/FileWipe.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "console/ConsoleSeams.h"
#include "console/SHFileOp.h"
#include "console/Utilidades.h"
#include "engine/core/codec/EngineRandom.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Keeps the windows painted during long work without taking other input.
void DispatchPaintMessages() {
  // Clicks and keys stay queued, because the filter takes WM_PAINT alone. The loop ends once the
  // windows have validated their areas; Windows goes on reporting WM_PAINT for one that does not.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
}

void Notice(const String& Title, const String& Text, Integer Kind) {
  if (ConsoleSeams().FileWipeNotice) {
    ConsoleSeams().FileWipeNotice(Title, Text, Kind);
    return;
  }
  MessageBoxA(nullptr, Text.c_str(), Title.c_str(), MB_OK | MB_ICONWARNING);
}

// Halves go to the even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. Count
// must not be zero; the callers return early on an empty list.
Integer Percent(Integer Done, Integer Count) {
  return static_cast<Integer>(std::nearbyint(static_cast<double>(Done) / Count * 100));
}

void FlushStream(TStream* Stream) {
  if (auto* fs = dynamic_cast<TFileStream*>(Stream)) fs->GetFile().Flush();
}

}  // namespace

void FillRandomPattern(Byte* Pattern) {
  // 1024 is a multiple of 256, so taking the low byte favours no value.
  for (Integer i = 0; i < WipePatternSize; ++i) Pattern[i] = static_cast<Byte>(Random(1024) & 0xFF);
}

bool WipeStream(TStream* Stream, const Byte* RandomPattern, Integer Passes, const TWipePassCallback& PassCallback,
                void* PassData) {
  TWaitCursorScope wait;
  Passes = std::clamp<Integer>(Passes, 1, 10);
  std::vector<Byte> zeros(WipePatternSize, 0x00), ones(WipePatternSize, 0xFF);
  // No offset equals -1, so the first pass accepts its first draw.
  Integer previous = -1;
  for (Integer pass = 1; pass <= Passes; ++pass) {
    const Byte* pattern = pass == 1 ? zeros.data() : pass == 2 ? ones.data() : RandomPattern;
    Int64 remaining = Stream->GetSize();
    Stream->Seek(0, soBeginning);
    Integer offset;
    do {
      offset = Random(WipeOffsetRange);
    } while (offset == previous);
    previous = offset;
    while (remaining > 0) {
      // Offset plus piece never passes the end of the pattern. With offset 65000, a stream of
      // 100000 bytes is written as 536, 65536 and 33928 bytes: only the first piece starts inside
      // the pattern, and the last is cut so that the stream does not grow.
      Int64 piece = std::min<Int64>(WipePatternSize - offset, remaining);
      DWORD started = GetTickCount();
      Stream->WriteBuffer(pattern + offset, piece);
      DWORD ended = GetTickCount();
      // Repaints after a write of three seconds or more, or when the tick counter wrapped around
      // to a smaller value.
      if (ended - started >= 3000 || ended < started) DispatchPaintMessages();
      remaining -= piece;
      offset = 0;
    }
    // Flushed before the next pass begins; otherwise a later pass could replace data still in the
    // cache and the earlier one might not reach the disk.
    FlushStream(Stream);
    DispatchPaintMessages();
    bool cancel = false;
    if (PassCallback) PassCallback(PassData, pass, Passes, cancel);
    if (cancel) return false;
  }
  return true;
}

bool WipeFiles(TStrings* Files, Integer Passes, const TWipePassCallback& PassCallback, void* PassData,
               const TWipeFileCallback& FileCallback, void* FileData) {
  if (!Files || Files->Count() == 0) return false;
  TWaitCursorScope wait;
  std::vector<Byte> random(WipePatternSize);
  FillRandomPattern(random.data());
  const Integer count = Files->Count();
  bool cancel = false;
  for (Integer i = 0; i < count && !cancel; ++i) {
    String name = Files->Get(i);
    DWORD attrs = GetFileAttributesA(name.c_str());
    // Folders are skipped like missing files, and a skipped entry gets no callback, so the last
    // percentage reported can stay below 100.
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
    {
      // The inner block closes the file before the callback runs and before anyone tries to delete
      // it.
      TFileStream stream(name, fmOpenReadWrite | fmShareDenyNone);
      if (!WipeStream(&stream, random.data(), Passes, PassCallback, PassData)) return false;
    }
    if (FileCallback) FileCallback(FileData, name, Percent(i + 1, count), cancel);
  }
  return !cancel;
}

bool DeleteFileList(TStrings* Files, const TDeleteCallback& Callback, void* CallbackData) {
  if (!Files || Files->Count() == 0) return false;
  const Integer count = Files->Count();
  bool cancel = false;
  for (Integer i = 0; i < count && !cancel; ++i) {
    DeleteFileA(Files->Get(i).c_str());
    DispatchPaintMessages();
    if (Callback) Callback(CallbackData, Percent(i + 1, count), cancel);
  }
  // The result speaks of cancelling alone; a file that could not be deleted does not change it.
  return !cancel;
}

void ListFiles(const String& Mask, TStrings* List, bool FullPaths, bool WithExtensions, bool IncludeFolders) {
  if (!List) return;
  // Full paths are taken against the mask's own folder, without moving the
  // process's current folder.
  String folder = ExtractFilePath(Mask);
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(Mask.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IncludeFolders) continue;
    String name = data.cFileName;
    if (FullPaths) {
      char buf[MAX_PATH * 4];
      String joined = folder + name;
      DWORD n = GetFullPathNameA(joined.c_str(), sizeof(buf), buf, nullptr);
      // A path that cannot be resolved or does not fit the buffer leaves the bare name in the
      // list.
      if (n > 0 && n < sizeof(buf)) name = String(buf, n);
    }
    if (!WithExtensions) name = ChangeFileExt(name, "");
    List->Add(name);
  } while (FindNextFileA(h, &data));
  FindClose(h);
}

bool CopyFiles(const String& Folder, const String& Mask, const String& Destination) {
  TStringList files;
  ListFiles(JoinPath(Folder, Mask), &files, true, true, false);
  if (files.Count() == 0) return true;
  TShellFileOp op(nullptr);
  op.SetNoConfirmation(true);
  op.AddFiles(&files);
  return op.CopyTo(Destination);
}

void DeleteFiles(const String& Folder, const String& Mask, bool ToRecycleBin, bool Secure) {
  TWaitCursorScope wait;
  TStringList files;
  ListFiles(JoinPath(Folder, Mask), &files, true, true, false);
  if (files.Count() == 0) return;
  if (!Secure) {
    TShellFileOp op(nullptr);
    op.SetNoConfirmation(true);
    op.AddFiles(&files);
    if (ToRecycleBin)
      op.Recycle();
    else
      op.Delete();
    return;
  }
  if (ToRecycleBin) {
    Notice("", "No se puede hacer un borrado total y enviar los ficheros borrados a la papelera", 2);
    return;
  }
  // Nothing is deleted until the whole list has been wiped with zeros, 0xFF and the random block.
  // A file that cannot be opened raises out of here with all files still in place.
  if (!WipeFiles(&files, 3, nullptr, nullptr, nullptr, nullptr) || !DeleteFileList(&files, nullptr, nullptr))
    Notice("", Format("An error has occurred while deleting the following files:\r\r%s", JoinPath(Folder, Mask)), 2);
}
