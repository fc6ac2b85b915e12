#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "ui/bars/gxBarCaptionButtons.h"
#include "ui/bars/gxBarComponents.h"
#include "ui/bars/gxBarDockSites.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/gxBarToolkit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/foundation/gxCore.h"

using namespace bars_test;

namespace {

// A button of a fixed size and alignment.
class TSizedItemControl : public TTestItemControl {
  RTL_CLASS(TSizedItemControl, TTestItemControl)

 public:
  Integer GetCalculatedWidth() override;
  Integer GetMinimumHeight() override { return 40; }
  TgxBarItemAlign GetAlign() override;
};

class TSizedItem : public TTestBarItem {
  RTL_CLASS(TSizedItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TSizedItemControl::StaticClass(); }
  Integer Width = 30;
  TgxBarItemAlign Align = iaLeft;
};

Integer TSizedItemControl::GetCalculatedWidth() { return static_cast<TSizedItem*>(Item())->Width; }
TgxBarItemAlign TSizedItemControl::GetAlign() { return static_cast<TSizedItem*>(Item())->Align; }

struct TToolbarFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::vector<std::string> Events;

  TToolbarFixture() {
    Form->SetBounds(200, 150, 600, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
    auto record = [this](const char* what) {
      return [this, what](TgxBarManager*, TgxBar* bar) { Events.push_back(std::string(what) + ":" + bar->GetCaption()); };
    };
    Manager->OnBarAdd = record("add");
    Manager->OnBarDelete = record("delete");
    Manager->OnBarVisibleChange = record("visible");
    Manager->OnBarDockingStyleChange = record("style");
  }
  // The manager (and its toolbars) go before the items: a freed item still
  // leaves its links behind.
  ~TToolbarFixture() {
    FreeObject(Manager);
    FreeObject(Form);
  }

  TgxBar* AddBar(const String& Caption, std::vector<Integer> Widths, TgxBarDockingStyle Style = dsTop) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    static const TColor colours[3] = {clRed, clGreen, clBlue};
    for (Integer w : Widths) {
      auto* item = new TSizedItem(Form);
      item->Width = w;
      item->Color = colours[bar->GetItemLinks()->GetCount() % 3];
      bar->GetItemLinks()->AddItem(item);
    }
    bar->SetDockingStyle(Style);
    return bar;
  }
  TgxDockControl* Dock(TgxBarDockingStyle Style) { return Manager->GetBars()->GetDockControl(Style); }
};

TEST(Toolbars, CaptionRowAndMainMenuRules) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {30});
  b->SetCaption("A");
  EXPECT_EQ(b->GetCaption(), "B");
  EXPECT_EQ(GetLinksOfOwner(a), a->GetItemLinks());
  EXPECT_EQ(GetLinksOfOwner(f.Manager), nullptr);

  a->SetRow(0);
  b->SetRow(1);
  ASSERT_EQ(f.Dock(dsTop)->RowCount(), 2);
  TgxBar* c = f.AddBar("C", {30});
  c->SetRow(7);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 3);
  EXPECT_EQ(c->GetRow(), 2);
  f.Manager->BeginUpdate();
  TgxBar* d = f.AddBar("D", {30});
  d->SetRow(5);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 6);
  EXPECT_EQ(d->GetRow(), 5);
  // The update pass drops the rows nobody holds.
  f.Manager->EndUpdate();
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 4);
  EXPECT_EQ(d->GetRow(), 3);
  c->SetRow(-4);
  EXPECT_EQ(c->GetRow(), 0);

  a->SetIsMainMenu(true);
  b->SetIsMainMenu(true);
  EXPECT_FALSE(a->GetIsMainMenu());
  EXPECT_TRUE(b->GetWholeRow());
  EXPECT_TRUE(b->GetMultiLine());
  b->SetMultiLine(false);
  EXPECT_TRUE(b->GetMultiLine());
  EXPECT_EQ(f.Manager->GetMainMenuBar(), b);
}

TEST(Toolbars, MergeMisuseRaisesWithCaptions) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("Alpha", {30});
  TgxBar* b = f.AddBar("Beta", {30});
  TgxBar* c = f.AddBar("Gamma", {30});
  auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const EgxException& e) {
      return e.Message();
    }
    return "";
  };
  EXPECT_EQ(message([&] { a->Merge(nullptr); }), "You cannot merge with the specified toolbar");
  EXPECT_EQ(message([&] { a->Merge(a); }), "You cannot merge with the specified toolbar");
  a->Merge(b);
  EXPECT_EQ(message([&] { b->Merge(c); }), "You cannot merge a toolbar with a toolbar that is already merged");
  EXPECT_EQ(message([&] { a->Merge(b); }), "The 'Beta' toolbar is already merged with the 'Alpha' toolbar");
  EXPECT_EQ(message([&] { c->Merge(a); }), "The 'Alpha' toolbar has merged toolbars");
  EXPECT_EQ(message([&] { a->UnMerge(a); }), "You cannot unmerge the specified toolbar");
  EXPECT_EQ(message([&] { c->UnMerge(b); }), "The 'Beta' toolbar is not merged with the 'Gamma' toolbar");
  a->UnMerge(b);
  EXPECT_EQ(b->GetMergedWith(), nullptr);
}

TEST(Toolbars, EventsAndLoadedValues) {
  TToolbarFixture f;
  f.Form->BeginLoading();
  TgxBar* bar = f.Manager->GetBars()->Add();
  bar->SetCaption("L");
  bar->SetDockingStyle(dsBottom);
  bar->SetVisible(true);
  EXPECT_EQ(bar->GetControl(), nullptr);
  f.Form->EndLoading();
  EXPECT_TRUE(f.Events.empty());
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetDockingStyle(), dsBottom);
  EXPECT_TRUE(bar->GetPredefined());
  bar->SetDockingStyle(dsLeft);
  EXPECT_EQ(f.Events, (std::vector<std::string>{"visible:L", "visible:L", "style:L"}));
  f.Events.clear();
  FreeObject(bar);
  EXPECT_EQ(f.Events, (std::vector<std::string>{"delete:L"}));
}

TEST(Toolbars, LockedNameCaptionButtonsGlyphAndEditFont) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30, 40});
  const String name = a->GetName();
  a->SetNameLocked(true);
  a->SetName("Renamed");
  EXPECT_EQ(a->GetName(), name);
  EXPECT_EQ(a->OldName, "Renamed");
  a->SetNameLocked(false);
  a->SetName("Renamed");
  EXPECT_EQ(a->GetName(), "Renamed");

  a->GetCaptionButtons()->Add()->SetHint("one");
  a->GetGlyph()->SetWidth(16);
  a->GetGlyph()->SetHeight(16);
  a->KeyTip = "T";
  TgxBar* b = f.AddBar("B", {});
  b->Assign(a);
  ASSERT_EQ(b->GetCaptionButtons()->GetCount(), 1);
  EXPECT_EQ(b->GetCaptionButtons()->GetButton(0)->GetHint(), "one");
  EXPECT_EQ(b->GetItemLinks()->GetCount(), 2);
  // Caption and glyph are not among the copied values.
  EXPECT_EQ(b->GetCaption(), "B");

  // The edit font follows the bar's own font only.
  a->SetVisible(true);
  EXPECT_EQ(a->GetControl()->GetEditFont(), f.Manager->GetEditFont());
  a->GetFont()->SetHeight(-20);
  EXPECT_TRUE(a->GetUseOwnFont());
  EXPECT_EQ(a->GetEditFont()->GetHeight(), -20);
  EXPECT_EQ(a->GetControl()->GetEditFont(), a->GetEditFont());
  a->SetUseOwnFont(false);
  EXPECT_EQ(a->GetFont()->GetHeight(), f.Manager->GetFont()->GetHeight());
  EXPECT_EQ(a->GetEditFont()->GetHeight(), -20);
}

TEST(Toolbars, FindByNameIgnoresCaseFindByCaptionDoesNot) {
  TToolbarFixture f;
  TgxBar* edit = f.AddBar("Edit", {});
  TgxBar* view = f.AddBar("View", {});
  edit->SetName("EditBar");
  view->SetName("ViewBar");
  struct TCase {
    const char* Name;
    const char* Caption;
    TgxBar* ByName;
    TgxBar* ByCaption;
  };
  const TCase cases[] = {
      {"EditBar", "Edit", edit, edit},  {"EDITBAR", "EDIT", edit, nullptr}, {"viewbar", "view", view, nullptr},
      {"View", "ViewBar", nullptr, nullptr}, {"", "", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(f.Manager->FindBarByName(c.Name), c.ByName);
    EXPECT_EQ(f.Manager->FindBarByCaption(c.Caption), c.ByCaption);
  }
  // A rename is found under the new name and caption only.
  edit->SetName("Editing");
  edit->SetCaption("Editing");
  EXPECT_EQ(f.Manager->FindBarByName("EditBar"), nullptr);
  EXPECT_EQ(f.Manager->FindBarByCaption("Edit"), nullptr);
  EXPECT_EQ(f.Manager->FindBarByName("editing"), edit);
  EXPECT_EQ(f.Manager->FindBarByCaption("Editing"), edit);
  EXPECT_EQ(f.Manager->FindBarByCaption("editing"), nullptr);
}

TEST(Toolbars, OpacityOnlyWhileFloating) {
  if (GetSetLayeredWindowAttributesProc() == nullptr) GTEST_SKIP() << "no layered windows";
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("F", {30});
  bar->SetAlphaBlendValue(128);
  bar->SetVisible(true);
  Pump();
  const auto layered = [bar] {
    return (GetWindowLongA(bar->GetControl()->GetHandle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  };
  EXPECT_FALSE(layered());
  bar->SetDockingStyle(dsNone);
  Pump();
  EXPECT_TRUE(layered());
  bar->SetAlphaBlendValue(255);
  EXPECT_FALSE(layered());
}

TEST(Toolbars, HidingRecordsThePositionAndShowingPutsItBack) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("P", {30, 30});
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  bar->GetControl()->SetBounds(50, 0, bar->GetControl()->GetWidth(), bar->GetControl()->GetHeight());
  bar->SetVisible(false);
  EXPECT_EQ(f.Dock(dsTop)->GetHeight(), 0);
  EXPECT_EQ(bar->GetDockedDockingStyle(), dsTop);
  EXPECT_EQ(bar->GetDockedDockControl(), nullptr);
  EXPECT_TRUE(bar->GetOneOnRow());
  EXPECT_EQ(bar->GetDockedLeft(), 50);
  bar->SetDockingStyle(dsNone);
  bar->SetFloatLeft(300);
  bar->SetFloatTop(320);
  bar->SetVisible(true);
  Pump();
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetControl()->GetLeft(), 300);
  const LONG_PTR style = GetWindowLongPtrA(bar->GetControl()->GetHandle(), GWL_STYLE);
  EXPECT_EQ(style & 0xFFFF0000, (0x86000000 & 0xFFFF0000) | (style & WS_VISIBLE));
  bar->SetVisible(false);
  EXPECT_EQ(bar->GetFloatLeft(), 300);
  EXPECT_EQ(bar->GetFloatTop(), 320);
}

TEST(Toolbars, AddToolBarAndDockingPermission) {
  TToolbarFixture f;
  f.Form->SetBounds(0, 100, 300, 200);
  TgxBar* a = f.Manager->AddToolBar(false, false);
  TgxBar* b = f.Manager->AddToolBar(false, false);
  EXPECT_EQ(a->GetCaption(), "Custom 1");
  EXPECT_EQ(b->GetCaption(), "Custom 2");
  EXPECT_GE(a->GetFloatLeft(), 300);

  TgxBarDockControl* free = new TgxBarDockControl(f.Form);
  free->SetParent(f.Form);
  free->SetBarManager(f.Manager);
  struct TCase {
    TgxBarDockingStyles BarNot, ManagerNot;
    bool FreeAllows;
    TgxBarDockingStyle Style;
    bool UseFree;
    int Override;  // -1 none
    bool Expected;
  } cases[] = {
      {{dsTop}, {}, true, dsTop, false, -1, false},
      {{}, {dsTop}, true, dsTop, false, -1, false},
      {{}, {dsTop}, true, dsTop, true, -1, true},
      {{}, {}, false, dsTop, true, -1, false},
      {{}, {}, true, dsLeft, false, 0, false},
      {{dsLeft}, {}, true, dsLeft, false, 1, true},
  };
  for (const TCase& c : cases) {
    a->SetNotDocking(c.BarNot);
    f.Manager->SetNotDocking(c.ManagerNot);
    free->SetAllowDocking(c.FreeAllows);
    f.Manager->OnDocking = nullptr;
    if (c.Override >= 0)
      f.Manager->OnDocking = [&](TgxBar*, TgxBarDockingStyle, TgxDockControl*, bool& can) { can = c.Override == 1; };
    EXPECT_EQ(f.Manager->CanDocking(a, c.Style, c.UseFree ? free : f.Dock(c.Style)), c.Expected);
  }
}

TEST(DockSites, DropZonesOfNearAndFarEdgeSites) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {30});
  a->SetVisible(true);
  b->SetRow(1);
  b->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  ASSERT_EQ(top->RowCount(), 2);
  const Integer h0 = top->GetRowThickness(0);
  Integer lo, hi;
  top->GetDockZone(-1, 0, lo, hi);
  EXPECT_EQ(lo, -23);
  EXPECT_EQ(hi, -14);
  top->GetDockZone(0, 1, lo, hi);
  EXPECT_EQ(lo, 9);
  EXPECT_EQ(hi, 14);
  // A point on the band 9 pixels below row 0's top gives a new row 1.
  POINT p{10, 10};
  ClientToScreen(top->GetHandle(), &p);
  Integer row;
  bool one;
  top->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(one);
  p = POINT{10, 2};
  ClientToScreen(top->GetHandle(), &p);
  top->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(one);
  EXPECT_GT(h0, 0);

  TgxDockControl* bottom = f.Dock(dsBottom);
  bottom->GetDockZone(0, 1, lo, hi);  // no rows: the band after them
  const Integer c = bottom->GetClientHeight();
  EXPECT_EQ(hi - lo, 5);
  EXPECT_EQ(lo, c + 23 - 14);
  bottom->GetRowIndexAt(TPoint{p.x, p.y}, row, one);
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(one);
}

TEST(DockSites, TheManagersBarBackgroundIsTiledUnderTheSitesOwn) {
  TToolbarFixture f;
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_FALSE(top->HasBackground());
  TBitmap tile;
  tile.SetWidth(2);
  tile.SetHeight(2);
  tile.GetCanvas()->GetBrush()->SetColor(clBlue);
  tile.GetCanvas()->FillRect(TRect{0, 0, 2, 2});
  f.Manager->GetBackgrounds()->SetBar(&tile);
  EXPECT_TRUE(top->HasBackground());
  TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
  top->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, clRed);
  EXPECT_EQ(surface.Pixel(3, 3), RGB(0, 0, 255));
  // The site's own picture wins.
  tile.GetCanvas()->GetBrush()->SetColor(clLime);
  tile.GetCanvas()->FillRect(TRect{0, 0, 2, 2});
  top->GetBackgroundBitmap()->Assign(&tile);
  top->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, clRed);
  EXPECT_EQ(surface.Pixel(3, 3), RGB(0, 255, 0));
}

TEST(ToolbarWindow, BackgroundOwnPictureColourThenTheManagersForFloatingBars) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("B", {30});
  bar->SetVisible(true);
  Pump();
  const auto drawn = [bar] {
    TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
    bar->GetControl()->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, false, 0, false);
    return surface.Pixel(3, 3);
  };
  const auto tile = [](TColor Color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(2);
    bitmap->SetHeight(2);
    bitmap->GetCanvas()->GetBrush()->SetColor(Color);
    bitmap->GetCanvas()->FillRect(TRect{0, 0, 2, 2});
    return bitmap;
  };
  bar->SetColor(clRed);
  EXPECT_EQ(drawn(), RGB(255, 0, 0));
  bar->SetBackgroundBitmap(tile(clBlue).get());
  EXPECT_EQ(drawn(), RGB(0, 0, 255));
  bar->GetBackgroundBitmap()->Assign(nullptr);
  bar->SetColor(clDefault);
  f.Manager->GetBackgrounds()->SetBar(tile(clLime).get());
  bar->SetDockingStyle(dsNone);
  Pump();
  EXPECT_EQ(drawn(), RGB(0, 255, 0));
}

TEST(ToolbarWindow, TheDockSitesPictureRunsOnUnderItsToolbars) {
  TToolbarFixture f;
  // Every pixel of the site's picture tells where it lies in the site.
  TBitmap picture;
  picture.SetWidth(16);
  picture.SetHeight(16);
  for (Integer y = 0; y < 16; ++y)
    for (Integer x = 0; x < 16; ++x) SetPixel(picture.GetCanvas()->GetHandle(), x, y, RGB(x * 16, y * 16, 0));
  f.Dock(dsTop)->GetBackgroundBitmap()->Assign(&picture);
  const auto expected = [](TPoint InSite) { return RGB((InSite.X & 15) * 16, (InSite.Y & 15) * 16, 0); };
  TgxBar* a = f.AddBar("A", {30});
  TgxBar* b = f.AddBar("B", {37});
  a->SetVisible(true);
  b->SetVisible(true);
  Pump();
  for (TgxBar* bar : {a, b}) {
    TgxBarControl* control = bar->GetControl();
    RECT w;
    GetWindowRect(control->GetHandle(), &w);
    MapWindowPoints(nullptr, f.Dock(dsTop)->GetHandle(), reinterpret_cast<POINT*>(&w), 2);
    const TPoint client = control->ClientOffset();
    TPaintSurface surface(6, 6, bars_test::kSurfaceFill, pf32bit);
    control->DrawBackground(surface.DC(), TRect{0, 0, 6, 6}, false, 0, false);
    for (TPoint p : {TPoint{0, 0}, TPoint{5, 3}})
      EXPECT_EQ(surface.Pixel(p.X, p.Y), expected(TPoint{w.left + client.X + p.X, w.top + client.Y + p.Y}))
          << bar->GetCaption();
  }
  // The frame (window coordinates): the Office 11 look repaints the site at
  // the toolbar's start.
  f.Manager->SetStyle(bmsOffice11);
  Pump();
  TgxBarControl* control = b->GetControl();
  RECT w;
  GetWindowRect(control->GetHandle(), &w);
  TPaintSurface frame(w.right - w.left, w.bottom - w.top, bars_test::kSurfaceFill, pf32bit);
  control->DrawNonClientArea(frame.DC());
  MapWindowPoints(nullptr, f.Dock(dsTop)->GetHandle(), reinterpret_cast<POINT*>(&w), 2);
  EXPECT_EQ(frame.Pixel(0, 4), expected(TPoint{w.left, w.top + 4}));
  EXPECT_EQ(frame.Pixel(1, 9), expected(TPoint{w.left + 1, w.top + 9}));
  // Floating, the site has nothing to say.
  b->SetDockingStyle(dsNone);
  Pump();
  EXPECT_FALSE(b->GetControl()->PaintDockBackground(frame.DC(), TRect{0, 0, 4, 4}));
}

namespace {

// A toolbar window that sizes and hit-tests as a floating one while docked
// (behaviour bit 0x80), and the site that makes such windows.
class TFloatLikeBarControl : public TgxBarControl {
  RTL_CLASS(TFloatLikeBarControl, TgxBarControl)

 public:
  using TgxBarControl::TgxBarControl;
  Word GetBehaviorFlags() override { return static_cast<Word>(TgxBarControl::GetBehaviorFlags() | 0x80); }
};

class TFloatLikeDockControl : public TgxBarDockControl {
  RTL_CLASS(TFloatLikeDockControl, TgxBarDockControl)

 public:
  using TgxBarDockControl::TgxBarDockControl;
  const TMetaClass* GetBarControlClass() override { return TFloatLikeBarControl::StaticClass(); }
};

}  // namespace

TEST(ToolbarWindow, BehaviourBit0x80SizesAndHitTestsADockedBarAsFloating) {
  TToolbarFixture f;
  auto* site = new TFloatLikeDockControl(f.Form);
  site->SetBarManager(f.Manager);
  site->SetParent(f.Form);
  site->SetBounds(0, 200, 600, 60);
  TgxBar* plain = f.AddBar("P", {30, 30});
  TgxBar* flagged = f.AddBar("F", {30, 30});
  flagged->SetDockControl(site);
  for (TgxBar* bar : {plain, flagged}) {
    bar->SetFloatClientWidth(40);
    bar->SetVisible(true);
  }
  Pump();
  TgxBarControl* control = flagged->GetControl();
  ASSERT_TRUE(dynamic_cast<TFloatLikeBarControl*>(control) != nullptr);
  EXPECT_FALSE(control->IsFloating());
  // Any docking style gives the floating size, frames included.
  const TSize floating = control->GetSizeForDockingStyle(dsNone);
  EXPECT_EQ(control->GetSizeForDockingStyle(dsTop).cx, floating.cx);
  EXPECT_EQ(control->GetSizeForDockingStyle(dsLeft).cy, floating.cy);
  EXPECT_NE(plain->GetControl()->GetSizeForDockingStyle(dsTop).cx, plain->GetControl()->GetSizeForDockingStyle(dsNone).cx);
  // Over the grip strip the default answer stands: no drag from there.
  for (TgxBar* bar : {plain, flagged}) {
    HWND h = bar->GetControl()->GetHandle();
    RECT wr;
    GetWindowRect(h, &wr);
    const LRESULT def = DefWindowProcA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
    const LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
    if (bar == plain) {
      EXPECT_EQ(code, HTCLIENT);
      EXPECT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);
    } else {
      EXPECT_EQ(code, def);
      EXPECT_EQ(bar->GetControl()->GetHitTest(), def);
    }
  }
}

TEST(DockSites, SizesAlignAndWholeRow) {
  TToolbarFixture f;
  TgxBar* a = f.AddBar("A", {30, 30});
  a->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize());
  f.Manager->SetSunkenBorder(true);
  top->FrameChanged();
  Pump();
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize() + 2);

  auto* user = new TgxBarDockControl(f.Form);
  user->SetBarManager(f.Manager);
  user->SetParent(f.Form);
  Pump();
  EXPECT_EQ(user->GetRowsSize(), 0);
  user->SetDesigning(true, false);
  EXPECT_EQ(user->GetRowsSize(), 3);
  user->SetAllowZeroSizeInDesignTime(true);
  EXPECT_EQ(user->GetRowsSize(), 0);
  user->SetDesigning(false, false);

  TgxBar* b = f.AddBar("B", {30});
  b->SetDockControl(user);
  b->SetVisible(true);
  user->SetDockAlign(dalLeft);
  EXPECT_EQ(b->GetControl()->GetDockingStyle(), dsLeft);
  user->SetDockAlign(dalNone);
  EXPECT_EQ(b->GetControl()->GetDockingStyle(), dsTop);

  f.Manager->SetSunkenBorder(false);
  TgxBar* status = f.AddBar("S", {30}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  Pump();
  EXPECT_EQ(status->GetControl()->GetWidth(), f.Dock(dsBottom)->GetClientWidth());
  EXPECT_TRUE(status->GetControl()->GetHasSizeGrip());
  // The bottom site keeps its far edge.
  EXPECT_EQ(f.Dock(dsBottom)->GetTop() + f.Dock(dsBottom)->GetHeight(), f.Form->GetClientHeight());
}

TEST(ToolbarLayout, SingleLineTruncationAlignmentAndWrapping) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("T", {60, 60, 60});
  bar->SetShowMark(false);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  w->SetBounds(0, 0, 100, w->GetHeight());
  w->RecalcLayout();
  TgxBarItemLinks* links = bar->GetItemLinks();
  EXPECT_GT(links->GetLink(0)->GetItemRect().Width(), 0);
  EXPECT_EQ(links->GetLink(1)->GetItemRect().Width(), 0);
  EXPECT_TRUE(w->GetTruncated());

  // An iaRight link ends the row.
  static_cast<TSizedItem*>(links->GetLink(0)->GetItem())->Align = iaRight;
  w->SetBounds(0, 0, 400, w->GetHeight());
  w->RecalcLayout();
  EXPECT_EQ(links->GetLink(0)->GetItemRect().Right, w->GetClientWidth());
  EXPECT_EQ(links->GetLink(1)->GetItemRect().Width(), 0);
  static_cast<TSizedItem*>(links->GetLink(0)->GetItem())->Align = iaLeft;

  // Multi-line: a group that does not fit moves as a whole.
  bar->SetMultiLine(true);
  links->GetLink(1)->SetBeginGroup(true);
  const TSize s = w->WrapLinks(dsTop, 150, TSize{0, 0});
  EXPECT_TRUE(w->BeginsNewRow(links->GetLink(1)));
  EXPECT_FALSE(w->BeginsNewRow(links->GetLink(2)));
  EXPECT_EQ(s.cy, 40 + w->GetGroupSeparatorSize() + 40);
}

TEST(ToolbarWindow, StylesMinMaxAndHitTests) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("W", {30, 30});
  bar->SetVisible(true);
  Pump();
  HWND h = bar->GetControl()->GetHandle();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & ~WS_VISIBLE, 0x46000000u);
  EXPECT_EQ(GetClassLongA(h, GCL_STYLE), 11);
  EXPECT_EQ(SendMessageA(h, WM_GETDLGCODE, 0, 0), 7);
  MINMAXINFO info{};
  SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 10);
  EXPECT_EQ(info.ptMaxTrackSize.y, 30000);
  // The grip strip before the client area drags the bar.
  RECT wr;
  GetWindowRect(h, &wr);
  const LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 1, wr.top + 5));
  EXPECT_EQ(code, HTCLIENT);
  EXPECT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);

  bar->SetVisible(false);
  bar->SetDockingStyle(dsNone);
  bar->SetFloatLeft(300);
  bar->SetFloatTop(300);
  bar->SetVisible(true);
  Pump();
  h = bar->GetControl()->GetHandle();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & ~WS_VISIBLE, 0x86000000u);
  GetWindowRect(h, &wr);
  std::vector<LRESULT> edges;
  for (POINT p : {POINT{(wr.left + wr.right) / 2, wr.top}, POINT{wr.right - 1, (wr.top + wr.bottom) / 2},
                  POINT{(wr.left + wr.right) / 2, wr.bottom - 1}, POINT{wr.left, (wr.top + wr.bottom) / 2}})
    edges.push_back(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
  EXPECT_EQ(edges, (std::vector<LRESULT>{HTTOP, HTRIGHT, HTBOTTOM, HTLEFT}));
  EXPECT_GE(bar->GetControl()->GetWidth() - f.Manager->DefaultPainter()->GetFloatingFrameWidth() * 2, 51);

  // A corner drag keeps the bounds; the top never goes above -15.
  RECT r{wr.left - 50, wr.top - 50, wr.right, wr.bottom};
  SendMessageA(h, WM_SIZING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, wr.left);
  RECT high{wr.left, -100, wr.right, -100 + (wr.bottom - wr.top)};
  SendMessageA(h, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(high.top, -15);
}

TEST(ToolbarWindow, DoubleClickFloatsAndDocksAndHandlesSwitchWhileMoving) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("M", {30, 30});
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  w->ToggleDocking();
  ASSERT_NE(bar->GetControl(), nullptr);
  EXPECT_EQ(bar->GetDockingStyle(), dsNone);
  bar->GetControl()->ToggleDocking();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);

  f.Manager->OnDocking = [](TgxBar*, TgxBarDockingStyle, TgxDockControl*, bool& can) { can = false; };
  bar->GetControl()->ToggleDocking();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);
  f.Manager->OnDocking = nullptr;

  // Both handles exist while moving; one shows; one remains afterwards.
  w = bar->GetControl();
  w->SetMoving(true);
  ASSERT_NE(w->GetDockedHandle(), nullptr);
  ASSERT_NE(w->GetFloatingHandle(), nullptr);
  EXPECT_TRUE(IsWindow(w->GetDockedHandle()));
  EXPECT_TRUE(IsWindow(w->GetFloatingHandle()));
  EXPECT_EQ(w->GetHandle(), w->GetDockedHandle());
  EXPECT_FALSE(IsWindowVisible(w->GetFloatingHandle()));
  HWND floating = w->GetFloatingHandle();
  w->SetMoving(false);
  EXPECT_FALSE(IsWindow(floating));
  EXPECT_TRUE(IsWindow(w->GetHandle()));
}

}  // namespace

namespace {

// Drives a move loop from thread timers: each step runs 15 ms after the
// previous one; a watchdog ends a loop that did not end by itself.
struct TMoveScript {
  std::vector<std::function<void()>> Steps;
  size_t Next = 0;
  bool WatchdogFired = false;
  static TMoveScript* Current;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) {
    TMoveScript* s = Current;
    if (s->Next < s->Steps.size()) {
      s->Steps[s->Next++]();
      return;
    }
    KillTimer(nullptr, Id);
  }
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(nullptr, Id);
    Current->WatchdogFired = true;
    ReleaseCapture();
  }
  void Run(TgxBars* Bars, TgxBarControl* W) {
    Current = this;
    const UINT_PTR tick = SetTimer(nullptr, 0, 15, Tick);
    const UINT_PTR dog = SetTimer(nullptr, 0, 900, Watchdog);
    Bars->MoveBarControl(W);
    KillTimer(nullptr, tick);
    KillTimer(nullptr, dog);
  }
};
TMoveScript* TMoveScript::Current = nullptr;

void MoveCursorTo(HWND Target, POINT Screen) {
  SetCursorPos(Screen.x, Screen.y);
  POINT c = Screen;
  ScreenToClient(Target, &c);
  PostMessageA(Target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y));
}

}  // namespace

TEST(ToolbarMove, FloatingBarDocksAfterTheWaitNeverWithCtrl) {
  for (bool ctrl : {false, true}) {
    TToolbarFixture f;
    TgxBar* bar = f.AddBar("F", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    ASSERT_NE(w, nullptr);
    RECT wr;
    GetWindowRect(w->GetHandle(), &wr);
    SetCursorPos(wr.left + 10, wr.top + 5);
    w->SetDragRatios(TPoint{10, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
    TgxDockControl* top = f.Dock(dsTop);
    POINT zone{60, 2};
    ClientToScreen(top->GetHandle(), &zone);
    TgxBars* bars = f.Manager->GetBars();
    bool (*savedCtrl)() = TgxBars::IsCtrlDown;
    if (ctrl) TgxBars::IsCtrlDown = [] { return true; };
    bool floatingWhileWaiting = false, timerRan = false, bothHandles = false, cursorSizeAll = false;
    TMoveScript script;
    script.Steps = {
        [&] {
          bothHandles = IsWindow(w->GetDockedHandle()) && IsWindow(w->GetFloatingHandle());
          cursorSizeAll = w->GetCursor() == crSizeAll;
          MoveCursorTo(w->GetHandle(), zone);
        },
        [&] {
          floatingWhileWaiting = w->IsFloating();
          timerRan = bars->IsDockingTimerRunning() || !w->IsFloating();
        },
        [&] {},
        [&] { PostMessageA(w->GetHandle(), WM_LBUTTONUP, 0, 0); },
    };
    script.Run(bars, w);
    TgxBars::IsCtrlDown = savedCtrl;
    EXPECT_FALSE(script.WatchdogFired);
    EXPECT_TRUE(bothHandles);
    EXPECT_TRUE(cursorSizeAll);
    EXPECT_TRUE(floatingWhileWaiting);
    EXPECT_EQ(timerRan, !ctrl);
    EXPECT_EQ(bar->GetDockingStyle(), ctrl ? dsNone : dsTop) << "ctrl " << ctrl;
    EXPECT_EQ(w->GetDockedHandle(), nullptr);
    EXPECT_EQ(w->GetFloatingHandle(), nullptr);
    EXPECT_TRUE(IsWindow(w->GetHandle()));
    EXPECT_EQ(w->GetCursor(), crDefault);
    EXPECT_FALSE(bars->IsMoving());
  }
}

TEST(ToolbarMove, EscapeAndQuitEndTheLoop) {
  for (bool quit : {false, true}) {
    TToolbarFixture f;
    TgxBar* bar = f.AddBar("E", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    RECT wr;
    GetWindowRect(w->GetHandle(), &wr);
    SetCursorPos(wr.left + 10, wr.top + 5);
    w->SetDragRatios(TPoint{10, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
    TMoveScript script;
    script.Steps = {
        [&] { MoveCursorTo(w->GetHandle(), POINT{wr.left + 60, wr.top + 45}); },
        [&] {
          if (quit)
            PostQuitMessage(7);
          else
            PostMessageA(w->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
        },
    };
    script.Run(f.Manager->GetBars(), w);
    EXPECT_FALSE(script.WatchdogFired);
    // The last step stays.
    RECT now;
    GetWindowRect(w->GetHandle(), &now);
    EXPECT_EQ(now.left, wr.left + 50);
    EXPECT_EQ(now.top, wr.top + 40);
    MSG msg;
    EXPECT_EQ(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0, quit);
  }
}

namespace {

// Two toolbars sharing row 0 of the top dock site.
struct TRowFixture : TToolbarFixture {
  TgxBar* A;
  TgxBar* B;
  TRowFixture(Integer BLeft) {
    A = AddBar("A", {60, 60, 60});
    B = AddBar("B", {60, 60, 60});
    A->SetVisible(true);
    B->SetRow(0);
    B->SetOneOnRow(false);
    B->SetDockedLeft(BLeft);
    B->SetVisible(true);
    Pump();
  }
  TgxBarControl* Wa() { return A->GetControl(); }
  TgxBarControl* Wb() { return B->GetControl(); }
  Integer L() { return Dock(dsTop)->GetClientWidth(); }
  void Layout() {
    Dock(dsTop)->UpdateLayout();
    Pump();
  }
};

}  // namespace

TEST(DockRowLayout, LooseRowKeepsPositionsInsideTheLength) {
  TRowFixture f(300);
  ASSERT_EQ(f.Dock(dsTop)->RowCount(), 1);
  ASSERT_EQ(f.Dock(dsTop)->Rows(0)->ColCount(), 2);
  EXPECT_EQ(f.Wa()->GetLeft(), 0);
  EXPECT_EQ(f.Wb()->GetLeft(), 300);
  f.Dock(dsTop)->FindCol(f.Wb())->Pos.X = 5000;
  f.Layout();
  EXPECT_EQ(f.Wb()->GetLeft() + f.Wb()->GetWidth(), f.L());
  EXPECT_FALSE(f.Wb()->GetTruncated());

  f.A->SetUseRestSpace(true);
  f.Layout();
  EXPECT_EQ(f.Wa()->GetLeft() + f.Wa()->GetWidth(), f.Wb()->GetLeft());
  f.A->SetUseRestSpace(false);
  f.Manager->SetAutoAlignBars(true);
  f.Layout();
  EXPECT_EQ(f.Wb()->GetLeft(), f.Wa()->GetLeft() + f.Wa()->GetWidth());
}

TEST(DockRowLayout, SqueezedRowStretchesTheFirstAndTruncatesTheLast) {
  TRowFixture f(300);
  const Integer full = f.Wa()->GetWidth();
  f.Form->SetClientWidth(full + full / 2);
  f.Layout();
  EXPECT_EQ(f.Wa()->GetLeft(), 0);
  EXPECT_EQ(f.Wb()->GetLeft() + f.Wb()->GetWidth(), f.L());
  EXPECT_TRUE(f.Wa()->GetTruncated() || f.Wb()->GetTruncated());
  EXPECT_EQ(f.Wa()->GetLeft() + f.Wa()->GetWidth(), f.Wb()->GetLeft());
  // The truncated bar shows its mark.
  TgxBarControl* cut = f.Wb()->GetTruncated() ? f.Wb() : f.Wa();
  EXPECT_TRUE(cut->HasMark());
}

TEST(DockRowLayout, WholeRowToolbarNeverSharesItsRow) {
  TToolbarFixture f;
  TgxBar* whole = f.AddBar("W", {60});
  whole->SetWholeRow(true);
  whole->SetVisible(true);
  TgxBar* other = f.AddBar("O", {60});
  other->SetRow(0);
  other->SetOneOnRow(false);
  other->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_EQ(top->RowCount(), 2);
  EXPECT_NE(whole->GetRow(), other->GetRow());
  EXPECT_EQ(whole->GetControl()->GetWidth(), top->GetClientWidth());
  // Dropped into the whole-row bar's row: a new row.
  const Integer rows = top->RowCount();
  top->UndockBarControl(other->GetControl(), false);
  const TRect r = top->GetRowRect(whole->GetRow());
  POINT p{100, r.Top + 2};
  ClientToScreen(top->GetHandle(), &p);
  top->DockBarControl(other->GetControl(), TPoint{p.x, p.y}, true);
  EXPECT_NE(other->GetRow(), whole->GetRow());
  EXPECT_EQ(top->Rows(whole->GetRow())->ColCount(), 1);
  EXPECT_GE(top->RowCount(), rows);
}

TEST(ToolbarWindow, MDIButtonsOfAMainMenu) {
  TMDIFrame mdi(100, 100, 600, 450);
  TForm* frame = mdi.Frame();
  auto* manager = new TgxBarManager(frame);
  manager->SetStyle(bmsStandard);
  TForm* child = mdi.AddChild();
  child->SetWindowState(wsMaximized);
  Pump();
  TgxBar* menu = manager->GetBars()->Add();
  menu->SetCaption("Menu");
  menu->GetItemLinks()->AddItem(new TSizedItem(frame));
  menu->SetIsMainMenu(true);
  menu->SetDockingStyle(dsTop);
  menu->SetVisible(true);
  manager->SetIsMDIMaximized(true);
  Pump();
  TgxBarControl* w = menu->GetControl();
  w->RebuildBar();
  const Integer bw = GetSystemMetrics(SM_CXMENUSIZE) - 2;
  ASSERT_TRUE(w->HasMDIButtons());
  EXPECT_EQ(w->MDIButtonsWidth(), 3 * bw + 2);
  EXPECT_EQ(w->MDIButtonRect(2).Left - w->MDIButtonRect(1).Left, bw + 2);
  HWND h = w->GetHandle();
  auto press = [&](Integer from, Integer to) {
    const TRect a = w->MDIButtonRect(from), b = w->MDIButtonRect(to);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2));
    const bool pressed = TgxBarControl::MDIButtonPressed();
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    Pump();
    return pressed;
  };
  EXPECT_TRUE(press(1, 2));
  EXPECT_TRUE(IsZoomed(child->GetHandle()));
  EnableMenuItem(GetSystemMenu(child->GetHandle(), FALSE), SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_FALSE(press(0, 0));
  EXPECT_TRUE(press(1, 1));
  EXPECT_FALSE(IsZoomed(child->GetHandle()));

  // The close button alone.
  manager->SetIsMDIMaximized(false);
  manager->SetShowCloseButton(true);
  int clicks = 0;
  manager->OnCloseButtonClick = [&](TObject*) { ++clicks; };
  w->RebuildBar();
  ASSERT_FALSE(w->HasMDIButtons());
  ASSERT_TRUE(w->HasCloseOrMDIButtons());
  EXPECT_TRUE(press(2, 2));
  EXPECT_EQ(clicks, 1);
  FreeObject(manager);
}

TEST(ToolbarWindow, StatusBarSizeGripOnlyWhileNotMaximized) {
  TToolbarFixture f;
  TgxBar* status = f.AddBar("S", {30}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  Pump();
  EXPECT_TRUE(status->HasSizeGrip());
  f.Form->SetWindowState(wsMaximized);
  Pump();
  EXPECT_FALSE(status->HasSizeGrip());
}

TEST(Toolbars, AutoHideEmptyBarsFollowsCategoryVisibility) {
  TToolbarFixture f;
  f.Manager->SetAutoHideEmptyBars(true);
  TgxBar* only = f.AddBar("Only", {});
  auto* item = new TSizedItem(f.Form);
  item->SetCategory(0);
  only->GetItemLinks()->AddItem(item);
  TgxBar* empty = f.AddBar("Empty", {});
  only->SetVisible(true);
  empty->SetVisible(true);
  f.Manager->SetCategoryItemsVisible(0, ivNever);
  EXPECT_FALSE(only->GetVisible());
  EXPECT_TRUE(empty->GetVisible());
  f.Manager->SetCategoryItemsVisible(0, ivAlways);
  EXPECT_TRUE(only->GetVisible());
  EXPECT_TRUE(empty->GetVisible());
}

TEST(ToolbarScreenshot, FormWithDockedFloatingMenuAndStatusBars) {
  TToolbarFixture f;
  f.Form->SetBounds(60, 60, 520, 320);
  auto* user = new TgxBarDockControl(f.Form);
  user->SetBarManager(f.Manager);
  user->SetParent(f.Form);
  user->SetDockAlign(dalBottom);
  TgxBar* menu = f.AddBar("Menu", {40, 40, 40});
  menu->SetIsMainMenu(true);
  menu->SetVisible(true);
  TgxBar* first = f.AddBar("First", {30, 30, 30});
  first->SetRow(1);
  first->SetVisible(true);
  TgxBar* second = f.AddBar("Second", {30, 30});
  second->SetRow(2);
  second->SetVisible(true);
  TgxBar* inUser = f.AddBar("User", {30, 30});
  inUser->SetDockControl(user);
  inUser->SetVisible(true);
  TgxBar* status = f.AddBar("Status", {60}, dsBottom);
  status->SetBorderStyle(bbsNone);
  status->SetWholeRow(true);
  status->SetVisible(true);
  TgxBar* floating = f.AddBar("Floating", {30, 30, 30}, dsNone);
  floating->SetFloatLeft(620);
  floating->SetFloatTop(120);
  floating->SetFloatClientWidth(100);
  floating->SetVisible(true);
  Pump();
  TgxDockControl* top = f.Dock(dsTop);
  EXPECT_EQ(top->RowCount(), 3);
  EXPECT_EQ(menu->GetRow(), 0);
  EXPECT_EQ(first->GetRow(), 1);
  EXPECT_EQ(second->GetRow(), 2);
  EXPECT_EQ(top->GetHeight(), top->GetRowsSize());
  EXPECT_EQ(user->RowCount(), 1);
  EXPECT_TRUE(status->GetControl()->GetHasSizeGrip());
  EXPECT_TRUE(IsWindowVisible(floating->GetControl()->GetHandle()));
  // Pixels: the first item of the top row is painted in the items' colour.
  HDC screen = GetDC(nullptr);
  TgxBarItemLink* link = menu->GetItemLinks()->GetLink(0);
  const TRect r = link->GetItemRect();
  POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  ClientToScreen(menu->GetControl()->GetHandle(), &p);
  RedrawWindow(f.Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  EXPECT_EQ(GetPixel(screen, p.x, p.y), static_cast<COLORREF>(ColorToRGB(clRed)));
  // For a person to look at: the form and the floating bar.
  RECT fr;
  GetWindowRect(f.Form->GetHandle(), &fr);
  RECT br;
  GetWindowRect(floating->GetControl()->GetHandle(), &br);
  const int width = br.right - fr.left + 10, height = fr.bottom - fr.top;
  TBitmap shot(width, height, pf24bit);
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  // The same form in every look.
  const std::pair<TgxBarManagerStyle, const char*> looks[] = {
      {bmsStandard, "standard"}, {bmsEnhanced, "enhanced"}, {bmsFlat, "flat"}, {bmsOffice11, "office11"}, {bmsXP, "xp"}};
  for (const auto& [style, name] : looks) {
    f.Manager->SetStyle(style);
    RedrawWindow(f.Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RedrawWindow(floating->GetControl()->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Pump();
    BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, width, height, screen, fr.left, fr.top, SRCCOPY);
    const String file = String("..\\..\\screenshots\\bars-toolbars-") + name + ".bmp";
    shot.SaveToFile(file);
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  ReleaseDC(nullptr, screen);
}

namespace {

// Press on the caption close button, leave, come back (or not), release.
void CloseButtonLoop(bool releaseOver) {
  {
    TToolbarFixture f;
    std::vector<TgxBar*> closed;
    f.Manager->OnBarClose = [&](TgxBarManager*, TgxBar* bar) { closed.push_back(bar); };
    TgxBar* bar = f.AddBar("C", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    HWND h = w->GetHandle();
    const TRect close = w->CloseButtonRect();
    ASSERT_FALSE(close.Right <= close.Left);
    POINT over{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2};
    ClientToScreen(h, &over);
    POINT away{over.x - 40, over.y + 30};
    std::vector<Byte> states;
    TMoveScript script;
    script.Steps = {
        [&] {
          states.push_back(w->GetCloseButtonState());
          MoveCursorTo(h, away);
        },
        [&] {
          states.push_back(w->GetCloseButtonState());
          if (releaseOver) MoveCursorTo(h, over);
        },
        [&] {
          states.push_back(w->GetCloseButtonState());
          PostMessageA(h, WM_LBUTTONUP, 0, 0);
        },
    };
    SetCursorPos(over.x, over.y);
    TMoveScript::Current = &script;
    const UINT_PTR tick = SetTimer(nullptr, 0, 15, TMoveScript::Tick);
    const UINT_PTR dog = SetTimer(nullptr, 0, 900, TMoveScript::Watchdog);
    SendMessageA(h, WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(over.x, over.y));
    KillTimer(nullptr, tick);
    KillTimer(nullptr, dog);
    EXPECT_FALSE(script.WatchdogFired);
    EXPECT_EQ(states, (std::vector<Byte>{2, 1, Byte(releaseOver ? 2 : 1)}));
    EXPECT_EQ(bar->GetVisible(), !releaseOver);
    EXPECT_EQ(closed.size(), releaseOver ? 1u : 0u);
  }
}


}  // namespace


TEST(ToolbarCaption, ReleaseOutsideDoesNothing) { CloseButtonLoop(false); }
TEST(ToolbarCaption, ReleaseOverTheButtonClosesTheBar) { CloseButtonLoop(true); }

TEST(ToolbarWindow, DoubleClickOnTheCaptionDocksANeverDockedBarOnANewTopRow) {
  TToolbarFixture f;
  TgxBar* docked = f.AddBar("D", {30});
  docked->SetVisible(true);
  TgxBar* bar = f.AddBar("N", {30, 30}, dsNone);
  bar->SetFloatLeft(400);
  bar->SetFloatTop(400);
  bar->SetVisible(true);
  Pump();
  HWND h = bar->GetControl()->GetHandle();
  RECT wr;
  GetWindowRect(h, &wr);
  // The caption strip: the remembered hit test is HTCAPTION.
  const TRect caption = f.Manager->DefaultPainter()->CalcFloatingCaptionRect(bar->GetControl()->WindowRectAtZero());
  SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + caption.Left + 3, wr.top + (caption.Top + caption.Bottom) / 2));
  ASSERT_EQ(bar->GetControl()->GetHitTest(), HTCAPTION);
  SendMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  Pump();
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);
  EXPECT_EQ(bar->GetRow(), 1);
  EXPECT_EQ(f.Dock(dsTop)->RowCount(), 2);
}

TEST(ToolbarWindow, OffScreenFloatingBarComesBackAndImmovableBarsShowNoMoveCursor) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("O", {30, 30}, dsNone);
  bar->SetFloatLeft(400);
  bar->SetFloatTop(400);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  SetCursorPos(300, 300);
  SetWindowPos(w->GetHandle(), nullptr, -5000, -5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(w->GetHandle(), &r);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromPoint(POINT{300, 300}, MONITOR_DEFAULTTONEAREST), &info);
  EXPECT_EQ(r.left, info.rcWork.left);
  EXPECT_EQ(r.top, info.rcWork.top);

  TgxBar* docked = f.AddBar("G", {30});
  docked->SetVisible(true);
  Pump();
  TgxBarControl* d = docked->GetControl();
  for (bool own : {true, false}) {
    const TgxBarDockingStyles all{dsNone, dsLeft, dsTop, dsRight, dsBottom};
    docked->SetNotDocking(own ? all : TgxBarDockingStyles{});
    f.Manager->SetNotDocking(own ? TgxBarDockingStyles{} : all);
    EXPECT_FALSE(d->CanMoveBar());
    d->SetCursor(crDefault);
    RECT dr;
    GetWindowRect(d->GetHandle(), &dr);
    SetCursorPos(dr.left + 1, dr.top + 5);
    SendMessageA(d->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(dr.left + 1, dr.top + 5));
    SendMessageA(d->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(d->GetCursor(), crDefault);
    f.Manager->GetBars()->MoveBarControl(d);
    EXPECT_FALSE(f.Manager->GetBars()->IsMoving());
    EXPECT_EQ(docked->GetDockingStyle(), dsTop);
  }
  docked->SetNotDocking({});
  f.Manager->SetNotDocking({});
  EXPECT_TRUE(d->CanMoveBar());
  SendMessageA(d->GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(d->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(d->GetCursor(), crSizeAll);
}

TEST(ToolbarMove, DockedBarDraggedOutFloatsWhereTheCursorLeftIt) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("D", {30, 30});
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  RECT wr;
  GetWindowRect(w->GetHandle(), &wr);
  SetCursorPos(wr.left + 2, wr.top + 5);
  w->SetDragRatios(TPoint{2, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
  bool oneShows = false;
  TMoveScript script;
  script.Steps = {
      [&] { MoveCursorTo(w->GetHandle(), POINT{wr.left + 150, wr.top + 200}); },
      [&] {
        oneShows = IsWindowVisible(w->GetFloatingHandle()) != IsWindowVisible(w->GetDockedHandle());
        PostMessageA(w->GetHandle(), WM_LBUTTONUP, 0, 0);
      },
  };
  script.Run(f.Manager->GetBars(), w);
  EXPECT_FALSE(script.WatchdogFired);
  EXPECT_TRUE(oneShows);
  EXPECT_EQ(bar->GetDockingStyle(), dsNone);
  EXPECT_EQ(bar->GetDockRow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(w->GetHandle()));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(w->GetHandle(), GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  RECT now;
  GetWindowRect(w->GetHandle(), &now);
  EXPECT_LT(std::abs(now.top - (wr.top + 200 - 5)), 40);
  EXPECT_EQ(bar->GetFloatLeft(), now.left);
  // The top site gave its row back.
  EXPECT_EQ(f.Dock(dsTop)->GetHeight(), 0);
  // A click on a dock site never activates it.
  EXPECT_EQ(SendMessageA(f.Dock(dsTop)->GetHandle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(f.Form->GetHandle()),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
}

TEST(ToolbarLayout, ShortenedBarShowsTheMostRecentlyUsedLinksThatFit) {
  TToolbarFixture f;
  f.Manager->SetStyle(bmsEnhanced);
  TgxBar* bar = f.AddBar("R", {60, 60, 60, 60});
  bar->SetVisible(true);
  Pump();
  TgxBarItemLinks* links = bar->GetItemLinks();
  ASSERT_TRUE(links->UsesRecentItems());
  links->GetLink(3)->TouchRecent(false);
  links->GetLink(2)->TouchRecent(false);
  TgxBarControl* w = bar->GetControl();
  const TSize s = w->CalcFloatingSize(dsTop, 150);
  ASSERT_EQ(links->VisibleCount(), 2);
  EXPECT_EQ(links->VisibleLinks(0), links->GetLink(2));
  EXPECT_EQ(links->VisibleLinks(1), links->GetLink(3));
  EXPECT_LE(s.cx, 150);
  // Room for all: no limit.
  w->CalcFloatingSize(dsTop, 1000);
  EXPECT_EQ(links->VisibleCount(), 4);
}

TEST(ToolbarLayout, ClientItemsAndSeparatorPlacements) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("S", {40, 40, 40});
  bar->SetShowMark(false);
  bar->SetAllowQuickCustomizing(false);
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  TgxBarItemLinks* links = bar->GetItemLinks();
  // iaClient fills the rest of the row, never below its minimum.
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaClient;
  w->SetBounds(0, 0, 300, w->GetHeight());
  w->RecalcLayout();
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Right, w->GetClientWidth());
  // iaCenter moves it by half the room left after it.
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaLeft;
  w->RecalcLayout();
  const TRect left = links->GetLink(2)->GetItemRect();
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaCenter;
  w->RecalcLayout();
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Left, left.Left + (w->GetClientWidth() - left.Right) / 2);
  EXPECT_EQ(links->GetLink(2)->GetItemRect().Width(), left.Width());
  static_cast<TSizedItem*>(links->GetLink(2)->GetItem())->Align = iaLeft;

  // A group start inside a row: a vertical line just before the link; at
  // the start of a lower row: a horizontal line above the row.
  links->GetLink(1)->SetBeginGroup(true);
  links->GetLink(2)->SetBeginGroup(true);
  bar->SetMultiLine(true);
  const Integer S = w->GetGroupSeparatorSize();
  const TSize frame = w->GetFrameExtents(dsTop);
  w->SetBounds(0, 0, 40 + S + 40 + frame.cx + 10, w->GetHeight());
  w->RecalcViewInfo();
  TCustomgxBarControlViewInfo* vi = w->GetViewInfo();
  ASSERT_EQ(vi->SeparatorCount(), 2);
  TRect r1, r2;
  EXPECT_TRUE(vi->GetSeparator(0, r1));
  EXPECT_EQ(r1.Right, links->GetLink(1)->GetItemRect().Left);
  EXPECT_EQ(r1.Width(), S);
  EXPECT_FALSE(vi->GetSeparator(1, r2));
  EXPECT_EQ(r2.Left, 0);
  EXPECT_EQ(r2.Bottom, links->GetLink(2)->GetItemRect().Top);
  EXPECT_EQ(r2.Height(), S);
}
