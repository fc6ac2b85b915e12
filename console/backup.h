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
  // Clears the counters and the error of the last run and marks the object busy.
  void StartRun(const String& ArchivePath);
  void ExpandFileList(TStrings* Masks, const String& ArchivePath, TStringList& Files);
  void ExpandMask(const String& PathMask, bool SubFolders, const String& ArchivePath, TStringList& Files);
  void WriteInt(Integer Value);
  void WriteBytes(const void* Data, Integer Count);
  void WriteFileData(TStream& Source, Int64& Remaining);
  bool AskDisk(Integer Volume);
  void Progress(const String& Name);
  void Pump();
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
