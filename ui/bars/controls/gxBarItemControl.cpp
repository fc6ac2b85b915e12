/*
 * Ties one bar link to the object that shows, paints and runs it. CreateItemControl makes the
 * object and Attach gives it its link, parent bar, draw parameters and view info, which later
 * methods read. Changes to the item end in a repaint, or in a rebuild of the parent when the
 * layout may differ. Mouse positions become a part index in UpdateHotPart, and clicks run from
 * ClickPart through DoDropDown to Click. Both click steps can free the control, so they work from
 * local copies and object links afterwards.
 */
#include "gxBarItemControl.h"

#include <memory>

#include "gxBarAccessibilityBase.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPainterInterface.h"
#include "gxBarViewInfo.h"
#include "GraphicsTypes.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"

TgxBarItemControl::~TgxBarItemControl() {
  // A parent must not keep selecting a link whose control is gone.
  if (FParent != nullptr && !FParent->IsDestroyingBar() && FItemLink != nullptr &&
      FParent->GetSelectedLink() == FItemLink && !FParent->IsCustomizing())
    FParent->ForgetSelectedLink();
  // The link may already point at another control, so its pointers are cleared only while they
  // still name this one.
  if (FItemLink != nullptr && FItemLink->FControl == this) {
    FItemLink->FControl = nullptr;
    FItemLink->FLinkControl = nullptr;
  }
  // Click holds such a link to this object and tests its Ref after steps that can free the
  // control.
  ClearObjectLinks(this);
  ReleaseAccessibilityHelper(this);
  FViewInfo.reset();
  FParent = nullptr;
}

// ALink must not be null. Link and parent are set first because the two helper objects receive
// this control in their constructors, and both helpers exist before CalcDrawParams runs. The view
// level comes last, as the parent works it out from the control itself.
void TgxBarItemControl::Attach(TgxBarItemLink* ALink) {
  FItemLink = ALink;
  FParent = ALink->BarControl();
  FDrawParams = std::make_unique<TgxBarItemControlDrawParams>(this);
  FViewInfo = std::make_unique<TgxBarItemControlViewInfo>(this);
  CalcDrawParams(true);
  if (FParent != nullptr) FViewInfo->SetViewLevel(static_cast<Byte>(FParent->GetDefaultViewLevel(this)));
}

// Null when no paint is in progress and there is no parent.
TuiCanvas* TgxBarItemControl::GetCanvas() const {
  if (FActiveCanvas != nullptr) return FActiveCanvas;
  return FParent != nullptr ? FParent->GetBarCanvas() : nullptr;
}

void TgxBarItemControl::PaintTo(TuiCanvas* ACanvas, const TRect& R, Integer Orientation) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  HDC dc = ACanvas->GetDeviceContext();
  const int saved = SaveDC(dc);
  // RestoreDC brings back the device context's state but not the canvas object's font, so a copy
  // is kept and set again at the end.
  TFont font;
  font.Assign(ACanvas->GetFont());
  TuiCanvas* own = FParent != nullptr ? FParent->GetBarCanvas() : nullptr;
  if (own != nullptr && own != ACanvas) ACanvas->SetFont(own->GetFont());
  FActiveCanvas = ACanvas;
  // Runs on return and when Draw raises. FActiveCanvas is cleared before CalcDrawParams, so that
  // the parameters go back to the parent's canvas instead of keeping ACanvas after the paint.
  TScopeExit restore([&] {
    FActiveCanvas = nullptr;
    CalcDrawParams(false);
    ACanvas->SetFont(&font);
    RestoreDC(dc, saved);
  });
  // The states drawn are the control's now (hot, selected, dropped down).
  CalcDrawParams(true);
  Draw(R, Orientation);
}

namespace {

LOGFONTA LogFontOf(HFONT Font) {
  LOGFONTA lf{};
  GetObjectA(Font, sizeof lf, &lf);
  return lf;
}

}  // namespace

// Saves a description of the current font, not its handle, and sets a newly created font. With
// StyleFont the face and size are the style's and the angle is the base font's: a base escapement
// of 900 (tenths of a degree) and a style escapement of 0 give the style's font turned by 90
// degrees. Pair it with RestoreDrawFont while GetCanvas still returns the same canvas.
void TgxBarItemControl::PrepareFont(HFONT FontHandle, TFont* StyleFont, TgxBarSavedFont& Saved) {
  Saved.Changed = StyleFont != nullptr || FontHandle != nullptr;
  if (!Saved.Changed) return;
  TuiCanvas* canvas = GetCanvas();
  Saved.Font = LogFontOf(canvas->GetFont()->GetHandle());
  const LOGFONTA base = FontHandle != nullptr ? LogFontOf(FontHandle) : Saved.Font;
  LOGFONTA lf = base;
  if (StyleFont != nullptr) {
    lf = LogFontOf(StyleFont->GetHandle());
    lf.lfEscapement = base.lfEscapement;
    lf.lfOrientation = base.lfEscapement;
    lf.lfOutPrecision = base.lfOutPrecision;
  }
  canvas->GetFont()->SetHandle(CreateFontIndirectA(&lf));
}

void TgxBarItemControl::RestoreDrawFont(const TgxBarSavedFont& Saved) {
  if (Saved.Changed) GetCanvas()->GetFont()->SetHandle(CreateFontIndirectA(&Saved.Font));
}

void TgxBarItemControl::RebuildParent() {
  if (FParent != nullptr) FParent->RebuildBar();
}

void TgxBarItemControl::EnabledChanged() {
  if (!IsEnabled() && FParent != nullptr && FParent->GetSelectedControl() == this) FParent->ForgetSelectedLink();
  Repaint();
}

// The view info and draw parameters still hold the values from before the change, which makes the
// comparison with the fresh ones possible.
void TgxBarItemControl::GlyphChanged() {
  if (FViewInfo->GetAllowedLevels() != GetAllowedViewLevels() ||
      GetViewStructure().Contains(vsGlyph) != FDrawParams->ViewStructure.Contains(vsGlyph))
    RebuildParent();
  else
    Repaint();
}

// At view size 0 the small icon shows, so a new large glyph changes nothing on screen.
void TgxBarItemControl::LargeGlyphChanged() {
  if (GetViewSize() == 0) return;
  if (IsInMenu())
    Repaint();
  else
    RebuildParent();
}

void TgxBarItemControl::Refresh() {
  CalcDrawParams(false);
  CalcParts();
}

void TgxBarItemControl::UpdateAndRepaint() {
  Refresh();
  Repaint();
}

void TgxBarItemControl::CalcParts() {
  const TRect bounds = FViewInfo->GetBounds();
  FParts.assign(GetPartCount(), bounds);
}

// The first matching part wins. Right and bottom edges lie outside, as PtInRect has it: bounds
// from 0 to 20 contain 19 but not 20. With the base CalcParts and one part, each inside point
// gives 0.
Integer TgxBarItemControl::GetPartAt(const TPoint& P) {
  const TRect bounds = FViewInfo->GetBounds();
  if (!PtInRect(AsRECT(&bounds), POINT{P.X, P.Y})) return -1;
  for (size_t i = 0; i < FParts.size(); ++i)
    if (PtInRect(AsRECT(&FParts[i]), POINT{P.X, P.Y})) return static_cast<Integer>(i);
  return 100;
}

void TgxBarItemControl::UpdateHotPart(const TPoint& P) {
  if (!IsEnabled()) {
    FHotPartIndex = -1;
    return;
  }
  const Integer part = GetPartAt(P);
  if (part == FHotPartIndex) return;
  const Integer old = FHotPartIndex;
  FHotPartIndex = part;
  // Fades run only on crossing the control's border: -1 to 0 fades in and 0 to -1 fades out, while
  // 0 to 1 or 0 to 100 just repaints.
  if (CanFade()) {
    if (old == -1)
      FadeHotPart(true);
    else if (part == -1)
      FadeHotPart(false);
  }
  Repaint();
}

// The field changes before the call, so the base RepaintIfNotPressed repaints on release and does
// nothing on press.
void TgxBarItemControl::SetPressed(bool Value) {
  if (FPressed == Value) return;
  FPressed = Value;
  RepaintIfNotPressed();
}

bool TgxBarItemControl::IsDrawnSelected() {
  return FParent != nullptr && FParent->GetSelectedControl() == this && (IsEnabled() || !FSelectedByMouse);
}

IgxBarPainter* TgxBarItemControl::GetPainter() const { return FParent != nullptr ? FParent->GetPainter() : nullptr; }

void TgxBarItemControl::Repaint() {
  if (FParent != nullptr) FParent->RepaintItemControl(this);
}

IgxBarLinksWindow* TgxBarItemControl::ShowingWindow() { return FParent; }

void TgxBarItemControl::ResetMeasuredWidths() {
  if (FViewInfo) FViewInfo->ResetWidths();
}

// Without view info, as before Attach, there are no bounds to place parts in.
void TgxBarItemControl::PlaceParts() {
  if (FViewInfo) CalcParts();
}

TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink) {
  ZDB_ASSERT(AClass->InheritsFrom(TgxBarItemControl::StaticClass()));
  // The unique_ptr frees the control if Attach raises; afterwards the caller takes over the
  // pointer.
  std::unique_ptr<TgxBarItemControl> control(static_cast<TgxBarItemControl*>(AClass->Create(nullptr)));
  control->Attach(ALink);
  return control.release();
}

TgxBarItemAlign TgxBarItemControl::GetAlign() {
  const TgxBarItem* item = FItemLink != nullptr ? FItemLink->GetItem() : nullptr;
  return item != nullptr ? item->GetAlign() : iaLeft;
}

// The cursor is turned into the parent's client coordinates, in which the bounds are kept, so the
// parent needs a window handle.
bool TgxBarItemControl::IsMouseHeldInside() {
  if (!IsEnabled() || FParent == nullptr || !FParent->HandleAllocated()) return false;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(FParent->GetHandle(), &p);
  const TRect r = FViewInfo->GetBounds();
  return PtInRect(AsRECT(&r), p) && LeftButtonDown();
}

Integer TgxBarItemControl::CalcHeight() { return FParent != nullptr ? FParent->CalcMenuItemHeight(this) : 1; }

// Created on first use; InvalidateCaches leaves it uncreated when nobody has asked for it.
TgxCachedImageOptions* TgxBarItemControl::GetCachedImageOptions() {
  if (!FCachedImageOptions) FCachedImageOptions = std::make_unique<TgxCachedImageOptions>();
  return FCachedImageOptions.get();
}

void TgxBarItemControl::InvalidateCaches() {
  if (FCachedImageOptions) FCachedImageOptions->Invalidate();
}

void TgxBarItemControl::CalcEditWindowColors(TColor& Text, TColor& Back) {
  Text = clWindowText;
  Back = clWindow;
  if (IgxBarPainter* painter = GetPainter())
    painter->CalcEditColors(GetParent(), IsEnabled(), clDefault, clDefault, Text, Back);
}

// ---------------------------------------------------------------- clicks

void TgxBarItemControl::ClickPart(bool ByMouse, bool Flag) {
  if (!IsEnabled()) return;
  // Copied because DoDropDown may free this control, after which its fields can't be read. The
  // checks that follow go from the bar to the link, and use this just as an address until both
  // confirm it.
  TCustomgxBarControl* parent = FParent;
  TgxBarItemLink* link = FItemLink;
  DoDropDown(ByMouse, Flag);
  // The drop-down may have closed the bar or rebuilt its controls.
  if (!IsBarControlAlive(parent) || parent->IsDestroyingBar()) return;
  if (!parent->HasLinkWithControl(this) || link->GetControl() != this) return;
  Click(ByMouse);
}

void TgxBarItemControl::Click(bool) {
  if (FItemLink == nullptr) return;
  // Copies shown in a menu report the link they were made from; the entries
  // of an expanded list or container are items of their own and run those.
  TgxBarItemLink* link = FItemLink->MergeSourceLink();
  // When both links lead to the same item, the source link is clicked; when the items differ, the
  // shown link is.
  TgxBarItemLink* clicked = FItemLink->GetItem() == link->GetItem() ? link : FItemLink;
  TgxBarItem* item = clicked->GetItem();
  if (ClosesMenuOnClick()) {
    link->MakeRecentlyUsed(true);
    if (FItemLink != link) FItemLink->MakeRecentlyUsed(true);
  }
  // Ref turns null when the control is freed, which tells the last line whether SetPressed may
  // still be called.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([&] { RemoveObjectLink(self); });
  TCustomgxBarControl* parent = FParent;
  bool pressed = false;
  if (ReleasesAfterClick() && (!ClosesMenuOnClick() || parent == nullptr || !parent->BehavesAsMenu())) {
    SetPressed(true);
    pressed = true;
  }
  // Closing a menu frees its controls, this one too: the item still runs.
  const bool accepts = AcceptsMouseByKind();
  const bool closes = ClosesMenuOnClick() && IsBarControlAlive(parent);
  TuiObjectLink* itemRef = item != nullptr ? AddObjectLink(item) : nullptr;
  TScopeExit forgetItem([&] { RemoveObjectLink(itemRef); });
  if (closes) parent->HandleKillFocus();
  // A control that vanished without the menu being closed here cancels the click. The item has a
  // link of its own, because closing the menu may free it too.
  if ((self->Ref != nullptr || closes) && accepts && itemRef != nullptr && itemRef->Ref != nullptr)
    item->ClickThroughLink(clicked);
  if (pressed && self->Ref != nullptr) SetPressed(false);
}

void TgxBarItemControl::CloseUp(bool, bool&) {
  if (FParent == nullptr) return;
  FParent->SetPressed(false);
  FParent->SetSelectedItemControl(this);
}

// While designing, every control takes double clicks; otherwise those with a submenu do.
bool TgxBarItemControl::HandlesDoubleClick() {
  TgxBarManager* manager = Manager();
  return (manager != nullptr && manager->IsDesigning()) || HasSubMenu();
}
