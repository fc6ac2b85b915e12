#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainter.h"
#include "gxBarViewInfo.h"
#include "Application.h"
#include "Forms.h"
#include "TestSeams.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// A form with a manager, a link collection of test items and a bar window
// showing it.
struct TBarFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::unique_ptr<TgxBarItemLinks> Links;
  TTestBarControl* Bar;
  std::vector<TTestBarItem*> Items;

  explicit TBarFixture(std::vector<Integer> Heights = {20, 20, 20}) {
    Form->SetBounds(40, 40, 300, 260);
    Manager = new TgxBarManager(Form);
    Links = std::make_unique<TgxBarItemLinks>(Manager);
    for (Integer h : Heights) AddItem(h);
    Bar = new TTestBarControl(Form);
    Bar->AssignItemLinks(Links.get());
    Bar->SetParent(Form);
    Bar->SetBounds(10, 10, 120, 200);
  }
  ~TBarFixture() {
    if (IsBarControlAlive(Bar)) FreeObject(Bar);
    Links.reset();
    FreeObject(Form);
  }
  TTestBarItem* AddItem(Integer Height) {
    auto* item = new TTestBarItem(Form);
    item->Height = Height;
    Items.push_back(item);
    Links->AddItem(item);
    return item;
  }
  TgxBarItemLink* Link(Integer I) const { return Links->GetLink(I); }
  // Red, lime and blue; a group line before the blue one.
  void ColourItemsAndGroupTheLast() {
    Items[0]->Color = clRed;
    Items[1]->Color = clLime;
    Items[2]->Color = clBlue;
    Link(2)->SetBeginGroup(true);
  }
  void ShowBar() {
    Form->Show();
    Bar->Show();
    Bar->HandleNeeded();
    Bar->Layout();
  }
};

}  // namespace

TEST(BarControl, AliveFromConstructionToDestructionAndParentChildPairs) {
  TBarFixture f;
  EXPECT_FALSE(IsBarControlAlive(nullptr));
  EXPECT_TRUE(IsBarControlAlive(f.Bar));

  auto* child = new TTestBarControl(f.Form);
  child->SetParentBar(f.Bar);
  EXPECT_EQ(f.Bar->GetChildBar(), child);
  EXPECT_EQ(child->GetParentBar(), f.Bar);
  EXPECT_TRUE(f.Bar->IsParentOf(child));
  auto* grandChild = new TTestBarControl(f.Form);
  f.Bar->GetChildBar()->SetChildBar(grandChild);
  EXPECT_EQ(grandChild->GetParentBar(), child);
  EXPECT_TRUE(f.Bar->IsParentOf(grandChild));

  // The child goes first and the parent forgets it.
  FreeObject(grandChild);
  EXPECT_FALSE(IsBarControlAlive(grandChild));
  EXPECT_EQ(child->GetChildBar(), nullptr);
  grandChild = new TTestBarControl(f.Form);
  child->SetChildBar(grandChild);
  FreeObject(f.Bar);
  EXPECT_FALSE(IsBarControlAlive(f.Bar));
  EXPECT_FALSE(IsBarControlAlive(child));
  EXPECT_FALSE(IsBarControlAlive(grandChild));
}

TEST(BarControl, ItemControlsExistExactlyWhileTheWindowDoes) {
  TBarFixture f;
  auto controls = [&] {
    Integer n = 0;
    for (Integer i = 0; i < f.Links->GetCount(); ++i) n += f.Link(i)->GetControl() != nullptr;
    return n;
  };
  EXPECT_EQ(controls(), 0);
  f.ShowBar();
  EXPECT_EQ(controls(), 3);
  TgxBarItemControl* first = f.Link(0)->GetControl();
  EXPECT_EQ(first->GetParent(), f.Bar);
  EXPECT_EQ(first->GetItemLink(), f.Link(0));

  f.Bar->RecreateControls();
  EXPECT_EQ(controls(), 3);
  f.Link(1)->SetVisible(false);
  EXPECT_EQ(f.Link(1)->GetControl(), nullptr);
  f.Link(1)->SetVisible(true);
  EXPECT_NE(f.Link(1)->GetControl(), nullptr);

  f.Bar->DestroyHandle();
  EXPECT_EQ(controls(), 0);
  f.Link(1)->SetVisible(false);
  f.Link(1)->SetVisible(true);
  EXPECT_EQ(controls(), 0);
  f.Bar->HandleNeeded();
  EXPECT_EQ(controls(), 3);
}

TEST(BarControl, ColumnLayout) {
  // Rows: heights and begin-group flags, visible bottom, partial, expected
  // tops (-1: not placed) and the bottom.
  const struct {
    std::vector<Integer> Heights;
    std::vector<bool> Groups;
    Integer VisibleBottom;
    bool Partial;
    std::vector<Integer> Tops;
    Integer Bottom;
  } rows[] = {
      {{20, 20, 20}, {false, false, false}, 200, false, {0, 20, 40}, 60},
      // No gap before a first link that begins a group; a gap before others.
      {{20, 20, 20}, {true, true, false}, 200, false, {0, 30, 50}, 70},
      // Stops at the visible bottom.
      {{20, 20, 20}, {false, false, false}, 50, false, {0, 20, -1}, 40},
      // The stopping link is placed and the bottom is the visible bottom.
      {{20, 20, 20}, {false, false, false}, 50, true, {0, 20, 40}, 50},
      // None placed: the start after the group gap.
      {{80, 20}, {false, false}, 50, false, {-1, -1}, 0},
      {{20, 20}, {false, true}, 25, false, {0, -1}, 20},
  };
  for (const auto& r : rows) {
    TBarFixture f(r.Heights);
    for (size_t i = 0; i < r.Groups.size(); ++i) f.Link(static_cast<Integer>(i))->SetBeginGroup(r.Groups[i]);
    f.ShowBar();
    f.Bar->PartialLast = r.Partial;
    f.Bar->SetItemsRect(TRect{0, 0, 120, r.VisibleBottom});
    f.Bar->LayoutLinks(1, 0);
    Integer bottom = -99;
    f.Bar->CalcLinkPositions(0, bottom);
    EXPECT_EQ(bottom, r.Bottom) << &r - rows;
    for (size_t i = 0; i < r.Tops.size(); ++i) {
      const TRect rect = f.Link(static_cast<Integer>(i))->GetItemRect();
      if (r.Tops[i] < 0) {
        EXPECT_EQ(rect, TRect{}) << &r - rows << " link " << i;
      } else {
        EXPECT_EQ(rect, (TRect{0, r.Tops[i], 120, r.Tops[i] + r.Heights[i]})) << &r - rows << " link " << i;
      }
    }
  }
}

TEST(BarControl, BarWithoutVisibleLinksPlacesNothing) {
  TBarFixture f({20, 20});
  f.Link(0)->SetVisible(false);
  f.Link(1)->SetVisible(false);
  f.ShowBar();
  EXPECT_EQ(f.Bar->GetViewInfo()->ItemViewInfoCount(), 0);
  EXPECT_EQ(f.Bar->GetViewInfo()->SeparatorCount(), 0);
  for (Integer y = 0; y < 200; y += 7) EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, y}), nullptr);
  Integer bottom = -1;
  f.Bar->CalcLinkPositions(0, bottom);
  EXPECT_EQ(bottom, 0);
}

TEST(BarControl, ItemControlAtAndHitTestLink) {
  TBarFixture f;
  f.Link(1)->SetBeginGroup(true);
  f.ShowBar();
  // Tops 0, 30 (after the group gap) and 50.
  EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, 5}), f.Link(0)->GetControl());
  EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, 25}), nullptr);
  EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, 30}), f.Link(1)->GetControl());
  EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, 69}), f.Link(2)->GetControl());
  EXPECT_EQ(f.Bar->ItemControlAt(TPoint{5, 70}), nullptr);

  const struct {
    TPoint P;
    bool Flow;
    Integer Link;
    bool Flowvertical, Before, OnSeparator;
  } rows[] = {
      // Horizontal flow: by the nearer of left and right, ties after.
      {{10, 5}, false, 0, false, true, false},
      {{100, 5}, false, 0, false, false, false},
      {{60, 5}, false, 0, false, false, false},
  };
  for (const auto& r : rows) {
    TgxBarItemLink* link = nullptr;
    bool flow = true, before = true, on = true;
    f.Bar->HitTestLink(r.P, link, flow, before, on);
    EXPECT_EQ(link, f.Link(r.Link)) << &r - rows;
    EXPECT_EQ(flow, r.Flowvertical) << &r - rows;
    EXPECT_EQ(before, r.Before) << &r - rows;
    EXPECT_EQ(on, r.OnSeparator) << &r - rows;
  }

  // A region that reaches over the separator in front of the control.
  struct TWideRegionBar : TTestBarControl {
    using TTestBarControl::TTestBarControl;
    HRGN GetControlRegion(TgxBarItemControl* AControl) override {
      TRect r = GetControlRect(AControl);
      r.Top -= GroupGap;
      return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
    }
  };
  auto* wide = new TWideRegionBar(f.Form);
  f.Bar->AssignItemLinks(nullptr);
  FreeObject(f.Bar);
  f.Bar = wide;
  wide->AssignItemLinks(f.Links.get());
  wide->SetParent(f.Form);
  wide->SetBounds(10, 10, 120, 200);
  f.ShowBar();
  TgxBarItemLink* link = nullptr;
  bool flow = false, before = false, on = false;
  // Rows 20..30 are the separator band of the second link: flow turns
  // vertical, and the band's halves decide.
  wide->HitTestLink(TPoint{60, 22}, link, flow, before, on);
  EXPECT_EQ(link, f.Link(1));
  EXPECT_TRUE(on);
  EXPECT_TRUE(flow);
  EXPECT_TRUE(before);
  wide->HitTestLink(TPoint{60, 25}, link, flow, before, on);
  EXPECT_FALSE(before);  // the middle of the band counts as after
  // A control that refuses customizing is passed over.
  f.Items[0]->Customizable = false;
  wide->HitTestLink(TPoint{10, 5}, link, flow, before, on);
  EXPECT_EQ(link, nullptr);
}

TEST(BarControl, TextMetricsAndCanvasFont) {
  TBarFixture f;
  f.ShowBar();
  IgxBarPainter* painter = f.Bar->GetPainter();
  ASSERT_EQ(painter, f.Manager->DefaultPainter());
  const Integer text = painter->GetTextLineHeight(f.Bar->GetBarCanvas());
  EXPECT_EQ(f.Bar->GetTextSize(), text);
  EXPECT_GE(f.Bar->GetRatio(), 1.0);
  EXPECT_DOUBLE_EQ(f.Bar->GetRatio(), std::max(text / 19.0, 1.0));
  EXPECT_EQ(f.Bar->GetMenuArrowHeight(), std::max(text / 5, 4));
  EXPECT_EQ(f.Bar->GetIconAreaSize(), text);

  // Small and large fonts: the ratio floor and the arrow-height floor.
  for (Integer height : {-6, -40}) {
    f.Bar->GetFont()->SetHeight(height);
    f.Bar->UpdateCanvasFont();
    f.Bar->CalcTextMetrics();
    const Integer t = painter->GetTextLineHeight(f.Bar->GetBarCanvas());
    EXPECT_EQ(f.Bar->GetTextSize(), t);
    EXPECT_DOUBLE_EQ(f.Bar->GetRatio(), std::max(t / 19.0, 1.0)) << height;
    EXPECT_EQ(f.Bar->GetMenuArrowHeight(), std::max(t / 5, 4)) << height;
  }
  EXPECT_GT(f.Bar->GetRatio(), 1.0);
  f.Links->SetItemSize(1);
  EXPECT_EQ(painter->CalcIconAreaSize(f.Bar), static_cast<Integer>(std::lround(40 * f.Bar->GetRatio())));

  LOGFONTA lf{};
  f.Bar->Vertical = true;
  f.Bar->UpdateCanvasFont();
  GetObjectA(f.Bar->GetBarCanvas()->GetFont()->GetHandle(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfEscapement, -900);
  EXPECT_EQ(lf.lfOrientation, -900);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  f.Bar->Vertical = false;
  f.Bar->UpdateCanvasFont();
  GetObjectA(f.Bar->GetBarCanvas()->GetFont()->GetHandle(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfEscapement, 0);
}

namespace {

LRESULT CALLBACK RecordingProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_COMMAND || Msg == WM_NCACTIVATE)
    SetPropA(Wnd, Msg == WM_COMMAND ? "cmd" : "ncact", reinterpret_cast<HANDLE>(W + 1));
  return DefWindowProcA(Wnd, Msg, W, L);
}

// A plain window that records the WM_COMMAND and WM_NCACTIVATE it gets.
HWND RecordingWindow(HWND Parent) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "BarsTestRecorder";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "BarsTestRecorder", "", Parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, Parent, nullptr,
                         wc.hInstance, nullptr);
}

}  // namespace

TEST(BarControl, MessageRouting) {
  TBarFixture f;
  f.ShowBar();
  HWND bar = f.Bar->GetHandle();

  // WM_NCACTIVATE: the parent is told 1 unless customizing.
  HWND recorder = RecordingWindow(nullptr);
  SetParent(bar, recorder);
  RemovePropA(recorder, "ncact");
  SendMessageA(bar, WM_NCACTIVATE, 1, 0);
  EXPECT_EQ(reinterpret_cast<WPARAM>(GetPropA(recorder, "ncact")), 2u);
  RemovePropA(recorder, "ncact");
  f.Manager->SetCustomizing(true);
  SendMessageA(bar, WM_NCACTIVATE, 1, 0);
  EXPECT_EQ(GetPropA(recorder, "ncact"), nullptr);
  f.Manager->SetCustomizing(false);
  SendMessageA(bar, WM_NCACTIVATE, 0, 0);
  EXPECT_EQ(GetPropA(recorder, "ncact"), nullptr);
  SetParent(bar, f.Form->GetHandle());
  DestroyWindow(recorder);

  // EN_CHANGE comes back to the edit window.
  HWND edit = RecordingWindow(bar);
  SendMessageA(bar, WM_COMMAND, MAKEWPARAM(7, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(reinterpret_cast<WPARAM>(GetPropA(edit, "cmd")), MAKEWPARAM(7, EN_CHANGE) + 1);
  RemovePropA(edit, "cmd");
  SendMessageA(bar, WM_COMMAND, MAKEWPARAM(7, EN_SETFOCUS), reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(GetPropA(edit, "cmd"), nullptr);
  DestroyWindow(edit);

  // Erasing erases nothing.
  TPaintSurface surface(20, 20, kSurfaceFill, pf32bit);
  EXPECT_EQ(SendMessageA(bar, WM_ERASEBKGND, reinterpret_cast<WPARAM>(surface.DC()), 0), 1);
  EXPECT_PIXEL(surface, 5, 5, kSurfaceFill);

  // The rebuild request rebuilds once.
  const Integer before = f.Bar->RebuildCount;
  SendMessageA(bar, WM_GXBAR_REBUILD, 0, 0);
  EXPECT_EQ(f.Bar->RebuildCount, before + 1);

  // Mouse messages reach a bar only when no bar is active or it is in the
  // active chain.
  Integer moves = 0;
  f.Bar->OnMouseMove = [&](TObject*, TShiftState, Integer, Integer) { ++moves; };
  SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(moves, 1);
  auto* other = new TTestBarControl(f.Form);
  other->SetActive(true);
  EXPECT_FALSE(f.Bar->CanProcessMouse());
  SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(moves, 1);
  other->SetParentBar(f.Bar);  // the open menu's owner is in the chain
  EXPECT_TRUE(f.Bar->CanProcessMouse());
  EXPECT_TRUE(other->CanProcessMouse());
  SendMessageA(bar, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(moves, 2);
  other->SetActive(false);
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // Enter clicks the selected control.
  auto* second = static_cast<TTestItemControl*>(f.Link(1)->GetControl());
  f.Bar->HandleKeyChar(VK_RETURN);
  EXPECT_EQ(second->Clicks, 0);
  f.Bar->EnterBar(second);
  f.Bar->HandleKeyChar('A');
  f.Bar->HandleKeyChar(VK_RETURN);
  EXPECT_EQ(second->Clicks, 1);
  EXPECT_EQ(TopActiveBarControl(), f.Bar);
  f.Bar->LeaveBar();
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  FreeObject(other);
}

TEST(BarControl, RebuildGuards) {
  TBarFixture f;
  // Without a handle nothing happens.
  f.Bar->Rebuild(false);
  EXPECT_EQ(f.Bar->RebuildCount, 0);
  f.ShowBar();
  f.Bar->Rebuild(false);
  EXPECT_EQ(f.Bar->RebuildCount, 1);
  // Locked manager.
  f.Manager->BeginUpdate();
  f.Bar->Rebuild(true);
  EXPECT_EQ(f.Bar->RebuildCount, 1);
  f.Manager->UnlockUpdate(false);
  // Inside a rebuild, a rebuild does not nest; neither while controls are
  // made or destroyed.
  Integer inner = 0;
  f.Bar->OnRebuildLayout = [&] {
    if (inner++ == 0) f.Bar->Rebuild(true);
  };
  f.Bar->Rebuild(false);
  EXPECT_EQ(f.Bar->RebuildCount, 2);
  EXPECT_EQ(inner, 1);
  EXPECT_FALSE(f.Bar->HasState(bcsRebuilding));
  f.Bar->OnRebuildLayout = nullptr;
}

TEST(BarControl, FitToWorkAreaKeepsTheDropDownOnScreen) {
  TBarFixture f;
  f.ShowBar();
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 800, 600}, true}});
  POINT origin{0, 0};
  ClientToScreen(f.Bar->GetHandle(), &origin);
  for (auto [dpi, gap] : {std::pair{96, 20}, std::pair{144, 30}}) {
    ForceScreenPixelsPerInch(dpi);
    TPoint p{10, 100};
    f.Bar->FitToWorkArea(p, 50);
    EXPECT_EQ(p, (TPoint{10, 100 + gap})) << dpi;
    p = TPoint{10, 560};
    f.Bar->FitToWorkArea(p, 50);
    EXPECT_EQ(p, (TPoint{10, origin.y - 50})) << dpi;
  }
  ForceScreenPixelsPerInch(std::nullopt);
  ForceMonitors(std::nullopt);
}

TEST(BarControl, OwnerEdgeRect) {
  TBarFixture f;
  f.ShowBar();
  f.Bar->SetBounds(50, 60, 100, 80);
  EXPECT_EQ(f.Bar->OwnerEdgeRect(false), TRect{});
  // Owner above: the top edge, from one inside the larger left to one
  // inside the smaller right.
  f.Bar->SetOwnerBounds(TRect{40, 40, 90, 60});
  EXPECT_EQ(f.Bar->OwnerEdgeRect(false), (TRect{1, 0, 39, 1}));
  EXPECT_EQ(f.Bar->OwnerEdgeRect(true), (TRect{51, 59, 89, 60}));
  // Owner below: the bottom edge.
  f.Bar->SetOwnerBounds(TRect{70, 140, 200, 160});
  EXPECT_EQ(f.Bar->OwnerEdgeRect(false), (TRect{21, 79, 99, 80}));
  EXPECT_EQ(f.Bar->OwnerEdgeRect(true), (TRect{71, 140, 149, 141}));
  // Not touching.
  f.Bar->SetOwnerBounds(TRect{0, 0, 10, 10});
  EXPECT_EQ(f.Bar->OwnerEdgeRect(false), TRect{});
}

namespace {

struct TSelectingDesigner : IgxBarDesigner {
  TObject* Selected = nullptr;
  bool DefaultMark = true;
  String UniqueName(const String& BaseName) override { return BaseName; }
  bool IsLinkSelected(TObject* Link) override { return Link == Selected; }
  bool UsesDefaultSelectionMark() override { return DefaultMark; }
};

}  // namespace

TEST(BarControl, PaintingLeavesTheControlsToThemselves) {
  TBarFixture f;
  f.ColourItemsAndGroupTheLast();
  TSelectingDesigner designer;
  designer.Selected = f.Link(1);
  f.Manager->SetDesigner(&designer);
  f.ShowBar();

  TPaintSurface surface(120, 200, kSurfaceFill, pf32bit);
  SendMessageA(f.Bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.DC()), PRF_CLIENT);
  EXPECT_PIXEL(surface, 5, 5, clRed);
  EXPECT_PIXEL(surface, 60, 30, clLime);
  EXPECT_PIXEL(surface, 60, 55, clBlue);
  EXPECT_PIXEL(surface, 60, 150, clBtnFace);  // background below the controls
  // The designer's frame around the selected link's rectangle (20..40).
  EXPECT_PIXEL(surface, 0, 20, clWindowText);
  EXPECT_PIXEL(surface, 119, 39, clWindowText);
  EXPECT_PIXEL(surface, 1, 21, clLime);
  // The separator band above the third link: etched line 4 pixels in.
  EXPECT_PIXEL(surface, 60, 44, clBtnShadow);
  EXPECT_PIXEL(surface, 60, 45, clBtnHighlight);

  // A control that may not paint keeps its pixels from the background too
  // (the value only stored, as while loading: the control stays laid out).
  f.Items[1]->BeginLoading();
  f.Items[1]->SetVisible(ivNever);
  f.Items[1]->EndLoading();
  surface.Clear();
  SendMessageA(f.Bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.DC()), PRF_CLIENT);
  EXPECT_PIXEL(surface, 60, 30, kSurfaceFill);
  EXPECT_PIXEL(surface, 60, 150, clBtnFace);
  EXPECT_PIXEL(surface, 5, 5, clRed);

  // A focus rectangle when the designer does not ask for the default mark.
  f.Items[1]->SetVisible(ivAlways);
  designer.DefaultMark = false;
  surface.Clear();
  SendMessageA(f.Bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.DC()), PRF_CLIENT);
  EXPECT_EQ(surface.Count(TRect{0, 20, 120, 21}, clWindowText), 0);
  EXPECT_GT(surface.CountNot(TRect{0, 20, 120, 21}, clLime), 0);
  f.Manager->SetDesigner(nullptr);
}

TEST(BarControl, ViewInfoLists) {
  TBarFixture f({20, 20});
  f.Link(1)->SetBeginGroup(true);
  f.ShowBar();
  TCustomgxBarControlViewInfo* info = f.Bar->GetViewInfo();
  EXPECT_EQ(info->ItemViewInfoCount(), 2);
  EXPECT_TRUE(info->ContainsItemControl(f.Link(0)->GetControl()));
  Integer index = 77;
  EXPECT_FALSE(info->FindSeparatorOf(f.Link(0)->GetControl(), index));
  EXPECT_EQ(index, 77);
  EXPECT_TRUE(info->FindSeparatorOf(f.Link(1)->GetControl(), index));
  EXPECT_EQ(index, 0);
  TRect r;
  EXPECT_FALSE(info->GetSeparator(0, r));
  EXPECT_EQ(r, (TRect{0, 20, 120, 30}));

  // A control that goes leaves the lists with its separator.
  f.Link(1)->SetVisible(false);
  EXPECT_EQ(info->ItemViewInfoCount(), 1);
  EXPECT_EQ(info->SeparatorCount(), 0);

  // The base Calculate only clears.
  TCustomgxBarControlViewInfo plain(f.Bar);
  plain.AddSeparator(TRect{0, 0, 1, 1}, true, nullptr);
  plain.AddItemViewInfo(f.Link(0)->GetControl()->GetViewInfo());
  plain.Calculate();
  EXPECT_EQ(plain.ItemViewInfoCount(), 0);
  EXPECT_EQ(plain.SeparatorCount(), 0);
}

TEST(BarControl, ScreenshotOfATestBar) {
  TBarFixture f;
  f.ColourItemsAndGroupTheLast();
  f.Bar->SetBounds(10, 10, 120, 100);
  f.ShowBar();
  TBitmap shot(120, 100, pf24bit);
  SendMessageA(f.Bar->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot.GetCanvas()->GetHandle()),
               PRF_CLIENT);
  // For a person to look at, beside the other screenshots of the build.
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  shot.SaveToFile("..\\..\\screenshots\\bars-test-bar.bmp");
  EXPECT_NE(GetFileAttributesA("..\\..\\screenshots\\bars-test-bar.bmp"), INVALID_FILE_ATTRIBUTES);
}
