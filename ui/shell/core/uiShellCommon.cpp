/*
 * Wraps the shell calls that need shared process state. One function-local TuiShellUnit starts OLE
 * and binds the shell32 entries on first use, then holds the allocator, the file-information lock
 * and the icon cache until process exit. Icon lookups check the cache first and go through
 * SafeGetFileInfo, which lets one thread at a time into the shell. Failed results passed to
 * ShellOleCheck become exceptions, their text converted to the system ANSI code page.
 */
#include "uiShellCommon.h"

#include <atomic>
#include <mutex>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sync.h"

namespace {

// By name, or by ordinal through MAKEINTRESOURCEA.
template <typename T>
void Bind(T& Entry, HMODULE Module, const char* Name) {
  // GetProcAddress gives null for a missing export, so an entry must be tested before it is
  // called.
  Entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
}

class TuiShellUnit {
 public:
  TuiShellUnit() {
    // S_FALSE, meaning OLE was already up on this thread, counts as success too and needs its own
    // OleUninitialize.
    FOleInitialized = SUCCEEDED(OleInitialize(nullptr));
    Entries.Shell32 = LoadLibraryW(L"shell32.dll");
    if (HMODULE m = Entries.Shell32) {
      Bind(Entries.SHGetFolderLocation, m, "SHGetFolderLocation");
      Bind(Entries.SHChangeNotifyRegister, m, MAKEINTRESOURCEA(2));
      Bind(Entries.SHChangeNotifyDeregister, m, MAKEINTRESOURCEA(4));
      Bind(Entries.SHChangeNotificationLock, m, MAKEINTRESOURCEA(644));
      Bind(Entries.SHChangeNotificationUnlock, m, MAKEINTRESOURCEA(645));
      Bind(Entries.SHGetPathFromIDListA, m, "SHGetPathFromIDListA");
      Bind(Entries.SHGetPathFromIDListW, m, "SHGetPathFromIDListW");
    }
  }

  ~TuiShellUnit() {
    // The allocator is released while OLE is still up, so OleUninitialize has to come last.
    if (IMalloc* m = FMalloc.exchange(nullptr)) m->Release();
    if (Entries.Shell32) FreeLibrary(Entries.Shell32);
    if (FOleInitialized) OleUninitialize();
  }

  // Double-checked, so the lock is taken only while no allocator is stored. A failed SHGetMalloc
  // throws before the store, and the next call tries again. The unit keeps the one reference, so
  // callers must not release it.
  IMalloc* Malloc() {
    IMalloc* m = FMalloc.load();
    if (m) return m;
    std::lock_guard<std::mutex> lock(FMallocLock);
    if (!FMalloc.load()) {
      IMalloc* fresh = nullptr;
      ShellOleCheck(SHGetMalloc(&fresh));
      FMalloc.store(fresh);
    }
    return FMalloc.load();
  }

  TuiShellEntryPoints Entries;
  TCriticalSection FileInfoLock;
  std::atomic<Integer> FileInfoCalls{0};
  std::atomic<Integer> DefaultFileIcon{-1};
  std::atomic<Integer> DefaultFolderIcon{-1};
  std::atomic<Integer> DefaultOpenFolderIcon{-1};

 private:
  bool FOleInitialized = false;
  std::mutex FMallocLock;
  std::atomic<IMalloc*> FMalloc{nullptr};
};

TuiShellUnit& Unit() {
  static TuiShellUnit unit;
  return unit;
}

Integer CachedIcon(std::atomic<Integer>& Slot, const wchar_t* Path, DWORD Attributes, UINT Flags) {
  Integer value = Slot.load();
  // -1 marks a slot not yet filled. Nothing is locked between load and store, so two threads may
  // both ask the shell, and each stores its result.
  if (value != -1) return value;
  SHFILEINFOW info{};
  SafeGetFileInfo(ToWideString(Path), Attributes, info, Flags);
  Slot.store(info.iIcon);
  return info.iIcon;
}

}  // namespace

WideString SystemAnsiToWide(const String& S) {
  if (S.empty()) return WideString();
  // The first call measures, the second fills. The length is passed, so n counts no terminator; an
  // empty string has to leave earlier because a zero length makes the call fail.
  const int n = MultiByteToWideChar(CP_ACP, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, S.data(), static_cast<int>(S.size()), w.data(), n);
  return ToWideString(w.c_str(), w.size());
}

String WideToSystemAnsi(const WideString& S) {
  if (S.empty()) return String();
  const int n = WideCharToMultiByte(CP_ACP, 0, AsWide(S), static_cast<int>(S.size()), nullptr, 0, nullptr, nullptr);
  String a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, AsWide(S), static_cast<int>(S.size()), a.data(), n, nullptr, nullptr);
  return a;
}

void EnsureShellUnitStarted() { (void)Unit(); }

const TuiShellEntryPoints& GetShellEntryPoints() { return Unit().Entries; }

IMalloc* GetShellMalloc() { return Unit().Malloc(); }

String ShellErrorText(HRESULT Result) {
  wchar_t* text = nullptr;
  // IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are passed. The system
  // allocates the buffer, hence LocalFree.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(Result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  WideString message = n ? ToWideString(text, n) : WideString();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' '))
    message.pop_back();
  // With no system text for it, 0x80041234 gives "OLE error 80041234".
  if (message.empty()) {
    char buffer[64];
    wsprintfA(buffer, "OLE error %08X", static_cast<unsigned>(Result));
    return buffer;
  }
  return WideToSystemAnsi(message);
}

void ShellOleCheck(HRESULT Result) {
  if (FAILED(Result)) throw Exception(ShellErrorText(Result));
}

void GetDesktopShellFolder(TuiComPtr<IShellFolder>& Folder) {
  EnsureShellUnitStarted();
  ShellOleCheck(SHGetDesktopFolder(Folder.Put()));
}

HRESULT GetSpecialFolderLocation(HWND Window, int CSIDL, HANDLE Token, PItemIDList& List, DWORD Flags) {
  List = nullptr;
  const auto& e = GetShellEntryPoints();
  const DWORD major = LOBYTE(LOWORD(GetVersion()));
  if (major > 4 && e.SHGetFolderLocation) return e.SHGetFolderLocation(Window, CSIDL, Token, Flags, &List);
  // This older call cannot take Token or Flags, so both are ignored here.
  return SHGetSpecialFolderLocation(Window, CSIDL, &List);
}

DWORD_PTR SafeGetFileInfo(const WideString& Path, DWORD Attributes, SHFILEINFOW& Info, UINT Flags) {
  auto& unit = Unit();
  TCriticalSectionLock lock(unit.FileInfoLock);
  ++unit.FileInfoCalls;
  return SHGetFileInfoW(AsWide(Path), Attributes, &Info, sizeof(Info), Flags);
}

DWORD_PTR SafeGetFileInfo(PCItemIDList List, DWORD Attributes, SHFILEINFOW& Info, UINT Flags) {
  auto& unit = Unit();
  TCriticalSectionLock lock(unit.FileInfoLock);
  ++unit.FileInfoCalls;
  // SHGFI_PIDL tells the shell that the path argument is really an item id list.
  return SHGetFileInfoW(reinterpret_cast<LPCWSTR>(List), Attributes, &Info, sizeof(Info), Flags | SHGFI_PIDL);
}

TDateTime FileTimeToDateTime(const FILETIME& FileTime) {
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  if (!FileTimeToLocalFileTime(&FileTime, &local) || !FileTimeToDosDateTime(&local, &dosDate, &dosTime)) return -1.0;
  TDateTime date = 0, time = 0;
  // The date packs 7 bits of years since 1980, 4 of month and 5 of day; the time packs 5 of hours,
  // 6 of minutes and 5 of two-second steps. So 0x5A21 is 1 January 2025 and 0x645C is 12:34:56.
  if (!TryEncodeDate(static_cast<Word>((dosDate >> 9) + 1980), static_cast<Word>((dosDate >> 5) & 15),
                     static_cast<Word>(dosDate & 31), date) ||
      !TryEncodeTime(static_cast<Word>(dosTime >> 11), static_cast<Word>((dosTime >> 5) & 63),
                     static_cast<Word>((dosTime & 31) * 2), 0, time))
    return -1.0;
  return date >= 0 ? date + time : date - time;
}

Integer GetDefaultFileIcon() {
  return CachedIcon(Unit().DefaultFileIcon, L"C:\\UIDUMMYFILE.TXT", FILE_ATTRIBUTE_NORMAL, 0x4010);
}

Integer GetDefaultFolderIcon() {
  return CachedIcon(Unit().DefaultFolderIcon, L"C:\\UIDUMMYFOLDER", FILE_ATTRIBUTE_DIRECTORY, 0x4010);
}

Integer GetDefaultOpenFolderIcon() {
  return CachedIcon(Unit().DefaultOpenFolderIcon, L"C:\\UIDUMMYFOLDER", FILE_ATTRIBUTE_DIRECTORY, 0x4012);
}

namespace detail {
Integer ShellFileInfoCallCount() { return Unit().FileInfoCalls.load(); }
void ResetDefaultShellIcons() {
  Unit().DefaultFileIcon = -1;
  Unit().DefaultFolderIcon = -1;
  Unit().DefaultOpenFolderIcon = -1;
}
}  // namespace detail
