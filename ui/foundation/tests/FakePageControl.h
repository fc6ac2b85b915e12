/*
 * Stands in for the page control that a painter queries through IuiPCPageControl: nearly every
 * override returns a public field unchanged. A test sets the fields, with Position before AddTabs
 * because the layout depends on it, then lets the painter draw through Canvas into Bitmap. Pixel
 * and Is read the result back, while Painted collects the after-draw notices. Clear resets the
 * pixels and the clipping between two paints but leaves the fields and Painted as they are, so
 * notices from several paints add up.
 */
#pragma once
// A page control reduced to the values a painter reads, drawing into a
// memory bitmap. Tests set the fields, lay the tabs out with the helpers and
// read pixels back.
#include <windows.h>

#include <functional>
#include <vector>

#include "uiPC.h"

class FakePageControl : public IuiPCPageControl {
 public:
  static constexpr TColor kBack = 0x030201;  // untouched pixels: a colour no system colour has

  // Canvas is built from Bitmap's canvas, so Bitmap has to stay declared before it: members are
  // initialised in declaration order, whatever order this list uses.
  explicit FakePageControl(Integer AWidth = 200, Integer AHeight = 100)
      : Width(AWidth), Height(AHeight), Bitmap(AWidth, AHeight, pf24bit), Canvas(Bitmap.GetCanvas()) {
    Clear();
  }

  TuiPCTabs Tabs;
  // Declared after Tabs, whose address it receives, and therefore also destroyed before it.
  TuiVisibleTabList Visible{&Tabs};
  TuiPCImageList Images{this};
  Integer Width, Height;
  TBitmap Bitmap;
  TuiCanvas Canvas;
  TControl* ActivePage = nullptr;
  TColor Color = clBtnFace;
  bool ControlFrame = false, HideTabs = false, PageFrameVisible = true, Rotate = false, MultiLine = false,
       RaggedRight = false;
  TuiPCTabPosition Position = tpTop;
  Integer RowCount = 1, TopRowCount = 1, First = 0, Last = 0;
  // TopArea spans the default width of 200 and does not follow the constructor's AWidth; a test
  // with another size sets it itself.
  TRect TopArea{0, 0, 200, 20}, BottomArea;
  // Tab indexes start at 0, so -1 matches no tab.
  Integer Selected = -1, Hot = -1, Pressed = -1, Tracked = -1;
  Word Options = 0;
  Integer ImageSpacing = 0;
  SmallInt TabWidth = 0, TabHeight = 0;
  Integer FixedTabWidth = 0, RotatedTabExtent = 0, MaxContentWidth = 0, RotatedContentAlignment = 0;
  bool NavigatorVisible = false;
  Integer NavigatorPosition = 0;
  // Indexed directly by the TuiPCNavigatorButton value, so that value has to stay below 4.
  Integer ButtonStates[4] = {0, 0, 0, 0};
  TuiPCSlants Slants;
  Integer TabsAreaState = 0;
  bool Enabled = true, Focused = false, ParentBackground = false;
  std::vector<Integer> ImageIndexes;  // by tab Index; missing means -1
  std::function<void(TuiPCTab*, bool&)> OnDrawTab;
  std::vector<Integer> Painted;  // tab Index per after-draw notice
  TuiLookAndFeel* LookAndFeel = nullptr;

  // A fresh paint: no clipping, every pixel untouched.
  void Clear() {
    // The clip region goes first; one left behind by a painter would keep the fill below from
    // reaching the pixels outside it.
    SelectClipRgn(Canvas.GetDeviceContext(), nullptr);
    Canvas.FillRectColor(TRect{0, 0, Width, Height}, kBack);
  }
  // ColorToRGB turns system colours into real ones. Is does the same to its argument, so a test
  // can compare a pixel with clBtnFace directly.
  Cardinal Pixel(Integer X, Integer Y) { return ColorToRGB(Bitmap.GetCanvas()->GetPixels(X, Y)); }
  bool Is(Integer X, Integer Y, TColor C) { return Pixel(X, Y) == ColorToRGB(C); }

  // Tabs laid along one row: each Length long, Across thick, starting at Start.
  void AddTabs(Integer Count, Integer Length, Integer Across, TPoint Start = {2, 2}) {
    for (Integer i = 0; i < Count; ++i) {
      TuiPCTab* t = Tabs.Add("");
      bool vertical = Position == tpLeft || Position == tpRight;
      // Only the coordinate along the row advances. With Length 50 and the default Start, the
      // third tab gets Left 102 and Top 2 when horizontal, or Left 2 and Top 102 when vertical.
      t->Left = vertical ? Start.X : Start.X + i * Length;
      t->Top = vertical ? Start.Y + i * Length : Start.Y;
      // Width is the extent along the row even for left and right tabs; the thickness is given to
      // the visible list as the row extent.
      t->Width = Length;
    }
    Visible.Refresh();
    Visible.SetRowExtent(Across);
    First = 0;
    // Counts the whole collection, so tabs from an earlier call stay in the shown range. Positions
    // start again at Start, so a second call needs another Start to avoid overlap. With no tabs at
    // all Last becomes -1.
    Last = Tabs.GetCount() - 1;
  }

  TuiPCTabs* GetTabs() override { return &Tabs; }
  TuiVisibleTabList* GetVisibleTabs() override { return &Visible; }
  TControl* GetActivePage() override { return ActivePage; }
  TuiCanvas* GetCanvas() override { return &Canvas; }
  TFont* GetFont() override { return Bitmap.GetCanvas()->GetFont(); }
  TColor GetColor() override { return Color; }
  Integer GetWidth() override { return Width; }
  Integer GetHeight() override { return Height; }
  bool GetControlFrame() override { return ControlFrame; }
  bool GetHideTabs() override { return HideTabs; }
  bool GetPageFrameVisible() override { return PageFrameVisible; }
  bool GetRotateTabs() override { return Rotate; }
  bool GetMultiLine() override { return MultiLine; }
  bool GetRaggedRight() override { return RaggedRight; }
  TuiPCTabPosition GetTabPosition() override { return Position; }
  Integer GetRowCount() override { return RowCount; }
  Integer GetTopRowCount() override { return TopRowCount; }
  TRect GetTopTabsArea() override { return TopArea; }
  TRect GetBottomTabsArea() override { return BottomArea; }
  Integer GetFirstShownTab() override { return First; }
  Integer GetLastShownTab() override { return Last; }
  Integer GetSelectedTab() override { return Selected; }
  Integer GetHotTab() override { return Hot; }
  Integer GetPressedTab() override { return Pressed; }
  Integer GetTrackedTab() override { return Tracked; }
  Word GetOptions() override { return Options; }
  Integer GetImageSpacing() override { return ImageSpacing; }
  SmallInt GetTabWidth() override { return TabWidth; }
  SmallInt GetTabHeight() override { return TabHeight; }
  Integer GetFixedTabWidth() override { return FixedTabWidth; }
  Integer GetRotatedTabExtent() override { return RotatedTabExtent; }
  Integer GetMaxContentWidth() override { return MaxContentWidth; }
  Integer GetRotatedContentAlignment() override { return RotatedContentAlignment; }
  bool GetNavigatorVisible() override { return NavigatorVisible; }
  Integer GetNavigatorPosition() override { return NavigatorPosition; }
  Integer GetButtonState(TuiPCNavigatorButton Button) override { return ButtonStates[Button]; }
  TuiPCSlants GetSlants() override { return Slants; }
  Integer GetTabsAreaState() override { return TabsAreaState; }
  bool HasCustomDrawTabs() override { return static_cast<bool>(OnDrawTab); }
  // Calls OnDrawTab without testing it, and an empty std::function throws when called, so the
  // painter has to ask HasCustomDrawTabs first.
  void DoDrawTab(TuiPCTab* Tab, bool& DefaultDraw) override { OnDrawTab(Tab, DefaultDraw); }
  bool GetEnabled() override { return Enabled; }
  bool GetFocused() override { return Focused; }
  bool GetParentBackground() override { return ParentBackground; }
  TuiPCImageList* GetImageList() override { return &Images; }
  Integer GetTabImageIndex(Integer TabIndex) override {
    // The list may be shorter than the tab collection: with {4}, tab 0 has image 4, while tab 1
    // and index -1 both give -1.
    return TabIndex >= 0 && TabIndex < static_cast<Integer>(ImageIndexes.size()) ? ImageIndexes[TabIndex] : -1;
  }
  TControl* GetTabPage(Integer) override { return nullptr; }
  void PrepareTabCanvasFont(TuiPCTab*, TCanvas* C) override { C->GetFont()->SetColor(clBtnText); }
  void DoTabPainted(TCanvas*, TuiPCTab* Tab, const TuiPCTabContentData&) override { Painted.push_back(Tab->Index); }
  // Invalidation is dropped, so nothing is repainted until the test runs the painter again.
  void InvalidateRect(const TRect&) override {}
  TuiLookAndFeel* GetLookAndFeel() override { return LookAndFeel; }
};
