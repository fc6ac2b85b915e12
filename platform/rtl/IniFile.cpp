/*
 * Keeps INI text as a vector of sections, each with a vector of entries, and finds both by a
 * linear SameText scan. Typed reads and writes all go through the virtual ReadString and
 * WriteString, so a store that supplies those two also gets integers, booleans and binary data.
 * Lines enter through SetStrings and leave through GetStrings. TIniFile changes memory first and
 * then rewrites the whole file on each effective change.
 */
#include "platform/rtl/IniFile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/FileStream.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Leaves value untouched on failure. The sign is taken before the prefix, so "-$10" gives -16, and
// a lone "0" stays decimal because the "0x" test needs two characters.
bool ParseInteger(const String& text, Integer& value) {
  String s = Trim(text);
  if (s.empty()) return false;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.erase(0, 1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.erase(0, 2);
  }
  if (s.empty()) return false;
  // strtoull would itself skip spaces, take another sign and stop quietly at a bad character.
  // Checking each character first refuses "12abc" and "- 5" as a whole.
  for (char c : s)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would make
  // a good number fail.
  errno = 0;
  const unsigned long long magnitude = std::strtoull(s.c_str(), nullptr, base);
  if (errno == ERANGE) return false;
  if (base == 16 && !negative) {
    // "$FFFFFFFF" is -1, as a 32-bit pattern.
    if (magnitude > 0xFFFFFFFFull) return false;
    value = Integer(uint32_t(magnitude));
    return true;
  }
  const long long signedValue = negative ? -(long long)magnitude : (long long)magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = Integer(signedValue);
  return true;
}

// Answers -1 for a character that is no hexadecimal digit, which ReadBinaryStream takes as the end
// of the data.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- TCustomIniFile

Integer TCustomIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) const {
  Integer value = 0;
  // A missing key reads as empty text, which ParseInteger refuses, so it ends in Default just like
  // text that is no number.
  return ParseInteger(ReadString(Section, Ident, String()), value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const {
  // The default travels as 1 or 0 through ReadInteger, so "yes" gives the default while "$10" and
  // "-1" are true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

Integer TCustomIniFile::ReadBinaryStream(const String& Section, const String& Ident, TStream* Value) const {
  const String text = ReadString(Section, Ident, String());
  std::vector<Byte> bytes;
  bytes.reserve(text.size() / 2);
  // Testing i + 1 avoids the unsigned wrap of size() - 1 on empty text and ignores an odd last
  // digit: "0AFF1" gives the two bytes 0A and FF.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<Byte>(hi << 4 | lo));
  }
  // With nothing decoded the stream is not touched at all.
  if (bytes.empty()) return 0;
  const Int64 at = Value->GetPosition();
  Value->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  Value->SetPosition(at);
  return static_cast<Integer>(bytes.size());
}

void TCustomIniFile::WriteBinaryStream(const String& Section, const String& Ident, TStream* Value) {
  static const char digits[] = "0123456789ABCDEF";
  const Int64 count = Value->GetSize() - Value->GetPosition();
  // A position at or past the end gives no bytes, and the key is then still written, with empty
  // text.
  std::vector<Byte> bytes(static_cast<size_t>(count > 0 ? count : 0));
  if (!bytes.empty()) Value->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  String text;
  text.reserve(bytes.size() * 2);
  for (Byte b : bytes) {
    // High half first, matching the order in which ReadBinaryStream joins a pair: 0x3C becomes
    // "3C".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  WriteString(Section, Ident, text);
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const String& FileName) : TCustomIniFile(FileName) {
  if (FileName.empty()) return;
  TStringList lines;
  try {
    lines.LoadFromFile(FileName);
  } catch (const std::exception&) {
    // Any std::exception from loading ends here, and the object starts without sections.
    return;  // no file yet
  }
  SetStrings(&lines);
}

// For a repeated key the last value wins but the first place is kept: a=1, b=2, a=3 gives a=3,
// b=2.
void TMemIniFile::SetStrings(const TStrings* List) {
  FSections.clear();
  TSection* current = nullptr;
  for (Integer i = 0; i < List->GetCount(); ++i) {
    const String line = Trim(List->Get(i));
    if (line.empty() || line[0] == ';') continue;
    // Both brackets are needed. A line such as "[a=1" falls through and is stored as key "[a" with
    // value "1".
    if (line.front() == '[' && line.back() == ']') {
      const String name = Trim(line.substr(1, line.size() - 2));
      current = FindSection(name);
      if (!current) {
        FSections.push_back(TSection{name, {}});
        // push_back may move the sections, so the pointer is taken again after it; an older one
        // could dangle.
        current = &FSections.back();
      }
      continue;
    }
    // Only the first "=" divides the line: "a=b=c" is key "a" with value "b=c".
    const size_t equals = line.find('=');
    if (!current || equals == String::npos) continue;
    const String key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    const String value = Trim(line.substr(equals + 1));
    bool replaced = false;
    for (TEntry& entry : current->Entries)
      if (SameText(entry.Key, key)) {
        entry.Value = value;
        replaced = true;
        break;
      }
    if (!replaced) current->Entries.push_back(TEntry{key, value});
  }
}

// Comment lines are not stored by SetStrings, so they do not come back here.
void TMemIniFile::GetStrings(TStrings* List) const {
  for (const TSection& section : FSections) {
    List->Add("[" + section.Name + "]");
    for (const TEntry& entry : section.Entries) List->Add(entry.Key + "=" + entry.Value);
    List->Add("");
  }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const String& Name) const {
  for (const TSection& section : FSections)
    if (SameText(section.Name, Name)) return &section;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const String& Name) {
  // The inner cast picks the const overload; without it this method would call itself. Casting
  // const away is valid because this object is not const here.
  return const_cast<TSection*>(static_cast<const TMemIniFile*>(this)->FindSection(Name));
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const String& Section, const String& Ident) const {
  const TSection* section = FindSection(Section);
  if (!section) return nullptr;
  for (const TEntry& entry : section->Entries)
    if (SameText(entry.Key, Ident)) return &entry;
  return nullptr;
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
  const TEntry* entry = FindEntry(Section, Ident);
  return entry ? entry->Value : Default;
}

// Ident and Value are kept as passed, whereas SetStrings trims them, so outer spaces last only
// until the text is loaded again.
void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TSection* section = FindSection(Section);
  if (!section) {
    FSections.push_back(TSection{Section, {}});
    section = &FSections.back();
  }
  for (TEntry& entry : section->Entries)
    if (SameText(entry.Key, Ident)) {
      entry.Value = Value;
      return;
    }
  section->Entries.push_back(TEntry{Ident, Value});
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) const {
  // Cleared before the lookup, so an unknown section gives an empty list, not the old contents.
  Strings->Clear();
  if (const TSection* section = FindSection(Section))
    for (const TEntry& entry : section->Entries) Strings->Add(entry.Key);
}

void TMemIniFile::ReadSections(TStrings* Strings) const {
  Strings->Clear();
  for (const TSection& section : FSections) Strings->Add(section.Name);
}

void TMemIniFile::EraseSection(const String& Section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it)
    if (SameText(it->Name, Section)) {
      // The erase invalidates the loop's iterator, so the method must leave at once. One match is
      // enough, as SetStrings and WriteString reuse a section of the same name.
      FSections.erase(it);
      return;
    }
}

// The section stays, even when its last key goes.
void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  TSection* section = FindSection(Section);
  if (!section) return;
  for (auto it = section->Entries.begin(); it != section->Entries.end(); ++it)
    if (SameText(it->Key, Ident)) {
      section->Entries.erase(it);
      return;
    }
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(&lines);
  lines.SaveToFile(GetFileName());
}

// ---------------------------------------------------------------- TIniFile

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // The qualified call avoids recursion. WriteInteger, WriteBool and WriteBinaryStream call the
  // virtual WriteString, so they arrive here and save too.
  TMemIniFile::WriteString(Section, Ident, Value);
  UpdateFile();
}

void TIniFile::EraseSection(const String& Section) {
  // Without this test, erasing an absent section would still rewrite the file.
  if (!SectionExists(Section)) return;
  TMemIniFile::EraseSection(Section);
  UpdateFile();
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  if (!ValueExists(Section, Ident)) return;
  TMemIniFile::DeleteKey(Section, Ident);
  UpdateFile();
}

void TIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(&lines);
  // GetStrings puts an empty line after each section, so the final one is dropped here. With no
  // sections the list is empty and there is nothing to delete.
  if (lines.GetCount() > 0) lines.Delete(lines.GetCount() - 1);
  lines.SaveToFile(GetFileName());
}
