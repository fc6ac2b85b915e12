/*
 * Splits, joins and normalizes paths, database names and table file names purely as text, without
 * touching the file system. IsDelimiter and ExtensionStart decide for the other functions what
 * separates path elements and where an extension begins. Results that gain a delimiter or
 * extension are cut to 255 bytes by Short.
 */
#include "engine/core/text/PathRoutines.h"

#include "platform/rtl/Strings.h"

namespace {

#ifdef _WIN32
constexpr char kDelimiter = '\\';
constexpr char kAltDelimiter = '/';
// A "/" is ordinary text here until NormalizePathDelimiters has turned it into "\".
bool IsDelimiter(char c) { return c == '\\'; }
#else
constexpr char kDelimiter = '/';
constexpr char kAltDelimiter = '\\';
bool IsDelimiter(char c) { return c == '/' || c == '\\'; }
#endif

String Short(String text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

// Index of the "." that starts the extension of the last path element, or npos.
size_t ExtensionStart(const String& name) {
  // Scans backwards and stops at a delimiter or colon, so a dot in a directory name is not taken
  // for an extension: "a.b\c" has none.
  for (size_t i = name.size(); i > 0; --i) {
    const char c = name[i - 1];
    if (c == '.') return i - 1;
    if (IsDelimiter(c) || c == ':') return String::npos;
  }
  return String::npos;
}

}  // namespace

String PathDelimiter() { return String(1, kDelimiter); }
String AltPathDelimiter() { return String(1, kAltDelimiter); }
String DriveDelimiter() { return ":"; }
String ExtensionSeparator() { return "."; }

String NormalizePathDelimiters(const String& path) {
  String result = path;
  for (char& c : result)
    if (c == kAltDelimiter) c = kDelimiter;
  return result;
}

String AppendPathDelimiter(const String& path) {
  String result = Trim(path);
  if (!result.empty() && !IsDelimiter(result.back())) result += kDelimiter;
  return Short(result);
}

String RemoveTrailingPathDelimiter(const String& text) {
  String result = Trim(text);
  if (!result.empty() && IsDelimiter(result.back())) result.pop_back();
  return result;
}

String RemoveLeadingPathDelimiter(const String& text) {
  String result = Trim(text);
  if (!result.empty() && IsDelimiter(result.front())) result.erase(0, 1);
  return result;
}

String RemoveTrailingPathDelimiters(const String& text) {
  String result = Trim(text);
  while (!result.empty() && IsDelimiter(result.back())) result.pop_back();
  return result;
}

String RemoveLeadingPathDelimiters(const String& text) {
  String result = Trim(text);
  size_t skip = 0;
  while (skip < result.size() && IsDelimiter(result[skip])) ++skip;
  return result.substr(skip);
}

// Strips the delimiters at both ends and keeps those inside: "\Sales\" becomes "Sales".
String NormalizeDatabaseName(const String& name) {
  return RemoveLeadingPathDelimiters(RemoveTrailingPathDelimiters(name));
}

// The colon makes a bare drive such as "C:" count as a directory.
bool IsDirectoryPath(const String& databaseName) {
  for (char c : databaseName)
    if (c == ':' || IsDelimiter(c)) return true;
  return false;
}

bool IsMemoryDatabase(const String& databaseName) {
  return AnsiSameText(NormalizeDatabaseName(databaseName), "Memory");
}

// An empty extension removes whatever extension is there; otherwise only a matching one goes,
// regardless of case.
String RemoveFileExt(const String& fileName, const String& extension) {
  const size_t at = ExtensionStart(fileName);
  if (at == String::npos) return fileName;
  if (extension.empty() || AnsiSameText(fileName.substr(at), extension)) return fileName.substr(0, at);
  return fileName;
}

String ChangeTableFileExt(const String& fileName, const String& oldExtension, const String& newExtension) {
  const String name = Trim(fileName);
  const size_t at = ExtensionStart(name);
  const String current = at == String::npos ? String() : name.substr(at);
  // Replaces only the expected extension; another one stays and the new one follows it. With
  // ".dat" to ".idx", "a.dat" becomes "a.idx" but "a.b" becomes "a.b.idx".
  if (AnsiSameText(current, oldExtension)) return Short(name.substr(0, name.size() - current.size()) + newExtension);
  return Short(name + newExtension);
}

String TableNameFromFileName(const String& fileName, const String& extension) {
  size_t start = 0;
  for (size_t i = fileName.size(); i > 0; --i) {
    if (IsDelimiter(fileName[i - 1]) || fileName[i - 1] == ':') {
      // In "C:\data\orders.dat" the last delimiter has index 7, so the name starts at 8.
      start = i;
      break;
    }
  }
  return RemoveFileExt(fileName.substr(start), extension);
}
