/*
 * Gathers small helpers that keep no state between calls, apart from one file-level flag. Border
 * invalidation and border filling share the same split of a frame into four strips. For shadows,
 * UpdateShadowRegion builds a region and passes it straight on to SetWindowRegionIfChanged, which
 * either gives it to the window or deletes it. DisableWindowAndRemember and
 * EnableRememberedWindows work as a pair over a list that the caller keeps.
 */
#include "uiContainerRoutines.h"

#include "Application.h"
#include "ScrollBarInfo.h"
#include "platform/rtl/Strings.h"
#include "gxThemes.h"

namespace {

// No operation of the system sets it.
bool gCancelModeSuppressed = false;

// The four strips between Outer and Inner: left and right full height, top
// and bottom between them.
std::vector<TRect> frameStrips(const TRect& Outer, const TRect& Inner) {
  if (Inner.Width() <= 0 || Inner.Height() <= 0) return {Outer};
  // The strips do not overlap. Outer (0,0,100,50) with Inner (2,2,98,48) gives left (0,0,2,50),
  // right (98,0,100,50), top (2,0,98,2) and bottom (2,48,98,50).
  return {TRect{Outer.Left, Outer.Top, Inner.Left, Outer.Bottom}, TRect{Inner.Right, Outer.Top, Outer.Right, Outer.Bottom},
          TRect{Inner.Left, Outer.Top, Inner.Right, Inner.Top}, TRect{Inner.Left, Inner.Bottom, Inner.Right, Outer.Bottom}};
}

}  // namespace

// Reads the key state as of the last input message this thread took from its queue, not the keys
// as they are at this instant. A failed read gives the empty set.
TShiftState GetKeyboardShiftState() {
  BYTE keys[256];
  TShiftState s;
  if (!GetKeyboardState(keys)) return s;
  // The high bit means the key is down; the low bit is only the toggle state and is ignored.
  if (keys[VK_SHIFT] & 0x80) s.Include(ssShift);
  if (keys[VK_MENU] & 0x80) s.Include(ssAlt);
  if (keys[VK_CONTROL] & 0x80) s.Include(ssCtrl);
  if (keys[VK_LBUTTON] & 0x80) s.Include(ssLeft);
  if (keys[VK_RBUTTON] & 0x80) s.Include(ssRight);
  if (keys[VK_MBUTTON] & 0x80) s.Include(ssMiddle);
  return s;
}

void ReadCursorPosition(TPoint& P) {
  // Starting from zero makes a failed GetCursorPos answer (0,0). The position is in screen
  // coordinates.
  POINT p{0, 0};
  GetCursorPos(&p);
  P = TPoint{p.x, p.y};
}

HWND GetFirstNonChildWindow(HWND Wnd) {
  while (Wnd != nullptr && (GetWindowLongPtrA(Wnd, GWL_STYLE) & WS_CHILD) != 0) Wnd = GetParent(Wnd);
  // Null when Wnd was null or the chain ran out. The climb stops at the first window without
  // WS_CHILD, since GetParent would go on to the owner of a popup.
  return Wnd;
}

bool IsFormActive(TCustomForm* Form) {
  if (Form == nullptr || !Form->HandleAllocated()) return false;
  HWND active = GetActiveWindow();
  if (Form->GetHandle() == active) return true;
  if (Form->GetFormStyle() == fsMDIChild) {
    // An MDI child is itself a child window and so never the active window; the main form must be
    // active first, then the MDI client is asked.
    TCustomForm* main = Application ? Application->GetMainForm() : nullptr;
    if (main == nullptr || !main->HandleAllocated() || main->GetHandle() != active) return false;
    // The MDI client window knows its active child.
    HWND client = GetParent(Form->GetHandle());
    return client != nullptr &&
           reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) == Form->GetHandle();
  }
  // A form embedded in another window counts as active when the window at the top of its chain is.
  return GetFirstNonChildWindow(Form->GetHandle()) == active;
}

bool RemovePendingMessages(HWND Wnd, UINT MsgMin, UINT MsgMax, bool All) {
  bool removed = false;
  MSG msg;
  while (PeekMessageA(&msg, Wnd, MsgMin, MsgMax, PM_REMOVE)) {
    // PeekMessage returns WM_QUIT whatever the filter, and has already removed it here. Without
    // the repost the message loop would miss it; without the break this loop would fetch it again.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    removed = true;
    if (!All) break;
  }
  return removed;
}

void DisableWindowAndRemember(std::vector<HWND>& List, HWND Wnd) {
  // Windows that were already disabled stay off the list, so the later restore does not enable
  // them.
  if (!IsWindowEnabled(Wnd)) return;
  List.push_back(Wnd);
  EnableWindow(Wnd, FALSE);
}

void EnableRememberedWindows(const std::vector<HWND>* List) {
  if (List == nullptr) return;
  for (HWND w : *List)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

bool IsCancelModeSuppressed() { return gCancelModeSuppressed; }

bool EqualStrings(const String& S1, const String& S2, bool CaseSensitive) {
  return CaseSensitive ? AnsiCompareStr(S1, S2) == 0 : AnsiUpperCase(S1) == AnsiUpperCase(S2);
}

bool HasGetScrollBarInfo() { return IsGetScrollBarInfoAvailable(); }

bool QueryScrollBarInfo(HWND Wnd, LONG ObjectId, SCROLLBARINFO& Info) {
  return CallGetScrollBarInfo(Wnd, ObjectId, Info);
}

void RedrawControlBorder(HWND Wnd, const TRect& Outer, const TRect& Inner, bool Erase) {
  for (const TRect& r : frameStrips(Outer, Inner)) InvalidateRect(Wnd, AsRECT(&r), Erase ? TRUE : FALSE);
}

void FillFrameBetween(TuiCanvas* ACanvas, const TRect& Outer, const TRect& Inner, TColor Color) {
  // Equal rectangles have no frame between them. An empty Inner within a real Outer passes this
  // test and fills all of Outer.
  if (Outer.Width() <= 0 || Outer.Height() <= 0 || Outer == Inner) return;
  ACanvas->GetBrush()->SetColor(Color);
  for (const TRect& r : frameStrips(Outer, Inner)) ACanvas->GetCanvas()->FillRect(r);
}

void PaintContainerShadow(TuiCanvas* ACanvas, const TRect& R) {
  ACanvas->GetBrush()->SetColor(clBtnShadow);
  // For R (0,0,100,50) this is (3,50,100,53) and the right strip is (100,3,103,53), which takes
  // the shared corner.
  const TRect bottom{R.Left + 3, R.Bottom, R.Right, R.Bottom + 3};
  ACanvas->GetCanvas()->FillRect(bottom);
  ACanvas->ClipOutRect(bottom);
  const TRect right{R.Right, R.Top + 3, R.Right + 3, R.Bottom + 3};
  ACanvas->GetCanvas()->FillRect(right);
  ACanvas->ClipOutRect(right);
}

HRGN CreateShadowedRegion(HWND, const TRect& R, const TRect& Extension, const TRect& Exclude, bool Shadow,
                          bool NativeBorder) {
  if (!Shadow || NativeBorder) return nullptr;
  HRGN region = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
  HRGN shadow = CreateRectRgn(R.Left + 3 + Extension.Left, R.Top + 3 + Extension.Top, R.Right + 3 - Extension.Right,
                              R.Bottom + 3 - Extension.Bottom);
  CombineRgn(region, region, shadow, RGN_OR);
  DeleteObject(shadow);
  // Cut out last, so the area is missing from both the border rectangle and its shadow.
  if (Exclude.Width() > 0 && Exclude.Height() > 0) {
    HRGN exclude = CreateRectRgn(Exclude.Left, Exclude.Top, Exclude.Right, Exclude.Bottom);
    CombineRgn(region, region, exclude, RGN_DIFF);
    DeleteObject(exclude);
  }
  return region;
}

void SetWindowRegionIfChanged(HWND Wnd, HRGN Region) {
  HRGN current = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn copies into an existing region and returns ERROR when the window has none.
  const bool hasCurrent = GetWindowRgn(Wnd, current) != ERROR;
  bool same;
  if (Region == nullptr)
    same = !hasCurrent;
  else
    same = hasCurrent && EqualRgn(current, Region);
  DeleteObject(current);
  if (same) {
    // This function took ownership, so an unneeded region must be freed here. Skipping
    // SetWindowRgn also saves a repaint.
    if (Region) DeleteObject(Region);
    return;
  }
  SetWindowRgn(Wnd, Region, TRUE);  // the window owns the region from here on
}

void UpdateShadowRegion(HWND Wnd, const TRect& R, const TRect& Extension, const TRect& Exclude, bool Shadow,
                        bool NativeBorder) {
  SetWindowRegionIfChanged(Wnd, CreateShadowedRegion(Wnd, R, Extension, Exclude, Shadow, NativeBorder));
}

Integer GetBorderWidthOf(TuiContainerBorderStyle BorderStyle) {
  switch (BorderStyle) {
    case cbsNone: return 0;
    case cbsThick:
    case cbsFlat:
    case cbs3D: return 2;
    default: return 1;
  }
}

Integer GetContainerBorderWidth(TuiContainerBorderStyle BorderStyle, const TuiCustomLookAndFeelPainter* SkinPainter) {
  if (SkinPainter == nullptr) return GetBorderWidthOf(BorderStyle);
  if (BorderStyle == cbsNone) return 0;
  // With a skin painter cbsFlat and cbs3D shrink from 2 to 1; only cbsThick keeps 2.
  return BorderStyle == cbsThick ? 2 : 1;
}

// Moves in only the sides not in Edges: (0,0,100,50) with Width 2 and just bLeft and bTop becomes
// (0,0,98,48).
void DeflateMissingEdges(TRect& R, Integer Width, TuiBorders Edges) {
  if (!Edges.Contains(bLeft)) R.Left += Width;
  if (!Edges.Contains(bTop)) R.Top += Width;
  if (!Edges.Contains(bRight)) R.Right -= Width;
  if (!Edges.Contains(bBottom)) R.Bottom -= Width;
}

bool CanUseTheme(bool NativeStyle, Integer ThemedObjectKind) {
  // The range is checked before the cast, so GetThemeForKind only sees kinds within the
  // enumeration's count.
  return NativeStyle && ThemedObjectKind >= 0 && ThemedObjectKind < gxThemeKindCount &&
         GetThemeForKind(static_cast<TgxThemeKind>(ThemedObjectKind)) != nullptr;
}

void GetLocalBounds(TControl* Control, TRect& R) { R = TRect{0, 0, Control->GetWidth(), Control->GetHeight()}; }
