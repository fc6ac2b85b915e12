/*
 * Draws and runs a scroll bar without the system's own control. TuiScrollBarViewInfo turns the
 * bar's size, kind, range and position into rectangles for the arrows, thumb and page areas;
 * painting and hit testing both read them, so they must be recomputed when any of those change. A
 * mouse press is mapped to a zone and becomes a ScrollStep, which lets OnScroll adjust the new
 * position before it is stored. Dragging the thumb works the other way round: its rectangle moves
 * first and the position is derived from it. StopScrolling ends a press of either sort.
 */
#include "uiScrollBar.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "uiPainterImages.h"
#include "uiWindowUtils.h"

namespace {

constexpr Cardinal kFirstRepeatDelay = 400;
constexpr Cardinal kRepeatDelay = 60;
// How far the pointer may stray from the bar before ThumbDragTo gives up the drag: a vertical bar
// of 17 by 200 allows x from -136 to 152 and y from -34 to 233.
constexpr Integer kTrackSlackAlong = 34;
constexpr Integer kTrackSlackAcross = 136;

bool isEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

bool contains(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The system's rounding multiply-divide, in 64 bits; a zero divisor gives 0
// rather than the system's -1, which would push the thumb off the track.
Integer mulDiv(Int64 A, Int64 B, Int64 C) {
  if (C == 0) return 0;
  Int64 n = A * B;
  const bool negative = (n < 0) != (C < 0);
  if (n < 0) n = -n;
  if (C < 0) C = -C;
  // Adding half the divisor to the magnitude rounds halves away from zero: 7 * 1 / 2 gives (7 + 1)
  // / 2 = 4, and -7 * 1 / 2 gives -4.
  const Int64 q = (n + C / 2) / C;
  return static_cast<Integer>(negative ? -q : q);
}

TScrollCode zoneCode(TuiScrollBarZone Zone) {
  switch (Zone) {
    case szLineUp: return scLineUp;
    case szLineDown: return scLineDown;
    case szPageUp: return scPageUp;
    case szPageDown: return scPageDown;
    default: return scTrack;
  }
}

}  // namespace

TSize GetSystemScrollBarSize() { return TSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)}; }

// ---------------------------------------------------------------- view info

TuiScrollBarViewInfo::TuiScrollBarViewInfo(TuiScrollBar* AScrollBar) : FScrollBar(AScrollBar) {}

void TuiScrollBarViewInfo::ComputeZoneRects() {
  const Integer w = FScrollBar->GetWidth(), h = FScrollBar->GetHeight();
  if (FScrollBar->GetKind() == sbVertical) {
    // Half the length is the limit, so the arrows cannot overlap: a bar 20 high with a system size
    // of 17 gets two arrows of 10 and no track.
    const Integer arrow = std::min<Integer>(GetSystemMetrics(SM_CXVSCROLL), h / 2);
    TopLeftArrowRect = TRect{0, 0, w, arrow};
    BottomRightArrowRect = TRect{0, h - arrow, w, h};
  } else {
    const Integer arrow = std::min<Integer>(GetSystemMetrics(SM_CYHSCROLL), w / 2);
    TopLeftArrowRect = TRect{0, 0, arrow, h};
    BottomRightArrowRect = TRect{w - arrow, 0, w, h};
  }
  ComputeThumbRect();
}

void TuiScrollBarViewInfo::ComputeThumbRect() {
  // With the thumb and then the page areas emptied up front, every early return below leaves a bar
  // that has arrows alone, as for a disabled bar or a track too short for a thumb.
  ThumbRect = TRect{};
  ComputePageRects();
  TuiScrollBar* bar = FScrollBar;
  if (!bar->GetEnabled()) return;
  const bool vertical = bar->GetKind() == sbVertical;
  const Integer trackStart = vertical ? TopLeftArrowRect.Bottom : TopLeftArrowRect.Right;
  const Integer trackEnd = vertical ? BottomRightArrowRect.Top : BottomRightArrowRect.Left;
  const Integer length = trackEnd - trackStart;
  const Int64 min = bar->GetMin(), max = bar->GetMax(), page = bar->GetPageSize(), pos = bar->GetPosition();
  Integer size, start;
  if (page != 0) {
    // With a range of 0 to 99, a page of 20 and a track of 200, the thumb is 200 * 20 / 100 = 40
    // long. The travel is then 160 and d is 80, so position 40 puts the thumb 160 * 40 / 80 = 80
    // into the track.
    size = std::min<Integer>(length, mulDiv(page, length, max - min + 1));
    if (length < MinThumbSize || max == min) return;
    size = std::max(size, MinThumbSize);
    // Positions beyond min + d, such as 90 in that example, are capped and show the thumb at the
    // end of the track.
    const Int64 d = max - min - page + 1;
    // No travel left for the thumb when the page covers the whole range.
    start = trackStart + (d > 0 ? mulDiv(length - size, std::min(pos - min, d), d) : 0);
  } else {
    // Without a page size the thumb has the system's fixed length, and its travel stands for the
    // whole way from min to max.
    size = GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    if (length < size) return;
    if (length - size <= 0 || max == min)
      start = trackStart;
    else
      start = trackStart + mulDiv(length - size, pos - min, max - min);
  }
  if (vertical)
    ThumbRect = TRect{0, start, bar->GetWidth(), start + size};
  else
    ThumbRect = TRect{start, 0, start + size, bar->GetHeight()};
  ComputePageRects();
}

void TuiScrollBarViewInfo::ComputePageRects() {
  if (isEmpty(ThumbRect)) {
    PageUpRect = TRect{};
    PageDownRect = TRect{};
    return;
  }
  const Integer w = FScrollBar->GetWidth(), h = FScrollBar->GetHeight();
  if (FScrollBar->GetKind() == sbVertical) {
    PageUpRect = TRect{0, TopLeftArrowRect.Bottom, w, ThumbRect.Top};
    PageDownRect = TRect{0, ThumbRect.Bottom, w, BottomRightArrowRect.Top};
  } else {
    PageUpRect = TRect{TopLeftArrowRect.Right, 0, ThumbRect.Left, h};
    PageDownRect = TRect{ThumbRect.Right, 0, BottomRightArrowRect.Left, h};
  }
}

// ---------------------------------------------------------------- scroll bar

TuiScrollBar::TuiScrollBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FBitmap = std::make_unique<TBitmap>();
  FBitmap->SetPixelFormat(pfDevice);
  FCanvas = std::make_unique<TuiCanvas>(FBitmap->GetCanvas());
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel* Sender, TuiLookAndFeelValues Values) {
    LookAndFeelChanged(Sender, Values);
  };
  FViewInfo = ViewInfoClass();
  SetWidth(121);
  FControlStyle = TControlStyle{csCaptureMouse, csFramed, csOpaque};
  SetKind(sbHorizontal);
  SetHeight(GetSystemMetrics(SM_CYHSCROLL));
  FThemeNotificator = std::make_unique<TgxThemeChangedNotificator>();
  FThemeNotificator->OnThemeChanged = [this] { ThemeChanged(); };
  FPosition = 0;
  FMin = 0;
  FMax = 100;
  FSmallChange = 1;
  FLargeChange = 1;
  FRepeatTimer = std::make_unique<TuiTimer>(nullptr);
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(kFirstRepeatDelay);
  FRepeatTimer->SetOnTimer([this](TObject* Sender) { RepeatTimerTick(Sender); });
  FViewInfo->MinThumbSize = GetMinThumbSize();
  FViewInfo->ComputeLayout();
}

// The timer and the theme notificator go first, because their callbacks use members freed after
// them. The canvas draws on the bitmap's canvas and so goes before the bitmap.
TuiScrollBar::~TuiScrollBar() {
  FRepeatTimer.reset();
  FThemeNotificator.reset();
  FViewInfo.reset();
  FLookAndFeel.reset();
  FCanvas.reset();
  FBitmap.reset();
}

const TuiCustomLookAndFeelPainter* TuiScrollBar::GetPainter() const {
  const TuiCustomLookAndFeelPainter* painter =
      FLookAndFeel ? FLookAndFeel->GetPainterForThemeKind(dtkScrollBar) : nullptr;
  return painter ? painter : TuiCustomLookAndFeelPainter::Instance();
}

void TuiScrollBar::SetKind(TScrollBarKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  // A turned bar swaps its sides, so 121 by 17 becomes 17 by 121. While loading, the size is left
  // alone and just the zones are recomputed.
  if (IsLoading())
    FViewInfo->ComputeLayout();
  else
    SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
  Invalidate();
}

void TuiScrollBar::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  const TRect before = GetBoundsRect();
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (GetBoundsRect() == before || GetWidth() <= 0 || GetHeight() <= 0) return;
  if (FBitmap) FBitmap->SetSize(GetWidth(), GetHeight());
  if (FViewInfo) FViewInfo->ComputeLayout();
}

// FRequestedCtl3D holds what was asked for and FWindowCtl3D what is in force. The request is noted
// before the early return, since LookAndFeelChanged may have forced the other flag off and later
// restores it from the request.
void TuiScrollBar::SetCtl3D(bool Value) {
  FRequestedCtl3D = Value;
  if (FWindowCtl3D == Value) return;
  FWindowCtl3D = Value;
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TuiScrollBar::LookAndFeelChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues Values) {
  if (FLookAndFeel->GetExtendedPainter() != nullptr && (FWindowCtl3D || FRequestedCtl3D))
    FWindowCtl3D = false;
  else
    FWindowCtl3D = FRequestedCtl3D;
  FViewInfo->MinThumbSize = GetMinThumbSize();
  FViewInfo->ComputeLayout();
  Invalidate();
}

void TuiScrollBar::ThemeChanged() {
  FViewInfo->MinThumbSize = GetMinThumbSize();
  FViewInfo->ComputeLayout();
  RefreshScrollBarPatternsIfAny();
  Invalidate();
  if (GetParent()) GetParent()->Realign();
}

void TuiScrollBar::RepaintIfShown() {
  if (HandleAllocated()) Repaint();
}

// A reversed range or a page larger than AMax throws before any field changes. The position is
// clamped, so 50 in a range of 0 to 30 becomes 30. An unchanged position ends without DoChange;
// otherwise DoChange comes last, when fields and thumb agree and a handler can read them.
void TuiScrollBar::ApplyScrollRange(Integer AMin, Integer AMax, bool Redraw, Integer APageSize, Integer APosition) {
  if (AMax < AMin || AMax < APageSize) throw EInvalidOperation("Scrollbar property out of range");
  APosition = std::clamp(APosition, AMin, AMax);
  if (AMin == FMin && AMax == FMax && APageSize == FPageSize && APosition == FPosition) Redraw = false;
  FMin = AMin;
  FMax = AMax;
  FPageSize = APageSize;
  if (APosition == FPosition) {
    FViewInfo->ComputeThumbRect();
    if (Redraw) RepaintIfShown();
    return;
  }
  // A disabled bar gets no thumb, so enabling has to precede ComputeThumbRect. A caller that wants
  // the bar disabled must say so after this call, as TuiControlScrollBar::ApplyData does.
  TCustomControl::SetEnabled(true);
  FPosition = APosition;
  FViewInfo->ComputeThumbRect();
  if (Redraw) RepaintIfShown();
  DoChange();
}

TuiScrollBarZone TuiScrollBar::ZoneAtPoint(const TPoint& P) {
  if (!contains(TRect{0, 0, GetWidth(), GetHeight()}, P)) return szNone;
  if (contains(FViewInfo->TopLeftArrowRect, P)) return szLineUp;
  if (contains(FViewInfo->BottomRightArrowRect, P)) return szLineDown;
  if (isEmpty(FViewInfo->ThumbRect)) return szNone;
  if (contains(FViewInfo->ThumbRect, P)) return szThumb;
  if (contains(FViewInfo->PageUpRect, P)) return szPageUp;
  if (contains(FViewInfo->PageDownRect, P)) return szPageDown;
  return szNone;
}

// Reverses ComputeThumbRect: with 0 to 99, a page of 20 and a thumb of 40 in a track of 200, a
// thumb 80 pixels into its travel of 160 gives 80 * 80 / 160 = position 40.
Integer TuiScrollBar::PositionFromThumb() {
  const bool vertical = FKind == sbVertical;
  const TuiScrollBarViewInfo& vi = *FViewInfo;
  const Integer t = vertical ? vi.TopLeftArrowRect.Bottom : vi.TopLeftArrowRect.Right;
  const Integer e = vertical ? vi.BottomRightArrowRect.Top : vi.BottomRightArrowRect.Left;
  const Integer s = vertical ? vi.ThumbRect.Top : vi.ThumbRect.Left;
  const Integer f = vertical ? vi.ThumbRect.Bottom : vi.ThumbRect.Right;
  const Int64 travel = Int64(e - t) - (f - s);
  // A thumb that fills the track cannot say where it stands.
  if (travel <= 0) return FPosition;
  const Int64 range = Int64(FMax) - FMin + (FPageSize > 0 ? 1 - Int64(FPageSize) : 0);
  return mulDiv(range, s - t, travel) + FMin;
}

// The target is worked out in 64 bits and clamped, so 95 plus a page step of 20 becomes 99 in a
// range that ends there. OnScroll is called even if nothing moves, and what it writes to the
// position is clamped again.
void TuiScrollBar::ScrollStep(TScrollCode Code) {
  Int64 pos = FPosition;
  switch (Code) {
    case scLineUp: pos -= FSmallChange; break;
    case scLineDown: pos += FSmallChange; break;
    case scPageUp: pos -= FLargeChange; break;
    case scPageDown: pos += FLargeChange; break;
    case scTop: pos = FMin; break;
    case scBottom: pos = FMax; break;
    default: break;
  }
  Integer position = static_cast<Integer>(std::clamp<Int64>(pos, FMin, FMax));
  FireOnScroll(Code, position);
  position = std::clamp(position, FMin, FMax);
  if (position == FPosition) return;
  // While tracking, the position is stored without recomputing the thumb, so a handler that alters
  // it does not pull the thumb away from the pointer.
  if (Code == scTrack) {
    FPosition = position;
    RepaintIfShown();
  } else {
    SetPosition(position);
  }
}

TuiButtonState TuiScrollBar::GetPartState(TuiScrollBarZone Zone) {
  if (!GetEnabled()) return uibsDisabled;
  // A part can look pressed only while it is also the hot zone. When the pointer slides off a
  // pressed arrow, the arrow goes back to normal though the press goes on.
  if (Zone != FHotZone || (Zone == szThumb && !IsHotTrackEnabled())) return uibsNormal;
  if (FPressedZone != szNone) return FPressedZone == Zone ? uibsPressed : uibsNormal;
  return IsDesigning() ? uibsNormal : uibsHot;
}

// ---------------------------------------------------------------- virtual operations

void TuiScrollBar::DoChange() {
  Changed();
  if (OnChange) OnChange(this);
}

std::unique_ptr<TuiScrollBarViewInfo> TuiScrollBar::ViewInfoClass() {
  return std::make_unique<TuiScrollBarViewInfo>(this);
}

void TuiScrollBar::PaintAllParts(TuiCanvas* ACanvas) {
  PaintBackgroundArea(ACanvas, TRect{0, 0, GetWidth(), GetHeight()});
  PaintPartInState(ACanvas, FViewInfo->TopLeftArrowRect, szLineUp);
  PaintPartInState(ACanvas, FViewInfo->BottomRightArrowRect, szLineDown);
  if (!isEmpty(FViewInfo->ThumbRect)) PaintPartInState(ACanvas, FViewInfo->ThumbRect, szThumb);
  if (!isEmpty(FViewInfo->PageUpRect)) PaintPartInState(ACanvas, FViewInfo->PageUpRect, szPageUp);
  if (!isEmpty(FViewInfo->PageDownRect)) PaintPartInState(ACanvas, FViewInfo->PageDownRect, szPageDown);
}

void TuiScrollBar::PaintBackgroundArea(TuiCanvas* ACanvas, const TRect& R) {
  GetPainter()->PaintScrollBarElementDefault(ACanvas, R, FKind == sbHorizontal);
}

void TuiScrollBar::PaintPartWithPainter(TuiCanvas* ACanvas, const TRect& R, TuiScrollBarZone Zone,
                                        TuiButtonState State) {
  GetPainter()->PaintScrollBarElement(ACanvas, FKind == sbHorizontal, R, static_cast<Integer>(Zone), State);
}

void TuiScrollBar::PaintPartInState(TuiCanvas* ACanvas, const TRect& R, TuiScrollBarZone Zone) {
  PaintPartWithPainter(ACanvas, R, Zone, GetPartState(Zone));
}

bool TuiScrollBar::IsHotTrackEnabled() { return GetPainter()->DoesButtonTrackHover(); }

void TuiScrollBar::FireOnScroll(TScrollCode Code, Integer& Position) {
  if (OnScroll) OnScroll(this, Code, Position);
}

Integer TuiScrollBar::GetMinThumbSize() { return GetPainter()->GetScrollBarMinThumbSize(FKind == sbVertical); }

// ---------------------------------------------------------------- painting and messages

void TuiScrollBar::Paint() {
  if (GetWidth() <= 0 || GetHeight() <= 0) return;
  // The parts are drawn over one another on the bitmap and then copied to the window in one step,
  // which avoids flicker.
  PaintAllParts(FCanvas.get());
  BitBlt(GetCanvas()->GetHandle(), 0, 0, GetWidth(), GetHeight(), FBitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
}

void TuiScrollBar::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: Message.Result = 1; break;
    case WM_CANCELMODE:
      StopScrolling();
      TCustomControl::WndProc(Message);
      break;
    case CM_ENABLEDCHANGED:
      TCustomControl::WndProc(Message);
      // ComputeThumbRect gives a thumb to an enabled bar only, so the zones depend on this state.
      FViewInfo->ComputeLayout();
      if (!GetEnabled()) StopScrolling();
      Invalidate();
      break;
    case CM_VISIBLECHANGED:
      if (Message.WParam == 0) StopScrolling();
      TCustomControl::WndProc(Message);
      break;
    case CM_SYSCOLORCHANGE:
      RefreshScrollBarPatternsIfAny();
      TCustomControl::WndProc(Message);
      break;
    case CN_CTLCOLORSCROLLBAR:
      RefreshScrollBarPatternsIfAny();
      Message.Result = HandleAllocated() ? CallWindowProcA(FDefWndProc ? FDefWndProc : DefWindowProcA, GetHandle(),
                                                           WM_CTLCOLORSCROLLBAR, Message.WParam, Message.LParam)
                                         : 0;
      break;
    case CN_HSCROLL:
    case CN_VSCROLL: ScrollStep(static_cast<TScrollCode>(LOWORD(Message.WParam))); break;
    case CM_CTL3DCHANGED:
      TCustomControl::WndProc(Message);
      FRequestedCtl3D = FWindowCtl3D;
      LookAndFeelChanged(FLookAndFeel.get(), TuiLookAndFeelValues{});
      break;
    default: TCustomControl::WndProc(Message);
  }
}

// ---------------------------------------------------------------- mouse

void TuiScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TuiScrollBarZone zone = ZoneAtPoint(TPoint{X, Y});
  if (zone == szNone) return;
  if (zone == szThumb) {
    // ThumbDragTo measures from these saved values instead of from the last move, so rounding
    // errors do not add up during a drag.
    FMouseDownPoint = TPoint{X, Y};
    FSavedPosition = FPosition;
    FSavedThumbPoint = FViewInfo->ThumbRect.TopLeft();
    ScrollStep(scTrack);
  }
  FPressedZone = zone;
  FHotZone = zone;
  if (zone != szThumb) {
    // The first step comes at once; the timer then waits its longer first interval before
    // repeating.
    ScrollStep(zoneCode(zone));
    FRepeatTimer->SetInterval(kFirstRepeatDelay);
    FRepeatTimer->SetEnabled(true);
  }
  RepaintIfShown();
}

void TuiScrollBar::RepeatTimerTick(TObject*) {
  if (GetMouseCapture() && IsArrowOrPageZone(FPressedZone)) {
    if (FRepeatTimer->GetInterval() == kFirstRepeatDelay) FRepeatTimer->SetInterval(kRepeatDelay);
    ScrollStep(zoneCode(FPressedZone));
    const TPoint p = ScreenToClient(GetSafeCursorPos());
    // Repeating pauses when the pointer is no longer on the pressed zone, which also ends paging
    // once the thumb has reached the pointer. MouseMove starts the timer again when the pointer
    // returns.
    FRepeatTimer->SetEnabled(ZoneAtPoint(p) == FPressedZone);
  } else {
    StopScrolling();
  }
}

void TuiScrollBar::ThumbDragTo(const TPoint& P) {
  const bool vertical = FKind == sbVertical;
  TRect track{0, 0, GetWidth(), GetHeight()};
  const Integer dx = vertical ? kTrackSlackAcross : kTrackSlackAlong;
  const Integer dy = vertical ? kTrackSlackAlong : kTrackSlackAcross;
  track = TRect{track.Left - dx, track.Top - dy, track.Right + dx, track.Bottom + dy};
  if (FUnlimitedTracking || contains(track, P)) {
    Integer offset = vertical ? P.Y - FMouseDownPoint.Y : P.X - FMouseDownPoint.X;
    if (offset == 0) return;
    TuiScrollBarViewInfo& vi = *FViewInfo;
    const Integer size = vertical ? vi.ThumbRect.Height() : vi.ThumbRect.Width();
    const Integer low = vertical ? vi.TopLeftArrowRect.Bottom : vi.TopLeftArrowRect.Right;
    const Integer high = (vertical ? vi.BottomRightArrowRect.Top : vi.BottomRightArrowRect.Left) - size;
    const Integer saved = vertical ? FSavedThumbPoint.Y : FSavedThumbPoint.X;
    const Integer start = std::max(low, std::min(high, saved + offset));
    if (vertical)
      vi.ThumbRect = TRect{vi.ThumbRect.Left, start, vi.ThumbRect.Right, start + size};
    else
      vi.ThumbRect = TRect{start, vi.ThumbRect.Top, start + size, vi.ThumbRect.Bottom};
    vi.ComputePageRects();
    RepaintIfShown();
    const Integer pos = PositionFromThumb();
    // Stored directly, because ApplyScrollRange would recompute the thumb from the rounded
    // position and make it jump in steps. DoChange is therefore not called here; OnScroll reports
    // the drag instead.
    if (pos != FPosition) FPosition = pos;
    ScrollStep(scTrack);
  } else if (FSavedPosition != FPosition) {
    // Too far from the bar, the position returns to where the drag began, and the test above skips
    // this once it is back. The press goes on, so a pointer that comes within reach again resumes
    // the drag.
    SetPosition(FSavedPosition);
    ScrollStep(scTrack);
  }
}

void TuiScrollBar::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  const TPoint p{X, Y};
  if (FPressedZone == szThumb) {
    ThumbDragTo(p);
    return;
  }
  const TuiScrollBarZone zone = ZoneAtPoint(p);
  if (FPressedZone != szNone) FRepeatTimer->SetEnabled(zone == FPressedZone);
  if (zone != FHotZone && IsHotTrackEnabled()) {
    FHotZone = zone;
    RepaintIfShown();
  } else {
    // Kept up to date even without hover effects, since GetPartState needs it to tell a pressed
    // arrow from one the pointer has left.
    FHotZone = zone;
  }
}

void TuiScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  StopScrolling();
  FHotZone = ZoneAtPoint(TPoint{X, Y});
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Ends a press: a dragged thumb first settles its position and reports scPosition, then
// scEndScroll follows for any zone. Without a press it returns at once, and FPressedZone is
// cleared before scEndScroll, so a handler of that event that leads back here does not end the
// press twice.
void TuiScrollBar::StopScrolling() {
  if (FPressedZone == szNone) return;
  if (FPressedZone == szThumb) {
    SetPosition(PositionFromThumb());
    ScrollStep(scPosition);
  }
  FRepeatTimer->SetEnabled(false);
  FPressedZone = szNone;
  FHotZone = szNone;
  ScrollStep(scEndScroll);
  // After a drag the thumb may lie between the places of two positions; this moves it to that of
  // the stored one.
  FViewInfo->ComputeThumbRect();
  Invalidate();
}

void TuiScrollBar::MouseEnter() {
  TCustomControl::MouseEnter();
  if (IsHotTrackEnabled() || IsArrowOrPageZone(FPressedZone)) RepaintIfShown();
}

void TuiScrollBar::MouseLeave() {
  TCustomControl::MouseLeave();
  // A dragged thumb stays the hot zone even outside the bar, or GetPartState would no longer show
  // it pressed.
  if (FPressedZone != szThumb) FHotZone = szNone;
  if (IsHotTrackEnabled() || IsArrowOrPageZone(FPressedZone)) Invalidate();
}
