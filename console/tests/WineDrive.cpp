/*
 * Makes a free drive letter show a folder for as long as a TWineDrive lives, by adding a link
 * beside the prefix's own drive links with the host's ln and removing it with rm. The constructor
 * converts the paths through Wine, refuses a letter in use, starts ln and polls until a probe file
 * written through the drive appears in the folder. A step that fails leaves its reason in FWhy and
 * FMapped false, so a test should ask Mapped() before using the drive.
 */
#include "console/tests/WineDrive.h"

#include <windows.h>

#include "platform/os/testsupport/WaitUntil.h"
#include "platform/rtl/Strings.h"

namespace console_test {

namespace {

using TToUnix = char*(CDECL*)(LPCWSTR);
using TToDos = WCHAR*(CDECL*)(LPCSTR);

std::wstring Wide(const String& Text) { return std::wstring(Text.begin(), Text.end()); }

// Wine's own path conversions; nil outside Wine.
String UnixName(const String& Path) {
  auto convert = reinterpret_cast<TToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return String();
  char* name = convert(Wide(Path).c_str());
  if (!name) return String();
  String result(name);
  // The converter hands over a block from the process heap, so it is copied into the result and
  // then freed here.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

String DosName(const String& UnixPath) {
  auto convert = reinterpret_cast<TToDos>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  if (!convert) return String();
  WCHAR* name = convert(UnixPath.c_str());
  if (!name) return String();
  String result;
  for (const WCHAR* c = name; *c; ++c) result += static_cast<char>(*c);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

String Quoted(const String& Text) { return "\"" + Text + "\""; }

// Writes a probe file through Root and looks for it in Folder: Wine reads its drive links
// when a path is opened.
bool ProbeReaches(const String& Root, const String& Folder) {
  const String probe = "drive-probe.tmp";
  // Root ends in a backslash, so the name is simply appended. A failed create means the drive is
  // not there yet, and the caller's polling tries again.
  HANDLE h = CreateFileA((Root + probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  const String seen = IncludeTrailingPathDelimiter(Folder) + probe;
  const bool reached = GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES;
  DeleteFileA((Root + probe).c_str());
  return reached;
}

}  // namespace

TWineDrive::TWineDrive(char Letter, const String& Folder) {
  // Setting bit 0x20 gives the lower-case letter for the link, and taking it off again gives the
  // upper-case one for the root: 'E' or 'e' leads to "e:" and "E:\".
  const char letter = static_cast<char>(Letter | 0x20);
  FRoot = String(1, static_cast<char>(letter - 0x20)) + ":\\";
  // "<prefix>/dosdevices/c:/" names drive C.
  const String driveC = UnixName("C:\\");
  const String target = UnixName(Folder);
  if (driveC.empty() || target.empty()) {
    FWhy = "not running under Wine";
    return;
  }
  const size_t cut = driveC.rfind("/c:");
  if (cut == String::npos) {
    FWhy = "drive C is not reached through the prefix's dosdevices: " + driveC;
    return;
  }
  // From "<prefix>/dosdevices/c:/" the cut leaves "<prefix>/dosdevices", so letter e gives
  // "<prefix>/dosdevices/e:".
  const String link = driveC.substr(0, cut) + "/" + letter + ":";
  // Leaving here keeps FLink empty, so the destructor does not remove a drive that this object did
  // not make.
  if (GetFileAttributesA(FRoot.c_str()) != INVALID_FILE_ATTRIBUTES) {
    FWhy = FRoot + " exists already";
    return;
  }
  if (!RunUnix("/bin/ln", "-s " + Quoted(target) + " " + Quoted(link))) {
    FWhy = "the link could not be made with /bin/ln";
    return;
  }
  // Set before the wait, so that the destructor removes the link even if the probe runs out of
  // time.
  FLink = link;
  // ln runs on its own: its link is there when a probe reaches the folder.
  FMapped = WaitUntil([&] { return ProbeReaches(FRoot, Folder); }, GenerousWaitMs, 20);
  if (!FMapped) FWhy = "Wine did not show " + FRoot + " after linking it to " + target;
}

TWineDrive::~TWineDrive() {
  if (FLink.empty()) return;
  RunUnix("/bin/rm", "-f " + Quoted(FLink));
  // Gone once a path on the drive no longer opens.
  WaitUntil([&] { return GetFileAttributesA(FRoot.c_str()) == INVALID_FILE_ATTRIBUTES; }, GenerousWaitMs, 20);
}

// True means only that the program was started: its exit code is not read and the wait ends after
// five seconds, so callers check the effect themselves.
bool TWineDrive::RunUnix(const char* Program, const String& Arguments) {
  const String program = DosName(Program);
  if (program.empty() || GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  String line = Quoted(program) + " " + Arguments;
  STARTUPINFOA start{};
  start.cb = sizeof(start);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
    return false;
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

}  // namespace console_test
