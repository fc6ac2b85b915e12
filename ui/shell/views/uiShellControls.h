#pragma once
// The native tree of shell folders: one producer per node enumerates the
// node's children, nodes are filled when expanded or walked through, and
// shell changes rebuild the tree with its expansion and selection kept.
#include <functional>
#include <memory>

#include "ListView.h"
#include "TreeView.h"
#include "platform/rtl/ThreadList.h"
#include "uiShellChangeNotify.h"
#include "uiShellItemProducer.h"
#include "uiShellItemsInfoGatherer.h"
#include "uiShellOptions.h"
#include "uiShellRoot.h"

class TuiCustomInnerShellTreeView;
class TuiCustomInnerShellListView;

class TuiShellTreeItemProducer : public TuiCustomItemProducer {
 public:
  explicit TuiShellTreeItemProducer(TuiCustomInnerShellTreeView* ATree);
  ~TuiShellTreeItemProducer() override;

  bool CanRequestInfo() override;
  bool AllowsItem(TuiShellFolder* Folder) override;
  DWORD GetEnumFlags() override;
  TuiShellItemsInfoGatherer* GetGatherer() override;
  bool WantsInfoTips() override;
  void InitializeItem(TuiShellItemInfo* Item) override;
  void FetchItemDetails(TuiShellItemInfo* Item) override;
  void NotifyItemsReady(Integer Count) override;
  void NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) override;
  void NotifyItemRemoved(Integer Index) override;
  void NotifyItemAdded(Integer Index) override;

  TTreeNode* GetNode() const { return FNode; }
  // Names the producer in posted messages: unlike its node's address, a
  // serial is never reused.
  UINT_PTR GetSerial() const { return FSerial; }
  void SetNode(TTreeNode* Value) { FNode = Value; }
  // Called first when the producer goes.
  std::function<void(TuiShellTreeItemProducer*)> OnDestroy;

 private:
  bool CanNotify() const;
  TuiCustomInnerShellTreeView* FTree;
  TTreeNode* FNode = nullptr;
  UINT_PTR FSerial;
};

// A view's end of OLE drag and drop: each drag goes on to the drop target
// of the folder or item under the cursor, which the view picks.
template <class TView>
class TuiShellViewDropTarget : public IDropTarget {
 public:
  explicit TuiShellViewDropTarget(TView* AView) : FView(AView) {}
  virtual ~TuiShellViewDropTarget() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Object) override {
    if (!Object) return E_POINTER;
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropTarget)) {
      *Object = static_cast<IDropTarget*>(this);
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // The view owns the object; the counts only pair the system's calls.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) override {
    FView->FDragData = TuiComPtr<IDataObject>::Share(DataObject);
    bool changed = false;
    FView->UpdateDropTarget(changed, Point);
    *Effect = FView->FDragDropSettings->GetDefaultDropEffectAPI();
    if (FView->FCurrentDropTarget) return FView->FCurrentDropTarget->DragEnter(DataObject, KeyState, Point, Effect);
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) override {
    bool changed = false;
    FView->UpdateDropTarget(changed, Point);
    if (!FView->FCurrentDropTarget) {
      *Effect = DROPEFFECT_NONE;
      return S_OK;
    }
    if (changed) {
      const HRESULT entered = FView->FCurrentDropTarget->DragEnter(FView->FDragData.Get(), KeyState, Point, Effect);
      if (FAILED(entered)) return entered;
    }
    return FView->FCurrentDropTarget->DragOver(KeyState, Point, Effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    FView->FDragData.Reset();
    FView->ReleaseDropTarget();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) override {
    bool changed = false;
    FView->UpdateDropTarget(changed, Point);
    HRESULT result = S_OK;
    if (TuiComPtr<IDropTarget> target = FView->FCurrentDropTarget) {
      if (changed) result = target->DragEnter(DataObject, KeyState, Point, Effect);
      if (SUCCEEDED(result)) result = target->Drop(DataObject, KeyState, Point, Effect);
      // The target has taken the drop: no DragLeave for it.
      FView->FCurrentDropTarget.Reset();
    } else {
      *Effect = DROPEFFECT_NONE;
    }
    FView->DropDone();
    FView->FDragData.Reset();
    FView->ReleaseDropTarget();
    return result;
  }

 private:
  TView* FView;
};

using TuiShellAddFolderHook = std::function<void(TuiShellFolder* Folder, bool& CanAdd)>;
using TuiShellChangeHook = std::function<void(Cardinal EventId, PCItemIDList List1, PCItemIDList List2)>;
using TuiShellAddFolderEvent = std::function<void(TObject* Sender, TuiShellFolder* AFolder, bool& ACanAdd)>;
using TuiShellChangeEvent =
    std::function<void(TObject* Sender, Cardinal AEventID, PCItemIDList APIDL1, PCItemIDList APIDL2)>;

class TuiCustomInnerShellTreeView : public TCustomTreeView {
 public:
  explicit TuiCustomInnerShellTreeView(TComponent* AOwner);
  ~TuiCustomInnerShellTreeView() override;

  void LoadNode(TTreeNode* Node, bool CheckChildren);
  // The loaded node of an absolute list, or nil; nothing is filled.
  TTreeNode* FindNodeByItemIdList(PCItemIDList List);
  // Rebuilds the tree (F5).
  void Refresh();
  void SetShowInfoTips(bool Value);
  bool GetShowInfoTips() const { return FShowInfoTips; }

  TuiShellTreeViewOptions* GetOptions() const { return FOptions.get(); }
  TuiShellTreeRoot* GetRoot() const { return FRoot.get(); }
  TuiDragDropSettings* GetDragDropSettings() const { return FDragDropSettings.get(); }
  TuiShellItemsInfoGatherer* GetGatherer() const { return FGatherer.get(); }
  bool IsSelecting() const { return FSelecting; }
  bool IsContextMenuShowing() const { return FContextMenuShowing; }
  const TuiShellChangeNotifyRegistration& GetNotification() const { return FNotification; }
  // The producer of a node while it is alive; nil for a stale node.
  TuiShellTreeItemProducer* FindLiveProducer(TTreeNode* Node);
  // The producer that posted a message, while it is alive.
  TuiShellTreeItemProducer* FindProducerBySerial(UINT_PTR Serial);
  IDropTarget* GetDropTargetObject() { return &FDropTargetObject; }
  // The list view that shows the selected folder; nil unlinks.
  void SetListView(TuiCustomInnerShellListView* Value);
  TuiCustomInnerShellListView* GetListView() const { return FListView; }
  void SyncListView();
  // The absolute list of a loaded node (the root's for the top node); a copy.
  PItemIDList GetNodeAbsoluteList(TTreeNode* Node);

  // Hooks of the control that hosts the tree.
  TuiShellAddFolderHook OnAddFolderHook;
  TNotifyEvent OnContentChanged;
  TuiShellChangeHook OnShellChangeHook;

  void WndProc(TMessage& Message) override;
  void Loaded() override;

  // Virtual operations in slot order.
  virtual void ApplyDragMode();
  virtual bool IsHostLoading();

  bool CanEdit(TTreeNode* Node) override;
  bool CanExpand(TTreeNode* Node) override;
  void Change(TTreeNode* Node) override;
  void Delete(TTreeNode* Node) override;
  void Edit(TTreeNode* Node, const WideString* Text) override;

 protected:
  friend class TuiShellTreeItemProducer;
  template <class> friend class TuiShellViewDropTarget;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void CNNotify(TMessage& Message) override;
  void CMColorChanged(TMessage& Message) override;
  void CMFontChanged(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void StartDrag();
  void UpdateNotifications(TTreeNode* Node);
  void StopNotifications();
  void HandleShellChange(Cardinal Event, PCItemIDList List1, PCItemIDList List2);
  void RefreshTree();
  void HandleRootChanged();
  void RegisterDropTarget();
  void RevokeDropTarget();
  // Changed: the cursor moved to another node's target.
  void UpdateDropTarget(bool& Changed, const POINTL& ScreenPoint);
  void ReleaseDropTarget();
  // The folder shows what arrived once the shell has finished.
  void DropDone();
  bool GetNodeDropTarget(TTreeNode* Node, TuiComPtr<IDropTarget>& Target);

 private:
  void AttachProducer(TTreeNode* Node);
  bool PopulateNode(TTreeNode* Node);
  bool GetNodeFolder(TTreeNode* Node, TuiComPtr<IShellFolder>& Folder, PItemIDList& List);
  void FillTreeNode(TuiShellTreeItemProducer* Producer, IShellFolder* Folder, PCItemIDList List, TTreeNode* Node);
  void ApplyItem(TTreeNode* Node, TuiShellItemInfo* Item);
  Integer OverlayOf(TuiShellItemInfo* Item);
  void SaveTreeState();
  void RestoreTreeState();
  void UpdateToolTipStyle();
  void ShowToolTipChanged();
  void ReleaseContextMenuProducer(TuiShellTreeItemProducer* Producer);
  bool IsChangeRelevant(Cardinal Event, PCItemIDList List1);

  void HandleItemsReady(WPARAM Count, TTreeNode* Node);
  void HandleItemInfoReady(WPARAM Index, TTreeNode* Node);
  void HandleItemRemoved(WPARAM Index, TTreeNode* Node);
  void HandleItemAdded(WPARAM Index, TTreeNode* Node);
  void HandleSelectItemIdList(PCItemIDList List);
  void HandleNavigate(PItemIDList List);

  std::unique_ptr<TuiShellItemsInfoGatherer> FGatherer;
  std::unique_ptr<TuiShellTreeRoot> FRoot;
  std::unique_ptr<TuiDragDropSettings> FDragDropSettings;
  std::unique_ptr<TuiShellTreeViewOptions> FOptions;
  TThreadList FProducers;
  HIMAGELIST FImageList = nullptr;
  TuiShellTreeItemProducer* FContextMenuProducer = nullptr;
  bool FContextMenuShowing = false;
  // The navigation that waits for the context menu to close.
  PItemIDList FPendingNavigation = nullptr;
  bool FDragSource = false;
  bool FRefreshing = false;
  bool FSelecting = false;
  bool FSynchronizing = false;
  bool FShowInfoTips = false;
  TuiShellChangeNotifyRegistration FNotification;
  TuiCustomInnerShellListView* FListView = nullptr;
  TuiShellViewDropTarget<TuiCustomInnerShellTreeView> FDropTargetObject{this};
  bool FDropTargetRegistered = false;
  TuiComPtr<IDropTarget> FCurrentDropTarget;
  TTreeNode* FDropNode = nullptr;
  TuiComPtr<IDataObject> FDragData;
  // Kept across a rebuild.
  Integer FSavedTopIndex = -1;
  std::vector<PItemIDList> FSavedExpanded;
  bool FSavedHasSelection = false;
  PItemIDList FSavedSelection = nullptr;
};

// The loaded comctl32's version as major << 16 | minor; 0 when unknown.
DWORD ShellComCtlVersion();

// The overlay of an item for comctl32 of this version (the version value
// is major << 16 | minor); -1 without one.
Integer ShellItemOverlayIndex(DWORD ComCtlVersion, TuiShellItemInfo* Item);

class TuiShellListViewProducer : public TuiCustomItemProducer {
 public:
  explicit TuiShellListViewProducer(TuiCustomInnerShellListView* AList);

  bool CanRequestInfo() override { return true; }
  bool AllowsItem(TuiShellFolder* Folder) override;
  bool CompareItemsByOwner(TuiShellFolder* FolderA, TuiShellFolder* FolderB, Integer& Result) override;
  DWORD GetEnumFlags() override;
  TuiShellItemsInfoGatherer* GetGatherer() override;
  bool WantsInfoTips() override;
  void PrepareDetails(IShellFolder* ShellFolder, Integer CharWidth) override;
  void NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) override;

 private:
  TuiCustomInnerShellListView* FList;
};


using TuiShellNavigationHook = std::function<void(PCItemIDList List, const WideString& ParsingName)>;
using TuiShellCompareHook = std::function<bool(TuiShellFolder* A, TuiShellFolder* B, Integer& Result)>;
using TuiShellExecuteHook = std::function<void(PCItemIDList AbsoluteList, bool& Handled)>;

// The contents of one shell folder as an owner-data list: the producer holds
// the items and the window asks for each one as it draws it.
class TuiCustomInnerShellListView : public TListView {
 public:
  explicit TuiCustomInnerShellListView(TComponent* AOwner);
  ~TuiCustomInnerShellListView() override;

  void Loaded() override;
  bool OwnerDataFetch(TListItem* Item) override;
  Integer OwnerDataFind(TItemFind Find, const String& FindString, Integer StartIndex, bool Wrap) override;
  // Virtual operations in slot order.
  virtual void ExecuteItem(TuiShellItemInfo* Item);
  virtual bool DoCompareItems(TuiShellFolder* A, TuiShellFolder* B, Integer& Result);
  virtual void NavigateTo(PCItemIDList List);

  void NavigateUp();
  void Reload();
  // F5: the single selected item stays selected when it is still there.
  void RefreshKeepingSelection();
  // Called by the linked tree: shows List without echoing it back.
  void ShowFolderFromTree(PCItemIDList List);
  void SetTreeView(TuiCustomInnerShellTreeView* Value) { FTreeView = Value; }
  TuiCustomInnerShellTreeView* GetTreeView() const { return FTreeView; }
  void SyncTree();

  TuiShellListViewProducer* GetProducer() const { return FProducer.get(); }
  TuiShellItemsInfoGatherer* GetGatherer() const { return FGatherer.get(); }
  TuiShellListViewOptions* GetOptions() const { return FOptions.get(); }
  TuiShellListRoot* GetRoot() const { return FRoot.get(); }
  TuiDragDropSettings* GetDragDropSettings() const { return FDragDropSettings.get(); }
  const TuiShellChangeNotifyRegistration& GetNotification() const { return FNotification; }
  IDropTarget* GetDropTargetObject() { return &FDropTargetObject; }
  // The item under the drop highlight, -1 for none.
  Integer GetDropHighlight() const { return FDropHighlight; }
  // The list's pixel width of "X", the detail columns' character width.
  Integer GetCharWidth();
  // Rebuilds the columns from the producer's details (report style only).
  void RebuildColumns();

  // Hooks of the control that hosts the list.
  TuiShellAddFolderHook OnAddFolderHook;
  TuiShellNavigationHook OnBeforeNavigationHook;
  TuiShellNavigationHook OnAfterNavigationHook;
  TNotifyEvent OnRootChangedHook;
  TuiShellCompareHook OnCompareHook;
  TuiShellExecuteHook OnExecuteHook;
  TuiShellChangeHook OnShellChangeHook;

  void WndProc(TMessage& Message) override;

 protected:
  template <class> friend class TuiShellViewDropTarget;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CNNotify(TMessage& Message) override;
  bool CanEdit(Integer Index) override;
  void Edit(Integer Index, const WideString& Text) override;
  void DblClick() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  virtual bool IsHostLoading();

  void HandleShellChange(Cardinal Event, PCItemIDList List1, PCItemIDList List2);
  // The shown folder itself or one of its items.
  bool ConcernsShownFolder(PCItemIDList List);
  void HandleRootChange();
  void StartDrag();
  void UpdateDropTarget(bool& Changed, const POINTL& ScreenPoint);
  // The list follows a drop through its change notification.
  void DropDone() {}
  void ReleaseDropTarget();
  void SetDropHighlight(Integer Index);

 private:
  void FillDisplayInfo(NMLVDISPINFOW* Info);

  std::unique_ptr<TuiDragDropSettings> FDragDropSettings;
  std::unique_ptr<TuiShellListViewProducer> FProducer;
  std::unique_ptr<TuiShellItemsInfoGatherer> FGatherer;
  std::unique_ptr<TuiShellListViewOptions> FOptions;
  std::unique_ptr<TuiShellListRoot> FRoot;
  HIMAGELIST FLargeImages = nullptr;
  HIMAGELIST FSmallImages = nullptr;
  TuiShellChangeNotifyRegistration FNotification;
  TuiCustomInnerShellTreeView* FTreeView = nullptr;
  bool FReloading = false;
  TuiShellViewDropTarget<TuiCustomInnerShellListView> FDropTargetObject{this};
  bool FDropTargetRegistered = false;
  TuiComPtr<IDropTarget> FCurrentDropTarget;
  TuiComPtr<IDataObject> FDragData;
  Integer FDropHighlight = -1;
};

namespace detail {
// Tests see the shell-execute call instead of the shell making it.
using TShellExecuteSeam = std::function<BOOL(SHELLEXECUTEINFOA& Info)>;
void SetShellExecuteSeam(TShellExecuteSeam Seam);
}  // namespace detail
