#pragma once
// What a page-control painter knows of its page control: the tabs, the
// visible-tab list, the page-control interface, tab orientation in "top
// terms", the tab image list, and the painter base class with its class
// answers.
#include <memory>
#include <vector>
#include "Controls.h"
#include "ImageList.h"
#include "platform/rtl/Set.h"
#include "uiBitmaps.h"
#include "uiCanvas.h"
#include "uiGeometry.h"

class TuiLookAndFeel;
class TuiPCCustomPainter;
class TuiPCImageList;

// ---------------------------------------------------------------- vocabulary

enum TuiPCNavigatorButton : Byte { nbTopLeft, nbBottomRight, nbGoDialog, nbClose };
// Bit n = button n.
using TuiPCNavigatorButtons = TSet<TuiPCNavigatorButton>;
using TuiPCNavigatorButtonA = std::vector<TuiPCNavigatorButton>;
struct TuiPCNavigatorButtonPosition {
  TuiPCNavigatorButton Button = nbTopLeft;
  TRect Bounds;
};
using TuiPCNavigatorButtonPositions = std::vector<TuiPCNavigatorButtonPosition>;

// Button states read from the page control.
inline constexpr Integer nbsNormal = 0;
inline constexpr Integer nbsPressed = 1;
inline constexpr Integer nbsHot = 2;
inline constexpr Integer nbsDisabled = 3;

enum TuiPCTabPosition { tpTop, tpBottom, tpLeft, tpRight };
// Text directions.
inline constexpr Integer pctdHorizontal = 0;
inline constexpr Integer pctdUpwards = 1;
inline constexpr Integer pctdDownwards = 2;
// Tab sides.
inline constexpr Integer pctsTop = 0;
inline constexpr Integer pctsBottom = 1;
inline constexpr Integer pctsLeft = 2;
inline constexpr Integer pctsRight = 3;

// Options bits.
inline constexpr Word pcoGradient = 0x10;
inline constexpr Word pcoGradientClientArea = 0x20;
inline constexpr Word pcoTextDownwards = 0x200;
inline constexpr Word pcoUsePageColorForTab = 0x400;

struct TuiPCSlants {
  Integer Kind = 0;       // 0 corner cut, 1 full slant
  Integer Positions = 0;  // bit 0 leading edge, bit 1 trailing edge
};

struct TuiPCTabContentData {
  TRect ImageRect;
  TRect TextRect;
  Integer TabVisibleIndex = -1;
};

struct TuiPCIntegerPair {
  Integer Before = 0;
  Integer After = 0;
};

// ---------------------------------------------------------------- tabs

// One tab as the page control keeps it.
struct TuiPCTab {
  String Caption;
  TColor Color = clDefault;
  bool Enabled = true;
  bool Highlighted = false;
  Integer Index = 0;
  bool MultiSelected = false;
  std::unique_ptr<TuiBitmap32> NativeBitmap;
  Integer Left = 0;
  Integer Top = 0;
  Integer Width = 0;
  TRect Extension;
  Integer RowIndex = 0;
  std::unique_ptr<TuiBitmap32> TextBitmap;
  bool IsVisible = true;
};

class TuiPCTabs {
 public:
  Integer GetCount() const { return static_cast<Integer>(FTabs.size()); }
  // Raises EgxException naming "GetTab" and the index when out of range.
  TuiPCTab* GetTab(Integer Index) const;
  TuiPCTab* Add(const String& Caption);
  void Clear() { FTabs.clear(); }

 private:
  std::vector<std::unique_ptr<TuiPCTab>> FTabs;
};

// The Index values of the visible tabs, ascending.
class TuiVisibleTabList {
 public:
  explicit TuiVisibleTabList(TuiPCTabs* ATabs) : FTabs(ATabs) {}
  Integer GetCount() const { return static_cast<Integer>(FIndexes.size()); }
  // Raises EgxException when VisibleIndex is outside the list.
  TuiPCTab* GetTab(Integer VisibleIndex) const;
  // Bisection: true with the position, or false with the insertion position.
  bool FindVisibleIndex(Integer TabIndex, Integer& Position) const;
  Integer VisibleIndexOf(Integer TabIndex) const;
  // Rebuilt from the tabs' IsVisible flags.
  void Refresh();
  void SetIndexes(std::vector<Integer> Indexes) { FIndexes = std::move(Indexes); }
  Integer GetRowExtent() const { return FRowExtent; }
  void SetRowExtent(Integer Value) { FRowExtent = Value; }

 private:
  TuiPCTabs* FTabs;
  std::vector<Integer> FIndexes;
  Integer FRowExtent = 0;
};

// One (first, last) pair of visible indexes per row.
struct TuiPCLineIndexBounds {
  Integer First = -1;
  Integer Last = 0;
};
using TuiPCLineIndexBoundsArray = std::vector<TuiPCLineIndexBounds>;

// ---------------------------------------------------------------- page control

// All a painter reads of its page control.
class IuiPCPageControl {
 public:
  virtual ~IuiPCPageControl() = default;
  virtual TuiPCTabs* GetTabs() = 0;
  virtual TuiVisibleTabList* GetVisibleTabs() = 0;
  virtual TControl* GetActivePage() = 0;
  // The control itself, for parent painting; may be nullptr.
  virtual TControl* GetControl() { return nullptr; }
  virtual TuiCanvas* GetCanvas() = 0;
  virtual TFont* GetFont() = 0;
  virtual TColor GetColor() = 0;
  virtual Integer GetWidth() = 0;
  virtual Integer GetHeight() = 0;
  virtual bool GetControlFrame() = 0;
  virtual bool GetHideTabs() = 0;
  virtual bool GetPageFrameVisible() = 0;
  virtual bool GetRotateTabs() = 0;
  virtual bool GetMultiLine() = 0;
  virtual bool GetRaggedRight() = 0;
  virtual TuiPCTabPosition GetTabPosition() = 0;
  virtual Integer GetRowCount() = 0;
  virtual Integer GetTopRowCount() = 0;
  virtual TRect GetTopTabsArea() = 0;
  virtual TRect GetBottomTabsArea() = 0;
  virtual Integer GetFirstShownTab() = 0;
  virtual Integer GetLastShownTab() = 0;
  virtual Integer GetSelectedTab() = 0;
  virtual Integer GetHotTab() = 0;
  virtual Integer GetPressedTab() = 0;
  virtual Integer GetTrackedTab() = 0;
  virtual Word GetOptions() = 0;
  virtual Integer GetImageSpacing() = 0;
  virtual SmallInt GetTabWidth() = 0;
  virtual SmallInt GetTabHeight() = 0;
  virtual Integer GetFixedTabWidth() = 0;
  virtual Integer GetRotatedTabExtent() = 0;
  virtual Integer GetMaxContentWidth() = 0;
  virtual Integer GetRotatedContentAlignment() = 0;
  virtual bool GetNavigatorVisible() = 0;
  virtual Integer GetNavigatorPosition() = 0;
  virtual Integer GetButtonState(TuiPCNavigatorButton Button) = 0;
  virtual TuiPCSlants GetSlants() = 0;
  virtual Integer GetTabsAreaState() = 0;
  // CustomDrawTabs set and OnDrawTab assigned.
  virtual bool HasCustomDrawTabs() = 0;
  // OnDrawTab; DefaultDraw comes in true.
  virtual void DoDrawTab(TuiPCTab* Tab, bool& DefaultDraw) = 0;
  virtual bool GetEnabled() = 0;
  virtual bool GetFocused() = 0;
  virtual bool GetParentBackground() = 0;
  virtual TuiPCImageList* GetImageList() = 0;
  virtual Integer GetTabImageIndex(Integer TabIndex) = 0;
  virtual TControl* GetTabPage(Integer TabIndex) = 0;
  virtual void PrepareTabCanvasFont(TuiPCTab* Tab, TCanvas* Canvas) = 0;
  virtual void DoTabPainted(TCanvas* Canvas, TuiPCTab* Tab, const TuiPCTabContentData& Data) = 0;
  // Without erasing.
  virtual void InvalidateRect(const TRect& R) = 0;
  // The look and feel whose NativeStyle asks for themed tabs; none means never.
  virtual TuiLookAndFeel* GetLookAndFeel() { return nullptr; }
  // True while the control is being destroyed: no themed painting then.
  virtual bool IsDestroying() { return false; }
};

// The painter's read-only view of its page control.
class TuiPCPainterParentInfo : public TObject {
 public:
  explicit TuiPCPainterParentInfo(IuiPCPageControl* APageControl) : FPageControl(APageControl) {}
  IuiPCPageControl* GetPageControl() const { return FPageControl; }
  IuiPCPageControl* operator->() const { return FPageControl; }

 private:
  IuiPCPageControl* FPageControl;
};

// ---------------------------------------------------------------- image list

class TuiPCImageList {
 public:
  using TPrepareBitmapEvent = std::function<void(TuiPCImageList* Sender, TBitmap* Bitmap)>;

  explicit TuiPCImageList(IuiPCPageControl* APageControl) : FPageControl(APageControl) {}
  TCustomImageList* GetBaseImages() const { return FBaseImages; }
  void SetBaseImages(TCustomImageList* Value);
  // 0 none, otherwise a TuiTurnAngle.
  Integer GetImageRotation() const { return FImageRotation; }
  void SetImageRotation(Integer Value);
  IuiPCPageControl* GetPageControl() const { return FPageControl; }
  // Width and height exchanged under a rotation; (0, 0) without images.
  TSize GetImageSize() const;
  bool AreImagesAvailable() const { return GetImageSize().cx > 0; }
  // Painting natively draws straight through the base images.
  void SetNativePainting(bool Value) { FNativePainting = Value; }
  void Draw(TuiCanvas* Canvas, Integer X, Integer Y, Integer ImageIndex, bool Enabled, TColor BackgroundColor);
  void InvalidateRotatedImages() { FRotatedImages.clear(); }

  TPrepareBitmapEvent OnPrepareBitmap;

 private:
  struct TRotatedImage {
    TColor BackgroundColor = clNone;
    std::unique_ptr<TuiBitmap32> Bitmap;
    bool Valid = false;
  };
  void PrepareBitmap(TBitmap* Bitmap, TCanvas* Source, TColor BackgroundColor);

  IuiPCPageControl* FPageControl;
  TCustomImageList* FBaseImages = nullptr;
  Integer FImageRotation = 0;
  bool FNativePainting = false;
  std::vector<TRotatedImage> FRotatedImages;
};

// ---------------------------------------------------------------- orientation

// Text direction of the page control's tabs (painting natively: always horizontal).
Integer PCTextDirection(IuiPCPageControl* PageControl, bool NativePainting = false);
Integer PCTabSide(IuiPCPageControl* PageControl, const TuiPCTab* Tab);
// 1 .. 12.
Integer PCTabKind(Integer Side, Integer TextDirection);
// Offsets given for a top tab, turned to a side.
TRect PCRotateOffsets(const TRect& R, Integer Side);
TRect PCRotateOffsets(const TRect& R, TuiPCTabPosition Position);
// The shrink of a rect by offsets.
TRect PCApplyOffsets(const TRect& R, const TRect& Offsets);
// A point drawn in top terms inside R, turned to a side.
TPoint PCRotatePoint(const TPoint& P, const TRect& R, Integer Side);
void PCRotatePolyline(std::vector<TPoint>& Points, const TRect& R, Integer Side);
bool PCIsVerticalPosition(TuiPCTabPosition Position);

// ---------------------------------------------------------------- painter classes

// A painter class: the answers the page control asks before a painter exists,
// and the virtual constructor.
class TuiPCPainterClass {
 public:
  virtual ~TuiPCPainterClass() = default;
  virtual String ClassName() const = 0;
  // nullptr for an abstract class.
  virtual std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const = 0;
  virtual bool AllowRotate() const { return true; }
  // 0 tabs, 1 buttons, 2 flat buttons.
  virtual Integer GetStandardStyle() const { return 0; }
  virtual Integer GetStyleID() const { return -1; }
  virtual String GetStyleName() const { return String(); }
  virtual bool IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const { return false; }
  virtual bool IsNativeStyleForLookAndFeel(TuiLookAndFeel* LookAndFeel) const { return false; }
  virtual bool MirrorsContentMargins() const { return true; }
  virtual bool IsButtonLook() const { return false; }
  virtual bool IsStandardDescendant() const { return false; }
  virtual bool ShiftsPressedContent() const { return false; }
};

class TuiPCCustomPainterClass : public TuiPCPainterClass {
 public:
  String ClassName() const override { return "TuiPCCustomPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl*) const override { return nullptr; }
};

// ---------------------------------------------------------------- painter base

class TuiPCCustomPainter : public TObject {
 public:
  explicit TuiPCCustomPainter(IuiPCPageControl* AParent);
  ~TuiPCCustomPainter() override;
  TuiPCCustomPainter(const TuiPCCustomPainter&) = delete;
  TuiPCCustomPainter& operator=(const TuiPCCustomPainter&) = delete;

  static const TuiPCPainterClass* Class();
  virtual const TuiPCPainterClass* GetPainterClass() const { return Class(); }

  IuiPCPageControl* GetHostControl() const { return FHostControl; }
  TuiPCPainterParentInfo* GetHostInfo() const { return FHostInfo.get(); }
  TuiPCTabContentData TabContentData;

  // The slots, in order.
  virtual Integer GetTabNormalWidth(TuiPCTab* Tab) = 0;
  virtual void GetTabExtension(Integer TabVisibleIndex, TRect& Extension);
  virtual void DrawNativePageBackgroundForChild(HDC DC, TControl* Child) {}
  virtual void DrawTabImageAndText(TuiPCTab* Tab, Integer TabVisibleIndex);
  virtual void DoPaintPageClientArea();
  virtual void PaintPageClientArea() { DoPaintPageClientArea(); }
  virtual Integer GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) { return 0; }
  virtual Integer GetButtonsRegionToTabsSpacing() { return 0; }
  virtual Integer GetButtonsRegionEdgeOffset() { return 0; }
  virtual Integer GetButtonsRegionRowOffset() { return 0; }
  virtual TColor GetPageClientAreaColor();
  virtual void GetPageClientRectOffset(TRect& Offset);
  virtual TColor GetControlColor() { return FHostControl->GetColor(); }
  virtual void GetPageFrameRectOffset(TRect& Offset);
  virtual void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) = 0;
  virtual void GetTabImageAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) = 0;
  virtual void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) = 0;
  virtual Integer GetFrameWidth() { return 0; }
  virtual void NotifyTabPainted(Integer TabVisibleIndex);
  virtual bool UsesPageColorForTabs() { return false; }
  virtual TPoint GetGoDialogMenuPosition(const TSize& MenuSize, const TPoint& Default) = 0;
  virtual Integer GetImageTextDistance(Integer TabVisibleIndex) = 0;
  virtual Integer GetMinTabNormalWidth(Integer TabVisibleIndex) = 0;
  virtual void GetDefaultTabsPadding(TuiPCIntegerPair& Padding) = 0;
  virtual void GetNativeContentOffset(TRect& Offset);
  virtual TColor GetTabColor(Integer TabVisibleIndex) = 0;
  virtual TColor GetTabBaseColor(Integer TabVisibleIndex);
  // The caller owns the region.
  virtual std::unique_ptr<TuiRegion> GetTabClipRegion(Integer TabVisibleIndex);
  virtual TuiRegionCombineMode GetTabClipRegionOperation(Integer TabVisibleIndex) { return rcmIntersect; }
  virtual void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) = 0;
  virtual void GetNativeTabPartAndState(Integer TabVisibleIndex, Integer& PartId, Integer& StateId);
  virtual void GetTabsAreaFrameOffsets(TRect& Offsets) { Offsets = TRect{}; }
  virtual void GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) { AlongRow = BetweenRows = 0; }
  struct TTabsAreaInfo {
    TRect Bounds;
    Integer StepTopLeft = 0;
    Integer StepBottomRight = 0;
    Integer RowSpacing = 0;
    Integer Length = 0;
    TRect ClipBounds;
  };
  virtual void CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) = 0;
  virtual TColor GetTabTextColor(Integer TabVisibleIndex);
  virtual void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) = 0;
  virtual void UpdateMetrics() {}
  virtual void DrawTabText(TCanvas* Canvas, const String& Text, Integer TabVisibleIndex, TRect R);
  virtual void PaintContent();
  virtual void SetTabImageAndTextRects(Integer TabVisibleIndex, const TRect& ImageRect, const TRect& TextRect) {}
  virtual void InvalidateTab(Integer TabVisibleIndex);
  virtual bool IsNativeLook() { return IsNativePainting(); }
  virtual bool IsNativePainting() { return false; }
  virtual bool GetButtonAt(Integer X, Integer Y, TuiPCNavigatorButton& Button) = 0;
  virtual bool IsTabHit(Integer TabVisibleIndex, Integer X, Integer Y) { return true; }
  virtual bool IsTabPressed(Integer TabVisibleIndex) = 0;
  virtual bool IsTabBackgroundTransparent(Integer TabVisibleIndex) { return false; }
  virtual bool IsDisabledTextEmbossed() { return true; }
  virtual Integer GetReservedValue() { return 0; }
  virtual bool IsPageBackgroundComplex() { return IsNativePainting(); }
  virtual bool IsPageFrameVisible() { return FHostControl->GetPageFrameVisible(); }
  virtual void Paint() { PaintContent(); }
  virtual void PaintButtons() = 0;
  virtual void DrawPageBody();
  virtual void PaintPageFrame() = 0;
  virtual void PaintTabs() = 0;
  virtual void PrepareTextBitmapBackground(TBitmap* Bitmap, const TRect& TextRect, Integer TabVisibleIndex) {}
  virtual void InvalidateButton(TuiPCNavigatorButton Button) {}
  virtual void InvalidateButtonsRegion() {}
  virtual void RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) {}
  virtual Integer GetTabHeight() = 0;
  virtual TRect GetGoDialogButtonBounds() = 0;

  // Shared operations.
  TuiCanvas* GetCanvas() const { return FHostControl->GetCanvas(); }
  TRect GetControlBounds() const { return TRect{0, 0, FHostControl->GetWidth(), FHostControl->GetHeight()}; }
  TRect GetPageFrameRect();
  TRect GetPageClientRect();
  bool BeginTabClip(const TRect& R, bool TestVisibility);
  void EndTabClip();
  void DrawPolyline(const TPoint* Points, Integer LastIndex, TCanvas* Canvas, TColor Color);
  void DrawRotatedPolyline(const TRect& R, const TPoint* Points, TColor Color, Integer Side, Integer LastIndex);
  Integer GetMaxCaptionHeight();
  TColor GetHighlightTextColor(Integer TabVisibleIndex, TColor Fallback);
  TColor GetHotLightColor();
  Integer GetNativeTabState(Integer TabVisibleIndex);
  void InvalidateTabArea(Integer TabVisibleIndex);
  void InvalidateRectOf(const TRect& R) { FHostControl->InvalidateRect(R); }

  // Tab geometry and state on the page-control side.
  TuiPCTab* GetTab(Integer TabVisibleIndex) const { return FHostControl->GetVisibleTabs()->GetTab(TabVisibleIndex); }
  TRect GetTabBounds(const TuiPCTab* Tab);
  TRect GetTabFullRect(Integer TabVisibleIndex);
  TRect GetTabVisibleRect(Integer TabVisibleIndex);
  bool IsTabSelected(Integer TabVisibleIndex);
  bool IsTabHot(Integer TabVisibleIndex);
  bool IsTabPressedNow(Integer TabVisibleIndex);
  bool IsTabTracked(Integer TabVisibleIndex);
  bool IsTabEnabled(Integer TabVisibleIndex);
  bool TabHasVisibleRect(Integer TabVisibleIndex) { return !IsRectEmptyOrInverted(GetTabVisibleRect(TabVisibleIndex)); }
  // The visible index under the point, or -1; the second form answers the tab's Index.
  Integer GetTabVisibleIndexAt(Integer X, Integer Y);
  Integer GetTabIndexAt(Integer X, Integer Y);
  // First and last shown visible indexes; (-1, -2) when none.
  void GetShownRange(Integer& First, Integer& Last);
  TuiPCLineIndexBoundsArray GetLineIndexBounds();
  Integer GetTextDirection() { return PCTextDirection(FHostControl, IsNativePainting()); }
  Integer GetTabSide(Integer TabVisibleIndex) { return PCTabSide(FHostControl, GetTab(TabVisibleIndex)); }
  Integer GetTabKind(Integer TabVisibleIndex) { return PCTabKind(GetTabSide(TabVisibleIndex), GetTextDirection()); }
  bool IsVerticalText() { return PCTextDirection(FHostControl) != pctdHorizontal; }
  TSize GetImageSize();
  bool AreImagesAvailable() { return GetImageSize().cx > 0; }
  bool TabShowsImage(Integer TabVisibleIndex);

 protected:
  // The image and text rects of one tab, in its own coordinates.
  void CalculateTabImageAndTextRects(Integer TabVisibleIndex, const TRect& TabRect, TRect& ImageRect,
                                     TRect& TextRect);
  void DrawTabTextInto(TuiPCTab* Tab, Integer TabVisibleIndex, TBitmap* Bitmap, TRect TextRect, TColor Background);

 private:
  Integer AlignContent(Integer Available, Integer Size);
  IuiPCPageControl* FHostControl;
  std::unique_ptr<TuiPCPainterParentInfo> FHostInfo;
};
