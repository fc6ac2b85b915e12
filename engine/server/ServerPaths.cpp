/*
 * Turns configured folder names into absolute paths and creates the folders that are missing.
 * RootOf splits off the part no ".." step may climb above, ExpandServerPath resolves the rest
 * purely as text, and ForceServerDirectories expands its argument before it works from parent to
 * child. Relative input depends on the process's current folder at the moment of the call.
 */
#include "engine/server/ServerPaths.h"

#include <vector>

#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsFileSystem.h"

namespace detail {
namespace {

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

#ifdef _WIN32
bool HasDrive(const String& p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}
#endif

// The root part of an absolute path ("/", "C:\", "\\server\share\"); empty when relative.
String RootOf(const String& p) {
#ifdef _WIN32
  if (p.size() >= 2 && IsDelimiter(p[0]) && IsDelimiter(p[1])) {
    // UNC: the server and share names belong to the root.
    size_t pos = 2;
    for (int part = 0; part < 2 && pos < p.size(); ++part) {
      while (pos < p.size() && !IsDelimiter(p[pos])) ++pos;
      if (pos < p.size()) ++pos;
    }
    String root = p.substr(0, pos);
    if (root.empty() || !IsDelimiter(root.back())) root += '\\';
    return root;
  }
  if (HasDrive(p) && p.size() >= 3 && IsDelimiter(p[2])) return p.substr(0, 2) + "\\";
  return String();
#else
  return !p.empty() && IsDelimiter(p[0]) ? String("/") : String();
#endif
}

}  // namespace
}  // namespace detail

String ExpandServerPath(const String& path) {
  if (path.empty()) return path;
  String full = NormalizePathDelimiters(path);
  String root = detail::RootOf(full);
  if (root.empty()) {
    String base = OsGetCurrentDirectory();
#ifdef _WIN32
    // "\folder" is relative to the current drive only.
    if (detail::IsDelimiter(full[0])) {
      full = base.substr(0, 2) + full;
      root = detail::RootOf(full);
    } else {
      full = AppendPathDelimiter(base) + full;
      root = detail::RootOf(full);
    }
#else
    full = AppendPathDelimiter(base) + full;
    root = detail::RootOf(full);
#endif
  }
  std::vector<String> parts;
  String part;
  auto flush = [&]() {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  // Walking starts behind the root, so a ".." with no part left to drop is ignored:
  // "/data/../../x" pushes "data", pops it, skips the second ".." and ends as "/x".
  for (size_t i = root.size(); i < full.size(); ++i) {
    if (detail::IsDelimiter(full[i]))
      flush();
    else
      part += full[i];
  }
  flush();
  String result = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += PathDelimiter();
    result += parts[i];
  }
  return result;
}

bool ServerDirectoryExists(const String& path) {
  return !path.empty() && OsDirectoryExists(RemoveTrailingPathDelimiters(NormalizePathDelimiters(path)));
}

bool ForceServerDirectories(const String& path) {
  const String full = ExpandServerPath(path);
  if (full.empty()) return false;
  if (OsDirectoryExists(full)) return true;
  const String root = detail::RootOf(full);
  if (full.size() <= root.size()) return false;  // a root that does not exist
  const size_t cut = full.find_last_of("/\\");
  // The recursion ends at the root: for "/a/b" the cut is 2 and "/a" is made first, while for "/a"
  // the cut is 0 and 0 + 1 is not above the root's length of 1.
  if (cut != String::npos && cut + 1 > root.size()) {
    if (!ForceServerDirectories(full.substr(0, cut))) return false;
  }
  // Another thread or process may create the folder after the check above, so a failed create
  // still succeeds if the folder is there.
  return OsCreateDirectory(full) || OsDirectoryExists(full);
}
