/*
 * Resolves the start of a shell view into an absolute id list, a bound IShellFolder and a folder
 * object. ResolveRoot clears the old state, finds the new list and ends in RootChanged, the hook
 * through which derived roots tell their view. The property setters and Assign wrap this in a
 * transaction: they raise FRootChangingCount so that a failure throws, and restore the old values
 * if resolving or the change handler throws. FUpdating separately silences OnChange while a linked
 * root is being copied.
 */
#include "uiShellRoot.h"

#include "platform/rtl/ScopeExit.h"
#include "uiEditErrors.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

// Several values, such as 0x2E (46), lie beyond the 0 to 34 that GetSpecialFolderInfo accepts, so
// the result is no general index into that table. ResolveRoot handles bfCustomPath apart and does
// not pass its -1 on.
int BrowseFolderCSIDL(TuiBrowseFolder Folder) {
  switch (Folder) {
    case bfCustomPath: return -1;
    case bfAltStartup: return 0x07;
    case bfBitBucket: return 0x0A;
    case bfCommonDesktopDirectory: return 0x19;
    case bfCommonDocuments: return 0x2E;
    case bfCommonFavorites: return 0x1F;
    case bfCommonPrograms: return 0x17;
    case bfCommonStartMenu: return 0x16;
    case bfCommonStartup: return 0x18;
    case bfCommonTemplates: return 0x2D;
    case bfControls: return 0x03;
    case bfDesktop: return 0x00;
    case bfDesktopDirectory: return 0x10;
    case bfDrives: return 0x11;
    case bfFavorites: return 0x06;
    case bfFonts: return 0x14;
    case bfHistory: return 0x22;
    case bfMyMusic: return 0x0D;
    case bfMyPictures: return 0x27;
    case bfNetHood: return 0x12;
    case bfProfile: return 0x28;
    case bfProgramFiles: return 0x26;
    case bfPrograms: return 0x02;
    case bfRecent: return 0x08;
    case bfStartMenu: return 0x0B;
    case bfStartUp: return 0x07;
    case bfTemplates: return 0x15;
    case bfPrinters: return 0x04;
  }
  return 0;
}

TuiCustomShellRoot::TuiCustomShellRoot(TWinControl* AOwner, HWND AParentWindow)
    : FOwner(AOwner), FParentWindow(AParentWindow) {
  EnsureShellUnitStarted();
}

TuiCustomShellRoot::~TuiCustomShellRoot() {
  // The folder object was made from FItemIdList, so it goes before the list is freed.
  FFolder.reset();
  FShellFolder.Reset();
  FreeItemIdList(FItemIdList);
}

void TuiCustomShellRoot::FreeRootList() {
  FreeItemIdList(FItemIdList);
  FItemIdList = nullptr;
}

void TuiCustomShellRoot::ResolveRoot() {
  // RootChanged runs while FResolving is set, so a view that calls back into the root from there
  // does not start a second resolve.
  if (FResolving) return;
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  FValid = false;
  FShellFolder.Reset();
  FreeRootList();

  TuiBrowseFolder kind = FBrowseFolder;
  // Only the local kind changes; the property still reads bfCustomPath.
  if (kind == bfCustomPath && FCustomPath.empty()) kind = bfDesktop;

  FResolving = true;
  TScopeExit resolved([this] { FResolving = false; });
  TItemIdListHolder list;
  try {
    if (kind == bfCustomPath) {
      std::wstring path(AsWide(FCustomPath));
      ShellOleCheck(desktop->ParseDisplayName(FParentWindow, nullptr, path.data(), nullptr, list.Put(), nullptr));
    } else {
      PItemIDList found = nullptr;
      const HRESULT result = GetSpecialFolderLocation(FParentWindow, BrowseFolderCSIDL(kind), nullptr, found, 0);
      // Taken over before the result is checked, so the list is freed even if the check raises.
      list.Reset(found);
      ShellOleCheck(result);
    }
  } catch (const Exception& E) {
    // Inside a setter the error has to reach the caller, who then gets the old root back.
    // Elsewhere the root stays invalid, and RootChanged drops the folder object and informs the
    // view.
    if (FRootChangingCount > 0) throw EuiEditError(E.Message());
    RootChanged();
    return;
  }

  if (kind == bfDesktop) {
    FShellFolder = desktop;
    if (!list.Get()) list.Reset(EmptyItemIdList());
    FItemIdList = DuplicateItemIdList(list.Get());
    FValid = true;
    FAttributes = SFGAO_FILESYSTEM;
    RootChanged();
  } else {
    SetRootItemIdList(list.Get());
  }
}

void TuiCustomShellRoot::EnsureResolved() {
  // A failed resolve leaves the folder empty, so the next call tries again.
  if (!FShellFolder) ResolveRoot();
}

void TuiCustomShellRoot::SetRootItemIdList(PCItemIDList List) {
  if (!List) return;
  // List may be the one held now.
  TItemIdListHolder copy(DuplicateItemIdList(List));
  FreeRootList();
  FValid = false;
  FAttributes = 0;
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  TuiComPtr<IShellFolder> bound;
  if (SUCCEEDED(desktop->BindToObject(copy.Get(), nullptr, IID_IShellFolder, bound.PutVoid())) && bound) {
    FShellFolder = bound;
    FItemIdList = copy.Release();
    FValid = true;
    SFGAOF attributes = 0;
    PCUITEMID_CHILD ids[1] = {FItemIdList};
    FAttributes = SUCCEEDED(desktop->GetAttributesOf(1, ids, &attributes)) ? attributes : 0;
  } else {
    // The desktop itself does not bind to itself.
    FShellFolder = desktop;
    FItemIdList = copy.Release();
    FValid = true;
    FAttributes = SFGAO_FILESYSTEM;
  }
  // Comes last because overrides call out to the view, which may read the new list, folder and
  // attributes.
  RootChanged();
}

void TuiCustomShellRoot::RootChanged() {
  FFolder.reset();
  if (FItemIdList) FFolder = std::make_unique<TuiShellFolder>(FItemIdList);
}

void TuiCustomShellRoot::DoChange() {
  if (!FUpdating && OnChange) OnChange(this);
}

void TuiCustomShellRoot::SetBrowseFolder(TuiBrowseFolder Value) {
  const TuiBrowseFolder old = FBrowseFolder;
  // Runs on any exception until it is dismissed. The inner scope has by then lowered
  // FRootChangingCount again, so in an unnested call a failure while restoring the old root does
  // not throw during unwinding.
  TScopeExit rollBack([&] {
    FBrowseFolder = old;
    ResolveRoot();
  });
  {
    ++FRootChangingCount;
    TScopeExit changed([this] { --FRootChangingCount; });
    if (Value != FBrowseFolder) {
      FBrowseFolder = Value;
      ResolveRoot();
    } else if (!FItemIdList) {
      ResolveRoot();
    }
  }
  // Still covered by the rollback: a handler that throws here undoes the change.
  DoChange();
  rollBack.Dismiss();
}

void TuiCustomShellRoot::SetCustomPath(const WideString& Value) {
  const WideString old = FCustomPath;
  FCustomPath = Value;
  TScopeExit rollBack([&] {
    FCustomPath = old;
    ResolveRoot();
  });
  {
    ++FRootChangingCount;
    TScopeExit changed([this] { --FRootChangingCount; });
    // With another browse folder the path is merely stored and takes effect once bfCustomPath is
    // selected.
    if (FBrowseFolder == bfCustomPath) ResolveRoot();
  }
  DoChange();
  rollBack.Dismiss();
}

void TuiCustomShellRoot::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomShellRoot*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  const TuiBrowseFolder oldFolder = FBrowseFolder;
  const WideString oldPath = FCustomPath;
  // Both values are set before the single resolve, so no mixture of old and new is ever looked up.
  // The source's list is not taken over.
  FBrowseFolder = source->FBrowseFolder;
  FCustomPath = source->FCustomPath;
  TScopeExit rollBack([&] {
    FBrowseFolder = oldFolder;
    FCustomPath = oldPath;
    ResolveRoot();
  });
  {
    ++FRootChangingCount;
    TScopeExit changed([this] { --FRootChangingCount; });
    ResolveRoot();
  }
  DoChange();
  rollBack.Dismiss();
}

void TuiCustomShellRoot::AssignFromLinked(TuiCustomShellRoot* Source) {
  // Ends the round trip between two linked roots: a root that is being updated ignores an
  // assignment coming back.
  if (FUpdating) return;
  FUpdating = true;
  TScopeExit updated([this] { FUpdating = false; });
  Assign(Source);
}

void TuiCustomShellRoot::GetPathName(WideString& Path) {
  Path.clear();
  if (!FItemIdList) return;
  TuiComPtr<IShellFolder> desktop;
  GetDesktopShellFolder(desktop);
  STRRET strRet{};
  // The list is absolute, so the desktop can name it. The parsing name also exists for items
  // without a file-system path, for which ItemIdListToPath answers nothing.
  if (SUCCEEDED(desktop->GetDisplayNameOf(FItemIdList, SHGDN_FORPARSING, &strRet)))
    StrRetToText(strRet, FItemIdList, Path);
}
