/*
 * Arranges toolbars in rows along an edge of a window and paints the area behind them. A site owns
 * its rows and a row owns its columns, one for each docked bar control; the row also lists bars,
 * which it does not own. DockBarControl() chooses the row and column and stores the wished
 * position, then UpdateLayout() places the controls and fits the site's thickness to its rows.
 * That needs a manager that is neither locked for updates nor being destroyed. Size messages lead
 * back into the same layout, so it is guarded against re-entry.
 */
#include "gxBarDockSites.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarComponents.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarPainterInterface.h"
#include "gxBarServices.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- columns and rows

void TgxDockCol::SavePosition() {
  // Pos is the place the layout aims for, in the site's client coordinates. Copying the control's
  // real place into it makes the last result the next wish.
  if (FBarControl != nullptr) Pos = TPoint{FBarControl->GetLeft(), FBarControl->GetTop()};
}

TgxDockRow::~TgxDockRow() {
  for (TgxDockCol* col : FCols) delete col;
  FCols.clear();
  // A bar may have gone to another row meanwhile, so only bars that still point here are cleared;
  // the others would lose their new row.
  for (TgxBar* bar : FBars)
    if (bar->GetDockRow() == this) bar->ClearDockRow();
}

Integer TgxDockRow::IndexOfCol(const TgxDockCol* Col) const {
  auto it = std::find(FCols.begin(), FCols.end(), Col);
  return it == FCols.end() ? -1 : static_cast<Integer>(it - FCols.begin());
}

TgxDockCol* TgxDockRow::ColOf(const TgxBarControl* ABarControl) const {
  for (TgxDockCol* col : FCols)
    if (col->GetBarControl() == ABarControl) return col;
  return nullptr;
}

TgxDockCol* TgxDockRow::AddBarControl(TgxBarControl* ABarControl) {
  return InsertBarControl(ColCount(), ABarControl);
}

TgxDockCol* TgxDockRow::InsertBarControl(Integer Index, TgxBarControl* ABarControl) {
  auto* col = new TgxDockCol(this, ABarControl);
  // An index outside the row is clamped, so a too large one appends. The new column can end
  // another bar's time alone on the row, hence the update of all columns after it.
  FCols.insert(FCols.begin() + std::clamp<Integer>(Index, 0, ColCount()), col);
  UpdateOneOnRow();
  return col;
}

void TgxDockRow::RemoveBarControl(TgxBarControl* ABarControl) {
  for (Integer i = 0; i < ColCount(); ++i)
    if (FCols[i]->GetBarControl() == ABarControl) {
      DeleteCol(i);
      return;
    }
}

void TgxDockRow::DeleteCol(Integer Index) {
  // Only the column is freed. The bar control lives on and the bar stays in FBars, so a row can be
  // left with bars but no columns. Index is not checked and must be valid.
  delete FCols[Index];
  FCols.erase(FCols.begin() + Index);
}

void TgxDockRow::AddBar(TgxBar* ABar) {
  FBars.push_back(ABar);
  ABar->FDockRow = this;
  TgxBarControl* control = ABar->GetControl();
  // The bar is always listed, but its control gets a column only if it belongs on this site and
  // has none in any of the site's rows, which prevents a second column for one control.
  if (control != nullptr && ABar->GetRealDockControl() == FDockControl && FDockControl->FindCol(control) == nullptr) {
    TgxDockCol* col = AddBarControl(control);
    col->Pos = TPoint{ABar->GetDockedLeft(), ABar->GetDockedTop()};
  }
}

void TgxDockRow::RemoveBar(TgxBar* ABar, bool DeleteWhenEmpty) {
  FBars.erase(std::remove(FBars.begin(), FBars.end(), ABar), FBars.end());
  if (ABar->FDockRow == this) ABar->FDockRow = nullptr;
  if (TgxBarControl* control = ABar->GetControl()) RemoveBarControl(control);
  // The row leaves the site's list before it frees itself, so FRows never holds a dead pointer.
  // After a call with DeleteWhenEmpty the caller must not touch the row unless it knows that bars
  // remain.
  if (FBars.empty() && DeleteWhenEmpty) {
    FDockControl->ExtractRow(this);
    delete this;
  }
}

bool TgxDockRow::HasDockedBar() const {
  for (TgxBar* bar : FBars)
    if (bar->GetControl() != nullptr && ColOf(bar->GetControl()) != nullptr) return true;
  return !FCols.empty();
}

void TgxDockRow::UpdateOneOnRow() {
  for (TgxDockCol* col : FCols)
    if (TgxBar* bar = col->GetBarControl()->GetBar()) bar->SetOneOnRow(FCols.size() == 1);
}

// ---------------------------------------------------------------- TgxDockControl

TgxDockControl::TgxDockControl(TComponent* AOwner) : TCustomControl(AOwner) {
  FBackgroundBitmap = std::make_unique<TBitmap>();
  FBackgroundCache = std::make_unique<TBitmap>();
  // A new picture can turn HasBackground() on or off, so double buffering is set again along with
  // the repaint. The docked bars are repainted too, since they show their part of the site's
  // picture.
  FBackgroundBitmap->OnChange = [this](TObject*) {
    Invalidate();
    UpdateDoubleBuffered();
    RepaintDockedBars();
  };
  SetParentColor(true);
  TControlStyle style = GetControlStyle();
  style.Include(csDoubleClicks);
  SetControlStyle(style);
}

TgxDockControl::TgxDockControl(TComponent* AOwner, TgxBarDockingStyle AStyle, TgxBarManager* AManager)
    : TgxDockControl(AOwner) {
  // Indexed by TgxBarDockingStyle, so the entries must keep the order of that enum.
  static const TAlign aligns[5] = {alNone, alLeft, alTop, alRight, alBottom};
  SetAlign(aligns[AStyle]);
  FDockingStyle = AStyle;
  // Within a constructor the virtual BarManagerChanged() called from here runs this class's
  // version, not that of a derived class.
  SetBarManager(AManager);
  if (AStyle == dsLeft || AStyle == dsRight)
    SetWidth(0);
  else
    SetHeight(0);
}

TgxDockControl::~TgxDockControl() {
  ReleaseAccessibilityHelper(this);
  if (FBarManager != nullptr) {
    if (TgxBars* bars = FBarManager->GetBars()) {
      // The bars and their controls are detached while the rows still exist, so that no control
      // keeps a pointer to this site. The manager drops the site after that, and the rows are
      // freed last.
      bars->DockControlDestroyed(this);
      for (Integer i = 0; i < bars->GetCount(); ++i) {
        TgxBar* bar = bars->GetBar(i);
        if (bar->GetControl() != nullptr && bar->GetControl()->GetDockControl() == this)
          bar->GetControl()->SetDockControl(nullptr);
      }
    }
    FBarManager->RemoveDockControl(this);
  }
  for (TgxDockRow* row : FRows) {
    while (row->ColCount() > 0) row->DeleteCol(row->ColCount() - 1);
    delete row;
  }
  FRows.clear();
}

void TgxDockControl::SetBarManager(TgxBarManager* Value) {
  if (FBarManager == Value) return;
  if (FBarManager != nullptr) FBarManager->RemoveDockControl(this);
  FBarManager = Value;
  if (FBarManager != nullptr) {
    FBarManager->AddDockControl(this);
    // Asks for the notice that lets Notification() clear FBarManager when the manager is freed
    // first; otherwise the destructor would use a dead pointer.
    FBarManager->FreeNotification(this);
  }
  BarManagerChanged();
}

void TgxDockControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FBarManager) {
    FBarManager = nullptr;
  }
}

void TgxDockControl::BarManagerChanged() { FreeBackgroundCache(); }

TgxBars* TgxDockControl::GetBars() const { return FBarManager != nullptr ? FBarManager->GetBars() : nullptr; }

TgxBarDockingStyle TgxDockControl::GetDockingStyle() const {
  // The style is worked out from Align, not read from FDockingStyle, so it follows a later change
  // of alignment. alNone and alClient count as top.
  switch (GetAlign()) {
    case alBottom:
      return dsBottom;
    case alLeft:
      return dsLeft;
    case alRight:
      return dsRight;
    default:
      return dsTop;
  }
}

bool TgxDockControl::CanDockBar(TgxBar*) { return FAllowDocking; }

void TgxDockControl::UpdateColor() {
  if (FBarManager == nullptr || FBarManager->GetAutoDockColor())
    SetParentColor(true);
  else
    SetColor(FBarManager->GetDockColor());
}

bool TgxDockControl::HasSunkenBorder() { return FBarManager != nullptr && FBarManager->GetSunkenBorder(); }

const TMetaClass* TgxDockControl::GetBarControlClass() { return TgxBarControl::StaticClass(); }

IgxBarPainter* TgxDockControl::GetPainter() {
  return FBarManager != nullptr ? FBarManager->DefaultPainter() : nullptr;
}

namespace {

// The manager's toolbar background, when it has a picture.
TBitmap* ManagerBarBackground(TgxBarManager* Manager) {
  if (Manager == nullptr || Manager->GetBackgrounds() == nullptr) return nullptr;
  TBitmap* bitmap = Manager->GetBackgrounds()->GetBar();
  return bitmap != nullptr && !bitmap->GetEmpty() ? bitmap : nullptr;
}

}  // namespace

bool TgxDockControl::HasBackground() {
  if (!FBackgroundBitmap->GetEmpty()) return true;
  if (FBarManager == nullptr) return false;
  return (GetPainter() != nullptr && GetPainter()->UsesThemeBackground()) || ManagerBarBackground(FBarManager) != nullptr;
}

void TgxDockControl::UpdateDoubleBuffered() { SetDoubleBuffered(HasBackground()); }

void TgxDockControl::FreeBackgroundCache() { FBackgroundCache->Assign(nullptr); }

void TgxDockControl::RepaintDockedBars() {
  for (TgxDockRow* row : FRows)
    for (Integer i = 0; i < row->ColCount(); ++i) {
      TgxBarControl* control = row->Cols(i)->GetBarControl();
      if (!control->HandleAllocated()) continue;
      // Repaint() covers the client area only, so the bar's frame is asked to redraw separately.
      SendMessageA(control->GetHandle(), WM_NCPAINT, 0, 0);
      control->Repaint();
    }
}

void TgxDockControl::DrawBackground(HDC DC, const TRect& R, TColor Color) {
  // The site's own picture comes first, then the manager's toolbar picture, then the painter. A
  // site without a manager has no painter, so it must end here, with its empty bitmap and Color.
  if (!FBackgroundBitmap->GetEmpty() || FBarManager == nullptr) {
    FillRectOrTile(DC, R, TRect{}, FBackgroundBitmap.get(), Color, nullptr);
    return;
  }
  if (TBitmap* bar = ManagerBarBackground(FBarManager)) {
    FillRectOrTile(DC, R, TRect{}, bar, Color, nullptr);
    return;
  }
  const TRect client = GetClientRect();
  if (client.Right <= client.Left || client.Bottom <= client.Top) return;
  GetPainter()->DrawDockSiteBackground(this, DC, R);
}

void TgxDockControl::Paint() {
  HDC dc = GetCanvas()->GetHandle();
  DrawBackground(dc, GetClientRect(), GetColor());
}

Integer TgxDockControl::IndexOfRow(const TgxDockRow* Row) const {
  auto it = std::find(FRows.begin(), FRows.end(), Row);
  return it == FRows.end() ? -1 : static_cast<Integer>(it - FRows.begin());
}

TgxDockRow* TgxDockControl::AddRow() { return InsertRow(RowCount()); }

TgxDockRow* TgxDockControl::InsertRow(Integer Index) {
  auto* row = new TgxDockRow(this);
  FRows.insert(FRows.begin() + std::clamp<Integer>(Index, 0, RowCount()), row);
  return row;
}

// Takes the row out of the list without freeing it; the caller becomes responsible for it.
void TgxDockControl::ExtractRow(TgxDockRow* Row) { FRows.erase(std::remove(FRows.begin(), FRows.end(), Row), FRows.end()); }

void TgxDockControl::DeleteEmptyRows() {
  // Goes from back to front, so erasing a row does not shift those still to be looked at. A row
  // that lists bars but has no columns is kept for them.
  for (Integer i = RowCount() - 1; i >= 0; --i)
    if (FRows[i]->BarCount() == 0 && FRows[i]->ColCount() == 0) {
      delete FRows[i];
      FRows.erase(FRows.begin() + i);
    }
}

TgxDockCol* TgxDockControl::FindCol(const TgxBarControl* ABarControl) const {
  for (TgxDockRow* row : FRows)
    if (TgxDockCol* col = row->ColOf(ABarControl)) return col;
  return nullptr;
}

// Length runs along the rows and thickness across them: a top site with a client of 800 by 26 has
// length 800 and thickness 26, a left site with a client of 26 by 800 has the same.
Integer TgxDockControl::ClientLength() {
  const TRect r = GetClientRect();
  return IsHorizontal() ? r.Width() : r.Height();
}

Integer TgxDockControl::ClientThickness() {
  const TRect r = GetClientRect();
  return IsHorizontal() ? r.Height() : r.Width();
}

// ---------------------------------------------------------------- geometry

Integer TgxDockControl::GetRowThickness(Integer RowIndex) {
  // Measures the controls as they stand now, so the result is that of the last layout. A row
  // without columns takes no space.
  TgxDockRow* row = FRows[RowIndex];
  if (row->ColCount() == 0) return 0;
  Integer t = 0;
  for (Integer i = 0; i < row->ColCount(); ++i) {
    TgxBarControl* c = row->Cols(i)->GetBarControl();
    t = std::max(t, IsHorizontal() ? c->GetHeight() : c->GetWidth());
  }
  return t;
}

TRect TgxDockControl::GetRowRect(Integer RowIndex) {
  if (RowIndex < 0 || RowIndex >= RowCount()) return TRect{};
  Integer start = 0;
  const TgxBars* bars = GetBars();
  // During a drag, rows of a right or bottom site are counted from the far edge, the one
  // AdjustThickness() holds still. With a client of 60 and rows of 26 and 24, row 0 starts at 60 -
  // 24 - 26 = 10 instead of 0.
  const bool fromFar = bars != nullptr && bars->IsMoving() &&
                       (GetDockingStyle() == dsRight || GetDockingStyle() == dsBottom);
  if (fromFar) {
    start = ClientThickness();
    for (Integer i = RowIndex; i < RowCount(); ++i) start -= GetRowThickness(i);
  } else {
    for (Integer i = 0; i < RowIndex; ++i) start += GetRowThickness(i);
  }
  const Integer t = GetRowThickness(RowIndex);
  const TRect client = GetClientRect();
  if (IsHorizontal()) return TRect{0, start, client.Right, start + t};
  return TRect{start, 0, start + t, client.Bottom};
}

Integer TgxDockControl::GetRowsSize() {
  Integer s = 0;
  for (Integer i = 0; i < RowCount(); ++i) s += GetRowThickness(i);
  return s;
}

// Gives one of three bands of a row, across the site in client coordinates, as Lo up to but not
// including Hi. Row -1 is the strip before the first row and RowCount() the strip after the last,
// each as deep as the docking zone.
void TgxDockControl::GetDockZone(Integer RowIndex, Integer Part, Integer& Lo, Integer& Hi) {
  const Integer z = GetBars() != nullptr ? GetBars()->GetDockingZoneSize() : 23;
  const Integer s = GetRowsSize();
  const Integer c = ClientThickness();
  if (RowIndex < 0) {
    if (IsNearEdge()) {
      Lo = -z;
      Hi = 0;
    } else {
      // Here the rows lie against the far edge, so the strip ends where they begin: a client of 60
      // with rows of 50 and a zone of 23 gives -13 to 10.
      Lo = c - s - z;
      Hi = c - s;
    }
  } else if (RowIndex < RowCount()) {
    const TRect r = GetRowRect(RowIndex);
    Lo = IsHorizontal() ? r.Top : r.Left;
    Hi = IsHorizontal() ? r.Bottom : r.Right;
  } else if (IsNearEdge()) {
    Lo = s;
    Hi = s + z;
  } else {
    Lo = c;
    Hi = c + z;
  }
  // The middle band is 5 wide and sits at a fixed distance from the row's outer edge. With a zone
  // of 23 that distance is (23 - 5) / 2 = 9, so a near-edge row from 0 to 26 splits into 0 to 9, 9
  // to 14 and 14 to 26. A far-edge row is split in mirror image.
  const Integer m = IsNearEdge() ? Lo + (z - 5) / 2 : Hi - (z - 5) / 2 - 5;
  switch (Part) {
    case 0:
      Hi = m;
      break;
    case 1:
      Lo = m;
      Hi = m + 5;
      break;
    default:
      Lo = m + 5;
      break;
  }
}

void TgxDockControl::GetRowIndexAt(const TPoint& ScreenPoint, Integer& RowIndex, bool& OneOnRow) {
  OneOnRow = false;
  // An empty site has no zones to test, so any point asks for the first row.
  if (RowCount() == 0) {
    RowIndex = 0;
    OneOnRow = true;
    return;
  }
  POINT p{ScreenPoint.X, ScreenPoint.Y};
  if (HandleAllocated()) ::ScreenToClient(GetHandle(), &p);
  const Integer v = IsHorizontal() ? p.y : p.x;
  RowIndex = -1;
  bool found = false;
  // The first band means join row b, the middle one a new row after b, the last one join row b +
  // 1. With a single row from 0 to 26 and a zone of 23, 5 joins row 0, 11 asks for a new row 1,
  // and -5, in the last band of row -1, joins row 0.
  for (Integer b = -1; b < RowCount() && !found; ++b)
    for (Integer part = 0; part < 3; ++part) {
      Integer lo, hi;
      GetDockZone(b, part, lo, hi);
      if (v < lo || v >= hi) continue;
      found = true;
      if (part == 0) {
        RowIndex = b;
      } else if (part == 1) {
        RowIndex = b + 1;
        OneOnRow = true;
      } else {
        RowIndex = b + 1;
      }
      break;
    }
  // The outermost band of row -1 and points beyond all bands name no usable row, so the bar gets a
  // new one at the nearer end.
  if (!found || RowIndex == -1) {
    OneOnRow = true;
    RowIndex = v < GetRowsSize() ? 0 : RowCount();
  }
  // There is no row after the last to join, so such a bar must open one.
  if (RowIndex >= RowCount()) OneOnRow = true;
}

TRect TgxDockControl::GetDockZoneRect() {
  RECT r{0, 0, GetWidth(), GetHeight()};
  if (HandleAllocated()) GetWindowRect(GetHandle(), &r);
  const Integer z = GetBars() != nullptr ? GetBars()->GetDockingZoneSize() : 23;
  // Top and bottom sites reach out on all four sides, left and right sites only sideways. The
  // result is in screen coordinates once the site has a window.
  if (IsHorizontal()) return TRect{r.left - z, r.top - z, r.right + z, r.bottom + z};
  return TRect{r.left - z, r.top, r.right + z, r.bottom};
}

// ---------------------------------------------------------------- layout

void TgxDockControl::AdjustThickness() {
  Integer wanted = GetRowsSize();
  // WM_NCCALCSIZE takes one pixel off each side for the border, so rows of 26 need a window of 28.
  // An empty site gets no extra and can stay at 0.
  if (wanted > 0 && HasSunkenBorder()) wanted += 2;
  TWinControl* parent = GetParent();
  const Integer before = IsHorizontal() ? GetHeight() : GetWidth();
  if (before == wanted) return;
  // The parent's aligning is held off while the bounds change; the scope exit turns it on again
  // even if that throws.
  if (parent != nullptr) parent->DisableAlign();
  {
    TScopeExit enable([parent] {
      if (parent != nullptr) parent->EnableAlign();
    });
    switch (GetDockingStyle()) {
      case dsBottom:
        // The bottom edge stays put and the top moves: top 570 with height 30 growing to 56 gives
        // a top of 544, and both end at 600. The right-hand site does the same with its left edge.
        SetBounds(GetLeft(), GetTop() + before - wanted, GetWidth(), wanted);
        break;
      case dsRight:
        SetBounds(GetLeft() + before - wanted, GetTop(), wanted, GetHeight());
        break;
      case dsTop:
        SetHeight(wanted);
        break;
      default:
        SetWidth(wanted);
        break;
    }
  }
  if (GetVisible()) {
    TCustomgxBarControl* active = TopActiveBarControl();
    if (active != nullptr && active->HandleAllocated() && GetCapture() != active->GetHandle())
      active->HandleKillFocus();
  }
}

void TgxDockControl::UpdateLayout() {
  if (FBarManager == nullptr || FBarManager->IsUpdateLocked() || FBarManager->IsDestroying()) return;
  // Placing the bars and sizing the site can come back here through WM_SIZE and AlignControls();
  // without this flag the layout would call itself.
  if (FInLayout) return;
  FInLayout = true;
  TScopeExit done([this] { FInLayout = false; });
  // While bars are being restored no row is arranged, and only the thickness is brought up to
  // date.
  if (!FBarManager->IsRestoringBarsOrCreating()) {
    if (!IsDesigning() && HandleAllocated())
      SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Each moved bar would otherwise ask the site to align its children again. Aligning is back on
    // before Repaint().
    DisableAlign();
    {
      TScopeExit enable([this] { EnableAlign(); });
      CalcLayout();
    }
    Repaint();
  }
  AdjustThickness();
}

void TgxDockControl::CalcLayout() {
  const Integer length = ClientLength();
  // The order matters: away from a far-edge drag, GetRowRect() adds up the present thickness of
  // the earlier rows, which must already have their new sizes.
  for (Integer i = 0; i < RowCount(); ++i)
    if (FRows[i]->ColCount() > 0) CalcRowLayout(i, length);
}

void TgxDockControl::AlignControls(TControl* AControl, TRect* Rect) {
  // No layout may start while the window is being torn down.
  if (GetControlState().Contains(csDestroyingHandle)) return;
  TCustomControl::AlignControls(AControl, Rect);
  if (FBarManager != nullptr && !FBarManager->IsLoading()) UpdateLayout();
}

namespace {

// Working values for one column. Left and Width run along the row, Top and Height across it, on
// vertical sites too; the axes are swapped only when the final bounds are built. MinSize and
// MaxSize include the bar's frame.
struct TColLayout {
  TgxBarControl* Control;
  Integer MinSize, MaxSize, Left = 0, Top = 0, Width = 0, Height = 0;
  bool Truncated = false;
};

}  // namespace

// Arranges one row of length L. The bars are measured first, then placed from last to first in one
// of three ways: a whole-row bar, too little room for all full sizes, or enough room. Later passes
// close gaps, hand out rest space and give all bars the same thickness before the bounds are set.
void TgxDockControl::CalcRowLayout(Integer RowIndex, Integer L) {
  TgxDockRow* row = FRows[RowIndex];
  const Integer n = row->ColCount();
  if (n == 0) return;
  const bool horizontal = IsHorizontal();
  const TgxBarDockingStyle style = GetDockingStyle();
  TRect rr = GetRowRect(RowIndex);
  const Integer rowTop = horizontal ? rr.Top : rr.Left;
  IgxBarPainter* painter = GetPainter();
  std::vector<TColLayout> cols;
  for (Integer i = 0; i < n; ++i) {
    TgxBarControl* c = row->Cols(i)->GetBarControl();
    c->SetTruncated(false);
    if (c->GetItemLinks() != nullptr) c->GetItemLinks()->ClearItemRects();
    const TSize frame = c->GetFrameExtents(style);
    const Integer border = horizontal ? frame.cx : frame.cy;
    TColLayout l{c, 0, 0};
    l.MinSize = (horizontal ? c->CalcMinWidth(style) : c->CalcMinHeight(style)) + border;
    l.MaxSize = (horizontal ? c->CalcMaxWidth(style) : c->CalcMaxHeight(style)) + border;
    // A bar that can shrink and has no mark yet needs room for one even at its smallest. A bar of
    // fixed size gets no such addition.
    if (!c->HasMark() && l.MinSize != l.MaxSize) l.MinSize += c->GetMarkSizeIfShown();
    cols.push_back(l);
  }
  // Gives the bar's size across the row for a length along it. The frame is taken off the length
  // first and is missing from the result, so callers add borderAcross().
  auto sizeFor = [&](TColLayout& l, Integer length) {
    TgxBarControl* c = l.Control;
    const TSize frame = c->GetFrameExtents(style);
    Integer avail = length - (horizontal ? frame.cx : frame.cy);
    if (painter == nullptr || !painter->AllowsQuickCustomizing()) avail -= c->GetMarkSizeIfShown();
    const TSize s = horizontal ? c->CalcFloatingSize(style, avail) : c->CalcSizeForHeight(style, avail);
    return horizontal ? s.cy : s.cx;
  };
  auto fullThickness = [&](TColLayout& l) {
    TgxBarControl* c = l.Control;
    const TSize s = c->GetSizeForDockingStyle(style);
    const TSize frame = c->GetFrameExtents(style);
    return horizontal ? s.cy - frame.cy : s.cx - frame.cx;
  };
  auto borderAcross = [&](TColLayout& l) {
    const TSize frame = l.Control->GetFrameExtents(style);
    return horizontal ? frame.cy : frame.cx;
  };
  auto sumMin = [&](Integer upTo) {
    Integer s = 0;
    for (Integer k = 0; k < upTo; ++k) s += cols[k].MinSize;
    return s;
  };
  auto sumMax = [&](Integer upTo) {
    Integer s = 0;
    for (Integer k = 0; k < upTo; ++k) s += cols[k].MaxSize;
    return s;
  };
  auto storedPos = [&](Integer i) -> Integer& {
    TgxDockCol* col = row->Cols(i);
    return horizontal ? col->Pos.X : col->Pos.Y;
  };
  TgxBars* bars = GetBars();
  TgxBarControl* moving = bars != nullptr && bars->IsMoving() ? bars->GetMovingBarControl() : nullptr;

  TgxBar* firstBar = cols[0].Control->GetBar();
  // This branch fills in the first column only. It relies on DockBarControl(), which gives a
  // whole-row bar a row of its own and lets no other bar join it.
  if (firstBar != nullptr && firstBar->GetWholeRow()) {
    TColLayout& l = cols[0];
    l.Left = 0;
    l.Top = rowTop;
    l.Width = std::max(L, l.MinSize);
    l.Height = sizeFor(l, l.Width) + borderAcross(l);
    l.Truncated = !l.Control->IsMultiLine() && l.Width < l.MaxSize;
  } else if (L < sumMax(n)) {
    Integer R = L;
    for (Integer i = n - 1; i >= 0; --i) {
      TColLayout& l = cols[i];
      // R is the end of the space still free. The wished start p must leave the earlier bars their
      // minimum and may not exceed their maximum. Example: L = 300, two bars of 50 to 200, stored
      // at 0 and 180. The second gets p = 180 and width 120, R falls to 180, and the first gets
      // 180.
      Integer p = std::clamp(storedPos(i), sumMin(i), std::max(sumMin(i), sumMax(i)));
      // A bar right after the dragged one moves up to its end when it would start later. Take
      // maxima of 200 and 100 for bars 0 and 1, a minimum of 50 for bar 0, and bar 1 dragged to
      // 80: e = max(80, 50) + 100 = 180, so bar 2 stored at 280 goes to 180. storedPos() returns a
      // reference, so this changes Pos itself and lasts beyond this layout.
      if (i > 0 && cols[i - 1].Control == moving) {
        const Integer e = std::max(storedPos(i - 1), sumMin(i) - cols[i - 1].MinSize) + cols[i - 1].MaxSize;
        if (e < p) {
          p = e;
          storedPos(i) = e;
        }
      }
      if (R - p < l.MaxSize) {
        l.Truncated = !(l.Control->IsMultiLine() || l.MinSize == l.MaxSize);
        l.Width = std::max(R - p, l.MinSize);
        l.Height = sizeFor(l, l.Width);
      } else {
        l.Width = l.MaxSize;
        l.Height = l.Control->IsMultiLine() ? sizeFor(l, l.MaxSize) : fullThickness(l);
      }
      // The first bar takes whatever is left, so the row has no gap at its start.
      if (i == 0 && l.Width < R) l.Width = R;
      l.Left = std::clamp(R - l.Width, sumMin(i), std::max(sumMin(i), sumMax(i)));
      l.Top = rowTop;
      l.Height += borderAcross(l);
      R -= l.Width;
    }
  } else {
    Integer R = L;
    for (Integer i = n - 1; i >= 0; --i) {
      TColLayout& l = cols[i];
      l.Top = rowTop;
      l.Width = l.MaxSize;
      l.Height = (l.Control->IsMultiLine() ? sizeFor(l, l.MaxSize) : fullThickness(l)) + borderAcross(l);
      // With enough room the stored places and the gaps between them survive, as far as they fit.
      // For L = 500, a bar of 150 stored at 420 would end at 570 and is moved back to 350. It
      // never starts before sumMax(i), so the earlier bars keep their full size.
      Integer d = storedPos(i);
      if (d + l.Width > R) d = R - l.Width;
      l.Left = std::max(d, sumMax(i));
      R = l.Left;
    }
  }
  Integer thickness = 0;
  for (TColLayout& l : cols) thickness = std::max(thickness, l.Height);
  const bool autoAlign = FBarManager != nullptr && FBarManager->GetAutoAlignBars();
  for (Integer i = 0; i < n; ++i) {
    TColLayout& l = cols[i];
    TgxBar* bar = l.Control->GetBar();
    const bool rest = bar != nullptr && bar->GetUseRestSpace();
    // Runs from first to last, since each bar is put against the final end of the one before it. A
    // rest-space bar then stretches to the next bar's start or to L: after a bar ending at 100 in
    // a row of 500, a last bar gets 400.
    if (rest || autoAlign) l.Left = i == 0 ? 0 : cols[i - 1].Left + cols[i - 1].Width;
    if (rest) {
      const Integer next = i + 1 < n ? cols[i + 1].Left : L;
      l.Width = std::max(next - l.Left, l.MinSize);
    }
  }
  for (Integer i = 0; i < n; ++i) {
    TColLayout& l = cols[i];
    if (l.Truncated && i == n - 1) l.Width = std::max(L - l.Left, l.MinSize);
    l.Height = thickness;
    l.Control->SetTruncated(l.Truncated);
    TRect b = horizontal ? TRect{l.Left, l.Top, l.Left + l.Width, l.Top + l.Height}
                         : TRect{l.Top, l.Left, l.Top + l.Height, l.Left + l.Width};
    // Unchanged bounds are not set again, but the bar's contents are recalculated either way,
    // because its truncated state may differ.
    if (b != l.Control->GetBoundsRect()) l.Control->SetBounds(b.Left, b.Top, b.Width(), b.Height());
    l.Control->RecalcLayout();
    l.Control->RecalcViewInfo();
  }
}

// ---------------------------------------------------------------- docking

void TgxDockControl::DockBarControl(TgxBarControl* W, const TPoint& ScreenPoint, bool Update) {
  if (FBarManager == nullptr) return;
  TgxBar* bar = W->GetBar();
  const bool fromProps = W->IsPlacingFromProperties();
  const bool restoring = FBarManager->IsRestoringBarsOrCreating();
  Integer k;
  bool O;
  if (fromProps) {
    // A site that does not use the bar's row number puts each bar placed from its properties in
    // row 0.
    k = UsesBarRow() ? bar->GetRow() : 0;
    O = bar->GetOneOnRow();
  } else {
    GetRowIndexAt(ScreenPoint, k, O);
  }
  if (bar->GetWholeRow()) O = true;
  // Restored bars can arrive in any row order: a bar for row 3 on an empty site creates rows 0 to
  // 3 and takes the last, leaving the others for bars still to come.
  const bool appendRows = fromProps && restoring && k >= RowCount();
  if (appendRows) {
    while (RowCount() <= k) AddRow();
  } else {
    // A new row may go after the last one, but joining needs an existing row. On an empty site
    // joining gives min(k, -1), raised to 0, and the next test turns that into a new row.
    k = O ? std::min(k, RowCount()) : std::min(k, RowCount() - 1);
    k = std::max(k, 0);
  }
  if (k >= RowCount()) O = true;
  if (!O && k < RowCount()) {
    TgxDockRow* r = FRows[k];
    for (Integer i = 0; i < r->ColCount(); ++i)
      if (TgxBar* b = r->Cols(i)->GetBarControl()->GetBar(); b != nullptr && b->GetWholeRow()) O = true;
  }
  TgxBars* bars = GetBars();
  TPoint P = ScreenPoint;
  TgxDockRow* row;
  TgxDockCol* col;
  if (O) {
    // Rows just added above, or the bar's own row left without columns, are used again; inserting
    // would put an extra row in front of them.
    const bool reuse = (appendRows || (fromProps && k < RowCount() && bar->GetDockRow() == FRows[k] &&
                                       FRows[k]->ColCount() == 0));
    row = reuse ? FRows[k] : InsertRow(k);
    col = row->AddBarControl(W);
  } else {
    row = FRows[k];
    POINT c{P.X, P.Y};
    if (HandleAllocated()) ::ScreenToClient(GetHandle(), &c);
    Integer along = IsHorizontal() ? c.x : c.y;
    // In a drag the point is the mouse position, so the grab offset is taken off to get the bar's
    // leading edge.
    if (bars != nullptr && bars->IsMoving() && !fromProps) {
      const TPoint g = bars->GetGrabOffset(W, GetDockingStyle());
      along -= IsHorizontal() ? g.X : g.Y;
    }
    // The bar goes before the first one whose docked position is at or past its own: with bars at
    // 0 and 200, a bar at 120 gets index 1. If there is none, it goes last.
    Integer index = row->ColCount();
    for (Integer i = 0; i < row->ColCount(); ++i) {
      TgxBar* b = row->Cols(i)->GetBarControl()->GetBar();
      const Integer pos = b == nullptr ? 0 : (IsHorizontal() ? b->GetDockedLeft() : b->GetDockedTop());
      if (pos >= along) {
        index = i;
        break;
      }
    }
    col = row->InsertBarControl(index, W);
  }
  bar->SetDockRow(row);
  if (!fromProps) {
    // From here P is the bar's top left corner instead of the mouse position.
    if (bars != nullptr && bars->IsMoving()) P = TPoint{P.X - bars->GetMoveOffset().X, P.Y - bars->GetMoveOffset().Y};
    const TPoint g = bars != nullptr ? bars->GetGrabOffset(W, GetDockingStyle()) : TPoint{};
    P = TPoint{P.X - g.X, P.Y - g.Y};
  }
  POINT c{P.X, P.Y};
  if (HandleAllocated()) ::ScreenToClient(GetHandle(), &c);
  if (IsHorizontal() && c.x < 0) c.x = 0;
  if (IsVertical() && c.y < 0) c.y = 0;
  // The layout reads only the coordinate along the row, which was kept from going negative above.
  col->Pos = TPoint{c.x, c.y};
  if (!Update) return;
  if (!W->IsMoving()) W->SetBounds(c.x, c.y, W->GetWidth(), W->GetHeight());
  UpdateLayout();
  // The place the layout really gave becomes the stored one. During restoring no row was arranged,
  // so the wished position stays.
  if (!restoring) col->SavePosition();
}

void TgxDockControl::UndockBarControl(TgxBarControl* ABarControl, bool Update) {
  UndockCol(FindCol(ABarControl), Update);
}

void TgxDockControl::UndockCol(TgxDockCol* Col, bool Update) {
  if (Col != nullptr) {
    TgxDockRow* row = Col->GetRow();
    // Frees Col, so the caller must not use it afterwards. The row stays even if this was its last
    // column. A null column is allowed and only leads to the layout.
    row->DeleteCol(row->IndexOfCol(Col));
  }
  if (Update) UpdateLayout();
}

void TgxDockControl::MoveBarControl(TgxBarControl* ABarControl, const TPoint& ScreenPoint) {
  // No layout between undocking and docking, so the other bars do not close up and open again on
  // every move.
  UndockBarControl(ABarControl, false);
  DockBarControl(ABarControl, ScreenPoint, true);
  if (HasBackground()) {
    FreeBackgroundCache();
    RepaintDockedBars();
  }
}

void TgxDockControl::SaveColumnPositions() {
  for (TgxDockRow* row : FRows)
    for (Integer i = 0; i < row->ColCount(); ++i) row->Cols(i)->SavePosition();
}

void TgxDockControl::FrameChanged() {
  if (!HandleAllocated()) return;
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE although the size is the same; without it a
  // changed border would not alter the client area. The layout below then works with the new
  // client size.
  const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
  SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0, flags);
  for (TgxDockRow* row : FRows)
    for (Integer i = 0; i < row->ColCount(); ++i)
      if (TgxBarControl* c = row->Cols(i)->GetBarControl(); c->HandleAllocated())
        SetWindowPos(c->GetHandle(), nullptr, 0, 0, 0, 0, flags);
  UpdateLayout();
}

TCustomForm* TgxDockControl::GetMainForm() const {
  if (TCustomForm* form = GetOwnerForm(const_cast<TgxDockControl*>(this), 0)) return form;
  return FBarManager != nullptr ? FBarManager->MainForm() : nullptr;
}

TCustomForm* TgxDockControl::GetAnyForm() const {
  if (TCustomForm* form = GetOwnerForm(const_cast<TgxDockControl*>(this), 2)) return form;
  return FBarManager != nullptr ? FBarManager->AnyForm() : nullptr;
}

// ---------------------------------------------------------------- window

void TgxDockControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Replaces the inherited styles instead of adding to them. WS_CLIPCHILDREN keeps the site's
  // background from being painted over the bars.
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Params.ExStyle = 0;
  // Without CS_DBLCLKS Windows would not send the WM_LBUTTONDBLCLK that opens customizing.
  Params.WindowClass.style = CS_DBLCLKS;
}

void TgxDockControl::SizeChanged() {
  if (FBarManager == nullptr) return;
  FBarManager->LockUpdate(false);
  TScopeExit end([this] { FBarManager->UnlockUpdate(false); });
  if (GetDockingStyle() == dsBottom)
    for (TgxDockRow* row : FRows)
      for (Integer i = 0; i < row->ColCount(); ++i) {
        TgxBarControl* c = row->Cols(i)->GetBarControl();
        if (c->GetBar() == nullptr || !c->GetBar()->CanHaveSizeGrip() || !c->HandleAllocated()) continue;
        c->UpdateDoubleBuffered();
        SetWindowPos(c->GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        c->RebuildBar();
      }
  if (HasBackground()) RepaintDockedBars();
}

void TgxDockControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      TCustomControl::WndProc(Message);
      if (HasSunkenBorder()) {
        // LParam begins with the window rectangle in both forms of this message, so the cast holds
        // for either. Shrinking it leaves one pixel on each side for the edge drawn in WM_NCPAINT.
        auto* r = reinterpret_cast<RECT*>(Message.LParam);
        InflateRect(r, -1, -1);
      }
      return;
    case WM_NCPAINT:
      TCustomControl::WndProc(Message);
      if (HasSunkenBorder() && HandleAllocated()) {
        HDC dc = GetWindowDC(GetHandle());
        RECT r;
        GetWindowRect(GetHandle(), &r);
        // A window DC has its origin at the window's corner, so the screen rectangle is moved to
        // 0, 0.
        OffsetRect(&r, -r.left, -r.top);
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        ReleaseDC(GetHandle(), dc);
      }
      return;
    case WM_ERASEBKGND: {
      DrawBackground(reinterpret_cast<HDC>(Message.WParam), GetClientRect(), GetColor());
      // Tells Windows that the background is done, so it does not erase it again.
      Message.Result = 1;
      return;
    }
    case WM_SIZE:
      FreeBackgroundCache();
      // Aligning waits until the inherited handling is over, then the single Realign() below leads
      // through AlignControls() to UpdateLayout().
      DisableAlign();
      {
        TScopeExit enable([this] { EnableAlign(); });
        TCustomControl::WndProc(Message);
      }
      Realign();
      // The toolbars show their part of the site's picture, which changed.
      if (HasBackground()) RepaintDockedBars();
      return;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
      TCustomControl::WndProc(Message);
      // Changes of only z-order or frame carry both flags and are skipped, among them the
      // SetWindowPos() calls in UpdateLayout() and FrameChanged().
      if (!((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE))) SizeChanged();
      return;
    }
    case WM_LBUTTONDBLCLK:
      TCustomControl::WndProc(Message);
      if (FBarManager != nullptr && FBarManager->CanCustomize) FBarManager->SetCustomizing(true);
      return;
    case WM_RBUTTONUP:
      TCustomControl::WndProc(Message);
      if (FBarManager != nullptr && !FBarManager->IsCustomizingOrDesigning())
        FBarManager->Services().ShowToolbarsPopup(FBarManager, FBarManager->DefaultPainter());
      return;
    case WM_MOUSEACTIVATE:
      if (!IsDesigning()) {
        // A click on the site must not activate it, so the main form is raised and activated
        // instead. The designer keeps the inherited handling.
        Message.Result = MA_NOACTIVATE;
        if (TCustomForm* form = GetMainForm(); form != nullptr && form->HandleAllocated()) {
          SetWindowPos(form->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
          SetActiveWindow(form->GetHandle());
        }
        return;
      }
      break;
    case WM_DESTROY:
      // Must come before the inherited handling: WM_DESTROY reaches the site while its child
      // windows still exist.
      if (FBarManager != nullptr && !FBarManager->IsDestroying()) FBarManager->BeginBarRestoring();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}
