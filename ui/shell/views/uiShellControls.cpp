/*
 * Fills a tree view and a virtual list view with shell folders and keeps the two in step. A tree
 * node owns a producer with the items of its folder, the list has a single producer, and items are
 * found by the index of their node or row. Results and shell changes come in as window messages,
 * which each WndProc turns into node or row updates or into a reload. The tree pushes its selected
 * folder to the list through ShowFolderFromTree, the list moves the tree's selection when it
 * navigates, and TreeDrivingList stops the echo between them.
 */
#include "uiShellControls.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include <shlwapi.h>

#include "platform/rtl/ScopeExit.h"
#include "uiShellCommon.h"
#include "uiShellContextMenu.h"
#include "uiShellDropSource.h"
#include "uiShellItemIdLists.h"

namespace {

// Holds a producer's read lock for one scope, so early returns release it too. Copying is deleted
// because a copy would unlock a second time.
class TReadLock {
 public:
  explicit TReadLock(TuiCustomItemProducer* Producer) : FProducer(Producer) { FProducer->LockItemsForRead(); }
  ~TReadLock() { FProducer->UnlockItemsForRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TuiCustomItemProducer* FProducer;
};

// A node's data pointer is its producer. Null comes back for a null node and for one that has no
// producer attached yet or has lost it in Delete. The node is dereferenced, so a pointer that
// arrived in a message has to pass FindLiveProducer first.
TuiShellTreeItemProducer* ProducerOf(TTreeNode* Node) {
  return Node ? static_cast<TuiShellTreeItemProducer*>(Node->GetData()) : nullptr;
}

}  // namespace

// Asks the loaded comctl32.dll once and keeps the answer, major number in the high word and minor
// in the low: 5.80 gives 0x50050 and 6.0 gives 0x60000. It stays 0 when the module is not loaded
// or does not export DllGetVersion.
DWORD ShellComCtlVersion() {
  static const DWORD version = [] {
    DWORD value = 0;
    if (HMODULE module = GetModuleHandleA("comctl32.dll")) {
      using TDllGetVersion = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
      auto get = reinterpret_cast<TDllGetVersion>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetVersion")));
      DLLVERSIONINFO info{};
      info.cbSize = sizeof(info);
      if (get && SUCCEEDED(get(&info))) value = MAKELONG(info.dwMinorVersion, info.dwMajorVersion);
    }
    return value;
  }();
  return version;
}

// Returns a zero-based overlay index, or -1 for none. Below version 5.80 the item's own flags
// decide, and a link wins over a share when both are set. From 5.80 on the shell is asked.
Integer ShellItemOverlayIndex(DWORD ComCtlVersion, TuiShellItemInfo* Item) {
  if (ComCtlVersion < 0x50050) {
    if (Item->IsLink) return 1;
    if (Item->IsShare) return 0;
    return -1;
  }
  SHFILEINFOW info{};
  if (!SafeGetFileInfo(Item->AbsoluteList, 0, info, SHGFI_PIDL | SHGFI_ICON | SHGFI_OVERLAYINDEX)) return -1;
  // SHGFI_ICON makes the shell create an icon that the caller owns. Only the overlay number is
  // wanted, so the icon is destroyed at once, or each call would leak a handle.
  if (info.hIcon) DestroyIcon(info.hIcon);
  // The overlay sits one-based in the top byte: 0x02000005 gives 2 - 1 = 1, and a top byte of 0
  // gives -1. The DWORD cast keeps the shift unsigned.
  return static_cast<Integer>(static_cast<DWORD>(info.iIcon) >> 24) - 1;
}

// ---------------------------------------------------------------- TuiShellTreeItemProducer

TuiShellTreeItemProducer::TuiShellTreeItemProducer(TuiCustomInnerShellTreeView* ATree)
    : TuiCustomItemProducer(ATree), FTree(ATree) {
  // Serials start at 1 and keep counting up, so a posted message can name a producer by number.
  // Once the producer is gone the lookup finds nothing, where an address might already belong to a
  // new object.
  static std::atomic<UINT_PTR> serial{0};
  FSerial = ++serial;
  FTree->FProducers.Add(this);
}

// OnDestroy comes first, so an open context menu can give back its read lock before the items are
// cleared. Leaving FProducers keeps later messages from finding this producer.
TuiShellTreeItemProducer::~TuiShellTreeItemProducer() {
  if (OnDestroy) OnDestroy(this);
  FTree->FProducers.Remove(this);
  ClearItems();
}

// Answers no while HandleSelectItemIdList walks down the tree, which is when FSelecting is set.
bool TuiShellTreeItemProducer::CanRequestInfo() { return !FTree->FSelecting; }

// The hook can veto an item by clearing the flag; without a hook the answer is yes.
bool TuiShellTreeItemProducer::AllowsItem(TuiShellFolder* Folder) {
  bool canAdd = true;
  if (FTree->OnAddFolderHook) FTree->OnAddFolderHook(Folder, canAdd);
  return canAdd;
}

DWORD TuiShellTreeItemProducer::GetEnumFlags() { return FTree->GetOptions()->GetEnumFlags(); }

TuiShellItemsInfoGatherer* TuiShellTreeItemProducer::GetGatherer() { return FTree->GetGatherer(); }

bool TuiShellTreeItemProducer::WantsInfoTips() { return FTree->GetShowInfoTips(); }

void TuiShellTreeItemProducer::InitializeItem(TuiShellItemInfo* Item) {
  Item->FetchInfo(GetShellFolder(), GetFolderItemIdList());
  FetchItemDetails(Item);
}

// For removable items the folder is not searched for children, and HasSubfolder keeps the value it
// has.
void TuiShellTreeItemProducer::FetchItemDetails(TuiShellItemInfo* Item) {
  if (!Item->IsRemovable) Item->HasSubfolder = ItemHasChildren(GetShellFolder(), Item->AbsoluteList, GetEnumFlags());
}

// A notification needs a window to receive it and a node to name. When either is missing it is
// dropped.
bool TuiShellTreeItemProducer::CanNotify() const { return FTree->HandleAllocated() && FNode; }

// Sent, not posted, so the node pointer in LPARAM is used before this call returns. WndProc still
// checks it against the live producers.
void TuiShellTreeItemProducer::NotifyItemsReady(Integer Count) {
  if (CanNotify())
    SendMessageW(FTree->GetHandle(), UI_SHELL_ITEMS_READY, static_cast<WPARAM>(Count), reinterpret_cast<LPARAM>(FNode));
}

// Posted, so the caller does not wait for the window. The node can be deleted before the message
// is handled, so the message carries the serial and not the node pointer.
void TuiShellTreeItemProducer::NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) {
  if (CanNotify())
    PostMessageW(FTree->GetHandle(), UI_SHELL_ITEM_INFO_READY, static_cast<WPARAM>(Request.ItemIndex),
                 static_cast<LPARAM>(FSerial));
}

void TuiShellTreeItemProducer::NotifyItemRemoved(Integer Index) {
  if (CanNotify())
    SendMessageW(FTree->GetHandle(), UI_SHELL_ITEM_REMOVED, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(FNode));
}

void TuiShellTreeItemProducer::NotifyItemAdded(Integer Index) {
  if (CanNotify())
    SendMessageW(FTree->GetHandle(), UI_SHELL_ITEM_ADDED, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(FNode));
}

// ---------------------------------------------------------------- TuiCustomInnerShellTreeView

TuiCustomInnerShellTreeView::TuiCustomInnerShellTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {
  EnsureShellUnitStarted();
  FGatherer = std::make_unique<TuiShellItemsInfoGatherer>(this);
  FRoot = std::make_unique<TuiShellTreeRoot>(this, nullptr);
  // A new root empties the tree and loads it again. OnChange below hands the root to the linked
  // list, which copies it with AssignFromLinked, but not while the host is still loading.
  FRoot->OnRootChanged = [this] { HandleRootChanged(); };
  FRoot->OnChange = [this](TObject*) {
    if (!IsHostLoading() && FListView && FListView->HandleAllocated())
      SendMessageW(FListView->GetHandle(), UI_SHELL_ROOT_SYNCHRONIZE, reinterpret_cast<WPARAM>(FRoot.get()), 0);
  };
  FDragDropSettings = std::make_unique<TuiDragDropSettings>();
  FDragDropSettings->OnChange = [this](TObject*) { ApplyDragMode(); };
  ApplyDragMode();
  FOptions = std::make_unique<TuiShellTreeViewOptions>(this);
  FOptions->OnShowToolTipChanged = [this](TObject*) { ShowToolTipChanged(); };
  SHFILEINFOA info{};
  // This is the system image list that the shell shares out, and the items' icon indexes refer to
  // it. The tree does not own it, so the destructor leaves it alone.
  FImageList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (FImageList) ImageList_SetBkColor(FImageList, CLR_NONE);
  SetDoubleBuffered(true);
  SetRightClickSelect(true);
  // Nodes hold producers of a folder state that a new window re-reads.
  SetKeepNodesOnRecreate(false);
}

// The order matters. The list is unlinked first, then the watch and the pending requests stop, and
// only then do the window and the nodes go. Clearing the nodes deletes their producers, which
// reach the options and the gatherer through the tree, so those are released last.
TuiCustomInnerShellTreeView::~TuiCustomInnerShellTreeView() {
  if (FListView) {
    FListView->SetTreeView(nullptr);
    FListView->RemoveFreeNotification(this);
  }
  StopNotifications();
  {
    TThreadListLock producers(FProducers);
    for (Integer i = 0; i < producers->GetCount(); ++i)
      static_cast<TuiShellTreeItemProducer*>(producers->Get(i))->CancelRequests();
  }
  DestroyHandle();
  GetItems()->Clear();
  FreeItemIdList(FPendingNavigation);
  for (PItemIDList list : FSavedExpanded) FreeItemIdList(list);
  FreeItemIdList(FSavedSelection);
  FOptions.reset();
  FDragDropSettings.reset();
  FRoot.reset();
  FGatherer.reset();
}

void TuiCustomInnerShellTreeView::ApplyDragMode() {
  const bool allow = FDragDropSettings->GetAllowDragObjects();
  // Before the window exists only the drag mode is set, and CreateParams derives the style from
  // it. With a window, the style bit has to be changed as well.
  SetDragMode(allow ? dmAutomatic : dmManual);
  // The tree detects a drag itself (and reports it) only while drags are wanted.
  if (!HandleAllocated()) return;
  LONG_PTR style = GetWindowLongPtrW(GetHandle(), GWL_STYLE);
  style = allow ? (style & ~LONG_PTR(TVS_DISABLEDRAGDROP)) : (style | TVS_DISABLEDRAGDROP);
  SetWindowLongPtrW(GetHandle(), GWL_STYLE, style);
}

bool TuiCustomInnerShellTreeView::IsHostLoading() { return GetComponentState().Contains(csLoading); }

// The old nodes describe the former root, so they go before LoadNode builds a new top node.
// Listeners are told after the new top node is in place.
void TuiCustomInnerShellTreeView::HandleRootChanged() {
  GetItems()->Clear();
  LoadNode(nullptr, false);
  if (OnContentChanged) OnContentChanged(this);
}

void TuiCustomInnerShellTreeView::CreateParams(TCreateParams& Params) {
  TCustomTreeView::CreateParams(Params);
  // TVS_NOTOOLTIPS would suppress the info tips, so it is cleared when TVS_INFOTIP is set.
  if (FShowInfoTips) Params.Style = (Params.Style & ~static_cast<DWORD>(TVS_NOTOOLTIPS)) | TVS_INFOTIP;
  if (GetDragMode() == dmManual) Params.Style |= TVS_DISABLEDRAGDROP;
}

void TuiCustomInnerShellTreeView::CreateWnd() {
  TCustomTreeView::CreateWnd();
  if (FImageList) SendMessageW(GetHandle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImageList));
  // While the host is loading, resolving is left to Loaded, and LoadNode returns early as well. So
  // the first fill happens here or in Loaded, whichever comes second.
  if (!IsHostLoading() && !FRoot->GetItemIdList()) FRoot->ResolveRoot();
  LoadNode(nullptr, false);
  RegisterDropTarget();
}

void TuiCustomInnerShellTreeView::DestroyWnd() {
  StopNotifications();
  RevokeDropTarget();
  TCustomTreeView::DestroyWnd();
}

void TuiCustomInnerShellTreeView::Loaded() {
  TCustomTreeView::Loaded();
  if (!FRoot->GetItemIdList()) FRoot->ResolveRoot();
  LoadNode(nullptr, false);
}

// Compares the pointer with the nodes of the live producers and does not dereference it, so a
// stale pointer from a message can be tested here. The scan is linear and runs under the list's
// lock.
TuiShellTreeItemProducer* TuiCustomInnerShellTreeView::FindLiveProducer(TTreeNode* Node) {
  if (!Node) return nullptr;
  TThreadListLock producers(FProducers);
  for (Integer i = 0; i < producers->GetCount(); ++i) {
    auto* producer = static_cast<TuiShellTreeItemProducer*>(producers->Get(i));
    if (producer->GetNode() == Node) return producer;
  }
  return nullptr;
}

// From here on the node owns the producer, and Delete takes it off and destroys it. A node must
// not get a second one, because SetData would overwrite the only pointer to the first.
void TuiCustomInnerShellTreeView::AttachProducer(TTreeNode* Node) {
  auto* producer = new TuiShellTreeItemProducer(this);
  producer->SetNode(Node);
  Node->SetData(producer);
}

TuiShellTreeItemProducer* TuiCustomInnerShellTreeView::FindProducerBySerial(UINT_PTR Serial) {
  TThreadListLock producers(FProducers);
  for (Integer i = 0; i < producers->GetCount(); ++i) {
    auto* producer = static_cast<TuiShellTreeItemProducer*>(producers->Get(i));
    if (producer->GetSerial() == Serial) return producer;
  }
  return nullptr;
}

// Loads a node; null means the top node, which is created or rebuilt. With CheckChildren a node
// below the top only has its expand mark looked up, otherwise its children are read through
// CanExpand. Either way the change watch is then set again for the current selection.
void TuiCustomInnerShellTreeView::LoadNode(TTreeNode* Node, bool CheckChildren) {
  if (IsHostLoading() || !HandleAllocated() || !IsWindow(GetHandle()) || !FRoot->IsValid()) return;
  TTreeNodes* items = GetItems();
  if (!Node) {
    TTreeNode* first = items->GetFirstNode();
    // A top node with a producer has been loaded before, so the whole tree is thrown away. One
    // without a producer is reused.
    if (first && first->GetData()) {
      items->Clear();
      first = nullptr;
    }
    Node = first ? first : items->AddChildW(nullptr, WideString());
    AttachProducer(Node);
  }
  TTreeNode* parent = Node->GetParent();
  if (CheckChildren && parent) {
    TuiShellTreeItemProducer* parentProducer = ProducerOf(parent);
    PItemIDList list = nullptr;
    {
      TReadLock lock(parentProducer);
      // A node finds its item by its own index among its siblings: node 3 is item 3 of the
      // parent's producer. The count check and the read share one lock, because the items can
      // change between two locks.
      const Integer index = Node->GetIndex();
      if (index >= 0 && index < parentProducer->GetItemCount())
        list = ConcatItemIdLists(parentProducer->GetFolderItemIdList(), parentProducer->GetItem(index)->RelativeList);
    }
    TItemIdListHolder holder(list);
    Node->SetHasChildren(ItemHasChildren(parentProducer->GetShellFolder(), list, parentProducer->GetEnumFlags()));
  } else {
    // The node is marked expandable before its folder is read. HandleItemsReady takes the mark off
    // again when there turn out to be no items.
    Node->SetHasChildren(true);
    CanExpand(Node);
  }
  UpdateNotifications(nullptr);
}

// Children are read when a node is first opened. A node that has a child counts as filled,
// otherwise PopulateNode reads the folder. When that fails the base class is not asked and the
// node stays closed.
bool TuiCustomInnerShellTreeView::CanExpand(TTreeNode* Node) {
  const bool filled = Node->GetFirstChild() != nullptr || PopulateNode(Node);
  return filled && TCustomTreeView::CanExpand(Node);
}

// Finds the folder behind a node and builds its absolute list, which the caller has to free when
// the result is true. The top node uses the root's folder; other nodes bind their item through the
// parent's folder. An index without an item, an item that is no folder and a failed bind all give
// false.
bool TuiCustomInnerShellTreeView::GetNodeFolder(TTreeNode* Node, TuiComPtr<IShellFolder>& Folder, PItemIDList& List) {
  List = nullptr;
  TTreeNode* parent = Node->GetParent();
  if (!parent) {
    Folder = TuiComPtr<IShellFolder>::Share(FRoot->GetShellFolder());
    List = DuplicateItemIdList(FRoot->GetItemIdList());
    return Folder && List;
  }
  TuiShellTreeItemProducer* parentProducer = ProducerOf(parent);
  if (!parentProducer) return false;
  TReadLock lock(parentProducer);
  const Integer index = Node->GetIndex();
  if (index < 0 || index >= parentProducer->GetItemCount()) return false;
  TuiShellItemInfo* item = parentProducer->GetItem(index);
  // Set before the folder test, so a node that turns out to be a plain file loses its expand mark
  // even though the call then fails.
  Node->SetHasChildren(item->IsFolder);
  if (!item->IsFolder || !parentProducer->GetShellFolder()) return false;
  if (FAILED(parentProducer->GetShellFolder()->BindToObject(item->RelativeList, nullptr, IID_IShellFolder,
                                                             Folder.PutVoid())) ||
      !Folder)
    return false;
  List = ConcatItemIdLists(parentProducer->GetFolderItemIdList(), item->RelativeList);
  return true;
}

bool TuiCustomInnerShellTreeView::PopulateNode(TTreeNode* Node) {
  TuiComPtr<IShellFolder> folder;
  PItemIDList list = nullptr;
  if (!GetNodeFolder(Node, folder, list)) return false;
  // The list is ours to free and is only lent to FillTreeNode.
  TItemIdListHolder holder(list);
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  if (!producer) return false;
  FillTreeNode(producer, folder.Get(), list, Node);
  return true;
}

void TuiCustomInnerShellTreeView::FillTreeNode(TuiShellTreeItemProducer* Producer, IShellFolder* Folder,
                                               PCItemIDList List, TTreeNode* Node) {
  // Needed before SetFolder, since CanNotify drops the notifications of a producer that has no
  // node.
  Producer->SetNode(Node);
  SHFILEINFOW info{};
  SafeGetFileInfo(List, 0, info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME);
  // A child shows the name its parent folder gives to the last id of the list. The top node has no
  // parent producer to ask, so it takes the display name from the shell.
  if (TTreeNode* parent = Node->GetParent()) {
    TuiShellTreeItemProducer* parentProducer = ProducerOf(parent);
    WideString name;
    GetItemDisplayName(parentProducer->GetShellFolder(), GetLastItemId(List), name);
    Node->SetTextW(name);
  } else {
    Node->SetTextW(ToWideString(info.szDisplayName));
  }
  Node->SetImageIndex(info.iIcon);
  SHFILEINFOW open{};
  SafeGetFileInfo(List, 0, open, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_OPENICON);
  Node->SetSelectedIndex(open.iIcon);
  Producer->SetFolder(Folder, List, 0);
}

Integer TuiCustomInnerShellTreeView::OverlayOf(TuiShellItemInfo* Item) {
  return ShellItemOverlayIndex(ShellComCtlVersion(), Item);
}

// Runs once with what is known when the node is made and again when the item's info has arrived,
// so it must only copy values and not depend on earlier ones.
void TuiCustomInnerShellTreeView::ApplyItem(TTreeNode* Node, TuiShellItemInfo* Item) {
  Node->SetImageIndex(Item->IconIndex);
  Node->SetSelectedIndex(Item->OpenIconIndex);
  Node->SetHasChildren(Item->HasSubfolder);
  Node->SetCut(Item->IsGhosted);
  Node->SetOverlayIndex(OverlayOf(Item));
}

void TuiCustomInnerShellTreeView::HandleItemsReady(WPARAM Count, TTreeNode* Node) {
  // The folder is empty: old children go, and so does the mark that offers to expand it.
  if (Count == 0) {
    Node->DeleteChildren();
    Node->SetHasChildren(false);
    return;
  }
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  {
    // One lock covers the whole loop, so the items cannot change between the count, the request
    // and the new node. The children are added in item order, which gives each the index of its
    // item.
    TReadLock lock(producer);
    GetItems()->BeginUpdate();
    TScopeExit updated([this] { GetItems()->EndUpdate(); });
    for (Integer i = 0; i < producer->GetItemCount(); ++i) {
      TuiShellItemInfo* item = producer->GetItem(i);
      // Items that are not yet up to date are shown with what is known and queued for more. The
      // answer is posted to this same window, so it is handled after this loop, when the child
      // with that index exists.
      if (!item->Updated) producer->RequestItemInfo(i, false);
      TTreeNode* child = GetItems()->AddChildW(Node, item->Name);
      AttachProducer(child);
      ApplyItem(child, item);
    }
  }
  // Covers a count above zero in the message when the producer holds no items by the time it is
  // read.
  if (!Node->GetFirstChild()) Node->SetHasChildren(false);
}

// The message was posted, so the folder may have been read again or have shrunk since. The index
// is checked against both the child nodes and the items, and a late message is dropped.
void TuiCustomInnerShellTreeView::HandleItemInfoReady(WPARAM Index, TTreeNode* Node) {
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  const auto index = static_cast<Integer>(Index);
  if (!Node->GetFirstChild() || index >= Node->GetCount()) return;
  TReadLock lock(producer);
  if (index >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(index);
  TTreeNode* child = Node->GetItem(index);
  ApplyItem(child, item);
  child->SetTextW(item->Name);
}

void TuiCustomInnerShellTreeView::HandleItemRemoved(WPARAM Index, TTreeNode* Node) {
  // Deleting a child moves its later siblings down by one, so their indexes go on matching the
  // items. An index past the last child is ignored.
  if (static_cast<Integer>(Index) < Node->GetCount()) Node->GetItem(static_cast<Integer>(Index))->Delete();
}

void TuiCustomInnerShellTreeView::HandleItemAdded(WPARAM Index, TTreeNode* Node) {
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  TReadLock lock(producer);
  if (static_cast<Integer>(Index) >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(static_cast<Integer>(Index));
  TTreeNode* child = GetItems()->AddChildW(Node, item->Name);
  // The new child gets its producer at once, like those made by HandleItemsReady. Without it,
  // expanding the node later would fail in PopulateNode.
  AttachProducer(child);
  child->SetImageIndex(item->IconIndex);
  child->SetSelectedIndex(item->OpenIconIndex);
  child->SetHasChildren(item->HasSubfolder);
}

// Selects the node for an absolute list by walking down from the top node one id at a time. Each
// selection runs Change, which loads that node's children, so the next id has nodes to be found
// among. When an id is not found, the deepest node reached stays selected.
void TuiCustomInnerShellTreeView::HandleSelectItemIdList(PCItemIDList List) {
  TuiComPtr<IShellFolder> desktop;
  // The folder itself is not used further on. If the shell cannot supply the desktop, the
  // selection is left as it is.
  try {
    GetDesktopShellFolder(desktop);
  } catch (const Exception&) {
    return;
  }
  PCItemIDList rootList = FRoot->GetItemIdList();
  const Integer rootCount = CountItemIds(rootList);
  const Integer count = CountItemIds(List);
  // During the walk this flag makes Change load each node fully and leave the list alone, and
  // CanRequestInfo answer no. The guard clears it on each way out, also when an exception passes.
  FSelecting = true;
  GetItems()->BeginUpdate();
  {
    TScopeExit selected([this] {
      GetItems()->EndUpdate();
      FSelecting = false;
    });
    // A list with fewer ids than the root cannot lie inside it, so it becomes the new root. With a
    // root of 3 ids and a list of 1, the tree starts over at the list.
    if (count < rootCount) {
      FRoot->SetRootItemIdList(List);
      SetSelected(GetItems()->GetFirstNode());
    } else if (IsItemIdListPrefix(rootList, List)) {
      PCItemIDList id = List;
      // Skips the ids that the root already covers: a root of 2 ids and a list of 4 leave the last
      // two to walk.
      for (Integer i = 0; i < rootCount && id; ++i) id = GetNextItemId(id);
      SetSelected(GetItems()->GetFirstNode());
      while (id && id->mkid.cb != 0) {
        TTreeNode* selected = GetSelected();
        TuiShellTreeItemProducer* producer = ProducerOf(selected);
        if (!producer) break;
        // The producer knows its items by a single id, so the id is cut out of the path. The rest
        // of the path would not match.
        TItemIdListHolder single(GetFirstItemIdCopy(id));
        const Integer index = producer->IndexOfItemIdList(single.Get());
        if (index < 0 || index >= selected->GetCount()) break;
        SetSelected(selected->GetItem(index));
        id = GetNextItemId(id);
      }
    }
    // A list beside the root names some other folder: nothing is selected.
  }
  // Posted, so the scrolling waits until the current message has been dealt with.
  if (TTreeNode* selected = GetSelected())
    PostMessageW(GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(selected->GetItemId()));
}

// Takes ownership of List. It is either parked in FPendingNavigation, where it replaces and frees
// an older one, or freed by the holder once the selection is made.
void TuiCustomInnerShellTreeView::HandleNavigate(PItemIDList List) {
  if (FContextMenuShowing) {
    // Posted again once the menu has closed.
    FreeItemIdList(FPendingNavigation);
    FPendingNavigation = List;
    return;
  }
  TItemIdListHolder holder(List);
  const bool autoExpand = GetAutoExpand();
  // With auto-expand on, the walk would open the folders it passes through. The guard puts the
  // former setting back.
  SetAutoExpand(false);
  TScopeExit restored([this, autoExpand] { SetAutoExpand(autoExpand); });
  SendMessageW(GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(List), 0);
  // The selection was made with FSelecting set, so Change did not tell the list. It is told once
  // here, for the final folder.
  SyncListView();
}

void TuiCustomInnerShellTreeView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      if (GetDragMode() == dmAutomatic) {
        // The tree's own drag detection starts the shell's drag (TVN_BEGINDRAG); a drag of
        // the class library's besides would keep the mouse captured after the tree let go.
        SetDragMode(dmManual);
        TScopeExit back([this] { SetDragMode(dmAutomatic); });
        TCustomTreeView::WndProc(Message);
        return;
      }
      break;
    case UI_SHELL_ITEMS_READY:
    case UI_SHELL_ITEM_REMOVED:
    case UI_SHELL_ITEM_ADDED: {
      auto* node = reinterpret_cast<TTreeNode*>(Message.LParam);
      if (!FindLiveProducer(node)) return;
      if (Message.Msg == UI_SHELL_ITEMS_READY)
        HandleItemsReady(Message.WParam, node);
      else if (Message.Msg == UI_SHELL_ITEM_REMOVED)
        HandleItemRemoved(Message.WParam, node);
      else
        HandleItemAdded(Message.WParam, node);
      return;
    }
    case UI_SHELL_ITEM_INFO_READY:
      // A refresh may have deleted the node since the message was posted.
      if (TuiShellTreeItemProducer* producer = FindProducerBySerial(static_cast<UINT_PTR>(Message.LParam));
          producer && producer->GetNode())
        HandleItemInfoReady(Message.WParam, producer->GetNode());
      return;
    case UI_SHELL_OPTIONS_CHANGED:
      if (!IsHostLoading()) LoadNode(nullptr, false);
      return;
    case UI_SHELL_DROP_REFRESH: {
      // The window's thread stands still for a tenth of a second before the folder is read, and
      // handles no other message meanwhile.
      Sleep(100);
      TuiShellTreeItemProducer* producer = FindProducerBySerial(static_cast<UINT_PTR>(Message.WParam));
      // The node is loaded again only when RefreshProducerItems reports false. The serial lookup
      // covers a producer that was deleted after the drop.
      if (producer && producer->GetNode() && !RefreshProducerItems(producer)) LoadNode(producer->GetNode(), false);
      return;
    }
    case UI_SHELL_SELECT_ITEM_ID_LIST:
      HandleSelectItemIdList(reinterpret_cast<PCItemIDList>(Message.WParam));
      return;
    case UI_SHELL_ROOT_SYNCHRONIZE:
      if (!IsHostLoading())
        if (auto* root = reinterpret_cast<TuiCustomShellRoot*>(Message.WParam)) FRoot->AssignFromLinked(root);
      return;
    case UI_SHELL_CHANGE: {
      // WParam points to an array of two lists that lives on the stack of the caller, as in
      // Refresh. The message therefore has to be sent; a posted one would find the array gone.
      auto* lists = reinterpret_cast<PCItemIDList*>(Message.WParam);
      HandleShellChange(static_cast<Cardinal>(Message.LParam), lists ? lists[0] : nullptr, lists ? lists[1] : nullptr);
      return;
    }
    case UI_SHELL_NAVIGATE: HandleNavigate(reinterpret_cast<PItemIDList>(Message.WParam)); return;
    case UI_SHELL_CHANGE_NOTIFY: {
      LONG event = 0;
      PItemIDList list1 = nullptr, list2 = nullptr;
      if (!DecodeChangeNotification(Message.WParam, Message.LParam, event, list1, list2)) return;
      // The decoded lists are freed here, after the change is handled, so OnShellChangeHook must
      // copy what it wants to keep.
      TItemIdListHolder holder1(list1), holder2(list2);
      HandleShellChange(static_cast<Cardinal>(event), list1, list2);
      return;
    }
    default: break;
  }
  TCustomTreeView::WndProc(Message);
}

// In the middle of a walk the node is loaded fully, because the next step looks among its
// children. Otherwise a node below the top only has its expand mark checked, and the list follows
// the selection.
void TuiCustomInnerShellTreeView::Change(TTreeNode* Node) {
  TCustomTreeView::Change(Node);
  LoadNode(GetSelected(), !FSelecting);
  if (!FSelecting) SyncListView();
}

void TuiCustomInnerShellTreeView::SetListView(TuiCustomInnerShellListView* Value) {
  if (FListView == Value) return;
  // Both sides are linked and unlinked together. The free notification lets Notification clear
  // FListView when the list is destroyed before the tree, so no pointer to it is left behind.
  if (FListView) {
    FListView->SetTreeView(nullptr);
    FListView->RemoveFreeNotification(this);
  }
  FListView = Value;
  if (FListView) {
    FListView->FreeNotification(this);
    FListView->SetTreeView(this);
  }
  SyncListView();
}

void TuiCustomInnerShellTreeView::SyncListView() {
  if (!FListView || GetItems()->GetCount() == 0) return;
  // Without a selection the list shows the top node's folder.
  TTreeNode* node = GetSelected();
  if (!node) node = GetItems()->GetFirstNode();
  TItemIdListHolder list(GetNodeAbsoluteList(node));
  if (list.Get()) FListView->ShowFolderFromTree(list.Get());
}

void TuiCustomInnerShellTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomTreeView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FListView) FListView = nullptr;
}

// The end of a node's producer. A drop target taken from this node is let go, and the data pointer
// is cleared before the producer is destroyed, so ProducerOf gives null for this node from then
// on.
void TuiCustomInnerShellTreeView::Delete(TTreeNode* Node) {
  TCustomTreeView::Delete(Node);
  if (Node == FDropNode) {
    FCurrentDropTarget.Reset();
    FDropNode = nullptr;
  }
  auto* producer = ProducerOf(Node);
  Node->SetData(nullptr);
  delete producer;
}

// Walks the path as HandleSelectItemIdList does, but selects and loads nothing, so it finds only
// nodes that have already been read. Null means that the list lies outside the root or that its
// node does not exist yet. The root's own list gives the top node.
TTreeNode* TuiCustomInnerShellTreeView::FindNodeByItemIdList(PCItemIDList List) {
  if (!List) return nullptr;
  FRoot->EnsureResolved();
  PCItemIDList rootList = FRoot->GetItemIdList();
  TTreeNode* node = GetItems()->GetFirstNode();
  if (SameItemIdLists(List, rootList)) return node;
  if (!IsItemIdListPrefix(rootList, List)) return nullptr;
  PCItemIDList id = List;
  for (Integer i = CountItemIds(rootList); i > 0 && id; --i) id = GetNextItemId(id);
  while (node && id && id->mkid.cb != 0) {
    TuiShellTreeItemProducer* producer = ProducerOf(node);
    if (!producer) return nullptr;
    TItemIdListHolder single(GetFirstItemIdCopy(id));
    const Integer index = producer->IndexOfItemIdList(single.Get());
    if (index < 0 || index >= node->GetCount()) return nullptr;
    node = node->GetItem(index);
    id = GetNextItemId(id);
  }
  return node;
}

// Returns a new list that the caller frees: the folder of the parent's producer followed by the
// node's own id. Null means the node has no matching item at the moment.
PItemIDList TuiCustomInnerShellTreeView::GetNodeAbsoluteList(TTreeNode* Node) {
  if (!Node) return nullptr;
  TTreeNode* parent = Node->GetParent();
  if (!parent) return DuplicateItemIdList(FRoot->GetItemIdList());
  TuiShellTreeItemProducer* parentProducer = ProducerOf(parent);
  if (!parentProducer) return nullptr;
  TReadLock lock(parentProducer);
  const Integer index = Node->GetIndex();
  if (index < 0 || index >= parentProducer->GetItemCount()) return nullptr;
  return ConcatItemIdLists(parentProducer->GetFolderItemIdList(), parentProducer->GetItem(index)->RelativeList);
}

// One folder is watched at a time: the node given, else the selected one, else the top.
// FSynchronizing makes HandleShellChange ignore anything that arrives during the registration.
// While a context menu is open the watch stays where DoContextPopup put it.
void TuiCustomInnerShellTreeView::UpdateNotifications(TTreeNode* Node) {
  if (FContextMenuShowing) return;
  FSynchronizing = true;
  TScopeExit synchronized([this] { FSynchronizing = false; });
  if (FOptions->GetTrackShellChanges() && GetItems()->GetFirstNode()) {
    if (!Node) Node = GetSelected();
    if (!Node) Node = GetItems()->GetFirstNode();
    TItemIdListHolder list(GetNodeAbsoluteList(Node));
    if (list.Get()) RegisterChangeNotify(list.Get(), GetHandle(), UI_SHELL_CHANGE_NOTIFY, FNotification, true);
  } else {
    StopNotifications();
  }
}

void TuiCustomInnerShellTreeView::StopNotifications() { DeregisterChangeNotify(FNotification); }

// Only an item update for something that has no node here is ignored. Other events count wherever
// they happened.
bool TuiCustomInnerShellTreeView::IsChangeRelevant(Cardinal Event, PCItemIDList List1) {
  return !(Event == SHCNE_UPDATEITEM && !FindNodeByItemIdList(List1));
}

void TuiCustomInnerShellTreeView::HandleShellChange(Cardinal Event, PCItemIDList List1, PCItemIDList List2) {
  // A change reported in the middle of a refresh or a registration is dropped, so a refresh cannot
  // start inside another one.
  if (FSynchronizing || FRefreshing) return;
  if (!IsChangeRelevant(Event, List1)) return;
  // The hook is called from a guard, so it runs after the refresh, and also when RefreshTree
  // returned early because of a drag.
  TScopeExit notify([&] {
    if (OnShellChangeHook) OnShellChangeHook(Event, List1, List2);
  });
  RefreshTree();
}

// Rebuilds the tree from the root, then opens, scrolls and selects as before. It does nothing
// during a drag from or over the tree, since clearing would delete the nodes and producers that
// the drag is using.
void TuiCustomInnerShellTreeView::RefreshTree() {
  if (FDragSource || FDragData) return;
  GetItems()->BeginUpdate();
  FRefreshing = true;
  HWND parent = GetParent() && GetParent()->HandleAllocated() ? GetParent()->GetHandle() : nullptr;
  // The parent's painting is switched off while the nodes are rebuilt. Switching it on again does
  // not repaint by itself, so the guard also invalidates the parent.
  if (parent) SendMessageW(parent, WM_SETREDRAW, FALSE, 0);
  TScopeExit refreshed([this, parent] {
    FRefreshing = false;
    GetItems()->EndUpdate();
    if (parent) {
      SendMessageW(parent, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(parent, nullptr, TRUE);
    }
  });
  SaveTreeState();
  GetItems()->Clear();
  // Guards run in reverse order, so the state is restored while FRefreshing is still set and
  // painting is still off. The guard above then lifts both.
  TScopeExit restore([this] { RestoreTreeState(); });
  LoadNode(nullptr, false);
}

// Keeps the state as item-id lists, because the nodes are deleted before it is restored. A scroll
// position of -1 means there was no top item.
void TuiCustomInnerShellTreeView::SaveTreeState() {
  TTreeNode* top = GetTopItem();
  FSavedTopIndex = top ? top->GetAbsoluteIndex() : -1;
  for (PItemIDList list : FSavedExpanded) FreeItemIdList(list);
  FSavedExpanded.clear();
  for (Integer i = 0; i < GetItems()->GetCount(); ++i) {
    TTreeNode* node = GetItems()->GetItem(i);
    if (!node->GetExpanded()) continue;
    // The top node is stored as null, which RestoreTreeState reads as the first node, so it is
    // found whatever the root's list is.
    FSavedExpanded.push_back(node->GetParent() ? GetNodeAbsoluteList(node) : nullptr);
  }
  FreeItemIdList(FSavedSelection);
  FSavedSelection = nullptr;
  TTreeNode* selected = GetSelected();
  FSavedHasSelection = selected != nullptr;
  if (selected) FSavedSelection = GetNodeAbsoluteList(selected);
}

void TuiCustomInnerShellTreeView::RestoreTreeState() {
  // Swapping the vector out makes this function the owner of the lists, which it frees one by one
  // as it goes.
  std::vector<PItemIDList> expanded;
  expanded.swap(FSavedExpanded);
  // The nodes were saved in tree order, so a parent is opened before its children are looked up.
  // That is needed because FindNodeByItemIdList only sees nodes that have been read.
  for (PItemIDList list : expanded) {
    TTreeNode* node = list ? FindNodeByItemIdList(list) : GetItems()->GetFirstNode();
    if (node) node->Expand(false);
    FreeItemIdList(list);
  }
  // This is a position and not an item. If the tree now has fewer nodes, the scroll position is
  // left alone.
  if (FSavedTopIndex >= 0 && FSavedTopIndex < GetItems()->GetCount())
    SetTopItem(GetItems()->GetItem(FSavedTopIndex));
  if (!FSavedHasSelection) return;
  FSavedHasSelection = false;
  // The holder takes over FSavedSelection, and the field is cleared right after so that the list
  // is not freed twice. If no list could be saved for the selection, the root stands in.
  TItemIdListHolder walk(FSavedSelection ? FSavedSelection : DuplicateItemIdList(FRoot->GetItemIdList()));
  FSavedSelection = nullptr;
  // Climbs until a node is found: if A\B\C was selected and C is gone, A\B is tried, then A. The
  // empty list ends the climb.
  while (walk.Get() && !FindNodeByItemIdList(walk.Get()) && walk.Get()->mkid.cb != 0)
    walk.Reset(GetItemIdListParent(walk.Get()));
  // The message gets its own copy, which HandleNavigate frees. Posting it puts the selection after
  // the refresh, when the guards have been lifted.
  if (walk.Get())
    PostMessageW(GetHandle(), UI_SHELL_NAVIGATE, reinterpret_cast<WPARAM>(DuplicateItemIdList(walk.Get())), 0);
}

// The top node has no parent producer to ask and cannot be renamed. The lock is released before
// the base class is called.
bool TuiCustomInnerShellTreeView::CanEdit(TTreeNode* Node) {
  TTreeNode* parent = Node ? Node->GetParent() : nullptr;
  if (!parent) return false;
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  bool canRename = false;
  {
    TReadLock lock(producer);
    const Integer index = Node->GetIndex();
    canRename = index >= 0 && index < producer->GetItemCount() && producer->GetItem(index)->CanRename;
  }
  return canRename && TCustomTreeView::CanEdit(Node);
}

void TuiCustomInnerShellTreeView::Edit(TTreeNode* Node, const WideString* Text) {
  // Kept so that the node can show its former name again when the shell refuses the new one.
  const WideString oldText = Node ? Node->GetTextW() : WideString();
  TCustomTreeView::Edit(Node, Text);
  if (!Text || !Node || !Node->GetParent()) return;
  // Without this the shell would report our own rename, and the refresh that follows would delete
  // the node being edited. After a successful rename LoadNode sets the watch again.
  StopNotifications();
  TuiShellTreeItemProducer* producer = ProducerOf(Node->GetParent());
  const Integer index = Node->GetIndex();
  PITEMID_CHILD newList = nullptr;
  HRESULT result = E_FAIL;
  TuiShellItemInfo* item = nullptr;
  {
    TReadLock lock(producer);
    if (index >= 0 && index < producer->GetItemCount() && producer->GetShellFolder()) {
      item = producer->GetItem(index);
      std::wstring name(AsWide(*Text));
      // A renamed item can get a new id, which the shell returns in newList. The item is then
      // reset from it, since the old id no longer names it. The holder frees the list.
      result = producer->GetShellFolder()->SetNameOf(GetHandle(), item->RelativeList, name.c_str(),
                                                     SHGDN_INFOLDER | SHGDN_FORPARSING, &newList);
    }
  }
  TItemIdListHolder holder(newList);
  if (FAILED(result) || !item) {
    Node->SetTextW(oldText);
    return;
  }
  {
    TReadLock lock(producer);
    item->Reset(producer->GetShellFolder(), producer->GetFolderItemIdList(), newList);
  }
  LoadNode(Node, true);
}

void TuiCustomInnerShellTreeView::KeyDown(Word& Key, TShiftState Shift) {
  TCustomTreeView::KeyDown(Key, Shift);
  if (Key == VK_F5) Refresh();
}

// Takes the same way as a reported shell change, with event 0 and the root's list. So the same
// guards apply and OnShellChangeHook is called.
void TuiCustomInnerShellTreeView::Refresh() {
  if (!HandleAllocated()) return;
  PCItemIDList lists[2] = {FRoot->GetItemIdList(), nullptr};
  SendMessageW(GetHandle(), UI_SHELL_CHANGE, reinterpret_cast<WPARAM>(lists), 0);
}

void TuiCustomInnerShellTreeView::SetShowInfoTips(bool Value) {
  if (FShowInfoTips == Value) return;
  FShowInfoTips = Value;
  UpdateToolTipStyle();
}

void TuiCustomInnerShellTreeView::ShowToolTipChanged() {
  SetToolTips(FOptions->GetShowToolTip());
  UpdateToolTipStyle();
}

void TuiCustomInnerShellTreeView::UpdateToolTipStyle() {
  if (!HandleAllocated()) return;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(GetHandle(), GWL_STYLE));
  // Starts from no tips at all and then adds. ShowToolTip alone clears both bits, which leaves
  // plain tips; ShowInfoTips also sets TVS_INFOTIP. With both off, TVS_NOTOOLTIPS stays.
  style = (style & ~static_cast<DWORD>(TVS_INFOTIP)) | TVS_NOTOOLTIPS;
  if (FShowInfoTips || FOptions->GetShowToolTip()) style &= ~static_cast<DWORD>(TVS_INFOTIP | TVS_NOTOOLTIPS);
  if (FShowInfoTips) style |= TVS_INFOTIP;
  SetWindowLongPtrW(GetHandle(), GWL_STYLE, static_cast<LONG_PTR>(style));
}

// Called by a producer that is destroyed while its menu is open. The lock is given back while the
// producer still exists, and the cleared pointer tells the guard in DoContextPopup that nothing is
// left to unlock.
void TuiCustomInnerShellTreeView::ReleaseContextMenuProducer(TuiShellTreeItemProducer* Producer) {
  if (Producer != FContextMenuProducer) return;
  Producer->UnlockItemsForRead();
  FContextMenuProducer = nullptr;
}

void TuiCustomInnerShellTreeView::DoContextPopup(TPoint MousePos, bool& Handled) {
  TTreeNode* node = GetNodeAt(MousePos.X, MousePos.Y);
  if (!FOptions->GetContextMenus() || !node) {
    TCustomTreeView::DoContextPopup(MousePos, Handled);
    return;
  }
  Handled = true;
  TTreeNode* parent = node->GetParent();
  // The top node has no menu.
  if (!parent) return;
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  FContextMenuProducer = producer;
  producer->OnDestroy = [this](TuiShellTreeItemProducer* P) { ReleaseContextMenuProducer(P); };
  // Locked by hand and not with TReadLock, because the producer can be destroyed before this
  // function ends. A scoped lock would then unlock a deleted object.
  producer->LockItemsForRead();
  // Has to come before FContextMenuShowing is set, since UpdateNotifications does nothing after
  // that.
  UpdateNotifications(node);
  FContextMenuShowing = true;
  TScopeExit closed([this] {
    if (FContextMenuProducer) {
      FContextMenuProducer->OnDestroy = nullptr;
      FContextMenuProducer->UnlockItemsForRead();
    }
    FContextMenuProducer = nullptr;
    FContextMenuShowing = false;
    // A navigation that came in while the menu was open is posted now. The exchange hands the list
    // to the message and empties the field, so the destructor does not free it as well.
    if (FPendingNavigation && HandleAllocated())
      PostMessageW(GetHandle(), UI_SHELL_NAVIGATE, reinterpret_cast<WPARAM>(std::exchange(FPendingNavigation, nullptr)),
                   0);
  });
  const Integer index = node->GetIndex();
  if (index < 0 || index >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(index);
  if (!item->RelativeList) return;
  // The menu works on a copy, which stays valid even if the item is released while the menu is
  // open.
  TItemIdListHolder copy(DuplicateItemIdList(item->RelativeList));
  TList lists;
  lists.Add(copy.Get());
  ShowShellContextMenu(GetHandle(), producer->GetShellFolder(), lists, ClientToScreen(MousePos));
}

void TuiCustomInnerShellTreeView::StartDrag() {
  TTreeNode* selected = GetSelected();
  // The top node cannot be dragged: it has no parent folder that could supply its data object.
  if (!selected || !selected->GetParent()) return;
  TTreeNode* parent = selected->GetParent();
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  TuiComPtr<IDataObject> data;
  {
    // DoDragDrop runs its own message loop, in which shell changes can arrive. While this flag is
    // set RefreshTree returns at once, so the producer and its items survive the drag.
    FDragSource = true;
    TScopeExit dragged([this] { FDragSource = false; });
    TReadLock lock(producer);
    const Integer index = selected->GetIndex();
    if (index < 0 || index >= producer->GetItemCount() || !producer->GetShellFolder()) return;
    TItemIdListHolder copy(DuplicateItemIdList(producer->GetItem(index)->RelativeList));
    PCUITEMID_CHILD ids[1] = {copy.Get()};
    if (FAILED(producer->GetShellFolder()->GetUIObjectOf(GetHandle(), 1, ids, IID_IDataObject, nullptr,
                                                          data.PutVoid())) ||
        !data)
      return;
    auto* source = new TuiDropSource(this);
    // This reference keeps the drop source alive for the whole drag, and the Release after it
    // gives the reference up.
    source->AddRef();
    DWORD effect = 0;
    DoDragDrop(data.Get(), source, FDragDropSettings->GetDropEffectAPI(), &effect);
    source->Release();
  }
  // The drop may have moved the item away, so the parent folder is read again whatever the effect
  // was. This stands outside the block because the lock and FDragSource must be released first.
  if (!RefreshProducerItems(producer)) LoadNode(parent, false);
}

void TuiCustomInnerShellTreeView::CNNotify(TMessage& Message) {
  auto* header = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (header->code) {
    case TVN_GETINFOTIPW: {
      auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(Message.LParam);
      auto* node = reinterpret_cast<TTreeNode*>(tip->lParam);
      Message.Result = 0;
      if (!node || !node->GetParent() || !tip->pszText || tip->cchTextMax <= 0) return;
      // GetInfoTip writes single-byte text, so it goes into a buffer of the control's size first
      // and is then converted to wide characters.
      String text(static_cast<size_t>(tip->cchTextMax), '\0');
      ProducerOf(node->GetParent())->GetInfoTip(GetHandle(), node->GetIndex(), tip->cchTextMax, text.data());
      text.resize(strnlen(text.c_str(), text.size()));
      const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, tip->pszText, tip->cchTextMax);
      // The conversion gives 0 when it fails, for instance because the text does not fit. The tip
      // is then left empty.
      if (n <= 0) tip->pszText[0] = L'\0';
      return;
    }
    case TVN_BEGINDRAGW:
    case TVN_BEGINRDRAGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      Message.Result = 0;
      if (!FDragDropSettings->GetAllowDragObjects()) return;
      // StartDrag works on the selection, so the node under the mouse is selected first. This
      // matters for the right button too.
      if (auto* node = reinterpret_cast<TTreeNode*>(tv->itemNew.lParam)) SetSelected(node);
      StartDrag();
      return;
    }
    default: break;
  }
  TCustomTreeView::CNNotify(Message);
}

void TuiCustomInnerShellTreeView::CMColorChanged(TMessage& Message) {
  if (HandleAllocated()) TCustomTreeView::CMColorChanged(Message);
}

void TuiCustomInnerShellTreeView::CMFontChanged(TMessage& Message) {
  if (HandleAllocated()) TCustomTreeView::CMFontChanged(Message);
}

// ---------------------------------------------------------------- drop target

void TuiCustomInnerShellTreeView::RegisterDropTarget() {
  if (FDropTargetRegistered || !HandleAllocated()) return;
  // The flag records whether OLE accepted the window, so that RevokeDropTarget only takes back a
  // registration that was made.
  FDropTargetRegistered = SUCCEEDED(RegisterDragDrop(GetHandle(), &FDropTargetObject));
}

// Has to run while the window still exists, so DestroyWnd calls it before the base class. The
// current target gets its DragLeave before the registration is taken back.
void TuiCustomInnerShellTreeView::RevokeDropTarget() {
  ReleaseDropTarget();
  FDragData.Reset();
  if (!FDropTargetRegistered) return;
  FDropTargetRegistered = false;
  if (HandleAllocated()) RevokeDragDrop(GetHandle());
}

// Gets the shell object that accepts drops on a node. A folder answers through its own view
// object; any other item is asked for through its parent folder with GetUIObjectOf. The top node
// uses its producer's folder, or the root's while the producer has none.
bool TuiCustomInnerShellTreeView::GetNodeDropTarget(TTreeNode* Node, TuiComPtr<IDropTarget>& Target) {
  TTreeNode* parent = Node->GetParent();
  if (!parent) {
    TuiShellTreeItemProducer* producer = ProducerOf(Node);
    IShellFolder* folder = producer && producer->GetShellFolder() ? producer->GetShellFolder() : FRoot->GetShellFolder();
    return folder && SUCCEEDED(folder->CreateViewObject(GetHandle(), IID_IDropTarget, Target.PutVoid())) && Target;
  }
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  TReadLock lock(producer);
  const Integer index = Node->GetIndex();
  IShellFolder* folder = producer->GetShellFolder();
  if (!folder || index < 0 || index >= producer->GetItemCount()) return false;
  TuiShellItemInfo* item = producer->GetItem(index);
  if (item->IsFolder) {
    TuiComPtr<IShellFolder> itemFolder;
    if (FAILED(folder->BindToObject(item->RelativeList, nullptr, IID_IShellFolder, itemFolder.PutVoid())) ||
        !itemFolder)
      return false;
    return SUCCEEDED(itemFolder->CreateViewObject(GetHandle(), IID_IDropTarget, Target.PutVoid())) && Target;
  }
  PCUITEMID_CHILD ids[1] = {item->RelativeList};
  return SUCCEEDED(folder->GetUIObjectOf(GetHandle(), 1, ids, IID_IDropTarget, nullptr, Target.PutVoid())) && Target;
}

void TuiCustomInnerShellTreeView::ReleaseDropTarget() {
  // A target that has been entered has to be told that the drag has left before it is released.
  if (FCurrentDropTarget) FCurrentDropTarget->DragLeave();
  FCurrentDropTarget.Reset();
  FDropNode = nullptr;
  if (HandleAllocated()) SetDropTarget(nullptr);
}

void TuiCustomInnerShellTreeView::UpdateDropTarget(bool& Changed, const POINTL& ScreenPoint) {
  const TPoint client = ScreenToClient(TPoint{ScreenPoint.x, ScreenPoint.y});
  TTreeNode* node = GetNodeAt(client.X, client.Y);
  Changed = false;
  if (!node) {
    ReleaseDropTarget();
    return;
  }
  // The same node with a target in place needs no work. A node that gave no target is not
  // remembered, so it is asked again on the next move.
  Changed = node != FDropNode || !FCurrentDropTarget;
  if (!Changed) return;
  ReleaseDropTarget();
  TuiComPtr<IDropTarget> target;
  if (!GetNodeDropTarget(node, target)) return;
  SetDropTarget(node);
  FDropNode = node;
  FCurrentDropTarget = target;
}

void TuiCustomInnerShellTreeView::DropDone() {
  // Posted with the serial, so the drop can finish before the folder is read. If the node is
  // deleted in between, the serial finds nothing.
  if (TuiShellTreeItemProducer* producer = ProducerOf(FDropNode))
    PostMessageW(GetHandle(), UI_SHELL_DROP_REFRESH, static_cast<WPARAM>(producer->GetSerial()), 0);
}

// ---------------------------------------------------------------- TuiShellListViewProducer

namespace {

// Built on first use, so it does not depend on the order in which static objects are set up. While
// it is empty ExecuteItem calls the shell itself.
detail::TShellExecuteSeam& ShellExecuteSeam() {
  static detail::TShellExecuteSeam seam;
  return seam;
}

// Set while the tree drives the list, so the list does not echo it back.
bool TreeDrivingList = false;

}  // namespace

void detail::SetShellExecuteSeam(TShellExecuteSeam Seam) { ShellExecuteSeam() = std::move(Seam); }

TuiShellListViewProducer::TuiShellListViewProducer(TuiCustomInnerShellListView* AList)
    : TuiCustomItemProducer(AList), FList(AList) {}

bool TuiShellListViewProducer::AllowsItem(TuiShellFolder* Folder) {
  bool canAdd = true;
  if (FList->OnAddFolderHook) FList->OnAddFolderHook(Folder, canAdd);
  return canAdd;
}

bool TuiShellListViewProducer::CompareItemsByOwner(TuiShellFolder* FolderA, TuiShellFolder* FolderB, Integer& Result) {
  return FList->DoCompareItems(FolderA, FolderB, Result);
}

DWORD TuiShellListViewProducer::GetEnumFlags() { return FList->GetOptions()->GetEnumFlags(); }

TuiShellItemsInfoGatherer* TuiShellListViewProducer::GetGatherer() { return FList->GetGatherer(); }

bool TuiShellListViewProducer::WantsInfoTips() { return FList->GetOptions()->GetShowToolTip(); }

// The width passed in is ignored in favour of one measured in the list's own font. The columns are
// rebuilt afterwards because they come from the details prepared here.
void TuiShellListViewProducer::PrepareDetails(IShellFolder* ShellFolder, Integer) {
  TuiCustomItemProducer::PrepareDetails(ShellFolder, FList->GetCharWidth());
  FList->RebuildColumns();
}

void TuiShellListViewProducer::NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) {
  // Results of priority 0 are not reported to the window. The list keeps one producer for its
  // whole life, so the message needs only the index and no serial.
  if (Request.Priority == 0 || !FList->HandleAllocated()) return;
  if (Request.ItemIndex < 0 || Request.ItemIndex >= GetItemCount()) return;
  PostMessageW(FList->GetHandle(), UI_SHELL_ITEM_INFO_READY, static_cast<WPARAM>(Request.ItemIndex), 0);
}

// ---------------------------------------------------------------- TuiCustomInnerShellListView

TuiCustomInnerShellListView::TuiCustomInnerShellListView(TComponent* AOwner) : TListView(AOwner) {
  EnsureShellUnitStarted();
  FDragDropSettings = std::make_unique<TuiDragDropSettings>();
  SHFILEINFOA info{};
  // Both image lists are shared by the shell, so the destructor does not destroy them.
  FLargeImages = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX));
  FSmallImages = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  FProducer = std::make_unique<TuiShellListViewProducer>(this);
  FGatherer = std::make_unique<TuiShellItemsInfoGatherer>(this);
  FOptions = std::make_unique<TuiShellListViewOptions>(this);
  FRoot = std::make_unique<TuiShellListRoot>(this, nullptr);
  // The items are read before OnRootChangedHook is called, so the hook already finds the new
  // folder in the list.
  FRoot->OnRootChanged = [this] {
    Reload();
    if (OnRootChangedHook) OnRootChangedHook(this);
  };
  FRoot->OnChange = [this](TObject*) { HandleRootChange(); };
  SetDoubleBuffered(true);
  SetHideSelection(false);
  SetReadOnly(false);
  // In this mode the window only holds a row count and asks for the contents by index. That is why
  // the message handlers set counts and repaint rows without adding any.
  SetOwnerData(true);
}

// The window is destroyed while the producer still exists, because the control may ask for rows
// until then. The gatherer goes after the producer, which reaches it through the list.
TuiCustomInnerShellListView::~TuiCustomInnerShellListView() {
  DeregisterChangeNotify(FNotification);
  FProducer->CancelRequests();
  DestroyHandle();
  FProducer->ClearItems();
  FRoot.reset();
  FOptions.reset();
  FProducer.reset();
  FGatherer.reset();
  FDragDropSettings.reset();
}

bool TuiCustomInnerShellListView::IsHostLoading() {
  TControl* parent = GetParent();
  return GetComponentState().Contains(csLoading) || (parent && parent->GetComponentState().Contains(csLoading));
}

void TuiCustomInnerShellListView::Loaded() {
  TListView::Loaded();
  if (GetComponentState().Contains(csDesigning)) FRoot->SetRootItemIdList(FRoot->GetItemIdList());
}

void TuiCustomInnerShellListView::CreateParams(TCreateParams& Params) {
  TListView::CreateParams(Params);
  // The double-buffered paint copies the whole client area: it must not
  // cover the header or the label editor.
  Params.Style |= WS_CLIPCHILDREN;
}

void TuiCustomInnerShellListView::CreateWnd() {
  TListView::CreateWnd();
  // Names reach the window as wide text.
  SendMessageW(GetHandle(), LVM_SETUNICODEFORMAT, TRUE, 0);
  if (FSmallImages) SendMessageW(GetHandle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmallImages));
  if (FLargeImages) SendMessageW(GetHandle(), LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(FLargeImages));
  FDropTargetRegistered = SUCCEEDED(RegisterDragDrop(GetHandle(), &FDropTargetObject));
  // A known root only has to be read again for the new window; otherwise it has to be resolved
  // first.
  if (FRoot->GetItemIdList())
    Reload();
  else
    FRoot->ResolveRoot();
}

void TuiCustomInnerShellListView::DestroyWnd() {
  // The watch, the highlight and the drop registration all use the window handle, so they are
  // ended before the base class destroys it.
  DeregisterChangeNotify(FNotification);
  GetColumns()->Clear();
  ReleaseDropTarget();
  FDragData.Reset();
  if (FDropTargetRegistered) RevokeDragDrop(GetHandle());
  FDropTargetRegistered = false;
  TListView::DestroyWnd();
}

// Measures on the screen's device context, so it also works before the window exists. The old font
// is put back before the context is released.
Integer TuiCustomInnerShellListView::GetCharWidth() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  SIZE size{};
  GetTextExtentPoint32A(dc, "X", 1, &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

void TuiCustomInnerShellListView::RebuildColumns() {
  if (GetViewStyle() != vsReport) return;
  TListColumns* columns = GetColumns();
  columns->BeginUpdate();
  TScopeExit updated([columns] { columns->EndUpdate(); });
  columns->Clear();
  TuiShellDetails* details = FProducer->GetDetails();
  for (Integer i = 0; i < details->Count(); ++i) {
    const TuiDetailItem& detail = details->Items(i);
    TListColumn* column = columns->Add();
    // Captions are single-byte in the header.
    String caption;
    // Characters from 0x100 up become a question mark and the others keep their low byte: U+00E9
    // becomes 0xE9, U+0416 becomes '?'.
    for (char16_t c : detail.Text) caption.push_back(c < 0x100 ? char(c) : '?');
    column->SetCaption(caption);
    column->SetAlignment(detail.Alignment);
    column->SetWidth(detail.Width);
  }
}

// Empties the producer, reads the root's folder into it again and moves the change watch to that
// folder. Without a window it stops after emptying, and CreateWnd calls it again later. With an
// invalid root the rows are cleared and the watch ends.
void TuiCustomInnerShellListView::Reload() {
  FProducer->ClearItems();
  if (!HandleAllocated() || !IsWindow(GetHandle())) return;
  if (FRoot->IsValid() && FRoot->GetShellFolder())
    FProducer->SetFolder(FRoot->GetShellFolder(), FRoot->GetItemIdList(), 10);
  else
    GetItems()->Clear();
  // Some shells tell a plain watch only of the folder itself, never of its
  // items: the watch takes the whole subtree and the handler filters.
  if (FOptions->GetTrackShellChanges() && FProducer->GetFolderItemIdList())
    RegisterChangeNotify(FProducer->GetFolderItemIdList(), GetHandle(), UI_SHELL_CHANGE_NOTIFY, FNotification, true);
  else
    DeregisterChangeNotify(FNotification);
  Invalidate();
}

bool TuiCustomInnerShellListView::OwnerDataFetch(TListItem* Item) {
  TReadLock lock(FProducer.get());
  const Integer index = Item->GetIndex();
  // A row the producer no longer has is answered with true and left blank. This can happen between
  // a change of the items and the new row count.
  if (index < 0 || index >= FProducer->GetItemCount()) return true;
  TuiShellItemInfo* info = FProducer->GetItem(index);
  if (!info->Updating) info->FetchInfo(FProducer->GetShellFolder(), FProducer->GetFolderItemIdList());
  String caption;
  for (char16_t c : info->Name) caption.push_back(c < 0x100 ? char(c) : '?');
  Item->SetCaption(caption);
  Item->SetImageIndex(info->IconIndex);
  if (GetViewStyle() == vsReport) {
    // An empty vector means the values have not been read yet. They are kept in the item, so later
    // requests for the row reuse them.
    if (info->Details.empty())
      FetchItemDetailValues(info, GetHandle(), FProducer->GetShellFolder(), FProducer->GetDetails());
    for (const WideString& detail : info->Details) {
      String text;
      for (char16_t c : detail) text.push_back(c < 0x100 ? char(c) : '?');
      Item->GetSubItems()->Add(text);
    }
  }
  Item->SetCut(info->IsGhosted);
  // The row is shown with what is known now and the rest is queued. The answer comes as
  // UI_SHELL_ITEM_INFO_READY and updates just this row.
  if (!info->Updated) FProducer->RequestItemInfo(index, true);
  return TListView::OwnerDataFetch(Item);
}

Integer TuiCustomInnerShellListView::OwnerDataFind(TItemFind Find, const String& FindString, Integer StartIndex,
                                                   bool Wrap) {
  Integer result = TListView::OwnerDataFind(Find, FindString, StartIndex, Wrap);
  // The base class gets the first try. Only text searches that it leaves unanswered go on to the
  // names in the producer.
  if (result >= 0 || (Find != ifPartialString && Find != ifExactString)) return result;
  TReadLock lock(FProducer.get());
  const Integer count = FProducer->GetItemCount();
  if (count == 0) return -1;
  // With 5 items a start of -1 becomes 0 and a start of 9 becomes 4. The empty list has to return
  // before this, since clamp needs a lower bound that is not above the upper one.
  StartIndex = std::clamp(StartIndex, 0, count - 1);
  // Names are compared as the shell shows them: wide, ignoring case.
  WideString wanted;
  // The cast to unsigned char stops sign extension where char is signed: the byte 0xE9 has to
  // become U+00E9 and not U+FFE9.
  for (char c : FindString) wanted.push_back(char16_t(static_cast<unsigned char>(c)));
  auto matches = [&](Integer i) {
    WideString name = FProducer->GetItem(i)->Name;
    // A partial search compares only as many characters as were typed, so "doc" finds "Documents".
    // An exact search compares the whole name.
    if (Find == ifPartialString && name.size() > wanted.size()) name.resize(wanted.size());
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<LPCWSTR>(name.c_str()),
                          int(name.size()), reinterpret_cast<LPCWSTR>(wanted.c_str()), int(wanted.size())) == CSTR_EQUAL;
  };
  // Searches from the start to the end and, when wrapping, from the top down to the start: 5 items
  // from index 3 are tried as 3, 4, 0, 1, 2.
  for (Integer i = StartIndex; i < count; ++i)
    if (matches(i)) return i;
  if (Wrap)
    for (Integer i = 0; i < StartIndex; ++i)
      if (matches(i)) return i;
  return -1;
}

// Answers the window's request for one cell and fills only the parts named in the mask. Unlike
// OwnerDataFetch it hands the names over as wide text, so no character is replaced.
void TuiCustomInnerShellListView::FillDisplayInfo(NMLVDISPINFOW* Info) {
  LVITEMW& lv = Info->item;
  TReadLock lock(FProducer.get());
  if (lv.iItem < 0 || lv.iItem >= FProducer->GetItemCount()) return;
  TuiShellItemInfo* info = FProducer->GetItem(lv.iItem);
  if (!info->Updating) info->FetchInfo(FProducer->GetShellFolder(), FProducer->GetFolderItemIdList());
  if ((lv.mask & LVIF_TEXT) && lv.pszText && lv.cchTextMax > 0) {
    const WideString* text = nullptr;
    if (lv.iSubItem == 0) {
      text = &info->Name;
    } else if (GetViewStyle() == vsReport) {
      if (info->Details.empty())
        FetchItemDetailValues(info, GetHandle(), FProducer->GetShellFolder(), FProducer->GetDetails());
      // Column 0 is the name, so column 1 is Details[0]. A column without a value leaves text null
      // and gives an empty string.
      if (size_t(lv.iSubItem - 1) < info->Details.size()) text = &info->Details[size_t(lv.iSubItem - 1)];
    }
    // Leaves room for the terminator: a buffer of 260 takes at most 259 characters.
    const size_t n = text ? std::min(text->size(), size_t(lv.cchTextMax - 1)) : 0;
    if (n) text->copy(reinterpret_cast<char16_t*>(lv.pszText), n);
    lv.pszText[n] = 0;
  }
  if (lv.mask & LVIF_IMAGE) lv.iImage = lv.iSubItem == 0 ? info->IconIndex : -1;
  if ((lv.mask & LVIF_STATE) && info->IsGhosted) {
    lv.state |= LVIS_CUT;
    lv.stateMask |= LVIS_CUT;
  }
  if ((lv.mask & LVIF_IMAGE) && lv.iSubItem == 0) {
    const Integer overlay = ShellItemOverlayIndex(ShellComCtlVersion(), info);
    if (overlay >= 0) {
      // The control counts overlays from 1 and takes 0 as none, so index 0 is passed as 1.
      // LVIF_STATE is added to the mask so that the control reads the state even if it did not ask
      // for it.
      lv.state |= INDEXTOOVERLAYMASK(overlay + 1);
      lv.stateMask |= LVIS_OVERLAYMASK;
      lv.mask |= LVIF_STATE;
    }
  }
  if (!info->Updated) FProducer->RequestItemInfo(lv.iItem, true);
}

void TuiCustomInnerShellListView::CNNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  switch (hdr->code) {
    case LVN_GETDISPINFOW:
      FillDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(Message.LParam));
      return;
    case LVN_GETINFOTIPA:
    case LVN_GETINFOTIPW: {
      // The single-byte and wide structures have the same layout and differ only in the text they
      // point to, so one cast serves both messages.
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(Message.LParam);
      if (!tip->pszText || tip->cchTextMax <= 0) return;
      std::string text(size_t(tip->cchTextMax), '\0');
      FProducer->GetInfoTip(GetHandle(), tip->iItem, tip->cchTextMax, text.data());
      if (hdr->code == LVN_GETINFOTIPA) {
        // The buffer is exactly cchTextMax bytes long, so copying all of it fills the control's
        // buffer without running past it.
        std::memcpy(tip->pszText, text.data(), text.size());
      } else {
        const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, tip->pszText, tip->cchTextMax);
        if (n == 0) tip->pszText[0] = 0;
      }
      return;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
      auto* find = reinterpret_cast<NMLVFINDITEMW*>(Message.LParam);
      // The search in OwnerDataFind knows partial and exact matches, so a substring request is
      // turned into a partial one before the base class passes it on.
      if (find->lvfi.flags & 0x4 /* LVFI_SUBSTRING */) find->lvfi.flags |= LVFI_PARTIAL;
      break;
    }
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
      if (FDragDropSettings->GetAllowDragObjects()) {
        if (!GetSelectedIndices().empty()) StartDrag();
        return;
      }
      break;
    default: break;
  }
  TListView::CNNotify(Message);
}

// Drags the selected items as one data object of the shown folder. The ids are copied under the
// lock and freed when the function returns, and the lock is released before DoDragDrop starts its
// message loop, in which the list may be reloaded.
void TuiCustomInnerShellListView::StartDrag() {
  TuiComPtr<IDataObject> data;
  TList lists;
  TScopeExit freed([&lists] {
    for (Integer i = 0; i < lists.GetCount(); ++i) FreeItemIdList(static_cast<PItemIDList>(lists.Get(i)));
  });
  {
    TReadLock lock(FProducer.get());
    for (Integer index : GetSelectedIndices())
      if (index < FProducer->GetItemCount() && FProducer->GetItem(index)->RelativeList)
        lists.Add(DuplicateItemIdList(FProducer->GetItem(index)->RelativeList));
    IShellFolder* folder = FProducer->GetShellFolder();
    if (!folder || lists.GetCount() == 0) return;
    std::vector<PCUITEMID_CHILD> ids;
    for (Integer i = 0; i < lists.GetCount(); ++i) ids.push_back(static_cast<PCUITEMID_CHILD>(lists.Get(i)));
    if (FAILED(folder->GetUIObjectOf(GetHandle(), UINT(ids.size()), ids.data(), IID_IDataObject, nullptr,
                                     data.PutVoid())) ||
        !data)
      return;
  }
  auto* source = new TuiDropSource(this);
  source->AddRef();
  DWORD effect = 0;
  DoDragDrop(data.Get(), source, FDragDropSettings->GetDropEffectAPI(), &effect);
  source->Release();
}

bool TuiCustomInnerShellListView::DoCompareItems(TuiShellFolder* A, TuiShellFolder* B, Integer& Result) {
  return OnCompareHook && OnCompareHook(A, B, Result);
}

// Acts on the first selected item, for the Enter key too. A folder is opened; anything else is run
// if AutoExecute is on. Without AutoNavigate neither happens.
void TuiCustomInnerShellListView::DblClick() {
  TListView::DblClick();
  if (!FOptions->AutoNavigate) return;
  const std::vector<Integer> selected = GetSelectedIndices();
  if (selected.empty()) return;
  TItemIdListHolder target;
  {
    TReadLock lock(FProducer.get());
    if (selected.front() >= FProducer->GetItemCount()) return;
    TuiShellItemInfo* item = FProducer->GetItem(selected.front());
    if (!item->IsFolder) {
      if (FOptions->AutoExecute) ExecuteItem(item);
      return;
    }
    target.Reset(ConcatItemIdLists(FProducer->GetFolderItemIdList(), item->RelativeList));
  }
  // Navigation clears the items, so it runs outside the read lock.
  NavigateTo(target.Get());
}

void TuiCustomInnerShellListView::ExecuteItem(TuiShellItemInfo* Item) {
  TItemIdListHolder list(ConcatItemIdLists(FProducer->GetFolderItemIdList(), Item->RelativeList));
  bool handled = false;
  // The hook can run the item itself and set handled, and the shell is then not called. It is
  // called with DblClick's read lock held.
  if (OnExecuteHook) OnExecuteHook(list.Get(), handled);
  if (handled) return;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  // With this flag the shell runs the item from its id list, so items that have no file path work
  // as well.
  info.fMask = SEE_MASK_INVOKEIDLIST;
  info.hwnd = HandleAllocated() ? GetHandle() : nullptr;
  info.lpIDList = list.Get();
  info.nShow = SW_SHOW;
  if (ShellExecuteSeam())
    ShellExecuteSeam()(info);
  else
    ShellExecuteExA(&info);
}

void TuiCustomInnerShellListView::KeyDown(Word& Key, TShiftState Shift) {
  TListView::KeyDown(Key, Shift);
  // While a label is being edited the keys belong to the editor. Backspace would otherwise leave
  // the folder in the middle of typing.
  if (IsEditing()) return;
  switch (Key) {
    case VK_BACK:
      if (FOptions->AutoNavigate) NavigateUp();
      break;
    case VK_RETURN: DblClick(); break;
    case VK_F5: RefreshKeepingSelection(); break;
    default: break;
  }
}

void TuiCustomInnerShellListView::NavigateUp() {
  PCItemIDList folder = FProducer->GetFolderItemIdList();
  // An empty list is the desktop, which has no parent to go to.
  if (!folder || GetItemIdListSize(folder) == 0) return;
  TItemIdListHolder parent(GetItemIdListParent(folder));
  NavigateTo(parent.Get());
}

// Shows another folder and moves the tree along. Callers pass a list of their own and not one from
// the producer, because changing the root clears the items. Null or the folder already shown does
// nothing, and the hooks are not called either.
void TuiCustomInnerShellListView::NavigateTo(PCItemIDList List) {
  if (!List || SameItemIdLists(List, FProducer->GetFolderItemIdList())) return;
  TListItems* items = GetItems();
  items->BeginUpdate();
  TScopeExit updated([items] { items->EndUpdate(); });
  if (OnBeforeNavigationHook) {
    WideString name;
    ItemIdListToPath(List, name);
    OnBeforeNavigationHook(List, name);
  }
  FRoot->SetRootItemIdList(List);
  SyncTree();
  if (OnAfterNavigationHook) {
    WideString name;
    FRoot->GetPathName(name);
    OnAfterNavigationHook(FRoot->GetItemIdList(), name);
  }
}

void TuiCustomInnerShellListView::SyncTree() {
  if (TreeDrivingList || !FTreeView || !FTreeView->GetParent()) return;
  // The tree gets a copy, because its answer can change this list's root while it is still reading
  // the ids. The message is sent, so the copy can be freed on return.
  TItemIdListHolder copy(DuplicateItemIdList(FRoot->GetItemIdList()));
  if (!copy.Get()) return;
  SendMessageW(FTreeView->GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(copy.Get()), 0);
}

void TuiCustomInnerShellListView::ShowFolderFromTree(PCItemIDList List) {
  // Setting the root below can lead back to SyncTree, which would move the selection that started
  // all this. The flag makes it return at once, and it is shared by all lists in the program.
  TreeDrivingList = true;
  TScopeExit driven([] { TreeDrivingList = false; });
  SHFILEINFOW info{};
  // SHGFI_ATTR_SPECIFIED makes the shell read this field as the attributes to look up, so only the
  // folder bit is asked for.
  info.dwAttributes = SFGAO_FOLDER;
  if (!List || !SafeGetFileInfo(List, 0, info, SHGFI_PIDL | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED)) {
    // An attribute query that fails says nothing; the desktop answers none.
    if (!List) return;
  } else if (GetItemIdListSize(List) != 0 && !(info.dwAttributes & SFGAO_FOLDER)) {
    return;
  }
  // Setting the same root again would read the folder once more for nothing.
  if (!SameItemIdLists(List, FRoot->GetItemIdList())) FRoot->SetRootItemIdList(List);
}

void TuiCustomInnerShellListView::HandleRootChange() {
  if (IsHostLoading() || !FTreeView || !FTreeView->HandleAllocated()) return;
  SendMessageW(FTreeView->GetHandle(), UI_SHELL_ROOT_SYNCHRONIZE, reinterpret_cast<WPARAM>(FRoot.get()), 0);
}

void TuiCustomInnerShellListView::RefreshKeepingSelection() {
  // The item is remembered by a copy of its id, because Reload releases the items and may give it
  // another index. With multiple selection nothing is kept. If the item is gone afterwards,
  // nothing is selected.
  TItemIdListHolder selected;
  if (!GetMultiSelect()) {
    const std::vector<Integer> indices = GetSelectedIndices();
    TReadLock lock(FProducer.get());
    if (!indices.empty() && indices.front() < FProducer->GetItemCount())
      selected.Reset(DuplicateItemIdList(FProducer->GetItem(indices.front())->RelativeList));
  }
  Reload();
  if (!selected.Get()) return;
  const Integer index = FProducer->IndexOfItemIdList(selected.Get());
  if (index >= 0) SelectIndex(index);
}

// True for the shown folder and for what lies directly in it. With C:\A shown, C:\A and C:\A\x
// count, but C:\A\x\y does not. The watch covers the whole subtree, so deeper changes have to be
// filtered out here.
bool TuiCustomInnerShellListView::ConcernsShownFolder(PCItemIDList List) {
  PCItemIDList folder = FProducer->GetFolderItemIdList();
  if (!List || !folder) return false;
  if (SameShellItem(List, folder)) return true;
  TItemIdListHolder parent(GetItemIdListParent(List));
  return SameShellItem(parent.Get(), folder);
}

void TuiCustomInnerShellListView::HandleShellChange(Cardinal Event, PCItemIDList List1, PCItemIDList List2) {
  // A change that comes in during the reload is dropped, so reloads do not nest. The hook runs
  // after the flag is cleared and may itself cause another reload.
  if (FReloading) return;
  FReloading = true;
  {
    TScopeExit reloaded([this] { FReloading = false; });
    Reload();
  }
  if (OnShellChangeHook) OnShellChangeHook(Event, List1, List2);
}

bool TuiCustomInnerShellListView::CanEdit(Integer Index) {
  TReadLock lock(FProducer.get());
  if (Index < 0) return true;
  if (Index >= FProducer->GetItemCount()) return false;
  return FProducer->GetItem(Index)->CanRename;
}

void TuiCustomInnerShellListView::Edit(Integer Index, const WideString& Text) {
  TListView::Edit(Index, Text);
  // The shell tells of the rename before SetNameOf returns, and that may
  // reload this list: nothing of the producer's is held across the call.
  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder oldList;
  {
    TReadLock lock(FProducer.get());
    if (!FProducer->GetShellFolder() || Index < 0 || Index >= FProducer->GetItemCount()) return;
    // Share holds a reference of our own, so the folder outlives a reload that happens during
    // SetNameOf.
    folder = TuiComPtr<IShellFolder>::Share(FProducer->GetShellFolder());
    oldList.Reset(DuplicateItemIdList(FProducer->GetItem(Index)->RelativeList));
  }
  TItemIdListHolder renamed;
  if (FAILED(folder->SetNameOf(GetHandle(), oldList.Get(), reinterpret_cast<LPCWSTR>(Text.c_str()),
                               SHGDN_INFOLDER | SHGDN_FORPARSING, renamed.Put())))
    return;
  TReadLock lock(FProducer.get());
  // Not found: the list was reloaded meanwhile and shows the new name.
  const Integer index = FProducer->IndexOfItemIdList(oldList.Get());
  if (index < 0) return;
  // The item was still there under its old id, so it is given the new one in place and only its
  // row is repainted.
  FProducer->GetItem(index)->Reset(FProducer->GetShellFolder(), FProducer->GetFolderItemIdList(), renamed.Get());
  UpdateItems(index, index);
}

void TuiCustomInnerShellListView::DoContextPopup(TPoint MousePos, bool& Handled) {
  const std::vector<Integer> selected = GetSelectedIndices();
  if (!FOptions->GetContextMenus() || selected.empty()) {
    TListView::DoContextPopup(MousePos, Handled);
    return;
  }
  Handled = true;
  // Stays locked until the menu has closed, so the folder and its items remain while the shell
  // works with them. The copied ids are freed before the lock is released.
  TReadLock lock(FProducer.get());
  TList lists;
  TScopeExit freed([&lists] {
    for (Integer i = 0; i < lists.GetCount(); ++i) FreeItemIdList(static_cast<PItemIDList>(lists.Get(i)));
  });
  for (Integer index : selected)
    if (index < FProducer->GetItemCount() && FProducer->GetItem(index)->RelativeList)
      lists.Add(DuplicateItemIdList(FProducer->GetItem(index)->RelativeList));
  if (lists.GetCount() == 0 || !FProducer->GetShellFolder()) return;
  ShowShellContextMenu(GetHandle(), FProducer->GetShellFolder(), lists, ClientToScreen(MousePos));
}

// Moves the drop mark from one row to another, with -1 for none. The first message has the mask
// set and the state at 0, which clears the old row; the same structure with the bit set then marks
// the new one. Without a window only the index is noted.
void TuiCustomInnerShellListView::SetDropHighlight(Integer Index) {
  if (!HandleAllocated()) {
    FDropHighlight = Index;
    return;
  }
  LVITEMW lv{};
  lv.stateMask = LVIS_DROPHILITED;
  if (FDropHighlight >= 0) SendMessageW(GetHandle(), LVM_SETITEMSTATE, WPARAM(FDropHighlight), reinterpret_cast<LPARAM>(&lv));
  FDropHighlight = Index;
  lv.state = LVIS_DROPHILITED;
  if (Index >= 0) SendMessageW(GetHandle(), LVM_SETITEMSTATE, WPARAM(Index), reinterpret_cast<LPARAM>(&lv));
}

void TuiCustomInnerShellListView::ReleaseDropTarget() {
  if (FCurrentDropTarget) FCurrentDropTarget->DragLeave();
  FCurrentDropTarget.Reset();
  SetDropHighlight(-1);
}

void TuiCustomInnerShellListView::UpdateDropTarget(bool& Changed, const POINTL& ScreenPoint) {
  const TPoint client = ScreenToClient(TPoint{ScreenPoint.x, ScreenPoint.y});
  LVHITTESTINFO hit{};
  hit.pt = POINT{client.X, client.Y};
  Integer index = Integer(SendMessageW(GetHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // The hit test can name a row although the point is beside its icon and text. Such a point
  // counts as empty space.
  if (!(hit.flags & LVHT_ONITEM)) index = -1;
  if (index < 0) {
    // Over empty space the target is the shown folder itself. A target without a highlighted row
    // means that the folder is already the current one.
    if (FDropHighlight < 0 && FCurrentDropTarget) {
      Changed = false;
      return;
    }
    ReleaseDropTarget();
    Changed = true;
    if (IShellFolder* folder = FProducer->GetShellFolder())
      folder->CreateViewObject(GetHandle(), IID_IDropTarget, FCurrentDropTarget.PutVoid());
    return;
  }
  if (index == FDropHighlight) {
    Changed = false;
    return;
  }
  ReleaseDropTarget();
  Changed = true;
  TReadLock lock(FProducer.get());
  IShellFolder* folder = FProducer->GetShellFolder();
  if (!folder || index >= FProducer->GetItemCount()) return;
  PCUITEMID_CHILD ids[1] = {FProducer->GetItem(index)->RelativeList};
  TuiComPtr<IDropTarget> target;
  // If the item accepts no drops, both the target and the highlight stay empty, and it is asked
  // again on the next move.
  if (SUCCEEDED(folder->GetUIObjectOf(GetHandle(), 1, ids, IID_IDropTarget, nullptr, target.PutVoid())) && target) {
    FCurrentDropTarget = target;
    SetDropHighlight(index);
  }
}


void TuiCustomInnerShellListView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UI_SHELL_ITEMS_READY:
      // The row count is all that the window stores. Focus and selection are cleared because the
      // same row numbers now stand for other items.
      GetItems()->SetCount(Integer(Message.WParam));
      SetItemFocused(-1);
      SelectIndex(-1);
      return;
    case UI_SHELL_ITEM_INFO_READY:
      UpdateItems(Integer(Message.WParam), Integer(Message.WParam));
      return;
    case UI_SHELL_ITEM_REMOVED:
    case UI_SHELL_ITEM_ADDED: {
      TReadLock lock(FProducer.get());
      // The count is read from the producer and not from the message, so it is right even when
      // several changes have come together.
      GetItems()->SetCount(FProducer->GetItemCount());
      return;
    }
    case UI_SHELL_OPTIONS_CHANGED:
      if (!GetComponentState().Contains(csLoading)) Reload();
      return;
    case UI_SHELL_DROP_REFRESH: {
      // Here WParam is an array of two lists and LParam the event, while the tree's message of the
      // same name carries a producer's serial.
      auto* lists = reinterpret_cast<PItemIDList*>(Message.WParam);
      HandleShellChange(Cardinal(Message.LParam), lists ? lists[0] : nullptr, lists ? lists[1] : nullptr);
      return;
    }
    case UI_SHELL_CHANGE_NOTIFY: {
      LONG event = 0;
      PItemIDList list1 = nullptr, list2 = nullptr;
      if (!DecodeChangeNotification(Message.WParam, Message.LParam, event, list1, list2)) return;
      TItemIdListHolder first(list1), second(list2);
      // Both lists are tested because a rename or move names the old place and the new one, and
      // either can be in the shown folder.
      if (ConcernsShownFolder(first.Get()) || ConcernsShownFolder(second.Get()))
        HandleShellChange(Cardinal(event), first.Get(), second.Get());
      return;
    }
    case UI_SHELL_ROOT_SYNCHRONIZE:
      if (!IsHostLoading())
        if (auto* root = reinterpret_cast<TuiCustomShellRoot*>(Message.WParam)) FRoot->AssignFromLinked(root);
      return;
    default: break;
  }
  TListView::WndProc(Message);
}
