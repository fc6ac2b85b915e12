#pragma once
// The system tree view: nodes kept in a model of their own and mirrored into
// the window, so that they can outlive a window re-creation; wide texts;
// selection, expansion, label editing and drop highlight as events and
// overridable operations.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <vector>

#include "Controls.h"

class TCustomTreeView;
class TTreeNodes;
class TCustomImageList;

class TTreeNode : public TObject {
 public:
  TTreeNode(TTreeNodes* AOwner, TTreeNode* AParent);
  ~TTreeNode() override;
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  TTreeNodes* GetOwner() const { return FOwner; }
  TCustomTreeView* GetTreeView() const;
  HTREEITEM GetItemId() const { return FItemId; }

  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  // The text in the system code page; GetTextW keeps every character.
  String GetText() const;
  void SetText(const String& Value);
  const WideString& GetTextW() const { return FText; }
  void SetTextW(const WideString& Value);
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  Integer GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(Integer Value);
  // -1: none.
  Integer GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(Integer Value);
  bool GetHasChildren() const { return FHasChildren; }
  void SetHasChildren(bool Value);
  bool GetCut() const { return FCut; }
  void SetCut(bool Value);

  TTreeNode* GetParent() const { return FParent; }
  Integer GetCount() const { return static_cast<Integer>(FChildren.size()); }
  TTreeNode* GetItem(Integer Index) const { return FChildren.at(static_cast<size_t>(Index)); }
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  // Position among its siblings.
  Integer GetIndex() const;
  // Position in the whole tree, counted depth first.
  Integer GetAbsoluteIndex() const;
  Integer GetLevel() const;
  bool HasAsParent(const TTreeNode* Node) const;

  bool GetExpanded() const;
  void SetExpanded(bool Value);
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool GetSelected() const;
  void SetSelected(bool Value);
  bool GetDropTarget() const;
  void SetDropTarget(bool Value);
  // Starts editing the label in place; false when the tree refused.
  bool EditText();
  void EndEdit(bool Cancel);
  // The item's rectangle (only its text when TextOnly); empty while hidden.
  TRect DisplayRect(bool TextOnly) const;

  void Delete();
  void DeleteChildren();

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  // Refreshes the window's item from the node.
  void UpdateItem(UINT Mask);
  bool DoExpand(bool Value);

  TTreeNodes* FOwner;
  TTreeNode* FParent;
  std::vector<TTreeNode*> FChildren;
  HTREEITEM FItemId = nullptr;
  void* FData = nullptr;
  WideString FText;
  Integer FImageIndex = -1;
  Integer FSelectedIndex = -1;
  Integer FOverlayIndex = -1;
  bool FHasChildren = false;
  bool FCut = false;
  bool FExpanded = false;
  bool FDeleting = false;
};

class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner) {}
  ~TTreeNodes() override;

  TCustomTreeView* GetTreeView() const { return FOwner; }
  // Appends a node under Parent (nil: a top-level node).
  TTreeNode* AddChild(TTreeNode* Parent, const String& Text);
  TTreeNode* AddChildW(TTreeNode* Parent, const WideString& Text);
  TTreeNode* AddChildObject(TTreeNode* Parent, const String& Text, void* Data);
  void Delete(TTreeNode* Node) { Node->Delete(); }
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  Integer GetUpdateCount() const { return FUpdateCount; }

  // Every node, depth first.
  Integer GetCount() const;
  TTreeNode* GetItem(Integer AbsoluteIndex) const;
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  const std::vector<TTreeNode*>& TopLevel() const { return FRoots; }
  TTreeNode* GetNodeFromItem(HTREEITEM Item) const;

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  // Puts Node (and its subtree) into the window after Sibling-less append.
  void InsertItem(TTreeNode* Node);
  void InsertSubtree(TTreeNode* Node);
  void ForgetItems(TTreeNode* Node);

  TCustomTreeView* FOwner;
  std::vector<TTreeNode*> FRoots;
  Integer FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVEditingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, String& S)>;

class TCustomTreeView : public TWinControl {
 public:
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes* GetItems() const { return FTreeNodes.get(); }
  TTreeNode* GetSelected() const;
  void SetSelected(TTreeNode* Node);
  TTreeNode* GetTopItem() const;
  void SetTopItem(TTreeNode* Node);
  TTreeNode* GetDropTarget() const;
  void SetDropTarget(TTreeNode* Node);
  TTreeNode* GetNodeAt(Integer X, Integer Y) const;
  bool IsEditing() const;

  bool GetAutoExpand() const { return FAutoExpand; }
  void SetAutoExpand(bool Value) { SetStyleFlag(FAutoExpand, Value); }
  bool GetRightClickSelect() const { return FRightClickSelect; }
  void SetRightClickSelect(bool Value) { FRightClickSelect = Value; }
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { SetStyleFlag(FHideSelection, Value); }
  bool GetShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool Value) { SetStyleFlag(FShowButtons, Value); }
  bool GetShowLines() const { return FShowLines; }
  void SetShowLines(bool Value) { SetStyleFlag(FShowLines, Value); }
  bool GetShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value) { SetStyleFlag(FShowRoot, Value); }
  bool GetHotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value) { SetStyleFlag(FHotTrack, Value); }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { SetStyleFlag(FReadOnly, Value); }
  bool GetToolTips() const { return FToolTips; }
  void SetToolTips(bool Value) { SetStyleFlag(FToolTips, Value); }
  // The window's indent while it exists.
  Integer GetIndent() const;
  void SetIndent(Integer Value);
  // Milliseconds between a selection change and OnChange.
  Integer GetChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(Integer Value) { FChangeDelay = Value; }
  TCustomImageList* GetStateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  // Whether the nodes survive a re-creation of the window; without it they
  // are deleted with the window.
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetKeepNodesOnRecreate() const { return FKeepNodes; }
  void SetKeepNodesOnRecreate(bool Value) { FKeepNodes = Value; }

  TTVChangedEvent OnChange, OnDeletion, OnAddition;
  TTVChangingEvent OnChanging;
  TTVExpandingEvent OnExpanding;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnExpanded, OnCollapsed;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;

  void WndProc(TMessage& Message) override;

  // Overridable steps of the notifications.
  virtual bool CanEdit(TTreeNode* Node);
  virtual bool CanChange(TTreeNode* Node);
  virtual bool CanExpand(TTreeNode* Node);
  virtual bool CanCollapse(TTreeNode* Node);
  virtual void Change(TTreeNode* Node);
  virtual void Expand(TTreeNode* Node);
  virtual void Collapse(TTreeNode* Node);
  // Before a node goes (its Data is still there).
  virtual void Delete(TTreeNode* Node);
  virtual void Added(TTreeNode* Node);
  // The end of label editing; Text is nil when it was cancelled.
  virtual void Edit(TTreeNode* Node, const WideString* Text);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void CNNotify(TMessage& Message);
  DWORD ComputeStyle() const;
  void UpdateStyle();

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  void SetStyleFlag(bool& Field, bool Value);
  void FireChange(TTreeNode* Node);

  std::unique_ptr<TTreeNodes> FTreeNodes;
  // The selection and drop target while there is no window.
  TTreeNode* FSelected = nullptr;
  TTreeNode* FDropTarget = nullptr;
  TTreeNode* FChangeNode = nullptr;
  bool FAutoExpand = false;
  bool FRightClickSelect = false;
  bool FHideSelection = true;
  bool FShowButtons = true;
  bool FShowLines = true;
  bool FShowRoot = true;
  bool FHotTrack = false;
  bool FReadOnly = false;
  bool FToolTips = true;
  bool FKeepNodes = true;
  TBorderStyle FBorderStyle = bsSingle;
  Integer FIndent = 19;
  Integer FChangeDelay = 0;
  TCustomImageList* FStateImages = nullptr;
  // Expansion asked for in code: the notification lets it through.
  bool FExpandingInCode = false;
  // Nodes are going: selection notifications are not passed on.
  Integer FDeletingCount = 0;
  bool FTimerSet = false;
};

class TTreeView : public TCustomTreeView {
 public:
  using TCustomTreeView::TCustomTreeView;
};
