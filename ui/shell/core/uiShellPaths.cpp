/*
 * Turns path strings into absolute item id lists and checks lists against a root.
 * ShellPathToItemIdList drives the search: it upper-cases the path, lets ClassifyShellPath sort
 * and complete it, then looks it up below the root, among the special folders, along a GUID-rooted
 * path or from the desktop. Lookups try the shell's parser or enumerate children by display name,
 * and filter by content set. The special folders come from a table that is built once and owns its
 * lists. ShellPathToSingleByte stands apart and converts a path for single-byte callers.
 */
#include "uiShellPaths.h"

#include <array>
#include <string>
#include <vector>

#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

namespace {

// Works on its own copy and converts character for character, so the length stays the same and
// positions in the original still apply.
WideString Upper(WideString S) {
  if (!S.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(S.data()), static_cast<DWORD>(S.size()));
  return S;
}

bool IsLetter(char16_t C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

bool StartsWithDriveRoot(const WideString& S) { return S.size() >= 3 && IsLetter(S[0]) && S[1] == u':' && S[2] == u'\\'; }

// The first child of Folder whose in-folder name equals Name in upper case.
PItemIDList FindChildByDisplayName(IShellFolder* Folder, const WideString& UpperName, TuiShellContentSet ContentSet) {
  TuiComPtr<IEnumIDList> enumerator;
  if (!Folder || FAILED(Folder->EnumObjects(nullptr, ContentSetToEnumFlags(ContentSet), enumerator.Put())) ||
      !enumerator)
    return nullptr;
  PITEMID_CHILD id = nullptr;
  ULONG fetched = 0;
  while (enumerator->Next(1, &id, &fetched) == S_OK && fetched == 1 && id) {
    // The holder frees each id that does not match; a match leaves through Release.
    TItemIdListHolder holder(id);
    id = nullptr;
    WideString name;
    GetItemDisplayName(Folder, holder.Get(), name);
    if (Upper(name) == UpperName) return holder.Release();
  }
  return nullptr;
}

bool FitsSingleByte(const WideString& S, String& Out) {
  Out.clear();
  if (S.empty()) return true;
  const std::wstring w(S.begin(), S.end());
  BOOL usedDefault = FALSE;
  // The first call only measures and reports whether a default character was needed.
  // WC_NO_BEST_FIT_CHARS makes a character with a mere look-alike count as not fitting, so a
  // converted path cannot silently name another file.
  const int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  Out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), Out.data(), n, nullptr,
                      &usedDefault);
  return !usedDefault;
}

// Owns the id lists in its entries and frees them when it is destroyed; callers get const
// references and must duplicate a List they want to keep or hand on.
class TSpecialFolderTable {
 public:
  TSpecialFolderTable() {
    EnsureShellUnitStarted();
    for (Integer csidl = 0; csidl < uiSpecialFolderCount; ++csidl) Build(csidl, FEntries[static_cast<size_t>(csidl)]);
  }
  ~TSpecialFolderTable() {
    for (auto& entry : FEntries) FreeItemIdList(entry.List);
  }
  // at() throws for a CSIDL outside 0 to 34; a negative one turns into a huge index and throws
  // too.
  const TuiShellSpecialFolderInfo& Get(Integer CSIDL) const { return FEntries.at(static_cast<size_t>(CSIDL)); }

 private:
  // A folder the shell cannot describe keeps what it could learn; building
  // the table never raises.
  static void Build(Integer CSIDL, TuiShellSpecialFolderInfo& Entry) {
    PItemIDList list = nullptr;
    // Leaving here keeps the entry at its defaults, so a nil List is what marks a missing folder.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL, &list)) || !list) return;
    Entry.List = list;
    TuiShellFolder folder(list);
    if (IShellFolder* parent = folder.GetParentFolder()) {
      GetItemDisplayName(parent, folder.GetRelativeList(), Entry.DisplayName);
      SFGAOF attributes = SFGAO_FOLDER | SFGAO_GHOSTED;
      PCUITEMID_CHILD ids[1] = {folder.GetRelativeList()};
      // An empty list is the desktop itself, which is no child whose attributes could be asked
      // for, so it is entered as a plain folder. The mask drops other bits the shell may return.
      if (GetItemIdListSize(list) > 0 && SUCCEEDED(parent->GetAttributesOf(1, ids, &attributes)))
        Entry.Attributes = attributes & (SFGAO_FOLDER | SFGAO_GHOSTED);
      else if (GetItemIdListSize(list) == 0)
        Entry.Attributes = SFGAO_FOLDER;
    }
    WideString path;
    ItemIdListToPath(list, path);
    Entry.UpperPath = Upper(path);
    Entry.UpperDisplayName = Upper(Entry.DisplayName);
  }

  std::array<TuiShellSpecialFolderInfo, uiSpecialFolderCount> FEntries;
};

const TSpecialFolderTable& SpecialFolders() {
  // A function-local static is built on the first call and only once, even when several threads
  // arrive together.
  static const TSpecialFolderTable table;
  return table;
}

}  // namespace

const TuiShellSpecialFolderInfo& GetSpecialFolderInfo(Integer CSIDL) { return SpecialFolders().Get(CSIDL); }

Integer ClassifyShellPath(WideString& Path, const WideString& RootPath, bool AllowRelative) {
  if (Path.empty()) return uiPathInvalid;
  // "C:\Dir\" becomes "C:\Dir", while "C:\" keeps its backslash because a colon stands before it,
  // and a lone "\" is kept by the size test.
  if (Path.size() > 1 && Path.back() == u'\\' && Path[Path.size() - 2] != u':') Path.pop_back();
  if (Path.size() > 2 && Path[0] == u'\\' && Path[1] == u'\\') return uiPathUNC;
  // A GUID prefix is 40 characters long: "::{", 36 for the GUID and "}". Shorter paths cannot hold
  // one.
  if (Path.size() > 39) {
    const WideString head = Upper(Path.substr(0, 40));
    if (head == uiDesktopGuidPrefix) return uiPathLibraryDesktop;
    if (head == uiRootGuidPrefix) return uiPathLibraryRoot;
    if (head.compare(0, 3, u"::{") == 0) return uiPathGuid;
  }
  if (Path.size() > 2 && StartsWithDriveRoot(Path)) return uiPathDrive;
  const bool driveLetter = Path.size() >= 2 && IsLetter(Path[0]) && Path[1] == u':';
  // What passes this line starts with a backslash or with a drive letter and colon but no
  // backslash after them, such as "C:" or "C:Dir".
  if (Path[0] != u'\\' && !driveLetter) return uiPathName;

  // Only a root on a drive can lend its drive letter; a UNC root or one without a file-system path
  // cannot.
  if (!StartsWithDriveRoot(RootPath)) return uiPathInvalid;
  // Another drive, or a path relative to a drive's current folder, which
  // is not resolved here even when allowed.
  (void)AllowRelative;
  if (driveLetter) return uiPathInvalid;
  // With the root "D:\Data", "\" becomes "D:\" and "\Music" becomes "D:\Music".
  if (Path == u"\\")
    Path = RootPath.substr(0, 3);
  else
    Path = RootPath.substr(0, 2) + Path;
  return uiPathDrive;
}

bool IsShellItemVisible(TuiShellContentSet ContentSet, ULONG Attributes) {
  const bool folder = (Attributes & SFGAO_FOLDER) != 0;
  // Hidden is an extra condition, not a kind: content set 6 admits a ghosted folder but no file,
  // and content set 3 admits both kinds unless ghosted.
  if ((Attributes & SFGAO_GHOSTED) && !(ContentSet & uiContentHidden)) return false;
  if (!folder && !(ContentSet & uiContentNonFolders)) return false;
  if (folder && !(ContentSet & uiContentFolders)) return false;
  return true;
}

DWORD ContentSetToEnumFlags(TuiShellContentSet ContentSet) {
  DWORD flags = 0;
  if (ContentSet & uiContentNonFolders) flags |= SHCONTF_NONFOLDERS;
  if (ContentSet & uiContentFolders) flags |= SHCONTF_FOLDERS;
  if (ContentSet & uiContentHidden) flags |= SHCONTF_INCLUDEHIDDEN;
  return flags;
}

PItemIDList ParseVisibleDisplayName(IShellFolder* Folder, const WideString& Name, TuiShellContentSet ContentSet) {
  if (!Folder) return nullptr;
  // ParseDisplayName takes a writable buffer, hence the copy.
  std::wstring text(Name.begin(), Name.end());
  // Goes in as the attributes wanted and comes back as those the item has.
  ULONG attributes = SFGAO_FOLDER | SFGAO_GHOSTED;
  TItemIdListHolder parsed;
  PIDLIST_RELATIVE list = nullptr;
  if (SUCCEEDED(Folder->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, &list, &attributes))) {
    // Owned before the visibility test, so a list that is turned down is freed.
    parsed.Reset(list);
    if (list && IsShellItemVisible(ContentSet, attributes)) return parsed.Release();
  }
  // Also reached when parsing worked but the item is not visible; another child may still match by
  // its display name.
  return FindChildByDisplayName(Folder, Upper(Name), ContentSet);
}

// Walks one component at a time and keeps two things in step: folder is where the next name is
// looked up, and prefix is the absolute list of that folder.
PItemIDList ResolveGuidRootedPath(const WideString& Path, TuiCustomShellRoot* Root, TuiShellContentSet ContentSet) {
  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder prefix;
  if (Upper(Path.substr(0, 40)) == uiDesktopGuidPrefix) {
    GetDesktopShellFolder(folder);
    prefix.Reset(EmptyItemIdList());
  } else {
    Root->EnsureResolved();
    folder = TuiComPtr<IShellFolder>::Share(Root->GetShellFolder());
    prefix.Reset(DuplicateItemIdList(Root->GetItemIdList()));
  }
  if (Path.size() <= 41) return EmptyItemIdList();

  std::vector<WideString> parts;
  // Skips the 40-character prefix and the separator after it.
  const WideString rest = Path.substr(41);
  size_t start = 0;
  // "A\B" gives "A" and "B". A trailing backslash would add an empty last part;
  // ShellPathToItemIdList has it removed by ClassifyShellPath beforehand.
  while (start <= rest.size()) {
    const size_t end = rest.find(u'\\', start);
    parts.push_back(rest.substr(start, end == WideString::npos ? WideString::npos : end - start));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    TItemIdListHolder child(FindChildByDisplayName(folder.Get(), Upper(parts[i]), ContentSet));
    // A component that is missing ends the walk.
    if (!child.Get()) return nullptr;
    // The last component may be a non-folder if ContentSet allows it; those before it must be
    // folders, as checked below.
    if (i + 1 == parts.size()) return ConcatItemIdLists(prefix.Get(), child.Get());
    SFGAOF attributes = SFGAO_FOLDER;
    PCUITEMID_CHILD ids[1] = {child.Get()};
    if (FAILED(folder->GetAttributesOf(1, ids, &attributes)) || !(attributes & SFGAO_FOLDER)) return nullptr;
    TuiComPtr<IShellFolder> next;
    if (FAILED(folder->BindToObject(child.Get(), nullptr, IID_IShellFolder, next.PutVoid())) || !next) return nullptr;
    folder = next;
    // The joined list is made before Reset frees the old prefix. From prefix P, component A gives
    // P+A, and a last component B then answers P+A+B.
    prefix.Reset(ConcatItemIdLists(prefix.Get(), child.Get()));
  }
  return nullptr;
}

PItemIDList ShellPathToItemIdList(const WideString& Path, TuiCustomShellRoot* Root, TuiShellContentSet ContentSet,
                                  bool MustBeUnderRoot) {
  if (!Root->GetShellFolder()) Root->ResolveRoot();
  if (!Root->GetShellFolder()) return nullptr;
  if (Path.empty()) return DuplicateItemIdList(Root->GetItemIdList());
  // A copy, because ClassifyShellPath may change it, and in upper case, because the names it is
  // compared with are.
  WideString path = Upper(Path);
  WideString rootPath;
  ItemIdListToPath(Root->GetItemIdList(), rootPath);
  rootPath = Upper(rootPath);
  PItemIDList result = nullptr;
  switch (ClassifyShellPath(path, rootPath, false)) {
    case uiPathName:
      if (TItemIdListHolder found(ParseVisibleDisplayName(Root->GetShellFolder(), path, ContentSet)); found.Get()) {
        // The child list is relative to the root, so the root's list goes in front; special folder
        // lists below are already absolute.
        result = ConcatItemIdLists(Root->GetItemIdList(), found.Get());
      } else {
        for (Integer csidl = 0; csidl < uiSpecialFolderCount; ++csidl) {
          const TuiShellSpecialFolderInfo& entry = GetSpecialFolderInfo(csidl);
          // Children of the root take precedence, and among special folders of the same name the
          // lowest CSIDL wins.
          if (entry.List && entry.UpperDisplayName == path && IsShellItemVisible(ContentSet, entry.Attributes)) {
            result = DuplicateItemIdList(entry.List);
            break;
          }
        }
      }
      break;
    case uiPathLibraryDesktop:
    case uiPathLibraryRoot: result = ResolveGuidRootedPath(path, Root, ContentSet); break;
    case uiPathInvalid: return nullptr;
    // Drive, UNC and other GUID paths are parsed from the desktop, so the list found is already
    // absolute.
    default: {
      TuiComPtr<IShellFolder> desktop;
      GetDesktopShellFolder(desktop);
      result = ParseVisibleDisplayName(desktop.Get(), path, ContentSet);
      break;
    }
  }
  // Needed because special folders and desktop-parsed paths may lie outside the root.
  if (result && MustBeUnderRoot && !IsItemIdListPrefix(Root->GetItemIdList(), result)) {
    FreeItemIdList(result);
    return nullptr;
  }
  return result;
}

bool CheckItemIdList(PCItemIDList& List, TuiCustomShellRoot* Root, bool CheckValid, bool MustBeUnderRoot) {
  Root->EnsureResolved();
  if (!List) {
    // Borrowed from the root, so the caller must not free it or use it after the root resolves
    // again.
    List = Root->GetItemIdList();
    return true;
  }
  if (MustBeUnderRoot && !IsItemIdListPrefix(Root->GetItemIdList(), List)) return false;
  if (CheckValid) {
    SHFILEINFOW info{};
    // The icon is not used; the query serves to see whether the shell can still describe the item.
    if (!SafeGetFileInfo(List, 0, info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) return false;
  }
  return true;
}

String ShellPathToSingleByte(const WideString& Path) {
  String result;
  if (FitsSingleByte(Path, result)) return result;
  const std::wstring longPath(Path.begin(), Path.end());
  // Asked for a size, the function counts the terminator; on success it does not.
  const DWORD n = GetShortPathNameW(longPath.c_str(), nullptr, 0);
  if (n == 0) return String();
  std::wstring shortPath(n, L'\0');
  const DWORD written = GetShortPathNameW(longPath.c_str(), shortPath.data(), n);
  // A result of n or more means the short path no longer fits the buffer measured a moment ago.
  if (written == 0 || written >= n) return String();
  shortPath.resize(written);
  if (FitsSingleByte(WideString(shortPath.begin(), shortPath.end()), result)) return result;
  return String();
}
