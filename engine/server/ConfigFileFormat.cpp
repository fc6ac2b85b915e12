/*
 * Turns a configuration into the bytes of its file and back. Saving runs from the content through
 * a flat body, then compression, then the cipher, behind a plain version number; loading reads
 * that number first and takes either the same steps backwards or the older scrambled layout. The
 * body has no field tags, so writer and reader must go through the same fields in the same order,
 * and a change of layout needs a version test in the reader.
 */
#include "engine/server/ConfigFileFormat.h"

#include "engine/core/DataEngine.h"
#include "engine/core/text/TextRoutines.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Format.h"

namespace detail {
namespace {

constexpr size_t MaxStoredText = 255;
// An empty text still costs its 4-byte length. A right thus needs at least 4 + 4 = 8 bytes, or 4 +
// 1 = 5 in the old layout.
constexpr size_t TextItemMin = 4;
constexpr size_t RightsItemMin = TextItemMin + 4;
constexpr size_t LegacyRightsItemMin = TextItemMin + 1;
// Name, description, kind, four dates, interval, days, day, weekday, months, last run.
constexpr size_t EventItemSize = TextItemMin * 2 + 1 + 8 * 4 + 4 + 7 + 1 + 1 + 12 + 8;

[[noreturn]] void Corrupt(const char* what) { throw EConfigFileCorrupt(String("Configuration file is corrupt: ") + what); }

void WriteText(ByteWriter& w, const String& text) {
  // Every stored text is a short string; the operations keep them so.
  const size_t n = text.size() > MaxStoredText ? MaxStoredText : text.size();
  w.U32(uint32_t(n));
  w.Bytes(text.data(), n);
}

// Reads a body through one cursor. Raw returns the same reader that Text and Count use, so numbers
// and texts can be mixed as long as the calls follow the stored order.
class TBodyReader {
 public:
  TBodyReader(std::span<const Byte> data, bool scrambled)
      : FReader(data, [] { Corrupt("the body ends early"); }), FScrambled(scrambled) {}

  String Text() {
    const uint32_t n = FReader.U32();
    // Checked before the string is allocated, so a damaged length can't ask for gigabytes; it also
    // keeps n within Word for the call below.
    if (n > MaxStoredText) Corrupt("a text is longer than 255 bytes");
    String text(n, '\0');
    FReader.Bytes(text.data(), n);
    if (FScrambled && n > 0) ScrambleBuffer(text.data(), Word(n), ConfigLegacySeedLow, ConfigLegacySeedHigh);
    return text;
  }

  // A stored count, refused when the rest of the body can't hold that many entries.
  size_t Count(size_t minEntrySize) {
    const int32_t n = FReader.I32();
    if (n <= 0) return 0;
    // Dividing avoids the overflow a multiplication could bring. With 100 bytes left and entries
    // of at least 8, 100 / 8 = 12 entries are the most accepted, so 13 is refused before the
    // caller resizes its list.
    if (size_t(n) > FReader.Remaining() / minEntrySize) Corrupt("a count exceeds the body");
    return size_t(n);
  }

  ByteReader& Raw() { return FReader; }

 private:
  ByteReader FReader;
  bool FScrambled;
};

void WriteRights(ByteWriter& w, const std::vector<TConfigFileRight>& users) {
  w.I32(Integer(users.size()));
  for (const TConfigFileRight& u : users) {
    WriteText(w, u.Name);
    w.U32(u.Rights);
  }
}

// Old files keep a user's rights in one byte, later ones in four; both end up in the same field.
std::vector<TConfigFileRight> ReadRights(TBodyReader& r, bool legacy) {
  std::vector<TConfigFileRight> users(r.Count(legacy ? LegacyRightsItemMin : RightsItemMin));
  for (TConfigFileRight& u : users) {
    u.Name = r.Text();
    u.Rights = legacy ? r.Raw().U8() : r.Raw().U32();
  }
  return users;
}

// Items 1 to 9: addresses and the server values.
void ReadServerValues(TBodyReader& r, TConfigFileContent& c) {
  c.AllowedAddresses.resize(r.Count(TextItemMin));
  for (String& a : c.AllowedAddresses) a = r.Text();
  c.BlockedAddresses.resize(r.Count(TextItemMin));
  for (String& a : c.BlockedAddresses) a = r.Text();
  ByteReader& raw = r.Raw();
  c.DenyLogins = raw.U8() != 0;
  c.MaxConnections = raw.U16();
  c.SessionTimeout = raw.U16();
  c.DeadSessionInterval = raw.U16();
  c.DeadSessionExpiry = raw.U16();
  c.MaxDeadSessions = raw.U16();
  c.TempDirectory = r.Text();
}

void ReadUsers(TBodyReader& r, TConfigFileContent& c, bool withMaxConnections) {
  // Four texts, a flag and perhaps a 2-byte limit: 4 * 4 + 1 + 2 = 19 bytes at least, or 17
  // without the limit. Without it each user gets DefaultUserMaxConnections.
  c.Users.resize(r.Count(TextItemMin * 4 + 1 + (withMaxConnections ? 2 : 0)));
  for (TConfigFileUser& u : c.Users) {
    u.Name = r.Text();
    u.FullName = r.Text();
    u.Password = r.Text();
    u.Description = r.Text();
    u.IsAdministrator = r.Raw().U8() != 0;
    u.MaxConnections = withMaxConnections ? r.Raw().U16() : DefaultUserMaxConnections;
  }
}

void ReadDatabases(TBodyReader& r, TConfigFileContent& c, bool withDescription, bool legacy) {
  c.Databases.resize(r.Count(TextItemMin * (withDescription ? 3 : 2) + 4));
  for (TConfigFileDatabase& d : c.Databases) {
    d.Name = r.Text();
    if (withDescription) d.Description = r.Text();
    d.Directory = r.Text();
    d.Users = ReadRights(r, legacy);
  }
}

}  // namespace
}  // namespace detail

// Each list goes out as its count followed by its entries. DecodeConfigBody mirrors this order
// field by field, so a change here needs the same change there under a new version.
std::vector<Byte> EncodeConfigBody(const TConfigFileContent& c) {
  using detail::WriteText;
  ByteWriter w(1024);
  w.I32(Integer(c.AllowedAddresses.size()));
  for (const String& a : c.AllowedAddresses) WriteText(w, a);
  w.I32(Integer(c.BlockedAddresses.size()));
  for (const String& a : c.BlockedAddresses) WriteText(w, a);
  w.U8(c.DenyLogins ? 1 : 0);
  w.U16(c.MaxConnections).U16(c.SessionTimeout).U16(c.DeadSessionInterval);
  w.U16(c.DeadSessionExpiry).U16(c.MaxDeadSessions);
  WriteText(w, c.TempDirectory);

  w.I32(Integer(c.Users.size()));
  for (const TConfigFileUser& u : c.Users) {
    WriteText(w, u.Name);
    WriteText(w, u.FullName);
    WriteText(w, u.Password);
    WriteText(w, u.Description);
    w.U8(u.IsAdministrator ? 1 : 0);
    w.U16(u.MaxConnections);
  }
  w.I32(Integer(c.Databases.size()));
  for (const TConfigFileDatabase& d : c.Databases) {
    WriteText(w, d.Name);
    WriteText(w, d.Description);
    WriteText(w, d.Directory);
    detail::WriteRights(w, d.Users);
  }
  w.I32(Integer(c.Procedures.size()));
  for (const TConfigFileProcedure& p : c.Procedures) {
    WriteText(w, p.Name);
    WriteText(w, p.Description);
    detail::WriteRights(w, p.Users);
  }
  w.I32(Integer(c.Events.size()));
  for (const TConfigFileEvent& e : c.Events) {
    const TConfigEventData& d = e.Data;
    WriteText(w, e.Name);
    WriteText(w, d.Description);
    w.U8(d.RunKind);
    w.F64(d.StartDate).F64(d.EndDate).F64(d.StartTime).F64(d.EndTime);
    // The interval's 4 bytes carry the Sunday and Monday flags in their upper half.
    w.U16(d.Interval).U8(d.Days[0] ? 1 : 0).U8(d.Days[1] ? 1 : 0);
    for (bool day : d.Days) w.U8(day ? 1 : 0);
    w.U8(d.DayOfMonth).U8(d.Weekday);
    for (bool month : d.Months) w.U8(month ? 1 : 0);
    w.F64(e.LastRun);
  }
  return w.Take();
}

// The version decides which fields exist: user connection limits from 40900, database descriptions
// from 42200, procedures after 40400 and their descriptions from 42300. A body of version 40400
// therefore goes straight from databases to events. Fields a version lacks keep their defaults.
TConfigFileContent DecodeConfigBody(std::span<const Byte> body, Int64 version) {
  detail::TBodyReader r(body, false);
  TConfigFileContent c;
  detail::ReadServerValues(r, c);
  detail::ReadUsers(r, c, version >= 40900);
  detail::ReadDatabases(r, c, version >= 42200, false);
  if (version > 40400) {
    const bool withDescription = version >= 42300;
    c.Procedures.resize(r.Count(detail::TextItemMin * (withDescription ? 2 : 1) + 4));
    for (TConfigFileProcedure& p : c.Procedures) {
      p.Name = r.Text();
      if (withDescription) p.Description = r.Text();
      p.Users = detail::ReadRights(r, false);
    }
  }
  // An event with two empty texts takes 8 + 1 + 32 + 4 + 7 + 1 + 1 + 12 + 8 = 74 bytes.
  c.Events.resize(r.Count(detail::EventItemSize));
  ByteReader& raw = r.Raw();
  for (TConfigFileEvent& e : c.Events) {
    TConfigEventData& d = e.Data;
    e.Name = r.Text();
    d.Description = r.Text();
    d.RunKind = raw.U8();
    d.StartDate = raw.F64();
    d.EndDate = raw.F64();
    d.StartTime = raw.F64();
    d.EndTime = raw.F64();
    d.Interval = raw.U16();
    raw.Skip(2);  // the repeated Sunday and Monday flags
    for (bool& day : d.Days) day = raw.U8() != 0;
    d.DayOfMonth = raw.U8();
    d.Weekday = raw.U8();
    for (bool& month : d.Months) month = raw.U8() != 0;
    e.LastRun = raw.F64();
  }
  return c;
}

// Texts are scrambled one by one in this layout, so the reader is built with its flag on.
// Procedures and events are not part of it and stay empty.
TConfigFileContent DecodeLegacyConfig(std::span<const Byte> rest) {
  detail::TBodyReader r(rest, true);
  TConfigFileContent c;
  detail::ReadServerValues(r, c);
  detail::ReadUsers(r, c, false);
  detail::ReadDatabases(r, c, false, true);
  return c;
}

std::vector<Byte> EncodeConfigFile(TDataEngine& engine, TCryptoContext& cipher, const TConfigFileContent& content) {
  const std::vector<Byte> body = EncodeConfigBody(content);
  // Compression has to come first, since enciphered bytes hardly compress.
  std::vector<Byte> packed = engine.CompressBuffer(body.data(), Integer(body.size()), 9);
  engine.EncryptBuffer(cipher, packed.data(), Integer(packed.size()));
  ByteWriter w(packed.size() + 8);
  // Written unciphered, because the reader needs it to choose the layout before deciphering.
  w.I64(ConfigFileVersion);
  w.Bytes(packed.data(), packed.size());
  return w.Take();
}

TConfigFileContent DecodeConfigFile(TDataEngine& engine, TCryptoContext& cipher, std::span<const Byte> file) {
  if (file.size() < 8) detail::Corrupt("the file is shorter than its version");
  if (file.size() > MaxConfigBodySize) detail::Corrupt("the file is too large");
  const Int64 version = LoadI64(file.data());
  const std::span<const Byte> rest = file.subspan(8);
  if (version < ConfigFirstCipheredVersion) return DecodeLegacyConfig(rest);
  // A copy, because the span is read-only and deciphering works in place.
  std::vector<Byte> packed(rest.begin(), rest.end());
  std::vector<Byte> body;
  try {
    engine.DecryptBuffer(cipher, packed.data(), Integer(packed.size()));
    body = engine.DecompressBuffer(packed.data(), Integer(packed.size()), MaxConfigBodySize);
  } catch (const std::exception& e) {
    throw EConfigFileCorrupt(String("Configuration file is corrupt: ") + e.what());
  }
  return DecodeConfigBody(body, version);
}
