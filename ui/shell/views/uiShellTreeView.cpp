/*
 * Wraps the native shell tree in a container that draws its scroll bars, raises the tree's events
 * as its own and can link the tree to a shell list. Messages and events that can change the
 * visible rows end in a synchronization of the bars, while Scroll carries a move of a drawn bar
 * back to the tree. Selections travel as item id lists: a path is resolved to one, and a node is
 * turned into one by GetNodeItemIdList. Selection and indent are saved when the window goes and
 * restored by CreateWnd.
 */
#include "uiShellTreeView.h"

#include <utility>

#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "uiContainerRoutines.h"
#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"
#include "uiShellListView.h"

// ---------------------------------------------------------------- TuiInnerShellTreeView

TuiInnerShellTreeView::TuiInnerShellTreeView(TComponent* AOwner) : TuiShellInnerControl(AOwner) {
  SetBorderStyle(bsNone);
  FControlStyle.Include(csDoubleClicks);
  SetParentColor(false);
  SetParentFont(true);
}

// The pending list is freed after the window is destroyed, because DestroyWnd stores the selection
// in it.
TuiInnerShellTreeView::~TuiInnerShellTreeView() {
  DestroyHandle();
  FreeItemIdList(FPendingList);
  FPendingList = nullptr;
}

TuiContainer* TuiInnerShellTreeView::GetControlContainer() { return FContainer; }

TuiContainer* TuiInnerShellTreeView::ForwardTarget() const { return Container(); }

TuiCustomShellTreeView* TuiInnerShellTreeView::Container() const {
  return FContainer && !FContainer->IsBeingDestroyed() ? FContainer : nullptr;
}

bool TuiInnerShellTreeView::IsHostLoading() { return FContainer ? FContainer->IsLoading() : IsLoading(); }

void TuiInnerShellTreeView::CreateWindowHandle(const TCreateParams& Params) {
  TuiCustomInnerShellTreeView::CreateWindowHandle(Params);
  Synchronize();
}

void TuiInnerShellTreeView::CreateWnd() {
  TuiCustomInnerShellTreeView::CreateWnd();
  // A saved indent of -1 means that none was set, and the native default stays.
  if (FSavedIndent != -1) SetIndent(FSavedIndent);
  if (FPendingList) {
    // The holder takes the list out of the field and frees it once the selection is made.
    TItemIdListHolder pending(std::exchange(FPendingList, nullptr));
    SelectItemIdList(pending.Get());
  }
}

// The handle must still exist here: GetSelectedItemIdList then reads the selected node and not
// FPendingList, which has just been freed. Both values are taken before the inherited call
// destroys the window.
void TuiInnerShellTreeView::DestroyWnd() {
  FreeItemIdList(FPendingList);
  FPendingList = GetSelectedItemIdList();
  FSavedIndent = GetIndent();
  TuiCustomInnerShellTreeView::DestroyWnd();
}

void TuiInnerShellTreeView::SelectPathText(const String& Path) {
  if (!FContainer) return;
  // Forcing the content set admits hidden items, so a path through a hidden folder can be resolved
  // even when the options do not show it. A path that cannot be resolved leaves the selection as
  // it is.
  const TuiShellContentSet contentSet = FContainer->GetContentSet(true);
  TItemIdListHolder list(ShellPathToItemIdList(SystemAnsiToWide(Path), GetRoot(), contentSet, true));
  if (list.Get()) SelectItemIdList(list.Get());
}

// The caller keeps List. Without a window a copy waits for CreateWnd; with one, SendMessageW
// returns only after the message is handled, so List need only live as long as this call.
void TuiInnerShellTreeView::SelectItemIdList(PCItemIDList List) {
  if (!HandleAllocated()) {
    FreeItemIdList(FPendingList);
    FPendingList = DuplicateItemIdList(List);
    return;
  }
  if (!CheckItemIdList(List, GetRoot(), true, true)) return;
  SendMessageW(GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(List), 0);
  // Selecting by list skips the per-node sync; the linked list follows once.
  SyncListView();
}

// The caller frees the result. Without a window it is a copy of the waiting selection; it is null
// when no node is selected or the container has been detached.
PItemIDList TuiInnerShellTreeView::GetSelectedItemIdList() {
  if (!HandleAllocated()) return DuplicateItemIdList(FPendingList);
  TTreeNode* selected = GetSelected();
  if (!selected || !FContainer) return nullptr;
  return FContainer->GetNodeItemIdList(selected);
}

void TuiInnerShellTreeView::GetSelectedPathText(String& Path) {
  TItemIdListHolder list(GetSelectedItemIdList());
  WideString path;
  ItemIdListToPath(list.Get(), path);
  // A name the code page cannot hold would come back with "?" and name
  // another folder.
  Path = ShellPathToSingleByte(path);
}

void TuiInnerShellTreeView::WndProc(TMessage& Message) {
  if (ContainerWndProc(Message)) return;
  if (Message.Msg == TVM_ENSUREVISIBLE) {
    TuiCustomInnerShellTreeView::WndProc(Message);
    Synchronize();
    return;
  }
  TuiCustomInnerShellTreeView::WndProc(Message);
  // These messages can scroll, resize or expand the tree, so the bars are read only after the tree
  // has handled them. Keys count too, as an arrow key can move the view.
  switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case TVM_EXPAND:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN: Synchronize(); break;
    default: break;
  }
}

// ---------------------------------------------------------------- TuiCustomShellTreeView

TuiCustomShellTreeView::TuiCustomShellTreeView(TComponent* AOwner) : TuiShellContainer(AOwner) {
  FInnerTreeView = new TuiInnerShellTreeView(this);
  FInnerTreeView->SetContainer(this);
  FInnerTreeView->SetParent(this);
  FInnerTreeView->OnAddFolderHook = [this](TuiShellFolder* Folder, bool& CanAdd) {
    if (OnAddFolder) OnAddFolder(this, Folder, CanAdd);
  };
  FInnerTreeView->OnChange = [this](TObject*, TTreeNode* Node) {
    // The guard runs after the handler, so the bars also reflect what the handler changed. The
    // events asked beforehand, such as OnChanging, need none because nothing has moved yet.
    TScopeExit synchronized([this] { SynchronizeScrollBars(false); });
    if (OnChange) OnChange(this, Node);
  };
  FInnerTreeView->OnChanging = [this](TObject*, TTreeNode* Node, bool& Allow) {
    if (OnChanging) OnChanging(this, Node, Allow);
  };
  FInnerTreeView->OnCollapsed = [this](TObject*, TTreeNode* Node) {
    TScopeExit synchronized([this] { SynchronizeScrollBars(false); });
    if (OnCollapsed) OnCollapsed(this, Node);
  };
  FInnerTreeView->OnCollapsing = [this](TObject*, TTreeNode* Node, bool& Allow) {
    if (OnCollapsing) OnCollapsing(this, Node, Allow);
  };
  FInnerTreeView->OnEdited = [this](TObject*, TTreeNode* Node, String& S) {
    TScopeExit synchronized([this] { SynchronizeScrollBars(false); });
    if (OnEdited) OnEdited(this, Node, S);
  };
  FInnerTreeView->OnEditing = [this](TObject*, TTreeNode* Node, bool& Allow) {
    if (OnEditing) OnEditing(this, Node, Allow);
  };
  FInnerTreeView->OnExpanded = [this](TObject*, TTreeNode* Node) {
    TScopeExit synchronized([this] { SynchronizeScrollBars(false); });
    if (OnExpanded) OnExpanded(this, Node);
  };
  FInnerTreeView->OnExpanding = [this](TObject*, TTreeNode* Node, bool& Allow) {
    if (OnExpanding) OnExpanding(this, Node, Allow);
  };
  FInnerTreeView->OnContentChanged = [this](TObject*) { ContentChanged(); };
  FInnerTreeView->OnShellChangeHook = [this](Cardinal Event, PCItemIDList List1, PCItemIDList List2) {
    if (OnShellChange) OnShellChange(this, Event, List1, List2);
  };
  AttachInnerControl(FInnerTreeView);
  SetBounds(GetLeft(), GetTop(), 121, 97);
}

// The free notification tells this control when the linked list is destroyed, so Notification can
// drop the pointer. The inner tree is linked to the inner list, not to its container.
void TuiCustomShellTreeView::SetShellListView(TuiCustomShellListView* Value) {
  if (FShellListView == Value) return;
  if (FShellListView) FShellListView->RemoveFreeNotification(this);
  FShellListView = Value;
  if (FShellListView) FShellListView->FreeNotification(this);
  FInnerTreeView->SetListView(FShellListView ? FShellListView->GetInnerListView() : nullptr);
}

void TuiCustomShellTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TuiShellContainer::Notification(AComponent, Operation);
  // The fields are cleared directly, as SetShellListView would call back into the list that is
  // being removed.
  if (Operation == opRemove && AComponent == FShellListView) {
    FShellListView = nullptr;
    FInnerTreeView->SetListView(nullptr);
  }
}

TuiCustomShellTreeView::~TuiCustomShellTreeView() {
  // The inner tree goes while the container can still answer it.
  FInnerTreeView->SetContainer(nullptr);
  delete std::exchange(FInnerTreeView, nullptr);
}

void TuiCustomShellTreeView::Loaded() {
  TuiShellContainer::Loaded();
  FInnerTreeView->Loaded();
  SynchronizeScrollBars(false);
}

void TuiCustomShellTreeView::ContentChanged() { SynchronizeScrollBars(false); }

void TuiCustomShellTreeView::Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) {
  TuiShellContainer::Scroll(Kind, Code, Position);
  if (!GetEnabled() || !FInnerTreeView->HandleAllocated()) return;
  HWND inner = FInnerTreeView->GetHandle();
  const int bar = Kind == sbVertical ? SB_VERT : SB_HORZ;
  // From Windows major version 6 on, the dragged position is written to the tree's own bar before
  // the message goes out, so a tree that reads its position from that bar finds the new one.
  if (Kind == sbVertical && static_cast<int>(Code) == SB_THUMBTRACK && GetOSVersion().Major > 5) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = Position;
    SetScrollInfo(inner, SB_VERT, &info, TRUE);
  }
  TuiControlScrollBar* mirror = Kind == sbVertical ? GetVScrollBar() : GetHScrollBar();
  const LPARAM barWindow =
      mirror && mirror->HandleAllocated() ? reinterpret_cast<LPARAM>(mirror->GetHandle()) : 0;
  // The position goes in the high word and the scroll code in the low word: position 3 with
  // SB_THUMBTRACK (5) gives 0x00030005.
  TMessage message{static_cast<UINT>(Kind == sbVertical ? WM_VSCROLL : WM_HSCROLL),
                   static_cast<WPARAM>((static_cast<DWORD>(Position) << 16) | static_cast<DWORD>(Code)), barWindow, 0};
  FInnerTreeView->DefaultHandler(message);
  // The tree may stop short of the requested position, so the caller gets the one it reached.
  Position = GetScrollPos(inner, bar);
  SynchronizeScrollBars(true);
}

Integer TuiCustomShellTreeView::GetIndent() const {
  return FInnerTreeView->HandleAllocated() ? FInnerTreeView->GetIndent() : FInnerTreeView->GetSavedIndent();
}

// Without a window the value is only saved, for CreateWnd to apply. Comparing what GetIndent
// reports before and after skips the synchronization when the effective indent has not changed.
void TuiCustomShellTreeView::SetIndent(Integer Value) {
  const Integer old = GetIndent();
  if (FInnerTreeView->HandleAllocated())
    FInnerTreeView->SetIndent(Value);
  else
    FInnerTreeView->SetSavedIndent(Value);
  if (GetIndent() != old) SynchronizeScrollBars(false);
}

// Force adds hidden items only; folders and non-folders still follow the options.
TuiShellContentSet TuiCustomShellTreeView::GetContentSet(bool Force) {
  TuiShellContentSet set = 0;
  TuiShellTreeViewOptions* options = GetOptions();
  if (options->GetShowNonFolders()) set |= uiContentNonFolders;
  if (options->GetShowFolders()) set |= uiContentFolders;
  if (options->GetShowHidden() || Force) set |= uiContentHidden;
  return set;
}

void TuiCustomShellTreeView::SelectPath(const String& Path) {
  if (IsBeingDestroyed()) return;
  FInnerTreeView->SelectPathText(Path);
}

void TuiCustomShellTreeView::GetSelectedPath(String& Path) {
  // Clearing first leaves an empty path, not an old one, when the control is being destroyed.
  Path.clear();
  if (IsBeingDestroyed()) return;
  FInnerTreeView->GetSelectedPathText(Path);
}

// Tries the node's own folder data, then the list the inner tree knows, and last resolves the
// names. The caller frees the result, which is null for a null node or when a name cannot be
// resolved.
PItemIDList TuiCustomShellTreeView::GetNodeItemIdList(TTreeNode* Node) {
  if (!Node) return nullptr;
  if (auto* producer = static_cast<TuiShellTreeItemProducer*>(Node->GetData());
      producer && producer->GetFolderItemIdList())
    return DuplicateItemIdList(producer->GetFolderItemIdList());
  if (PItemIDList known = FInnerTreeView->GetNodeAbsoluteList(Node)) return known;
  // Not loaded: the names of the node and its ancestors, parsed from the root down.
  TuiShellTreeRoot* root = GetRoot();
  root->EnsureResolved();
  TItemIdListHolder list(DuplicateItemIdList(root->GetItemIdList()));
  // The root node is the root folder itself, so a copy of its list is the answer.
  if (!Node->GetParent()) return list.Release();
  std::vector<WideString> names;
  // Names are inserted in front to run from the top down, and the root's own text is left out: for
  // B below A below the root they are A, B.
  for (TTreeNode* n = Node; n->GetParent(); n = n->GetParent()) names.insert(names.begin(), n->GetTextW());
  TuiComPtr<IShellFolder> folder = TuiComPtr<IShellFolder>::Share(root->GetShellFolder());
  const TuiShellContentSet contentSet = GetContentSet(false);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name is parsed relative to the folder reached so far and appended: root, then root + A,
    // then root + A + B.
    TItemIdListHolder relative(ParseVisibleDisplayName(folder.Get(), names[i], contentSet));
    if (!relative.Get()) return nullptr;
    list.Reset(ConcatItemIdLists(list.Get(), relative.Get()));
    // The last name is not bound, so the node itself need not be a folder that can be opened.
    if (i + 1 < names.size()) {
      TuiComPtr<IShellFolder> next;
      if (FAILED(folder->BindToObject(relative.Get(), nullptr, IID_IShellFolder, next.PutVoid())) || !next)
        return nullptr;
      folder = next;
    }
  }
  return list.Release();
}
