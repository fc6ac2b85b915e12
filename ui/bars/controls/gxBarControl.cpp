/*
 * Implements a bar window that shows one link collection through item controls, from construction
 * through layout, hit-testing and painting to destruction. Creating the window handle builds the
 * view info first and then the item controls; destroying the handle removes the controls before
 * the window. Layout writes item rectangles into the links, while hit-testing and painting read
 * the bounds held by the view info. State bits shared by these paths stop creation, destruction,
 * rebuilding, font updates and item painting from re-entering each other. Bars opened from one
 * another form a parent and child chain, which supplies an inherited painter and behaviour flags
 * and is taken down from the child end. Window messages enter through WndProc, which offers them
 * to the input handling before its own cases.
 */
#include "gxBarControl.h"

#include <algorithm>
#include <vector>

#include "gxBarAccessibilityBase.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPainterInterface.h"
#include "gxBarServices.h"
#include "gxBarShadows.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "Application.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "uiGeometry.h"
#include "uiObjectLinks.h"

namespace {

// A function-local static, so the list exists by the time the first bar registers, whatever the
// initialization order. The constructor adds each bar and the destructor removes it.
std::vector<const TCustomgxBarControl*>& BarControls() {
  static std::vector<const TCustomgxBarControl*> list;
  return list;
}

}  // namespace

// Shared with the input handling.
TCustomgxBarControl* gTopActiveBarControl = nullptr;

// Compares addresses and never dereferences AControl, so a pointer to a bar that has already been
// deleted can be asked about.
bool IsBarControlAlive(const TCustomgxBarControl* AControl) {
  if (AControl == nullptr) return false;
  const auto& list = BarControls();
  return std::find(list.begin(), list.end(), AControl) != list.end();
}

TCustomgxBarControl* TopActiveBarControl() { return gTopActiveBarControl; }

// ---------------------------------------------------------------- life

TCustomgxBarControl::TCustomgxBarControl(TComponent* AOwner) : TCustomControl(AOwner) {
  // The owner may be the manager itself; otherwise one is looked up from the owner. The result can
  // still be null, in which case AssignItemLinks takes the manager of the links.
  FBarManager = dynamic_cast<TgxBarManager*>(AOwner);
  if (FBarManager == nullptr && AOwner != nullptr) FBarManager = FindBarManagerFor(AOwner);
  FCanvas = std::make_unique<TuiCanvas>(TCustomControl::GetCanvas());
  BarControls().push_back(this);
  AddLiveLinksWindow(this);
  TControlStyle style = GetControlStyle();
  // Without this style the base control does not capture the mouse by itself on a press.
  style.Exclude(csCaptureMouse);
  SetControlStyle(style);
  UpdateDoubleClicks();
  SetColor(clBtnFace);
  // (-1, -1) stands for no known position; ForgetMousePosition writes the same value.
  FLastMousePos = TPoint{-1, -1};
  SetVisible(false);
  SetBounds(100, 100, 50, 30);
  FBackgroundBitmap = std::make_unique<TBitmap>();
  FViewState = 0;
}

// Marks the bar as going away first, so the checks through IsDestroyingBar already hold while the
// child bar is freed. The child goes before its parent, and so a whole chain is released from its
// far end.
void TCustomgxBarControl::BeforeDestruction() {
  SetStateBit(bcsDestructionBegun, true);
  if (FChildBar != nullptr && !FChildBar->HasState(bcsDestructionBegun)) {
    // A local copy is needed because the child's own BeforeDestruction clears FChildBar in this
    // bar while FreeObject is still running.
    TCustomgxBarControl* child = FChildBar;
    FreeObject(child);
  }
  FChildBar = nullptr;
  // The parent may have been given another child meanwhile, so its pointer is cleared only if it
  // still names this bar.
  if (FParentBar != nullptr && FParentBar->FChildBar == this) FParentBar->FChildBar = nullptr;
  TCustomControl::BeforeDestruction();
}

TCustomgxBarControl::~TCustomgxBarControl() {
  FShadow.reset();
  // Deleted without BeforeDestruction (a plain delete): the pair still goes.
  if (!HasState(bcsDestructionBegun)) TCustomgxBarControl::BeforeDestruction();
  ForgetInputState();
  DoCloseUp();
  // The bar that was active before this one becomes the top one again, so the global does not keep
  // pointing at a deleted bar.
  if (gTopActiveBarControl == this) gTopActiveBarControl = FPreviousActive;
  // With a handle, DestroyWindowHandle removes the controls on the way; without one they are
  // removed directly. Either must come before FItemLinks lets go of this bar, since the controls
  // are reached through the links.
  if (HandleAllocated())
    DestroyHandle();
  else
    DestroyControls();
  // The links may already be shown by another bar, and then that bar's claim must stay.
  if (FItemLinks != nullptr && FItemLinks->GetBarControl() == this) FItemLinks->SetBarControl(nullptr);
  auto& list = BarControls();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  RemoveLiveLinksWindow(this);
  ClearObjectLinks(this);
  ReleaseAccessibilityHelper(this);
  FBackgroundBitmap.reset();
  FViewInfo.reset();
  FScreenCanvas.reset();
  SetStateBit(bcsDestroyed, true);
}

// Double clicks arrive as such in a non-standard style or while customizing or designing. In the
// standard style, or without a manager, the style is off and the second press counts as an
// ordinary one.
void TCustomgxBarControl::UpdateDoubleClicks() {
  TControlStyle style = GetControlStyle();
  const bool on = FBarManager != nullptr &&
                  (FBarManager->GetStyle() != bmsStandard || FBarManager->IsCustomizingOrDesigning());
  if (on)
    style.Include(csDoubleClicks);
  else
    style.Exclude(csDoubleClicks);
  SetControlStyle(style);
}

void TCustomgxBarControl::AssignItemLinks(TgxBarItemLinks* ALinks) {
  // Assigning the same links again keeps the existing controls. Past this test, the old controls
  // must go while FItemLinks still names the old collection, because DestroyLinkControls walks
  // that field.
  if (FItemLinks == ALinks) return;
  // The controls belong to the links they show.
  DestroyControls();
  if (FItemLinks != nullptr && FItemLinks->GetBarControl() == this) FItemLinks->SetBarControl(nullptr);
  FItemLinks = ALinks;
  if (FItemLinks != nullptr) {
    FItemLinks->SetBarControl(this);
    if (FBarManager == nullptr) FBarManager = FItemLinks->GetManager();
  }
  // Before the window exists nothing is created here; CreateWindowHandle does it later.
  if (HandleAllocated()) CreateControls();
}

// Calls SetChildBar on the other bar, which may call back here. The recursion ends because each
// side stores its field before calling: A.SetParentBar(B) sets A's parent, B.SetChildBar(A) sets
// B's child, finds A's parent already B and stops.
void TCustomgxBarControl::SetParentBar(TCustomgxBarControl* Value) {
  if (FParentBar == Value) return;
  FParentBar = Value;
  if (Value != nullptr && Value->FChildBar != this) Value->SetChildBar(this);
}

void TCustomgxBarControl::SetChildBar(TCustomgxBarControl* Value) {
  if (FChildBar == Value) return;
  FChildBar = Value;
  if (Value != nullptr && Value->FParentBar != this) Value->SetParentBar(this);
}

// Climbs from AControl's parent, so a bar is not its own parent, and null gives false.
bool TCustomgxBarControl::IsParentOf(TCustomgxBarControl* AControl) const {
  for (TCustomgxBarControl* p = AControl != nullptr ? AControl->FParentBar : nullptr; p != nullptr; p = p->FParentBar)
    if (p == this) return true;
  return false;
}

bool TCustomgxBarControl::HasLinkWithControl(TgxBarItemControl* AControl) const {
  return FItemLinks != nullptr && FItemLinks->ContainsControl(AControl);
}

// Needed after controls are recreated under a resting cursor: without a mouse move, the new
// control there would not learn that the mouse is over it.
void RepostCursorPosition() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  TCustomgxBarControl* under = dynamic_cast<TCustomgxBarControl*>(FindProgramControl(WindowFromPoint(p)));
  if (under == nullptr || !under->HandleAllocated()) return;
  // With the old position kept, the posted move could look like a mouse that has not moved.
  under->ForgetMousePosition();
  ::ScreenToClient(under->GetHandle(), &p);
  // Posted rather than sent, so it is handled after the current rebuild has finished.
  PostMessageA(under->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
}

// ---------------------------------------------------------------- window

void TCustomgxBarControl::EnsureViewInfo() {
  // CreateViewInfo is pure virtual here and cannot be called from the constructor, hence creation
  // on first need. Until then FViewInfo is null, which the hit-testing and painting methods check
  // for.
  if (!FViewInfo) FViewInfo.reset(CreateViewInfo());
}

void TCustomgxBarControl::CreateWindowHandle(const TCreateParams& Params) {
  // Comes before the window, so that messages sent during its creation already find a view info.
  EnsureViewInfo();
  TCustomControl::CreateWindowHandle(Params);
  CreateControls();
  ApplyAlphaBlend();
}

void TCustomgxBarControl::CreateWnd() {
  TCustomControl::CreateWnd();
  // The font has to be in place first, because CalcTextMetrics measures with it.
  ApplyBarFont();
  CalcTextMetrics();
}

void TCustomgxBarControl::DestroyWindowHandle() {
  // The mouse-leave handling runs while the handle and the controls still exist.
  if (HandleAllocated()) MouseLeft();
  // The parts are owned by this window.
  FShadow.reset();
  DestroyControls();
  // A sub-menu holding the link a drag carries keeps its window until the
  // drag ends.
  if (IsPopup() && HandleAllocated() && BarServicesOf(FBarManager).KeepWindowForDrag(this)) return;
  TCustomControl::DestroyWindowHandle();
}

void TCustomgxBarControl::CreateControls() {
  // Creation and destruction exclude each other as well as themselves. A nested request is
  // dropped, not queued, and the scope guard clears the bit even when an exception leaves the
  // method.
  if (HasState(bcsCreatingControls) || HasState(bcsDestroyingControls)) return;
  SetStateBit(bcsCreatingControls, true);
  TScopeExit done([this] { SetStateBit(bcsCreatingControls, false); });
  CreateLinkControls();
}

void TCustomgxBarControl::DestroyControls() {
  if (HasState(bcsCreatingControls) || HasState(bcsDestroyingControls)) return;
  SetStateBit(bcsDestroyingControls, true);
  TScopeExit done([this] { SetStateBit(bcsDestroyingControls, false); });
  DestroyLinkControls();
}

void TCustomgxBarControl::CreateLinkControls() {
  if (FItemLinks == nullptr) return;
  // The list read by the loop is derived from the links' current state and has to be brought up to
  // date first.
  FItemLinks->RefreshVisibleLists();
  for (Integer i = 0; i < FItemLinks->CanVisibleCount(); ++i) FItemLinks->CanVisibleLinks(i)->CreateControl();
}

void TCustomgxBarControl::DestroyLinkControls() {
  if (FItemLinks == nullptr) return;
  // Every link: one hidden since its control was made must not keep it.
  for (Integer i = 0; i < FItemLinks->GetCount(); ++i) FItemLinks->GetLink(i)->DestroyControl();
}

void TCustomgxBarControl::RecreateControls() {
  DestroyControls();
  CreateControls();
  RepostCursorPosition();
}

// Does nothing while the bar is being destroyed, has no handle, is already creating, destroying or
// rebuilding controls, or while the manager's updates are locked. Such a request is not remembered
// here, so a caller that needs it must ask again.
void TCustomgxBarControl::Rebuild(bool Recreate) {
  if (IsDestroyingBar() || !HandleAllocated()) return;
  if (HasState(bcsCreatingControls) || HasState(bcsDestroyingControls) || HasState(bcsRebuilding)) return;
  if (IsUpdateLocked()) return;
  SetStateBit(bcsRebuilding, true);
  TScopeExit done([this] { SetStateBit(bcsRebuilding, false); });
  // The link is remembered instead of its control, since recreation replaces the controls. Outside
  // customizing the selection is simply dropped.
  TgxBarItemLink* remembered = nullptr;
  if (IsCustomizing() && FSelectedLink != nullptr) remembered = FSelectedLink;
  FSelectedLink = nullptr;
  RebuildLayout(Recreate);
  // The selection returns only if the link still belongs to the shown collection and received a
  // control.
  if (remembered != nullptr && remembered->GetCollection() == FItemLinks && remembered->GetControl() != nullptr)
    SetSelectedItemControl(remembered->GetControl());
}

void TCustomgxBarControl::RebuildLayout(bool Recreate) {
  // With Recreate false the base does nothing; laying out existing controls anew is left to
  // overrides.
  if (Recreate) RecreateControls();
}

void TCustomgxBarControl::RepaintAll() {
  // The frame is repainted at once by the sent message, while the client area waits for the next
  // WM_PAINT.
  if (HandleAllocated()) SendMessageA(GetHandle(), WM_NCPAINT, 0, 0);
  Invalidate();
}

// ---------------------------------------------------------------- canvas and metrics

TuiCanvas* TCustomgxBarControl::GetBarCanvas() {
  // Once a handle exists, the temporary screen canvas is dropped and the font is set up on the
  // real canvas. The reset comes before UpdateCanvasFont because that method calls back here and
  // must find the screen canvas gone.
  if (HandleAllocated()) {
    if (FScreenCanvas) {
      FScreenCanvas.reset();
      UpdateCanvasFont();
    }
    return FCanvas.get();
  }
  if (!FScreenCanvas) {
    FScreenCanvas = std::make_unique<TuiScreenCanvas>();
    UpdateCanvasFont();
  }
  return FScreenCanvas.get();
}

void TCustomgxBarControl::UpdateCanvasFont() {
  // Breaks the cycle with GetBarCanvas: a direct call without a canvas makes GetBarCanvas create
  // one and call this method again. The inner call returns here, and the outer one then sets the
  // font.
  if (HasState(bcsUpdatingFont)) return;
  SetStateBit(bcsUpdatingFont, true);
  TScopeExit done([this] { SetStateBit(bcsUpdatingFont, false); });
  TuiCanvas* canvas = GetBarCanvas();
  if (IsVertical()) {
    LOGFONTA lf{};
    GetObjectA(GetFont()->GetHandle(), sizeof lf, &lf);
    // Angles are in tenths of a degree, so -900 turns the text 90 degrees clockwise and it reads
    // downwards.
    lf.lfEscapement = lf.lfOrientation = -900;
    // Raster fonts cannot be rotated, so the font mapper is limited to TrueType.
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    canvas->GetFont()->SetHandle(CreateFontIndirectA(&lf));
  } else {
    canvas->SetFont(GetFont());
  }
}

void TCustomgxBarControl::CalcTextMetrics() {
  FTextSize = GetTextHeightMetric();
  // Scale of the bar's text against the painter's reference size, never below 1. Text size 26
  // against 13 gives 2.0, while 10 against 13 gives 1.0. The cast avoids integer division.
  FRatio = std::max(static_cast<double>(FTextSize) / GetReferenceTextSize(), 1.0);
  // A fifth of the text size with a floor of 4: size 30 gives 6, size 13 gives 2 and is raised to
  // 4.
  FMenuArrowHeight = std::max(FTextSize / 5, 4);
  FIconAreaSize = GetIconAreaWidth();
  TuiCanvas* canvas = GetBarCanvas();
  TFont saved;
  // A copy is kept because the edit font is selected into the same canvas for measuring; the bar's
  // font must be back before items are drawn.
  saved.Assign(canvas->GetFont());
  if (TFont* edit = GetEditFont()) canvas->SetFont(edit);
  TSize zero{};
  // The digit's height leads to the edit height and its width to the combo arrow width, so both
  // follow the edit font and not the bar font.
  canvas->GetTextSize("0", zero);
  canvas->SetFont(&saved);
  IgxBarPainter* painter = GetPainter();
  FEditTextSize = painter->CalcEditHeight(zero.cy);
  FComboArrowWidth = painter->GetComboArrowWidth(zero.cx);
}

Integer TCustomgxBarControl::GetTextHeightMetric() { return GetPainter()->GetTextLineHeight(GetBarCanvas()); }

Integer TCustomgxBarControl::GetReferenceTextSize() { return GetPainter()->GetDefaultTextSize(); }

Integer TCustomgxBarControl::GetIconAreaWidth() { return GetPainter()->CalcIconAreaSize(this); }

Integer TCustomgxBarControl::GetItemOffset() { return GetPainter()->HasItemOffset() ? 1 : 0; }

TFont* TCustomgxBarControl::GetEditFont() { return FBarManager != nullptr ? FBarManager->GetEditFont() : nullptr; }

Integer TCustomgxBarControl::GetControlTextSize(TgxBarItemControl* AControl) {
  // A control's own text size wins; 0 means it has none and uses the bar's.
  return AControl != nullptr && AControl->GetTextSize() != 0 ? AControl->GetTextSize() : FTextSize;
}

// ---------------------------------------------------------------- painter and brushes

IgxBarPainter* TCustomgxBarControl::GetPainter() {
  // A painter set on this bar wins, then the parent's answer, which climbs the chain the same way,
  // and last the manager's default. The answer can be null if the topmost bar has no painter and
  // no manager.
  if (FPainter != nullptr) return FPainter;
  if (FParentBar != nullptr) return FParentBar->GetPainter();
  return FBarManager != nullptr ? FBarManager->DefaultPainter() : nullptr;
}

HBRUSH TCustomgxBarControl::GetToolbarBrush() { return GetPainter()->GetToolbarBrush(); }
HBRUSH TCustomgxBarControl::GetFaceBrush() { return GetPainter()->GetFaceBrush(); }
HBRUSH TCustomgxBarControl::GetSelectionBrush() { return GetPainter()->GetSelectionBrush(); }

bool TCustomgxBarControl::HasShadow() { return GetPainter()->HasShadow(this); }

void TCustomgxBarControl::UpdateShadow(const WINDOWPOS& Pos) {
  // A shadow that exists is hidden rather than freed, so it can be shown again if the painter
  // later draws shadows.
  if (!HasShadow()) {
    if (FShadow) FShadow->SetPartsShown(false);
    return;
  }
  if (!FShadow) FShadow = std::make_unique<TgxBarShadow>(this);
  // The hide flag is tested besides the window's visibility because either one means that the
  // shadow must not stay on screen.
  if ((Pos.flags & SWP_HIDEWINDOW) || !IsWindowVisible(GetHandle())) {
    FShadow->SetPartsShown(false);
    return;
  }
  RECT w{};
  GetWindowRect(GetHandle(), &w);
  const bool docked = FDockingStyle != dsNone;
  // A bar without a parent counts as having a docked one.
  const bool parentDocked = FParentBar == nullptr || FParentBar->FDockingStyle != dsNone;
  const bool joined = IsOwnerRectVisible() && GetPainter()->JoinsShadowToOwner(docked, parentDocked);
  // The owner's rectangle is passed only when the two touch and the painter joins their shadows;
  // otherwise it is empty and the shadow surrounds this window alone.
  FShadow->SetRects(joined ? FOwnerBounds : TRect{}, TRect{w.left, w.top, w.right, w.bottom});
  FShadow->SetPartsShown(true);
}

bool TCustomgxBarControl::IsShadowVisible() { return HasShadow() && HandleAllocated() && IsWindowVisible(GetHandle()); }

void TCustomgxBarControl::FreeBackgroundBitmap() {
  // Empties the picture but keeps the bitmap object for the next use.
  if (FBackgroundBitmap) FBackgroundBitmap->Assign(nullptr);
}

bool TCustomgxBarControl::UpdateDoubleBuffered() {
  TgxBarManager* customizing = GetCustomizingManager();
  IgxBarPainter* painter = GetPainter();
  // Buffering is on when another manager than this bar's is being customized, or when the painter
  // asks for it.
  FDoubleBuffered = (customizing != nullptr && customizing != FBarManager) ||
                    (painter != nullptr && painter->NeedsDoubleBuffering());
  return FDoubleBuffered;
}

// ---------------------------------------------------------------- state queries

bool TCustomgxBarControl::IsUpdateLocked() { return FBarManager != nullptr && FBarManager->IsUpdateLocked(); }

bool TCustomgxBarControl::IsCustomizing() { return FBarManager != nullptr && FBarManager->IsCustomizingOrDesigning(); }

bool TCustomgxBarControl::CanCustomizeLinks() { return FBarManager != nullptr && FBarManager->IsDesigning(); }

bool TCustomgxBarControl::IsAppActive() { return IsAppActiveNow() || IsWindowEnabledNow() || IsCustomizing(); }

// Decides whether the context popup belongs to the press or to the release. With bit 0x100 clear,
// outside a quick control, the press gets it; with the bit set the release does. Customizing
// always chooses the press. In a quick control with the bit clear and no customizing, neither
// does.
bool TCustomgxBarControl::ContextPopupOnDown(bool ButtonDown) {
  const bool down = ((GetBehaviorFlags() & 0x100) == 0 && !IsInQuickControl()) || IsCustomizing();
  if (ButtonDown) return down;
  return (GetBehaviorFlags() & 0x100) != 0 && !down;
}

// A child bar answers with its root's flags. The root value 19 is 0x13, which leaves bit 0x100
// clear, so ContextPopupOnDown picks the press.
Word TCustomgxBarControl::GetBehaviorFlags() { return FParentBar != nullptr ? FParentBar->GetBehaviorFlags() : 19; }

void TCustomgxBarControl::SetViewState(Byte Value) {
  // The view state is frozen while customizing. Otherwise the new value is stored before
  // ViewStateChanged runs, which therefore receives the old one as its argument.
  if (FViewState == Value || IsCustomizing()) return;
  const Byte old = FViewState;
  FViewState = Value;
  ViewStateChanged(old);
}

bool TCustomgxBarControl::ShowsSelected(const IgxBarLinkControl* Control) {
  const TgxBarItemControl* selected = GetSelectedControl();
  // A null Control asks whether nothing is selected.
  return selected != nullptr ? Control == selected : Control == nullptr;
}

TgxBarItemLinks* TCustomgxBarControl::OpenedFromLinks() {
  return FParentBar != nullptr ? FParentBar->GetItemLinks() : nullptr;
}

TgxBarItemControl* TCustomgxBarControl::GetSelectedControl() const {
  return FSelectedLink != nullptr ? FSelectedLink->GetControl() : nullptr;
}

void TCustomgxBarControl::DoCloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

TWinControl* TCustomgxBarControl::GetOwnerControl() {
  // The owner control counts only while an owner rectangle is set; with an empty one the answer is
  // null.
  return IsRectEmptyOrInverted(FOwnerBounds) ? nullptr : FOwnerControl;
}

// ---------------------------------------------------------------- layout

void TCustomgxBarControl::CalcItemsRect() { FItemsRect = GetClientRect(); }

Integer TCustomgxBarControl::GetLinkGroupGap(TgxBarItemLink* ALink) {
  // The first visible link gets no gap even if it begins a group, as there is nothing before it to
  // separate.
  return ALink->GetBeginGroup() && ALink->VisibleIndex() != 0 ? GetGroupSeparatorSize() : 0;
}

// Starts from the full items rectangle on each run, so earlier scroll adjustments do not add up.
// Old item rectangles are cleared first, and a link that finds no room therefore keeps an empty
// one. Kind 1 stacks the links in one column; kinds 0 and 2 go to CalcRows, which is empty here
// and left to overrides.
void TCustomgxBarControl::LayoutLinks(Integer Kind, Integer FirstIndex) {
  FVisibleItemsRect = FItemsRect;
  AdjustTopScrollArea();
  if (FItemLinks != nullptr) FItemLinks->ClearItemRects();
  if (Kind == 1) {
    Integer bottom = 0;
    CalcLinkPositions(FirstIndex, bottom);
  } else if (Kind == 0 || Kind == 2) {
    CalcRows();
  }
  AdjustBottomScrollArea();
}

// Stacks links from FirstIndex downwards until one does not fit. In an area from 0 to 50 with
// three links of height 20 and no gaps, the first two get 0 to 20 and 20 to 40, and Bottom ends at
// 40. The third would reach 60 and stays unplaced, unless ShowsPartialLastLink accepts it: then it
// gets 40 to 60 and Bottom becomes 50.
void TCustomgxBarControl::CalcLinkPositions(Integer FirstIndex, Integer& Bottom) {
  const TRect& v = FVisibleItemsRect;
  Integer y = v.Top;
  Bottom = y;
  if (FItemLinks == nullptr) return;
  bool placedAny = false;
  for (Integer i = std::max(FirstIndex, 0); i < FItemLinks->VisibleCount(); ++i) {
    TgxBarItemLink* link = FItemLinks->VisibleLinks(i);
    y += GetLinkGroupGap(link);
    TgxBarItemControl* control = link->GetControl();
    // A link without a control takes no height but still gets a rectangle and its group gap.
    const Integer h = control != nullptr ? control->CalcHeight() : 0;
    const TRect r{v.Left, y, v.Right, y + h};
    // A link that ends exactly at the lower edge still fits.
    if (y + h > v.Bottom) {
      if (ShowsPartialLastLink(r)) {
        link->SetItemRect(r);
        Bottom = v.Bottom;
      } else if (!placedAny) {
        Bottom = y;
      }
      return;
    }
    link->SetItemRect(r);
    placedAny = true;
    Bottom = y + h;
    y += h;
  }
}

void TCustomgxBarControl::RecalcViewInfo() {
  EnsureViewInfo();
  FViewInfo->Calculate();
}

TRect TCustomgxBarControl::GetItemRect(TgxBarItemControl* AControl) {
  // A control that has no view info yet yields an empty rectangle, so its callers need no check of
  // their own.
  return AControl != nullptr && AControl->GetViewInfo() != nullptr ? AControl->GetViewInfo()->GetBounds() : TRect{};
}

TRect TCustomgxBarControl::GetControlRect(TgxBarItemControl* AControl) { return GetItemRect(AControl); }

HRGN TCustomgxBarControl::GetControlRegion(TgxBarItemControl* AControl) {
  const TRect r = GetControlRect(AControl);
  return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
}

TgxBarItemControl* TCustomgxBarControl::ItemControlAt(const TPoint& P) {
  // While customizing at run time items do not react as controls, so none is found; at design time
  // they are.
  if (IsCustomizing() && !CanCustomizeLinks()) return nullptr;
  if (!FViewInfo) return nullptr;
  // The bounds exclude their right and bottom edges, so a point shared by two adjoining items
  // belongs to the second.
  for (Integer i = 0; i < FViewInfo->ItemViewInfoCount(); ++i) {
    TgxBarItemControlViewInfo* v = FViewInfo->ItemViewInfos(i);
    if (RectContainsXYSafe(v->GetBounds(), P)) return v->GetControl();
  }
  return nullptr;
}

TgxBarItemControl* TCustomgxBarControl::ItemControlAtCursor() {
  if (!HandleAllocated()) return nullptr;
  POINT p;
  GetCursorPos(&p);
  ::ScreenToClient(GetHandle(), &p);
  return ItemControlAt(TPoint{p.x, p.y});
}

// Finds the link at P for a drop, and whether the drop goes before or after it. Link stays null
// when nothing is hit; FlowVertical is set even then.
void TCustomgxBarControl::HitTestLink(const TPoint& P, TgxBarItemLink*& Link, bool& FlowVertical, bool& Before,
                                      bool& OnSeparator) {
  Link = nullptr;
  Before = false;
  OnSeparator = false;
  FlowVertical = IsItemFlowVertical();
  if (FItemLinks == nullptr) return;
  TRect rect{};
  for (Integer i = 0; i < FItemLinks->VisibleCount() && Link == nullptr; ++i) {
    TgxBarItemLink* link = FItemLinks->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    if (control == nullptr || !control->CanCustomize()) continue;
    // GetControlRegion hands over a new region each time, so it is deleted right after the test.
    HRGN region = GetControlRegion(control);
    const bool hit = PtInRegion(region, P.X, P.Y) != 0;
    DeleteObject(region);
    if (!hit) continue;
    Link = link;
    rect = GetItemRect(control);
    Integer index = -1;
    // The region can be larger than the item's rectangle. A hit outside the rectangle is looked up
    // as the item's separator, whose rectangle then replaces the item's when choosing the half. A
    // separator above the item is divided vertically.
    if (!RectContainsXYSafe(rect, P) && FViewInfo && FViewInfo->FindSeparatorOf(control, index)) {
      OnSeparator = true;
      if (P.Y < rect.Top) FlowVertical = true;
      FViewInfo->GetSeparator(index, rect);
    }
  }
  // The nearer edge decides. In a horizontal flow with a rectangle from 0 to 20, X = 9 compares 9
  // with 11 and goes before; X = 10 compares 10 with 10 and goes after.
  if (Link == nullptr) return;
  // Ties count as after.
  if (FlowVertical)
    Before = P.Y - rect.Top < rect.Bottom - P.Y;
  else
    Before = P.X - rect.Left < rect.Right - P.X;
}

// Moves P down by 20 scaled units and, if the height then passes the work area, puts the lower
// edge at this window's top. Unscaled, with a work area ending at 1000, P.Y = 950 and height 100:
// 970 + 100 exceeds 1000, so for a window top of 900 P.Y becomes 800.
void TCustomgxBarControl::FitToWorkArea(TPoint& P, Integer Height) {
  P.Y += ScaleByScreenResolution(20);
  TRect work = Screen->GetWorkAreaRect();
  if (TMonitor* m = Screen->MonitorFromPoint(P)) work = m->GetWorkareaRect();
  if (P.Y + Height > work.Bottom) {
    POINT top{0, 0};
    if (HandleAllocated()) ::ClientToScreen(GetHandle(), &top);
    P.Y = top.y - Height;
  }
}

// ---------------------------------------------------------------- painting

bool TCustomgxBarControl::CanPaintControl(TgxBarItemControl* AControl) {
  // Refuses controls whose item is gone or cannot be visible, and those the current view info does
  // not contain. The bcsPaintingControl test stops one control's painting from starting another's.
  if (IsDestroyingBar() || AControl == nullptr || AControl->GetItemLink() == nullptr) return false;
  TgxBarItem* item = AControl->GetItemLink()->GetItem();
  if (item == nullptr || !item->CanBeVisible()) return false;
  if (HasState(bcsPaintingControl) || IsUpdateLocked()) return false;
  return FViewInfo && FViewInfo->ContainsItemControl(AControl);
}

void TCustomgxBarControl::DrawItemControl(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R) {
  ACanvas->PushClipRegion();
  {
    // The clip is restored before the designer's mark is drawn, so the mark is not limited to the
    // item's rectangle.
    TScopeExit restore([&] { ACanvas->PopClipRegion(); });
    ACanvas->ClipToRect(GetItemRect(AControl));
    AControl->PaintTo(ACanvas, R, GetOrientationKind());
  }
  IgxBarDesigner* designer = FBarManager != nullptr ? FBarManager->GetDesigner() : nullptr;
  if (designer == nullptr || !designer->IsLinkSelected(AControl->GetItemLink())) return;
  HDC dc = ACanvas->GetDeviceContext();
  if (designer->UsesDefaultSelectionMark())
    FrameRect(dc, AsRECT(&R), GetSysColorBrush(COLOR_WINDOWTEXT));
  else
    DrawFocusRect(dc, AsRECT(&R));
}

void TCustomgxBarControl::PaintItemControl(TuiCanvas* ACanvas, TgxBarItemControl* AControl) {
  SetStateBit(bcsPaintingControl, true);
  TScopeExit done([this] { SetStateBit(bcsPaintingControl, false); });
  FItemBrush = GetToolbarBrush();
  DrawItemControl(AControl, ACanvas, GetItemRect(AControl));
}

void TCustomgxBarControl::PaintItemControls() {
  if (!FViewInfo) return;
  TuiCanvas* canvas = GetBarCanvas();
  for (Integer i = 0; i < FViewInfo->ItemViewInfoCount(); ++i) {
    TgxBarItemControl* control = FViewInfo->ItemViewInfos(i)->GetControl();
    if (CanPaintControl(control)) PaintItemControl(canvas, control);
    // Each item's rectangle is cut out of the clip region even if the control was not painted, so
    // a background drawn afterwards does not cover it. The region stays reduced on return, and the
    // caller has to restore it if needed.
    canvas->ClipOutRect(GetItemRect(control));
  }
}

void TCustomgxBarControl::PaintWithClip(HDC DC, HRGN Region, bool WithSizeGrip, bool Extra) {
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 only when a clip region is set. Otherwise the null passed on restoring
  // removes the clipping again, instead of leaving the empty region that was created as a buffer.
  const bool had = GetClipRgn(DC, saved) == 1;
  TScopeExit restore([&] {
    SelectClipRgn(DC, had ? saved : nullptr);
    DeleteObject(saved);
  });
  ExtSelectClipRgn(DC, Region, RGN_AND);
  DrawBackground(DC, WindowRectAtZero(), WithSizeGrip, 0x1FFFFFFF, Extra);
}

void TCustomgxBarControl::Resize() {
  TCustomControl::Resize();
  if (IsPopup() && HandleAllocated()) {
    const TRect r = WindowRectAtZero();
    // The system owns the region after this call, so it must not be deleted here. It is made anew
    // on each resize because a window region keeps its old size and would cut off a grown window.
    SetWindowRgn(GetHandle(), CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom), TRUE);
  }
}

// The two rectangles must share an edge line exactly and overlap along it. An owner ending at 40
// and a window starting at 40 touch; a gap of one pixel, or contact at a corner alone, does not
// count.
bool TCustomgxBarControl::IsOwnerRectVisible() {
  if (IsRectEmptyOrInverted(FOwnerBounds)) return false;
  const TRect w = GetBoundsRect();
  const TRect& o = FOwnerBounds;
  const bool horizontalTouch = (o.Bottom == w.Top || o.Top == w.Bottom) && o.Left < w.Right && w.Left < o.Right;
  const bool verticalTouch = (o.Right == w.Left || o.Left == w.Right) && o.Top < w.Bottom && w.Top < o.Bottom;
  return horizontalTouch || verticalTouch;
}

// Shortens the line by one pixel at each end of the overlap. For an owner (10, 20, 60, 40) above a
// window (10, 40, 210, 240) the result is (1, 0, 49, 1) in window coordinates. In parent
// coordinates it moves one pixel into the owner: (11, 39, 59, 40).
TRect TCustomgxBarControl::OwnerEdgeRect(bool InParentCoordinates) {
  if (IsRectEmptyOrInverted(FOwnerBounds) || !IsOwnerRectVisible()) return TRect{};
  const TRect w = GetBoundsRect();
  // Window coordinates of the owner.
  const TRect o = RectOffset(FOwnerBounds, w.Left, w.Top, false);
  const Integer height = w.Height();
  const bool ownerAbove = FOwnerBounds.Bottom == w.Top;
  if (FOwnerBounds.Right == w.Left || FOwnerBounds.Left == w.Right) {
    // Beside the owner: the same line down the touching side.
    const bool ownerLeft = FOwnerBounds.Right == w.Left;
    TRect v{ownerLeft ? 0 : w.Width() - 1, std::max(o.Top, 0) + 1, 0, std::min(o.Bottom, height) - 1};
    v.Right = v.Left + 1;
    if (InParentCoordinates) v = RectOffset(RectOffset(v, ownerLeft ? -1 : 1, 0), w.Left, w.Top);
    return v;
  }
  TRect r{};
  r.Left = std::max(o.Left, 0) + 1;
  r.Right = std::min(o.Right, w.Width()) - 1;
  r.Top = ownerAbove ? 0 : height - 1;
  r.Bottom = r.Top + 1;
  if (InParentCoordinates) {
    r = RectOffset(r, 0, ownerAbove ? -1 : 1);
    r = RectOffset(r, w.Left, w.Top);
  }
  return r;
}

void TCustomgxBarControl::WindowPosChanged(const WINDOWPOS& Pos) {
  // Only a change that neither moves nor resizes the window keeps the background picture.
  if ((Pos.flags & SWP_NOMOVE) && (Pos.flags & SWP_NOSIZE)) return;
  FreeBackgroundBitmap();
}

// ---------------------------------------------------------------- geometry helpers

TPoint TCustomgxBarControl::ClientOffset() {
  if (!HandleAllocated()) return TPoint{};
  RECT window;
  GetWindowRect(GetHandle(), &window);
  POINT origin{0, 0};
  ::ClientToScreen(GetHandle(), &origin);
  return TPoint{origin.x - window.left, origin.y - window.top};
}

TRect TCustomgxBarControl::ClientRectInWindow() { return RectOffsetPoint(GetClientRect(), ClientOffset()); }

TRect TCustomgxBarControl::WindowRectAtZero() {
  // Before the window exists the control's stored size stands in for the real one.
  if (!HandleAllocated()) return TRect{0, 0, GetWidth(), GetHeight()};
  RECT window;
  GetWindowRect(GetHandle(), &window);
  return TRect{0, 0, window.right - window.left, window.bottom - window.top};
}

TRect TCustomgxBarControl::ControlScreenRect(TgxBarItemControl* AControl) {
  TRect r = GetControlRect(AControl);
  // The rectangle is converted as two points, hence the count of 2. Without a handle it stays in
  // client coordinates.
  if (HandleAllocated()) MapWindowPoints(GetHandle(), nullptr, reinterpret_cast<POINT*>(AsRECT(&r)), 2);
  return r;
}

bool TCustomgxBarControl::IsCursorOverWindow() {
  POINT p;
  return HandleAllocated() && GetCursorPos(&p) && WindowFromPoint(p) == GetHandle();
}

// ---------------------------------------------------------------- messages

void TCustomgxBarControl::WndProc(TMessage& Message) {
  const UINT msg = Message.Msg;
  // Mouse messages, client and non-client, are dropped entirely when the bar may not take the
  // mouse; they do not even reach the default handling.
  if ((msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL)) {
    if (!CanProcessMouse()) return;
    if (InputMessage(Message)) return;
    TCustomControl::WndProc(Message);
    return;
  }
  if (InputMessage(Message)) return;
  switch (msg) {
    case WM_NCACTIVATE:
      // Passes activation on to the parent window, so its caption is drawn active too, except
      // while customizing.
      if (Message.WParam == 1 && (FBarManager == nullptr || !FBarManager->IsCustomizing()) && HandleAllocated())
        SendMessageA(::GetParent(GetHandle()), WM_NCACTIVATE, 1, 0);
      // The bar's own frame is drawn as active even when the message says it is being deactivated.
      Message.WParam = 1;
      TCustomControl::WndProc(Message);
      return;
    case WM_COMMAND:
      TCustomControl::WndProc(Message);
      // An edit's change notice that nobody answered is sent back to the edit window itself, which
      // can then react to its own change.
      if (Message.Result == 0 && HIWORD(Message.WParam) == EN_CHANGE && Message.LParam != 0)
        SendMessageA(reinterpret_cast<HWND>(Message.LParam), WM_COMMAND, Message.WParam, Message.LParam);
      return;
    case WM_GXBAR_REBUILD:
      RebuildBar();
      return;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (AnswerEditColors(Message)) return;
      break;
    case WM_ERASEBKGND:
      // Claims the background as erased, so the system does not fill it before painting, which
      // would flicker.
      Message.Result = 1;
      return;
    case WM_PAINT:
      if (IsDestroying()) return;
      break;
    case WM_NCPAINT:
      if (CanPaintNonClient()) {
        // The DC is taken before the default handling and used after it, so the bar's frame lands
        // on top of what that draws; the guard releases it in either case.
        HDC dc = GetNonClientDC(reinterpret_cast<HRGN>(Message.WParam));
        TScopeExit release([&] { ReleaseNonClientDC(dc); });
        TCustomControl::WndProc(Message);
        DrawNonClientArea(dc);
        return;
      }
      break;
    case WM_PRINT:
      TCustomControl::WndProc(Message);
      DrawNonClientArea(reinterpret_cast<HDC>(Message.WParam));
      return;
    case WM_PRINTCLIENT: {
      TCustomControl::WndProc(Message);
      // Painting cuts the controls out of the clip region: the caller's DC
      // comes back as it was.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      const int saved = SaveDC(dc);
      TScopeExit restore([&] { RestoreDC(dc, saved); });
      PaintWindow(dc);
      return;
    }
    case WM_WINDOWPOSCHANGED:
      TCustomControl::WndProc(Message);
      // The state is tested again before the second call because handling the first may have begun
      // the bar's destruction.
      if (!IsDestroyingBar()) WindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(Message.LParam));
      if (!IsDestroyingBar()) UpdateShadow(*reinterpret_cast<const WINDOWPOS*>(Message.LParam));
      return;
    case WM_DESTROY:
      // The window can go while the bar object lives on, and the mark and mouse state must not
      // carry over to the next window.
      if (!IsDestroyingBar()) {
        FMarkState = 0;
        MouseLeft();
      }
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

// Looks for the visible link whose control owns the edit window in LParam. False leaves the
// message to the default handling; this covers an unknown window and a control that offers no
// brush.
bool TCustomgxBarControl::AnswerEditColors(TMessage& Message) {
  TgxBarItemLinks* links = GetItemLinks();
  IgxBarPainter* painter = GetPainter();
  if (links == nullptr || painter == nullptr || Message.LParam == 0) return false;
  const HWND window = reinterpret_cast<HWND>(Message.LParam);
  for (Integer i = 0; i < links->VisibleCount(); ++i) {
    TgxBarItemControl* control = links->VisibleLinks(i)->GetControl();
    if (control == nullptr || control->GetEditWindow() != window) continue;
    HBRUSH brush = control->GetEditBackgroundBrush();
    if (brush == nullptr) return false;
    TColor text, back;
    control->CalcEditWindowColors(text, back);
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    SetBkColor(dc, ColorToRGB(back));
    SetTextColor(dc, ColorToRGB(text));
    // The system fills the edit's background with the returned brush but does not delete it, so
    // ownership does not change here.
    Message.Result = reinterpret_cast<LRESULT>(brush);
    return true;
  }
  return false;
}
