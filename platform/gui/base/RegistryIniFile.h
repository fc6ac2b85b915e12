#pragma once
// The current user's registry seen as an initialisation file: a section is a key, a key is a
// value. The file name is a key path below HKEY_CURRENT_USER; a section beginning with "\" is
// a path from the root, any other one a key below that path (an empty one the path itself).
// Strings and booleans ("1"/"0") are string values, integers DWORD values (an existing
// string value stays one), binary values REG_BINARY.
#include <windows.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFile.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistryIniFile : public TCustomIniFile {
 public:
  explicit TRegistryIniFile(const String& FileName) : TCustomIniFile(FileName) {}

  String ReadString(const String& Section, const String& Ident, const String& Default) const override;
  // Raise ERegistryException when the key or value can't be written.
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  // A string value is read with StrToIntDef.
  Integer ReadInteger(const String& Section, const String& Ident, Integer Default) const override;
  void WriteInteger(const String& Section, const String& Ident, Integer Value) override;
  Integer ReadBinaryStream(const String& Section, const String& Ident, TStream* Value) const override;
  void WriteBinaryStream(const String& Section, const String& Ident, TStream* Value) override;

  bool SectionExists(const String& Section) const override;
  bool ValueExists(const String& Section, const String& Ident) const override;
  void ReadSection(const String& Section, TStrings* Strings) const override;
  // The keys right below the path.
  void ReadSections(TStrings* Strings) const override { ReadSubKeys(String(), Strings); }
  // The keys right below a section's key.
  void ReadSubKeys(const String& Section, TStrings* Strings) const;
  // The section's key with every key below it.
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override {}

  // The path below HKEY_CURRENT_USER a section names (no leading or trailing "\").
  String KeyPath(const String& Section) const;

 private:
  // nullptr when the key is missing (reading) or can't be made (writing raises).
  HKEY OpenKey(const String& Section, bool ForWriting) const;
  // The value's type and bytes; false when it is missing.
  bool QueryValue(const String& Section, const String& Ident, DWORD& Type, std::vector<Byte>& Data) const;
  void SetValue(const String& Section, const String& Ident, DWORD Type, const void* Data, DWORD Size);
  // The names of the key's subkeys (Keys) or values.
  void ListNames(const String& Section, bool Keys, TStrings* Strings) const;
};
