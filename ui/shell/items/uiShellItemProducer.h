#pragma once
// Enumerates one shell folder into sorted item records behind a
// multi-reader/single-writer lock and tells its owner window what changed.
#include <memory>

#include "Controls.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/MultiReadExclusiveWriteSynchronizer.h"
#include "uiShellDetails.h"
#include "uiShellItemInfo.h"

class TuiShellItemsInfoGatherer;

struct TuiShellItemsInfoRequest {
  Integer ItemIndex = 0;
  TuiCustomItemProducer* Producer = nullptr;
  Integer Priority = 0;
};

class TuiCustomItemProducer : public TObject {
 public:
  explicit TuiCustomItemProducer(TWinControl* AOwner);
  ~TuiCustomItemProducer() override;
  TuiCustomItemProducer(const TuiCustomItemProducer&) = delete;
  TuiCustomItemProducer& operator=(const TuiCustomItemProducer&) = delete;

  // Whether SetFolder queues background requests.
  virtual bool CanRequestInfo() = 0;
  virtual bool AllowsItem(TuiShellFolder* Folder) { return true; }
  // True when the owner orders the two; Result then decides.
  virtual bool CompareItemsByOwner(TuiShellFolder* FolderA, TuiShellFolder* FolderB, Integer& Result) {
    return false;
  }
  virtual void SortItems();
  virtual DWORD GetEnumFlags() = 0;
  virtual TuiShellItemsInfoGatherer* GetGatherer() = 0;
  virtual bool WantsInfoTips() = 0;
  virtual void InitializeItem(TuiShellItemInfo* Item) {}
  virtual void FetchItemDetails(TuiShellItemInfo* Item) {}
  // N: the character width of the columns, and how many items get their full
  // information during the enumeration.
  virtual void SetFolder(IShellFolder* ShellFolder, PCItemIDList ItemIdList, Integer N);
  virtual void PrepareDetails(IShellFolder* ShellFolder, Integer CharWidth);
  virtual void NotifyItemsReady(Integer Count);
  // Called on the gatherer's worker thread.
  virtual void NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) = 0;
  virtual void NotifyItemRemoved(Integer Index);
  virtual void NotifyItemAdded(Integer Index);

  void LockItemsForRead() { FItemsLock.BeginRead(); }
  void UnlockItemsForRead() { FItemsLock.EndRead(); }
  void BeginItemsWrite() { FItemsLock.BeginWrite(); }
  void EndItemsWrite() { FItemsLock.EndWrite(); }

  void ClearItems();
  // Index of the item whose relative list the folder calls equal; -1 when none.
  Integer IndexOfItemIdList(PCItemIDList List);
  void RequestItemInfo(Integer Index, bool Priority);
  void RequestAllItemInfo();
  void CancelRequests();
  // The shell's tip in single-byte text; MaxLen counts the terminator, and
  // MaxLen <= 0 writes nothing.
  void GetInfoTip(HWND Window, Integer Index, Integer MaxLen, char* Buffer);

  // Hold the items lock while using these.
  Integer GetItemCount() const { return FItems.GetCount(); }
  TuiShellItemInfo* GetItem(Integer Index) const { return static_cast<TuiShellItemInfo*>(FItems.Get(Index)); }
  TList& GetItems() { return FItems; }

  TuiShellDetails* GetDetails() const { return FDetails.get(); }
  PCItemIDList GetFolderItemIdList() const { return FFolderItemIdList; }
  IShellFolder* GetShellFolder() const { return FShellFolder.Get(); }
  TWinControl* GetOwner() const { return FOwner; }

 protected:
  virtual void EnumerateItems(Integer N);
  // Sorting takes the write lock; nesting in a held write lock is allowed.
  void SortItemsLocked();
  void FreeItems();
  HWND GetOwnerParentWindow() const;
  void SendToOwner(UINT Message, WPARAM WParam, LPARAM LParam);

 private:
  friend bool RefreshProducerItems(TuiCustomItemProducer* Producer);

  std::unique_ptr<TuiShellDetails> FDetails;
  PItemIDList FFolderItemIdList = nullptr;
  TList FItems;
  TMultiReadExclusiveWriteSynchronizer FItemsLock;
  TWinControl* FOwner;
  TuiComPtr<IShellFolder> FShellFolder;
};

// Sort order of two items of one producer: the owner's order, else folders
// first, then the folder's own order.
int CompareProducerItems(TuiShellItemInfo* A, TuiShellItemInfo* B);

// Enumerates the folder again and merges: equal items are replaced in place,
// vanished ones reported removed, new ones appended and reported added.
// False when the producer has no folder or the enumeration cannot start.
bool RefreshProducerItems(TuiCustomItemProducer* Producer);
