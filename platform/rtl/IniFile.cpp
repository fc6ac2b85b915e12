#include "platform/rtl/IniFile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/FileStream.h"
#include "platform/rtl/Strings.h"

namespace {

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
  for (char c : s)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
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

}  // namespace

TIniFile::TIniFile(const String& FileName) : FFileName(FileName) { Load(); }

void TIniFile::Load() {
  TStringList lines;
  try {
    lines.LoadFromFile(FFileName);
  } catch (const std::exception&) {
    return;  // no file yet
  }
  TSection* current = nullptr;
  for (Integer i = 0; i < lines.GetCount(); ++i) {
    const String line = Trim(lines.Get(i));
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const String name = Trim(line.substr(1, line.size() - 2));
      current = FindSection(name);
      if (!current) {
        FSections.push_back(TSection{name, {}});
        current = &FSections.back();
      }
      continue;
    }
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

const TIniFile::TSection* TIniFile::FindSection(const String& Name) const {
  for (const TSection& section : FSections)
    if (SameText(section.Name, Name)) return &section;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const String& Name) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(Name));
}

const TIniFile::TEntry* TIniFile::FindEntry(const String& Section, const String& Ident) const {
  const TSection* section = FindSection(Section);
  if (!section) return nullptr;
  for (const TEntry& entry : section->Entries)
    if (SameText(entry.Key, Ident)) return &entry;
  return nullptr;
}

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
  const TEntry* entry = FindEntry(Section, Ident);
  return entry ? entry->Value : Default;
}

Integer TIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) const {
  Integer value = 0;
  const TEntry* entry = FindEntry(Section, Ident);
  return entry && ParseInteger(entry->Value, value) ? value : Default;
}

bool TIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const {
  Integer value = 0;
  const TEntry* entry = FindEntry(Section, Ident);
  return entry && ParseInteger(entry->Value, value) ? value != 0 : Default;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TSection* section = FindSection(Section);
  if (!section) {
    FSections.push_back(TSection{Section, {}});
    section = &FSections.back();
  }
  bool found = false;
  for (TEntry& entry : section->Entries)
    if (SameText(entry.Key, Ident)) {
      entry.Value = Value;
      found = true;
      break;
    }
  if (!found) section->Entries.push_back(TEntry{Ident, Value});
  UpdateFile();
}

void TIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const String& Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const String& Section, const String& Ident) const {
  return FindEntry(Section, Ident) != nullptr;
}

void TIniFile::ReadSection(const String& Section, TStrings* Strings) const {
  Strings->Clear();
  if (const TSection* section = FindSection(Section))
    for (const TEntry& entry : section->Entries) Strings->Add(entry.Key);
}

void TIniFile::ReadSections(TStrings* Strings) const {
  Strings->Clear();
  for (const TSection& section : FSections) Strings->Add(section.Name);
}

void TIniFile::EraseSection(const String& Section) {
  for (auto it = FSections.begin(); it != FSections.end(); ++it)
    if (SameText(it->Name, Section)) {
      FSections.erase(it);
      UpdateFile();
      return;
    }
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TSection* section = FindSection(Section);
  if (!section) return;
  for (auto it = section->Entries.begin(); it != section->Entries.end(); ++it)
    if (SameText(it->Key, Ident)) {
      section->Entries.erase(it);
      UpdateFile();
      return;
    }
}

void TIniFile::UpdateFile() {
  TStringList lines;
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) lines.Add("");
    lines.Add("[" + FSections[i].Name + "]");
    for (const TEntry& entry : FSections[i].Entries) lines.Add(entry.Key + "=" + entry.Value);
  }
  lines.SaveToFile(FFileName);
}
