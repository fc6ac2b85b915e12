/*
 * Implements the ini-file interface on registry keys below HKEY_CURRENT_USER. Each access turns
 * its section into a path with KeyPath, opens the key, and closes it again before returning, so no
 * handle is kept between calls. The typed readers share QueryValue and fall back to the default,
 * or to 0 bytes, when the value is missing or of an unsuitable type. The writers share SetValue,
 * which creates the key on demand and raises on failure.
 */
#include "RegistryIniFile.h"

#include <memory>

#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Lets a unique_ptr own a registry handle, so early returns and exceptions close it too.
struct TKeyCloser {
  void operator()(HKEY Key) const {
    if (Key != nullptr) RegCloseKey(Key);
  }
};
using TKey = std::unique_ptr<std::remove_pointer_t<HKEY>, TKeyCloser>;

String trimBackslashes(String S) {
  while (!S.empty() && S.front() == '\\') S.erase(S.begin());
  while (!S.empty() && S.back() == '\\') S.pop_back();
  return S;
}

// Works depth first, because RegDeleteKeyA refuses a key that still has subkeys. Failures are not
// reported; the calling level notices them by trying to open the child again.
void deleteTree(HKEY Parent, const String& Name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(Parent, Name.c_str(), 0, KEY_READ | KEY_WRITE, &raw) != ERROR_SUCCESS) return;
  TKey key(raw);
  for (;;) {
    char sub[256];
    DWORD length = sizeof sub;
    // The index stays 0 because each deleted child moves the next one to the front.
    if (RegEnumKeyExA(key.get(), 0, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const String child(sub, length);
    deleteTree(key.get(), child);
    // A key that can't go would be met again and again.
    if (RegOpenKeyExA(key.get(), child.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS) {
      RegCloseKey(raw);
      break;
    }
  }
  // A key with an open handle is only marked for deletion, so this level's own handle is closed
  // first.
  key.reset();
  RegDeleteKeyA(Parent, Name.c_str());
}

}  // namespace

// With the file name "Software\App\", section "Main" gives "Software\App\Main", while "\Other\Key"
// gives "Other\Key" and ignores the file name. The result can be empty, which stands for
// HKEY_CURRENT_USER itself.
String TRegistryIniFile::KeyPath(const String& Section) const {
  if (!Section.empty() && Section[0] == '\\') return trimBackslashes(Section);
  const String root = trimBackslashes(GetFileName());
  const String section = trimBackslashes(Section);
  if (section.empty()) return root;
  return root.empty() ? section : root + "\\" + section;
}

// The caller owns the returned handle and wraps it in a TKey. Reading never creates a key; writing
// creates the missing ones along the path and never returns nullptr.
HKEY TRegistryIniFile::OpenKey(const String& Section, bool ForWriting) const {
  const String path = KeyPath(Section);
  HKEY key = nullptr;
  if (ForWriting) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      throw ERegistryException(Format("Failed to create key %s", path));
    return key;
  }
  return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

bool TRegistryIniFile::QueryValue(const String& Section, const String& Ident, DWORD& Type,
                                  std::vector<Byte>& Data) const {
  TKey key(OpenKey(Section, false));
  if (!key) return false;
  DWORD size = 0;
  // The first call only asks for the size, the second fetches the bytes. A value without data
  // succeeds with an empty Data.
  if (RegQueryValueExA(key.get(), Ident.c_str(), nullptr, &Type, nullptr, &size) != ERROR_SUCCESS) return false;
  Data.resize(size);
  if (size > 0 && RegQueryValueExA(key.get(), Ident.c_str(), nullptr, &Type, Data.data(), &size) != ERROR_SUCCESS)
    return false;
  // The second call updates size to the bytes really delivered, which may be fewer than announced.
  Data.resize(size);
  return true;
}

void TRegistryIniFile::SetValue(const String& Section, const String& Ident, DWORD Type, const void* Data,
                                DWORD Size) {
  TKey key(OpenKey(Section, true));
  if (RegSetValueExA(key.get(), Ident.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size) != ERROR_SUCCESS)
    throw ERegistryException(Format("Failed to set data for '%s'", Ident));
}

String TRegistryIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
  DWORD type = 0;
  std::vector<Byte> data;
  if (!QueryValue(Section, Ident, type, data)) return Default;
  if (type == REG_DWORD && data.size() == 4) {
    // The bytes are stored lowest first: 2C 01 00 00 gives 44 + 256 = 300, and four FF bytes give
    // -1. The top byte is made unsigned before the shift so that it can't overflow a signed int.
    return IntToStr(static_cast<Integer>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24));
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return Default;
  String text(data.begin(), data.end());
  // Stored strings may or may not carry their terminating null, so the text is cut at the first
  // one, if there is one.
  const size_t end = text.find('\0');
  if (end != String::npos) text.resize(end);
  return text;
}

void TRegistryIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // The size of a string value has to count the terminating null.
  SetValue(Section, Ident, REG_SZ, Value.c_str(), static_cast<DWORD>(Value.size() + 1));
}

Integer TRegistryIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) const {
  DWORD type = 0;
  std::vector<Byte> data;
  if (!QueryValue(Section, Ident, type, data)) return Default;
  if (type == REG_DWORD && data.size() == 4)
    return static_cast<Integer>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
  // Text that is no number gives Default, as a missing value does.
  if (type == REG_SZ || type == REG_EXPAND_SZ) return StrToIntDef(ReadString(Section, Ident, String()), Default);
  return Default;
}

void TRegistryIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  DWORD type = 0;
  std::vector<Byte> data;
  // The old type is looked up first; a missing value, or one of a type other than the two string
  // ones, is written as a DWORD.
  if (QueryValue(Section, Ident, type, data) && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    WriteString(Section, Ident, IntToStr(Value));
    return;
  }
  const DWORD dword = static_cast<DWORD>(Value);
  SetValue(Section, Ident, REG_DWORD, &dword, sizeof dword);
}

Integer TRegistryIniFile::ReadBinaryStream(const String& Section, const String& Ident, TStream* Value) const {
  DWORD type = 0;
  std::vector<Byte> data;
  if (!QueryValue(Section, Ident, type, data) || type != REG_BINARY || data.empty()) return 0;
  // The bytes go in at the stream's current position, which is then restored so the caller can
  // read them at once. When 0 is returned the stream is untouched.
  const Int64 at = Value->GetPosition();
  Value->WriteBuffer(data.data(), static_cast<Int64>(data.size()));
  Value->SetPosition(at);
  return static_cast<Integer>(data.size());
}

void TRegistryIniFile::WriteBinaryStream(const String& Section, const String& Ident, TStream* Value) {
  // Only the part from the current position to the end is stored. A position at or past the end
  // stores an empty value, which ReadBinaryStream answers with 0.
  const Int64 count = Value->GetSize() - Value->GetPosition();
  std::vector<Byte> data(static_cast<size_t>(count > 0 ? count : 0));
  if (!data.empty()) Value->ReadBuffer(data.data(), static_cast<Int64>(data.size()));
  SetValue(Section, Ident, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}

bool TRegistryIniFile::SectionExists(const String& Section) const { return TKey(OpenKey(Section, false)) != nullptr; }

bool TRegistryIniFile::ValueExists(const String& Section, const String& Ident) const {
  TKey key(OpenKey(Section, false));
  return key && RegQueryValueExA(key.get(), Ident.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void TRegistryIniFile::ReadSection(const String& Section, TStrings* Strings) const {
  ListNames(Section, false, Strings);
}

void TRegistryIniFile::ReadSubKeys(const String& Section, TStrings* Strings) const {
  ListNames(Section, true, Strings);
}

void TRegistryIniFile::ListNames(const String& Section, bool Keys, TStrings* Strings) const {
  // Cleared before the key is opened, so a missing section gives an empty list and not the
  // caller's old entries.
  Strings->Clear();
  TKey key(OpenKey(Section, false));
  if (!key) return;
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    // Each call replaces length with that of the name found, so the full buffer size must be set
    // again every round.
    DWORD length = static_cast<DWORD>(name.size());
    const LONG result = Keys ? RegEnumKeyExA(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                             : RegEnumValueA(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) break;
    Strings->Add(String(name.data(), length));
  }
}

void TRegistryIniFile::EraseSection(const String& Section) {
  const String path = KeyPath(Section);
  // An empty path would make deleteTree work on HKEY_CURRENT_USER itself and delete the keys below
  // it.
  if (!path.empty()) deleteTree(HKEY_CURRENT_USER, path);
}

// Removes a value, not a registry key. The section is opened without being created, and a missing
// section or value is passed over silently.
void TRegistryIniFile::DeleteKey(const String& Section, const String& Ident) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(Section).c_str(), 0, KEY_WRITE, &raw) != ERROR_SUCCESS) return;
  TKey writable(raw);
  RegDeleteValueA(writable.get(), Ident.c_str());
}
