/*
 * Splits the control into two objects that point at each other: the container reaches the inner
 * tree through FInnerTreeView, and the inner tree reaches back through FContainer. The container's
 * inline property accessors pass straight to the inner tree, so that object must exist before they
 * are used. The container itself keeps the event handlers and the link to a list control, while
 * the inner tree keeps a pending item list and a saved indent.
 */
#pragma once
// The shell tree as a library control: a container around the native shell
// tree that mirrors its scroll bars, selects a folder by path and reads the
// selected folder's path back.
#include <memory>

#include "uiContainer.h"
#include "uiShellContainer.h"
#include "uiShellControls.h"
#include "uiShellInnerControl.h"
#include "uiShellPaths.h"

// Declared ahead because the inner tree and the container name each other; only pointers to it can
// be used until its definition below.
class TuiCustomShellTreeView;
class TuiCustomShellListView;

class TuiInnerShellTreeView : public TuiShellInnerControl<TuiCustomInnerShellTreeView> {
 public:
  explicit TuiInnerShellTreeView(TComponent* AOwner);
  ~TuiInnerShellTreeView() override;

  TuiContainer* GetControlContainer() override;

  // Returns the raw back pointer, which is nil before SetContainer and, unlike Container(), takes
  // no account of a container being destroyed.
  TuiCustomShellTreeView* GetContainer() const { return FContainer; }
  void SetContainer(TuiCustomShellTreeView* Value) { FContainer = Value; }

  void SelectPathText(const String& Path);
  void SelectItemIdList(PCItemIDList List);
  void GetSelectedPathText(String& Path);
  // A new list (caller frees) or nil.
  PItemIDList GetSelectedItemIdList();
  // Hands out the stored pointer itself, not a new list as GetSelectedItemIdList does, so the
  // caller must not free it; nil when nothing is pending.
  PCItemIDList GetPendingItemIdList() const { return FPendingList; }
  Integer GetSavedIndent() const { return FSavedIndent; }
  void SetSavedIndent(Integer Value) { FSavedIndent = Value; }

  void WndProc(TMessage& Message) override;
  bool IsHostLoading() override;

 protected:
  TuiContainer* ForwardTarget() const override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  // The VCL can destroy and recreate a window during a control's life, so this and DestroyWnd may
  // run more than once; fields such as FPendingList and FSavedIndent outlive the handle.
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  // The container while it is not being destroyed.
  TuiCustomShellTreeView* Container() const;

  TuiCustomShellTreeView* FContainer = nullptr;
  PItemIDList FPendingList = nullptr;
  // Starts at -1 rather than 0, so an untouched field differs from a stored indent of 0.
  Integer FSavedIndent = -1;
};


class TuiCustomShellTreeView : public TuiShellContainer {
 public:
  explicit TuiCustomShellTreeView(TComponent* AOwner);
  ~TuiCustomShellTreeView() override;

  TuiInnerShellTreeView* GetInnerTreeView() const { return FInnerTreeView; }

  void SelectPath(const String& Path);
  void GetSelectedPath(String& Path);
  // Starts from an empty string, so the result is empty if the overload above leaves its argument
  // alone.
  String GetSelectedPath() {
    String path;
    GetSelectedPath(path);
    return path;
  }
  // A new absolute list of a node (caller frees).
  PItemIDList GetNodeItemIdList(TTreeNode* Node);
  // Bit 0 non-folders, bit 1 folders, bit 2 hidden (always with Force).
  TuiShellContentSet GetContentSet(bool Force);

  bool GetAutoExpand() const { return FInnerTreeView->GetAutoExpand(); }
  void SetAutoExpand(bool Value) { FInnerTreeView->SetAutoExpand(Value); }
  Integer GetChangeDelay() const { return FInnerTreeView->GetChangeDelay(); }
  void SetChangeDelay(Integer Value) { FInnerTreeView->SetChangeDelay(Value); }
  TuiDragDropSettings* GetDragDropSettings() const { return FInnerTreeView->GetDragDropSettings(); }
  bool GetHideSelection() const { return FInnerTreeView->GetHideSelection(); }
  void SetHideSelection(bool Value) { FInnerTreeView->SetHideSelection(Value); }
  Integer GetIndent() const;
  void SetIndent(Integer Value);
  TuiShellTreeViewOptions* GetOptions() const { return FInnerTreeView->GetOptions(); }
  // Assigns into the inner tree's own object instead of swapping pointers, so a pointer taken
  // earlier from GetOptions still refers to the object in use. SetRoot works the same way.
  void SetOptions(TuiShellTreeViewOptions* Value) { GetOptions()->Assign(Value); }
  bool GetRightClickSelect() const { return FInnerTreeView->GetRightClickSelect(); }
  void SetRightClickSelect(bool Value) { FInnerTreeView->SetRightClickSelect(Value); }
  TuiShellTreeRoot* GetRoot() const { return FInnerTreeView->GetRoot(); }
  void SetRoot(TuiShellTreeRoot* Value) { GetRoot()->Assign(Value); }
  bool GetShowButtons() const { return FInnerTreeView->GetShowButtons(); }
  void SetShowButtons(bool Value) { FInnerTreeView->SetShowButtons(Value); }
  bool GetShowInfoTips() const { return FInnerTreeView->GetShowInfoTips(); }
  void SetShowInfoTips(bool Value) { FInnerTreeView->SetShowInfoTips(Value); }
  bool GetShowLines() const { return FInnerTreeView->GetShowLines(); }
  void SetShowLines(bool Value) { FInnerTreeView->SetShowLines(Value); }
  bool GetShowRoot() const { return FInnerTreeView->GetShowRoot(); }
  void SetShowRoot(bool Value) { FInnerTreeView->SetShowRoot(Value); }
  TCustomImageList* GetStateImages() const { return FInnerTreeView->GetStateImages(); }
  void SetStateImages(TCustomImageList* Value) { FInnerTreeView->SetStateImages(Value); }
  // The list control whose inner list shows the selected folder; nil unlinks.
  TuiCustomShellListView* GetShellListView() const { return FShellListView; }
  void SetShellListView(TuiCustomShellListView* Value);
  bool GetTreeHotTrack() const { return FInnerTreeView->GetHotTrack(); }
  void SetTreeHotTrack(bool Value) { FInnerTreeView->SetHotTrack(Value); }

  // Handlers are plain fields: setting one runs no code and, unlike the properties above, passes
  // nothing to the inner tree at that moment.
  TuiShellAddFolderEvent OnAddFolder;
  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  TTVExpandedEvent OnCollapsed, OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVEditedEvent OnEdited;
  TTVEditingEvent OnEditing;
  TTVExpandingEvent OnExpanding;
  TuiShellChangeEvent OnShellChange;

  // Position is passed by reference, so the value the caller sees afterwards can differ from the
  // one it sent.
  void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) override;

  // Virtual operations in slot order.
  virtual void ContentChanged();

 protected:
  void Loaded() override;
  // The VCL calls this with opRemove when a component goes away, the moment from which a raw link
  // such as FShellListView must no longer be followed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The inline accessors above dereference this without a nil test.
  TuiInnerShellTreeView* FInnerTreeView = nullptr;
  TuiCustomShellListView* FShellListView = nullptr;
};

class TuiShellTreeView : public TuiCustomShellTreeView {
 public:
  using TuiCustomShellTreeView::TuiCustomShellTreeView;
};
