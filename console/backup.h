#pragma once
// The backup archive component: writes a list of files into one archive of
// independently compressed blocks, over several volumes when asked, and
// restores them from it.
#include <functional>
#include <memory>

#include "console/ArchiveBlocks.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TStream;
class TFileStream;

enum TBackupMode { bmAll, bmIncremental };
// Scoped: the colour constants clNone and clDefault share the names.
enum class TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

using TBackupProgressEvent =
    std::function<void(TObject* Sender, const String& Filename, Integer Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TObject* Sender, Word DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TObject* Sender, String& Filename, Integer FA, bool& DoRestore)>;
using TBackupErrorEvent = std::function<void(TObject* Sender, Integer Error, const String& ErrString)>;

class TBackupFile : public TComponent {
 public:
  explicit TBackupFile(TComponent* AOwner);
  ~TBackupFile() override;

  String GetVersion() const { return "3.00"; }
  void SetVersion(const String&) {}
  String GetBackupTitle() const { return FBackupTitle; }
  void SetBackupTitle(const String& Value) { FBackupTitle = Value; }
  TBackupMode GetBackupMode() const { return FBackupMode; }
  void SetBackupMode(TBackupMode Value);
  TCompressionLevel GetCompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(TCompressionLevel Value) { FCompressionLevel = Value; }
  TRestoreMode GetRestoreMode() const { return FRestoreMode; }
  void SetRestoreMode(TRestoreMode Value) { FRestoreMode = Value; }
  Integer GetMaxSize() const { return FMaxSize; }
  void SetMaxSize(Integer Value) { FMaxSize = Value; }
  bool GetSetArchiveFlag() const { return FSetArchiveFlag; }
  void SetSetArchiveFlag(bool Value) { FSetArchiveFlag = Value; }
  bool GetRestoreFullPath() const { return FRestoreFullPath; }
  void SetRestoreFullPath(bool Value) { FRestoreFullPath = Value; }
  bool GetSaveFileID() const { return FSaveFileID; }
  void SetSaveFileID(bool Value) { FSaveFileID = Value; }

  TBackupProgressEvent OnProgress;
  TNeedDiskEvent OnNeedDisk;
  TRestoreFileEvent OnRestoreFile;
  TBackupErrorEvent OnError;

  // Writes the files of the list ("mask" or "mask /s") into
  // the archive; true when it was completed.
  bool Backup(TStrings* FileMasks, const String& ArchivePath);
  // True when every file was restored without error.
  bool Restore(const String& ArchivePath, const String& TargetFolder);
  // The header's title and values, and the identity list when there is one.
  void GetArchiveInfo(const String& ArchivePath, TStrings* FileList, String& Title);
  // The error's text, through OnError or a message box.
  void ReportError(Integer Error);
  static String ErrorText(Integer Error);

  bool GetBusy() const { return FBusy; }
  Integer GetErrorCode() const { return FErrorCode; }
  Integer GetFilesProcessed() const { return FFilesProcessed; }
  Int64 GetTotalSize() const { return FTotalSize; }
  Integer GetFileCount() const { return FFileCount; }
  Int64 GetProcessedBytes() const { return FProcessedBytes; }
  Int64 GetWrittenBytes() const { return FWrittenBytes; }
  String GetCurrentFile() const { return FCurrentFile; }

 private:
  // Where a stored file's data goes and whether it is written; a file that
  // goes on in the next volume keeps it.
  struct TRestoreEntry {
    String Target;
    Integer Date = 0;
    bool Writing = false;
  };

  // Clears the counters and the error of the last run and marks the object busy.
  void StartRun(const String& ArchivePath);
  // Closes the archive, reports the end and the error; true when Completed without error.
  bool EndRun(bool Completed);
  // The first error stays the run's.
  void StopWith(Integer Error);
  void ExpandFileList(TStrings* Masks, const String& ArchivePath, TStringList& Files);
  void ExpandMask(const String& PathMask, bool SubFolders, const String& ArchivePath, TStringList& Files);
  // Adds the files' sizes to the total; answers the identity list (name, date and size a line) when one is kept.
  String MeasureFiles(const TStringList& Files);
  void CreateArchive(const String& ArchivePath);
  // False when the run stopped before the last file; the list's first file is the identity list when ListFirst.
  bool WriteStoredFiles(const TStringList& Files, bool ListFirst);
  bool WriteStoredFile(const String& Path, bool IsList);
  void WriteInt(Integer Value);
  void WriteText(const String& Text);
  void WriteBytes(const void* Data, Integer Count);
  void WriteFileData(TStream& Source, Int64& Remaining);
  bool AskDisk(Integer Volume);
  void Progress(const String& Name);
  void Pump();
  // The title; the total size and the file count go to their counters.
  String ReadHeader();
  // False at the archive's end or at a name no archive of ours holds.
  bool ReadEntryName(String& Name);
  bool OpenNextVolume(Integer Volume);
  void ChooseTarget(const String& Folder, const String& Name, TRestoreEntry& Entry);
  // The entry's data into its target (appended when Continued from the last volume), or read over.
  void RestoreData(const TRestoreEntry& Entry, bool Continued);
  void ReadOver();
  // Reads one file data part; Target is null when the data is read over.
  void ReadFileData(TStream* Target);
  Integer ReadInt();
  void ReadExact(void* Data, Integer Count);
  bool SafeTarget(const String& Folder, const String& Name, String& Target) const;

  String FBackupTitle;
  TBackupMode FBackupMode = bmAll;
  TCompressionLevel FCompressionLevel = TCompressionLevel::clMax;
  TRestoreMode FRestoreMode = rmAll;
  Integer FMaxSize = 0;
  bool FSetArchiveFlag = false;
  bool FRestoreFullPath = false;
  bool FSaveFileID = false;

  bool FBusy = false;
  bool FContinue = true;
  Integer FErrorCode = 0;
  Integer FFilesProcessed = 0;
  Int64 FTotalSize = 0;
  Integer FFileCount = 0;
  Int64 FProcessedBytes = 0;
  Int64 FWrittenBytes = 0;
  String FCurrentFile;

  // Bytes reads of file data may still produce (-1: no limit).
  Int64 FReadLimit = -1;
  String FArchivePath;
  Integer FVolume = 1;
  std::unique_ptr<TFileStream> FArchive;
};
