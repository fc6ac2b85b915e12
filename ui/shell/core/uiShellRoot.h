#pragma once
// Where a shell view starts: a special folder or a parsed custom path.
#include <functional>
#include <memory>

#include "Controls.h"
#include "platform/rtl/ClassRef.h"
#include "uiShellFolder.h"

enum TuiBrowseFolder {
  bfCustomPath, bfAltStartup, bfBitBucket, bfCommonDesktopDirectory, bfCommonDocuments, bfCommonFavorites,
  bfCommonPrograms, bfCommonStartMenu, bfCommonStartup, bfCommonTemplates, bfControls, bfDesktop,
  bfDesktopDirectory, bfDrives, bfFavorites, bfFonts, bfHistory, bfMyMusic, bfMyPictures, bfNetHood, bfProfile,
  bfProgramFiles, bfPrograms, bfRecent, bfStartMenu, bfStartUp, bfTemplates, bfPrinters
};

// The CSIDL a special folder stands for (-1 for bfCustomPath).
int BrowseFolderCSIDL(TuiBrowseFolder Folder);

class TuiCustomShellRoot : public TPersistent {
  RTL_CLASS(TuiCustomShellRoot, TPersistent)
 public:
  // ParentWindow: the owner of the shell's dialogs (nil for the views).
  TuiCustomShellRoot(TWinControl* AOwner, HWND AParentWindow);
  ~TuiCustomShellRoot() override;

  void Assign(TPersistent* Source) override;
  // Resolves again from BrowseFolder and CustomPath. Failures raise
  // EuiEditError only while a property is being set; otherwise the root
  // stays invalid.
  virtual void ResolveRoot();
  void EnsureResolved();
  void SetRootItemIdList(PCItemIDList List);
  void DoChange();
  // Assign without reporting the change back to the linked view.
  void AssignFromLinked(TuiCustomShellRoot* Source);
  void GetPathName(WideString& Path);

  TuiBrowseFolder GetBrowseFolder() const { return FBrowseFolder; }
  void SetBrowseFolder(TuiBrowseFolder Value);
  const WideString& GetCustomPath() const { return FCustomPath; }
  void SetCustomPath(const WideString& Value);

  IShellFolder* GetShellFolder() const { return FShellFolder.Get(); }
  PCItemIDList GetItemIdList() const { return FItemIdList; }
  TuiShellFolder* GetFolder() const { return FFolder.get(); }
  ULONG GetAttributes() const { return FAttributes; }
  bool IsValid() const { return FValid; }
  TWinControl* GetOwnerControl() const { return FOwner; }

  TNotifyEvent OnChange;

 protected:
  // After the root's list changed: the base makes the folder object anew.
  virtual void RootChanged();

 private:
  void FreeRootList();

  ULONG FAttributes = 0;
  TuiBrowseFolder FBrowseFolder = bfDesktop;
  WideString FCustomPath;
  std::unique_ptr<TuiShellFolder> FFolder;
  bool FResolving = false;
  TWinControl* FOwner;
  HWND FParentWindow;
  PItemIDList FItemIdList = nullptr;
  TuiComPtr<IShellFolder> FShellFolder;
  Integer FRootChangingCount = 0;
  bool FUpdating = false;
  bool FValid = false;
};

class TuiShellTreeRoot : public TuiCustomShellRoot {
  RTL_CLASS(TuiShellTreeRoot, TuiCustomShellRoot)
 public:
  using TuiCustomShellRoot::TuiCustomShellRoot;
  // The tree rebuilds its nodes for the new root.
  std::function<void()> OnRootChanged;

 protected:
  void RootChanged() override {
    TuiCustomShellRoot::RootChanged();
    if (OnRootChanged) OnRootChanged();
  }
};

class TuiShellListRoot : public TuiCustomShellRoot {
  RTL_CLASS(TuiShellListRoot, TuiCustomShellRoot)
 public:
  using TuiCustomShellRoot::TuiCustomShellRoot;
  // The list reloads, then the host hears of the new root.
  std::function<void()> OnRootChanged;

 protected:
  void RootChanged() override {
    TuiCustomShellRoot::RootChanged();
    if (OnRootChanged) OnRootChanged();
  }
};
