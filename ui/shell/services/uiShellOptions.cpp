/*
 * Holds the settings of a shell view and tells the view when they change. Changes to what is
 * listed go out as a window message to the owner, tool tip and drag changes through callbacks. Two
 * groups of getters translate the settings into the flags that shell enumeration and OLE
 * drag-and-drop expect.
 */
#include "uiShellOptions.h"

TuiShellOptions::TuiShellOptions(TWinControl* AOwner) : FOwner(AOwner) {}

void TuiShellOptions::NotifyUpdateItems() {
  // Without a window there is nothing to reload. SendMessageW returns only after the owner has
  // handled the message.
  if (FOwner && FOwner->HandleAllocated()) SendMessageW(FOwner->GetHandle(), UI_SHELL_OPTIONS_CHANGED, 0, 0);
}

void TuiShellOptions::SetShowFolders(bool Value) {
  FShowFolders = Value;
  NotifyUpdateItems();
}

void TuiShellOptions::SetShowNonFolders(bool Value) {
  FShowNonFolders = Value;
  NotifyUpdateItems();
}

void TuiShellOptions::SetShowHidden(bool Value) {
  FShowHidden = Value;
  NotifyUpdateItems();
}

void TuiShellOptions::SetShowToolTip(bool Value) {
  if (FShowToolTip == Value) return;
  FShowToolTip = Value;
  if (OnShowToolTipChanged) OnShowToolTipChanged(this);
}

void TuiShellOptions::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiShellOptions*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Fields are written directly so that the view reloads once, at the end, rather than after each
  // setter. The tool tip goes through its setter, whose callback runs only if the value differs.
  FContextMenus = source->FContextMenus;
  FShowFolders = source->FShowFolders;
  FShowHidden = source->FShowHidden;
  FShowNonFolders = source->FShowNonFolders;
  SetShowToolTip(source->FShowToolTip);
  FTrackShellChanges = source->FTrackShellChanges;
  NotifyUpdateItems();
}

void TuiShellListViewOptions::Assign(TPersistent* Source) {
  // A source of another options type still hands over the shared settings below, and these two
  // keep their values.
  if (auto* source = dynamic_cast<TuiShellListViewOptions*>(Source)) {
    AutoExecute = source->AutoExecute;
    AutoNavigate = source->AutoNavigate;
  }
  TuiShellOptions::Assign(Source);
}

void TuiDragDropSettings::SetAllowDragObjects(bool Value) {
  if (FAllowDragObjects == Value) return;
  FAllowDragObjects = Value;
  if (OnChange) OnChange(this);
}

namespace {
DWORD DropEffectBit(TuiDropEffect Effect) {
  switch (Effect) {
    case deCopy:
      return DROPEFFECT_COPY;
    case deMove:
      return DROPEFFECT_MOVE;
    case deLink:
      return DROPEFFECT_LINK;
  }
  return DROPEFFECT_NONE;
}
}  // namespace

DWORD TuiDragDropSettings::GetDefaultDropEffectAPI() const { return DropEffectBit(FDefaultDropEffect); }

// Joins one bit per allowed effect: copy (1) and link (4) give 5, an empty set gives
// DROPEFFECT_NONE.
DWORD TuiDragDropSettings::GetDropEffectAPI() const {
  DWORD bits = 0;
  for (TuiDropEffect effect : {deCopy, deMove, deLink})
    if (FDropEffect.Contains(effect)) bits |= DropEffectBit(effect);
  return bits;
}

// The defaults, folders and non-folders, give 0x20 | 0x40 = 0x60; hidden items add 0x80.
DWORD TuiShellOptions::GetEnumFlags() const {
  DWORD flags = 0;
  if (FShowFolders) flags |= SHCONTF_FOLDERS;
  if (FShowNonFolders) flags |= SHCONTF_NONFOLDERS;
  if (FShowHidden) flags |= SHCONTF_INCLUDEHIDDEN;
  return flags;
}
