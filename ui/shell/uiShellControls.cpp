/*
 * Shows the shell namespace as a tree whose nodes are filled on demand. A node's data pointer
 * holds a producer that supplies the items of that node's folder, and child i of a node stands for
 * item i of its producer, so a node's own item is looked up through its parent under a read lock.
 * Producers report by window messages, which WndProc checks against the list of live producers.
 * Selecting walks an item ID list down from the root; shell changes rebuild the tree around a
 * saved state; dragging forwards OLE calls to the node under the cursor.
 */
#include "ui/shell/uiShellControls.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <shlwapi.h>

#include "platform/rtl/ScopeExit.h"
#include "ui/shell/uiShellCommon.h"
#include "ui/shell/uiShellContextMenu.h"
#include "ui/shell/uiShellDropSource.h"
#include "ui/shell/uiShellItemIdLists.h"

namespace {

// Holds a producer's read lock for a scope, so the early returns in the functions below release it
// as well.
class TReadLock {
 public:
  explicit TReadLock(TuiCustomItemProducer* Producer) : FProducer(Producer) { FProducer->LockItemsForRead(); }
  ~TReadLock() { FProducer->UnlockItemsForRead(); }
  // A copy would unlock the same producer a second time.
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TuiCustomItemProducer* FProducer;
};

// Gives null for a null node or one without a producer. It reads the node, so a pointer taken from
// a message must pass FindLiveProducer first.
TuiShellTreeItemProducer* ProducerOf(TTreeNode* Node) {
  return Node ? static_cast<TuiShellTreeItemProducer*>(Node->GetData()) : nullptr;
}

// Packs the version with the major number in the high word, so versions compare as plain numbers:
// 5.80 becomes 0x50050, as 80 is 0x50. The result is worked out once; 0 means it could not be read
// and counts as old.
DWORD ComCtlVersion() {
  static const DWORD version = [] {
    DWORD value = 0;
    if (HMODULE module = GetModuleHandleA("comctl32.dll")) {
      using TDllGetVersion = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
      auto get = reinterpret_cast<TDllGetVersion>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetVersion")));
      DLLVERSIONINFO info{};
      // DllGetVersion checks the size to learn which structure it was given, so it must be set
      // before the call.
      info.cbSize = sizeof(info);
      if (get && SUCCEEDED(get(&info))) value = MAKELONG(info.dwMinorVersion, info.dwMajorVersion);
    }
    return value;
  }();
  return version;
}

}  // namespace

Integer ShellItemOverlayIndex(DWORD ComCtlVersion, TuiShellItemInfo* Item) {
  // Below 5.80 the overlay is chosen from the item's flags: 1 for a link, 0 for a share, -1 for
  // none. A link that is also shared counts as a link.
  if (ComCtlVersion < 0x50050) {
    if (Item->IsLink) return 1;
    if (Item->IsShare) return 0;
    return -1;
  }
  SHFILEINFOW info{};
  if (!SafeGetFileInfo(Item->AbsoluteList, 0, info, SHGFI_PIDL | SHGFI_ICON | SHGFI_OVERLAYINDEX)) return -1;
  // SHGFI_ICON hands over an icon handle that the caller must destroy. It is requested because
  // SHGFI_OVERLAYINDEX works together with it.
  if (info.hIcon) DestroyIcon(info.hIcon);
  // The overlay index is in the top 8 bits of iIcon and counts from 1: 0x02000015 gives 2 - 1 = 1,
  // and no overlay gives 0 - 1 = -1. The cast to DWORD keeps the shift from spreading a sign bit.
  return static_cast<Integer>(static_cast<DWORD>(info.iIcon) >> 24) - 1;
}

// ---------------------------------------------------------------- TuiShellTreeItemProducer

TuiShellTreeItemProducer::TuiShellTreeItemProducer(TuiCustomInnerShellTreeView* ATree)
    : TuiCustomItemProducer(ATree), FTree(ATree) {
  // Serials start at 1 and identify a producer even after its memory has been reused, which a
  // pointer in a posted message could not do.
  static std::atomic<UINT_PTR> serial{0};
  FSerial = ++serial;
  FTree->FProducers.Add(this);
}

TuiShellTreeItemProducer::~TuiShellTreeItemProducer() {
  // The callback comes first, while the items still exist: the context menu uses it to give back
  // its read lock. Removal from the list follows, so lookups no longer find this producer while
  // its items are cleared.
  if (OnDestroy) OnDestroy(this);
  FTree->FProducers.Remove(this);
  ClearItems();
}

// False while HandleSelectItemIdList walks down the tree.
bool TuiShellTreeItemProducer::CanRequestInfo() { return !FTree->FSelecting; }

bool TuiShellTreeItemProducer::AllowsItem(TuiShellFolder* Folder) {
  bool canAdd = true;
  // The hook can veto the item through the reference; without a hook every item is accepted.
  if (FTree->OnAddFolderHook) FTree->OnAddFolderHook(Folder, canAdd);
  return canAdd;
}

// Read from the options on each call, so a changed option takes effect at the next use. LoadNode
// uses the same flags to decide whether a node has children worth an expand button.
DWORD TuiShellTreeItemProducer::GetEnumFlags() {
  const TuiShellTreeViewOptions* options = FTree->GetOptions();
  DWORD flags = 0;
  if (options->GetShowFolders()) flags |= SHCONTF_FOLDERS;
  if (options->GetShowNonFolders()) flags |= SHCONTF_NONFOLDERS;
  if (options->GetShowHidden()) flags |= SHCONTF_INCLUDEHIDDEN;
  return flags;
}

TuiShellItemsInfoGatherer* TuiShellTreeItemProducer::GetGatherer() { return FTree->GetGatherer(); }

bool TuiShellTreeItemProducer::WantsInfoTips() { return FTree->GetShowInfoTips(); }

void TuiShellTreeItemProducer::InitializeItem(TuiShellItemInfo* Item) {
  Item->FetchInfo(GetShellFolder(), GetFolderItemIdList());
  FetchItemDetails(Item);
}

void TuiShellTreeItemProducer::FetchItemDetails(TuiShellItemInfo* Item) {
  // Removable items are not probed for children and keep the HasSubfolder value they have.
  if (!Item->IsRemovable) Item->HasSubfolder = ItemHasChildren(GetShellFolder(), Item->AbsoluteList, GetEnumFlags());
}

// Without a window or a node there is nobody to tell, and the notification is dropped.
bool TuiShellTreeItemProducer::CanNotify() const { return FTree->HandleAllocated() && FNode; }

void TuiShellTreeItemProducer::NotifyItemsReady(Integer Count) {
  // Sent, so the child nodes have been built when this returns. The node pointer travels in LParam
  // and is checked by the receiver.
  if (CanNotify())
    SendMessageW(FTree->GetHandle(), UI_SHELL_ITEMS_READY, static_cast<WPARAM>(Count), reinterpret_cast<LPARAM>(FNode));
}

void TuiShellTreeItemProducer::NotifyItemInfoReady(const TuiShellItemsInfoRequest& Request) {
  // Posted, so the node may be gone on arrival; the message therefore carries the serial instead
  // of a pointer.
  if (CanNotify())
    PostMessageW(FTree->GetHandle(), UI_SHELL_ITEM_INFO_READY, static_cast<WPARAM>(Request.ItemIndex),
                 static_cast<LPARAM>(FSerial));
}

void TuiShellTreeItemProducer::NotifyItemRemoved(Integer Index) {
  // Sent rather than posted, so the node is removed before the producer goes on and child
  // positions keep matching item indexes.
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
  // Created first and released last, because producers reach it through GetGatherer.
  FGatherer = std::make_unique<TuiShellItemsInfoGatherer>(this);
  FRoot = std::make_unique<TuiShellTreeRoot>(this, nullptr);
  FRoot->OnRootChanged = [this] { HandleRootChanged(); };
  FDragDropSettings = std::make_unique<TuiDragDropSettings>();
  FDragDropSettings->OnChange = [this](TObject*) { ApplyDragMode(); };
  FOptions = std::make_unique<TuiShellTreeViewOptions>(this);
  FOptions->OnShowToolTipChanged = [this](TObject*) { ShowToolTipChanged(); };
  SHFILEINFOA info{};
  // The call is made for its return value, the system's small icon list. That list belongs to the
  // shell and must not be destroyed here.
  FImageList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  // With CLR_NONE the icons are drawn transparently over the tree's background.
  if (FImageList) ImageList_SetBkColor(FImageList, CLR_NONE);
  SetDoubleBuffered(true);
  SetRightClickSelect(true);
  // Nodes hold producers of a folder state that a new window re-reads.
  SetKeepNodesOnRecreate(false);
}

TuiCustomInnerShellTreeView::~TuiCustomInnerShellTreeView() {
  // The order matters: notifications stop, pending requests are cancelled, the window goes, and
  // then clearing the items deletes the producers through Delete. Producers use the tree's
  // options, root and gatherer, so those are released after them.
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

// Nothing needs doing on a change: CNNotify, StartDrag and the drop target read the settings at
// the moment they need them.
void TuiCustomInnerShellTreeView::ApplyDragMode() {}

bool TuiCustomInnerShellTreeView::IsHostLoading() { return GetComponentState().Contains(csLoading); }

void TuiCustomInnerShellTreeView::HandleRootChanged() {
  // The nodes belong to the old root and go first; LoadNode then creates a new top node. Listeners
  // are told last, when that node is in place.
  GetItems()->Clear();
  LoadNode(nullptr, false);
  if (OnContentChanged) OnContentChanged(this);
}

void TuiCustomInnerShellTreeView::CreateParams(TCreateParams& Params) {
  TCustomTreeView::CreateParams(Params);
  // TVS_NOTOOLTIPS would suppress info tips too, so it has to be cleared along with setting
  // TVS_INFOTIP. UpdateToolTipStyle does the same for an existing window.
  if (FShowInfoTips) Params.Style = (Params.Style & ~static_cast<DWORD>(TVS_NOTOOLTIPS)) | TVS_INFOTIP;
}

void TuiCustomInnerShellTreeView::CreateWnd() {
  TCustomTreeView::CreateWnd();
  // The image list is a setting of the window, so a recreated window needs it again.
  if (FImageList) SendMessageW(GetHandle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FImageList));
  // While the owner is being streamed in, the root properties may be incomplete; Loaded resolves
  // the root then.
  if (!IsHostLoading() && !FRoot->GetItemIdList()) FRoot->ResolveRoot();
  LoadNode(nullptr, false);
  RegisterDropTarget();
}

void TuiCustomInnerShellTreeView::DestroyWnd() {
  // Both registrations name this window's handle, so they are withdrawn before the inherited call
  // destroys it.
  StopNotifications();
  RevokeDropTarget();
  TCustomTreeView::DestroyWnd();
}

void TuiCustomInnerShellTreeView::Loaded() {
  TCustomTreeView::Loaded();
  if (!FRoot->GetItemIdList()) FRoot->ResolveRoot();
  // Earlier LoadNode calls returned at once because the component was loading, so the first fill
  // happens here.
  LoadNode(nullptr, false);
}

// Node is compared and not dereferenced, so a pointer to an already deleted node may be passed in;
// it simply matches no producer.
TuiShellTreeItemProducer* TuiCustomInnerShellTreeView::FindLiveProducer(TTreeNode* Node) {
  if (!Node) return nullptr;
  TThreadListLock producers(FProducers);
  for (Integer i = 0; i < producers->GetCount(); ++i) {
    auto* producer = static_cast<TuiShellTreeItemProducer*>(producers->Get(i));
    if (producer->GetNode() == Node) return producer;
  }
  return nullptr;
}

// The producer registers itself with the tree in its constructor; Delete frees it together with
// the node.
void TuiCustomInnerShellTreeView::AttachProducer(TTreeNode* Node) {
  auto* producer = new TuiShellTreeItemProducer(this);
  producer->SetNode(Node);
  Node->SetData(producer);
}

// The serial of a deleted producer finds nothing, so a late message is ignored.
TuiShellTreeItemProducer* TuiCustomInnerShellTreeView::FindProducerBySerial(UINT_PTR Serial) {
  TThreadListLock producers(FProducers);
  for (Integer i = 0; i < producers->GetCount(); ++i) {
    auto* producer = static_cast<TuiShellTreeItemProducer*>(producers->Get(i));
    if (producer->GetSerial() == Serial) return producer;
  }
  return nullptr;
}

// A null Node means the top node, which is created or rebuilt. With CheckChildren a child node
// just has its expand button recomputed; otherwise, and for the top node in either case, CanExpand
// fills the node.
void TuiCustomInnerShellTreeView::LoadNode(TTreeNode* Node, bool CheckChildren) {
  if (IsHostLoading() || !HandleAllocated() || !IsWindow(GetHandle()) || !FRoot->IsValid()) return;
  TTreeNodes* items = GetItems();
  if (!Node) {
    TTreeNode* first = items->GetFirstNode();
    // A first node with a producer belongs to an earlier fill, so the tree is cleared. One without
    // a producer is reused.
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
      // A node's position among its siblings is its item's index in the parent's producer. The
      // range check covers a list that has changed in between.
      const Integer index = Node->GetIndex();
      if (index >= 0 && index < parentProducer->GetItemCount())
        list = ConcatItemIdLists(parentProducer->GetFolderItemIdList(), parentProducer->GetItem(index)->RelativeList);
    }
    TItemIdListHolder holder(list);
    Node->SetHasChildren(ItemHasChildren(parentProducer->GetShellFolder(), list, parentProducer->GetEnumFlags()));
  } else {
    // Set first so that the node counts as expandable while it is filled; GetNodeFolder and
    // HandleItemsReady take the mark away again for a non-folder or an empty folder.
    Node->SetHasChildren(true);
    CanExpand(Node);
  }
  // Moves the change watch to the selected node, or to the top node when nothing is selected.
  UpdateNotifications(nullptr);
}

// A node that already has children is not filled again. One whose folder cannot be opened refuses
// to expand.
bool TuiCustomInnerShellTreeView::CanExpand(TTreeNode* Node) {
  const bool filled = Node->GetFirstChild() != nullptr || PopulateNode(Node);
  return filled && TCustomTreeView::CanExpand(Node);
}

// On success the caller owns List, the absolute ID list, and Folder is open. The top node takes
// both from the root; another node is bound through its parent's folder by its relative ID.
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
  // Corrects the expand button even when the function then fails because the item is no folder.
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
  // Takes the list from GetNodeFolder, so it is freed on both returns below.
  TItemIdListHolder holder(list);
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  if (!producer) return false;
  FillTreeNode(producer, folder.Get(), list, Node);
  return true;
}

void TuiCustomInnerShellTreeView::FillTreeNode(TuiShellTreeItemProducer* Producer, IShellFolder* Folder,
                                               PCItemIDList List, TTreeNode* Node) {
  // The node is set before the folder because CanNotify drops notifications for a producer without
  // a node.
  Producer->SetNode(Node);
  SHFILEINFOW info{};
  SafeGetFileInfo(List, 0, info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME);
  if (TTreeNode* parent = Node->GetParent()) {
    TuiShellTreeItemProducer* parentProducer = ProducerOf(parent);
    WideString name;
    // A child is named by its parent folder from the last ID of the list; the top node has no
    // parent here and uses the name the shell returned above.
    GetItemDisplayName(parentProducer->GetShellFolder(), GetLastItemId(List), name);
    Node->SetTextW(name);
  } else {
    Node->SetTextW(ToWideString(info.szDisplayName));
  }
  Node->SetImageIndex(info.iIcon);
  SHFILEINFOW open{};
  // A second query is needed for the open-folder icon, shown while the node is selected.
  SafeGetFileInfo(List, 0, open, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_OPENICON);
  Node->SetSelectedIndex(open.iIcon);
  Producer->SetFolder(Folder, List, 0);
}

Integer TuiCustomInnerShellTreeView::OverlayOf(TuiShellItemInfo* Item) {
  return ShellItemOverlayIndex(ComCtlVersion(), Item);
}

void TuiCustomInnerShellTreeView::ApplyItem(TTreeNode* Node, TuiShellItemInfo* Item) {
  Node->SetImageIndex(Item->IconIndex);
  Node->SetSelectedIndex(Item->OpenIconIndex);
  Node->SetHasChildren(Item->HasSubfolder);
  Node->SetCut(Item->IsGhosted);
  Node->SetOverlayIndex(OverlayOf(Item));
}

void TuiCustomInnerShellTreeView::HandleItemsReady(WPARAM Count, TTreeNode* Node) {
  // An empty folder loses its old children and its expand button.
  if (Count == 0) {
    Node->DeleteChildren();
    Node->SetHasChildren(false);
    return;
  }
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  {
    // The read lock keeps indexes and item pointers valid through the loop.
    TReadLock lock(producer);
    GetItems()->BeginUpdate();
    TScopeExit updated([this] { GetItems()->EndUpdate(); });
    // Children are added in item order, which sets up the match between child index and item index
    // that the other handlers rely on.
    for (Integer i = 0; i < producer->GetItemCount(); ++i) {
      TuiShellItemInfo* item = producer->GetItem(i);
      // Details still missing are requested here and arrive later as UI_SHELL_ITEM_INFO_READY;
      // until then the child shows what the item already has.
      if (!item->Updated) producer->RequestItemInfo(i, false);
      TTreeNode* child = GetItems()->AddChildW(Node, item->Name);
      AttachProducer(child);
      ApplyItem(child, item);
    }
  }
  if (!Node->GetFirstChild()) Node->SetHasChildren(false);
}

void TuiCustomInnerShellTreeView::HandleItemInfoReady(WPARAM Index, TTreeNode* Node) {
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  const auto index = static_cast<Integer>(Index);
  // The message was posted, so both the children and the items may have shrunk since. The index is
  // checked against the node here and against the producer under its lock below.
  if (!Node->GetFirstChild() || index >= Node->GetCount()) return;
  TReadLock lock(producer);
  if (index >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(index);
  TTreeNode* child = Node->GetItem(index);
  ApplyItem(child, item);
  child->SetTextW(item->Name);
}

void TuiCustomInnerShellTreeView::HandleItemRemoved(WPARAM Index, TTreeNode* Node) {
  // Deleting the child also frees its producer through Delete. An index past the last child is
  // ignored.
  if (static_cast<Integer>(Index) < Node->GetCount()) Node->GetItem(static_cast<Integer>(Index))->Delete();
}

void TuiCustomInnerShellTreeView::HandleItemAdded(WPARAM Index, TTreeNode* Node) {
  TuiShellTreeItemProducer* producer = ProducerOf(Node);
  TReadLock lock(producer);
  if (static_cast<Integer>(Index) >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(static_cast<Integer>(Index));
  TTreeNode* child = GetItems()->AddChildW(Node, item->Name);
  AttachProducer(child);
  child->SetImageIndex(item->IconIndex);
  child->SetSelectedIndex(item->OpenIconIndex);
  child->SetHasChildren(item->HasSubfolder);
}

// Selects the node for an absolute ID list, opening folders level by level. If a level is missing,
// the deepest node reached stays selected. List is borrowed and not freed.
void TuiCustomInnerShellTreeView::HandleSelectItemIdList(PCItemIDList List) {
  TuiComPtr<IShellFolder> desktop;
  try {
    GetDesktopShellFolder(desktop);
  } catch (const Exception&) {
    return;
  }
  PCItemIDList rootList = FRoot->GetItemIdList();
  const Integer rootCount = CountItemIds(rootList);
  const Integer count = CountItemIds(List);
  // While this is set, Change passes CheckChildren as false, so selecting a node fills it and its
  // children exist for the next step. It also makes CanRequestInfo answer false.
  FSelecting = true;
  GetItems()->BeginUpdate();
  {
    TScopeExit selected([this] {
      GetItems()->EndUpdate();
      FSelecting = false;
    });
    // A list with fewer IDs than the root cannot lie below it, so the root itself is moved to that
    // list.
    if (count < rootCount) {
      FRoot->SetRootItemIdList(List);
      SetSelected(GetItems()->GetFirstNode());
    } else if (IsItemIdListPrefix(rootList, List)) {
      PCItemIDList id = List;
      // Skips the IDs that the root covers. With a root of 2 IDs and a list of 5, id stops at the
      // third and the loop below goes down three levels.
      for (Integer i = 0; i < rootCount && id; ++i) id = GetNextItemId(id);
      SetSelected(GetItems()->GetFirstNode());
      while (id && id->mkid.cb != 0) {
        TTreeNode* selected = GetSelected();
        TuiShellTreeItemProducer* producer = ProducerOf(selected);
        if (!producer) break;
        // Items are known to their producer by a single relative ID, so one is cut out of the
        // longer list for the lookup.
        TItemIdListHolder single(GetFirstItemIdCopy(id));
        const Integer index = producer->IndexOfItemIdList(single.Get());
        // The second test covers an item that has no child node yet.
        if (index < 0 || index >= selected->GetCount()) break;
        SetSelected(selected->GetItem(index));
        id = GetNextItemId(id);
      }
    }
    // A list beside the root names some other folder: nothing is selected.
  }
  // Posted after the update block has ended, so the scroll is handled when the tree is drawing
  // again.
  if (TTreeNode* selected = GetSelected())
    PostMessageW(GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(selected->GetItemId()));
}

// Takes ownership of List: it is freed here or kept in FPendingNavigation. A newer request made
// while the menu is open replaces the older one.
void TuiCustomInnerShellTreeView::HandleNavigate(PItemIDList List) {
  if (FContextMenuShowing) {
    // Posted again once the menu has closed.
    FreeItemIdList(FPendingNavigation);
    FPendingNavigation = List;
    return;
  }
  TItemIdListHolder holder(List);
  const bool autoExpand = GetAutoExpand();
  // The walk selects each folder on the way down, and with auto-expand on those selections would
  // open the nodes. The guard puts the user's setting back.
  SetAutoExpand(false);
  TScopeExit restored([this, autoExpand] { SetAutoExpand(autoExpand); });
  // Sent, so the walk has finished with the list before holder frees it.
  SendMessageW(GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(List), 0);
}

void TuiCustomInnerShellTreeView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UI_SHELL_ITEMS_READY:
    case UI_SHELL_ITEM_REMOVED:
    case UI_SHELL_ITEM_ADDED: {
      auto* node = reinterpret_cast<TTreeNode*>(Message.LParam);
      // The node pointer came in a message and is not used until a live producer is found for it.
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
      // Gives the shell a moment to finish the drop before the folder is read. The call blocks
      // this thread for 100 milliseconds.
      Sleep(100);
      TuiShellTreeItemProducer* producer = FindProducerBySerial(static_cast<UINT_PTR>(Message.WParam));
      // A full reload is the fallback when RefreshProducerItems reports false.
      if (producer && producer->GetNode() && !RefreshProducerItems(producer)) LoadNode(producer->GetNode(), false);
      return;
    }
    // The list stays with the sender, unlike the one in UI_SHELL_NAVIGATE, which the handler
    // frees.
    case UI_SHELL_SELECT_ITEM_ID_LIST:
      HandleSelectItemIdList(reinterpret_cast<PCItemIDList>(Message.WParam));
      return;
    case UI_SHELL_ROOT_SYNCHRONIZE:
      if (!IsHostLoading())
        if (auto* root = reinterpret_cast<TuiCustomShellRoot*>(Message.WParam)) FRoot->AssignFromLinked(root);
      return;
    case UI_SHELL_CHANGE: {
      // WParam points to a pair of lists, or is null, in which case both are passed on as null.
      auto* lists = reinterpret_cast<PCItemIDList*>(Message.WParam);
      HandleShellChange(static_cast<Cardinal>(Message.LParam), lists ? lists[0] : nullptr, lists ? lists[1] : nullptr);
      return;
    }
    case UI_SHELL_NAVIGATE: HandleNavigate(reinterpret_cast<PItemIDList>(Message.WParam)); return;
    case UI_SHELL_CHANGE_NOTIFY: {
      LONG event = 0;
      PItemIDList list1 = nullptr, list2 = nullptr;
      if (!DecodeChangeNotification(Message.WParam, Message.LParam, event, list1, list2)) return;
      // The decoded lists are owned here and have to live until the change has been handled.
      TItemIdListHolder holder1(list1), holder2(list2);
      HandleShellChange(static_cast<Cardinal>(event), list1, list2);
      return;
    }
    default: break;
  }
  TCustomTreeView::WndProc(Message);
}

void TuiCustomInnerShellTreeView::Change(TTreeNode* Node) {
  TCustomTreeView::Change(Node);
  // A selection made by the user merely refreshes the expand button; one made by
  // HandleSelectItemIdList fills the node as well.
  LoadNode(GetSelected(), !FSelecting);
}

void TuiCustomInnerShellTreeView::Delete(TTreeNode* Node) {
  TCustomTreeView::Delete(Node);
  // The drop target belongs to the node being deleted, so it must not receive further drag calls.
  if (Node == FDropNode) {
    FCurrentDropTarget.Reset();
    FDropNode = nullptr;
  }
  auto* producer = ProducerOf(Node);
  // Cleared before the producer is destroyed, so ProducerOf returns null for this node during the
  // producer's destructor.
  Node->SetData(nullptr);
  delete producer;
}

// Walks down like HandleSelectItemIdList but loads nothing and changes no selection. Null
// therefore also means that the folder exists but its node has not been filled yet.
TTreeNode* TuiCustomInnerShellTreeView::FindNodeByItemIdList(PCItemIDList List) {
  if (!List) return nullptr;
  FRoot->EnsureResolved();
  PCItemIDList rootList = FRoot->GetItemIdList();
  TTreeNode* node = GetItems()->GetFirstNode();
  if (SameItemIdLists(List, rootList)) return node;
  if (!IsItemIdListPrefix(rootList, List)) return nullptr;
  PCItemIDList id = List;
  // Steps over the root's IDs; what remains is the path below the top node.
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

// The caller owns the returned list. Null comes back when the parent has no producer or the node's
// index no longer matches an item.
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

void TuiCustomInnerShellTreeView::UpdateNotifications(TTreeNode* Node) {
  // The watch set up for the menu's node stays in place while the menu is open.
  if (FContextMenuShowing) return;
  // Makes HandleShellChange ignore changes that arrive while the watch is being moved.
  FSynchronizing = true;
  TScopeExit synchronized([this] { FSynchronizing = false; });
  if (FOptions->GetTrackShellChanges() && GetItems()->GetFirstNode()) {
    if (!Node) Node = GetSelected();
    if (!Node) Node = GetItems()->GetFirstNode();
    // One node's folder is watched at a time, with FNotification carrying the registration from
    // call to call.
    TItemIdListHolder list(GetNodeAbsoluteList(Node));
    if (list.Get()) RegisterChangeNotify(list.Get(), GetHandle(), UI_SHELL_CHANGE_NOTIFY, FNotification, true);
  } else {
    StopNotifications();
  }
}

void TuiCustomInnerShellTreeView::StopNotifications() { DeregisterChangeNotify(FNotification); }

bool TuiCustomInnerShellTreeView::IsChangeRelevant(Cardinal Event, PCItemIDList List1) {
  // An update of an item that has no node in the tree is ignored; the other events pass.
  return !(Event == SHCNE_UPDATEITEM && !FindNodeByItemIdList(List1));
}

void TuiCustomInnerShellTreeView::HandleShellChange(Cardinal Event, PCItemIDList List1, PCItemIDList List2) {
  // A rebuild or a moving watch can itself bring in changes, and reacting to them would start a
  // rebuild inside a rebuild.
  if (FSynchronizing || FRefreshing) return;
  if (!IsChangeRelevant(Event, List1)) return;
  // The hook runs after the refresh, and also when RefreshTree has returned early because of a
  // drag.
  TScopeExit notify([&] {
    if (OnShellChangeHook) OnShellChangeHook(Event, List1, List2);
  });
  RefreshTree();
}

void TuiCustomInnerShellTreeView::RefreshTree() {
  // A rebuild would delete the nodes that the drag is working with.
  if (FDragSource || FDragData) return;
  GetItems()->BeginUpdate();
  FRefreshing = true;
  HWND parent = GetParent() && GetParent()->HandleAllocated() ? GetParent()->GetHandle() : nullptr;
  // The parent's painting is held back as well, so the emptied tree does not flash; the guard
  // switches it on again and repaints.
  if (parent) SendMessageW(parent, WM_SETREDRAW, FALSE, 0);
  TScopeExit refreshed([this, parent] {
    FRefreshing = false;
    GetItems()->EndUpdate();
    if (parent) {
      SendMessageW(parent, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(parent, nullptr, TRUE);
    }
  });
  // Must come before Clear, since the lists are built from the nodes and their producers.
  SaveTreeState();
  GetItems()->Clear();
  // Declared after the other guard, so it runs first: the state is restored while FRefreshing is
  // still set and updates are still held back.
  TScopeExit restore([this] { RestoreTreeState(); });
  LoadNode(nullptr, false);
}

void TuiCustomInnerShellTreeView::SaveTreeState() {
  TTreeNode* top = GetTopItem();
  FSavedTopIndex = top ? top->GetAbsoluteIndex() : -1;
  for (PItemIDList list : FSavedExpanded) FreeItemIdList(list);
  FSavedExpanded.clear();
  // Nodes are visited in tree order, parents before children, and RestoreTreeState depends on it.
  for (Integer i = 0; i < GetItems()->GetCount(); ++i) {
    TTreeNode* node = GetItems()->GetItem(i);
    if (!node->GetExpanded()) continue;
    // A null entry stands for the top node, which is found again without a list.
    FSavedExpanded.push_back(node->GetParent() ? GetNodeAbsoluteList(node) : nullptr);
  }
  FreeItemIdList(FSavedSelection);
  FSavedSelection = nullptr;
  TTreeNode* selected = GetSelected();
  // Kept apart from the list, which can be null even though a node was selected.
  FSavedHasSelection = selected != nullptr;
  if (selected) FSavedSelection = GetNodeAbsoluteList(selected);
}

// Reopens the saved nodes, then the scroll position, then the selection. The selection goes
// through a posted navigation.
void TuiCustomInnerShellTreeView::RestoreTreeState() {
  std::vector<PItemIDList> expanded;
  // The lists are moved to a local vector, so a save during Expand cannot free them while they are
  // in use.
  expanded.swap(FSavedExpanded);
  for (PItemIDList list : expanded) {
    // Expanding a parent fills it, which is what allows its saved children to be found in later
    // rounds.
    TTreeNode* node = list ? FindNodeByItemIdList(list) : GetItems()->GetFirstNode();
    if (node) node->Expand(false);
    FreeItemIdList(list);
  }
  // The scroll position is a plain index, so it is dropped when the rebuilt tree has fewer nodes.
  if (FSavedTopIndex >= 0 && FSavedTopIndex < GetItems()->GetCount())
    SetTopItem(GetItems()->GetItem(FSavedTopIndex));
  if (!FSavedHasSelection) return;
  FSavedHasSelection = false;
  // The holder takes over the saved list, and the member is cleared so that it is not freed twice.
  TItemIdListHolder walk(FSavedSelection ? FSavedSelection : DuplicateItemIdList(FRoot->GetItemIdList()));
  FSavedSelection = nullptr;
  // Climbs to the nearest ancestor that has a node: if C in A, B, C is gone, B is tried and then
  // A.
  while (walk.Get() && !FindNodeByItemIdList(walk.Get()) && walk.Get()->mkid.cb != 0)
    walk.Reset(GetItemIdListParent(walk.Get()));
  // A copy is posted because HandleNavigate frees what it receives, while walk frees its own list.
  if (walk.Get())
    PostMessageW(GetHandle(), UI_SHELL_NAVIGATE, reinterpret_cast<WPARAM>(DuplicateItemIdList(walk.Get())), 0);
}

bool TuiCustomInnerShellTreeView::CanEdit(TTreeNode* Node) {
  TTreeNode* parent = Node ? Node->GetParent() : nullptr;
  // The top node has no parent producer to ask and cannot be renamed.
  if (!parent) return false;
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  bool canRename = false;
  {
    TReadLock lock(producer);
    const Integer index = Node->GetIndex();
    canRename = index >= 0 && index < producer->GetItemCount() && producer->GetItem(index)->CanRename;
  }
  // The inherited check is made after the read lock has been released.
  return canRename && TCustomTreeView::CanEdit(Node);
}

// Renames the item in the shell once the label edit has ended. A null Text means there is nothing
// to rename. If the shell refuses, the old label is put back.
void TuiCustomInnerShellTreeView::Edit(TTreeNode* Node, const WideString* Text) {
  const WideString oldText = Node ? Node->GetTextW() : WideString();
  TCustomTreeView::Edit(Node, Text);
  if (!Text || !Node || !Node->GetParent()) return;
  // Otherwise the notification for this very rename could rebuild the tree while the node and
  // producer are in use.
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
      // The shell returns the item's new ID in newList, which is owned here and freed by holder.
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
    // A rename gives the item a new ID, so the item is read again with it; lookups by the old ID
    // would fail.
    item->Reset(producer->GetShellFolder(), producer->GetFolderItemIdList(), newList);
  }
  LoadNode(Node, true);
}

void TuiCustomInnerShellTreeView::KeyDown(Word& Key, TShiftState Shift) {
  TCustomTreeView::KeyDown(Key, Shift);
  // Key is passed by reference, so an inherited handler that sets it to 0 suppresses the refresh.
  if (Key == VK_F5) Refresh();
}

void TuiCustomInnerShellTreeView::Refresh() {
  if (!HandleAllocated()) return;
  // The array lives on the stack, which works because the message is sent and handled before this
  // returns. Event 0 differs from SHCNE_UPDATEITEM, so IsChangeRelevant lets it through.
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
  // For a window created later, CreateParams applies the info tip part.
  if (!HandleAllocated()) return;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(GetHandle(), GWL_STYLE));
  // Starts from tooltips off and then enables: info tips set TVS_INFOTIP alone, plain tooltips
  // leave both bits clear, and with neither option TVS_NOTOOLTIPS stays.
  style = (style & ~static_cast<DWORD>(TVS_INFOTIP)) | TVS_NOTOOLTIPS;
  if (FShowInfoTips || FOptions->GetShowToolTip()) style &= ~static_cast<DWORD>(TVS_INFOTIP | TVS_NOTOOLTIPS);
  if (FShowInfoTips) style |= TVS_INFOTIP;
  SetWindowLongPtrW(GetHandle(), GWL_STYLE, static_cast<LONG_PTR>(style));
}

// Called from the destructor of the producer whose menu is open. Clearing the field tells
// DoContextPopup's guard that the lock has been returned.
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
  // The menu runs its own message loop, in which the producer may be deleted; this hook releases
  // the lock in that case.
  producer->OnDestroy = [this](TuiShellTreeItemProducer* P) { ReleaseContextMenuProducer(P); };
  producer->LockItemsForRead();
  // Has to precede the flag below, because UpdateNotifications does nothing while a menu is
  // showing.
  UpdateNotifications(node);
  FContextMenuShowing = true;
  TScopeExit closed([this] {
    // Null here means the producer died while the menu was open and was unlocked by its OnDestroy
    // hook.
    if (FContextMenuProducer) {
      FContextMenuProducer->OnDestroy = nullptr;
      FContextMenuProducer->UnlockItemsForRead();
    }
    FContextMenuProducer = nullptr;
    FContextMenuShowing = false;
    // A navigation that arrived during the menu was parked by HandleNavigate; the exchange passes
    // its ownership to the message.
    if (FPendingNavigation && HandleAllocated())
      PostMessageW(GetHandle(), UI_SHELL_NAVIGATE, reinterpret_cast<WPARAM>(std::exchange(FPendingNavigation, nullptr)),
                   0);
  });
  const Integer index = node->GetIndex();
  if (index < 0 || index >= producer->GetItemCount()) return;
  TuiShellItemInfo* item = producer->GetItem(index);
  if (!item->RelativeList) return;
  // The menu works on a copy, so it does not depend on the item staying alive while a command
  // runs.
  TItemIdListHolder copy(DuplicateItemIdList(item->RelativeList));
  TList lists;
  lists.Add(copy.Get());
  ShowShellContextMenu(GetHandle(), producer->GetShellFolder(), lists, ClientToScreen(MousePos));
}

// Drags the selected node's item. The top node cannot be dragged.
void TuiCustomInnerShellTreeView::StartDrag() {
  TTreeNode* selected = GetSelected();
  if (!selected || !selected->GetParent()) return;
  TTreeNode* parent = selected->GetParent();
  TuiShellTreeItemProducer* producer = ProducerOf(parent);
  TuiComPtr<IDataObject> data;
  {
    // DoDragDrop handles messages until the drag ends; this flag keeps RefreshTree from clearing
    // the nodes meanwhile.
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
    // Holds a reference for the length of the drag; the Release below gives it up.
    source->AddRef();
    DWORD effect = 0;
    DoDragDrop(data.Get(), source, FDragDropSettings->GetDropEffectAPI(), &effect);
    source->Release();
  }
  // Done after the block, when the read lock is released and FDragSource is false again, since a
  // move may have taken the item out of the folder.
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
      // GetInfoTip fills a narrow buffer of the size the control offered; the text is then cut at
      // its first NUL.
      String text(static_cast<size_t>(tip->cchTextMax), '\0');
      ProducerOf(node->GetParent())->GetInfoTip(GetHandle(), node->GetIndex(), tip->cchTextMax, text.data());
      text.resize(strnlen(text.c_str(), text.size()));
      // The length -1 includes the terminator in the conversion. If the conversion fails, the tip
      // becomes an empty string.
      const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, tip->pszText, tip->cchTextMax);
      if (n <= 0) tip->pszText[0] = L'\0';
      return;
    }
    case TVN_BEGINDRAGW:
    case TVN_BEGINRDRAGW: {
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
      Message.Result = 0;
      if (!FDragDropSettings->GetAllowDragObjects()) return;
      // StartDrag works on the selection, so the node under the button is selected first.
      if (auto* node = reinterpret_cast<TTreeNode*>(tv->itemNew.lParam)) SetSelected(node);
      StartDrag();
      return;
    }
    default: break;
  }
  TCustomTreeView::CNNotify(Message);
}

void TuiCustomInnerShellTreeView::CMColorChanged(TMessage& Message) {
  // Without a window the message is dropped rather than passed on.
  if (HandleAllocated()) TCustomTreeView::CMColorChanged(Message);
}

void TuiCustomInnerShellTreeView::CMFontChanged(TMessage& Message) {
  if (HandleAllocated()) TCustomTreeView::CMFontChanged(Message);
}

// ---------------------------------------------------------------- drop target

void TuiCustomInnerShellTreeView::RegisterDropTarget() {
  // OLE accepts one registration per window, so a second attempt is skipped. The target is a
  // member of the tree and has to be revoked before the tree goes.
  if (FDropTargetRegistered || !HandleAllocated()) return;
  FDropTargetRegistered = SUCCEEDED(RegisterDragDrop(GetHandle(), &FDropTargetObject));
}

void TuiCustomInnerShellTreeView::RevokeDropTarget() {
  ReleaseDropTarget();
  FDragData.Reset();
  if (!FDropTargetRegistered) return;
  FDropTargetRegistered = false;
  // The flag is already cleared, so a repeated call ends earlier.
  if (HandleAllocated()) RevokeDragDrop(GetHandle());
}

// Finds who accepts a drop on the node: for the top node and for folders the folder's own view,
// for another item the handler its parent folder supplies.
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
  // Balances the DragEnter that the target received. Drop empties the field beforehand, so no
  // DragLeave follows a completed drop.
  if (FCurrentDropTarget) FCurrentDropTarget->DragLeave();
  FCurrentDropTarget.Reset();
  FDropNode = nullptr;
  if (HandleAllocated()) SetDropTarget(nullptr);
}

// Changed tells the caller that the node under the cursor differs and that a new target, if there
// is one, still needs its DragEnter.
void TuiCustomInnerShellTreeView::UpdateDropTarget(bool& Changed, const POINTL& ScreenPoint) {
  const TPoint client = ScreenToClient(TPoint{ScreenPoint.x, ScreenPoint.y});
  TTreeNode* node = GetNodeAt(client.X, client.Y);
  Changed = false;
  if (!node) {
    ReleaseDropTarget();
    return;
  }
  // A node that gave no target leaves the field null, so it is asked again on the next move.
  Changed = node != FDropNode || !FCurrentDropTarget;
  if (!Changed) return;
  // The old target is left before the new one is looked up; if that lookup fails, no node stays
  // marked.
  ReleaseDropTarget();
  TuiComPtr<IDropTarget> target;
  if (!GetNodeDropTarget(node, target)) return;
  SetDropTarget(node);
  FDropNode = node;
  FCurrentDropTarget = target;
}

HRESULT TuiShellTreeDropTarget::QueryInterface(REFIID IID, void** Object) {
  if (!Object) return E_POINTER;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropTarget)) {
    *Object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}

HRESULT TuiShellTreeDropTarget::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) {
  // DragOver gets no data object, yet needs one to enter a new target, so it is kept here. While
  // it is held, RefreshTree does nothing.
  FTree->FDragData = TuiComPtr<IDataObject>::Share(DataObject);
  bool changed = false;
  FTree->UpdateDropTarget(changed, Point);
  *Effect = FTree->FDragDropSettings->GetDefaultDropEffectAPI();
  if (FTree->FCurrentDropTarget) return FTree->FCurrentDropTarget->DragEnter(DataObject, KeyState, Point, Effect);
  *Effect = DROPEFFECT_NONE;
  // Success with no effect keeps the drag alive, so a later node can still accept it.
  return S_OK;
}

HRESULT TuiShellTreeDropTarget::DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) {
  bool changed = false;
  FTree->UpdateDropTarget(changed, Point);
  if (!FTree->FCurrentDropTarget) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // OLE entered this tree once, but the target of a newly reached node must see its own DragEnter
  // before DragOver.
  if (changed) {
    const HRESULT entered = FTree->FCurrentDropTarget->DragEnter(FTree->FDragData.Get(), KeyState, Point, Effect);
    if (FAILED(entered)) return entered;
  }
  return FTree->FCurrentDropTarget->DragOver(KeyState, Point, Effect);
}

HRESULT TuiShellTreeDropTarget::DragLeave() {
  FTree->FDragData.Reset();
  FTree->ReleaseDropTarget();
  return S_OK;
}

HRESULT TuiShellTreeDropTarget::Drop(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) {
  bool changed = false;
  FTree->UpdateDropTarget(changed, Point);
  HRESULT result = S_OK;
  // The local pointer keeps its own reference, so the target outlives changes to the field during
  // the drop.
  if (TuiComPtr<IDropTarget> target = FTree->FCurrentDropTarget) {
    // The drop can land on a node that no DragOver has reached, and its target must be entered
    // first.
    if (changed) result = target->DragEnter(DataObject, KeyState, Point, Effect);
    if (SUCCEEDED(result)) result = target->Drop(DataObject, KeyState, Point, Effect);
    // The target has taken the drop: no DragLeave for it.
    FTree->FCurrentDropTarget.Reset();
  } else {
    *Effect = DROPEFFECT_NONE;
  }
  // The folder shows what arrived once the shell has finished.
  if (TuiShellTreeItemProducer* producer = ProducerOf(FTree->FDropNode))
    PostMessageW(FTree->GetHandle(), UI_SHELL_DROP_REFRESH, static_cast<WPARAM>(producer->GetSerial()), 0);
  // Releasing the data lets RefreshTree work again; the call after it clears the node and its
  // highlight.
  FTree->FDragData.Reset();
  FTree->ReleaseDropTarget();
  return result;
}
