#pragma once
// Initialisation files: "[Section]" lines and "Key=Value" lines under them. Section and key
// names compare without letter case.
// - TCustomIniFile: the operations every store of that shape offers (the registry's too);
//   integers, booleans and binary values are built on the string operations.
// - TMemIniFile: the whole file in memory, written only by UpdateFile; its text can also come
//   from and go to a string list (GetStrings, SetStrings).
// - TIniFile: every change is written to the file at once, so nothing is lost when the
//   program ends without closing it.
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TStream;

class TCustomIniFile : public TObject {
 public:
  explicit TCustomIniFile(const String& FileName) : FFileName(FileName) {}

  const String& GetFileName() const { return FFileName; }

  virtual String ReadString(const String& Section, const String& Ident, const String& Default) const = 0;
  virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;
  // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
  virtual Integer ReadInteger(const String& Section, const String& Ident, Integer Default) const;
  virtual void WriteInteger(const String& Section, const String& Ident, Integer Value);
  // Any number other than 0 is true; anything else gives the default. Written as "1" or "0".
  virtual bool ReadBool(const String& Section, const String& Ident, bool Default) const;
  virtual void WriteBool(const String& Section, const String& Ident, bool Value);
  // Text: two upper-case hexadecimal digits per byte. Reading appends the bytes up to the first
  // pair that is not hexadecimal at the stream's position (which stays where it was) and
  // answers their number; writing takes the stream from its position to its end.
  virtual Integer ReadBinaryStream(const String& Section, const String& Ident, TStream* Value) const;
  virtual void WriteBinaryStream(const String& Section, const String& Ident, TStream* Value);

  virtual bool SectionExists(const String& Section) const = 0;
  virtual bool ValueExists(const String& Section, const String& Ident) const = 0;
  // The keys of a section, in file order.
  virtual void ReadSection(const String& Section, TStrings* Strings) const = 0;
  // The sections, in file order.
  virtual void ReadSections(TStrings* Strings) const = 0;
  virtual void EraseSection(const String& Section) = 0;
  virtual void DeleteKey(const String& Section, const String& Ident) = 0;
  virtual void UpdateFile() = 0;

 private:
  String FFileName;
};

class TMemIniFile : public TCustomIniFile {
 public:
  // Reads the file when it exists; a missing one (or an empty name) starts empty.
  explicit TMemIniFile(const String& FileName);

  String ReadString(const String& Section, const String& Ident, const String& Default) const override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  bool SectionExists(const String& Section) const override { return FindSection(Section) != nullptr; }
  bool ValueExists(const String& Section, const String& Ident) const override {
    return FindEntry(Section, Ident) != nullptr;
  }
  void ReadSection(const String& Section, TStrings* Strings) const override;
  void ReadSections(TStrings* Strings) const override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  // Writes the file as GetStrings gives it; raises EFCreateError when it can't be written.
  void UpdateFile() override;

  void Clear() { FSections.clear(); }
  // Appends the text: per section "[Section]", its "Key=Value" lines and an empty line.
  void GetStrings(TStrings* List) const;
  // Replaces everything by the sections and keys of the lines (comments after ";" and lines
  // outside a section are skipped; a repeated section or key adds to the first).
  void SetStrings(const TStrings* List);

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

  std::vector<TSection> FSections;
};

class TIniFile : public TMemIniFile {
 public:
  explicit TIniFile(const String& FileName) : TMemIniFile(FileName) {}

  // Each raises EFCreateError when the file can't be written; memory keeps the value.
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  // Sections are parted by one empty line; none follows the last.
  void UpdateFile() override;
};
