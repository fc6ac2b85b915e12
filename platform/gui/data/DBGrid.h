#pragma once
// A grid of a data source's records: one row per record in view, one
// column per field (the dataset's visible fields unless columns are given),
// a title row, the current record's row selected, cell drawing through an
// event with the grid's default drawing, columns that a drag along the
// title row moves (reported by an event) or, from a title's right border,
// widens, a vertical scroll bar over the dataset's records and the wheel.
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Set.h"

class TDBGrid;

enum TDBGridOption {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
  dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TDBGridOptions = TSet<TDBGridOption>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

class TColumn {
 public:
  explicit TColumn(TDBGrid* Grid) : FGrid(Grid) {}
  TDBGrid* GetGrid() const { return FGrid; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  TField* GetField() const;
  // The title's caption: the field's display label unless one is given.
  String GetTitleCaption() const;
  void SetTitleCaption(const String& Value);
  // 0: from the field's display width.
  Integer GetWidth() const;
  void SetWidth(Integer Value);
  Integer GetIndex() const;
  // Moves the column to another place; no event.
  void SetIndex(Integer Value);
  // The column's own font, a copy of the grid's at first use; until then
  // the column draws with the grid's font.
  TFont* GetFont();
  bool HasOwnFont() const { return FFont != nullptr; }

 private:
  friend class TDBGrid;
  TDBGrid* FGrid;
  String FFieldName;
  String FTitleCaption;
  Integer FWidth = 0;
  std::unique_ptr<TFont> FFont;
};

using TMovedEvent = std::function<void(TObject* Sender, Integer FromIndex, Integer ToIndex)>;
using TDrawColumnCellEvent =
    std::function<void(TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State)>;

class TDBGrid : public TCustomControl {
 public:
  explicit TDBGrid(TComponent* AOwner);
  ~TDBGrid() override;

  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TDBGridOptions GetOptions() const { return FOptions; }
  void SetOptions(TDBGridOptions Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  TFont* GetTitleFont() const { return FTitleFont.get(); }
  bool GetDefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }

  // Columns given by the program; until then the dataset's visible fields.
  Integer GetColumnCount() const { return static_cast<Integer>(FColumns.size()); }
  TColumn* GetColumn(Integer Index) const { return FColumns.at(Index).get(); }
  TColumn* AddColumn(const String& FieldName);
  // Moves a column as a drag in the title row does, and reports it.
  void MoveColumn(Integer FromIndex, Integer ToIndex);
  // The selected column.
  Integer GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(Integer Value);

  // Layout: the title row's height, a data row's height, a column's cell.
  Integer GetTitleHeight();
  Integer GetRowHeight();
  // The cell of a column in a row of the view (row -1: the title).
  TRect CellRect(Integer Column, Integer Row);
  // Rows of records that fit.
  Integer GetVisibleRows();
  // How far the columns are scrolled to the left, in pixels (the indicator stays).
  Integer GetHorzOffset() const { return FHorzOffset; }
  void SetHorzOffset(Integer Value);

  void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State);

  TMovedEvent OnColumnMoved;
  TDrawColumnCellEvent OnDrawColumnCell;

  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void Resize() override;
  void CreateParams(TCreateParams& Params) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  virtual void ColumnMoved(Integer FromIndex, Integer ToIndex);

 private:
  friend class TColumn;
  class TGridDataLink;
  void LinkActive();
  void UpdateRowCount();
  Integer IndicatorWidth() const;
  Integer ColumnAt(Integer X);
  // The column whose title's right border lies under X, -1 when none.
  Integer SizingColumnAt(Integer X, Integer Y);
  void UpdateScrollBar();
  void Scroll(Integer Code);
  void ScrollHorz(Integer Code);
  // The columns' width with their lines, and the width they are seen in.
  Integer ColumnsWidth() const;
  Integer DataWidth();
  void MakeColumnVisible(Integer Index);

  std::unique_ptr<TGridDataLink> FDataLink;
  std::vector<std::unique_ptr<TColumn>> FColumns;
  bool FCustomColumns = false;
  TDBGridOptions FOptions;
  bool FReadOnly = false;
  bool FDefaultDrawing = true;
  std::unique_ptr<TFont> FTitleFont;
  Integer FSelectedIndex = 0;
  Integer FDragColumn = -1;
  Integer FSizingColumn = -1;
  Integer FHorzOffset = 0;
};
