#pragma once
// Dock sites: windows along the edges of a form (or placed by a designer)
// that arrange toolbar windows in rows of columns, size themselves to their
// rows and take toolbars dragged into them.
#include <windows.h>

#include <memory>
#include <vector>

#include "gxBarManager.h"
#include "Bitmap.h"
#include "Controls.h"

class TgxBar;
class TgxBarControl;
struct IgxBarPainter;
class TgxBars;
class TgxDockControl;
class TgxDockRow;

class TgxDockCol : public TObject {
 public:
  TgxDockCol(TgxDockRow* ARow, TgxBarControl* ABarControl) : FRow(ARow), FBarControl(ABarControl) {}
  TgxDockRow* GetRow() const { return FRow; }
  TgxBarControl* GetBarControl() const { return FBarControl; }
  // The stored position: a point in the dock site's client coordinates.
  TPoint Pos{};
  void SavePosition();

 private:
  TgxDockRow* FRow;
  TgxBarControl* FBarControl;
};

class TgxDockRow : public TObject {
 public:
  explicit TgxDockRow(TgxDockControl* ADockControl) : FDockControl(ADockControl) {}
  ~TgxDockRow() override;

  TgxDockControl* GetDockControl() const { return FDockControl; }
  Integer ColCount() const { return static_cast<Integer>(FCols.size()); }
  TgxDockCol* Cols(Integer Index) const { return FCols[Index]; }
  Integer IndexOfCol(const TgxDockCol* Col) const;
  TgxDockCol* ColOf(const TgxBarControl* ABarControl) const;
  TgxDockCol* AddBarControl(TgxBarControl* ABarControl);
  TgxDockCol* InsertBarControl(Integer Index, TgxBarControl* ABarControl);
  void RemoveBarControl(TgxBarControl* ABarControl);
  void DeleteCol(Integer Index);
  Integer BarCount() const { return static_cast<Integer>(FBars.size()); }
  TgxBar* Bars(Integer Index) const { return FBars[Index]; }
  void AddBar(TgxBar* ABar);
  void RemoveBar(TgxBar* ABar, bool DeleteWhenEmpty);
  bool HasDockedBar() const;
  void UpdateOneOnRow();

 private:
  TgxDockControl* FDockControl;
  std::vector<TgxBar*> FBars;
  std::vector<TgxDockCol*> FCols;
};

class TgxDockControl : public TCustomControl {
  RTL_CLASS(TgxDockControl, TCustomControl)

 public:
  explicit TgxDockControl(TComponent* AOwner);
  // A default dock site along an edge of the manager's owner.
  TgxDockControl(TComponent* AOwner, TgxBarDockingStyle AStyle, TgxBarManager* AManager);
  ~TgxDockControl() override;

  // ---- virtual operations
  virtual void BarManagerChanged();
  virtual void CalcLayout();
  virtual void CalcRowLayout(Integer RowIndex, Integer Length);
  virtual bool CanDockBar(TgxBar* ABar);
  virtual void UpdateColor();
  virtual Integer GetRowsSize();
  virtual bool HasSunkenBorder();
  virtual bool UsesBarRow() { return true; }
  virtual void AdjustThickness();
  virtual const TMetaClass* GetBarControlClass();
  virtual IgxBarPainter* GetPainter();
  virtual void DrawBackground(HDC DC, const TRect& R, TColor Color);
  virtual bool HasBackground();
  virtual void RepaintDockedBars();
  virtual void FreeBackgroundCache();
  virtual void UpdateDoubleBuffered();
  virtual bool IsUserDockControl() { return false; }

  // ---- other operations
  TgxBarManager* GetBarManager() const { return FBarManager; }
  void SetBarManager(TgxBarManager* Value);
  TgxBars* GetBars() const;
  // From the alignment: alBottom dsBottom, alLeft dsLeft, alRight dsRight,
  // everything else dsTop.
  TgxBarDockingStyle GetDockingStyle() const;
  // dsNone for sites a designer placed.
  TgxBarDockingStyle GetStoredDockingStyle() const { return FDockingStyle; }
  bool IsHorizontal() const { return GetDockingStyle() == dsTop || GetDockingStyle() == dsBottom; }
  bool IsVertical() const { return !IsHorizontal(); }
  bool IsNearEdge() const { return GetDockingStyle() == dsLeft || GetDockingStyle() == dsTop; }
  bool GetAllowDocking() const { return FAllowDocking; }
  void SetAllowDocking(bool Value) { FAllowDocking = Value; }
  TBitmap* GetBackgroundBitmap() const { return FBackgroundBitmap.get(); }
  // The painter's picture of the whole site, emptied when the site changes.
  TBitmap* GetBackgroundCache() const { return FBackgroundCache.get(); }
  bool IsDestroyingBarHandle() const { return FDestroyingBarHandle; }
  void SetDestroyingBarHandle(bool Value) { FDestroyingBarHandle = Value; }

  Integer RowCount() const { return static_cast<Integer>(FRows.size()); }
  TgxDockRow* Rows(Integer Index) const { return FRows[Index]; }
  Integer IndexOfRow(const TgxDockRow* Row) const;
  TgxDockRow* AddRow();
  TgxDockRow* InsertRow(Integer Index);
  // Takes the row out of the list (the caller frees it).
  void ExtractRow(TgxDockRow* Row);
  void DeleteEmptyRows();
  TgxDockCol* FindCol(const TgxBarControl* ABarControl) const;

  void DockBarControl(TgxBarControl* ABarControl, const TPoint& ScreenPoint, bool Update);
  void UndockBarControl(TgxBarControl* ABarControl, bool Update);
  void UndockCol(TgxDockCol* Col, bool Update);
  void MoveBarControl(TgxBarControl* ABarControl, const TPoint& ScreenPoint);
  void SaveColumnPositions();
  // Thickness across the rows.
  Integer GetRowThickness(Integer RowIndex);
  TRect GetRowRect(Integer RowIndex);
  // The band [Lo, Hi) across the rows for row b (-1 before the first, the
  // row count after the last) and part 0, 1 or 2.
  void GetDockZone(Integer RowIndex, Integer Part, Integer& Lo, Integer& Hi);
  void GetRowIndexAt(const TPoint& ScreenPoint, Integer& RowIndex, bool& OneOnRow);
  TRect GetDockZoneRect();
  void UpdateLayout();
  void FrameChanged();
  TCustomForm* GetMainForm() const;
  TCustomForm* GetAnyForm() const;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void AlignControls(TControl* AControl, TRect* Rect = nullptr) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;
  bool IsDesigningSite() const { return IsDesigning(); }
  // The length along the rows and thickness across (client).
  Integer ClientLength();
  Integer ClientThickness();

  TgxBarManager* FBarManager = nullptr;
  TgxBarDockingStyle FDockingStyle = dsNone;

 private:
  void SizeChanged();

  bool FAllowDocking = true;
  std::unique_ptr<TBitmap> FBackgroundBitmap;
  std::unique_ptr<TBitmap> FBackgroundCache;
  bool FDestroyingBarHandle = false;
  std::vector<TgxDockRow*> FRows;
  bool FInLayout = false;
};

enum TgxBarDockAlign { dalNone, dalTop, dalBottom, dalLeft, dalRight };

class TgxBarDockControl : public TgxDockControl {
  RTL_CLASS(TgxBarDockControl, TgxDockControl)

 public:
  explicit TgxBarDockControl(TComponent* AOwner);

  void BarManagerChanged() override;
  bool CanDockBar(TgxBar* ABar) override;
  void UpdateColor() override;
  Integer GetRowsSize() override;
  bool HasSunkenBorder() override;
  bool IsUserDockControl() override { return true; }

  TgxBarDockAlign GetDockAlign() const;
  void SetDockAlign(TgxBarDockAlign Value);
  bool GetAllowZeroSizeInDesignTime() const { return FAllowZeroSizeInDesignTime; }
  void SetAllowZeroSizeInDesignTime(bool Value);
  bool GetSunkenBorder() const;
  void SetSunkenBorder(bool Value);
  bool GetUseOwnColor() const { return FUseOwnColor; }
  void SetUseOwnColor(bool Value);
  bool GetUseOwnSunkenBorder() const { return FUseOwnSunkenBorder; }
  void SetUseOwnSunkenBorder(bool Value);
  void SetDockColor(TColor Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void WndProc(TMessage& Message) override;

 private:
  bool FAllowZeroSizeInDesignTime = false;
  bool FSunkenBorder = false;
  bool FUseOwnColor = false;
  bool FUseOwnSunkenBorder = false;
};
