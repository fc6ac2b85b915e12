/*
 * Shortens a path until the canvas measures it within MaxLen, or until only the file name is left.
 * For example, C:\a\b\f.txt goes through C:\...\b\f.txt, C:\...\f.txt and ...\f.txt to f.txt.
 */
#include "MinimizeName.h"

namespace {

// "\a\b\" becomes "\...\b\"; the marker left by an earlier cut goes first.
void CutFirstDirectory(String& S) {
  const bool root = !S.empty() && S[0] == '\\';
  if (root) S.erase(0, 1);
  // Dropping the old marker first makes each call remove a real folder, so the loop in
  // MinimizeName always progresses.
  if (S.compare(0, 4, "...\\") == 0) S.erase(0, 4);
  const size_t p = S.find('\\');
  if (p != String::npos)
    S = "...\\" + S.substr(p + 1);
  else
    S.clear();
  if (root) S = "\\" + S;
}

}  // namespace

String MinimizeName(const String& FileName, TCanvas* Canvas, Integer MaxLen) {
  String result = FileName;
  const size_t slash = result.find_last_of("\\:");
  String dir = slash == String::npos ? String() : result.substr(0, slash + 1);
  const String name = slash == String::npos ? result : result.substr(slash + 1);
  String drive;
  if (dir.size() >= 2 && dir[1] == ':') {
    drive = dir.substr(0, 2);
    dir.erase(0, 2);
  }
  while ((!dir.empty() || !drive.empty()) && Canvas->TextWidth(result) > MaxLen) {
    // No folder is left to cut, so the drive goes next.
    if (dir == "\\...\\") {
      drive.clear();
      dir = "...\\";
    } else if (dir.empty()) {
      drive.clear();
    } else {
      CutFirstDirectory(dir);
    }
    result = drive + dir + name;
  }
  return result;
}
