#pragma once
// Toolbars: the stored description of each bar of a manager (caption,
// links, where it docks or floats, look and behaviour) and the manager's
// collection of them, which owns the four default dock sites and the state
// of a toolbar being moved with the mouse. A toolbar has a window exactly
// while it is visible.
#include <windows.h>

#include <memory>
#include <vector>

#include "gxBarControlToolbar.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "GraphicsObjects.h"
#include "uiClasses.h"

class TgxBar;
class TgxBarCaptionButton;
class TgxBarCaptionButtons;
class TgxBarControl;
class TgxBarItemLinks;
class TgxBarMergeData;
class TgxBars;
class TgxDockControl;
class TgxDockRow;

class TgxBar : public TuiComponentCollectionItem, public IgxBarLinksOwner {
  RTL_CLASS(TgxBar, TuiComponentCollectionItem)

 public:
  explicit TgxBar(TComponent* AOwner);
  ~TgxBar() override;

  TuiComponentCollection* GetParentCollection(TComponent* ParentComponent) override;
  void SetParentComponent(TComponent* Value) override;
  void SetName(const String& NewName) override;
  void Assign(TPersistent* Source) override;
  // The class of the bar window: the real dock site's, else TgxBarControl.
  virtual const TMetaClass* GetControlClass();
  // A caption button changed (nil: the whole collection).
  virtual void CaptionButtonsChanged(TgxBarCaptionButton* Button);

  TgxBarManager* GetOwningManager() const { return FManager; }
  TgxBars* GetBars() const;
  TgxBarControl* GetControl() const { return FControl; }
  TgxDockControl* GetRealDockControl() const;
  IgxBarPainter* GetPainter() const;
  // Wraps to the first; nil when this is the only one.
  TgxBar* GetNextBar() const;
  bool CanClose() const;
  bool CanMove() const;
  bool CanReset() const { return FPredefined && AllowReset; }
  bool CanHaveSizeGrip() const;
  bool HasSizeGrip() const;
  Integer GetNonClientWidth(TgxBarDockingStyle Style) const;
  Integer GetNonClientHeight(TgxBarDockingStyle Style) const;
  // Style and dock site together (a default dock site counts as nil).
  void ChangeDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl);
  // Merge bookkeeping; the links follow with the link merging.
  void Merge(TgxBar* Bar);
  // nil: every bar merged into this one.
  void UnMerge(TgxBar* Bar);
  TgxBar* GetMergedWith() const;
  Integer GetMergedBarCount() const;

  // ---- layout storage (gxBarToolbarsLayout.cpp): section Base + "Bar" + Index
  void ToolbarLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Index);
  // The links; with ReadProperties also caption, place and visibility (a
  // step that raises leaves the bar visible and ends the reading quietly).
  void ToolbarLayoutRead(TCustomIniFile* Ini, const String& Base, bool ReadProperties, bool Registry, Integer Index);
  // The saved most-recently-used flags of the links.
  void ToolbarUsageRead(TCustomIniFile* Ini, const String& Base, Integer Index);
  // From the section of the saved state with this caption; nothing without one.
  void Reset();
  void ResetWithConfirmation();

  // ---- properties
  bool AllowCustomizing = true;
  bool AllowReset = true;
  bool GetAllowClose() const { return FAllowClose; }
  void SetAllowClose(bool Value);
  bool GetAllowQuickCustomizing() const { return FAllowQuickCustomizing; }
  void SetAllowQuickCustomizing(bool Value);
  TgxBarBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TgxBarBorderStyle Value);
  TgxBarCaptionButtons* GetCaptionButtons() const { return FCaptionButtons.get(); }
  void SetCaptionButtons(TgxBarCaptionButtons* Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TBitmap* GetBackgroundBitmap() const { return FBackgroundBitmap.get(); }
  void SetBackgroundBitmap(TBitmap* Value);
  // Kept equal to Font while UseOwnFont; the edit item controls use it.
  TFont* GetEditFont() const { return FEditFont.get(); }
  const String& GetCaption() const { return FCaption; }
  // Refused silently when another toolbar of the manager has it.
  void SetCaption(const String& Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TgxDockControl* GetDockControl() const;
  void SetDockControl(TgxDockControl* Value);
  TgxDockControl* GetDockedDockControl() const { return FDockedDockControl; }
  void SetDockedDockControl(TgxDockControl* Value);
  TgxBarDockingStyle GetDockedDockingStyle() const;
  void SetDockedDockingStyle(TgxBarDockingStyle Value) { FDockedDockingStyle = Value; }
  Integer GetDockedLeft() const { return FDockedLeft; }
  void SetDockedLeft(Integer Value);
  Integer GetDockedTop() const { return FDockedTop; }
  void SetDockedTop(Integer Value);
  TgxBarDockingStyle GetDockingStyle() const;
  void SetDockingStyle(TgxBarDockingStyle Value);
  Integer GetFloatLeft() const { return FFloatLeft; }
  void SetFloatLeft(Integer Value);
  Integer GetFloatTop() const { return FFloatTop; }
  void SetFloatTop(Integer Value);
  Integer GetFloatClientWidth() const { return FFloatClientWidth; }
  void SetFloatClientWidth(Integer Value);
  Integer GetFloatClientHeight() const { return FFloatClientHeight; }
  void SetFloatClientHeight(Integer Value);
  TFont* GetFont() const { return FFont.get(); }
  bool GetHidden() const { return FHidden; }
  void SetHidden(bool Value);
  bool GetIsMainMenu() const { return FIsMainMenu; }
  void SetIsMainMenu(bool Value);
  TgxBarItemLinks* GetItemLinks() const { return FItemLinks.get(); }

  // Its links: items that may stand on a toolbar; shown as far as they fit.
  bool CanContainItem(TgxBarItem* Item, String& Message) override;
  TComponent* GetOwnerComponent() override { return this; }
  TgxBarItemLinks* GetItemLinks() override { return FItemLinks.get(); }
  bool IsToolbarOwner() const override { return true; }
  bool GetMultiLine() const { return FMultiLine; }
  // Ignored while the bar is the main menu.
  void SetMultiLine(bool Value);
  TgxBarDockingStyles GetNotDocking() const { return FNotDocking; }
  void SetNotDocking(TgxBarDockingStyles Value);
  bool GetOneOnRow() const { return FOneOnRow; }
  void SetOneOnRow(bool Value);
  bool GetRotateWhenVertical() const { return FRotateWhenVertical; }
  void SetRotateWhenVertical(bool Value);
  Integer GetRow() const;
  void SetRow(Integer Value);
  bool GetShowMark() const { return FShowMark; }
  void SetShowMark(bool Value);
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  bool GetUseOwnFont() const { return FUseOwnFont; }
  void SetUseOwnFont(bool Value);
  bool GetUseRecentItems() const;
  void SetUseRecentItems(bool Value);
  bool GetUseRestSpace() const { return FUseRestSpace; }
  void SetUseRestSpace(bool Value);
  bool GetVisible() const;
  void SetVisible(bool Value);
  bool GetWholeRow() const { return FWholeRow; }
  void SetWholeRow(bool Value);
  Byte GetAlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(Byte Value);
  // Names assigned while the name is locked land here.
  String OldName;
  String KeyTip;
  // Old form files read a bar's properties without renaming it.
  void SetNameLocked(bool Value) { FNameLocked = Value; }
  bool GetNameLocked() const { return FNameLocked; }

  TNotifyEvent OnDestroy;

  // ---- state used by the windows, dock sites and the manager
  TgxDockRow* GetDockRow() const { return FDockRow; }
  void SetDockRow(TgxDockRow* Value);
  // Only the row's own bookkeeping.
  void ClearDockRow() { FDockRow = nullptr; }
  bool GetPredefined() const { return FPredefined; }
  // The bar has been docked at some time (a double click docks it back).
  bool GetEverDocked() const { return FEverDocked; }
  void SetPredefined(bool Value) { FPredefined = Value; }
  bool GetChanged() const { return FChanged; }
  void SetChanged(bool Value) { FChanged = Value; }
  bool GetInternallyHidden() const { return FInternallyHidden; }
  void SetInternallyHidden(bool Value) { FInternallyHidden = Value; }
  // Applies the values assigned while the manager loaded (manager's Loaded).
  void ApplyLoadedValues();
  // The window moved itself (a drag): the stored style and site follow
  // without re-showing it.
  void SyncDocking(TgxBarDockingStyle Style, TgxDockControl* ADockControl);
  // Re-places the window from the stored position.
  void UpdateControlPosition();
  // The window was destroyed without the bar asking (its dock site went).
  void ControlDestroyed(TgxBarControl* AControl);
  // Between Updating and Updated the position waits.
  void BeginPositionUpdate();
  void EndPositionUpdate();
  // The window records its position (StoreBarPosition) under this flag.
  bool IsStoringPosition() const { return FStoringPosition; }
  void SetStoringPosition(bool Value) { FStoringPosition = Value; }
  TgxBarMergeData* GetMergeData() const { return FMergeData.get(); }
  // Bars the collection holds only for a merge.
  bool KeepWhenEmptyAfterUnmerge = false;

 private:
  friend class TgxBars;
  friend class TgxDockRow;
  void CreateControl();
  void PlaceControl();
  void ReportChanged();
  void FontChanged();
  void GlyphChanged();
  void BackgroundChanged();
  void RebuildControl();
  void RefreshFrame();
  void DockingStyleChanged();
  void InternalUnMerge(TgxBar* Bar, bool RestoreVisibility);
  bool IsManagerLoading() const { return FManager != nullptr && FManager->IsLoading(); }
  bool IsManagerDestroying() const { return FManager != nullptr && FManager->IsDestroying(); }

  TgxBarManager* FManager = nullptr;
  TgxBarControl* FControl = nullptr;
  std::unique_ptr<TgxBarItemLinks> FItemLinks;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TFont> FEditFont;
  std::unique_ptr<TgxBarCaptionButtons> FCaptionButtons;
  std::unique_ptr<TBitmap> FGlyph;
  std::unique_ptr<TBitmap> FBackgroundBitmap;
  std::unique_ptr<TgxBarMergeData> FMergeData;
  bool FAllowClose = true;
  bool FAllowQuickCustomizing = true;
  TgxBarBorderStyle FBorderStyle = bbsSingle;
  String FCaption;
  TColor FColor = clDefault;
  TgxDockControl* FDockControl = nullptr;
  TgxDockControl* FDockedDockControl = nullptr;
  TgxBarDockingStyle FDockedDockingStyle = dsTop;
  Integer FDockedLeft = 0, FDockedTop = 0;
  TgxBarDockingStyle FDockingStyle = dsNone;
  Integer FFloatLeft = 0, FFloatTop = 0, FFloatClientWidth = 0, FFloatClientHeight = 0;
  bool FHidden = false;
  bool FIsMainMenu = false;
  bool FMultiLine = false;
  TgxBarDockingStyles FNotDocking;
  bool FOneOnRow = false;
  bool FRotateWhenVertical = true;
  Integer FRow = 0;
  bool FShowMark = true;
  bool FSizeGrip = true;
  bool FUseOwnFont = false;
  bool FUseRecentItems = true;
  bool FUseRestSpace = false;
  bool FVisible = false;
  bool FWholeRow = false;
  Byte FAlphaBlendValue = 255;

  bool FChanged = false;
  bool FDockingStyleChanging = false;
  TgxDockRow* FDockRow = nullptr;
  bool FInternalFontChange = false;
  bool FInternallyHidden = false;
  bool FNameLocked = false;
  bool FPredefined = false;
  bool FEverDocked = false;
  bool FNeedPositionUpdate = false;
  Integer FPositionUpdateLock = 0;
  bool FStoringPosition = false;
  TgxDockControl* FLoadedDockControl = nullptr;
  TgxBarDockingStyle FLoadedDockingStyle = dsNone;
  bool FLoadedVisible = false;
};


class TgxBars : public TuiComponentCollection, public IgxBarManagerBars {
  RTL_CLASS(TgxBars, TuiComponentCollection)

 public:
  explicit TgxBars(TgxBarManager* AManager);
  ~TgxBars() override;

  // ---- what the manager asks of its toolbars (gxBarToolbarsManager.cpp)
  TgxBars* Toolbars() override { return this; }
  void ApplyLoadedValues() override;
  void LookChanged() override;
  void DockSiteLookChanged(TWinControl* Site) override;
  std::vector<TgxBar*> EmptyToolbars() override;
  void HideOrShowEmptyToolbars(const std::vector<TgxBar*>& EmptyBefore, bool Hide, bool Show) override;
  Integer StoredCount() override;
  void WriteLayout(TCustomIniFile* Ini, const String& Base, bool Registry) override;
  void ReadLayout(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Count) override;
  void ReadUsage(TCustomIniFile* Ini, const String& Base, Integer Count) override;
  TObject* MainMenuWindow() override;

  TgxBarManager* GetBarManager() const { return FManager; }
  TgxBar* GetBar(Integer Index) const { return static_cast<TgxBar*>(GetItem(Index)); }
  TgxBar* Add();
  void RebuildBars();
  // The default dock site of a style (nil for dsNone); made on first use
  // when the manager's owner is a windowed control.
  TgxDockControl* GetDockControl(TgxBarDockingStyle Style) const {
    return Style == dsNone ? nullptr : FDockControls[Style];
  }
  // A default dock site freed by its parent leaves its slot.
  void DockControlDestroyed(TgxDockControl* Control);
  bool IsDefaultDockControl(const TgxDockControl* Control) const;
  Integer GetDockingZoneSize() const { return FDockingZoneSize; }

  void DockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl,
                      const TPoint& ScreenPoint);
  void UndockBarControl(TgxBarControl* ABarControl, TgxBarDockingStyle Style, TgxDockControl* ADockControl);

  // ---- moving a toolbar with the mouse
  // The loop of a drag started on the bar's grip or caption; returns when
  // the button goes up, Escape is pressed or a quit message arrives.
  void MoveBarControl(TgxBarControl* ABarControl);
  // One step of a move to the screen point (cursor plus move offset).
  void MoveStep(TgxBarControl* ABarControl, TPoint P, bool ByTimer);
  bool IsMoving() const { return FMoving; }
  TgxBarControl* GetMovingBarControl() const { return FMovingBarControl; }
  void SetMovingBarControl(TgxBarControl* Value) { FMovingBarControl = Value; }
  TgxBarDockingStyle GetMovingStartStyle() const { return FMovingStartStyle; }
  const TPoint& GetMoveOffset() const { return FMoveOffset; }
  const TPoint& GetGrabPoint() const { return FGrabPoint; }
  bool IsPositioningByTimer() const { return FPositioningByTimer; }
  bool IsDockingTimerRunning() const { return FDockingTimer != 0; }
  // The grab offset of a window for a style (the moving window in its
  // starting style keeps the collection's values).
  TPoint GetGrabOffset(TgxBarControl* ABarControl, TgxBarDockingStyle Style);

 protected:
  void AssignItemName(TuiComponentCollectionItem* Item) override;
  void FireOnChange(TuiComponentCollectionItem* Item, TuiCollectionChange Action) override;

 private:
  static void CALLBACK DockingTimerProc(HWND, UINT, UINT_PTR, DWORD);
  void StopDockingTimer();
  bool FindTarget(TgxBarControl* ABarControl, const TPoint& P, TgxBarDockingStyle& Style,
                  TgxDockControl*& Target);

  TgxBarManager* FManager;
  TgxDockControl* FDockControls[5] = {};
  bool FPositioningByTimer = false;
  Integer FDockingZoneSize = 23;
  bool FMoving = false;
  TgxBarControl* FMovingBarControl = nullptr;
  TgxBarDockingStyle FMovingStartStyle = dsNone;
  TPoint FMoveOffset{};
  TPoint FGrabPoint{};
  UINT_PTR FDockingTimer = 0;
};
