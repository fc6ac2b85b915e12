#include "tools/ZdbToolCommands.h"

#include <algorithm>

#include "engine/core/BlobFileFormat.h"
#include "engine/core/DataEngine.h"
#include "engine/core/DataFileFormat.h"
#include "engine/core/IndexFileFormat.h"
#include "engine/core/LockFile.h"
#include "engine/core/SysWrappers.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* Usage = "usage: zdbtool FOLDER tables | lockfile | info TABLE\n";

bool ReadFile(const String& name, std::vector<Byte>& bytes, size_t limit) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return false;
  const int64_t size = f.GetSize();
  if (size < 0) return false;
  bytes.resize(size_t(std::min<int64_t>(size, int64_t(limit))));
  return f.ReadAt(0, bytes.data(), bytes.size()) == int64_t(bytes.size());
}

struct TTool {
  std::FILE* Out;
  std::FILE* Err;

  int Fail(const char* text, const String& what) {
    std::fprintf(Err, "zdbtool: %s: %s\n", text, what.c_str());
    return 1;
  }

  int Tables(const String& folder) {
    TStringList names;
    ListDiskFiles(names, folder + "*.dat", false);
    for (Integer i = 0; i < names.Count(); ++i) std::fprintf(Out, "%s\n", names[i].c_str());
    return 0;
  }

  int LockFileList(const String& folder) {
    std::vector<Byte> bytes;
    if (!ReadFile(folder + "zdb.lck", bytes, 8 + 4096 * 256)) return Fail("no lock file", folder + "zdb.lck");
    Cardinal counter = 0;
    std::vector<String> names;
    if (!ParseLockFileList(bytes.data(), bytes.size(), counter, names))
      return Fail("corrupt lock file", folder + "zdb.lck");
    std::fprintf(Out, "counter %u\n", counter);
    for (size_t i = 0; i < names.size(); ++i) std::fprintf(Out, "%4zu %s\n", i + 1, names[i].c_str());
    return 0;
  }

  // A header's stamp, with the engine's message when it is wrong.
  bool Stamped(const std::vector<Byte>& bytes, const String& table, const String& name, int& result) {
    if (bytes.size() < size_t(TableHeaderSize)) {
      result = Fail("corrupt table header", name);
      return false;
    }
    try {
      CheckTableHeaderStamp(bytes.data(), TEngineErrorContext{.Table = table});
    } catch (const std::exception& e) {
      result = Fail(e.what(), name);
      return false;
    }
    return true;
  }

  int Info(const String& folder, const String& table) {
    std::vector<Byte> bytes;
    const String name = folder + table + ".dat";
    if (!ReadFile(name, bytes, size_t(TableHeaderSize) + size_t(FieldDescSize) * MaxTableFieldCount))
      return Fail("cannot read", name);
    int result = 0;
    if (!Stamped(bytes, table, name, result)) return result;
    TDataHeader header(bytes.data());
    try {
      CheckDataHeader(header, TEngineErrorContext{.Table = table});
    } catch (const std::exception& e) {
      return Fail(e.what(), name);
    }
    const Integer fields = header.GetFieldCount();
    std::fprintf(Out, "data: version %u  changes %d  records %d  physical %d  free head %d  record length %u\n",
                 header.GetVersion(), header.GetChangeCount(), header.GetRecordCount(), header.GetNextRecord() - 1,
                 header.GetFreeHead(), header.GetRecordLength());
    std::fprintf(Out, "counters: last RecordID %d  last autoinc %d  last BLOB id %d\n", header.GetLastRecordID(),
                 header.GetLastAutoInc(), header.GetLastBlobId());
    std::fprintf(Out, "locale %u  user version %u.%u  encrypted %d  description \"%s\"\n", header.GetLocaleId(),
                 header.GetUserMajorVersion(), header.GetUserMinorVersion(), header.GetEncrypted() ? 1 : 0,
                 header.GetDescription().c_str());
    const bool encrypted = header.GetEncrypted();
    if (!encrypted) {
      if (bytes.size() < size_t(TableHeaderSize) + size_t(FieldDescSize) * fields)
        return Fail("corrupt descriptors", name);
      for (const TFieldDesc& f : DecodeFieldDescriptors(bytes.data() + TableHeaderSize, fields))
        std::fprintf(Out, "field %4d %-20s type %u subtype %u size %u offset %u\n", f.FieldNo, f.FieldName.c_str(),
                     f.DataType, f.SubType, f.Size, f.Offset);
    }
    const Integer blobFields = header.GetBlobFieldCount();
    const Integer blockSize = header.GetBlobBlockSize();
    if ((result = IndexInfo(folder, table, encrypted)) != 0) return result;
    if (blobFields > 0) return BlobInfo(folder, table, blobFields, blockSize);
    return 0;
  }

  int IndexInfo(const String& folder, const String& table, bool encrypted) {
    std::vector<Byte> bytes;
    const String name = folder + table + ".idx";
    if (!ReadFile(name, bytes, size_t(IndexFirstPageOffset))) return Fail("cannot read", name);
    int result = 0;
    if (!Stamped(bytes, table, name, result)) return result;
    const Byte* h = bytes.data();
    const Integer count = h[IDXH_INDEXCOUNT];
    if (count > MaxSecondaryIndexes) return Fail("corrupt index header", name);
    std::fprintf(Out, "index: changes %d  pages %d  free head %d  secondary indexes %d\n",
                 LoadI32(h + IDXH_CHANGECOUNT), LoadI32(h + IDXH_NEXTPAGE) - 1, LoadI32(h + IDXH_FREEPAGE), count);
    // The descriptors of an encrypted table stay enciphered.
    if (encrypted) return 0;
    if (bytes.size() < size_t(IndexFirstPageOffset)) return Fail("corrupt index descriptors", name);
    auto show = [&](Integer slot) {
      const TIndexDesc d = ReadIndexDesc(h + IndexHeaderSize + size_t(slot) * IndexDescSize);
      String keys;
      for (Integer i = 0; i < std::min<Integer>(d.FieldCount, MaxIndexKeyFields); ++i)
        keys += (i ? "," : "") + IntToStr(d.FieldNumbers[size_t(i)]);
      std::fprintf(Out, "index %2d %-20s fields %s  key length %u  unique %d  root %d\n", slot,
                   slot == 0 ? "(primary)" : d.IndexName.c_str(), keys.c_str(), d.KeyLength, d.Unique ? 1 : 0,
                   LoadI32(h + IDXH_ROOTS + 4 * slot));
    };
    for (Integer slot = 0; slot <= count; ++slot) show(slot);
    show(TextIndexSlot);
    return 0;
  }

  int BlobInfo(const String& folder, const String& table, Integer blobFields, Integer blockSize) {
    std::vector<Byte> bytes;
    const String name = folder + table + ".blb";
    if (!ReadFile(name, bytes, size_t(TableHeaderSize))) return Fail("cannot read", name);
    int result = 0;
    if (!Stamped(bytes, table, name, result)) return result;
    TBlobHeader header(bytes.data());
    std::fprintf(Out, "blob: changes %d  blocks %d  free head %d  block size %d  BLOB fields %d\n",
                 LoadI32(bytes.data()), header.GetNextBlock() - 1, header.GetFreeHead(), blockSize, blobFields);
    return 0;
  }
};

}  // namespace

int RunZdbTool(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  TTool tool{out, err};
  if (args.size() < 2) {
    std::fputs(Usage, err);
    return 2;
  }
  TDataEngine* engine = Engine();
  if (!engine->Active) engine->Activate("zdb.lck");
  String folder = args[0];
  if (!OsDirectoryExists(folder)) return tool.Fail("no such folder", folder);
  folder = IncludeTrailingPathDelimiter(folder);
  const String& command = args[1];
  if (command == "tables") return tool.Tables(folder);
  if (command == "lockfile") return tool.LockFileList(folder);
  if (command == "info" && args.size() >= 3) return tool.Info(folder, args[2]);
  std::fputs(Usage, err);
  return 2;
}
