/*
 * Keeps the record of one folder child and fills it in two stages. The constructor copies the id
 * lists and runs Initialize, which asks little and uses default icons; FetchInfo later replaces
 * these with the shell's answers. Initialized and Updated each close their stage, and Reset
 * reopens both for a new relative list. ItemHasChildren works without a record, looking on disk
 * first and asking the shell when that does not apply.
 */
#include "uiShellItemInfo.h"

#include "platform/rtl/ScopeExit.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

namespace {

// Attributes works both ways: the bits set on entry are the question, the bits left on return the
// answer.
bool AskAttributes(IShellFolder* Folder, PCItemIDList Id, SFGAOF& Attributes) {
  PCUITEMID_CHILD ids[1] = {Id};
  return SUCCEEDED(Folder->GetAttributesOf(1, ids, &Attributes));
}

bool HasAttributes(IShellFolder* Folder, PCItemIDList Id, SFGAOF Wanted) {
  SFGAOF attributes = Wanted;
  return AskAttributes(Folder, Id, attributes) && (attributes & Wanted) == Wanted;
}

// Answers whether the probe applies; Found tells what it found.
bool ProbeFileSystemChildren(PCItemIDList List, DWORD EnumFlags, bool& Found) {
  WideString path;
  ItemIdListToPath(List, path);
  // Virtual folders have no path, so the caller must ask the shell instead.
  if (path.empty()) return false;
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  TItemIdListHolder parsed;
  // ParseDisplayName takes a writable string, hence the copy. Only its success matters here; the
  // parsed list is not used.
  std::wstring pathText(AsWide(path));
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, pathText.data(), nullptr, parsed.Put(), nullptr)))
    return false;

  if (!path.empty() && path.back() == u'\\') path.pop_back();
  path += u"\\*.*";
  // Entries with attributes outside the asked set are skipped, as the
  // runtime's FindFirst does; ordinary files always qualify.
  DWORD allowed = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  if (EnumFlags & SHCONTF_FOLDERS) allowed |= FILE_ATTRIBUTE_DIRECTORY;
  if (EnumFlags & SHCONTF_INCLUDEHIDDEN) allowed |= FILE_ATTRIBUTE_HIDDEN;
  // With SHCONTF_FOLDERS alone, directories are allowed and only hidden entries are excluded.
  // System entries pass in either case.
  const DWORD excluded = ~allowed & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);

  Found = false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(AsWide(path), &data);
  // An unreadable or empty folder counts as probed with nothing found, so ItemHasChildren answers
  // false without asking the shell.
  if (find == INVALID_HANDLE_VALUE) return true;
  do {
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (data.dwFileAttributes & excluded) continue;
    // These two entries would make an empty folder look filled.
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    Found = true;
  } while (!Found && FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

}  // namespace

// The record owns RelativeList and AbsoluteList and frees them in its destructor. ParentFolder is
// used during construction and not kept.
TuiShellItemInfo::TuiShellItemInfo(TuiCustomItemProducer* AProducer, PCItemIDList ARelativeList,
                                   PCItemIDList ParentList, IShellFolder* ParentFolder)
    : Producer(AProducer) {
  RelativeList = DuplicateItemIdList(ARelativeList);
  Initialize(ParentFolder, ARelativeList);
  AbsoluteList = ConcatItemIdLists(ParentList, ARelativeList);
  FolderObject = std::make_unique<TuiShellFolder>(AbsoluteList);
}

TuiShellItemInfo::~TuiShellItemInfo() {
  // Built from AbsoluteList, so it goes before that list is freed.
  FolderObject.reset();
  FreeItemIdList(AbsoluteList);
  FreeItemIdList(RelativeList);
}

void TuiShellItemInfo::Initialize(IShellFolder* ParentFolder, PCItemIDList ARelativeList) {
  if (Initialized) return;
  SFGAOF attributes = SFGAO_FOLDER;
  if (ParentFolder && AskAttributes(ParentFolder, ARelativeList, attributes)) {
    IsFolder = (attributes & SFGAO_FOLDER) != 0;
  } else {
    // Unknown items stay usable: they can be renamed and take drops.
    IsFolder = false;
    IsFileSystem = false;
    IsDropTarget = true;
    CanRename = true;
  }
  // An assumption that spares a query: each folder is taken to have subfolders.
  HasSubfolder = IsFolder;
  GetItemDisplayName(ParentFolder, ARelativeList, Name);
  if (IsFolder) {
    IconIndex = GetDefaultFolderIcon();
    OpenIconIndex = GetDefaultOpenFolderIcon();
  } else {
    IconIndex = GetDefaultFileIcon();
    OpenIconIndex = IconIndex;
  }
  Initialized = true;
}

void TuiShellItemInfo::FetchInfo(IShellFolder* ParentFolder, PCItemIDList ParentList) {
  if (Updated || Updating) return;
  Updating = true;
  // Clears Updating on every way out. When RelativeList is null, Updated stays false and a later
  // call can try again.
  TScopeExit updated([this] { Updating = false; });
  if (!RelativeList) return;
  TItemIdListHolder absolute(ConcatItemIdLists(ParentList, RelativeList));
  // Does nothing for a record already initialized; after Reset it reads the new name and folder
  // state.
  Initialize(ParentFolder, RelativeList);
  if (ParentFolder) {
    SFGAOF attributes = 0;
    if (AskAttributes(ParentFolder, RelativeList, attributes)) IsFileSystem = (attributes & SFGAO_FILESYSTEM) != 0;
    // Asked in separate groups, so that a failed query leaves only its own flags unchanged.
    attributes = SFGAO_GHOSTED | SFGAO_LINK | SFGAO_SHARE | SFGAO_REMOVABLE;
    if (AskAttributes(ParentFolder, RelativeList, attributes)) {
      IsGhosted = (attributes & SFGAO_GHOSTED) != 0;
      IsLink = (attributes & SFGAO_LINK) != 0;
      IsShare = (attributes & SFGAO_SHARE) != 0;
      IsRemovable = (attributes & SFGAO_REMOVABLE) != 0;
    }
    attributes = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE |
                 SFGAO_HASPROPSHEET | SFGAO_DROPTARGET;
    if (AskAttributes(ParentFolder, RelativeList, attributes)) {
      IsDropTarget = (attributes & SFGAO_DROPTARGET) != 0;
      CanRename = (attributes & SFGAO_CANRENAME) != 0;
    }
  }
  SHFILEINFOW info{};
  SafeGetFileInfo(absolute.Get(), 0, info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
  IconIndex = info.iIcon;
  if (IsFolder) {
    SHFILEINFOW open{};
    SafeGetFileInfo(absolute.Get(), 0, open, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_OPENICON);
    OpenIconIndex = open.iIcon;
  } else {
    OpenIconIndex = IconIndex;
  }
  // Set last, once the flags and icons are in place.
  Updated = true;
}

void TuiShellItemInfo::Reset(IShellFolder* ParentFolder, PCItemIDList ParentList, PCItemIDList NewRelativeList) {
  if (!NewRelativeList) return;
  // Copied before the old list is freed, so the record's own list may be passed in.
  PItemIDList copy = DuplicateItemIdList(NewRelativeList);
  FreeItemIdList(RelativeList);
  RelativeList = copy;
  // Both flags must fall, or FetchInfo would return at once and Initialize would keep the old
  // name.
  Updated = false;
  Initialized = false;
  FetchInfo(ParentFolder, ParentList);
}

bool ItemHasChildren(IShellFolder* ParentFolder, PCItemIDList List, DWORD EnumFlags) {
  if (!ParentFolder || !List) return false;
  // ParentFolder understands only ids relative to itself, so the absolute list is cut to its last
  // id.
  PCItemIDList last = GetLastItemId(List);
  if (!HasAttributes(ParentFolder, last, SFGAO_FOLDER)) return false;
  // When files are not wanted, the subfolder attribute alone answers the question.
  if (!(EnumFlags & SHCONTF_NONFOLDERS)) return HasAttributes(ParentFolder, last, SFGAO_HASSUBFOLDER);

  bool found = false;
  if (ProbeFileSystemChildren(List, EnumFlags, found)) return found;

  // A set bit settles it. A clear one says nothing about files, so the folder is then asked for a
  // first item.
  if (HasAttributes(ParentFolder, last, SFGAO_HASSUBFOLDER)) return true;
  TuiComPtr<IShellFolder> item;
  if (FAILED(ParentFolder->BindToObject(last, nullptr, IID_IShellFolder, item.PutVoid())) || !item) return false;
  TuiComPtr<IEnumIDList> enumerator;
  if (FAILED(item->EnumObjects(nullptr, EnumFlags, enumerator.Put())) || !enumerator) return false;
  PITEMID_CHILD fetchedId = nullptr;
  ULONG fetched = 0;
  const bool any = enumerator->Next(1, &fetchedId, &fetched) == S_OK && fetched == 1;
  FreeItemIdList(fetchedId);
  return any;
}
