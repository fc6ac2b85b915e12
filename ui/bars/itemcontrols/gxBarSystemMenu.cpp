/*
 * Mirrors the system menu of an MDI child as bar entries and draws the child's icon as the control
 * that opens them. Each click on the sub-item frees the old entries and walks the Windows menu
 * again, so captions, checks and enabled states are those of that moment. The entries are recorded
 * in FBuilt, which Notification keeps free of items destroyed elsewhere. A chosen entry, or a
 * double click on the icon, ends as a WM_SYSCOMMAND sent to the child.
 */
#include "gxBarSystemMenu.h"

#include <algorithm>
#include <memory>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarToolkit.h"
#include "Menus.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The system's pictures of the close, restore, maximise and minimise entries.
bool SystemGlyphOf(HBITMAP ItemBitmap, TgxBarSystemGlyph& Glyph) {
  // The menu's bitmap field can hold a small predefined number instead of a real handle. Values 8
  // to 11 index the table: 9 gives index 1, sgRestore.
  const auto value = reinterpret_cast<intptr_t>(ItemBitmap);
  if (value < 8 || value > 11) return false;
  static constexpr TgxBarSystemGlyph glyphs[] = {sgClose, sgRestore, sgMaximize, sgMinimize};
  Glyph = glyphs[value - 8];
  return true;
}

void CopyBitmapInto(HBITMAP Source, TBitmap* Glyph) {
  if (Source == nullptr) return;
  // TBitmap takes over the handle it is given, so it gets a copy and the menu's own bitmap stays
  // untouched.
  HANDLE copy = CopyImage(Source, IMAGE_BITMAP, 0, 0, 0);
  if (copy != nullptr) Glyph->SetHandle(static_cast<HBITMAP>(copy));
}

}  // namespace

// ---------------------------------------------------------------- item

TSystemMenuSubItem::~TSystemMenuSubItem() { FreeBuiltItems(); }

void TSystemMenuSubItem::Keep(TgxBarItem* Item) {
  FBuilt.push_back(Item);
  // Without this request an entry freed elsewhere would leave a dangling pointer in FBuilt.
  Item->FreeNotification(this);
}

void TSystemMenuSubItem::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomgxBarSubItem::Notification(AComponent, Operation);
  if (Operation == opRemove) std::erase(FBuilt, AComponent);
}

void TSystemMenuSubItem::FreeBuiltItems() {
  // Last made first: the entries of a sub-menu before its sub-item.
  while (!FBuilt.empty()) {
    TgxBarItem* item = FBuilt.back();
    // The entry leaves the list and its notification is withdrawn before it is freed, so its
    // destruction does not come back to change FBuilt during the loop.
    FBuilt.pop_back();
    item->RemoveFreeNotification(this);
    FreeObject(item);
  }
}

void TSystemMenuSubItem::DoClick() {
  Rebuild();
  TCustomgxBarSubItem::DoClick();
}

void TSystemMenuSubItem::Rebuild() {
  FreeBuiltItems();
  // FALSE fetches the child's current system menu; TRUE would reset it. Without a child the
  // sub-item is left with no built entries.
  if (FChild != nullptr) BuildFromMenu(this, GetSystemMenu(FChild, FALSE));
}

void TSystemMenuSubItem::BuildFromMenu(TCustomgxBarSubItem* SubItem, HMENU Menu) {
  if (Menu == nullptr) return;
  bool beginGroup = false;
  const int count = GetMenuItemCount(Menu);
  for (int i = 0; i < count; ++i) {
    char text[1024] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP;
    info.dwTypeData = text;
    info.cch = sizeof text - 1;
    if (!GetMenuItemInfoA(Menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      // Makes no entry of its own; the flag waits for the next entry added. Separators in a row
      // therefore count as one, and a trailing one has no effect.
      beginGroup = true;
      continue;
    }
    if (info.fType & MFT_BITMAP) {
      text[0] = 0;
      GetMenuStringA(Menu, static_cast<UINT>(i), text, sizeof text - 1, MF_BYPOSITION);
    }
    String caption(text), shortCut;
    // For example, "Close", a tab and "Alt+F4" become the caption "Close" and the shortcut text
    // "Alt+F4".
    if (const size_t tab = caption.find('\t'); tab != String::npos) {
      shortCut = caption.substr(tab + 1);
      caption.resize(tab);
    }

    TgxBarItem* item;
    TComponent* owner = GetOwner();
    if (info.hSubMenu != nullptr) {
      auto* sub = new TgxBarSubItem(owner);
      // Kept before the recursion, so the sub-item precedes its own entries in FBuilt and freeing
      // from the back reaches those entries first.
      Keep(sub);
      BuildFromMenu(sub, info.hSubMenu);
      item = sub;
    } else {
      auto* button = new TgxBarButton(owner);
      Keep(button);
      if (info.fState & MFS_CHECKED) {
        button->SetButtonStyle(bsChecked);
        button->SetDown(true);
      }
      // The tag carries the command id to the click handler, which reads it back from the sender.
      button->SetTag(static_cast<intptr_t>(info.wID));
      button->OnClick = [this](TObject* Sender) {
        SendMessageA(FChild, WM_SYSCOMMAND, static_cast<WPARAM>(static_cast<TComponent*>(Sender)->GetTag()), 0);
      };
      item = button;
    }
    item->SetCaption(caption);
    // Either bit is enough to disable the entry.
    item->SetEnabled((info.fState & (MF_GRAYED | MF_DISABLED)) == 0);

    TgxBarSystemGlyph glyph;
    if (SystemGlyphOf(info.hbmpItem, glyph)) {
      std::unique_ptr<TBitmap> picture(CreateBarSystemGlyph(glyph));
      item->SetGlyph(picture.get());
    } else {
      CopyBitmapInto((info.fState & MFS_CHECKED) ? info.hbmpChecked : info.hbmpUnchecked, item->GetGlyph());
      if (item->GetGlyph()->GetEmpty() && (info.fType & MFT_BITMAP))
        CopyBitmapInto(reinterpret_cast<HBITMAP>(info.dwTypeData), item->GetGlyph());
    }
    item->SetShortCut(TextToShortCut(shortCut));

    TgxBarItemLink* link = SubItem->GetItemLinks()->AddItem(item);
    link->SetBeginGroup(beginGroup);
    beginGroup = false;
  }
}

// ---------------------------------------------------------------- control

HWND TSystemMenuSubItemControl::GetChild() const {
  auto* item = GetItemLink() != nullptr ? dynamic_cast<TSystemMenuSubItem*>(GetItemLink()->GetItem()) : nullptr;
  return item != nullptr ? item->GetChild() : nullptr;
}

bool TSystemMenuSubItemControl::AcceptsMouseByState() {
  TgxBarManager* manager = GetItemLink() != nullptr ? GetItemLink()->Manager() : nullptr;
  return (manager == nullptr || !manager->IsCustomizingOrDesigning()) && TgxBarSubItemControl::AcceptsMouseByState();
}

void TSystemMenuSubItemControl::CalcDrawParams(bool Full) {
  // A full inherited calculation sets HasDropDown to true, so it has to be cleared after this call
  // and not before.
  TgxBarSubItemControl::CalcDrawParams(Full);
  // The icon shows no menu arrow.
  GetDrawParams()->HasDropDown = false;
}

void TSystemMenuSubItemControl::Draw(const TRect& R, Integer) {
  HDC dc = GetCanvas()->GetDeviceContext();
  GetParent()->DrawBackground(dc, R, false, 0, false);
  HWND child = GetChild();
  if (child == nullptr) return;
  // The small icon is preferred, then the big one; a child with neither shows the bar's background
  // alone.
  auto icon = reinterpret_cast<HICON>(SendMessageA(child, WM_GETICON, ICON_SMALL, 0));
  if (icon == nullptr) icon = reinterpret_cast<HICON>(SendMessageA(child, WM_GETICON, ICON_BIG, 0));
  if (icon == nullptr) return;
  // The icon itself belongs to the child and must not be destroyed, so a 16 by 16 copy is drawn
  // and destroyed on leaving.
  auto copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 16, 16, 0));
  if (copy == nullptr) return;
  TScopeExit destroy([copy] { DestroyIcon(copy); });
  DrawIconEx(dc, R.Left, R.Top, copy, R.Right - R.Left, R.Bottom - R.Top, 0, nullptr, DI_NORMAL);
}

void TSystemMenuSubItemControl::DoubleClick() {
  TgxBarSubItemControl::DoubleClick();
  // Read before Deactivate, so that nothing after the closing depends on this control or its link.
  HWND child = GetChild();
  Deactivate(true);
  if (child == nullptr) return;
  // FALSE asks for the command id and not the position; -1 means that the menu has no default
  // entry.
  const UINT command = GetMenuDefaultItem(GetSystemMenu(child, FALSE), FALSE, 0);
  if (command != static_cast<UINT>(-1)) SendMessageA(child, WM_SYSCOMMAND, command, 0);
}
