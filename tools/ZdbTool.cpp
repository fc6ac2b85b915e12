// zdbtool: looks into a database folder without opening it for writing.
//   zdbtool FOLDER tables | lockfile | info TABLE
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/DataFileFormat.h"
#include "engine/core/LockFile.h"
#include "engine/core/SysWrappers.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

bool ReadFile(const String& name, std::vector<Byte>& bytes, size_t limit) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return false;
  const int64_t size = f.GetSize();
  if (size < 0) return false;
  bytes.resize(size_t(std::min<int64_t>(size, int64_t(limit))));
  return f.ReadAt(0, bytes.data(), bytes.size()) == int64_t(bytes.size());
}

int Fail(const char* text, const String& what) {
  std::fprintf(stderr, "zdbtool: %s: %s\n", text, what.c_str());
  return 1;
}

int Tables(const String& folder) {
  TStringList names;
  ListDiskFiles(names, folder + "*.dat", false);
  for (Integer i = 0; i < names.Count(); ++i) std::printf("%s\n", names[i].c_str());
  return 0;
}

int LockFileList(const String& folder) {
  std::vector<Byte> bytes;
  if (!ReadFile(folder + "zdb.lck", bytes, 8 + 4096 * 256)) return Fail("no lock file", folder + "zdb.lck");
  Cardinal counter = 0;
  std::vector<String> names;
  if (!ParseLockFileList(bytes.data(), bytes.size(), counter, names))
    return Fail("corrupt lock file", folder + "zdb.lck");
  std::printf("counter %u\n", counter);
  for (size_t i = 0; i < names.size(); ++i) std::printf("%4zu %s\n", i + 1, names[i].c_str());
  return 0;
}

int Info(const String& folder, const String& table) {
  std::vector<Byte> bytes;
  const String name = folder + table + ".dat";
  if (!ReadFile(name, bytes, size_t(TableHeaderSize) + size_t(FieldDescSize) * MaxTableFieldCount))
    return Fail("cannot read", name);
  if (bytes.size() < size_t(TableHeaderSize)) return Fail("corrupt table header", name);
  TDataHeader header(bytes.data());
  try {
    CheckDataHeader(header, TEngineErrorContext{.Table = table});
  } catch (const std::exception& e) {
    return Fail(e.what(), name);
  }
  const Integer fields = header.GetFieldCount();
  std::printf("version %u  changes %d  records %d  physical %d  record length %u\n", header.GetVersion(),
              header.GetChangeCount(), header.GetRecordCount(), header.GetNextRecord() - 1, header.GetRecordLength());
  std::printf("last RecordID %d  last autoinc %d  BLOB fields %u  encrypted %d  description \"%s\"\n",
              header.GetLastRecordID(), header.GetLastAutoInc(), header.GetBlobFieldCount(),
              header.GetEncrypted() ? 1 : 0, header.GetDescription().c_str());
  if (header.GetEncrypted()) return 0;
  if (bytes.size() < size_t(TableHeaderSize) + size_t(FieldDescSize) * fields) return Fail("corrupt descriptors", name);
  for (const TFieldDesc& f : DecodeFieldDescriptors(bytes.data() + TableHeaderSize, fields))
    std::printf("%4d %s\n", f.FieldNo, f.FieldName.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zdbtool FOLDER tables | lockfile | info TABLE\n");
    return 2;
  }
  Engine()->Activate("zdb.lck");
  String folder = argv[1];
  if (!OsDirectoryExists(folder)) return Fail("no such folder", folder);
  folder = IncludeTrailingPathDelimiter(folder);
  const String command = argv[2];
  if (command == "tables") return Tables(folder);
  if (command == "lockfile") return LockFileList(folder);
  if (command == "info" && argc >= 4) return Info(folder, argv[3]);
  std::fprintf(stderr, "usage: zdbtool FOLDER tables | lockfile | info TABLE\n");
  return 2;
}
