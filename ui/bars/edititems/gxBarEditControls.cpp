/*
 * Lays out, paints and runs the edit and combo boxes that sit inside bars. CalcParts splits a
 * control's view bounds into glyph, caption, box and, for combos, a button; painting, hit testing
 * and placing the child window all use these parts. The text has two forms: DrawsText tells
 * whether the control paints it itself or a Win32 EDIT window laid over the box shows it.
 * PrepareInnerWindow places and fills that window, and FinishEditing hides it and stores the text
 * on acceptance. Combos keep their open state in SetDroppedDown, and the string-list combo browses
 * with a local index that it hands to the item on Enter or Tab.
 */
#include "gxBarEditControls.h"

#include <algorithm>

#include "gxBarControlToolbar.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "Colors.h"
#include "platform/rtl/ScopeExit.h"
#include "uiCanvas.h"
#include "uiObjectLinks.h"

namespace {

// M holds four distances, not a rectangle. A rectangle smaller than its margins collapses to zero
// size instead of turning inside out: a width of 3 from 0 with margins of 2 gives Left 2 and Right
// 1, and Right is then raised to 2.
TRect deflated(TRect R, const TRect& M) {
  R.Left += M.Left;
  R.Top += M.Top;
  R.Right -= M.Right;
  R.Bottom -= M.Bottom;
  if (R.Right < R.Left) R.Right = R.Left;
  if (R.Bottom < R.Top) R.Bottom = R.Top;
  return R;
}

bool isEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

}  // namespace

// ---------------------------------------------------------------- custom edit control

TgxBarCustomEditControl::~TgxBarCustomEditControl() = default;

// Null without a link or when the linked item is no TgxBarEdit, so callers have to test the
// result.
TgxBarEdit* TgxBarCustomEditControl::EditItem() const {
  return GetItemLink() != nullptr ? dynamic_cast<TgxBarEdit*>(GetItemLink()->GetItem()) : nullptr;
}

// In a menu the caption shows whatever the item's own setting says; elsewhere the item decides,
// and without an item there is none.
bool TgxBarCustomEditControl::ShowsCaption() {
  if (IsInMenu()) return true;
  TgxBarEdit* item = EditItem();
  return item != nullptr && item->GetShowCaption();
}

TgxBarViewStructure TgxBarCustomEditControl::GetDefaultViewStructure() {
  TgxBarViewStructure s;
  if (ShowsCaption()) s.Include(vsCaption);
  IgxBarPainter* painter = GetPainter();
  if (painter != nullptr && HasGlyph(GetViewSize())) {
    // The painter decides by where the control is drawn, also before its
    // first full draw parameters.
    GetDrawParams()->PaintType = GetParentOrientation();
    if (painter->IsMenuEdit(this)) s.Include(vsGlyph);
  }
  return s;
}

TgxBarItemViewLevels TgxBarCustomEditControl::GetPossibleViewLevels() {
  TgxBarItemViewLevels levels = TgxBarWinControl::GetPossibleViewLevels();
  levels.Include(ivlControlOnly);
  return levels;
}

// Spacing goes on both sides of the text, but an empty caption keeps just one: with a spacing of
// 4, a text of 40 takes 48 and an empty one 4. Without a canvas nothing can be measured and the
// result is 0.
Integer TgxBarCustomEditControl::EditCaptionWidth() {
  if (!GetViewStructure().Contains(vsCaption) || GetItemLink() == nullptr || Canvas() == nullptr) return 0;
  const Integer w = Canvas()->MeasureTextWidth(GetItemLink()->GetCaption());
  const Integer spacing = GetTextSpacing();
  return w + (w != 0 ? spacing : 0) + spacing;
}

Integer TgxBarCustomEditControl::GetGlyphAreaWidth() {
  // In a menu the glyph column, so that captions line up with the rows'.
  if (IsInMenu() && GetParent() != nullptr) return GetParent()->GetIconAreaSize();
  if (!GetViewStructure().Contains(vsGlyph)) return 0;
  IgxBarPainter* painter = GetPainter();
  return GetGlyphSize(GetViewSize()).cx + (painter != nullptr ? painter->GetButtonHorzPadding() : 0);
}

// A width the user has set on the link wins over the item's, so links to one item can differ in
// width.
Integer TgxBarCustomEditControl::GetEditAreaWidth() {
  TgxBarItemLink* link = GetItemLink();
  if (link == nullptr) return 0;
  if (link->GetUserDefine().Contains(udWidth)) return link->GetUserWidth();
  return link->GetItem() != nullptr ? link->GetItem()->GetWidth() : 0;
}

Integer TgxBarCustomEditControl::CalcHorizontalExtent() {
  return GetGlyphAreaWidth() + EditCaptionWidth() + GetEditAreaWidth();
}

// Glyph and caption are part of both sums, so the maximum really compares the edit area with
// GetMinEditWidth: an item width below that minimum is widened.
Integer TgxBarCustomEditControl::GetCalculatedWidth() {
  CalcDrawParams(false);
  return std::max(CalcHorizontalExtent(), GetMinimumSize());
}

// A style font's own height replaces the bar's edit text size once FTextSize is known (not 0). The
// caption and the menu row can then only raise the result, never lower it.
Integer TgxBarCustomEditControl::CalcHeight() {
  TCustomgxBarControl* parent = GetParent();
  if (parent == nullptr) return 1;
  Integer size = parent->GetEditTextSize();
  if (EditStyleFont() != nullptr && FTextSize != 0) size = FTextSize;
  if (ShowsCaption()) size = std::max(size, parent->GetTextSize());
  if (IsInMenu()) size = std::max(size, TgxBarWinControl::CalcHeight());
  return size;
}

Integer TgxBarCustomEditControl::GetMinimumSize() {
  return GetGlyphAreaWidth() + EditCaptionWidth() + GetMinEditWidth();
}

void TgxBarCustomEditControl::GetEditRect(TRect& R) {
  R = GetViewInfo()->GetBounds();
  if (isEmpty(R)) return;
  TCustomgxBarControl* parent = GetParent();
  // A client-aligned control keeps its edit width at the right end and leaves the rest to the
  // caption, unless the parent has flag 0x10: bounds 0 to 200 with an edit width of 80 start the
  // edit at 120. Otherwise the edit starts right after glyph and caption and takes all that
  // remains.
  if (GetAlign() == iaClient && parent != nullptr && (parent->GetBehaviorFlags() & 0x10) == 0)
    R.Left = std::max(R.Left, R.Right - GetEditAreaWidth());
  else
    R.Left += GetGlyphAreaWidth() + EditCaptionWidth();
}

Integer TgxBarCustomEditControl::EditLeftOffset() {
  TRect r;
  GetEditRect(r);
  return r.Left - GetViewInfo()->GetBounds().Left;
}

// Calculates the parts only when too few exist; parts already there are returned as they are.
// After a change of bounds CalcParts must therefore run first, as Draw and PrepareInnerWindow see
// to. An index past the last part gives an empty rectangle.
TRect TgxBarCustomEditControl::PartRect(Integer Index) {
  if (FParts.size() <= static_cast<size_t>(Index)) CalcParts();
  return Index < static_cast<Integer>(FParts.size()) ? FParts[static_cast<size_t>(Index)] : TRect{};
}

// Resets every part before filling, so a part that is not set here stays empty. The box is the
// edit rectangle without its border, while the caption ends where the edit rectangle begins,
// border included.
void TgxBarCustomEditControl::CalcParts() {
  const TRect bounds = GetViewInfo()->GetBounds();
  FParts.assign(static_cast<size_t>(GetPartCount()), TRect{});
  TRect edit;
  GetEditRect(edit);
  IgxBarPainter* painter = GetPainter();
  const TRect margins = painter != nullptr ? painter->GetEditBorderMargins() : TRect{2, 2, 2, 2};
  FParts[gxEditPartBox] = deflated(edit, margins);
  const Integer glyph = GetGlyphAreaWidth();
  FParts[gxEditPartGlyph] = TRect{bounds.Left, bounds.Top, bounds.Left + glyph, bounds.Bottom};
  FParts[gxEditPartCaption] = TRect{bounds.Left + glyph, bounds.Top, edit.Left, bounds.Bottom};
}

// The parts are refreshed before anything is drawn, since PartRect would otherwise hand out those
// of an earlier layout. The background fill has to come before glyph, caption, frame and content,
// which paint over it.
void TgxBarCustomEditControl::Draw(const TRect& R, Integer) {
  CalcParts();
  TuiCanvas* canvas = GetCanvas();
  TCustomgxBarControl* parent = GetParent();
  if (canvas == nullptr || parent == nullptr) return;
  HDC dc = canvas->GetDeviceContext();
  FillRect(dc, AsRECT(&R), parent->GetToolbarBrush());
  if (GetViewStructure().Contains(vsGlyph))
    if (IgxBarPainter* painter = GetPainter()) {
      CalcDrawParams(true);
      painter->DrawEditGlyph(this, PartRect(gxEditPartGlyph));
    }
  if (GetViewStructure().Contains(vsCaption)) {
    TRect c = PartRect(gxEditPartCaption);
    c.Left += GetTextSpacing();
    const String caption = GetItemLink()->GetCaption();
    // Background mode and text color are put back below, because the frame and the content are
    // drawn on the same device context afterwards.
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old = SetTextColor(dc, ColorToRGB(IsEnabled() ? clBtnText : clGrayText));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), AsRECT(&c),
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SetTextColor(dc, old);
    SetBkMode(dc, mode);
  }
  DrawEditFrame();
  DrawEditContent();
}

void TgxBarCustomEditControl::DrawEditFrame() {
  IgxBarPainter* painter = GetPainter();
  TuiCanvas* canvas = GetCanvas();
  if (painter == nullptr || canvas == nullptr) return;
  TRect r;
  GetEditRect(r);
  // Lets a derived control change the framed area; the combo uses it to take its button into the
  // border.
  AdjustEditRect(r);
  HBRUSH brush = GetParent()->GetToolbarBrush();
  painter->DrawEditBorder(canvas->GetDeviceContext(), r,
                          {.Enabled = IsEnabled(), .DrawnSelected = IsDrawnSelected(), .NonRecent = NonRecent}, brush,
                          brush);
}

// While the bar is being customized the control never looks selected.
bool TgxBarCustomEditControl::IsDrawnSelected() {
  return TgxBarWinControl::IsDrawnSelected() && GetParent() != nullptr && !GetParent()->IsCustomizing();
}

HWND TgxBarCustomEditControl::GetEditWindow() { return GetInnerWindow(); }

// The brush is recolored on each call, so a change of enabled state or style shows at the next
// request. FBackgroundBrush keeps owning the handle; callers must not delete it.
HBRUSH TgxBarCustomEditControl::GetEditBackgroundBrush() {
  if (FBackgroundBrush == nullptr) FBackgroundBrush = std::make_unique<TBrush>();
  TColor text, back;
  CalcEditColors(text, back);
  FBackgroundBrush->SetColor(back);
  return FBackgroundBrush->GetHandle();
}

void TgxBarCustomEditControl::CalcEditWindowColors(TColor& Text, TColor& Back) { CalcEditColors(Text, Back); }

// Null when there is no edit item or its style names no font; callers then fall back to the bar's
// edit font.
TFont* TgxBarCustomEditControl::EditStyleFont() {
  TBitmap* bitmap;
  TColor color, text;
  TFont* font = nullptr;
  if (TgxBarEdit* item = EditItem()) item->GetEditStyleValues(bitmap, color, font, text);
  return font;
}

// Starts from the system window colors, which stay in force without a painter. The item's style
// colors are only passed to the painter, with clDefault standing for none, and the painter settles
// the result.
void TgxBarCustomEditControl::CalcEditColors(TColor& Text, TColor& Back) {
  Text = clWindowText;
  Back = clWindow;
  TBitmap* bitmap;
  TColor styleColor = clDefault, styleText = clDefault;
  TFont* font;
  if (TgxBarEdit* item = EditItem()) item->GetEditStyleValues(bitmap, styleColor, font, styleText);
  if (IgxBarPainter* painter = GetPainter())
    painter->CalcEditColors(GetParent(), IsEnabled(), styleText, styleColor, Text, Back);
}

void TgxBarCustomEditControl::PrepareInnerWindow() {
  TgxBarWinControl::PrepareInnerWindow();
  RefreshEditDrawParams();
}

// ---- sizing the edit width while customizing

TRect TgxBarCustomEditControl::ControlScreenBounds() {
  // The rectangle is mapped as two points, top left and bottom right. Without a parent window it
  // comes back in the view's own coordinates.
  TRect r = GetViewInfo()->GetBounds();
  if (GetParent() != nullptr && GetParent()->HandleAllocated())
    MapWindowPoints(GetParent()->GetHandle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Inverts the pixels straight on the screen, so a second call with the same arguments removes the
// frame. StartSizing, DoSizing and EndSizing rely on this: every frame drawn must be drawn once
// more with the same width and side, or its traces stay on the screen.
void TgxBarCustomEditControl::DrawSizingFrame(const TRect& ScreenRect, Integer Width, bool FromRight) {
  TRect r = ScreenRect;
  if (FromRight)
    r.Right = r.Left + Width;
  else
    r.Left = r.Right - Width;
  HDC dc = GetDC(nullptr);
  constexpr Integer t = 2;
  PatBlt(dc, r.Left, r.Top, r.Width(), t, DSTINVERT);
  PatBlt(dc, r.Left, r.Bottom - t, r.Width(), t, DSTINVERT);
  // The vertical sides leave out the rows of the horizontal ones; inverting the corners twice
  // would make them vanish.
  PatBlt(dc, r.Left, r.Top + t, t, r.Height() - 2 * t, DSTINVERT);
  PatBlt(dc, r.Right - t, r.Top + t, t, r.Height() - 2 * t, DSTINVERT);
  ReleaseDC(nullptr, dc);
}

// Either edge can be gripped, but only while the manager is customizing or designing. Right and
// bottom bounds are exclusive, so with a right bound of 200 the last point that hits is 199.
bool TgxBarCustomEditControl::IsSizingPoint(const TPoint& P) {
  TgxBarManager* manager = Manager();
  if (manager == nullptr || !manager->IsCustomizingOrDesigning()) return false;
  const TRect b = GetViewInfo()->GetBounds();
  if (P.Y < b.Top || P.Y >= b.Bottom || P.X < b.Left || P.X >= b.Right) return false;
  return P.X >= b.Right - gxEditSizingEdge || P.X < b.Left + gxEditSizingEdge;
}

void TgxBarCustomEditControl::StartSizing(const TPoint& P) {
  const TRect b = GetViewInfo()->GetBounds();
  // If the control is so narrow that both edge zones overlap, the right border wins.
  FSizingRightBorder = P.X >= b.Right - gxEditSizingEdge;
  FSizingWidth = b.Width();
  // Pending painting is carried out before the frame appears. A later repaint would wipe out part
  // of the frame, and the next inversion would then draw that part instead of removing it.
  Repaint();
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) UpdateWindow(GetParent()->GetHandle());
  DrawSizingFrame(ControlScreenBounds(), FSizingWidth, FSizingRightBorder);
}

// The width is measured from the border that stays put: with bounds 100 to 200, dragging the right
// border to 230 gives 130, and dragging the left one to 80 gives 120. It never falls below the
// minimum size, and an unchanged width leaves the frame alone, which avoids flicker.
void TgxBarCustomEditControl::DoSizing(const TPoint& P) {
  const TRect b = GetViewInfo()->GetBounds();
  Integer w = FSizingRightBorder ? P.X - b.Left : b.Right - P.X;
  w = std::max(w, GetMinimumSize());
  if (w == FSizingWidth) return;
  const TRect screen = ControlScreenBounds();
  DrawSizingFrame(screen, FSizingWidth, FSizingRightBorder);
  FSizingWidth = w;
  DrawSizingFrame(screen, FSizingWidth, FSizingRightBorder);
}

// The first call removes the last frame, accepted or not. The dragged width covers the whole
// control, so glyph and caption are taken off before it is stored: 130 with an edit offset of 48
// stores 82.
void TgxBarCustomEditControl::EndSizing(bool Accept) {
  DrawSizingFrame(ControlScreenBounds(), FSizingWidth, FSizingRightBorder);
  const Integer edit = FSizingWidth - EditLeftOffset();
  if (Accept && edit != GetEditAreaWidth()) {
    // Rebuilds the bar, which frees this control.
    GetItemLink()->SetUserWidth(edit);
    return;
  }
  Repaint();
}

// ---------------------------------------------------------------- edit control

void TgxBarEditControl::Attach(TgxBarItemLink* ALink) {
  // The base has to attach first, as creating the window reads the link's item. While the toolbar
  // is being moved no inner window is made, so the other methods must cope with FInnerWindow being
  // null.
  TgxBarCustomEditControl::Attach(ALink);
  if (!IsParentMoving()) {
    CreateInnerWindow();
    HookInnerWindow();
  }
}

TgxBarEditControl::~TgxBarEditControl() {
  if (FInnerWindow != nullptr) DestroyInnerWindow(true);
}

bool TgxBarEditControl::IsParentMoving() {
  auto* toolbar = dynamic_cast<TgxBarControl*>(GetParent());
  return toolbar != nullptr && toolbar->IsMoving();
}

// The window starts with no size; PrepareInnerWindow gives it its place and font when editing
// begins. Without a parent handle none is created.
void TgxBarEditControl::CreateInnerWindow() {
  TCustomgxBarControl* parent = GetParent();
  if (parent == nullptr || !parent->HandleAllocated()) return;
  FInnerWindow = CreateWindowExA(0, "EDIT", "", GetInnerWindowStyle(), 0, 0, 0, 0, parent->GetHandle(), nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  if (FInnerWindow == nullptr) return;
  LoadText();
  // The limit applies to what the user enters, not to text the program sets, so loading the text
  // first cuts nothing. A limit of 0 means the edit control's own maximum.
  if (TgxBarEdit* item = EditItem()) SendMessageA(FInnerWindow, EM_LIMITTEXT, static_cast<WPARAM>(item->GetMaxLength()), 0);
}

// The window is unhooked and the field cleared before DestroyWindow, so code that runs during the
// destruction finds no inner window. With Destroy false the control merely lets go of the handle.
void TgxBarEditControl::DestroyInnerWindow(bool Destroy) {
  if (FInnerWindow == nullptr) return;
  UnhookInnerWindow();
  HWND wnd = FInnerWindow;
  FInnerWindow = nullptr;
  if (Destroy && IsWindow(wnd)) DestroyWindow(wnd);
}

// The EDIT window shows the text while the control is focused and enabled; in every other state
// the control paints it.
bool TgxBarEditControl::DrawsText() { return !(FFocused && IsEnabled()); }

void TgxBarEditControl::DrawEditContent() {
  const TRect box = PartRect(gxEditPartBox);
  // The window rectangle is kept up to date even when the text is not painted here.
  if (IsEnabled()) SetWindowRect(box);
  if (!DrawsText()) return;
  TuiCanvas* canvas = GetCanvas();
  TgxBarEdit* item = EditItem();
  if (canvas == nullptr || item == nullptr) return;
  TColor text, back;
  CalcEditColors(text, back);
  TFont* font = EditStyleFont();
  canvas->SetFont(font != nullptr ? font : GetParent()->GetEditFont());
  canvas->GetFont()->SetColor(text);
  canvas->GetBrush()->SetColor(back);
  HDC dc = canvas->GetDeviceContext();
  SetTextColor(dc, ColorToRGB(text));
  // Fills with the brush currently selected in the device context, so the canvas brush must have
  // its color before this point.
  FillRect(dc, AsRECT(&box), static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  IgxBarPainter* painter = GetPainter();
  const TRect inner = painter != nullptr ? painter->GetEditInnerMargins() : TRect{2, 2, 2, 3};
  TRect r = box;
  r.Left += inner.Left;
  r.Top += inner.Top / 2;
  // The item draws the interior itself; clipping keeps it inside the box, and restoring the
  // context removes the clip and other changes it made there.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, box.Left, box.Top, box.Right, box.Bottom);
  item->DrawInterior(this, canvas, GetItemLink(), r);
  RestoreDC(dc, saved);
}

// Yields the rectangle of the box, not four distances, while the EDIT window shows the text, and
// an empty one while the control paints it.
TRect TgxBarEditControl::GetContentMargins() { return DrawsText() ? TRect{} : PartRect(gxEditPartBox); }

void TgxBarEditControl::DoDropDown(bool ByMouse, bool Flag) {
  TgxBarWinControl::DoDropDown(ByMouse, Flag);
  // Selects the whole text, so that typing after the list has opened replaces it.
  if (FFocused && FInnerWindow != nullptr) SendMessageA(FInnerWindow, EM_SETSEL, 0, -1);
}

// The window is only hidden and remains for the next edit. Without acceptance its text is not
// stored.
void TgxBarEditControl::FinishEditing(bool Accept) {
  if (FInnerWindow != nullptr) ShowWindow(FInnerWindow, SW_HIDE);
  if (Accept) StoreText();
}

// Read-only is set anew on each entry, since the item may have changed after the window was
// created; an item with a hidden editor counts as read-only too. The repaint is needed because
// DrawsText depends on the focus.
void TgxBarEditControl::SetFocused(bool Value) {
  if (Value && !FFocused && FInnerWindow != nullptr) {
    TgxBarEdit* item = EditItem();
    const bool readOnly = item != nullptr && (item->GetReadOnly() || item->GetEditorHidden());
    SendMessageA(FInnerWindow, EM_SETREADONLY, readOnly ? 1 : 0, 0);
  }
  TgxBarCustomEditControl::SetFocused(Value);
  Repaint();
}

void TgxBarEditControl::SetInnerText(const String& Text) {
  // Setting the same text again would report a change that is none.
  if (FInnerWindow != nullptr && GetInnerText() == Text) return;
  TgxBarCustomEditControl::SetInnerText(Text);
}

void TgxBarEditControl::PrepareInnerWindow() {
  TgxBarCustomEditControl::PrepareInnerWindow();
  if (FInnerWindow == nullptr) return;
  TFont* font = EditStyleFont();
  if (font == nullptr && GetParent() != nullptr) font = GetParent()->GetEditFont();
  if (font != nullptr) SendMessageA(FInnerWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHandle()), 0);
  // Recalculated on purpose: PartRect alone would return the parts of an earlier layout.
  CalcParts();
  SetWindowRect(PartRect(gxEditPartBox));
  const TRect r = GetWindowRect();
  SetWindowPos(FInnerWindow, nullptr, r.Left, r.Top, r.Width(), r.Height(),
               SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
  // Must follow the move, because the text rectangle is derived from the new client size.
  InnerWindowMoved();
  FLoadingText = true;
  {
    // The flag marks the text as loaded rather than typed; the scope exit clears it even if
    // loading throws.
    TScopeExit done([this] { FLoadingText = false; });
    LoadText();
  }
  // Focus comes last, when the window is placed, visible and filled.
  SetFocus(FInnerWindow);
}

void TgxBarEditControl::InnerWindowMoved() {
  if (FInnerWindow == nullptr) return;
  RECT c;
  GetClientRect(FInnerWindow, &c);
  IgxBarPainter* painter = GetPainter();
  const TRect inner = painter != nullptr ? painter->GetEditInnerMargins() : TRect{2, 2, 2, 3};
  const TRect offsets = painter != nullptr ? painter->GetEditTextOffsets() : TRect{0, 2, 0, 2};
  // With the default margins a client area of 80 by 18 gives 2, 2, 78, 16. Windows honors
  // EM_SETRECTNP in multiline edit controls only, so the effect hangs on GetInnerWindowStyle.
  RECT r{c.left + inner.Left, c.top + offsets.Top, c.right - inner.Right, c.bottom - offsets.Bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  SendMessageA(FInnerWindow, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TgxBarEditControl::InnerWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_DESTROY:
      // The window is going away by itself, for instance along with its parent. The default
      // handler runs while the hook is still in place, and clearing the field keeps the destructor
      // from destroying the window again.
      SetFocused(false);
      DefaultHandler(Message);
      UnhookInnerWindow();
      FInnerWindow = nullptr;
      return;
    case WM_GXBAR_BUFFEREDREPAINT:
      SetBufferedRepaintRequested(false);
      return;
  }
  TgxBarCustomEditControl::InnerWndProc(Message);
}

// ---------------------------------------------------------------- combo control

TCustomgxBarComboControl::~TCustomgxBarComboControl() { SetDroppedDown(false); }

TCustomgxBarCombo* TCustomgxBarComboControl::ComboItem() const {
  return GetItemLink() != nullptr ? dynamic_cast<TCustomgxBarCombo*>(GetItemLink()->GetItem()) : nullptr;
}

void TCustomgxBarComboControl::CalcDrawParams(bool Full) {
  TgxBarEditControl::CalcDrawParams(Full);
  GetDrawParams()->DroppedDown = FDroppedDown;
}

// Cuts the button off the right end of the box: a box from 50 to 150 with an arrow width of 11
// becomes 50 to 139, the button 139 to 150. If the box is narrower than the arrow, the button
// takes all of it and the box is empty.
void TCustomgxBarComboControl::CalcParts() {
  TgxBarEditControl::CalcParts();
  TRect& box = FParts[gxEditPartBox];
  const Integer w = GetParent() != nullptr ? GetParent()->GetComboArrowWidth() : 11;
  TRect button{std::max(box.Left, box.Right - w), box.Top, box.Right, box.Bottom};
  box.Right = button.Left;
  FParts[gxEditPartButton] = button;
}

void TCustomgxBarComboControl::AdjustEditRect(TRect& R) {
  IgxBarPainter* painter = GetPainter();
  const TRect margins = painter != nullptr ? painter->GetEditBorderMargins() : TRect{2, 2, 2, 2};
  // Adds the margin back that the base took off, so the border encloses the button: a button
  // ending at 150 with a margin of 2 puts the frame's edge at 152.
  R.Right = PartRect(gxEditPartButton).Right + margins.Right;
}

void TCustomgxBarComboControl::DrawEditContent() {
  IgxBarPainter* painter = GetPainter();
  TuiCanvas* canvas = GetCanvas();
  if (painter != nullptr && canvas != nullptr) {
    // System color brushes belong to Windows and must not be deleted.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH bar = GetParent()->GetToolbarBrush();
    painter->DrawComboButton(canvas->GetDeviceContext(), PartRect(gxEditPartButton), face, face, bar,
                             GetHotPartIndex() == gxEditPartButton, IsEnabled(), FDroppedDown);
  }
  TgxBarEditControl::DrawEditContent();
}

// A combo whose item shows no editor goes on painting its text even when focused. Without an item
// the editor counts as shown.
bool TCustomgxBarComboControl::DrawsText() {
  TCustomgxBarCombo* item = ComboItem();
  return !(IsEnabled() && FFocused && (item == nullptr || item->GetShowEditor()));
}

// While the list is open and visible, its window and that window's children count as the control's
// own.
bool TCustomgxBarComboControl::OwnsWindow(HWND Wnd) {
  if (TgxBarEditControl::OwnsWindow(Wnd)) return true;
  if (!FDroppedDown || ComboItem() == nullptr) return false;
  HWND dd = ComboItem()->GetDropDownWindow();
  return dd != nullptr && IsWindowVisible(dd) && (Wnd == dd || IsChild(dd, Wnd));
}

void TCustomgxBarComboControl::EnabledChanged() {
  SetDroppedDown(false);
  TgxBarEditControl::EnabledChanged();
}

void TCustomgxBarComboControl::Deactivate(bool Immediate) {
  SetDroppedDown(false);
  TgxBarEditControl::Deactivate(Immediate);
}

// The list opens to the right in menus and on vertical bars, otherwise below the edit's left edge:
// bounds starting at 10 with an edit offset of 48 and a bottom of 22 give 58, 22. The result is in
// screen coordinates when the parent has a window.
void TCustomgxBarComboControl::GetDropDownPosition(TPoint& P) {
  const TRect r = GetViewInfo()->GetBounds();
  if (IsInMenu() || (GetParent() != nullptr && GetParent()->IsRealVertical()))
    P = TPoint{r.Right, r.Top};
  else
    P = TPoint{r.Left + EditLeftOffset(), r.Bottom};
  POINT p{P.X, P.Y};
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) ClientToScreen(GetParent()->GetHandle(), &p);
  P = TPoint{p.x, p.y};
}

void TCustomgxBarComboControl::SetDroppedDown(bool Value) {
  TCustomgxBarCombo* item = ComboItem();
  if (FDroppedDown == Value || item == nullptr || item->GetReadOnly()) return;
  // Set before the item is called, so a nested call with the same value returns at the check
  // above.
  FDroppedDown = Value;
  Repaint();
  if (Value) {
    TPoint p;
    GetDropDownPosition(p);
    item->DropDown(p.X, p.Y);
  } else {
    item->CloseUp();
  }
}

namespace {
bool isAltArrow(Word Key, TShiftState Shift) { return Shift.Contains(ssAlt) && (Key == VK_UP || Key == VK_DOWN); }
}  // namespace

bool TCustomgxBarComboControl::HandlesKeyDownFirst(Word Key, TShiftState Shift) {
  return isAltArrow(Key, Shift) || TgxBarEditControl::HandlesKeyDownFirst(Key, Shift);
}

bool TCustomgxBarComboControl::HandlesKeyUpFirst(Word Key, TShiftState Shift) {
  return isAltArrow(Key, Shift) || TgxBarEditControl::HandlesKeyUpFirst(Key, Shift);
}

void TCustomgxBarComboControl::HandleSpecialKeyDown(Word& Key, TShiftState Shift) {
  // Tested before the base call, which takes Key by reference and may change it.
  const bool toggle = isAltArrow(Key, Shift);
  TgxBarEditControl::HandleSpecialKeyDown(Key, Shift);
  if (!toggle) return;
  SetDroppedDown(!FDroppedDown);
  Key = 0;
}

void TCustomgxBarComboControl::HandleSpecialKeyUp(Word& Key, TShiftState Shift) {
  // The arrow's release resets the pending Alt: Alt then opens no menu.
  const bool arrow = isAltArrow(Key, Shift);
  TgxBarEditControl::HandleSpecialKeyUp(Key, Shift);
  if (arrow) Key = 0;
}

void TCustomgxBarComboControl::InnerWndProc(TMessage& Message) {
  const UINT msg = Message.Msg;
  TCustomgxBarCombo* item = ComboItem();
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
    if (msg == WM_KEYDOWN && Message.WParam == VK_F4) {
      SetDroppedDown(!FDroppedDown);
      Message.Result = 0;
      return;
    }
    // With the list open, the item picks the keys its window is to handle; those never reach the
    // EDIT window.
    if (FDroppedDown && item != nullptr &&
        item->CheckKeyForDropDownWindow(static_cast<LPARAM>(Message.WParam), KeyDataToShiftState(Message.LParam))) {
      if (HWND dd = item->GetDropDownWindow()) {
        Message.Result = SendMessageA(dd, msg, Message.WParam, Message.LParam);
        return;
      }
    }
  }
  // Handling the message may free this control. The link's Ref is then null, and it must be tested
  // before any member is touched.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([&] { RemoveObjectLink(self); });
  TgxBarEditControl::InnerWndProc(Message);
  if (self->Ref == nullptr || !IsInnerWindowVisible()) return;
  if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK && msg != WM_LBUTTONUP) return;
  // A press on a closed list opens it at once and the release does nothing. A press on an open
  // list only records that state, and the release closes it. Acting on both would open and close
  // the list in one click.
  if (msg != WM_LBUTTONUP) FDroppedDownAtPress = FDroppedDown;
  // The coordinates are signed: with the mouse captured, a point left of the window arrives as
  // 0xFFFB, which is -5. They are converted from the EDIT window to the bar, where the parts are
  // measured.
  const TPoint p = InnerToParent(
      TPoint{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))});
  const Integer part = GetPartAt(p);
  // Without an editor there is no text to click into, so the whole box acts as the button.
  const bool onButton =
      part == gxEditPartButton || (item != nullptr && !item->GetShowEditor() && part == gxEditPartBox);
  if (!onButton) return;
  if (msg == WM_LBUTTONUP) {
    // The bar may hand one release over twice; it toggles once.
    const bool toggle = FDroppedDownAtPress;
    FDroppedDownAtPress = false;
    if (toggle) SetDroppedDown(!FDroppedDown);
  } else if (!FDroppedDownAtPress) {
    SetDroppedDown(!FDroppedDown);
  }
}

// ---------------------------------------------------------------- combo control of a string list

TgxBarCustomCombo* TgxBarComboControl::ListComboItem() const {
  return GetItemLink() != nullptr ? dynamic_cast<TgxBarCustomCombo*>(GetItemLink()->GetItem()) : nullptr;
}

// Changes only the entry shown; the item keeps its index until Enter or Tab. Without an editor the
// control paints the text itself and so needs the repaint.
void TgxBarComboControl::SetLocalItemIndex(Integer Index) {
  FLocalItemIndex = Index;
  // The entry shown is no edit of the user's.
  FLoadingText = true;
  {
    TScopeExit done([this] { FLoadingText = false; });
    LoadText();
  }
  if (TgxBarCustomCombo* item = ListComboItem(); item != nullptr && !item->GetShowEditor()) Repaint();
}

// The local entry is shown only while its index lies within the list; -1, or an index beyond a
// list that has become shorter, falls back to the item's own text.
void TgxBarComboControl::LoadText() {
  TgxBarCustomCombo* item = ListComboItem();
  if (item != nullptr && FLocalItemIndex >= 0 && FLocalItemIndex < item->GetItems()->GetCount())
    SetInnerText(item->GetItems()->Get(FLocalItemIndex));
  else
    TCustomgxBarComboControl::LoadText();
}

void TgxBarComboControl::SetFocused(bool Value) {
  // Browsing starts from the item's current entry. This comes before the base call, so that text
  // loaded while the focus is set already uses the new index.
  if (Value && !FFocused)
    if (TgxBarCustomCombo* item = ListComboItem()) FLocalItemIndex = item->GetItemIndex();
  TCustomgxBarComboControl::SetFocused(Value);
}

void TgxBarComboControl::InnerWndProc(TMessage& Message) {
  TgxBarCustomCombo* item = ListComboItem();
  if (item != nullptr && !item->GetReadOnly()) {
    const Integer count = item->GetItems()->GetCount();
    if (Message.Msg == WM_KEYDOWN) {
      const Word key = static_cast<Word>(Message.WParam);
      if (key == VK_RETURN || key == VK_TAB) {
        // The entry is chosen only if the text still matches it; text the user has typed over goes
        // on to the base handling.
        if (FLocalItemIndex != -1 && FLocalItemIndex < count &&
            GetInnerText() == item->GetItems()->Get(FLocalItemIndex)) {
          item->SetItemIndex(FLocalItemIndex);
          // If the choice has already ended the editing, the key stops here.
          if (!IsInnerWindowVisible()) return;
        }
      } else if (!GetDroppedDown() && KeyboardStateToShiftState().Empty() && (key == VK_UP || key == VK_DOWN)) {
        // Movement stops at the ends without wrapping, but the key is consumed even then. From -1,
        // Down goes to entry 0.
        if (key == VK_UP && FLocalItemIndex > 0) SetLocalItemIndex(FLocalItemIndex - 1);
        if (key == VK_DOWN && FLocalItemIndex < count - 1) SetLocalItemIndex(FLocalItemIndex + 1);
        Message.Result = 0;
        return;
      }
    } else if (Message.Msg == WM_MOUSEWHEEL) {
      // The high word is the signed wheel distance: 0xFF88 is -120 and means down. Its size is
      // ignored, so each message moves by one entry.
      const bool down = static_cast<short>(HIWORD(Message.WParam)) < 0;
      HWND dd = GetDroppedDown() ? item->GetDropDownWindow() : nullptr;
      // An open list is just scrolled; the local index changes only while it is closed.
      if (dd != nullptr)
        SendMessageA(dd, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
      else if (down && FLocalItemIndex < count - 1)
        SetLocalItemIndex(FLocalItemIndex + 1);
      else if (!down && FLocalItemIndex > 0)
        SetLocalItemIndex(FLocalItemIndex - 1);
      Message.Result = 0;
      return;
    }
  }
  TCustomgxBarComboControl::InnerWndProc(Message);
}
