#pragma once
// An initialisation file: "[Section]" lines and "Key=Value" lines under them. Section and key
// names compare without letter case; every change is written to the file at once, so nothing
// is lost when the program ends without closing it.
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TIniFile : public TObject {
 public:
  // Reads the file when it exists; a missing one is empty until the first write makes it.
  explicit TIniFile(const String& FileName);

  const String& GetFileName() const { return FFileName; }

  String ReadString(const String& Section, const String& Ident, const String& Default) const;
  // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
  Integer ReadInteger(const String& Section, const String& Ident, Integer Default) const;
  // "0" is false, any other number true; anything else gives the default.
  bool ReadBool(const String& Section, const String& Ident, bool Default) const;
  // Each raises EFCreateError when the file can't be written; memory keeps the value.
  void WriteString(const String& Section, const String& Ident, const String& Value);
  void WriteInteger(const String& Section, const String& Ident, Integer Value);
  void WriteBool(const String& Section, const String& Ident, bool Value);

  bool SectionExists(const String& Section) const;
  bool ValueExists(const String& Section, const String& Ident) const;
  // The keys of a section, in file order.
  void ReadSection(const String& Section, TStrings* Strings) const;
  void ReadSections(TStrings* Strings) const;
  void EraseSection(const String& Section);
  void DeleteKey(const String& Section, const String& Ident);
  // Writes the file as it stands in memory.
  void UpdateFile();

 private:
  struct TEntry {
    String Key;
    String Value;
  };
  struct TSection {
    String Name;
    std::vector<TEntry> Entries;
  };
  const TSection* FindSection(const String& Name) const;
  TSection* FindSection(const String& Name);
  const TEntry* FindEntry(const String& Section, const String& Ident) const;
  void Load();

  String FFileName;
  std::vector<TSection> FSections;
};
