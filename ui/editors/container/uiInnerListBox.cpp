/*
 * Keeps a native list box in step with the container around it. Keys and shortcuts go to the
 * container before the list box acts on them, while mouse presses, moves and clicks reach it after
 * the list box, with positions moved into its coordinates. WndProc watches the messages that can
 * change the native scroll bars and calls UpdateScrollBars, which lays two library bars over them;
 * scrolling those bars leads back through HorzBarScroll and VertBarScroll to the native list.
 * FMirrorCalculating, FMirrorLockCount and FRedrawLocked keep these updates from nesting or
 * running while redraw is off.
 */
#include "uiInnerListBox.h"

#include "Menus.h"
#include "platform/rtl/ScopeExit.h"
#include "uiEditorsSeams.h"

namespace {

// Messages after which the mirror bars follow the native ones.
bool changesNativeBars(const TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETREDRAW: return Message.WParam != 0;
    case WM_WINDOWPOSCHANGED: case WM_HSCROLL: case WM_VSCROLL: case LB_ADDSTRING: case LB_INSERTSTRING:
    case LB_DELETESTRING: case LB_RESETCONTENT: case LB_SETCURSEL: case LB_SETHORIZONTALEXTENT:
    case LB_SETTOPINDEX: case LB_SETCARETINDEX: case WM_MOUSEWHEEL: case CM_WININICHANGE:
      return true;
  }
  return false;
}

}  // namespace

TuiCustomInnerListBox::TuiCustomInnerListBox(TComponent* AOwner) : TListBox(AOwner) {
  FAutoCompleteDelay = 500;
  FListCanvas = std::make_unique<TuiCanvas>(GetCanvas());
  // The look and feel has to exist before CreateScrollBars, which makes it the master of both
  // bars.
  FListLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FListLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) { InvalidateIfHandle(); };
  CreateScrollBars();
  SetBorderStyle(bsNone);
  FControlStyle.Exclude(csOpaque);
  FControlStyle.Include(csDoubleClicks);
  SetParentColor(false);
  SetParentFont(true);
}

TuiCustomInnerListBox::~TuiCustomInnerListBox() {
  // The bars are freed with the list box even when they sit in its parent:
  // their scroll events lead back here.
  for (TuiScrollBar** bar : {&FHorzBar, &FVertBar}) {
    if (*bar == nullptr) continue;
    // The field is cleared and the notification removed before the bar is freed, so nothing
    // reaches a half-destroyed bar through this object. OnScroll captures this list box and is cut
    // for the same reason.
    TuiScrollBar* b = *bar;
    *bar = nullptr;
    b->RemoveFreeNotification(this);
    b->OnScroll = nullptr;
    FreeObject(b);
  }
  // The bars are gone by now, so no bar is left with a destroyed master. The change handler goes
  // first because it would call back into this list box.
  if (FListLookAndFeel) FListLookAndFeel->OnChangeNotify = nullptr;
  FListLookAndFeel.reset();
  FListCanvas.reset();
}

void TuiCustomInnerListBox::CreateScrollBars() {
  auto make = [this](TScrollBarKind Kind) {
    // The bar has no owner, so the list box frees it itself. A parent that is destroyed earlier
    // takes its child controls with it; the free notification then lets Notification clear the
    // field, and the destructor skips it.
    auto* bar = new TuiScrollBar(nullptr);
    bar->FreeNotification(this);
    bar->SetKind(Kind);
    if (Kind == sbHorizontal)
      bar->OnScroll = [this](TObject* s, TScrollCode c, Integer& p) { HorzBarScroll(s, c, p); };
    else
      bar->OnScroll = [this](TObject* s, TScrollCode c, Integer& p) { VertBarScroll(s, c, p); };
    bar->SetSmallChange(1);
    bar->SetVisible(false);
    bar->GetLookAndFeel()->SetMasterLookAndFeel(FListLookAndFeel.get());
    return bar;
  };
  FHorzBar = make(sbHorizontal);
  FVertBar = make(sbVertical);
}

void TuiCustomInnerListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TListBox::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FHorzBar) FHorzBar = nullptr;
  if (AComponent == FVertBar) FVertBar = nullptr;
}

void TuiCustomInnerListBox::InvalidateIfHandle() {
  if (HandleAllocated()) Invalidate();
}

TPopupMenu* TuiCustomInnerListBox::GetPopupMenu() {
  if (Container())
    if (TPopupMenu* menu = Container()->GetPopupMenu()) return menu;
  return TListBox::GetPopupMenu();
}

// ---------------------------------------------------------------- events to the container first

void TuiCustomInnerListBox::KeyDown(Word& Key, TShiftState Shift) {
  // The container can consume the key by setting it to 0; the list box then never handles it.
  if (Container()) Container()->KeyDown(Key, Shift);
  if (Key != 0) TListBox::KeyDown(Key, Shift);
}

void TuiCustomInnerListBox::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_TAB) Key = 0;
  if (Container()) Container()->KeyUp(Key, Shift);
  if (Key != 0) TListBox::KeyUp(Key, Shift);
}

void TuiCustomInnerListBox::KeyPress(char& Key) {
  // A tab character is dropped for both sides. Return is different: the container still receives
  // it, and only afterwards is it cleared, so neither OnKeyPress nor the letter search sees it
  // from here.
  if (Key == '\t') Key = 0;
  if (Key != 0 && Container()) Container()->KeyPress(Key);
  if (Key == '\r') Key = 0;
  if (Key == 0) return;
  if (OnKeyPress) OnKeyPress(this, Key);
  HandleKeyPressSearch(Key);
}

void TuiCustomInnerListBox::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TListBox::MouseDown(Button, Shift, X, Y);
  if (Container() == nullptr) return;
  // The flag is up only while the container's MouseDown runs, which lets it tell a press passed on
  // by the list from one of its own. The scope exit lowers it even after an exception and keeps
  // its own pointer, since Container() turns null once destruction begins.
  Container()->SetInnerMouseDown(true);
  TScopeExit reset([container = Container()] { container->SetInnerMouseDown(false); });
  // Left and Top turn list coordinates into the container's: with the list at Left 2, a press at X
  // 10 arrives as 12.
  Container()->MouseDown(Button, Shift, X + GetLeft(), Y + GetTop());
}

void TuiCustomInnerListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TListBox::MouseMove(Shift, X, Y);
  if (Container()) Container()->MouseMove(Shift, X + GetLeft(), Y + GetTop());
}

void TuiCustomInnerListBox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TListBox::MouseUp(Button, Shift, X, Y);
  if (Container()) Container()->MouseUp(Button, Shift, X + GetLeft(), Y + GetTop());
}

void TuiCustomInnerListBox::Click() {
  TListBox::Click();
  if (FVertBar && FVertBar->GetVisible()) {
    // Selecting an item can scroll the list, so the mirror bar is moved to the new top item. An
    // index outside the bar's range is left out.
    const Integer top = GetTopIndex();
    if (top >= FVertBar->GetMin() && top <= FVertBar->GetMax()) FVertBar->SetPosition(top);
  }
  if (Container()) Container()->Click();
}

void TuiCustomInnerListBox::DblClick() {
  TListBox::DblClick();
  if (Container()) Container()->DblClick();
}

void TuiCustomInnerListBox::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  if (Container())
    Container()->DragOver(Source, X + GetLeft(), Y + GetTop(), State, Accept);
  else
    Accept = false;
}

void TuiCustomInnerListBox::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (Container()) Container()->DragDrop(Source, X + GetLeft(), Y + GetTop());
}

bool TuiCustomInnerListBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (Container() && Container()->DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  return TListBox::DoMouseWheel(Shift, WheelDelta, MousePos);
}

void TuiCustomInnerListBox::MouseLeaveFrom(TControl*) {
  if (Container()) Container()->UpdateMouseState(true);
}

// ---------------------------------------------------------------- typed-letter search

Integer TuiCustomInnerListBox::FindListItem(const String& Text) {
  if (IsVirtualStyle()) return DoFindData(Text);
  if (!HandleAllocated()) return -1;
  // Start index -1 makes the native search begin at the first item. It matches prefixes without
  // regard to case.
  LRESULT r = SendMessageA(GetHandle(), LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Text.c_str()));
  return r == LB_ERR ? -1 : static_cast<Integer>(r);
}

void TuiCustomInnerListBox::HandleKeyPressSearch(char& Key) {
  if (!GetAutoComplete()) return;
  const Cardinal now = EditorsSeams().TickCount();
  // Unsigned subtraction survives the wrap of the tick counter: with a last key at 4294967200 and
  // now at 100 the gap is 196, so the text is kept. A gap of exactly the delay already starts a
  // new search.
  if (now - FLastKeyTime >= FAutoCompleteDelay) FSearchText.clear();
  FLastKeyTime = now;
  const auto uch = static_cast<unsigned char>(Key);
  if (Key == '\b') {
    if (!FSearchText.empty()) {
      // A trailing byte goes together with its lead byte.
      size_t i = 0, last = 0;
      // The walk starts at the front because a trailing byte can have a value that also counts as
      // a lead byte, so looking back from the end would be ambiguous. For a two-byte character
      // followed by "a", last goes 0, then 2, and only "a" is erased.
      while (i < FSearchText.size()) {
        last = i;
        i += IsDBCSLeadByte(static_cast<BYTE>(FSearchText[i])) && i + 1 < FSearchText.size() ? 2 : 1;
      }
      FSearchText.erase(last);
    }
  } else if (!IsDBCSLeadByte(uch)) {
    FSearchText += Key;
  } else {
    // A double-byte character arrives as two WM_CHAR messages. The second is taken from the queue
    // at once so that the search text never ends in half a character; if none is waiting, the lead
    // byte is dropped too.
    MSG msg;
    if (HandleAllocated() && PeekMessageA(&msg, GetHandle(), WM_CHAR, WM_CHAR, PM_REMOVE)) {
      FSearchText += Key;
      FSearchText += static_cast<char>(msg.wParam);
    }
    Key = 0;
  }
  // Reached when backspace has removed the last character, or when nothing was typed before it:
  // the selection returns to the first item.
  if (FSearchText.empty()) {
    SetItemIndex(0);
    Click();
  } else {
    const Integer index = FindListItem(FSearchText);
    if (index >= 0) {
      // In a multi-select list the old selection is cleared first, so the found item ends up as
      // the only selected one.
      if (GetMultiSelect() && HandleAllocated()) {
        ClearSelection();
        SendMessageA(GetHandle(), LB_SELITEMRANGE, TRUE, MAKELPARAM(index, index));
      }
      SetItemIndex(index);
      Click();
    }
  }
  // The letter is marked as used whether or not an item matched. Backspace, Return and code 27
  // stay available to the code that called.
  if (Key != '\b' && Key != '\r' && Key != 27) Key = 0;
}

// ---------------------------------------------------------------- mirror scroll bars

void TuiCustomInnerListBox::UpdateMirrorBar(TuiScrollBar* Bar, TScrollBarKind Kind) {
  if (Bar == nullptr) return;
  SCROLLBARINFO info{};
  TWinControl* parent = GetParent();
  if (parent != nullptr && HandleAllocated() && parent->HandleAllocated() &&
      QueryScrollBarInfo(GetHandle(), Kind == sbHorizontal ? OBJID_HSCROLL : OBJID_VSCROLL, info) &&
      (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) == 0) {
    // Native bar positions come in screen coordinates, but the mirror bar is a child of the list's
    // parent, so they are converted to that parent's client area.
    const TPoint tl = parent->ScreenToClient(TPoint{info.rcScrollBar.left, info.rcScrollBar.top});
    const TRect r = Bounds(tl.X, tl.Y, info.rcScrollBar.right - info.rcScrollBar.left,
                           info.rcScrollBar.bottom - info.rcScrollBar.top);
    // A rectangle that starts left of or above the parent, is empty, or is larger than the list
    // box is not usable, and the bar stays hidden.
    const bool shown = r.Left >= 0 && r.Top >= 0 && r.Width() <= GetWidth() && r.Height() <= GetHeight() &&
                       r.Width() > 0 && r.Height() > 0;
    {
      // Changing the parent can send messages that lead back to UpdateScrollBars; the count makes
      // such calls return at once, and the scope exit restores it if SetParent throws.
      ++FMirrorLockCount;
      TScopeExit unlock([this] { --FMirrorLockCount; });
      if (Bar->GetParent() != parent) Bar->SetParent(parent);
    }
    Bar->SetEnabled((info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0 && parent->GetEnabled());
    Bar->SetBoundsRect(r);
    Bar->SetCtl3D(false);
    Bar->SetVisible(shown);
    if (shown) Bar->BringToFront();
  } else {
    Bar->SetBounds(0, 0, 0, 0);
    Bar->SetVisible(false);
  }
  // Range and position matter only for a bar on show. The handle is checked again because the
  // calls above may have changed the window.
  if (!Bar->GetVisible() || !HandleAllocated()) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(GetHandle(), Kind == sbHorizontal ? SB_HORZ : SB_VERT, &si)) return;
  Integer page = static_cast<Integer>(si.nPage);
  // Limits are put in order before they are used, since std::clamp needs its lower bound not to
  // exceed the upper. With nMin 0, nMax 0 and nPage 10, page becomes 0 and the bar gets the range
  // 0 to 0 at position 0.
  if (page > si.nMax) page = si.nMax;
  const Integer max = std::max(si.nMax, si.nMin);
  Bar->ApplyScrollRange(si.nMin, max, true, std::max(page, 0), std::clamp(si.nPos, si.nMin, max));
}

void TuiCustomInnerListBox::UpdateScrollBars() {
  if (IsDestroying() || FMirrorLockCount > 0 || !HasGetScrollBarInfo() || FRedrawLocked) return;
  // Moving the bars can make the list recalculate its frame and come back here through
  // WM_NCCALCSIZE, so a nested call ends at once.
  if (FMirrorCalculating) return;
  FMirrorCalculating = true;
  TScopeExit calculated([this] { FMirrorCalculating = false; });
  UpdateMirrorBar(FHorzBar, sbHorizontal);
  UpdateMirrorBar(FVertBar, sbVertical);
}

void TuiCustomInnerListBox::HorzBarScroll(TObject*, TScrollCode Code, Integer& Position) {
  if (FHorzBar == nullptr || !FHorzBar->HandleAllocated() || !HandleAllocated()) return;
  // The message goes straight to the native window procedure, past WndProc, so it does not set off
  // another update of the mirror bars. Position is then read back, because the list decides how
  // far it really scrolled.
  CallWindowProcA(FDefWndProc, GetHandle(), WM_HSCROLL, MAKEWPARAM(Code, Position),
                  reinterpret_cast<LPARAM>(FHorzBar->GetHandle()));
  Position = GetScrollPos(GetHandle(), SB_HORZ);
}

void TuiCustomInnerListBox::VertBarScroll(TObject*, TScrollCode Code, Integer& Position) {
  if (FVertBar == nullptr || !FVertBar->HandleAllocated() || !HandleAllocated()) return;
  switch (Code) {
    case scLineUp:
    case scLineDown:
      SetTopIndex(Position);
      break;
    case scPosition:
    case scTrack:
      // The top item is set directly because a scroll message carries only 16 bits of thumb
      // position. The list may stop earlier than asked: with 100 items and 10 in view, a request
      // for 95 ends at 90, and the position read back puts the thumb there.
      SetTopIndex(Position);
      Position = GetScrollPos(GetHandle(), SB_VERT);
      break;
    default:
      CallWindowProcA(FDefWndProc, GetHandle(), WM_VSCROLL, MAKEWPARAM(Code, Position),
                      reinterpret_cast<LPARAM>(FVertBar->GetHandle()));
      Position = GetScrollPos(GetHandle(), SB_VERT);
      break;
  }
}

bool TuiCustomInnerListBox::BothBarsVisible() const {
  return FHorzBar && FVertBar && FHorzBar->GetVisible() && FVertBar->GetVisible() && HasGetScrollBarInfo();
}

TRect TuiCustomInnerListBox::GetSizeGripRect() {
  if (!BothBarsVisible() || GetParent() == nullptr || !HandleAllocated()) return TRect{};
  // The bars are placed in the parent's coordinates, so the corner goes through the screen to
  // reach window coordinates. With the window at screen 100,200, the corner at 283,383 and bars 17
  // thick, the result is 183,183,200,200.
  const TPoint screen = GetParent()->ClientToScreen(TPoint{FVertBar->GetLeft(), FHorzBar->GetTop()});
  RECT wr;
  GetWindowRect(GetHandle(), &wr);
  return Bounds(screen.X - wr.left, screen.Y - wr.top, FVertBar->GetWidth(), FHorzBar->GetHeight());
}

void TuiCustomInnerListBox::PaintSizeGrip() {
  if (Container()) FillContainerSizeGrip(Container(), GetSizeGripRect());
}

// ---------------------------------------------------------------- messages

void TuiCustomInnerListBox::DefaultHandler(TMessage& Message) {
  if (Container() && Container()->HandleInnerMessage(Message)) return;
  TListBox::DefaultHandler(Message);
}

void TuiCustomInnerListBox::DestroyWindowHandle() {
  // The redraw lock belongs to the window that is going away; kept, it would block the bars of the
  // next window.
  FRedrawLocked = false;
  TListBox::DestroyWindowHandle();
}

void TuiCustomInnerListBox::CNDrawItem(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  const TOwnerDrawState state = TOwnerDrawState::FromBits(LOWORD(dis->itemState));
  TCanvas* canvas = GetCanvas();
  static_cast<TControlCanvas*>(canvas)->PaintOn(dis->hDC, GetFont(), GetColor(), [&] {
    TRect r;
    *AsRECT(&r) = dis->rcItem;
    // Highlight colours are set before DrawItem so that drawing code starts from them.
    if (state.Contains(odSelected)) {
      canvas->GetBrush()->SetColor(clHighlight);
      canvas->GetFont()->SetColor(clHighlightText);
    }
    // An item number of -1 is how Windows asks for an empty list to be drawn: there is no item, so
    // only the background is filled.
    if (static_cast<Integer>(dis->itemID) < 0)
      canvas->FillRect(r);
    else
      DrawItem(static_cast<Integer>(dis->itemID), r, state);
    if (state.Contains(odFocused) && UsesDefaultDrawing()) DrawFocusRect(dis->hDC, &dis->rcItem);
  });
  Message.Result = 1;
}

void TuiCustomInnerListBox::WMLButtonDown(TMessage& Message) {
  const TDragMode mode = GetDragMode();
  // Manual mode keeps the base class from starting its own automatic drag of the list box; the
  // drag is begun on the container instead. The earlier mode returns on every way out.
  FDragMode = dmManual;
  TScopeExit restore([this, mode] { FDragMode = mode; });
  const TShiftState shift = KeysToShiftState(Message.WParam);
  const TPoint p{MessageX(Message), MessageY(Message)};
  // Shift without Ctrl extends a range, so such a press must reach the native list even on a
  // selected item.
  const bool shiftAlone = shift.Contains(ssShift) && !shift.Contains(ssCtrl);
  if (GetMultiSelect() && !shiftAlone) {
    const Integer index = ItemAtPos(p, true);
    if (index >= 0 && GetSelected(index)) {
      // Dragging a selection leaves it as it is.
      Container()->BeginDrag(false);
      return;
    }
  }
  TListBox::WndProc(Message);
  // With Ctrl or Shift in a multi-select list the user is still building the selection, so no drag
  // starts.
  if (!(GetMultiSelect() && (shift.Contains(ssCtrl) || shift.Contains(ssShift)))) Container()->BeginDrag(false);
}

void TuiCustomInnerListBox::WndProc(TMessage& Message) {
  if (Container() && Container()->HandleShortCutMessage(Message)) return;
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      TListBox::WndProc(Message);
      if (Container()) {
        Message.Result |= DLGC_WANTCHARS;
        // Tab is claimed as input unless Ctrl is down, which leaves Ctrl+Tab to dialog navigation.
        // GetKeyState is negative while a key is held.
        if (GetKeyState(VK_CONTROL) >= 0) Message.Result |= DLGC_WANTTAB;
      }
      return;
    case WM_SETFOCUS:
      TListBox::WndProc(Message);
      // WParam names the window that lost the focus. When that is the container itself, focus has
      // only moved inward and no change is reported.
      if (Container() && !Container()->IsBeingDestroyed() && !IsDestroying() &&
          !(Container()->HandleAllocated() &&
            reinterpret_cast<HWND>(Message.WParam) == Container()->GetHandle()))
        Container()->FocusChanged();
      return;
    case WM_KILLFOCUS:
      TListBox::WndProc(Message);
      if (Container() && !Container()->IsBeingDestroyed()) Container()->FocusChanged();
      return;
    case WM_LBUTTONDOWN:
      if (GetDragMode() == dmAutomatic && Container() && !IsDesigning()) {
        WMLButtonDown(Message);
        return;
      }
      break;
    case WM_NCCALCSIZE:
      TListBox::WndProc(Message);
      if (!FMirrorCalculating) UpdateScrollBars();
      return;
    case WM_SETREDRAW:
      TListBox::WndProc(Message);
      // The flag is set after the base class has handled the message, and turning redraw on
      // catches up with bar changes skipped meanwhile.
      FRedrawLocked = Message.WParam == 0;
      if (!FRedrawLocked) UpdateScrollBars();
      return;
    case WM_NCPAINT:
      TListBox::WndProc(Message);
      if (BothBarsVisible()) PaintSizeGrip();
      return;
    case WM_PRINT:
      // The corner is painted here and the non-client flag removed, so the base class does not
      // print the native frame and bars over it.
      if ((Message.LParam & PRF_NONCLIENT) != 0 && BothBarsVisible()) {
        PaintSizeGrip();
        Message.LParam &= ~static_cast<LPARAM>(PRF_NONCLIENT);
      }
      break;
    case WM_PRINTCLIENT:
      TListBox::DefaultHandler(Message);
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      TListBox::WndProc(Message);
      auto* control = reinterpret_cast<TControl*>(Message.LParam);
      if (control == nullptr) control = this;
      if (Message.Msg == CM_MOUSEENTER)
        MouseEnterFrom(control);
      else
        MouseLeaveFrom(control);
      return;
    }
  }
  TListBox::WndProc(Message);
  // The mirror bars move first: the corner lies where they meet.
  if (changesNativeBars(Message)) UpdateScrollBars();
  if (Message.Msg == WM_WINDOWPOSCHANGED && BothBarsVisible() && HandleAllocated()) {
    // Moving or sizing shifts the corner, so a non-client paint is sent for it; the WM_NCPAINT
    // case then fills it. SendMessage returns after that paint, and the region is deleted here.
    const TRect grip = GetSizeGripRect();
    HRGN rgn = CreateRectRgn(grip.Left, grip.Top, grip.Right, grip.Bottom);
    SendMessageA(GetHandle(), WM_NCPAINT, reinterpret_cast<WPARAM>(rgn), 0);
    DeleteObject(rgn);
  }
}
