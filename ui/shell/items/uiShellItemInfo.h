#pragma once
// One child of a folder as the producers keep it: a cheap part filled at
// once, and the full information (attributes, real icons) fetched later.
#include <atomic>
#include <memory>
#include <vector>

#include "uiShellFolder.h"

class TuiCustomItemProducer;

class TuiShellItemInfo : public TObject {
 public:
  TuiShellItemInfo(TuiCustomItemProducer* AProducer, PCItemIDList ARelativeList, PCItemIDList ParentList,
                   IShellFolder* ParentFolder);
  ~TuiShellItemInfo() override;
  TuiShellItemInfo(const TuiShellItemInfo&) = delete;
  TuiShellItemInfo& operator=(const TuiShellItemInfo&) = delete;

  // The cheap part; only while not initialized.
  void Initialize(IShellFolder* ParentFolder, PCItemIDList ARelativeList);
  // The full information; nothing when updated or being updated.
  void FetchInfo(IShellFolder* ParentFolder, PCItemIDList ParentList);
  // After a rename: the new relative list, fetched again.
  void Reset(IShellFolder* ParentFolder, PCItemIDList ParentList, PCItemIDList NewRelativeList);

  bool CanRename = false;
  // One text per detail column after the name column.
  std::vector<WideString> Details;
  std::unique_ptr<TuiShellFolder> FolderObject;
  PItemIDList AbsoluteList = nullptr;
  bool HasSubfolder = false;
  Integer IconIndex = -1;
  WideString InfoTip;
  bool Initialized = false;
  bool IsDropTarget = false;
  bool IsFileSystem = false;
  bool IsFolder = false;
  bool IsGhosted = false;
  bool IsLink = false;
  bool IsRemovable = false;
  bool IsShare = false;
  TuiCustomItemProducer* Producer;
  WideString Name;
  Integer OpenIconIndex = -1;
  PItemIDList RelativeList = nullptr;
  // The window thread and the gatherer's worker both look at these two.
  std::atomic<bool> Updated{false};
  std::atomic<bool> Updating{false};
};

// Whether a folder item shows an expand button. List is absolute; its last
// id is the item in ParentFolder.
bool ItemHasChildren(IShellFolder* ParentFolder, PCItemIDList List, DWORD EnumFlags);
