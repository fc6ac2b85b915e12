/*
 * Declares the settings that shell views read: one base class for what is shown, variants for tree
 * and list views, and a separate class for dragging. Setters differ in effect: some only store,
 * some send a message to the owner's window, and some call an event when the value changes. Assign
 * copies the view options between objects but leaves the owner and the event handlers alone.
 */
#pragma once
// What the shell views show, and their drag-and-drop settings.
#include "Controls.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Set.h"
#include "uiShellTypes.h"

class TuiShellOptions : public TPersistent {
  RTL_CLASS(TuiShellOptions, TPersistent)
 public:
  explicit TuiShellOptions(TWinControl* AOwner);

  void Assign(TPersistent* Source) override;

  bool GetContextMenus() const { return FContextMenus; }
  // Only stores the value; no message is sent and no event called.
  void SetContextMenus(bool Value) { FContextMenus = Value; }
  bool GetShowFolders() const { return FShowFolders; }
  // The three setters below make the view reload, even for the same value.
  void SetShowFolders(bool Value);
  bool GetShowNonFolders() const { return FShowNonFolders; }
  void SetShowNonFolders(bool Value);
  bool GetShowHidden() const { return FShowHidden; }
  void SetShowHidden(bool Value);
  bool GetShowToolTip() const { return FShowToolTip; }
  void SetShowToolTip(bool Value);
  // The enumeration flags (SHCONTF_*) of what is shown.
  DWORD GetEnumFlags() const;
  bool GetTrackShellChanges() const { return FTrackShellChanges; }
  // Stores the flag without registering or ending any change notification itself.
  void SetTrackShellChanges(bool Value) { FTrackShellChanges = Value; }
  TWinControl* GetOwnerControl() const { return FOwner; }

  // Called after ShowToolTip changed.
  TNotifyEvent OnShowToolTipChanged;

 protected:
  // Sends the options-changed message to the owner's window.
  void NotifyUpdateItems();

 private:
  bool FContextMenus = true;
  // May be null, in which case no message is sent. It is never deleted here and not copied by
  // Assign.
  TWinControl* FOwner;
  bool FShowFolders = true;
  bool FShowToolTip = true;
  bool FShowNonFolders = true;
  bool FShowHidden = false;
  bool FTrackShellChanges = true;
};

// Adds no settings; it gives tree views a class of their own next to the list view's.
class TuiShellTreeViewOptions : public TuiShellOptions {
  RTL_CLASS(TuiShellTreeViewOptions, TuiShellOptions)
 public:
  using TuiShellOptions::TuiShellOptions;
};

class TuiShellListViewOptions : public TuiShellOptions {
  RTL_CLASS(TuiShellListViewOptions, TuiShellOptions)
 public:
  using TuiShellOptions::TuiShellOptions;
  void Assign(TPersistent* Source) override;

  // Plain fields: writing them notifies nobody, so a reader sees a new value only when it next
  // looks.
  bool AutoExecute = true;
  bool AutoNavigate = true;
};

enum TuiDropEffect { deCopy, deMove, deLink };
using TuiDropEffectSet = TSet<TuiDropEffect>;

class TuiDragDropSettings : public TPersistent {
  RTL_CLASS(TuiDragDropSettings, TPersistent)
 public:
  TuiDragDropSettings() = default;

  bool GetAllowDragObjects() const { return FAllowDragObjects; }
  void SetAllowDragObjects(bool Value);
  TuiDropEffect GetDefaultDropEffect() const { return FDefaultDropEffect; }
  // Does not call OnChange, and neither does SetDropEffect; only a changed AllowDragObjects does.
  void SetDefaultDropEffect(TuiDropEffect Value) { FDefaultDropEffect = Value; }
  TuiDropEffectSet GetDropEffect() const { return FDropEffect; }
  void SetDropEffect(TuiDropEffectSet Value) { FDropEffect = Value; }
  // DROPEFFECT_COPY, _MOVE or _LINK.
  DWORD GetDefaultDropEffectAPI() const;
  // The allowed effects as combined DROPEFFECT_* bits, whereas the getter above gives exactly one.
  DWORD GetDropEffectAPI() const;

  // Not stored.
  bool Scroll = false;
  TNotifyEvent OnChange;

 private:
  bool FAllowDragObjects = true;
  // Stored independently of the allowed set below; changing one does not adjust the other.
  TuiDropEffect FDefaultDropEffect = deMove;
  TuiDropEffectSet FDropEffect{deCopy, deMove, deLink};
};
