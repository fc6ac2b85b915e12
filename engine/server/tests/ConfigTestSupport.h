#pragma once
// Shared pieces of the configuration tests: a private folder, a log that records,
// files whose writes can be made to fail, and a reader and writer of the
// configuration file built only from its published layout, zlib and the cipher.
#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/codec/EngineCipher.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/codec/MD5.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/server/Configuration.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"

namespace configtest {

struct LogEntry {
  Byte Category;
  Byte EventType;
  std::string Message;
};

struct RecordingLog {
  std::vector<LogEntry> Entries;
  TConfigLogSink Sink() {
    return [this](Byte category, Byte eventType, const String& message) {
      Entries.push_back({category, eventType, message});
    };
  }
};

// Writes fail after half the bytes while the shared switch is on.
class FailingFile : public TEngineFile {
 public:
  explicit FailingFile(std::shared_ptr<bool> fail) : FFail(std::move(fail)) {}
  void Write(const void* buffer, Integer count) override {
    if (!*FFail) return TEngineFile::Write(buffer, count);
    TEngineFile::Write(buffer, count / 2);
    RaiseFileError(ZDB_WRITEERR);
  }

 private:
  std::shared_ptr<bool> FFail;
};

// The test folder removes its subfolders too.
using ConfigFolder = TestFolder;

inline std::vector<Byte> ReadFileBytes(const std::string& name) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return {};
  std::vector<Byte> bytes(size_t(f.GetSize()));
  if (!bytes.empty()) f.Read(bytes.data(), bytes.size());
  return bytes;
}

inline void WriteFileBytes(const std::string& name, const std::vector<Byte>& bytes) {
  OsFile f;
  if (!f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone))
    throw std::runtime_error("cannot create " + name);
  if (!bytes.empty()) f.Write(bytes.data(), bytes.size());
}

// --- the file built from the layout alone ---------------------------------------------

inline std::vector<Byte> Inflate(const std::vector<Byte>& packed) {
  std::vector<Byte> out(1 << 16);
  for (;;) {
    uLongf size = uLongf(out.size());
    const int rc = uncompress(out.data(), &size, packed.data(), uLong(packed.size()));
    if (rc == Z_OK) {
      out.resize(size);
      return out;
    }
    if (rc != Z_BUF_ERROR) throw std::runtime_error("not a zlib stream");
    out.resize(out.size() * 4);
  }
}

// Whole 8-byte blocks enciphered or deciphered with the built-in cipher keyed by
// the MD5 digest of the password; a shorter tail stays as it is.
inline void Cipher(std::vector<Byte>& data, const std::string& password, bool encrypt) {
  const TMD5Digest key = MD5DigestOfString(password);
  TCipherHooks builtIn;
  TCryptoContext context = InitCrypto(builtIn, key.data(), Integer(key.size()));
  if (encrypt)
    EncryptBuffer(builtIn, context, data.data(), Integer(data.size()));
  else
    DecryptBuffer(builtIn, context, data.data(), Integer(data.size()));
}

// A file of the given version around an unpacked body; level 9 as the server writes.
inline std::vector<Byte> PackFile(int64_t version, const std::vector<Byte>& body,
                                  const std::string& password = "quarnivelto") {
  uLongf size = compressBound(uLong(body.size()));
  std::vector<Byte> packed(size);
  compress2(packed.data(), &size, body.data(), uLong(body.size()), 9);
  packed.resize(size);
  Cipher(packed, password, true);
  ByteWriter w;
  w.I64(version);
  w.Bytes(packed.data(), packed.size());
  return w.Take();
}

struct Decoded {
  int64_t Version = 0;
  std::vector<Byte> Body;
  std::vector<Byte> Packed;  // as stored after the version, still enciphered
};

inline Decoded UnpackFile(const std::vector<Byte>& file, const std::string& password = "quarnivelto") {
  Decoded d;
  ByteReader r(file.data(), file.size());
  d.Version = r.I64();
  d.Packed.assign(file.begin() + 8, file.end());
  std::vector<Byte> packed = d.Packed;
  Cipher(packed, password, false);
  d.Body = Inflate(packed);
  return d;
}

// A body item by item, in the widths the layout gives.
class BodyWriter {
 public:
  BodyWriter& Count(int32_t n) { W.I32(n); return *this; }
  BodyWriter& Text(const std::string& s) { W.U32(uint32_t(s.size())); W.Bytes(s.data(), s.size()); return *this; }
  BodyWriter& U8(uint8_t v) { W.U8(v); return *this; }
  BodyWriter& U16(uint16_t v) { W.U16(v); return *this; }
  BodyWriter& U32(uint32_t v) { W.U32(v); return *this; }
  BodyWriter& F64(double v) { W.F64(v); return *this; }
  // Items 1 to 9 with one allowed pattern and none blocked.
  BodyWriter& ServerValues(const std::string& allowed = "*", const std::string& temp = "tmp") {
    return Count(1).Text(allowed).Count(0).U8(0).U16(100).U16(300).U16(30).U16(43200).U16(64).Text(temp);
  }
  std::vector<Byte> Take() { return W.Take(); }
  ByteWriter W;
};

// A reader of the body from the layout alone (the current version).
struct BodyReader {
  explicit BodyReader(const std::vector<Byte>& body) : R(body.data(), body.size()) {}
  std::string Text() {
    const uint32_t n = R.U32();
    std::string s(n, '\0');
    R.Bytes(s.data(), n);
    return s;
  }
  ByteReader R;
};

}  // namespace configtest
