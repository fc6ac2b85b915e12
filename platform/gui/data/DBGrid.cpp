/*
 * Shows the records buffered by a data link as rows and lets keys, mouse and scroll bars move the
 * dataset's current record. The link's events come back as column rebuilds, scroll bar updates or
 * repaints. CellRect is the base of the geometry: painting, resizing and scrolling a column into
 * view use it, and the hit tests add up the same widths. Measuring text changes the font of the
 * shared canvas, so drawing code sets its font after asking for sizes. FHorzOffset shifts the
 * columns in pixels, while vertical scrolling moves the current record instead.
 */
#include "DBGrid.h"

#include <algorithm>

#include "Colors.h"
#include "platform/rtl/DataSet.h"

namespace {
// Thickness of the line after each column and row. Cell rectangles leave it out, so sums over
// columns or rows must add it.
constexpr Integer kLine = 1;
}

// ---------------------------------------------------------------- data link

class TDBGrid::TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TDBGrid* Grid) : FGrid(Grid) {}
  bool IsVisualControl() const override { return true; }

 protected:
  // Opening, closing and layout changes all end in LinkActive, which rebuilds automatic columns
  // and refits the row buffer.
  void ActiveChanged() override { FGrid->LinkActive(); }
  void LayoutChanged() override { FGrid->LinkActive(); }
  void DataSetChanged() override {
    FGrid->UpdateScrollBar();
    FGrid->Invalidate();
  }
  // The distance is ignored: the whole grid is repainted, not shifted.
  void DataSetScrolled(Integer) override {
    FGrid->UpdateScrollBar();
    FGrid->Invalidate();
  }
  void RecordChanged(TField*) override { FGrid->Invalidate(); }
  void EditingChanged() override { FGrid->Invalidate(); }

 private:
  TDBGrid* FGrid;
};

// ---------------------------------------------------------------- columns

void TColumn::SetFieldName(const String& Value) {
  FFieldName = Value;
  FGrid->Invalidate();
}

TField* TColumn::GetField() const {
  // The field is looked up by name on each call, so a column keeps no field pointer that could
  // outlive a closed dataset. The result is nullptr while the link is inactive.
  TDataSet* ds = FGrid->FDataLink->GetActive() ? FGrid->FDataLink->GetDataSet() : nullptr;
  return ds && !FFieldName.empty() ? ds->FindField(FFieldName) : nullptr;
}

String TColumn::GetTitleCaption() const {
  // An explicit caption wins, then the field's display label, then the bare field name.
  if (!FTitleCaption.empty()) return FTitleCaption;
  TField* field = GetField();
  return field ? field->GetDisplayLabel() : FFieldName;
}

void TColumn::SetTitleCaption(const String& Value) {
  FTitleCaption = Value;
  FGrid->Invalidate();
}

Integer TColumn::GetWidth() const {
  // Only a positive width counts as set. Otherwise the width is measured, which leaves the title
  // font in the grid's canvas.
  if (FWidth > 0) return FWidth;
  TCanvas* canvas = FGrid->GetCanvas();
  canvas->GetFont()->Assign(FGrid->GetFont());
  const Integer digit = std::max<Integer>(1, canvas->TextWidth("0"));
  TField* field = GetField();
  // A display width of 60 is capped at 40 characters; with a digit 7 pixels wide that gives 280,
  // plus 4 for the margins. Without a field, 10 characters are assumed. A wider title wins in
  // either case.
  const Integer chars = field ? std::min<Integer>(field->GetDisplayWidth(), 40) : 10;
  canvas->GetFont()->Assign(FGrid->GetTitleFont());
  return std::max(chars * digit, canvas->TextWidth(GetTitleCaption())) + 4;
}

TFont* TColumn::GetFont() {
  // The first call gives the column a font of its own, which no longer follows the grid's. Paint
  // therefore asks HasOwnFont before calling this. OnChange is attached after the copy, so copying
  // causes no repaint.
  if (!FFont) {
    FFont = std::make_unique<TFont>();
    FFont->Assign(FGrid->GetFont());
    FFont->OnChange = [this](TObject*) { FGrid->Invalidate(); };
  }
  return FFont.get();
}

void TColumn::SetWidth(Integer Value) {
  // Zero or less brings back the measured width.
  FWidth = Value;
  FGrid->UpdateScrollBar();
  FGrid->Invalidate();
}

Integer TColumn::GetIndex() const {
  for (Integer i = 0; i < FGrid->GetColumnCount(); ++i)
    if (FGrid->GetColumn(i) == this) return i;
  return -1;
}

void TColumn::SetIndex(Integer Value) {
  auto& columns = FGrid->FColumns;
  const Integer from = GetIndex();
  Value = std::clamp<Integer>(Value, 0, static_cast<Integer>(columns.size()) - 1);
  if (from < 0 || from == Value) return;
  // Ownership moves to a local before the erase, so the column survives and pointers to it stay
  // valid. Moving A in A, B, C to index 2 leaves B, C after the erase and gives B, C, A after the
  // insert.
  std::unique_ptr<TColumn> self = std::move(columns[static_cast<size_t>(from)]);
  columns.erase(columns.begin() + from);
  columns.insert(columns.begin() + Value, std::move(self));
  FGrid->Invalidate();
}

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner), FDataLink(std::make_unique<TGridDataLink>(this)),
      FOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
               dgCancelOnExit},
      FTitleFont(std::make_unique<TFont>()) {
  FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  FWidth = 320;
  FHeight = 120;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FTitleFont->OnChange = [this](TObject*) { Invalidate(); };
}

// Detached in the destructor's body, while the columns and fonts that the link's callbacks may
// reach still exist.
TDBGrid::~TDBGrid() { FDataLink->SetDataSource(nullptr); }

TDataSource* TDBGrid::GetDataSource() const { return FDataLink->GetDataSource(); }

void TDBGrid::SetDataSource(TDataSource* Value) {
  // Asks to be told when the source is destroyed; Notification then lets go of it.
  if (Value) Value->FreeNotification(this);
  FDataLink->SetDataSource(Value);
  LinkActive();
}

void TDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

void TDBGrid::SetOptions(TDBGridOptions Value) {
  FOptions = Value;
  // Showing or hiding the titles changes how many rows fit.
  UpdateRowCount();
  Invalidate();
}

TColumn* TDBGrid::AddColumn(const String& FieldName) {
  // The first explicit column discards the automatic ones. From then on LinkActive leaves the
  // columns alone.
  if (!FCustomColumns) FColumns.clear();
  FCustomColumns = true;
  FColumns.push_back(std::make_unique<TColumn>(this));
  FColumns.back()->FFieldName = FieldName;
  Invalidate();
  return FColumns.back().get();
}

void TDBGrid::LinkActive() {
  // Automatic columns are destroyed and made anew, one for each visible field, so a TColumn
  // pointer must not be held across this call. A closed dataset leaves none.
  if (!FCustomColumns) {
    FColumns.clear();
    TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
    if (ds)
      for (Integer i = 0; i < ds->GetFieldCount(); ++i) {
        TField* field = ds->GetFields()->GetField(i);
        if (!field->GetVisible()) continue;
        FColumns.push_back(std::make_unique<TColumn>(this));
        FColumns.back()->FFieldName = field->GetFieldName();
      }
  }
  // The inner max keeps the upper bound at 0 when there are no columns, since clamp needs a range
  // that is not reversed.
  FSelectedIndex = std::clamp<Integer>(FSelectedIndex, 0, std::max<Integer>(0, GetColumnCount() - 1));
  // The buffer is resized first, because the scroll bar position depends on the active row within
  // it.
  UpdateRowCount();
  UpdateScrollBar();
  Invalidate();
}

void TDBGrid::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_VSCROLL | WS_HSCROLL;
}

Integer TDBGrid::ColumnsWidth() const {
  Integer width = 0;
  for (const auto& column : FColumns) width += column->GetWidth() + kLine;
  return width;
}

Integer TDBGrid::DataWidth() { return std::max<Integer>(0, GetClientWidth() - IndicatorWidth()); }

void TDBGrid::SetHorzOffset(Integer Value) {
  // With 500 pixels of columns and 300 of room the offset stays within 0 to 200. Callers may
  // therefore pass values beyond either end.
  Value = std::clamp<Integer>(Value, 0, std::max<Integer>(0, ColumnsWidth() - DataWidth()));
  if (Value == FHorzOffset) return;
  FHorzOffset = Value;
  UpdateScrollBar();
  Invalidate();
}

void TDBGrid::MakeColumnVisible(Integer Index) {
  if (Index < 0 || Index >= GetColumnCount()) return;
  // Row -1 asks for the title cell; only its left and right edges matter here.
  const TRect cell = CellRect(Index, -1);
  const Integer left = IndicatorWidth(), right = left + DataWidth();
  // If the view ends at 312 and the cell at 350, the offset grows by 39, which brings the line
  // after the cell into view too.
  if (cell.Right + kLine > right) SetHorzOffset(FHorzOffset + cell.Right + kLine - right);
  if (cell.Left < left) SetHorzOffset(FHorzOffset - (left - cell.Left));
}

void TDBGrid::ScrollHorz(Integer Code) {
  constexpr Integer line = 16;
  switch (Code) {
    case SB_LINELEFT: SetHorzOffset(FHorzOffset - line); break;
    case SB_LINERIGHT: SetHorzOffset(FHorzOffset + line); break;
    // A page is never less than one line step, even when the grid is too narrow to show data.
    case SB_PAGELEFT: SetHorzOffset(FHorzOffset - std::max<Integer>(line, DataWidth())); break;
    case SB_PAGERIGHT: SetHorzOffset(FHorzOffset + std::max<Integer>(line, DataWidth())); break;
    case SB_LEFT: SetHorzOffset(0); break;
    case SB_RIGHT: SetHorzOffset(ColumnsWidth()); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      // The position is read from the bar because the scroll message carries only 16 bits of it.
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(FHandle, SB_HORZ, &info)) SetHorzOffset(info.nTrackPos);
      break;
    }
    default: break;
  }
}

void TDBGrid::UpdateScrollBar() {
  // Without a window there are no bars to set; WM_CREATE makes up for calls that came too early.
  if (!HandleAllocated()) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  // A dataset without record numbers gets -1, which leaves the vertical range empty.
  const Integer count = ds && ds->IsSequenced() ? ds->GetRecordCount() : -1;
  const Integer recNo = ds ? ds->GetRecNo() : -1;
  if (count > 0 && recNo > 0) {
    // The thumb covers the rows in view, from the record in the top row.
    info.nMax = count - 1;
    info.nPage = static_cast<UINT>(GetVisibleRows());
    // With record 25 current in buffer row 4, the top row holds record 21, so the zero-based
    // position is 20.
    info.nPos = std::max<Integer>(0, recNo - 1 - FDataLink->GetActiveRecord());
  }
  SetScrollInfo(FHandle, SB_VERT, &info, TRUE);

  // Columns wider than the grid: the horizontal bar shows, and the view never
  // stays scrolled past the last column.
  const Integer clamped = std::clamp<Integer>(FHorzOffset, 0, std::max<Integer>(0, ColumnsWidth() - DataWidth()));
  if (clamped != FHorzOffset) {
    // Assigned directly, since SetHorzOffset would call this method again.
    FHorzOffset = clamped;
    Invalidate();
  }
  SCROLLINFO horz{};
  horz.cbSize = sizeof(horz);
  horz.fMask = SIF_ALL;
  // The range is inclusive. For 500 pixels of columns and a page of 300 the thumb stops at 499 -
  // 300 + 1 = 200, the same limit as in SetHorzOffset.
  horz.nMax = std::max<Integer>(0, ColumnsWidth() - 1);
  horz.nPage = static_cast<UINT>(DataWidth());
  horz.nPos = FHorzOffset;
  SetScrollInfo(FHandle, SB_HORZ, &horz, TRUE);
}

void TDBGrid::Scroll(Integer Code) {
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  if (!ds) return;
  switch (Code) {
    case SB_LINEUP: ds->Prior(); break;
    case SB_LINEDOWN: ds->Next(); break;
    case SB_PAGEUP: ds->MoveBy(-GetVisibleRows()); break;
    case SB_PAGEDOWN: ds->MoveBy(GetVisibleRows()); break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(FHandle, SB_VERT, &info);
      // The thumb names the top row; the current record goes there.
      const Integer recNo = ds->GetRecNo();
      // The position is zero-based and record numbers start at 1: position 20 with record 25
      // current moves by -4 to record 21. A dataset without a record number stays put.
      if (recNo > 0) ds->MoveBy(info.nTrackPos + 1 - recNo);
      break;
    }
    default: break;
  }
}

bool TDBGrid::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  if (!ds) return false;
  // A record per notch; a fine wheel's partial notches still move one.
  const Integer notches = WheelDelta / WHEEL_DELTA;
  // Turning the wheel up goes to earlier records: a delta of 240 moves by -2. A delta of -40
  // divides to 0 and moves by 1.
  ds->MoveBy(notches != 0 ? -notches : WheelDelta > 0 ? -1 : 1);
  return true;
}

void TDBGrid::MoveColumn(Integer FromIndex, Integer ToIndex) {
  // Out-of-range indexes are refused here, where SetIndex would clamp them, so OnColumnMoved
  // reports only real moves.
  if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= GetColumnCount() ||
      ToIndex >= GetColumnCount())
    return;
  FColumns[static_cast<size_t>(FromIndex)]->SetIndex(ToIndex);
  ColumnMoved(FromIndex, ToIndex);
}

void TDBGrid::ColumnMoved(Integer FromIndex, Integer ToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TDBGrid::SetSelectedIndex(Integer Value) {
  if (GetColumnCount() == 0) return;
  // Clamping lets the arrow keys ask for one column beyond either end.
  FSelectedIndex = std::clamp<Integer>(Value, 0, GetColumnCount() - 1);
  if (HandleAllocated()) MakeColumnVisible(FSelectedIndex);
  Invalidate();
}

Integer TDBGrid::GetTitleHeight() {
  if (!FOptions.Contains(dgTitles)) return 0;
  // The title font stays in the canvas afterwards; GetRowHeight likewise leaves the grid's font
  // there.
  GetCanvas()->GetFont()->Assign(FTitleFont.get());
  return GetCanvas()->TextHeight("Wg") + 4;
}

Integer TDBGrid::GetRowHeight() {
  GetCanvas()->GetFont()->Assign(GetFont());
  return GetCanvas()->TextHeight("Wg") + 3;
}

Integer TDBGrid::IndicatorWidth() const { return FOptions.Contains(dgIndicator) ? 11 + kLine : 0; }

Integer TDBGrid::GetVisibleRows() {
  // Only whole rows count: 200 pixels less a title of 17 and its line leave 182, which holds 10
  // rows of 16 plus 1. The result is at least 1, so paging always moves.
  const Integer rows = (GetClientHeight() - GetTitleHeight() - (FOptions.Contains(dgTitles) ? kLine : 0)) /
                       (GetRowHeight() + kLine);
  return std::max<Integer>(1, rows);
}

void TDBGrid::UpdateRowCount() {
  // The link buffers as many records as there are rows in view. Nothing is set while it is
  // inactive, so LinkActive calls this again on opening.
  if (FDataLink->GetActive()) FDataLink->SetBufferCount(GetVisibleRows());
}

void TDBGrid::Resize() {
  TCustomControl::Resize();
  UpdateRowCount();
  UpdateScrollBar();
  Invalidate();
}

TRect TDBGrid::CellRect(Integer Column, Integer Row) {
  // Scrolled columns can get a left edge under the indicator or below zero.
  Integer x = IndicatorWidth() - FHorzOffset;
  for (Integer i = 0; i < Column && i < GetColumnCount(); ++i) x += GetColumn(i)->GetWidth() + kLine;
  const Integer width = Column < GetColumnCount() ? GetColumn(Column)->GetWidth() : 0;
  const Integer title = GetTitleHeight();
  // A negative row means the title cell.
  if (Row < 0) return TRect{x, 0, x + width, title};
  // With a title of 17 and rows of 16, row 2 starts at 18 + 2 * 17 = 52 and ends at 68.
  const Integer top = (title ? title + kLine : 0) + Row * (GetRowHeight() + kLine);
  return TRect{x, top, x + width, top + GetRowHeight()};
}

Integer TDBGrid::ColumnAt(Integer X) {
  Integer x = IndicatorWidth() - FHorzOffset;
  for (Integer i = 0; i < GetColumnCount(); ++i) {
    // The line after a column belongs to that column. An X past the last column yields the last
    // one, and a grid without columns yields -1. The indicator is not excluded, so callers test
    // for it first.
    x += GetColumn(i)->GetWidth() + kLine;
    if (X < x) return i;
  }
  return GetColumnCount() - 1;
}

Integer TDBGrid::SizingColumnAt(Integer X, Integer Y) {
  if (!FOptions.Contains(dgColumnResize) || !FOptions.Contains(dgTitles) || Y < 0 || Y >= GetTitleHeight())
    return -1;
  Integer x = IndicatorWidth() - FHorzOffset;
  for (Integer i = 0; i < GetColumnCount(); ++i) {
    x += GetColumn(i)->GetWidth();
    // The border can be caught up to 3 pixels to either side. Where two borders are that close,
    // the left one wins.
    if (X >= x - 3 && X <= x + 3) return i;
    x += kLine;
  }
  return -1;
}

void TDBGrid::DefaultDrawColumnCell(const TRect& Rect, Integer, TColumn* Column, TGridDrawState) {
  TCanvas* canvas = GetCanvas();
  TField* field = Column ? Column->GetField() : nullptr;
  // Uses the brush and font that Paint set for this cell, and the text of the record Paint made
  // active.
  canvas->FillRect(Rect);
  canvas->TextRect(Rect, Rect.Left + 2, Rect.Top + 2, field ? field->GetDisplayText() : String());
}

void TDBGrid::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  // Both heights are taken before drawing, as measuring them changes the canvas font.
  const Integer rowHeight = GetRowHeight();
  const Integer titleHeight = GetTitleHeight();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(client);
  SetBkMode(canvas->GetHandle(), TRANSPARENT);

  // Scrolled columns pass under the indicator, which stays in place.
  HDC dc = canvas->GetHandle();
  const Integer dataLeft = IndicatorWidth();
  HRGN savedClip = CreateRectRgn(0, 0, 0, 0);
  // A result of 1 means a clip region existed and was copied. Otherwise there is nothing to
  // restore, and the clip is removed at the end.
  const bool hadClip = GetClipRgn(dc, savedClip) == 1;
  IntersectClipRect(dc, dataLeft, 0, client.Right, client.Bottom);
  if (FOptions.Contains(dgTitles)) {
    canvas->GetFont()->Assign(FTitleFont.get());
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(TRect{0, 0, client.Right, titleHeight + kLine});
    for (Integer c = 0; c < GetColumnCount(); ++c) {
      TRect r = CellRect(c, -1);
      if (r.Right < dataLeft) continue;
      canvas->TextRect(r, r.Left + 2, r.Top + 2, GetColumn(c)->GetTitleCaption());
      // The raised edge takes in the line to the right of and below the title cell.
      RECT edge{r.Left, r.Top, r.Right + kLine, r.Bottom + kLine};
      DrawEdge(canvas->GetHandle(), &edge, BDR_RAISEDINNER, BF_RECT);
    }
  }

  const Integer records = FDataLink->GetActive() ? FDataLink->GetRecordCount() : 0;
  const Integer active = FDataLink->GetActive() ? FDataLink->GetActiveRecord() : -1;
  const bool focused = Focused();

  for (Integer row = 0; row < records; ++row) {
    // Makes the fields return this row's values. The real active row was saved above and must be
    // put back after the loop.
    FDataLink->SetActiveRecord(row);
    for (Integer c = 0; c < GetColumnCount(); ++c) {
      TRect r = CellRect(c, row);
      // Columns run from left to right, so all later ones are out of view too.
      if (r.Left >= client.Right) break;
      if (r.Right < dataLeft) continue;
      TGridDrawState state;
      const bool selected = row == active && (FOptions.Contains(dgRowSelect) || c == FSelectedIndex);
      if (selected) state.Include(gdSelected);
      if (selected && focused) state.Include(gdFocused);
      TColumn* column = GetColumn(c);
      // The font is assigned again for each cell, because CellRect measures with other fonts and a
      // highlighted cell changes the colour.
      canvas->GetFont()->Assign(column->HasOwnFont() ? column->GetFont() : GetFont());
      canvas->GetBrush()->SetColor(GetColor());
      // Without focus the selection is highlighted only on request, though the state passed to the
      // handlers contains gdSelected either way.
      if (selected && (focused || FOptions.Contains(dgAlwaysShowSelection))) {
        canvas->GetBrush()->SetColor(clHighlight);
        canvas->GetFont()->SetColor(clHighlightText);
      }
      if (FDefaultDrawing) DefaultDrawColumnCell(r, c, GetColumn(c), state);
      // Runs after the default drawing, so a handler can paint over it.
      if (OnDrawColumnCell) OnDrawColumnCell(this, r, c, GetColumn(c), state);
    }
  }
  if (active >= 0) FDataLink->SetActiveRecord(active);

  canvas->GetPen()->SetColor(clSilver);
  const Integer top = titleHeight ? titleHeight + kLine : 0;
  // Column lines end at the last buffered record, not at the bottom of the window.
  const Integer bottom = top + records * (rowHeight + kLine);
  if (FOptions.Contains(dgColLines))
    for (Integer c = 0; c < GetColumnCount(); ++c) {
      const TRect r = CellRect(c, 0);
      canvas->MoveTo(r.Right, top);
      canvas->LineTo(r.Right, bottom);
    }
  if (FOptions.Contains(dgRowLines))
    for (Integer row = 0; row < records; ++row) {
      const TRect r = CellRect(0, row);
      canvas->MoveTo(IndicatorWidth(), r.Bottom);
      canvas->LineTo(CellRect(GetColumnCount() - 1, row).Right, r.Bottom);
    }
  // The clip is restored before the indicator is drawn, since it kept drawing out of that strip.
  // The system selects a copy, so the region can be deleted.
  SelectClipRgn(dc, hadClip ? savedClip : nullptr);
  DeleteObject(savedClip);

  if (FOptions.Contains(dgIndicator)) {
    canvas->GetBrush()->SetColor(clBtnFace);
    if (FOptions.Contains(dgTitles)) {
      canvas->FillRect(TRect{0, 0, IndicatorWidth(), titleHeight + kLine});
      RECT edge{0, 0, IndicatorWidth(), titleHeight + kLine};
      DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
    }
    canvas->FillRect(TRect{0, titleHeight, IndicatorWidth() - kLine, client.Bottom});
    if (active >= 0 && active < records) {
      const TRect r = CellRect(0, active);
      canvas->GetFont()->Assign(GetFont());
      SetBkMode(dc, TRANSPARENT);
      canvas->TextRect(TRect{0, r.Top, IndicatorWidth() - kLine, r.Bottom}, 2, r.Top + 1, "\xBB");
    }
  }
}

void TDBGrid::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  // The inherited call runs first and may have set the key to 0 as handled.
  if (!ds || Key == 0) return;
  switch (Key) {
    case VK_UP: ds->Prior(); break;
    case VK_DOWN: ds->Next(); break;
    case VK_PRIOR: ds->MoveBy(-GetVisibleRows()); break;
    case VK_NEXT: ds->MoveBy(GetVisibleRows()); break;
    case VK_HOME:
      // With Ctrl the key moves between records, without it between columns.
      if (Shift.Contains(ssCtrl)) ds->First(); else SetSelectedIndex(0);
      break;
    case VK_END:
      if (Shift.Contains(ssCtrl)) ds->Last(); else SetSelectedIndex(GetColumnCount() - 1);
      break;
    case VK_LEFT: SetSelectedIndex(FSelectedIndex - 1); break;
    case VK_RIGHT: SetSelectedIndex(FSelectedIndex + 1); break;
    default: return;
  }
  // Reached only by the keys handled above; others return with their value intact.
  Key = 0;
}

void TDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (Button == mbLeft && !Shift.Contains(ssDouble)) {
    // A title border takes precedence over dragging the title. The assignment also clears an
    // earlier sizing column when no border is hit.
    if ((FSizingColumn = SizingColumnAt(X, Y)) >= 0) {
      FDragColumn = -1;
    } else if (FOptions.Contains(dgTitles) && Y < GetTitleHeight()) {
      FDragColumn = X >= IndicatorWidth() ? ColumnAt(X) : -1;
    } else if (FDataLink->GetActive()) {
      const Integer top = FOptions.Contains(dgTitles) ? GetTitleHeight() + kLine : 0;
      const Integer row = (Y - top) / (GetRowHeight() + kLine);
      // Division rounds toward zero, so a Y just above the rows would also give row 0; the test
      // against top rules that out.
      if (Y >= top && row < FDataLink->GetRecordCount()) {
        // Clicking row 5 while row 2 is active moves by 3. A click on the indicator changes the
        // record but not the column.
        FDataLink->GetDataSet()->MoveBy(row - FDataLink->GetActiveRecord());
        if (X >= IndicatorWidth()) SetSelectedIndex(ColumnAt(X));
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TDBGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FSizingColumn >= 0 && FSizingColumn < GetColumnCount()) {
    const TRect cell = CellRect(FSizingColumn, -1);
    // The width follows the pointer from the column's left edge and never drops below 4, so it
    // cannot reach the 0 that means a measured width.
    GetColumn(FSizingColumn)->SetWidth(std::max<Integer>(4, X - cell.Left));
    UpdateScrollBar();
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && FSizingColumn >= 0) {
    // Applies the release position before the sizing ends.
    MouseMove(Shift, X, Y);
    FSizingColumn = -1;
  }
  if (Button == mbLeft && FDragColumn >= 0) {
    const Integer from = FDragColumn;
    // Cleared before the move, so a handler of OnColumnMoved finds no drag in progress. A plain
    // click gives equal indexes and moves nothing; a release over the indicator drops the drag.
    FDragColumn = -1;
    if (X >= IndicatorWidth()) MoveColumn(from, ColumnAt(X));
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TDBGrid::CMEnter(TMessage& Message) {
  // The selection is drawn differently with and without focus, so entering and leaving both
  // repaint.
  Invalidate();
  TCustomControl::CMEnter(Message);
}

void TDBGrid::CMExit(TMessage& Message) {
  Invalidate();
  TCustomControl::CMExit(Message);
}

void TDBGrid::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Without this a dialog's keyboard handling would use the arrow keys to move between
      // controls.
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_VSCROLL:
      Scroll(LOWORD(Message.WParam));
      Message.Result = 0;
      return;
    case WM_HSCROLL:
      ScrollHorz(LOWORD(Message.WParam));
      Message.Result = 0;
      return;
    case WM_SETCURSOR: {
      // Over a title's right border the cursor tells that it widens the column.
      POINT p;
      // Outside the client area, as on the scroll bars, the inherited handling chooses the cursor.
      if (LOWORD(Message.LParam) == HTCLIENT && GetCursorPos(&p) && ::ScreenToClient(FHandle, &p) &&
          SizingColumnAt(p.x, p.y) >= 0) {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        // TRUE tells the system that the cursor is set and stops further handling.
        Message.Result = TRUE;
        return;
      }
      break;
    }
    case WM_CREATE:
      // The inherited handling comes first; the bars then get their ranges.
      TCustomControl::WndProc(Message);
      UpdateScrollBar();
      return;
  }
  TCustomControl::WndProc(Message);
}
