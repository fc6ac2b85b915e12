/*
 * Holds a menu as a tree of TMenuItem objects and shows it through the Windows popup menu. Popup
 * has Rebuild copy the tree into a fresh system menu, where AppendTo numbers the items without a
 * submenu; the number chosen by the user is then looked up with FindCommand and that item is
 * clicked. Keystrokes do not need the system menu: IsShortCut packs the key and its modifiers into
 * one value and searches the tree for it. Removing an item only detaches it, while Delete and
 * Clear also free items that have no owner component.
 */
#include "Menus.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Bitmap.h"
#include "ImageList.h"
#include "WndAlloc.h"
#include "platform/rtl/Strings.h"

TShortCut ShortCut(Word Key, TShiftState Shift) {
  // A key above 0xFF would spill into the modifier bits, so it gives no shortcut. Ctrl with 'O'
  // (0x4F) gives 0x4000 | 0x4F = 0x404F.
  if (Key & 0xFF00) return 0;
  TShortCut s = Key;
  if (Shift.Contains(ssShift)) s |= scShift;
  if (Shift.Contains(ssCtrl)) s |= scCtrl;
  if (Shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut Value, Word& Key, TShiftState& Shift) {
  Key = Value & 0xFF;
  Shift = TShiftState{};
  if (Value & scShift) Shift.Include(ssShift);
  if (Value & scCtrl) Shift.Include(ssCtrl);
  if (Value & scAlt) Shift.Include(ssAlt);
}

namespace {

// The name of a key in a shortcut's text; empty for a key without one.
String keyName(Word key) {
  String name;
  // The virtual key codes of letters and digits equal their ASCII codes, so the code itself serves
  // as the character.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    name = String(1, static_cast<char>(key));
  } else if (key >= VK_F1 && key <= VK_F24) {
    name = "F" + std::to_string(key - VK_F1 + 1);
  } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    name = "Num " + std::to_string(key - VK_NUMPAD0);
  } else {
    switch (key) {
      case VK_BACK: name = "BkSp"; break;
      case VK_TAB: name = "Tab"; break;
      case VK_RETURN: name = "Enter"; break;
      case VK_ESCAPE: name = "Esc"; break;
      case VK_SPACE: name = "Space"; break;
      case VK_PRIOR: name = "PgUp"; break;
      case VK_NEXT: name = "PgDn"; break;
      case VK_END: name = "End"; break;
      case VK_HOME: name = "Home"; break;
      case VK_LEFT: name = "Left"; break;
      case VK_UP: name = "Up"; break;
      case VK_RIGHT: name = "Right"; break;
      case VK_DOWN: name = "Down"; break;
      case VK_INSERT: name = "Ins"; break;
      case VK_DELETE: name = "Del"; break;
      default: {
        // The key's own name from the keyboard layout.
        const UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
        char buffer[64] = {};
        // GetKeyNameTextA expects the scan code where a key message's LPARAM carries it, from bit
        // 16 up. Without a scan code or a name the result stays empty.
        if (scan != 0 && GetKeyNameTextA(static_cast<LONG>(scan << 16), buffer, sizeof(buffer)) > 0) name = buffer;
      }
    }
  }
  return name;
}

}  // namespace

String ShortCutToText(TShortCut Value) {
  // The key decides first: without a name for it the text is empty even when modifiers are set.
  // The modifiers have a fixed order, so 0x604F gives "Shift+Ctrl+O".
  const String name = keyName(Value & 0xFF);
  if (name.empty()) return String();
  String prefix;
  if (Value & scShift) prefix += "Shift+";
  if (Value & scCtrl) prefix += "Ctrl+";
  if (Value & scAlt) prefix += "Alt+";
  return prefix + name;
}

TShortCut TextToShortCut(const String& Text) {
  String rest = Text;
  TShortCut shift = 0;
  // The modifiers come first in any order, compared without case.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [prefix, bit] : {std::pair<const char*, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl},
                                      {"Alt+", scAlt}}) {
      const size_t n = std::char_traits<char>::length(prefix);
      // Something must remain after the prefix, so "Ctrl+" alone is not stripped. For
      // "ctrl+shift+O" the first pass takes Ctrl, the second takes Shift, and the third finds
      // nothing and leaves "O", giving 0x604F.
      if (rest.size() > n && AnsiCompareText(rest.substr(0, n), prefix) == 0) {
        shift |= bit;
        rest.erase(0, n);
        found = true;
      }
    }
  }
  // An empty rest would otherwise match the first key for which keyName has no name.
  if (rest.empty()) return 0;
  for (Word key = 0x08; key <= 0xFF; ++key)
    if (AnsiCompareText(keyName(key), rest) == 0) return static_cast<TShortCut>(key | shift);
  return 0;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  Clear();
  // Leaving the parent keeps its list from holding a pointer to a destroyed item.
  if (FParent) FParent->Remove(this);
}

TBitmap* TMenuItem::GetBitmap() {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return FBitmap.get();
}

// GetBitmap creates an empty bitmap on demand, so the pointer alone does not show that there is an
// image.
bool TMenuItem::HasBitmap() const { return FBitmap && !FBitmap->GetEmpty(); }

void TMenuItem::Add(TMenuItem* Item) { Insert(GetCount(), Item); }

void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  // An item has at most one parent; to move it, Remove it from the old one first. A null item
  // raises the same exception.
  if (!Item || Item->FParent) throw EInvalidOperation("Menu inserted twice");
  if (Index < 0 || Index > GetCount()) Index = GetCount();
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
}

void TMenuItem::Delete(Integer Index) {
  // An index out of range makes at() throw before anything is changed.
  TMenuItem* item = FItems.at(Index);
  Remove(item);
  if (!item->GetOwner()) FreeObject(item);
}

void TMenuItem::Clear() {
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    // Detaching comes before freeing, so the item's destructor finds no parent and does not reach
    // back into this list.
    Remove(item);
    // Items owned by a form go with the form; the rest belong to the menu.
    if (!item->GetOwner()) FreeObject(item);
  }
}

Integer TMenuItem::IndexOf(TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

void TMenuItem::Click() {
  if (Enabled && OnClick) OnClick(this);
}

void TMenuItem::MeasureItem(TCanvas* ACanvas, Integer& Width, Integer& Height) {
  if (OnMeasureItem) {
    OnMeasureItem(this, ACanvas, Width, Height);
    return;
  }
  if (IsLine()) {
    Height = GetSystemMetrics(SM_CYMENU) / 2;
    Width = 0;
    return;
  }
  // An empty caption is measured as "Qg" so that it still gets the height of a text line. With a
  // 50x16 caption and a 15x15 check mark the item is 50 + 30 = 80 wide and max(20, 15) = 20 high;
  // a 16x24 bitmap makes it 96 by 28.
  TSize ext = ACanvas->TextExtent(Caption.empty() ? String("Qg") : Caption);
  Height = std::max<Integer>(ext.cy + 4, GetSystemMetrics(SM_CYMENUCHECK));
  Width = ext.cx + GetSystemMetrics(SM_CXMENUCHECK) * 2;
  if (HasBitmap()) {
    Height = std::max<Integer>(Height, FBitmap->GetHeight() + 4);
    Width += FBitmap->GetWidth();
  }
}

TMenuItem* TMenuItem::FindShortCut(TShortCut Value) {
  for (TMenuItem* i : FItems) {
    // A hidden item takes its whole subtree out of the search. Disabled items are still found, and
    // the caller has to test for them.
    if (!i->Visible) continue;
    if (i->ShortCut == Value && i->ShortCut != 0) return i;
    if (TMenuItem* f = i->FindShortCut(Value)) return f;
  }
  return nullptr;
}

TMenuItem* TMenuItem::FindCommand(UINT Command) {
  // Zero is the command of items that open a submenu or were never put in a system menu, so it
  // must not match.
  if (FCommand == Command && Command != 0) return this;
  for (TMenuItem* i : FItems)
    if (TMenuItem* f = i->FindCommand(Command)) return f;
  return nullptr;
}

void TMenuItem::AppendTo(HMENU Menu, UINT& NextCommand) {
  for (TMenuItem* i : FItems) {
    if (!i->Visible) continue;
    UINT flags = i->IsLine() ? MF_SEPARATOR : MF_STRING;
    if (!i->Enabled) flags |= MF_GRAYED;
    if (i->Checked) flags |= MF_CHECKED;
    if (i->Break == mbBreak) flags |= MF_MENUBREAK;
    if (i->Break == mbBarBreak) flags |= MF_MENUBARBREAK;
    if (!i->FItems.empty()) {
      HMENU sub = CreatePopupMenu();
      // NextCommand is shared by reference, so numbering continues through the levels: for Open, a
      // submenu holding A and B, then Exit, the commands are Open 1, A 2, B 3 and Exit 4.
      i->AppendTo(sub, NextCommand);
      i->FCommand = 0;
      // With MF_POPUP the submenu handle takes the place of the command, and the submenu is
      // destroyed along with the menu it is attached to.
      AppendMenuA(Menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), i->Caption.c_str());
    } else {
      i->FCommand = NextCommand++;
      AppendMenuA(Menu, flags, i->FCommand, i->Caption.c_str());
    }
    // The default item is set by position, the last one appended, because an item with a submenu
    // has no command to name it by.
    if (i->Default) SetMenuDefaultItem(Menu, GetMenuItemCount(Menu) - 1, TRUE);
  }
}

// The root item only holds the top level and is not shown itself; it has no owner, so the
// destructor frees it.
TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() {
  if (FHandle) DestroyMenu(FHandle);
  FreeObject(FItems);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPopupComponent) FPopupComponent = nullptr;
  if (AComponent == FImages) FImages = nullptr;
}

void TPopupMenu::Rebuild() {
  // A handle taken from GetHandle earlier is no longer valid after this.
  if (FHandle) DestroyMenu(FHandle);
  FHandle = CreatePopupMenu();
  // Commands start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
  UINT next = 1;
  FItems->AppendTo(FHandle, next);
}

HMENU TPopupMenu::GetHandle() {
  if (!FHandle) Rebuild();
  return FHandle;
}

void TPopupMenu::Popup(Integer X, Integer Y) {
  // The handler runs before the rebuild, so items it adds, hides or disables appear that way in
  // this popup.
  if (OnPopup) OnPopup(this);
  Rebuild();
  UINT align = Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
  HWND owner = nullptr;
  // The callback captures owner by reference because the handle is known only once AllocateHWnd
  // has returned.
  owner = AllocateHWnd([&owner](TMessage& M) { M.Result = DefWindowProcA(owner, M.Msg, M.WParam, M.LParam); });
  // Unless its owner window is in the foreground, the menu would not close when the user clicks
  // elsewhere.
  SetForegroundWindow(owner);
  // TPM_RETURNCMD makes the call wait until the menu closes and return the chosen command instead
  // of sending it to the owner as a message.
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(FHandle, align | TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, X, Y, 0, owner, nullptr));
  DeallocateHWnd(owner);
  if (cmd != 0)
    if (TMenuItem* item = FItems->FindCommand(cmd)) item->Click();
}

bool TPopupMenu::IsShortCut(const TMessage& Message) {
  if (Message.Msg != WM_KEYDOWN && Message.Msg != WM_SYSKEYDOWN) return false;
  TShortCut sc = ::ShortCut(static_cast<Word>(Message.WParam), KeyDataToShiftState(Message.LParam));
  if (sc == 0) return false;
  TMenuItem* item = FItems->FindShortCut(sc);
  // A disabled match returns false, so the caller can treat the key as unhandled; no later item
  // with the same shortcut is tried.
  if (!item || !item->Enabled) return false;
  item->Click();
  return true;
}
