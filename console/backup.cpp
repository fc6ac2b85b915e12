/*
 * Packs files into an archive of compressed blocks and unpacks them again. Backup expands the
 * masks, measures the files and writes a header, then a name, date and data for each file, and
 * closes with a zero name length. Restore walks the same sequence and chooses a target for each
 * entry. There is no index, so the reads must follow the order of the writes exactly. The methods
 * share FArchive, the volume now open, FContinue, which events can clear to stop the run, and
 * FErrorCode, which decides the result.
 */
#include "console/backup.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/ArchiveBlocks.h"
#include "Application.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

using ERunError = EArchiveDamage;

// Opens each part of file data, so it also stands at the very start of a continued volume. All
// four bytes are written, the closing zero included.
const char kSignature[4] = {'E', 'C', '2', '\0'};
// Stands where a path would. A path with a drive has its colon in second place, so the two can't
// be mixed up.
const char kFileList[] = "FILE:LIST";
const char kNextDisk[] = "NEXT:DISK";
// Room kept free below MaxSize for one more block and its length.
constexpr Integer kVolumeReserve = 16484;
// Stored names are paths; anything longer is not an archive we wrote.
constexpr Integer kMaxNameLength = 32767;
// Checked before the title's buffer is allocated, so that a damaged length can't ask for
// gigabytes.
constexpr Integer kMaxTitleLength = 65535;
constexpr Int64 kMaxFileListLength = 16 * 1024 * 1024;

bool GetAttributes(const String& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool FileExists(const String& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  return GetAttributes(path, d) && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  return GetAttributes(path, d) && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Int64 FileSize(const WIN32_FILE_ATTRIBUTE_DATA& d) {
  return static_cast<Int64>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

// Local time in DOS form, date in the high word and time in the low one: midnight on 1 January
// 2020 gives 0x50210000. From 2044 on the top bit is set and the Integer is negative, so dates
// have to be compared unsigned. -1 means the time could not be converted.
Integer PackedDate(const FILETIME& ft) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<Integer>((static_cast<uint32_t>(date) << 16) | time);
}

Integer FileAge(const String& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetAttributes(path, d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return PackedDate(d.ftLastWriteTime);
}

// Undoes PackedDate: the high word is the date, the low word the time. Only the last write time is
// set; creation and access times stay as they are.
bool FileSetDate(const String& path, Integer age) {
  FILETIME local, ft;
  auto packed = static_cast<uint32_t>(age);
  if (!DosDateTimeToFileTime(static_cast<WORD>(packed >> 16), static_cast<WORD>(packed & 0xFFFF), &local) ||
      !LocalFileTimeToFileTime(&local, &ft))
    return false;
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
  CloseHandle(h);
  return ok;
}

bool IsDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

// Keeps the closing delimiter, so FolderPart + NamePart is always the whole path: "c:\data\a.txt"
// gives "c:\data\" and "a.txt". A colon counts too, so "c:a.txt" gives "c:".
String FolderPart(const String& path) {
  size_t i = path.size();
  while (i > 0 && !IsDelimiter(path[i - 1])) --i;
  return path.substr(0, i);
}

String NamePart(const String& path) { return path.substr(FolderPart(path).size()); }

String FullPath(const String& path) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof(buf), buf, nullptr);
  // When the buffer is too small the call returns the size it needs, so n is then not a length to
  // copy and the path is returned as it came.
  return n > 0 && n < sizeof(buf) ? String(buf, n) : path;
}

// Creates missing parents first by calling itself: for "c:\a\b" it goes down to "c:", then makes
// "c:\a" and "c:\a\b". An empty path counts as present.
bool ForceDirectories(const String& dir) {
  String d = dir;
  while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  if (d.empty() || DirectoryExists(d)) return true;
  // A bare drive can't be created, and "c:" alone means its current folder, so the root is tested
  // and the recursion ends here.
  if (d.size() == 2 && d[1] == ':') return DirectoryExists(d + "\\");
  String parent = FolderPart(d);
  if (parent.size() < d.size() && !parent.empty() && !ForceDirectories(parent)) return false;
  // The second test accepts a folder that somebody else created in the meantime.
  return CreateDirectoryA(d.c_str(), nullptr) != 0 || DirectoryExists(d);
}

// Pads on the left and keeps the last three characters: 2 gives "002", 12 gives "012".
String ThreeDigits(Integer volume) {
  String s = "00" + IntToStr(volume);
  return s.substr(s.size() - 3);
}

// Swaps the archive's extension for the volume number: "d:\save.dat" with volume 2 becomes
// "d:\save.002".
String VolumePath(const String& archive, Integer volume) {
  return ChangeFileExt(archive, "." + ThreeDigits(volume));
}

int ZLevel(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clFastest: return 1;
    // Level 0 still wraps the data in a zlib stream, which is larger than its input. A full block
    // then doesn't fit its buffer and WriteFileData stores it raw.
    case TCompressionLevel::clNone: return 0;
    case TCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax: return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

// One complete zlib stream into at most `capacity` bytes; -1 when it doesn't
// fit, -2 on any other compressor result.
Integer Deflate(const Byte* in, Integer n, Byte* out, Integer capacity, int level) {
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return -2;
  zs.next_in = const_cast<Byte*>(in);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(capacity);
  int rc = deflate(&zs, Z_FINISH);
  // Read before deflateEnd, while the stream's state is still valid.
  Integer produced = static_cast<Integer>(zs.total_out);
  deflateEnd(&zs);
  if (rc == Z_STREAM_END) return produced;
  // With Z_FINISH these results mean that the output ran out before the stream was complete, not
  // that the compressor failed.
  if (rc == Z_OK || rc == Z_BUF_ERROR) return -1;
  return -2;
}

// Made empty by the system, so that no other run takes the name.
String NewTempFile(const char* Prefix) {
  char dir[MAX_PATH + 1], buf[MAX_PATH];
  if (GetTempPathA(sizeof(dir), dir) == 0 || GetTempFileNameA(dir, Prefix, 0, buf) == 0)
    throw ERunError{BACKUP_ERR_FILE_IDS};
  return buf;
}

// Turns the stream's exceptions into ERunError, the type that Backup catches and reports.
void WriteIdFile(const String& Path, const String& Ids) {
  try {
    TFileStream ids(Path, fmCreate);
    ids.WriteBuffer(Ids.data(), static_cast<Int64>(Ids.size()));
  } catch (const Exception&) {
    throw ERunError{BACKUP_ERR_FILE_IDS};
  }
}

bool ModeRestores(TRestoreMode Mode, const String& Target, Integer Date) {
  const Integer age = FileAge(Target);
  // FileAge also gives -1 for a file whose date can't be converted, so existence is asked again.
  const bool exists = age != -1 || FileExists(Target);
  // Unsigned, to keep dates from 2044 on in order. An age of -1 becomes the largest value and is
  // never older, so an existing file without a usable date is left alone by the two "newer" modes.
  const bool older = static_cast<uint32_t>(age) < static_cast<uint32_t>(Date);
  switch (Mode) {
    case rmAll: return true;
    case rmNoOverwrite: return !exists;
    case rmNewer: return !exists || older;
    case rmExisting: return exists;
    case rmExistingNewer: return exists && older;
  }
  return false;
}

// Matches the marker and exactly three digits, as in "NEXT:DISK002": 9 + 3 = 12 characters.
// WriteFileData builds it with ThreeDigits.
bool IsVolumeChange(const String& name) {
  return name.size() == 12 && name.compare(0, 9, kNextDisk) == 0 &&
         std::all_of(name.begin() + 9, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace
}  // namespace detail

using namespace detail;

TBackupFile::TBackupFile(TComponent* AOwner) : TComponent(AOwner) {}

TBackupFile::~TBackupFile() = default;

void TBackupFile::SetBackupMode(TBackupMode Value) {
  FBackupMode = Value;
  // An incremental run picks files by their archive attribute, so stored files must have it
  // cleared or the next run would take them again. Going back to bmAll leaves the flag on.
  if (Value == bmIncremental) FSetArchiveFlag = true;
}

String TBackupFile::ErrorText(Integer Error) {
  switch (Error) {
    case 1: return "Cannot read file";
    case 2: return "Overwriting file failed";
    case 3: return "Cannot read archive";
    case 4: return "Cannot write to archive";
    case 5: return "Invalid archive type";
    case 6: return "Compression error";
    case 7: return "Cannot create temporary file to save the file IDs";
  }
  return String();
}

void TBackupFile::ReportError(Integer Error) {
  String text = ErrorText(Error);
  // A handler replaces the message box altogether.
  if (OnError) {
    OnError(this, Error, text);
    return;
  }
  String title = Application != nullptr ? Application->GetTitle() : String();
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

// Called after each block so that windows stay alive and a cancel button can work. Code run from
// here may call this object in mid-run.
void TBackupFile::Pump() {
  if (Application != nullptr) Application->ProcessMessages();
}

void TBackupFile::Progress(const String& Name) {
  Integer percent = 0;
  // A file that grows after it was measured can push the quotient past 100, hence the clamp. With
  // a total of 0 the percentage stays 0.
  if (FTotalSize > 0) percent = static_cast<Integer>(std::clamp<Int64>(FProcessedBytes * 100 / FTotalSize, 0, 100));
  // FContinue goes by reference: a handler that clears it stops the run at the next check.
  if (OnProgress) OnProgress(this, Name, percent, FContinue);
}

// ---- file list ----

void TBackupFile::ExpandMask(const String& PathMask, bool SubFolders, const String& ArchivePath,
                             TStringList& Files) {
  // Two passes over the same folder: first the files that match the mask, then the subfolders,
  // each searched with the same mask.
  String folder = FolderPart(PathMask), mask = NamePart(PathMask);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(PathMask.c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      String name = fd.cFileName;
      // In a do-while loop, continue goes to the FindNextFileA test, so skipping an entry still
      // moves on.
      if (name == "." || name == ".." || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (FBackupMode == bmIncremental && !(fd.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE)) continue;
      String full = AnsiLowerCase(FullPath(folder + name));
      // The archive may lie in a folder being saved; it must not be packed into itself.
      if (AnsiSameText(full, ArchivePath)) continue;
      bool listed = false;
      // Masks can overlap, as "*.txt" and "*.*" do; a file found by both is stored once.
      for (Integer i = 0; i < Files.GetCount() && !listed; ++i) listed = AnsiSameText(Files[i], full);
      if (!listed) Files.Add(full);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  if (!SubFolders) return;
  // Every subfolder is searched, whether or not its name matches the mask.
  h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    String name = fd.cFileName;
    if (name == "." || name == ".." || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    // For "c:\data\*.txt" and a subfolder "Old" the next search is "c:\data\old\*.txt". Reparse
    // points were passed over above, so a junction that leads back up can't make this endless.
    ExpandMask(folder + AnsiLowerCase(name) + "\\" + mask, true, ArchivePath, Files);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

void TBackupFile::ExpandFileList(TStrings* Masks, const String& ArchivePath, TStringList& Files) {
  if (Masks == nullptr) return;
  String archive = FullPath(ArchivePath);
  for (Integer i = 0; i < Masks->GetCount(); ++i) {
    String mask = AnsiLowerCase(Masks->Get(i));
    bool sub = false;
    // Pos counts from 1 and gives 0 when nothing is found. In "c:\data\*.txt /s" it gives 15, so
    // the first 14 characters are kept and Trim drops the blank.
    int p = Pos("/s", mask);
    if (p > 0) {
      mask = Trim(mask.substr(0, static_cast<size_t>(p - 1)));
      sub = true;
    }
    if (!mask.empty()) ExpandMask(mask, sub, archive, Files);
  }
}

// ---- writing ----

void TBackupFile::WriteBytes(const void* Data, Integer Count) {
  if (Count <= 0) return;
  // A short write, as on a full disk, is an error like any other. FWrittenBytes counts on over all
  // volumes.
  if (!FArchive || FArchive->Write(Data, Count) != Count) throw ERunError{BACKUP_ERR_WRITE_ARCHIVE};
  FWrittenBytes += Count;
}

void TBackupFile::WriteInt(Integer Value) {
  Byte b[4];
  auto v = static_cast<uint32_t>(Value);
  // Lowest byte first, whatever the machine: -5 is written as FB FF FF FF. ReadInt puts the bytes
  // together in the same order.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(v >> (8 * i));
  WriteBytes(b, 4);
}

// Used by both writing and reading. A handler that leaves its argument alone means yes.
bool TBackupFile::AskDisk(Integer Volume) {
  bool cont = true;
  if (OnNeedDisk) {
    OnNeedDisk(this, static_cast<Word>(Volume), cont);
    return cont;
  }
  String text = Format("Please insert disk %s and click OK to continue.", {IntToStr(Volume)});
  String title = Application != nullptr ? Application->GetTitle() : String();
  return MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void TBackupFile::WriteFileData(TStream& Source, Int64& Remaining) {
  // Taken before the signature moves the position. It is true only on a continued volume, since
  // the first one begins with the header.
  bool freshVolume = FArchive->GetPosition() == 0;
  WriteBytes(kSignature, 4);
  std::vector<Byte> in(BACKUP_BLOCK_SIZE), out(BACKUP_BLOCK_SIZE);
  bool first = true;
  // A part that starts a volume takes at least one block, so a MaxSize
  // below one block still moves on.
  while (Remaining > 0 && FContinue &&
         (FMaxSize == 0 || (first && freshVolume) || FArchive->GetPosition() < Int64{FMaxSize} - kVolumeReserve)) {
    first = false;
    auto n = static_cast<Integer>(std::min<Int64>(Remaining, BACKUP_BLOCK_SIZE));
    if (Source.Read(in.data(), n) != n) throw ERunError{BACKUP_ERR_READ_FILE};
    Integer packed = Deflate(in.data(), n, out.data(), BACKUP_BLOCK_SIZE, ZLevel(FCompressionLevel));
    if (packed == -2) throw ERunError{BACKUP_ERR_COMPRESSION};
    if (packed >= 0) {
      // The sign of the length tells the reader how the block is kept: 60 means 60 compressed
      // bytes follow, -60 means 60 raw ones. A zlib stream is never empty, so a block can't be
      // taken for the end mark 0.
      WriteInt(packed);
      WriteBytes(out.data(), packed);
    } else {
      WriteInt(-n);
      WriteBytes(in.data(), n);
    }
    Remaining -= n;
    FProcessedBytes += n;
    Pump();
    Progress(FCurrentFile);
  }
  // Ends this part, not necessarily the file. An empty file consists of just the signature and
  // this zero.
  WriteInt(0);
  if (Remaining > 0 && FContinue) {
    // The marker goes where the next entry's name would be, as the last thing in the old volume.
    ++FVolume;
    String next = kNextDisk + ThreeDigits(FVolume);
    WriteInt(static_cast<Integer>(next.size()));
    WriteBytes(next.data(), static_cast<Integer>(next.size()));
    // Closed before the question, as the user may now take the disk out.
    FArchive.reset();
    if (!AskDisk(FVolume)) {
      FContinue = false;
      return;
    }
    try {
      FArchive = std::make_unique<TFileStream>(VolumePath(FArchivePath, FVolume), fmCreate);
    } catch (const Exception&) {
      throw ERunError{BACKUP_ERR_WRITE_ARCHIVE};
    }
  }
}

void TBackupFile::StartRun(const String& ArchivePath) {
  FErrorCode = 0;
  FContinue = true;
  FFilesProcessed = 0;
  FTotalSize = 0;
  FFileCount = 0;
  FProcessedBytes = 0;
  FWrittenBytes = 0;
  FCurrentFile.clear();
  FArchivePath = ArchivePath;
  FBusy = true;
}

void TBackupFile::WriteText(const String& Text) {
  WriteInt(static_cast<Integer>(Text.size()));
  WriteBytes(Text.data(), static_cast<Integer>(Text.size()));
}

String TBackupFile::MeasureFiles(const TStringList& Files) {
  String ids;
  for (Integer i = 0; i < Files.GetCount(); ++i) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    // A file that vanished since the search adds nothing to the total or the list.
    if (!GetAttributes(Files[i], d)) continue;
    FTotalSize += FileSize(d);
    if (FSaveFileID)
      ids += Files[i] + "\t" + IntToStr(PackedDate(d.ftLastWriteTime)) + "=" + IntToStr(FileSize(d)) + "\r\n";
  }
  return ids;
}

void TBackupFile::CreateArchive(const String& ArchivePath) {
  try {
    FArchive = std::make_unique<TFileStream>(ArchivePath, fmCreate);
  } catch (const Exception&) {
    throw ERunError{BACKUP_ERR_WRITE_ARCHIVE};
  }
  // The header is written once and not corrected later, so the total and the file count must be
  // final before this call.
  WriteText(FBackupTitle);
  WriteInt(static_cast<Integer>(FTotalSize));
  WriteInt(FFileCount);
}

bool TBackupFile::WriteStoredFile(const String& Path, bool IsList) {
  FCurrentFile = Path;
  WriteText(IsList ? String(kFileList) : Path);
  std::unique_ptr<TFileStream> source;
  try {
    source = std::make_unique<TFileStream>(Path, fmOpenRead | fmShareDenyNone);
  } catch (const Exception&) {
    throw ERunError{BACKUP_ERR_READ_FILE};
  }
  WriteInt(FileAge(Path));
  Int64 remaining = source->GetSize();
  // Runs at least once, so that an empty file gets its data part too. Each further round continues
  // in the volume that WriteFileData has just opened.
  do {
    WriteFileData(*source, remaining);
  } while (remaining > 0 && FContinue);
  // Bytes are left over only when the run was stopped; such a file is not counted and keeps its
  // archive attribute.
  if (remaining > 0) return false;
  if (IsList) return true;
  ++FFilesProcessed;
  // The file is closed before its attributes are changed.
  source.reset();
  if (FSetArchiveFlag) {
    DWORD attr = GetFileAttributesA(Path.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(Path.c_str(), attr & ~DWORD{FILE_ATTRIBUTE_ARCHIVE});
  }
  return true;
}

bool TBackupFile::WriteStoredFiles(const TStringList& Files, bool ListFirst) {
  for (Integer i = 0; i < Files.GetCount(); ++i) {
    if (!FContinue) return false;
    // A file gone since the list was made is left out.
    if (FileExists(Files[i]) && !WriteStoredFile(Files[i], ListFirst && i == 0)) return false;
  }
  return true;
}

bool TBackupFile::EndRun(bool Completed) {
  FArchive.reset();
  if (OnProgress) OnProgress(this, FCurrentFile, 100, FContinue);
  // Cleared before the error is reported, so that an OnError handler finds the object idle.
  FBusy = false;
  if (FErrorCode != 0) ReportError(FErrorCode);
  return Completed && FErrorCode == 0;
}

bool TBackupFile::Backup(TStrings* FileMasks, const String& ArchivePath) {
  StartRun(ArchivePath);
  // The first volume keeps the archive's own name; the first change makes this 2 and opens ".002".
  FVolume = 1;
  TStringList files;
  ExpandFileList(FileMasks, ArchivePath, files);
  Progress(String());
  // Counted before the identity list is inserted, so the header's count covers the user's files
  // only.
  FFileCount = files.GetCount();

  bool completed = false;
  String idFile;
  try {
    const String ids = MeasureFiles(files);
    if (FSaveFileID) {
      // Assigned before anything is written, so the file is deleted below even when writing it
      // fails.
      idFile = NewTempFile("FID");
      WriteIdFile(idFile, ids);
      files.Insert(0, idFile);
      // The list's blocks count towards FProcessedBytes, so the total must include them.
      FTotalSize += static_cast<Int64>(ids.size());
    }
    CreateArchive(ArchivePath);
    if (WriteStoredFiles(files, !idFile.empty()) && FContinue) {
      // A name length of 0 ends the archive. A stopped run doesn't write it.
      WriteInt(0);
      completed = true;
    }
  } catch (const ERunError& e) {
    FErrorCode = e.Code;
    FContinue = false;
  }
  if (!idFile.empty()) DeleteFileA(idFile.c_str());
  return EndRun(completed);
}

// ---- reading ----

void TBackupFile::ReadExact(void* Data, Integer Count) {
  if (Count <= 0) return;
  if (!FArchive) throw EReadError("Stream read error");
  FArchive->ReadBuffer(Data, Count);
}

Integer TBackupFile::ReadInt() {
  Byte b[4];
  ReadExact(b, 4);
  return static_cast<Integer>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void TBackupFile::ReadFileData(TStream* Target) {
  if (!FArchive) throw EReadError("Stream read error");
  bool toFile = dynamic_cast<TFileStream*>(Target) != nullptr;
  TArchiveReadHooks hooks;
  hooks.Continue = [this] { return FContinue; };
  hooks.BlockDone = [this, toFile](Integer produced) {
    Pump();
    // Data that is read over or goes to a string stream moves no progress, but messages are still
    // handled.
    if (toFile) {
      FProcessedBytes += produced;
      Progress(FCurrentFile);
    }
  };
  // Handed over by address. FReadLimit is -1 except while GetArchiveInfo reads the file list.
  hooks.Limit = &FReadLimit;
  ReadArchiveFileData(*FArchive, Target, hooks);
}

bool TBackupFile::SafeTarget(const String& Folder, const String& Name, String& Target) const {
  if (Name.empty()) return false;
  if (Folder.empty()) {
    // No folder: the stored full path is the target.
    Target = Name;
    return true;
  }
  // Dropping three characters removes "c:\". With folder "d:\out\", "c:\data\a.txt" goes to
  // "d:\out\data\a.txt" with full paths and to "d:\out\a.txt" without.
  String rel = FRestoreFullPath ? (Name.size() > 3 ? Name.substr(3) : String()) : NamePart(Name);
  // The name stays inside the target folder: no drive, no root, no "..".
  if (rel.empty() || rel[0] == '\\' || rel[0] == '/' || rel.find(':') != String::npos) return false;
  size_t start = 0;
  // The <= lets a name that ends in a delimiter reach one more, empty part. That is refused, as it
  // names a folder and not a file.
  while (start <= rel.size()) {
    size_t end = rel.find_first_of("\\/", start);
    if (end == String::npos) end = rel.size();
    String part = rel.substr(start, end - start);
    if (part == ".." || (end == rel.size() && (part.empty() || part == "."))) return false;
    start = end + 1;
  }
  std::replace(rel.begin(), rel.end(), '/', '\\');
  Target = Folder + rel;
  return true;
}

String TBackupFile::ReadHeader() {
  Integer titleLen = ReadInt();
  if (titleLen < 0 || titleLen > kMaxTitleLength) throw EReadError("");
  String title(static_cast<size_t>(titleLen), '\0');
  ReadExact(title.data(), titleLen);
  // Read as unsigned: a total of 3,000,000,000 is stored as -1,294,967,296 and comes back right.
  FTotalSize = static_cast<uint32_t>(ReadInt());
  FFileCount = ReadInt();
  return title;
}

void TBackupFile::StopWith(Integer Error) {
  if (FErrorCode == 0) FErrorCode = Error;
  FContinue = false;
}

bool TBackupFile::ReadEntryName(String& Name) {
  Integer length = 0;
  // A negative length is a filler entry: passed over.
  do {
    length = ReadInt();
  } while (length < 0);
  // The regular end of the archive: false with no error set, unlike the oversized length below.
  if (length == 0) return false;
  if (length > kMaxNameLength) {
    FErrorCode = BACKUP_ERR_READ_ARCHIVE;
    return false;
  }
  Name.assign(static_cast<size_t>(length), '\0');
  ReadExact(Name.data(), length);
  return true;
}

bool TBackupFile::OpenNextVolume(Integer Volume) {
  FArchive.reset();
  const String path = VolumePath(FArchivePath, Volume);
  bool cont = true;
  // Asks again until the volume's file is there or the user gives up.
  do {
    cont = AskDisk(Volume);
  } while (cont && !FileExists(path));
  if (!cont) {
    // Giving up sets no error code; Restore returns false because FContinue is off.
    FContinue = false;
    return false;
  }
  try {
    FArchive = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    FErrorCode = BACKUP_ERR_READ_ARCHIVE;
    return false;
  }
  return true;
}

void TBackupFile::ChooseTarget(const String& Folder, const String& Name, TRestoreEntry& Entry) {
  // The date follows the name in every entry, so it is read even when the entry will be skipped.
  Entry.Date = ReadInt();
  Entry.Writing = false;
  const bool isList = Name == kFileList;
  // An unsafe name keeps the last target: the entry is read over.
  const bool safe = isList || SafeTarget(Folder, Name, Entry.Target);
  if (isList) Entry.Target.clear();
  FCurrentFile = Entry.Target;
  if (isList) return;
  if (!safe) {
    // The run goes on with the other entries, but the code makes Restore return false at its end.
    if (FErrorCode == 0) FErrorCode = BACKUP_ERR_READ_FILE;
    return;
  }
  Entry.Writing = ModeRestores(FRestoreMode, Entry.Target, Entry.Date);
  // The handler may change both the target and the decision, so FCurrentFile is set again
  // afterwards.
  if (OnRestoreFile) OnRestoreFile(this, Entry.Target, Entry.Date, Entry.Writing);
  FCurrentFile = Entry.Target;
  if (!Entry.Writing) return;
  ForceDirectories(FolderPart(Entry.Target));
  if (!DirectoryExists(FolderPart(Entry.Target))) {
    // Reported rather than skipped in silence: the file is not restored.
    if (FErrorCode == 0) FErrorCode = BACKUP_ERR_READ_FILE;
    Entry.Writing = false;
  }
}

void TBackupFile::ReadOver() {
  try {
    ReadFileData(nullptr);
  } catch (const ERunError& e) {
    StopWith(e.Code);
  }
}

void TBackupFile::RestoreData(const TRestoreEntry& Entry, bool Continued) {
  // Skipped data must still be read, or the next name would be looked for in the middle of it.
  if (!Entry.Writing) return ReadOver();
  try {
    {
      // A continued file is opened as it stands and added to at its end; fmCreate would throw away
      // the part from the earlier volume.
      TFileStream out(Entry.Target, Continued ? Word(fmOpenReadWrite | fmShareDenyWrite) : fmCreate);
      if (Continued) out.Seek(0, soEnd);
      ReadFileData(&out);
    }
    // Counted with its first part only, so a file spread over three volumes counts once.
    if (!Continued) ++FFilesProcessed;
    // Comes after the inner block has closed the file, so that no later write changes the date
    // again.
    FileSetDate(Entry.Target, Entry.Date);
  } catch (const ERunError& e) {
    StopWith(e.Code);
  } catch (const EArchiveFormat&) {
    // Caught ahead of Exception so that it leaves Restore instead of becoming a read error of this
    // one file.
    throw;
  } catch (const Exception&) {
    StopWith(BACKUP_ERR_READ_FILE);
  }
}

bool TBackupFile::Restore(const String& ArchivePath, const String& TargetFolder) {
  if (!FileExists(ArchivePath)) return false;
  StartRun(ArchivePath);
  // Also covers exceptions that pass through Restore, such as a read error inside a name. After
  // EndRun it repeats what is already done.
  TScopeExit idle([this] {
    FArchive.reset();
    FBusy = false;
  });
  try {
    FArchive = std::make_unique<TFileStream>(ArchivePath, fmOpenRead | fmShareDenyWrite);
    ReadHeader();
  } catch (const Exception&) {
    throw Exception("Cannot read archive");
  }

  String folder = TargetFolder;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // A file's data may go on in the next volume: its entry stays for it.
  TRestoreEntry entry;
  String name;
  while (FContinue && ReadEntryName(name)) {
    const bool nextVolume = IsVolumeChange(name);
    // Takes the digits after the nine marker characters: "NEXT:DISK002" opens volume 2.
    if (nextVolume && !OpenNextVolume(StrToInt(name.substr(9)))) break;
    // A continued volume starts straight with file data, without name or date; ChooseTarget would
    // take the signature for a date.
    if (!nextVolume) ChooseTarget(folder, name, entry);
    RestoreData(entry, nextVolume);
  }
  return EndRun(FErrorCode == 0 && FContinue);
}

void TBackupFile::GetArchiveInfo(const String& ArchivePath, TStrings* FileList, String& Title) {
  Title.clear();
  FTotalSize = 0;
  FFileCount = 0;
  if (!FileExists(ArchivePath)) return;
  try {
    FArchive = std::make_unique<TFileStream>(ArchivePath, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    ReportError(BACKUP_ERR_READ_ARCHIVE);
    return;
  }
  // StartRun isn't called here, and an earlier stopped run may have left this false, which would
  // cut the reading short.
  FContinue = true;
  try {
    Title = ReadHeader();
    // Only the first entry is looked at, since Backup puts the identity list ahead of all files.
    Integer nameLen = ReadInt();
    if (nameLen > 0 && nameLen <= kMaxNameLength) {
      String name(static_cast<size_t>(nameLen), '\0');
      ReadExact(name.data(), nameLen);
      if (name == kFileList && FileList != nullptr) {
        // Steps over the entry's date to reach its data.
        ReadInt();
        TStringStream text;
        // One line per file: far below this for any archive we wrote.
        FReadLimit = kMaxFileListLength;
        // Lifts the limit even when reading throws; otherwise it would still hold in a later
        // Restore.
        TScopeExit noLimit([this] { FReadLimit = -1; });
        ReadFileData(&text);
        FileList->SetText(text.DataString());
      }
    }
  } catch (...) {
    FArchive.reset();
    ReportError(BACKUP_ERR_ARCHIVE_TYPE);
    return;
  }
  FArchive.reset();
}
