/*
 * Shows what a database folder's files hold by reading their leading bytes directly, without
 * opening a table through the engine. Each reader loads a bounded part of one file, checks its
 * length and stamp, and only then decodes fields from it. Info comes first for a table: it finds
 * the cipher from the data header and keeps it in the tool object, where the index and BLOB
 * readers need it. The engine is activated beforehand because deciphering goes through it. Methods
 * return the exit code, with failures reported through Fail.
 */
#include "tools/ZdbToolCommands.h"

#include <algorithm>
#include <optional>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* Usage = "usage: zdbtool [--password PASSWORD]... [--flush] FOLDER tables | lockfile | info TABLE\n";

// A page or block number minus one, wide enough for any stored value.
long long Before(Integer number) { return static_cast<long long>(number) - 1; }

// Reads at most limit bytes from the start of the file. A shorter file is no failure: it gives a
// shorter vector and true, so callers must check the size before they decode. Sharing denies
// nothing, so other programs may go on using the file.
bool ReadFile(const String& name, std::vector<Byte>& bytes, size_t limit) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return false;
  const int64_t size = f.GetSize();
  if (size < 0) return false;
  bytes.resize(size_t(std::min<int64_t>(size, int64_t(limit))));
  return f.ReadAt(0, bytes.data(), bytes.size()) == int64_t(bytes.size());
}

// Serves one command. Cipher stays empty for a clear table and, once set, holds for the table's
// index and BLOB files as well.
struct TTool {
  std::FILE* Out;
  std::FILE* Err;
  std::vector<String> Passwords;
  // The table's cipher once a given password fits its check.
  std::optional<TCryptoContext> Cipher;

  // Works in place and does nothing without a cipher, so callers can use it for clear tables too.
  // Calling it twice on the same bytes would not leave them deciphered.
  void Decipher(Byte* data, size_t size) {
    if (Cipher && size > 0) Engine()->DecryptBuffer(*Cipher, data, Integer(size));
  }

  // Returns the exit code 1, so that a caller can report and leave in one statement.
  int Fail(const char* text, const String& what) {
    std::fprintf(Err, "zdbtool: %s: %s\n", text, what.c_str());
    return 1;
  }

  // Lists whatever matches the pattern; a folder without tables prints nothing and still gives 0.
  int Tables(const String& folder) {
    TStringList names;
    ListDiskFiles(names, folder + "*.dat", false);
    for (Integer i = 0; i < names.Count(); ++i) std::fprintf(Out, "%s\n", names[i].c_str());
    return 0;
  }

  int LockFileList(const String& folder) {
    std::vector<Byte> bytes;
    // The limit works out at 1,048,584 bytes; a longer file is cut there, not refused, and the
    // parser judges what was read.
    if (!ReadFile(folder + "zdb.lck", bytes, 8 + 4096 * 256)) return Fail("no lock file", folder + "zdb.lck");
    Cardinal counter = 0;
    std::vector<String> names;
    if (!ParseLockFileList(bytes.data(), bytes.size(), counter, names))
      return Fail("corrupt lock file", folder + "zdb.lck");
    std::fprintf(Out, "counter %u\n", counter);
    for (size_t i = 0; i < names.size(); ++i) std::fprintf(Out, "%4zu %s\n", i + 1, names[i].c_str());
    return 0;
  }

  // A header's stamp, with the engine's message when it is wrong; an encrypted table's index
  // and BLOB headers are deciphered first.
  bool Stamped(std::vector<Byte>& bytes, const String& table, const String& name, int& result, bool enciphered) {
    // The length comes first, since both the deciphering and the stamp check go over the header
    // bytes.
    if (bytes.size() < size_t(TableHeaderSize)) {
      result = Fail("corrupt table header", name);
      return false;
    }
    // The header stays deciphered in the caller's buffer, which is why the callers can read its
    // fields after this returns true.
    if (enciphered) Decipher(bytes.data(), size_t(TableHeaderSize));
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
    // The field count is known only after the header is read, so the limit allows for the largest
    // number of descriptors.
    if (!ReadFile(name, bytes, size_t(TableHeaderSize) + size_t(FieldDescSize) * MaxTableFieldCount))
      return Fail("cannot read", name);
    int result = 0;
    // The data header is in the clear even for an encrypted table: it holds the password check
    // needed to find the key.
    if (!Stamped(bytes, table, name, result, false)) return result;
    TDataHeader header(bytes.data());
    try {
      CheckDataHeader(header, TEngineErrorContext{.Table = table});
    } catch (const std::exception& e) {
      return Fail(e.what(), name);
    }
    const Integer fields = header.GetFieldCount();
    // The header stores the number of the next record, so a stored 11 is shown as 10 physical
    // records.
    std::fprintf(Out, "data: version %u  changes %d  records %d  physical %lld  free head %d  record length %u\n",
                 header.GetVersion(), header.GetChangeCount(), header.GetRecordCount(), Before(header.GetNextRecord()),
                 header.GetFreeHead(), header.GetRecordLength());
    std::fprintf(Out, "counters: last RecordID %d  last autoinc %d  last BLOB id %d\n", header.GetLastRecordID(),
                 header.GetLastAutoInc(), header.GetLastBlobId());
    std::fprintf(Out, "locale %u  user version %u.%u  encrypted %d  description \"%s\"\n", header.GetLocaleId(),
                 header.GetUserMajorVersion(), header.GetUserMinorVersion(), header.GetEncrypted() ? 1 : 0,
                 header.GetDescription().c_str());
    const bool encrypted = header.GetEncrypted();
    if (encrypted) {
      // Passwords are tried in the order given and the first that fits wins. The cipher is keyed
      // with the digest made from the password, not with its text.
      for (const String& password : Passwords)
        if (PasswordFitsCheck(password, header.GetPasswordCheck())) {
          const TMD5Digest key = TablePasswordKey(password);
          Cipher = Engine()->InitCrypto(key.data(), Integer(key.size()));
          break;
        }
      // Passwords that all fail are an error, while giving none is not: the clear header has been
      // shown and the command ends with 0.
      if (!Cipher) {
        if (!Passwords.empty()) return Fail("no password given fits the table", name);
        // Everything past the data header is enciphered: nothing more to show without the key.
        std::fprintf(Out, "enciphered: --password shows the fields, indexes and BLOBs\n");
        return 0;
      }
    }
    // Now that the real field count is known, the file must hold that many descriptors, or
    // decoding would run past the buffer.
    if (bytes.size() < size_t(TableHeaderSize) + size_t(FieldDescSize) * fields)
      return Fail("corrupt descriptors", name);
    Decipher(bytes.data() + TableHeaderSize, size_t(FieldDescSize) * size_t(fields));
    for (const TFieldDesc& f : DecodeFieldDescriptors(bytes.data() + TableHeaderSize, fields))
      std::fprintf(Out, "field %4d %-20s type %u subtype %u size %u offset %u\n", f.FieldNo, f.FieldName.c_str(),
                   f.DataType, f.SubType, f.Size, f.Offset);
    const Integer blobFields = header.GetBlobFieldCount();
    const Integer blockSize = header.GetBlobBlockSize();
    // A failure in the index file ends the command before the BLOB file is tried. That file is
    // read only when the table has BLOB fields.
    if ((result = IndexInfo(folder, table, encrypted)) != 0) return result;
    if (blobFields > 0) return BlobInfo(folder, table, blobFields, blockSize, encrypted);
    return 0;
  }

  int IndexInfo(const String& folder, const String& table, bool encrypted) {
    std::vector<Byte> bytes;
    const String name = folder + table + ".idx";
    // Reads everything ahead of the first index page: the header and the descriptor area.
    if (!ReadFile(name, bytes, size_t(IndexFirstPageOffset))) return Fail("cannot read", name);
    int result = 0;
    if (!Stamped(bytes, table, name, result, encrypted)) return result;
    const Byte* h = bytes.data();
    // The count is one byte from the file, so it could be as high as 255; the check keeps the
    // slots shown below within the descriptor area.
    const Integer count = h[IDXH_INDEXCOUNT];
    if (count > MaxSecondaryIndexes) return Fail("corrupt index header", name);
    std::fprintf(Out, "index: changes %d  pages %lld  free head %d  secondary indexes %d\n",
                 LoadI32(h + IDXH_CHANGECOUNT), Before(LoadI32(h + IDXH_NEXTPAGE)), LoadI32(h + IDXH_FREEPAGE), count);
    // Stamped has made sure of the header only; the descriptors need this longer check.
    if (bytes.size() < size_t(IndexFirstPageOffset)) return Fail("corrupt index descriptors", name);
    // This must come before show runs: h points into the same buffer, so show sees the deciphered
    // descriptors through it.
    if (encrypted) Decipher(bytes.data() + IndexHeaderSize, size_t(IndexDescAreaSize));
    auto show = [&](Integer slot) {
      const TIndexDesc d = ReadIndexDesc(h + IndexHeaderSize + size_t(slot) * IndexDescSize);
      String keys;
      // The field count also comes from the file and is capped, so that a damaged descriptor
      // cannot lead the loop past the key field limit. Fields 3 and 5 print as "3,5".
      for (Integer i = 0; i < std::min<Integer>(d.FieldCount, MaxIndexKeyFields); ++i)
        keys += (i ? "," : "") + IntToStr(d.FieldNumbers[size_t(i)]);
      std::fprintf(Out, "index %2d %-20s fields %s  key length %u  unique %d  root %d\n", slot,
                   slot == 0 ? "(primary)" : d.IndexName.c_str(), keys.c_str(), d.KeyLength, d.Unique ? 1 : 0,
                   LoadI32(h + IDXH_ROOTS + 4 * slot));
    };
    // Slot 0 is the primary index and is not in the count, so a count of 2 shows slots 0, 1 and 2.
    // The text index has a fixed slot of its own and is shown whatever the count.
    for (Integer slot = 0; slot <= count; ++slot) show(slot);
    show(TextIndexSlot);
    return 0;
  }

  // The block size and the number of BLOB fields come from the data header, so the caller passes
  // them in.
  int BlobInfo(const String& folder, const String& table, Integer blobFields, Integer blockSize, bool encrypted) {
    std::vector<Byte> bytes;
    const String name = folder + table + ".blb";
    if (!ReadFile(name, bytes, size_t(TableHeaderSize))) return Fail("cannot read", name);
    int result = 0;
    if (!Stamped(bytes, table, name, result, encrypted)) return result;
    TBlobHeader header(bytes.data());
    std::fprintf(Out, "blob: changes %d  blocks %lld  free head %d  block size %d  BLOB fields %d\n",
                 LoadI32(bytes.data()), Before(header.GetNextBlock()), header.GetFreeHead(), blockSize, blobFields);
    return 0;
  }
};

}  // namespace

// The word after --password is taken as it stands, even if it looks like an option. From
// "--password a F info T", args keeps "F info T". On failure args is unchanged, but passwords
// found earlier have already been added.
bool TakeZdbToolPasswords(std::vector<String>& args, std::vector<String>& passwords) {
  std::vector<String> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--password") {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) return false;
    passwords.push_back(args[++i]);
  }
  args = std::move(rest);
  return true;
}

int RunZdbTool(const std::vector<String>& arguments, std::FILE* out, std::FILE* err) {
  TTool tool{out, err, {}, std::nullopt};
  std::vector<String> args = arguments;
  if (!TakeZdbToolPasswords(args, tool.Passwords) || args.size() < 2) {
    std::fputs(Usage, err);
    return 2;
  }
  TDataEngine* engine = Engine();
  if (!engine->Active) engine->Activate("zdb.lck");
  String folder = args[0];
  if (!OsDirectoryExists(folder)) return tool.Fail("no such folder", folder);
  // The methods join folder and file name by plain concatenation, so the delimiter must be there.
  folder = IncludeTrailingPathDelimiter(folder);
  const String& command = args[1];
  if (command == "tables") return tool.Tables(folder);
  if (command == "lockfile") return tool.LockFileList(folder);
  // info without a table name falls through to the usage text and exit code 2.
  if (command == "info" && args.size() >= 3) return tool.Info(folder, args[2]);
  std::fputs(Usage, err);
  return 2;
}
