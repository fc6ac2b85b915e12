// The configuration's file: names, cipher key, load and save.
#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/server/Configuration.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

constexpr size_t MaxLogText = 255;

// Removes a half-written temporary file unless the write went through.
struct TTempFileGuard {
  TEngineFile& File;
  bool Done = false;
  ~TTempFileGuard() {
    if (Done) return;
    try {
      File.Close();
      if (File.Exists()) File.Delete();
    } catch (...) {
      // The failure being reported matters more than the leftover.
    }
  }
};

}  // namespace
}  // namespace detail

void TConfiguration::SetFileName(const String& configuredName) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  String name = Trim(configuredName);
  if (name.empty()) {
    name = AppendPathDelimiter(GetCurrentDir()) + DefaultConfigFileName + ".scf";
  } else if (!SameText(ExtractFileExt(name), ".scf")) {
    name += ".scf";
  }
  FFileName = name;
}

String TConfiguration::GetFileName() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return FFileName;
}

String TConfiguration::GetBackupFileName() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return ChangeTableFileExt(FFileName, ".scf", ".scb");
}

String TConfiguration::GetTempFileName() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return FFileName + ".tmp";
}

String TConfiguration::GetBadFileName() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return FFileName + ".bad";
}

void TConfiguration::BuildCipher() {
  ConfigKey = MD5DigestOfString(ConfigPassword);
  CipherContext = FEngine.InitCrypto(ConfigKey.data(), Integer(ConfigKey.size()));
}

void TConfiguration::SetConfigPassword(const String& password) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  const String wanted = password.empty() ? String(DefaultEncryptionPassword) : password.substr(0, 255);
  if (SameText(wanted, ConfigPassword)) return;
  ConfigPassword = wanted;
  BuildCipher();
}

String TConfiguration::GetConfigPassword() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return ConfigPassword;
}

TMD5Digest TConfiguration::GetConfigKey() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return ConfigKey;
}

bool TConfiguration::GetChanged() const {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  return Changed;
}

void TConfiguration::SetFileFactory(TConfigFileFactory factory) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  FFileFactory = std::move(factory);
}

void TConfiguration::Log(const String& message) const {
  if (FLog) FLog(ConfigLogError, ConfigLogEventType, message.substr(0, detail::MaxLogText));
}

std::unique_ptr<TEngineFile> TConfiguration::NewFile(const String& name) const {
  std::unique_ptr<TEngineFile> file = FFileFactory ? FFileFactory() : std::make_unique<TEngineFile>();
  file->FileName = name;
  return file;
}

std::vector<Byte> TConfiguration::ReadWholeFile(const String& name) const {
  std::unique_ptr<TEngineFile> file = NewFile(name);
  TFileOpenOptions options = file->GetOpenOptions();
  options.ReadOnly = true;
  file->SetOpenOptions(options);
  file->Open();
  const Int64 size = file->GetSize();
  if (size < 0 || size_t(size) > MaxConfigBodySize) throw EConfigFileCorrupt("Configuration file is too large");
  std::vector<Byte> bytes(static_cast<size_t>(size));
  if (size > 0) file->ReadAt(0, bytes.data(), Integer(size));
  file->Close();
  return bytes;
}

bool TConfiguration::TryLoadFile(const String& name, std::vector<Byte>* bytes) {
  try {
    std::vector<Byte> read = ReadWholeFile(name);
    Apply(DecodeConfigFile(FEngine, CipherContext, read));
    if (bytes != nullptr) *bytes = std::move(read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TConfiguration::LoadFromFile() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  const String fileName = FFileName;
  // A save interrupted between its two renames left only the finished temporary file.
  if (!NewFile(fileName)->Exists()) {
    std::unique_ptr<TEngineFile> temp = NewFile(GetTempFileName());
    if (temp->Exists()) {
      try {
        temp->Rename(fileName);
      } catch (const std::exception&) {
        // Then the file counts as missing.
      }
    }
  }
  if (!NewFile(fileName)->Exists()) {
    ClearAll();
    SetDefaults();
    Changed = false;
    return;
  }
  if (TryLoadFile(fileName, nullptr)) {
    Changed = false;
    return;
  }

  // Keep the unusable file aside so that the next save does not copy it over a good backup.
  try {
    std::unique_ptr<TEngineFile> bad = NewFile(GetBadFileName());
    if (bad->Exists()) bad->Delete();
    NewFile(fileName)->Rename(GetBadFileName());
  } catch (const std::exception&) {
    // Still try the copy; a save then writes over the bad file.
  }
  std::vector<Byte> backup;
  const String backupName = GetBackupFileName();
  if (NewFile(backupName)->Exists() && TryLoadFile(backupName, &backup)) {
    Log(ConfigBackupUsedMessage);
    // The file itself comes back from the copy, or the next start would find none.
    try {
      if (!NewFile(fileName)->Exists()) {
        WriteTempFile(backup);
        NewFile(GetTempFileName())->Rename(fileName);
      }
    } catch (const std::exception&) {
      // The copy stays the only good file; the next save writes the file again.
    }
    Changed = false;
    return;
  }
  Log(ConfigCorruptMessage);
  ClearAll();
  SetDefaults();
  Changed = false;
}

void TConfiguration::WriteTempFile(const std::vector<Byte>& bytes) {
  std::unique_ptr<TEngineFile> temp = NewFile(GetTempFileName());
  detail::TTempFileGuard tempGuard{*temp};
  temp->CreateFile();
  temp->Write(bytes.data(), Integer(bytes.size()));
  temp->Flush();
  temp->Close();
  // A finished file stays even when a later rename fails: a start that finds no
  // configuration file takes it up.
  tempGuard.Done = true;
}

void TConfiguration::ReplaceFile(const std::vector<Byte>& bytes) {
  WriteTempFile(bytes);
  std::unique_ptr<TEngineFile> current = NewFile(FFileName);
  if (current->Exists()) {
    std::unique_ptr<TEngineFile> backup = NewFile(GetBackupFileName());
    if (backup->Exists()) backup->Delete();
    current->Rename(GetBackupFileName());
  }
  NewFile(GetTempFileName())->Rename(FFileName);
}

void TConfiguration::SaveToFileNow() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  Changed = true;
  SaveToFile();
}

void TConfiguration::SaveToFile() {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  if (!Changed) return;
  try {
    ReplaceFile(EncodeConfigFile(FEngine, CipherContext, Snapshot()));
  } catch (const std::exception& e) {
    const String message = (String(ConfigSaveFailedMessage) + e.what()).substr(0, detail::MaxLogText);
    Log(message);
    throw EConfigSaveError(message);
  }
}

void TConfiguration::Save() {
  Changed = true;
  SaveToFile();
}
