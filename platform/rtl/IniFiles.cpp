/*
 * Parses a settings file once into ordered sections and entries, then serves reads and writes from
 * memory. Changes reach the disk only when UpdateFile is called, as destruction does not save.
 * Lookups scan linearly through FindSection and FindEntry, while EnsureSection also creates what
 * it does not find. Values keep the spaces after "=", so the numeric reads trim them first.
 */
#include "platform/rtl/IniFiles.h"


#include "platform/rtl/FileStream.h"
#include "platform/rtl/Strings.h"

TIniFile::TIniFile(const String& FileName) : FFileName(FileName) {
  String text;
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
    const Int64 size = file.GetSize();
    text.resize(size_t(size));
    if (size > 0) file.Read(text.data(), size);
  } catch (const std::exception&) {
    // Leaves the object without sections; parsing starts only after the whole file has been read.
    return;
  }
  TSection* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    // Splitting at '\n' leaves the '\r' of a CRLF line for Trim. A last line without a newline
    // ends at the text's size, and the next start then ends the loop.
    size_t end = text.find('\n', start);
    if (end == String::npos) end = text.size();
    String line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // Text after "]" is ignored and a missing "]" is tolerated: "[Main] x" and "[Main" both name
      // "Main". The pointer is renewed at each header, since adding a section may move the others.
      current = &EnsureSection(Trim(line.substr(1, close == String::npos ? String::npos : close - 1)));
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == String::npos) continue;
    const String key = Trim(line.substr(0, eq));
    // The line's end is already trimmed but the space after "=" stays: "a = b" gives key "a" and
    // value " b".
    const String value = line.substr(eq + 1);
    bool found = false;
    for (TEntry& e : current->Entries)
      if (SameText(e.Key, key)) {
        found = true;
        break;  // the first of two equal keys wins, as readers of the file expect
      }
    if (!found) current->Entries.push_back({key, value});
  }
}

const TIniFile::TSection* TIniFile::FindSection(const String& Name) const {
  for (const TSection& s : FSections)
    if (SameText(s.Name, Name)) return &s;
  return nullptr;
}

// The reference holds only until a section is added or erased, because the vector may then move
// its items.
TIniFile::TSection& TIniFile::EnsureSection(const String& Name) {
  for (TSection& s : FSections)
    if (SameText(s.Name, Name)) return s;
  FSections.push_back({Name, {}});
  return FSections.back();
}

const TIniFile::TEntry* TIniFile::FindEntry(const String& Section, const String& Ident) const {
  const TSection* s = FindSection(Section);
  if (s == nullptr) return nullptr;
  for (const TEntry& e : s->Entries)
    if (SameText(e.Key, Ident)) return &e;
  return nullptr;
}

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
  const TEntry* e = FindEntry(Section, Ident);
  return e != nullptr ? e->Value : Default;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TSection& s = EnsureSection(Section);
  for (TEntry& e : s.Entries)
    if (SameText(e.Key, Ident)) {
      e.Value = Value;
      return;
    }
  s.Entries.push_back({Ident, Value});
}

Integer TIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) const {
  const TEntry* e = FindEntry(Section, Ident);
  // Left unset on purpose: it is read only after TryStrToInt has succeeded. Trim is needed because
  // "n= 5" is stored as " 5".
  Integer value;
  return e != nullptr && TryStrToInt(Trim(e->Value), value) ? value : Default;
}

void TIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const {
  const TEntry* e = FindEntry(Section, Ident);
  Integer value;
  return e != nullptr && TryStrToInt(Trim(e->Value), value) ? value != 0 : Default;
}

void TIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const String& Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const String& Section, const String& Ident) const {
  return FindEntry(Section, Ident) != nullptr;
}

void TIniFile::EraseSection(const String& Section) {
  for (size_t i = 0; i < FSections.size(); ++i)
    if (SameText(FSections[i].Name, Section)) {
      FSections.erase(FSections.begin() + i);
      return;
    }
}

// Removes the entry but keeps its section, which UpdateFile then writes as a bare header.
void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  for (TSection& s : FSections)
    if (SameText(s.Name, Section))
      for (size_t i = 0; i < s.Entries.size(); ++i)
        if (SameText(s.Entries[i].Key, Ident)) {
          s.Entries.erase(s.Entries.begin() + i);
          return;
        }
}

void TIniFile::UpdateFile() {
  // The text is complete before the file is opened, because fmCreate empties an existing file.
  String text;
  for (const TSection& s : FSections) {
    // Puts an empty line between sections, none before the first or after the last. With no
    // sections the file is written empty.
    if (!text.empty()) text += "\r\n";
    text += "[" + s.Name + "]\r\n";
    for (const TEntry& e : s.Entries) text += e.Key + "=" + e.Value + "\r\n";
  }
  TFileStream file(FFileName, fmCreate);
  if (!text.empty()) file.Write(text.data(), Int64(text.size()));
}
