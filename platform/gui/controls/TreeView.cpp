/*
 * Wraps the system tree control around a tree of node objects that can live on while no window
 * exists. Each node owns its children and holds the handle of its window item; the item's lParam
 * points back to the node, which is how notifications and queries find it. The setters for text,
 * images and state store in the node first and then push to the window, while selection, expansion
 * and indent are read from the window whenever there is one. DestroyWnd can save that state, and
 * CreateWnd rebuilds the items from the nodes. FDeletingCount and FExpandingInCode mute
 * notifications that the code itself causes.
 */
#include "TreeView.h"

#include <algorithm>
#include <string>

#include "ImageList.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr UINT_PTR kChangeTimer = 1;

std::wstring ToWide(const WideString& S) { return std::wstring(S.begin(), S.end()); }

// The first call, with no buffer, returns the length to allocate and the second fills it. Empty
// text returns early because the API treats a zero length as an error.
WideString FromAnsi(const String& S) {
  if (S.empty()) return WideString();
  const int n = MultiByteToWideChar(1252, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(1252, 0, S.data(), static_cast<int>(S.size()), w.data(), n);
  return WideString(w.begin(), w.end());
}

String ToAnsi(const WideString& S) {
  if (S.empty()) return String();
  const std::wstring w = ToWide(S);
  const int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  String a(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), a.data(), n, nullptr, nullptr);
  return a;
}

LRESULT SendTree(HWND Tree, UINT Msg, WPARAM WParam, LPARAM LParam) { return SendMessageW(Tree, Msg, WParam, LParam); }

}  // namespace

// ---------------------------------------------------------------- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* AOwner, TTreeNode* AParent) : FOwner(AOwner), FParent(AParent) {}

// Frees the children from last to first, then clears the tree's pointers to this node and reports
// the deletion, so OnDeletion comes for the children before their parent. The node must already be
// out of its parent's list; Delete, Clear and this loop each remove it first.
TTreeNode::~TTreeNode() {
  // Makes Delete do nothing if a deletion handler calls it on this node.
  FDeleting = true;
  TCustomTreeView* tree = GetTreeView();
  while (!FChildren.empty()) {
    TTreeNode* child = FChildren.back();
    FChildren.pop_back();
    delete child;
  }
  if (tree->FSelected == this) tree->FSelected = nullptr;
  if (tree->FDropTarget == this) tree->FDropTarget = nullptr;
  if (tree->FChangeNode == this) tree->FChangeNode = nullptr;
  tree->Delete(this);
}

TCustomTreeView* TTreeNode::GetTreeView() const { return FOwner->GetTreeView(); }

String TTreeNode::GetText() const { return ToAnsi(FText); }

void TTreeNode::SetText(const String& Value) { SetTextW(FromAnsi(Value)); }

void TTreeNode::SetTextW(const WideString& Value) {
  FText = Value;
  UpdateItem(TVIF_TEXT);
}

void TTreeNode::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  UpdateItem(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(Integer Value) {
  FSelectedIndex = Value;
  UpdateItem(TVIF_SELECTEDIMAGE);
}

void TTreeNode::SetOverlayIndex(Integer Value) {
  FOverlayIndex = Value;
  UpdateItem(TVIF_STATE);
}

void TTreeNode::SetHasChildren(bool Value) {
  FHasChildren = Value;
  UpdateItem(TVIF_CHILDREN);
}

void TTreeNode::SetCut(bool Value) {
  FCut = Value;
  UpdateItem(TVIF_STATE);
}

// Fills in all the stored fields, but Mask decides which of them the control reads. Without an
// item there is nothing to do, as InsertItem sends the same fields later.
void TTreeNode::UpdateItem(UINT Mask) {
  TCustomTreeView* tree = GetTreeView();
  if (!FItemId || !tree->HandleAllocated()) return;
  std::wstring text = ToWide(FText);
  TVITEMW item{};
  item.mask = Mask | TVIF_HANDLE;
  item.hItem = FItemId;
  item.pszText = text.data();
  item.iImage = FImageIndex;
  item.iSelectedImage = FSelectedIndex;
  item.cChildren = FHasChildren ? 1 : 0;
  item.stateMask = TVIS_CUT | TVIS_OVERLAYMASK;
  // Overlay indexes are zero-based here and one-based in the control, where 0 means none: index 0
  // becomes overlay 1, index 2 becomes 3, and a negative index sends 0. Cut and overlay travel
  // together, so changing one resends the other.
  item.state = (FCut ? TVIS_CUT : 0) | (FOverlayIndex >= 0 ? INDEXTOOVERLAYMASK(FOverlayIndex + 1) : 0);
  SendTree(tree->GetHandle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

Integer TTreeNode::GetIndex() const {
  const auto& siblings = FParent ? FParent->FChildren : FOwner->FRoots;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<Integer>(it - siblings.begin());
}

// Counts in depth-first order, parent before children. With roots A and C, and B under A, the walk
// counts A and B before it meets C, so C is 2. A node no longer in the tree gives -1.
Integer TTreeNode::GetAbsoluteIndex() const {
  Integer index = 0;
  bool found = false;
  std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& Nodes) {
    for (const TTreeNode* node : Nodes) {
      if (found) return;
      if (node == this) {
        found = true;
        return;
      }
      ++index;
      walk(node->FChildren);
    }
  };
  walk(FOwner->FRoots);
  return found ? index : -1;
}

Integer TTreeNode::GetLevel() const {
  Integer level = 0;
  for (const TTreeNode* p = FParent; p; p = p->FParent) ++level;
  return level;
}

bool TTreeNode::HasAsParent(const TTreeNode* Node) const {
  for (const TTreeNode* p = FParent; p; p = p->FParent)
    if (p == Node) return true;
  return false;
}

bool TTreeNode::GetExpanded() const {
  TCustomTreeView* tree = GetTreeView();
  if (!FItemId || !tree->HandleAllocated()) return FExpanded;
  return (SendTree(tree->GetHandle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId), TVIS_EXPANDED) &
          TVIS_EXPANDED) != 0;
}

// The one path for expanding or collapsing from code. CanExpand or CanCollapse may refuse, which
// returns false with nothing changed. FExpandingInCode then makes CNNotify ignore the control's
// own expand notifications, so the handlers are asked and told once, from here, and also when
// there is no window.
bool TTreeNode::DoExpand(bool Value) {
  TCustomTreeView* tree = GetTreeView();
  if (Value ? !tree->CanExpand(this) : !tree->CanCollapse(this)) return false;
  FExpanded = Value;
  if (FItemId && tree->HandleAllocated()) {
    tree->FExpandingInCode = true;
    TScopeExit done([tree] { tree->FExpandingInCode = false; });
    SendTree(tree->GetHandle(), TVM_EXPAND, Value ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
  }
  if (Value)
    tree->Expand(this);
  else
    tree->Collapse(this);
  return true;
}

void TTreeNode::SetExpanded(bool Value) {
  if (Value != GetExpanded()) DoExpand(Value);
}

void TTreeNode::Expand(bool Recurse) {
  if (!GetExpanded()) DoExpand(true);
  // Indexed, because an expand handler may add nodes and so reallocate the vector during the loop.
  if (Recurse)
    for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
  if (Recurse)
    for (TTreeNode* child : FChildren) child->Collapse(true);
  if (GetExpanded()) DoExpand(false);
}

bool TTreeNode::GetSelected() const { return GetTreeView()->GetSelected() == this; }

void TTreeNode::SetSelected(bool Value) {
  TCustomTreeView* tree = GetTreeView();
  if (Value)
    tree->SetSelected(this);
  else if (GetSelected())
    tree->SetSelected(nullptr);
}

bool TTreeNode::GetDropTarget() const { return GetTreeView()->GetDropTarget() == this; }

void TTreeNode::SetDropTarget(bool Value) {
  TCustomTreeView* tree = GetTreeView();
  if (Value)
    tree->SetDropTarget(this);
  else if (GetDropTarget())
    tree->SetDropTarget(nullptr);
}

bool TTreeNode::EditText() {
  TCustomTreeView* tree = GetTreeView();
  if (!FItemId || !tree->HandleAllocated()) return false;
  return SendTree(tree->GetHandle(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

void TTreeNode::EndEdit(bool Cancel) {
  TCustomTreeView* tree = GetTreeView();
  if (tree->HandleAllocated()) SendTree(tree->GetHandle(), TVM_ENDEDITLABELNOW, Cancel ? TRUE : FALSE, 0);
}

// The message takes its item handle in the first bytes of the rectangle it later fills, hence the
// write through r. An item hidden under a collapsed parent gives the same default TRect as a
// missing one.
TRect TTreeNode::DisplayRect(bool TextOnly) const {
  TCustomTreeView* tree = GetTreeView();
  RECT r{};
  if (!FItemId || !tree->HandleAllocated()) return TRect{};
  *reinterpret_cast<HTREEITEM*>(&r) = FItemId;
  if (!SendTree(tree->GetHandle(), TVM_GETITEMRECT, TextOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&r)))
    return TRect{};
  return TRect{r.left, r.top, r.right, r.bottom};
}

void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FChildren.back()->Delete();
}

// Removing the window item also removes those below it, so ForgetItems clears the handles of the
// whole subtree before the nodes are freed. The node leaves its sibling list before the delete,
// and nothing may touch a member after it.
void TTreeNode::Delete() {
  if (FDeleting) return;
  TCustomTreeView* tree = GetTreeView();
  ++tree->FDeletingCount;
  // Captures the tree rather than this, since it runs after the node is gone. While the count is
  // above zero, CNNotify ignores the selection changes that the removal causes.
  TScopeExit deleted([tree] { --tree->FDeletingCount; });
  // The window's items go first, so that no notification names a freed node.
  if (FItemId && tree->HandleAllocated())
    SendTree(tree->GetHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
  FOwner->ForgetItems(this);
  auto& siblings = FParent ? FParent->FChildren : FOwner->FRoots;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  delete this;
}

// ---------------------------------------------------------------- TTreeNodes

TTreeNodes::~TTreeNodes() { Clear(); }

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const String& Text) { return AddChildW(Parent, FromAnsi(Text)); }

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& Text, void* Data) {
  TTreeNode* node = AddChild(Parent, Text);
  node->FData = Data;
  return node;
}

// A null Parent adds a root. OnAddition fires last, when the node is listed and its window item,
// if any, exists. The parent's child flag is set with its first child so that the control can draw
// a button for it.
TTreeNode* TTreeNodes::AddChildW(TTreeNode* Parent, const WideString& Text) {
  auto* node = new TTreeNode(this, Parent);
  node->FText = Text;
  (Parent ? Parent->FChildren : FRoots).push_back(node);
  if (Parent && !Parent->FHasChildren) {
    Parent->FHasChildren = true;
    Parent->UpdateItem(TVIF_CHILDREN);
  }
  InsertItem(node);
  FOwner->Added(node);
  return node;
}

// Does nothing without a window or a parent item; CreateWnd inserts the nodes later. TVI_LAST
// matches the push_back in AddChildW, so window order and list order agree.
void TTreeNodes::InsertItem(TTreeNode* Node) {
  if (!FOwner->HandleAllocated()) return;
  if (Node->FParent && !Node->FParent->FItemId) return;
  std::wstring text = ToWide(Node->FText);
  TVINSERTSTRUCTW insert{};
  insert.hParent = Node->FParent ? Node->FParent->FItemId : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  TVITEMW& item = insert.item;
  item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
  item.pszText = text.data();
  // The link back from item to node, read by GetNodeFromItem and CNNotify; it holds only while the
  // node outlives the item.
  item.lParam = reinterpret_cast<LPARAM>(Node);
  item.iImage = Node->FImageIndex;
  item.iSelectedImage = Node->FSelectedIndex;
  item.cChildren = Node->FHasChildren ? 1 : 0;
  item.stateMask = TVIS_CUT | TVIS_OVERLAYMASK;
  item.state = (Node->FCut ? TVIS_CUT : 0) |
               (Node->FOverlayIndex >= 0 ? INDEXTOOVERLAYMASK(Node->FOverlayIndex + 1) : 0);
  Node->FItemId = reinterpret_cast<HTREEITEM>(
      SendTree(FOwner->GetHandle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Parent first: InsertItem skips a child whose parent has no item.
void TTreeNodes::InsertSubtree(TTreeNode* Node) {
  InsertItem(Node);
  for (TTreeNode* child : Node->FChildren) InsertSubtree(child);
}

void TTreeNodes::ForgetItems(TTreeNode* Node) {
  Node->FItemId = nullptr;
  for (TTreeNode* child : Node->FChildren) ForgetItems(child);
}

// One message removes all window items, then the nodes are freed from the last root back. Each
// root leaves the list before its delete, so a deletion handler that walks the tree does not meet
// it.
void TTreeNodes::Clear() {
  if (FRoots.empty()) return;
  ++FOwner->FDeletingCount;
  TScopeExit deleted([this] { --FOwner->FDeletingCount; });
  if (FOwner->HandleAllocated()) SendTree(FOwner->GetHandle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  while (!FRoots.empty()) {
    TTreeNode* node = FRoots.back();
    ForgetItems(node);
    FRoots.pop_back();
    delete node;
  }
}

void TTreeNodes::BeginUpdate() {
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendTree(FOwner->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  ZDB_ASSERT(FUpdateCount > 0);
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendTree(FOwner->GetHandle(), WM_SETREDRAW, TRUE, 0);
    FOwner->Invalidate();
  }
}

Integer TTreeNodes::GetCount() const {
  Integer count = 0;
  std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& Nodes) {
    for (const TTreeNode* node : Nodes) {
      ++count;
      walk(node->FChildren);
    }
  };
  walk(FRoots);
  return count;
}

// The inverse of GetAbsoluteIndex, with the same walk order. A negative index or one past the end
// returns null. Each call starts from the first root, so a loop over every index takes quadratic
// time.
TTreeNode* TTreeNodes::GetItem(Integer AbsoluteIndex) const {
  Integer index = 0;
  TTreeNode* found = nullptr;
  std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& Nodes) {
    for (TTreeNode* node : Nodes) {
      if (found) return;
      if (index++ == AbsoluteIndex) {
        found = node;
        return;
      }
      walk(node->FChildren);
    }
  };
  walk(FRoots);
  return found;
}

TTreeNode* TTreeNodes::GetNodeFromItem(HTREEITEM Item) const {
  if (!Item || !FOwner->HandleAllocated()) return nullptr;
  TVITEMW item{};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = Item;
  if (!SendTree(FOwner->GetHandle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<TTreeNode*>(item.lParam);
}

// ---------------------------------------------------------------- TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), FTreeNodes(std::make_unique<TTreeNodes>(this)) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  // No capture of ours: the system's tree follows a press itself and takes its release from the
  // queue, so a capture taken after the press would outlive the click.
  FControlStyle = TControlStyle{csClickEvents, csDoubleClicks};
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  // Negative means not set: CreateWnd then leaves the control's default indent.
  FIndent = -1;
}

TCustomTreeView::~TCustomTreeView() {
  // The window goes first, then the nodes, so that deletion handlers still
  // reach a live control.
  DestroyHandle();
  FTreeNodes->Clear();
}

void TCustomTreeView::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

// FHideSelection, FReadOnly and FToolTips work in reverse: their bits are set when the field is
// false.
DWORD TCustomTreeView::ComputeStyle() const {
  DWORD style = 0;
  if (FShowButtons) style |= TVS_HASBUTTONS;
  if (FShowLines) style |= TVS_HASLINES;
  if (FShowRoot) style |= TVS_LINESATROOT;
  if (!FHideSelection) style |= TVS_SHOWSELALWAYS;
  if (FHotTrack) style |= TVS_TRACKSELECT;
  if (!FReadOnly) style |= TVS_EDITLABELS;
  if (!FToolTips) style |= TVS_NOTOOLTIPS;
  if (FAutoExpand) style |= TVS_SINGLEEXPAND;
  return style;
}

void TCustomTreeView::UpdateStyle() {
  if (!HandleAllocated()) return;
  // Must name every bit ComputeStyle can set; one left out could be turned on but never off. Bits
  // outside it, such as visibility, stay as they are.
  constexpr DWORD mask = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_TRACKSELECT |
                         TVS_EDITLABELS | TVS_NOTOOLTIPS | TVS_SINGLEEXPAND;
  const DWORD old = static_cast<DWORD>(GetWindowLongPtrW(GetHandle(), GWL_STYLE));
  SetWindowLongPtrW(GetHandle(), GWL_STYLE, static_cast<LONG_PTR>((old & ~mask) | ComputeStyle()));
  Invalidate();
}

void TCustomTreeView::SetStyleFlag(bool& Field, bool Value) {
  if (Field == Value) return;
  Field = Value;
  UpdateStyle();
}

void TCustomTreeView::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TREEVIEWA);
  Params.Style |= ComputeStyle();
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// Rebuilds the window from what the nodes and fields kept. All items are inserted before any is
// expanded, since an item without children cannot expand, and the selection is set last, once the
// saved expansion is in place.
void TCustomTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  HWND h = GetHandle();
  // Notifications in the wide form.
  SendTree(h, TVM_SETUNICODEFORMAT, TRUE, 0);
  if (FIndent >= 0) SendTree(h, TVM_SETINDENT, static_cast<WPARAM>(FIndent), 0);
  if (FStateImages) SendTree(h, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(FStateImages->GetHandle()));
  if (FTreeNodes->FRoots.empty()) return;
  ++FDeletingCount;  // nothing is selected or changed by the rebuild itself
  TScopeExit rebuilt([this] { --FDeletingCount; });
  for (TTreeNode* node : FTreeNodes->FRoots) FTreeNodes->InsertSubtree(node);
  FExpandingInCode = true;
  TScopeExit expanded([this] { FExpandingInCode = false; });
  std::function<void(TTreeNode*)> expand = [&](TTreeNode* Node) {
    if (Node->FExpanded && Node->FItemId)
      SendTree(h, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(Node->FItemId));
    for (TTreeNode* child : Node->FChildren) expand(child);
  };
  for (TTreeNode* node : FTreeNodes->FRoots) expand(node);
  if (FSelected && FSelected->FItemId)
    SendTree(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FSelected->FItemId));
}

// With FKeepNodes the selection and expansion are read back from the window and the nodes stay for
// CreateWnd; without it they are freed. The indent is saved in both cases.
void TCustomTreeView::DestroyWnd() {
  if (HandleAllocated()) {
    if (FTimerSet) KillTimer(GetHandle(), kChangeTimer);
    FTimerSet = false;
    if (FKeepNodes) {
      FSelected = GetSelected();
      std::function<void(TTreeNode*)> save = [&](TTreeNode* Node) {
        Node->FExpanded = Node->GetExpanded();
        for (TTreeNode* child : Node->FChildren) save(child);
      };
      // All states are saved before the first handle is dropped, since GetExpanded asks the window
      // only while FItemId is set.
      for (TTreeNode* node : FTreeNodes->FRoots) save(node);
      for (TTreeNode* node : FTreeNodes->FRoots) FTreeNodes->ForgetItems(node);
    } else {
      FTreeNodes->Clear();
    }
    FIndent = static_cast<Integer>(SendTree(GetHandle(), TVM_GETINDENT, 0, 0));
  }
  TWinControl::DestroyWnd();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FStateImages) SetStateImages(nullptr);
}

TTreeNode* TCustomTreeView::GetSelected() const {
  if (!HandleAllocated()) return FSelected;
  auto* self = const_cast<TCustomTreeView*>(this);
  const auto item = reinterpret_cast<HTREEITEM>(SendTree(self->GetHandle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  return FTreeNodes->GetNodeFromItem(item);
}

// With a window the control sends its usual changing and changed notifications, so CanChange may
// refuse and a change is reported. Null clears the selection. Without a window the node is just
// remembered for CreateWnd, and no event fires.
void TCustomTreeView::SetSelected(TTreeNode* Node) {
  if (!HandleAllocated()) {
    FSelected = Node;
    return;
  }
  SendTree(GetHandle(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Node ? Node->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::GetTopItem() const {
  if (!HandleAllocated()) return FTreeNodes->GetFirstNode();
  auto* self = const_cast<TCustomTreeView*>(this);
  return FTreeNodes->GetNodeFromItem(
      reinterpret_cast<HTREEITEM>(SendTree(self->GetHandle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TCustomTreeView::SetTopItem(TTreeNode* Node) {
  if (HandleAllocated() && Node && Node->FItemId)
    SendTree(GetHandle(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(Node->FItemId));
}

TTreeNode* TCustomTreeView::GetDropTarget() const {
  if (!HandleAllocated()) return FDropTarget;
  auto* self = const_cast<TCustomTreeView*>(this);
  return FTreeNodes->GetNodeFromItem(
      reinterpret_cast<HTREEITEM>(SendTree(self->GetHandle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
}

void TCustomTreeView::SetDropTarget(TTreeNode* Node) {
  FDropTarget = Node;
  if (HandleAllocated())
    SendTree(GetHandle(), TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(Node ? Node->FItemId : nullptr));
}

// Takes client coordinates. A row counts as hit from its indent and button to the blank space
// right of the label; the area below the last item gives null.
TTreeNode* TCustomTreeView::GetNodeAt(Integer X, Integer Y) const {
  if (!HandleAllocated()) return nullptr;
  auto* self = const_cast<TCustomTreeView*>(this);
  TVHITTESTINFO info{};
  info.pt = POINT{X, Y};
  const auto item = reinterpret_cast<HTREEITEM>(SendTree(self->GetHandle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (!item || !(info.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON))) return nullptr;
  return FTreeNodes->GetNodeFromItem(item);
}

bool TCustomTreeView::IsEditing() const {
  if (!HandleAllocated()) return false;
  auto* self = const_cast<TCustomTreeView*>(this);
  return SendTree(self->GetHandle(), TVM_GETEDITCONTROL, 0, 0) != 0;
}

Integer TCustomTreeView::GetIndent() const {
  if (!HandleAllocated()) return FIndent;
  auto* self = const_cast<TCustomTreeView*>(this);
  return static_cast<Integer>(SendTree(self->GetHandle(), TVM_GETINDENT, 0, 0));
}

void TCustomTreeView::SetIndent(Integer Value) {
  FIndent = Value;
  if (HandleAllocated()) SendTree(GetHandle(), TVM_SETINDENT, static_cast<WPARAM>(Value), 0);
}

// The list is not owned. The free notification moves from the old list to the new one, so that
// Notification can drop the pointer when the list is destroyed. Null takes the images off the
// window.
void TCustomTreeView::SetStateImages(TCustomImageList* Value) {
  if (FStateImages) FStateImages->RemoveFreeNotification(this);
  FStateImages = Value;
  if (FStateImages) FStateImages->FreeNotification(this);
  if (HandleAllocated())
    SendTree(GetHandle(), TVM_SETIMAGELIST, TVSIL_STATE,
             reinterpret_cast<LPARAM>(FStateImages ? FStateImages->GetHandle() : nullptr));
}

bool TCustomTreeView::CanEdit(TTreeNode* Node) {
  bool allow = true;
  if (OnEditing) OnEditing(this, Node, allow);
  return allow;
}

bool TCustomTreeView::CanChange(TTreeNode* Node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, Node, allow);
  return allow;
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, Node, allow);
  return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}

void TCustomTreeView::Expand(TTreeNode* Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
  if (OnDeletion) OnDeletion(this, Node);
}

void TCustomTreeView::Added(TTreeNode* Node) {
  if (OnAddition) OnAddition(this, Node);
}

// A null Text is a cancelled edit and changes nothing. A handler sees and may alter the text in
// code page 1252, and its version is stored; without a handler the wide text is kept whole.
void TCustomTreeView::Edit(TTreeNode* Node, const WideString* Text) {
  if (!Text || !Node) return;
  String s = ToAnsi(*Text);
  if (OnEdited) {
    OnEdited(this, Node, s);
    Node->SetText(s);
  } else {
    Node->SetTextW(*Text);
  }
}

// Setting a timer under the same id restarts it, so a quick run of selections ends in one Change.
// With a delay of 200, selections at 0, 100 and 150 ms give a single call at about 350. With no
// delay, no window or a failed SetTimer it fires at once.
void TCustomTreeView::FireChange(TTreeNode* Node) {
  if (FChangeDelay > 0 && HandleAllocated()) {
    FChangeNode = Node;
    FTimerSet = SetTimer(GetHandle(), kChangeTimer, static_cast<UINT>(FChangeDelay), nullptr) != 0;
    if (FTimerSet) return;
  }
  Change(Node);
}

// For the notifications that ask, Result 0 allows and 1 refuses. The selection and expansion cases
// use only handles, lParam and action, never text, so the A and W codes share one branch.
void TCustomTreeView::CNNotify(TMessage& Message) {
  auto* header = reinterpret_cast<NMHDR*>(Message.LParam);
  auto* tv = reinterpret_cast<NMTREEVIEWW*>(Message.LParam);
  auto nodeOf = [](const TVITEMW& Item) { return reinterpret_cast<TTreeNode*>(Item.lParam); };
  Message.Result = 0;
  switch (header->code) {
    case TVN_SELCHANGINGW:
    case TVN_SELCHANGINGA:
      // Skipped while nodes are removed or rebuilt, when selection moves are a side effect.
      // Clearing the selection, with no new item, is not asked about.
      if (FDeletingCount == 0 && tv->itemNew.hItem) Message.Result = CanChange(nodeOf(tv->itemNew)) ? 0 : 1;
      break;
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA:
      if (FDeletingCount == 0) FireChange(tv->itemNew.hItem ? nodeOf(tv->itemNew) : nullptr);
      break;
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDINGA: {
      if (FExpandingInCode) break;
      TTreeNode* node = nodeOf(tv->itemNew);
      if (!node) break;
      if (tv->action & TVE_EXPAND)
        Message.Result = CanExpand(node) ? 0 : 1;
      else if (tv->action & TVE_COLLAPSE)
        Message.Result = CanCollapse(node) ? 0 : 1;
      break;
    }
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA: {
      if (FExpandingInCode) break;
      TTreeNode* node = nodeOf(tv->itemNew);
      if (!node) break;
      node->FExpanded = (tv->action & TVE_EXPAND) != 0;
      if (node->FExpanded)
        Expand(node);
      else
        Collapse(node);
      break;
    }
    case TVN_BEGINLABELEDITW: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(Message.LParam);
      TTreeNode* node = nodeOf(info->item);
      Message.Result = node && CanEdit(node) ? 0 : 1;
      break;
    }
    case TVN_ENDLABELEDITW: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(Message.LParam);
      TTreeNode* node = nodeOf(info->item);
      // The text is null when the user cancelled. Result stays 0, so the control keeps the old
      // label until Edit sets the new one.
      if (info->item.pszText) {
        const WideString text(reinterpret_cast<const char16_t*>(info->item.pszText));
        Edit(node, &text);
      } else {
        Edit(node, nullptr);
      }
      break;
    }
    case NM_RCLICK:
      // The node under the cursor is selected before the menu message, unless CanChange refuses,
      // so that a menu handler can work on the selection. The message takes screen coordinates,
      // the hit test client ones. Result 1 stops the default handling.
      if (FRightClickSelect) {
        POINT screen{};
        GetCursorPos(&screen);
        POINT client = screen;
        ::ScreenToClient(GetHandle(), &client);
        if (TTreeNode* node = GetNodeAt(client.x, client.y)) SetSelected(node);
        Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetHandle()), MAKELPARAM(screen.x, screen.y));
        Message.Result = 1;
      }
      break;
    default: break;
  }
}

void TCustomTreeView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: CNNotify(Message); return;
    case WM_TIMER:
      if (Message.WParam == kChangeTimer) {
        // System timers repeat, so it is killed first to make one Change per delay. The selection
        // is read now, not taken from the time the timer started.
        KillTimer(GetHandle(), kChangeTimer);
        FTimerSet = false;
        Change(GetSelected());
        return;
      }
      break;
    default: break;
  }
  TWinControl::WndProc(Message);
}
