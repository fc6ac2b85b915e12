#pragma once
// Settings files of sections and "key=value" lines. Section and key names
// compare without case; the file is read once when the object is made and
// written back by UpdateFile. Booleans are "1" and "0".
#include <vector>

#include "platform/rtl/Types.h"

class TIniFile {
 public:
  // A missing or unreadable file reads as empty.
  explicit TIniFile(const String& FileName);

  const String& GetFileName() const { return FFileName; }

  String ReadString(const String& Section, const String& Ident, const String& Default) const;
  void WriteString(const String& Section, const String& Ident, const String& Value);
  // The default also when the value is not a decimal number.
  Integer ReadInteger(const String& Section, const String& Ident, Integer Default) const;
  void WriteInteger(const String& Section, const String& Ident, Integer Value);
  // "0" is false, any other number true; other text gives the default.
  bool ReadBool(const String& Section, const String& Ident, bool Default) const;
  void WriteBool(const String& Section, const String& Ident, bool Value);

  bool SectionExists(const String& Section) const;
  bool ValueExists(const String& Section, const String& Ident) const;
  void EraseSection(const String& Section);
  void DeleteKey(const String& Section, const String& Ident);

  // Writes the whole file (CRLF lines); raises EInOutError-style Exception
  // when the file cannot be written.
  void UpdateFile();

 private:
  struct TEntry {
    String Key, Value;
  };
  struct TSection {
    String Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(const String& Name) const;
  TSection& EnsureSection(const String& Name);
  const TEntry* FindEntry(const String& Section, const String& Ident) const;

  String FFileName;
  std::vector<TSection> FSections;
};
