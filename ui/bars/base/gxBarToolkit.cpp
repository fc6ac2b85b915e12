/*
 * Helpers shared by menus and bars: drawn cursors and glyphs, window and form lookup, key and
 * accelerator parsing, message pumping, GDI and theme drawing, and directional search among
 * rectangles. Most functions are stateless; the exceptions read gToolkit, which holds the checker
 * brush, the screen colour depth and the user32 entries looked up at run time. The first
 * InitializeBarToolkit fills that state, RefreshBarToolkitColors renews the brush and the depth,
 * and the last matching FinalizeBarToolkit releases the brush. Two forced values can override the
 * depth and hide the layered-window entry. Nothing here takes a lock, so the state belongs to one
 * thread.
 */
#include "gxBarToolkit.h"

#include <mmsystem.h>
#include <vssym32.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Application.h"
#include "SystemSeams.h"
#include "SystemSeams.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "gxThemes.h"
#include "uiContainerPopups.h"
#include "uiContainerRoutines.h"
#include "uiWindowUtils.h"

namespace {

// Process-wide state. Users counts the InitializeBarToolkit calls not yet undone; Finalizing keeps
// the brush from being created again after the last user has gone.
struct TToolkitState {
  Integer Users = 0;
  bool Finalizing = false;
  Integer ScreenBitsPerPixel = 32;
  HBRUSH CheckerBrush = nullptr;
  TUpdateLayeredWindow UpdateLayeredWindow = nullptr;
  TAnimateWindow AnimateWindow = nullptr;
  TSetLayeredWindowAttributes SetLayeredWindowAttributes = nullptr;
};
TToolkitState gToolkit;

// Indexed by TgxBarMenuSoundKind, so the order must follow that enum.
constexpr const char* kMenuSoundNames[] = {"", "MenuPopup", "MenuCommand"};

// Deletes the old brush first, so a handle obtained earlier from GetCheckerBrush is dead after
// this call. While finalizing it stops there and leaves the variable null.
void rebuildCheckerBrush() {
  FreeGDIObjectVar(gToolkit.CheckerBrush);
  if (gToolkit.Finalizing) return;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen, not with the new memory DC: that DC starts with a monochrome
  // bitmap, and a bitmap compatible with it would lose both colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Pixels whose x and y have the same parity get the face colour, the others the highlight, so
  // (0,0) and (1,1) are face and (1,0) is highlight.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, (x % 2) == (y % 2) ? face : light);
  // The bitmap has to leave the DC before a brush is made from it. CreatePatternBrush takes its
  // own copy, which is why the bitmap can be deleted right after.
  SelectObject(dc, old);
  DeleteDC(dc);
  gToolkit.CheckerBrush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
}

// Looks the function up at run time, so the program still starts where user32 lacks it. The result
// is then null, and callers have to test for that.
template <typename T>
T user32Entry(const char* Name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), Name)));
}

// A cursor resource of the program wins; without one the cursor is drawn in code. If that fails as
// well, the entry in Screen stays as it was.
void loadCursor(TCursor Index, const char* Name) {
  if (Screen == nullptr) return;
  HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), Name);
  if (cursor == nullptr) cursor = CreateBarCursor(Index);
  if (cursor != nullptr) Screen->SetCursors(Index, cursor);
}

// The arrow of the drag cursors: 1 black, 2 white outline, 0 clear.
Integer arrowPixel(Integer X, Integer Y) {
  // Column 0, the slanted right side, column 9 and row 16 form the black edge, and what lies
  // between is 2. Row 4, for instance, reaches to column 4 / 2 + 5 = 7: black at 0 and 7, white
  // from 1 to 6. From row 8 on the right side stays at column 9.
  if (Y > 16 || X > Y / 2 + 5 || X > 9) return 0;
  if (X == 0 || X == Y / 2 + 5 || Y == 16 || X == 9) return 1;
  return X <= Y / 2 + 4 && Y < 16 ? 2 : 0;
}

// Gives 0, 1 or 2 with the same meaning as arrowPixel. Shapes are tested in turn and the first
// that claims the pixel wins, so the order of the tests is the stacking order.
Integer cursorPixel(TCursor Index, Integer X, Integer Y) {
  // Bounds are inclusive: 1 on the border, 2 inside, 0 outside.
  const auto box = [&](Integer L, Integer T, Integer R, Integer B) {
    if (X < L || X > R || Y < T || Y > B) return 0;
    return X == L || X == R || Y == T || Y == B ? 1 : 2;
  };
  switch (Index) {
    case crgxBarEditSizing: {
      // A horizontal double arrow with a bar in the middle.
      if (X == 15 && Y >= 8 && Y <= 24) return 1;
      if (Y == 16 && X >= 4 && X <= 26) return 1;
      // Distance from the middle row. The two heads open by one column per row: at row 14, d is 2
      // and the pixels are columns 6 and 24.
      const Integer d = Y > 16 ? Y - 16 : 16 - Y;
      if (d <= 4 && (X == 4 + d || X == 26 - d)) return 1;
      return 0;
    }
    case crgxBarDragNoDrop: {
      // A ring around (20,22) between radius 5 and 7, compared by squares (25 to 49) to avoid a
      // root, crossed by a diagonal two pixels wide. It is tested before the arrow and so lies
      // over it.
      const Integer dx = X - 20, dy = Y - 22, r = dx * dx + dy * dy;
      if (r <= 49 && r >= 25) return 1;
      if (r < 25 && (dx == dy || dx == dy + 1)) return 1;
      if (Integer a = arrowPixel(X, Y)) return a;
      return 0;
    }
    default: {
      if (Integer a = arrowPixel(X, Y)) return a;
      // This box is tested before the smaller one below, so where they overlap, columns 20 to 22
      // and rows 24 to 26, the first box shows.
      if (Integer b = box(10, 18, 22, 26)) return b;
      if (Index == crgxBarDragCopy) {
        // A plus in a small box.
        if (Integer c = box(20, 24, 28, 31)) {
          if ((X == 24 && Y >= 26 && Y <= 29) || (Y == 27 && X >= 22 && X <= 26)) return 1;
          return c;
        }
      }
      return 0;
    }
  }
}

// Tells whether a pixel of the 9 by 9 cell is black. The close cross is two diagonals, each two
// pixels wide: row 0 sets columns 0, 1, 6 and 7, and row 3 only 3 and 4, where they meet.
bool glyphPixel(TgxBarSystemGlyph Glyph, Integer X, Integer Y) {
  switch (Glyph) {
    case sgClose: return X < 8 && Y < 7 && (X == Y || X == Y + 1 || X == 7 - Y || X == 6 - Y);
    case sgMinimize: return Y >= 5 && Y <= 6 && X < 6;
    case sgMaximize: return X < 9 && Y < 9 && (X == 0 || X == 8 || Y <= 1 || Y == 8);
    case sgRestore: {
      // The front window covers the back one.
      if (X < 6 && Y >= 3 && Y < 9) return X == 0 || X == 5 || Y <= 4 || Y == 8;
      return X >= 2 && X < 8 && Y < 6 && (X == 2 || X == 7 || Y <= 1 || Y == 5);
    }
  }
  return false;
}

// Leaves out the division by two, so odd sizes lose no half pixel. Both points of a comparison are
// doubled alike, which leaves the angle between them unchanged.
TPoint centreOf(const TRect& R) { return TPoint{R.Left + R.Right, R.Top + R.Bottom}; }

}  // namespace

// ---------------------------------------------------------------- unit objects

void RefreshBarToolkitColors() {
  // Has to run again after a change of system colours or display mode, since both the depth and
  // the brush are snapshots.
  HDC dc = GetDC(nullptr);
  gToolkit.ScreenBitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  rebuildCheckerBrush();
}

namespace {
// Empty means that the real value counts. A forced depth replaces the measured one in
// GetScreenBitsPerPixel.
std::optional<Integer> gForcedBitsPerPixel;
std::optional<bool> gForcedLayered;
}  // namespace

Integer GetScreenBitsPerPixel() { return gForcedBitsPerPixel.value_or(gToolkit.ScreenBitsPerPixel); }
void ForceBarScreenBitsPerPixel(std::optional<Integer> Value) { gForcedBitsPerPixel = Value; }
void ForceBarLayeredWindows(std::optional<bool> Available) { gForcedLayered = Available; }

// Creates the brush on first use if need be. The toolkit keeps ownership: use the handle at once
// and do not delete or store it. The result is null while finalizing.
HBRUSH GetCheckerBrush() {
  if (gToolkit.CheckerBrush == nullptr && !gToolkit.Finalizing) rebuildCheckerBrush();
  return gToolkit.CheckerBrush;
}

bool GetMenuSoundsEnabled() { return true; }
bool GetFadedGlyphsEnabled() { return true; }
TUpdateLayeredWindow GetUpdateLayeredWindowProc() {
  // Only a forced false has an effect. An empty value or true returns whatever was looked up,
  // which may itself be null.
  return gForcedLayered == false ? nullptr : gToolkit.UpdateLayeredWindow;
}
TAnimateWindow GetAnimateWindowProc() { return gToolkit.AnimateWindow; }
TSetLayeredWindowAttributes GetSetLayeredWindowAttributesProc() { return gToolkit.SetLayeredWindowAttributes; }

// Counts its callers; only the first one does the work, and each call needs its own
// FinalizeBarToolkit.
void InitializeBarToolkit() {
  if (gToolkit.Users++ > 0) return;
  // Must be cleared before RefreshBarToolkitColors, or a second start after a full shutdown would
  // get no brush.
  gToolkit.Finalizing = false;
  gToolkit.UpdateLayeredWindow = user32Entry<TUpdateLayeredWindow>("UpdateLayeredWindow");
  gToolkit.AnimateWindow = user32Entry<TAnimateWindow>("AnimateWindow");
  gToolkit.SetLayeredWindowAttributes = user32Entry<TSetLayeredWindowAttributes>("SetLayeredWindowAttributes");
  loadCursor(crgxBarDrag, "GXBARDRAGCURSOR");
  loadCursor(crgxBarDragCopy, "GXBARDRAGCOPYCURSOR");
  loadCursor(crgxBarDragNoDrop, "GXBARDRAGNODROPCURSOR");
  loadCursor(crgxBarEditSizing, "GXBAREDITSIZINGCURSOR");
  RefreshBarToolkitColors();
}

void FinalizeBarToolkit() {
  // With two users the first call lowers the count to 1 and returns, and the second reaches 0 and
  // cleans up. Surplus calls are ignored and cannot push the count below zero.
  if (gToolkit.Users <= 0 || --gToolkit.Users > 0) return;
  gToolkit.Finalizing = true;
  FreeGDIObjectVar(gToolkit.CheckerBrush);
}

bool IsBarToolkitFinalizing() { return gToolkit.Finalizing; }

// Draws the 32 by 32 picture into the top left of a cursor of the system size. On larger cursors
// the rest stays transparent; a system size below 32 gives null.
HCURSOR CreateBarCursor(TCursor Index) {
  const Integer w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
  if (w < 32 || h < 32) return nullptr;
  // One bit per pixel, w / 8 bytes per row. AND 1 with XOR 0 leaves the screen as it is, so the
  // masks start out fully transparent.
  std::vector<BYTE> andMask(static_cast<size_t>(w / 8 * h), 0xFF), xorMask(static_cast<size_t>(w / 8 * h), 0);
  for (Integer y = 0; y < 32; ++y)
    for (Integer x = 0; x < 32; ++x) {
      const Integer p = cursorPixel(Index, x, y);
      if (p == 0) continue;
      // With w = 32, pixel (10,2) lies in byte 2 * 4 + 1 = 9, bit 0x80 >> 2 = 0x20. Clearing the
      // AND bit alone gives black; setting the XOR bit too gives white.
      const size_t at = static_cast<size_t>(y * (w / 8) + x / 8);
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      andMask[at] &= static_cast<BYTE>(~bit);
      if (p == 2) xorMask[at] |= bit;
    }
  return CreateCursor(GetModuleHandleA(nullptr), 0, 0, w, h, andMask.data(), xorMask.data());
}

// Takes the bitmap from the program's resources, or draws it black on white from glyphPixel. The
// caller owns the returned object.
TBitmap* CreateBarSystemGlyph(TgxBarSystemGlyph Glyph) {
  // Indexed by the enum value, so the names must stay in the order of TgxBarSystemGlyph.
  static constexpr const char* kNames[] = {"GXBARCLOSE", "GXBARRESTORE", "GXBARMAXIMIZE", "GXBARMINIMIZE"};
  auto* bitmap = new TBitmap;
  if (HANDLE image = LoadImageA(GetModuleHandleA(nullptr), kNames[Glyph], IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)) {
    bitmap->SetHandle(static_cast<HBITMAP>(image));
    return bitmap;
  }
  bitmap->SetWidth(9);
  bitmap->SetHeight(9);
  TCanvas* c = bitmap->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, 9, 9});
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 9; ++x)
      if (glyphPixel(Glyph, x, y)) c->SetPixels(x, y, clBlack);
  return bitmap;
}

// ---------------------------------------------------------------- windows and forms

TWinControl* FindProgramControl(HWND Wnd) {
  // Starts with Wnd itself. For a popup GetParent returns the owner, so the walk also passes from
  // a popup to the window that owns it.
  for (HWND w = Wnd; w != nullptr; w = GetParent(w))
    if (TWinControl* c = TWinControl::FindControl(w)) return c;
  return nullptr;
}

// Unlike FindProgramControl this starts above Wnd and climbs only while the window has the child
// style, so it does not cross from a popup to its owner.
TWinControl* FindProgramParent(HWND Wnd) {
  for (HWND w = Wnd; w != nullptr && IsChildStyleWindow(w);) {
    w = GetParent(w);
    if (w == nullptr) break;
    if (TWinControl* c = TWinControl::FindControl(w)) return c;
  }
  return nullptr;
}

TWinControl* GetWindowedOwner(TComponent* Component) {
  // The component itself is tested first, so a windowed component is its own result.
  for (TComponent* c = Component; c != nullptr; c = c->GetOwner())
    if (auto* w = dynamic_cast<TWinControl*>(c)) return w;
  return nullptr;
}

// Compares real windows if both sides have a handle, and that answer is final. Otherwise it
// follows the parent chain of the controls. A null argument gives false.
bool IsControlInside(TWinControl* Container, TControl* Control) {
  if (Container == nullptr || Control == nullptr) return false;
  TWinControl* windowed = dynamic_cast<TWinControl*>(Control);
  // A control without a window of its own is represented by its parent's window.
  if (windowed == nullptr) windowed = Control->GetParent();
  if (windowed != nullptr && Container->HandleAllocated() && windowed->HandleAllocated())
    return IsSelfOrChild(Container->GetHandle(), windowed->GetHandle());
  for (TControl* c = Control; c != nullptr; c = c->GetParent())
    if (c == Container) return true;
  return false;
}

// Returns null if this thread has no active window or that window counts as disabled. For an MDI
// frame the active child form is preferred.
TCustomForm* GetActiveProgramForm() {
  HWND active = GetActiveWindow();
  if (active == nullptr || !IsWindowEnabledDeep(active)) return nullptr;
  auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(active));
  if (form != nullptr && form->GetFormStyle() == fsMDIForm) {
    // Windows treats the frame as the active window, so the child has to be asked for at the MDI
    // client. If no child form is found, the frame is the result.
    if (HWND client = FindWindowExA(active, nullptr, "MDICLIENT", nullptr)) {
      auto child = reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
      if (auto* c = dynamic_cast<TCustomForm*>(TWinControl::FindControl(child))) return c;
    }
  }
  return form;
}

TCustomForm* FindWindowParentForm(HWND Wnd) {
  // Goes on past controls that are not forms, starting with Wnd itself.
  for (HWND w = Wnd; w != nullptr; w = GetParent(w))
    if (auto* f = dynamic_cast<TCustomForm*>(TWinControl::FindControl(w))) return f;
  return nullptr;
}

// Finds the popup window that Control sits in. Each step climbs to the top window of the current
// control; if that is no popup and FollowOwners is set, the search goes on from the owner control.
// So a window opened from an item in a popup leads back to that popup.
TWinControl* FindOwningPopupWindow(TWinControl* Control, bool FollowOwners) {
  TWinControl* current = Control;
  // A chain of owners is short; the bound only guards against a cycle.
  for (Integer step = 0; current != nullptr && step < 64; ++step) {
    // A control being destroyed or without a handle ends the search, as there is no window to
    // climb from.
    if (current->GetComponentState().Contains(csDestroying) || !current->HandleAllocated()) return nullptr;
    // A child-style window that floats has the desktop for its parent.
    HWND top = current->GetHandle();
    while (IsChildStyleWindow(top)) {
      HWND parent = GetParent(top);
      if (parent == nullptr || parent == GetDesktopWindow()) break;
      top = parent;
    }
    auto* popup = dynamic_cast<TuiCustomPopupWindow*>(TWinControl::FindControl(top));
    // A popup must not be reported as its own owner, so finding Control itself moves on to the
    // owner step.
    if (popup != nullptr && popup != Control) return popup;
    if (!FollowOwners) return nullptr;
    // The owner link is read from the current control, not from the top window found above it.
    auto* owned = dynamic_cast<TgxBarOwnedWindow*>(current);
    current = owned != nullptr ? owned->GetOwnerControl() : nullptr;
  }
  return nullptr;
}

bool IsWindowOrChildFocused(HWND Wnd) {
  HWND focus = GetFocus();
  // GetFocus only knows the calling thread's windows and gives null when the focus is elsewhere,
  // which counts as not focused.
  return focus != nullptr && IsSelfOrChild(Wnd, focus);
}

bool IsWindowVisibleAndAllocated(TWinControl* Control) {
  return Control != nullptr && Control->HandleAllocated() && IsWindowVisible(Control->GetHandle());
}

bool IsOtherProcessWindow(HWND Wnd) {
  // Null counts as foreign. Because process starts at 0, a handle that cannot be resolved counts
  // as foreign too.
  if (Wnd == nullptr) return true;
  DWORD process = 0;
  GetWindowThreadProcessId(Wnd, &process);
  return process != GetCurrentProcessId();
}

// Sent, not posted, so the form has handled the cancel, such as giving up the mouse capture,
// before this returns.
void SendCancelModeToActiveForm() {
  if (Screen != nullptr)
    if (TCustomForm* form = Screen->GetActiveForm(); form != nullptr && form->HandleAllocated())
      SendMessageA(form->GetHandle(), WM_CANCELMODE, 0, 0);
}

void ActivateTopLevelOf(HWND Wnd) {
  if (HWND top = GetFirstNonChildWindow(Wnd)) SetActiveWindow(top);
}

// ---------------------------------------------------------------- keys and text

TShiftState GetShiftState() {
  // GetKeyState has the high bit set for a pressed key, so the value is negative. It follows the
  // messages already taken from the queue, not the keyboard at this instant.
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  return s;
}

TShortCut KeyToShortCut(Word Key, LPARAM Flags) {
  if (Key == 0) return 0;
  TShortCut result = Key;
  if (GetKeyState(VK_SHIFT) < 0) result |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) result |= scCtrl;
  // Alt comes from bit 29 of the key message's lParam, which Windows sets while Alt is down,
  // whereas Shift and Ctrl are read from the key state.
  if (Flags & 0x20000000) result |= scAlt;
  return result;
}

bool IsCharacterKey(Word Key) {
  // The mapping gives 0 for keys without a character and sets the top bit for dead keys, so both
  // fail the range test. Space and control characters such as Enter (13) are excluded as well.
  const UINT c = MapVirtualKeyA(Key, MAPVK_VK_TO_CHAR);
  return c < 0x10000 && c != ' ' && c > 31;
}

// Double clicks count as presses because Windows sends them in place of the second button-down
// message.
bool IsMouseButtonDownMessage(UINT Msg) {
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK: return true;
  }
  return false;
}

void RemovePendingChars(HWND Wnd) { RemovePendingMessages(Wnd, WM_CHAR, WM_CHAR, true); }

// Returns the 1-based position of the accelerator letter, or 0 if there is none. "&File" gives 2;
// with Delete the caption becomes "File" and the result is 1. If several letters are marked, the
// last one is reported, and Delete removes all the marks.
Integer FindAccelChar(String& Caption, bool Delete) {
  Integer result = 0;
  size_t i = 0;
  // Needs a character after the current one, so a single & at the end is neither reported nor
  // deleted.
  while (i + 1 < Caption.size()) {
    if (Caption[i] != '&') {
      ++i;
      continue;
    }
    // A doubled && is a literal ampersand: both characters are skipped, and they stay doubled even
    // with Delete.
    if (Caption[i + 1] == '&') {
      i += 2;
      continue;
    }
    if (Delete) {
      Caption.erase(i, 1);
      result = static_cast<Integer>(i) + 1;
      i += 1;
    } else {
      result = static_cast<Integer>(i) + 2;
      i += 2;
    }
  }
  return result;
}

Integer FindAccelChar(const String& Caption) {
  String copy = Caption;
  return FindAccelChar(copy, false);
}

String ShortCutSuffix(TShortCut ShortCut) {
  const String text = ShortCutToText(ShortCut);
  // Brings its own leading space, so it can be appended directly to a caption; without a shortcut
  // text it adds nothing.
  return text.empty() ? String() : " (" + text + ")";
}

String StripAccelChars(const String& Caption) { return RemoveAccelChars(Caption, false); }

// ---------------------------------------------------------------- mouse and activity

bool IsMouseButtonDown(Integer Button, Integer SwappedButton) {
  // GetAsyncKeyState reports physical buttons. With swapped buttons the logical left one is the
  // physical right one, so the caller passes both codes.
  const Integer key = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? SwappedButton : Button;
  return GetAsyncKeyState(key) < 0;
}

bool LeftButtonDown() { return IsMouseButtonDown(VK_LBUTTON, VK_RBUTTON); }
bool RightButtonDown() { return IsMouseButtonDown(VK_RBUTTON, VK_LBUTTON); }

bool IsAppActiveNow() {
  if (Application == nullptr || !Application->GetActive()) return false;
  HWND active = GetActiveWindow();
  // The foreground window is checked as well, and a null one counts as foreign, so the result is
  // then false.
  return active != nullptr && !IsOtherProcessWindow(GetForegroundWindow());
}

// ---------------------------------------------------------------- messages, timers, sounds

void PumpMouseMessages() {
  // Peeks without removing first, so that GetMessage is called only when something is waiting. The
  // range covers moves and the left, right and middle buttons in the client area, not the wheel.
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE)) {
    const int got = GetMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK);
    if (got == -1) break;
    // WM_QUIT passes through any message filter. It is posted again so that the outer message loop
    // sees it and can end.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    DispatchMessageA(&m);
  }
}

namespace {
// A flag and not a count: clearing it in an inner loop also clears it for a loop around it.
bool gModalMouseLoop = false;
}  // namespace

void SetBarModalMouseLoop(bool Running) { gModalMouseLoop = Running; }

bool BarModalMouseLoopRunning() { return gModalMouseLoop; }

// Returns false for WM_QUIT and for an error alike, and the caller must then leave its loop. The
// quit message is posted again for the loop outside.
bool GetModalLoopMessage(MSG& Msg) {
  const BOOL got = GetMessageA(&Msg, nullptr, 0, 0);
  if (got == 0) PostQuitMessage(static_cast<int>(Msg.wParam));
  return got != 0 && got != -1;
}

void DispatchPendingPaints() {
  MSG m;
  // Windows goes on producing WM_PAINT while a window has an invalid area, so this ends only if
  // the paint handlers validate, as BeginPaint does.
  while (PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
    const int got = GetMessageA(&m, nullptr, WM_PAINT, WM_PAINT);
    if (got == -1) break;
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    DispatchMessageA(&m);
  }
}

bool KillTimerVar(HWND Wnd, UINT_PTR& Timer) {
  // The variable is reset even if KillTimer fails; the result tells whether a timer was really
  // stopped.
  const bool killed = Timer != 0 && KillTimer(Wnd, Timer);
  Timer = 0;
  return killed;
}

void PlayMenuSound(TgxBarMenuSoundKind Kind) {
  if (!GetMenuSoundsEnabled()) return;
  PlaySystemSound(kMenuSoundNames[Kind], gxBarMenuSoundFlags);
}

Integer ShowBarMessage(const String& Text, UINT Flags) {
  ZDB_ASSERT(Application != nullptr);
  return Application->MessageBox(Text, Application->GetTitle(), Flags);
}

// ---------------------------------------------------------------- fonts

HFONT CreateBarCaptionFont(TFont* Font, bool UseSystem) {
  // Starts from the system's small caption font. Without UseSystem only the face name of Font and
  // a minimum height replace its values, so the weight and style remain those of the system. The
  // caller has to delete the returned font.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTA lf = metrics.lfSmCaptionFont;
  if (!UseSystem) {
    // Negative heights are character heights in pixels, so the minimum makes the font at least 11
    // pixels high: -9 becomes -11, while -13 stays.
    lf.lfHeight = std::min<LONG>(-11, lf.lfHeight);
    std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
    const String name = Font->GetName();
    // Copies at most one byte less than the field holds, so the zeroed last byte ends the name.
    std::memcpy(lf.lfFaceName, name.data(), std::min(name.size(), sizeof(lf.lfFaceName) - 1));
  }
  return CreateFontIndirectA(&lf);
}

void UpdateEditFont(TFont* Font, TFont* EditFont, bool Scaled) {
  if (!Scaled) {
    EditFont->Assign(Font);
    return;
  }
  // The scaled font keeps everything of Font but the height, which comes from the icon title font
  // and is at least 11 pixels: -9 becomes -11, -15 stays.
  LOGFONTA lf{};
  GetObjectA(Font->GetHandle(), sizeof(lf), &lf);
  LOGFONTA title{};
  SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(title), &title, 0);
  lf.lfHeight = title.lfHeight > -11 ? -11 : title.lfHeight;
  EditFont->SetHandle(CreateFontIndirectA(&lf));
}

Integer ScaleByScreenResolution(Integer Value, Integer Base) {
  // MulDiv rounds and uses a 64-bit product: 16 at 144 pixels per inch with a base of 96 gives 24.
  // A base of 0 gives -1.
  return MulDiv(Value, EffectivePixelsPerInch(), Base);
}

// ---------------------------------------------------------------- GDI

void FreeGDIObjectVar(HGDIOBJ& Object) {
  // The object must not be selected in a DC at this point: DeleteObject would fail, and the handle
  // is forgotten either way.
  if (Object != nullptr) DeleteObject(Object);
  Object = nullptr;
}

void SelectAndDeleteOld(HDC DC, HGDIOBJ Object) {
  // Selects first, because GDI does not delete an object while it is selected. Meant for a DC
  // whose current object nobody else still uses.
  if (HGDIOBJ old = SelectObject(DC, Object)) DeleteObject(old);
}

// LastIndex is the highest index, not the count: a triangle passes 2.
void DrawFilledPolygon(HDC DC, const POINT* Points, Integer LastIndex, TColor FillColor, TColor PenColor) {
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(PenColor));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(FillColor));
  HGDIOBJ oldPen = SelectObject(DC, pen), oldBrush = SelectObject(DC, brush);
  Polygon(DC, Points, LastIndex + 1);
  SelectObject(DC, oldBrush);
  SelectObject(DC, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Limits drawing to the ring between Frame and Content, within the clip already in force. The clip
// stays narrowed, so the caller has to restore it.
void ClipToFrame(TuiCanvas* Canvas, const TRect& Frame, const TRect& Content) {
  HDC dc = Canvas->GetDeviceContext();
  HRGN frame = CreateRectRgn(Frame.Left, Frame.Top, Frame.Right, Frame.Bottom);
  HRGN content = CreateRectRgn(Content.Left, Content.Top, Content.Right, Content.Bottom);
  CombineRgn(frame, frame, content, RGN_DIFF);
  ExtSelectClipRgn(dc, frame, RGN_AND);
  DeleteObject(content);
  DeleteObject(frame);
}

// With Destroy false the window lives on and only the variable is cleared.
void DestroyWindowVar(HWND& Wnd, bool Destroy) {
  if (Wnd != nullptr && Destroy) DestroyWindow(Wnd);
  Wnd = nullptr;
}

void SetWindowAlpha(HWND Wnd, Byte Alpha) {
  TSetLayeredWindowAttributes set = gToolkit.SetLayeredWindowAttributes;
  // Allows calls before InitializeBarToolkit has run. If the entry does not exist the window
  // simply stays opaque.
  if (set == nullptr) set = user32Entry<TSetLayeredWindowAttributes>("SetLayeredWindowAttributes");
  if (set == nullptr) return;
  const LONG ex = GetWindowLongA(Wnd, GWL_EXSTYLE);
  if (Alpha < 255) {
    // The layered style has to be in place before the alpha is set, as the call fails on a window
    // without it.
    if ((ex & WS_EX_LAYERED) == 0) SetWindowLongA(Wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    set(Wnd, 0, Alpha, LWA_ALPHA);
  } else if (ex & WS_EX_LAYERED) {
    // At 255 the style is removed instead of setting full alpha, and the window and its children
    // are then repainted in full.
    SetWindowLongA(Wnd, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    RedrawWindow(Wnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

// ShowKind 1 shows, 2 hides, and 0 or a value out of range leaves the visibility alone.
// SetWindowPos also activates the window unless ExtraFlags contains SWP_NOACTIVATE.
void SetWindowZOrder(HWND Wnd, HWND After, Integer ShowKind, UINT ExtraFlags) {
  static constexpr UINT kShow[] = {0, SWP_SHOWWINDOW, SWP_HIDEWINDOW};
  const UINT show = ShowKind >= 0 && ShowKind < 3 ? kShow[ShowKind] : 0;
  SetWindowPos(Wnd, After, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | show | ExtraFlags);
}

TColor GetNearestScreenColor(TColor Color) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetNearestColor(dc, ColorToRGB(Color));
  ReleaseDC(nullptr, dc);
  return static_cast<TColor>(c);
}

// A usable bitmap is tiled; otherwise Brush fills the area, and Color is used only if Brush is
// null. The tiles are anchored at Origin, so neighbouring areas painted separately with the same
// origin join without a seam.
void FillRectOrTile(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, TColor Color, HBRUSH Brush) {
  const RECT r{R.Left, R.Top, R.Right, R.Bottom};
  if (Bitmap == nullptr || Bitmap->GetEmpty() || Bitmap->GetWidth() <= 0 || Bitmap->GetHeight() <= 0) {
    if (Brush != nullptr) {
      FillRect(DC, &r, Brush);
    } else {
      HBRUSH solid = CreateSolidBrush(ColorToRGB(Color));
      FillRect(DC, &r, solid);
      DeleteObject(solid);
    }
    return;
  }
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  const int saved = SaveDC(DC);
  // Tiles are drawn whole and may stick out of R, so the clip cuts them off; RestoreDC brings back
  // the caller's clip.
  IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
  // The first cell of the grid anchored at the origin that meets R.
  auto firstCell = [](Integer From, Integer Anchor, Integer Size) {
    Integer d = From - Anchor;
    // Rounds down for negative distances too. With From 5, Anchor 12 and Size 8, d is -7 and q is
    // -1, so the first tile starts at 4. Plain division would give 0, start at 12 and leave 5 to
    // 11 unpainted.
    Integer q = d >= 0 ? d / Size : -((-d + Size - 1) / Size);
    return Anchor + q * Size;
  };
  HDC source = Bitmap->GetCanvas()->GetHandle();
  for (Integer y = firstCell(R.Top, Origin.Top, h); y < R.Bottom; y += h)
    for (Integer x = firstCell(R.Left, Origin.Left, w); x < R.Right; x += w) BitBlt(DC, x, y, w, h, source, 0, 0, SRCCOPY);
  RestoreDC(DC, saved);
}

// Saves the clip for PopClipRegion. GetClipRgn needs an existing region to copy into, so one is
// created even if the DC has no clip; each push therefore needs a pop to free it.
void PushClipRegion(HDC DC, HRGN& Region, bool& Exists) {
  Region = CreateRectRgn(0, 0, 0, 0);
  Exists = GetClipRgn(DC, Region) == 1;
}

void PopClipRegion(HDC DC, HRGN& Region, bool Exists) {
  // Selecting null removes the clip, which is the saved state if there was none. The DC takes a
  // copy, so the region can be freed.
  SelectClipRgn(DC, Exists ? Region : nullptr);
  FreeGDIObjectVar(Region);
}

void ExcludeRectFromClip(HDC DC, const TRect& R) {
  HRGN rgn = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
  ExtSelectClipRgn(DC, rgn, RGN_DIFF);
  DeleteObject(rgn);
}

void DrawDoubleFrame(HDC DC, const TRect& R, Integer SysColor) {
  // System colour brushes belong to Windows and must not be deleted.
  HBRUSH brush = GetSysColorBrush(SysColor);
  RECT r{R.Left, R.Top, R.Right, R.Bottom};
  FrameRect(DC, &r, brush);
  InflateRect(&r, -1, -1);
  FrameRect(DC, &r, brush);
}

// Draws two nested rings, setting only pixels whose x + y is even, so their dots interlock: from
// (0,0), row 0 has columns 0, 2, 4 and row 1 has 1, 3, 5. Pixels are set, not inverted, so drawing
// again does not erase them.
void DrawDottedFocusRect(HDC DC, const TRect& R) {
  const COLORREF c = GetSysColor(COLOR_BTNTEXT);
  for (Integer k = 0; k < 2; ++k) {
    const Integer l = R.Left + k, t = R.Top + k, r = R.Right - 1 - k, b = R.Bottom - 1 - k;
    // A rectangle too small for the ring ends the drawing.
    if (l > r || t > b) break;
    for (Integer x = l; x <= r; ++x) {
      if ((x + t) % 2 == 0) SetPixel(DC, x, t, c);
      if ((x + b) % 2 == 0) SetPixel(DC, x, b, c);
    }
    for (Integer y = t; y <= b; ++y) {
      if ((l + y) % 2 == 0) SetPixel(DC, l, y, c);
      if ((r + y) % 2 == 0) SetPixel(DC, r, y, c);
    }
  }
}

// Draws the grip on a button-face background in memory and copies it with that colour as the
// transparent one, so what is already in DC stays visible between the lines.
void DrawTransparentSizeGrip(HDC DC, const TRect& R) {
  const Integer w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(DC);
  HBITMAP bitmap = CreateCompatibleBitmap(DC, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT r{0, 0, w, h};
  FillRect(mem, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawFrameControl(mem, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  TransparentBlt(DC, R.Left, R.Top, w, h, mem, 0, 0, w, h, GetSysColor(COLOR_BTNFACE));
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void FrameHighlightRect(HDC DC, const TRect& R) {
  RECT r{R.Left, R.Top, R.Right, R.Bottom};
  FrameRect(DC, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void EnsureMinWidth(Integer& Width, Integer Min) { Width = std::max(Width, Min); }

// ---------------------------------------------------------------- arrows and glyphs

TColor GetItemArrowColor(TColor Color, bool Enabled, bool Selected) {
  // An explicit colour wins over every state. With clDefault the disabled state is tested before
  // the selected one.
  if (Color != clDefault) return Color;
  if (!Enabled) return clBtnShadow;
  if (!Selected) return clBtnText;
  return GetSysColor(COLOR_BTNFACE) == RGB(255, 255, 255) ? clBtnFace : clHighlightText;
}

void DrawItemArrow(HDC DC, const TRect& R, TColor Color, const TgxItemArrowState& State, Integer Size) {
  // The base is odd, so the tip falls on a whole pixel. Size 4 gives a triangle 7 wide and 4 high,
  // centred in R; the polygon's pen covers its end points, hence the - 1 in the coordinates.
  const Integer base = 2 * Size - 1;
  const Integer w = State.Down ? base : Size, h = State.Down ? Size : base;
  const Integer x = R.Left + (R.Right - R.Left - w) / 2, y = R.Top + (R.Bottom - R.Top - h) / 2;
  POINT p[3];
  if (State.Down) {
    p[0] = {x, y};
    p[1] = {x + base - 1, y};
    p[2] = {x + Size - 1, y + Size - 1};
  } else {
    p[0] = {x, y};
    p[1] = {x, y + base - 1};
    p[2] = {x + Size - 1, y + Size - 1};
  }
  if (!State.Enabled && !State.NoShadow) {
    // The embossed look: the same triangle one pixel lower right, in the
    // highlight colour, shows along the lower-right edge.
    POINT s[3];
    // Has to be drawn before the arrow itself, which then covers all but the shifted edge.
    for (int i = 0; i < 3; ++i) s[i] = {p[i].x + 1, p[i].y + 1};
    DrawFilledPolygon(DC, s, 2, clBtnHighlight, clBtnHighlight);
  }
  const TColor c = GetItemArrowColor(Color, State.Enabled, State.Selected);
  DrawFilledPolygon(DC, p, 2, c, c);
}

// Picks the largest Size whose base 2 * Size - 1 fits an odd space e: 9 gives 5 and a base of 9.
// An even 10 gives 4 and a base of 7. The result is at least 3, even if R is too small for it.
Integer GetSizedItemArrowSize(const TRect& R, bool Down) {
  const Integer e = Down ? R.Right - R.Left - 8 : R.Bottom - R.Top - 6;
  Integer size = (e - 1) / 2;
  if (e % 2 != 0) ++size;
  return std::max<Integer>(size, 3);
}

void DrawSizedItemArrow(HDC DC, const TRect& R, TColor Color, const TgxItemArrowState& State) {
  DrawItemArrow(DC, R, Color, State, GetSizedItemArrowSize(R, State.Down));
}

// The first matching rule decides. Mode 4 needs more than 8 bits per pixel; on an 8-bit screen a
// flat glyph that is neither selected nor down falls through to the last line and gets 0.
Integer GetGlyphDrawMode(const TgxGlyphModeFacts& Facts) {
  if (!Facts.GlyphAvailable) return Facts.UsesFadedDisabledGlyphs ? 2 : 1;
  if (Facts.GrayScale) return 3;
  if (!Facts.UsesFlatGlyphs) return 0;
  if (!Facts.Selected && !Facts.Down && GetFadedGlyphsEnabled() && GetScreenBitsPerPixel() > 8) return 4;
  return Facts.UsesFlatDisabledGlyphs && Facts.Selected && !Facts.PressedLook ? 5 : 0;
}

Byte GetHighestViewLevel(TgxBarItemViewLevels Levels) {
  // Walks the enum downwards, so it relies on ivlControlOnly having the highest value and
  // ivlLargeIconWithText the lowest. 255 means that the set holds none of them.
  for (Integer l = ivlControlOnly; l >= ivlLargeIconWithText; --l)
    if (Levels.Contains(static_cast<TgxBarItemViewLevel>(l))) return static_cast<Byte>(l);
  return 255;
}

// ---------------------------------------------------------------- themes

TColor GetThemedEditColor(HTHEME Theme, Integer State) {
  COLORREF c = GetSysColor(COLOR_WINDOW);
  // Only the disabled state asks the theme; the others keep the system window colour, as does a
  // theme without a fill colour.
  if (State == ETS_DISABLED && Theme != nullptr) {
    COLORREF fill;
    if (GetThemeColor(Theme, EP_EDITTEXT, State, TMT_FILLCOLOR, fill) == S_OK) c = fill;
  }
  return static_cast<TColor>(c);
}

TColor GetThemedEditTextColor(HTHEME Theme, Integer State) {
  COLORREF c;
  // Here the theme is asked for every state, and system colours are the fallback.
  if (Theme != nullptr && GetThemeColor(Theme, EP_EDITTEXT, State, TMT_TEXTCOLOR, c) == S_OK)
    return static_cast<TColor>(c);
  return static_cast<TColor>(GetSysColor(State == ETS_DISABLED ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
}

TColor GetThemedToolbarColor() {
  COLORREF c;
  if (HTHEME theme = GetThemeForKind(dtkToolBar); theme != nullptr && GetThemeColor(theme, 0, 0, TMT_FILLCOLOR, c) == S_OK)
    return static_cast<TColor>(c);
  return static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
}

Integer GetThemedEditState(bool Enabled) { return Enabled ? ETS_NORMAL : ETS_DISABLED; }

TSize GetThemedCloseButtonSize() {
  // Stays 0 by 0 without a window theme.
  TSize size{0, 0};
  if (HTHEME theme = GetThemeForKind(dtkWindow)) GetThemePartSizeNoRect(theme, nullptr, WP_SMALLCLOSEBUTTON, CBS_NORMAL, 1, size);
  return size;
}

// Fills all of R, then centres the button vertically at the left edge for Position 1 and 3,
// otherwise at the right edge. Without a theme only the fill is drawn.
void DrawThemedCloseButton(HDC DC, const TRect& R, bool Hot, Integer Position, bool Pressed) {
  const TSize size = GetThemedCloseButtonSize();
  RECT fill{R.Left, R.Top, R.Right, R.Bottom};
  FillRect(DC, &fill, GetSysColorBrush(COLOR_BTNFACE));
  TRect b;
  b.Top = R.Top + (R.Bottom - R.Top - size.cy) / 2;
  b.Bottom = b.Top + size.cy;
  if (Position == 1 || Position == 3) {
    b.Left = R.Left;
  } else {
    b.Left = R.Right - size.cx;
  }
  b.Right = b.Left + size.cx;
  // Pressed takes precedence over Hot.
  const Integer state = Pressed ? CBS_PUSHED : Hot ? CBS_HOT : CBS_NORMAL;
  if (HTHEME theme = GetThemeForKind(dtkWindow)) DrawThemeBackground(theme, DC, WP_SMALLCLOSEBUTTON, state, b, nullptr);
}

TSize GetThemedSizeGripSize() {
  TSize size{0, 0};
  if (HTHEME theme = GetThemeForKind(dtkScrollBar)) GetThemePartSizeNoRect(theme, nullptr, SBP_SIZEBOX, 1, 1, size);
  // Adds 2 pixels to each dimension, so even without a theme the size is 2 by 2 and not empty.
  return TSize{size.cx + 2, size.cy + 2};
}

void DrawThemedSizeGrip(HDC DC, const TRect& R, Integer Corner) {
  const TSize size = GetThemedSizeGripSize();
  // Corner 0 is top left, 1 top right, 2 bottom left and 3 bottom right.
  const bool right = Corner == 1 || Corner == 3, bottom = Corner == 2 || Corner == 3;
  TRect g;
  g.Left = right ? R.Right - size.cx : R.Left;
  g.Top = bottom ? R.Bottom - size.cy : R.Top;
  g.Right = g.Left + size.cx;
  g.Bottom = g.Top + size.cy;
  RECT fill{g.Left, g.Top, g.Right, g.Bottom};
  FillRect(DC, &fill, GetSysColorBrush(COLOR_BTNFACE));
  HTHEME theme = GetThemeForKind(dtkScrollBar);
  if (theme == nullptr) return;
  // Drawn pointing bottom-right, then mirrored into the requested corner.
  HDC mem = CreateCompatibleDC(DC);
  HBITMAP bitmap = CreateCompatibleBitmap(DC, size.cx, size.cy);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT local{0, 0, size.cx, size.cy};
  FillRect(mem, &local, GetSysColorBrush(COLOR_BTNFACE));
  DrawThemeBackground(theme, mem, SBP_SIZEBOX, 1, TRect{0, 0, size.cx, size.cy}, nullptr);
  // A negative extent makes StretchBlt mirror, starting from the last pixel: at g.Left 0 and a
  // width of 15 it starts at 14 and runs back to 0.
  StretchBlt(DC, right ? g.Left : g.Right - 1, bottom ? g.Top : g.Bottom - 1, right ? size.cx : -size.cx,
             bottom ? size.cy : -size.cy, mem, 0, 0, size.cx, size.cy, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// ---------------------------------------------------------------- directional search

void GetDirectionDistance(const TRect& Own, const TRect& Candidate, Integer Direction, double& Deviation,
                          double& Gap) {
  // Directions are 0 left, 1 up, 2 right, 3 down. Y grows downwards, so up is 270 degrees and down
  // is 90.
  static constexpr double kDirectionAngle[] = {180, 270, 0, 90};
  const TPoint c1 = centreOf(Own), c2 = centreOf(Candidate);  // doubled centres
  double angle = std::atan2(static_cast<double>(c2.Y) - c1.Y, static_cast<double>(c2.X) - c1.X) * 180.0 / 3.14159265358979323846;
  if (angle < 0) angle += 360;
  const double d = std::fabs(angle - kDirectionAngle[Direction]);
  // Takes the shorter way round the circle: for direction right, a candidate at 350 degrees
  // deviates by 10, not 350.
  Deviation = std::min(d, std::fabs(360 - d));
  // The gap runs between the facing edges: 0 if they touch, negative if the candidate overlaps in
  // that direction or lies behind.
  switch (Direction) {
    case 0: Gap = static_cast<double>(Own.Left) - Candidate.Right; break;
    case 1: Gap = static_cast<double>(Own.Top) - Candidate.Bottom; break;
    case 2: Gap = static_cast<double>(Candidate.Left) - Own.Right; break;
    default: Gap = static_cast<double>(Candidate.Top) - Own.Bottom; break;
  }
}

// The smallest gap wins and the deviation only breaks ties, so a candidate 5 pixels away at a
// steep angle beats one straight ahead at 6. On a full tie the earlier one in the list stays. An
// unknown direction gives null.
TObject* FindNearestInDirection(const TRect& Own, const std::vector<TgxNavigationCandidate>& Candidates,
                                Integer Direction, bool Wrap) {
  if (Direction < 0 || Direction > 3) return nullptr;
  auto search = [&](const TRect& From) -> TObject* {
    TObject* best = nullptr;
    double bestGap = 0, bestDeviation = 0;
    for (const TgxNavigationCandidate& c : Candidates) {
      double deviation, gap;
      GetDirectionDistance(From, c.Bounds, Direction, deviation, gap);
      // This also drops the starting element itself if it is in the list, since its gap to its own
      // bounds is minus its size.
      if (gap < 0) continue;
      if (best == nullptr || gap < bestGap || (gap == bestGap && deviation < bestDeviation)) {
        best = c.Object;
        bestGap = gap;
        bestDeviation = deviation;
      }
    }
    return best;
  };
  if (TObject* found = search(Own)) return found;
  // Only left and right wrap.
  if (!Wrap || (Direction != 0 && Direction != 2)) return nullptr;
  // Wrapping repeats the search from a rectangle of the same size and height position far beyond
  // the opposite side. Going left, the candidate with the rightmost edge is then nearest. The
  // starting element now has a positive gap too and can be the result.
  TRect moved = Own;
  const Integer width = Own.Right - Own.Left;
  if (Direction == 0) {
    // Far outside any screen, yet small enough that the doubled centre, at most 0x7FFFFFFE, still
    // fits into 32 bits.
    moved.Right = 0x3FFFFFFF;
    moved.Left = moved.Right - width;
  } else {
    moved.Left = -0x3FFFFFFF;
    moved.Right = moved.Left + width;
  }
  return search(moved);
}
