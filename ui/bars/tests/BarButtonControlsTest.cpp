#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarStandardPainters.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "TestSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/foundation/testsupport/MessagePump.h"

using namespace bars_test;

namespace {

// A menu column: a bar of kind 2 painted as a menu.
class TMenuBar : public TTestBarControl {
  RTL_CLASS(TMenuBar, TTestBarControl)

 public:
  using TTestBarControl::TTestBarControl;
  Integer GetOrientationKind() override { return 1; }
};

// A drop-down menu with one entry that counts its openings.
class TDropDownMenu : public TgxBarPopupMenu {
  RTL_CLASS(TDropDownMenu, TgxBarPopupMenu)

 public:
  explicit TDropDownMenu(TComponent* AOwner) : TgxBarPopupMenu(AOwner) {
    GetItemLinks()->AddItem(new TgxBarButton(AOwner));
    OnPopup = [this](TObject*) { ++Openings; };
  }
  // Where the open menu window is, in screen coordinates.
  TPoint Position() const { return TPoint{BarControl()->GetLeft(), BarControl()->GetTop()}; }
  void CloseMenu() {
    if (BarControl() != nullptr) BarControl()->Close();
    Pump();
  }
  Integer Openings = 0;
};

struct TButtonBarFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Toolbar;
  TgxBarItemLinks* ToolLinks;
  std::unique_ptr<TgxBarItemLinks> MenuLinks;
  TMenuBar* Menu;
  TDropDownMenu* DropDown;
  std::vector<TDropDownMenu*> Menus;
  std::vector<std::string> Clicks;
  std::vector<String> Sounds;

  TButtonBarFixture() {
    Form->SetBounds(100, 100, 600, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    DropDown = NewMenu();
    Toolbar = Manager->GetBars()->Add();
    ToolLinks = Toolbar->GetItemLinks();
    MenuLinks = std::make_unique<TgxBarItemLinks>(Manager);
    Menu = new TMenuBar(Form);
    SetPlaySoundHook([this](const String& Name, DWORD) { Sounds.push_back(Name); });
  }
  ~TButtonBarFixture() {
    SetPlaySoundHook(nullptr);
    for (TDropDownMenu* menu : Menus) menu->CloseMenu();
    if (IsBarControlAlive(Menu)) FreeObject(Menu);
    MenuLinks.reset();
    FreeObject(Manager);
    FreeObject(Form);
  }
  TDropDownMenu* NewMenu() {
    Menus.push_back(new TDropDownMenu(Form));
    return Menus.back();
  }
  TgxBarButton* NewButton(const char* Name, TgxBarButtonStyle Style) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Name);
    b->SetButtonStyle(Style);
    b->OnClick = [this, Name](TObject*) { Clicks.push_back(Name); };
    return b;
  }
  // Adds the buttons to the toolbar and to the menu, and shows both.
  void Show(std::vector<TgxBarButton*> Buttons) {
    for (TgxBarButton* b : Buttons) {
      ToolLinks->AddItem(b);
      MenuLinks->AddItem(b);
    }
    Toolbar->SetDockingStyle(dsTop);
    Toolbar->SetVisible(true);
    Form->Show();
    Menu->AssignItemLinks(MenuLinks.get());
    Menu->SetParent(Form);
    Menu->SetBounds(10, 100, 200, 200);
    Menu->Show();
    Menu->HandleNeeded();
    Menu->Layout();
    Pump();
  }
  TgxBarButtonControl* OnToolbar(Integer I) const {
    return static_cast<TgxBarButtonControl*>(ToolLinks->GetLink(I)->GetControl());
  }
  TgxBarButtonControl* InMenu(Integer I) const {
    return static_cast<TgxBarButtonControl*>(MenuLinks->GetLink(I)->GetControl());
  }
  // One drop-down button on the shown toolbar, its parts laid out.
  TgxBarButtonControl* ShowDropDownButton() {
    TgxBarButton* b = NewButton("split", bsDropDown);
    b->SetDropDownMenu(DropDown);
    Show({b});
    TgxBarButtonControl* c = OnToolbar(0);
    c->CalcParts();
    return c;
  }
};

}  // namespace

TEST(BarButtonControls, FaceAndArrowPartsAndWhatAClickDoes) {
  TButtonBarFixture f;
  TgxBarButton* split = f.NewButton("split", bsCheckedDropDown);
  TgxBarButton* check = f.NewButton("check", bsChecked);
  TgxBarButton* plain = f.NewButton("plain", bsDefault);
  f.Show({split, check, plain});
  TgxBarButtonControl* c = f.OnToolbar(0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetPartCount(), 2);
  EXPECT_EQ(f.OnToolbar(2)->GetPartCount(), 1);
  c->CalcParts();
  const TRect b = c->GetViewInfo()->GetBounds();
  const Integer y = (b.Top + b.Bottom) / 2;
  // The arrow is the last GetArrowWidth pixels.
  EXPECT_EQ(c->GetPartAt(TPoint{b.Right - c->GetArrowWidth(), y}), 1);
  EXPECT_EQ(c->GetPartAt(TPoint{b.Right - c->GetArrowWidth() - 1, y}), 0);
  c->MouseMove({}, b.Left + 2, y);
  EXPECT_EQ(c->GetHotPartIndex(), 0);
  c->MouseMove({}, b.Right - 2, y);
  EXPECT_EQ(c->GetHotPartIndex(), 1);

  // A mouse click on the arrow does nothing; on the face it clicks and
  // toggles Down.
  c->Click(true);
  EXPECT_TRUE(f.Clicks.empty());
  EXPECT_FALSE(split->GetDown());
  c->MouseMove({}, b.Left + 2, y);
  c->Click(true);
  EXPECT_TRUE(split->GetDown());
  c->Click(false);
  EXPECT_FALSE(split->GetDown());
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"split", "split"}));

  // The check style toggles on every click, the plain one never is down.
  for (int i = 0; i < 3; ++i) {
    f.OnToolbar(1)->ClickPart(false, false);
    f.OnToolbar(2)->ClickPart(false, false);
    EXPECT_EQ(check->GetDown(), i % 2 == 0);
    EXPECT_FALSE(plain->GetDown());
  }
}

TEST(BarButtonControls, PressedWhileTheClickRunsOnlyWhenUnclickingAndSoundOnlyInMenus) {
  TButtonBarFixture f;
  TgxBarButton* unclick = f.NewButton("a", bsDefault);
  TgxBarButton* keep = f.NewButton("b", bsDefault);
  keep->SetUnclickAfterDoing(false);
  f.Show({unclick, keep});
  std::vector<bool> pressed;
  for (TgxBarButton* b : {unclick, keep}) {
    b->OnClick = [&, b](TObject*) {
      pressed.push_back(f.OnToolbar(b == unclick ? 0 : 1)->GetPressed());
    };
  }
  f.OnToolbar(0)->ClickPart(false, false);
  f.OnToolbar(1)->ClickPart(false, false);
  EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
  EXPECT_FALSE(f.OnToolbar(0)->GetPressed());
  EXPECT_TRUE(f.Sounds.empty());

  // "MenuCommand" plays for a button clicked in a menu.
  f.InMenu(0)->ClickPart(false, false);
  EXPECT_EQ(f.Sounds, (std::vector<String>{"MenuCommand"}));
}

TEST(BarButtonControls, PaintStyleDecidesWhatShows) {
  TButtonBarFixture f;
  auto glyph = RedGlyph();
  TgxBarButton* bare = f.NewButton("bare", bsDefault);
  TgxBarButton* withGlyph = f.NewButton("glyph", bsDefault);
  withGlyph->SetGlyph(glyph.get());
  TgxBarButton* inMenu = f.NewButton("menu", bsDefault);
  inMenu->SetGlyph(glyph.get());
  inMenu->SetPaintStyle(psCaptionInMenu);
  f.Show({bare, withGlyph, inMenu});
  using VS = TgxBarViewStructure;
  // A psStandard button without glyph shows its caption on a toolbar.
  EXPECT_EQ(f.OnToolbar(0)->GetPaintStyle(), psCaption);
  EXPECT_EQ(f.OnToolbar(0)->GetViewStructure(), (VS{vsCaption}));
  EXPECT_EQ(f.OnToolbar(1)->GetViewStructure(), (VS{vsGlyph}));
  EXPECT_EQ(f.OnToolbar(2)->GetViewStructure(), (VS{vsGlyph}));
  EXPECT_EQ(f.InMenu(0)->GetPaintStyle(), psStandard);
  EXPECT_EQ(f.InMenu(1)->GetViewStructure(), (VS{vsGlyph, vsCaption}));
  EXPECT_EQ(f.InMenu(2)->GetViewStructure(), (VS{vsCaption}));
  // The link's own paint style wins.
  f.ToolLinks->GetLink(1)->SetUserPaintStyle(psCaptionGlyph);
  Pump();
  EXPECT_EQ(f.OnToolbar(1)->GetViewStructure(), (VS{vsGlyph, vsCaption}));
}

TEST(BarButtonControls, ToolbarDropDownOpensByHoverOnlyInButtonDownMode) {
  TButtonBarFixture f;
  TgxBarButton* b = f.NewButton("drop", bsDropDown);
  b->SetDropDownMenu(f.DropDown);
  f.Show({b});
  TgxBarButtonControl* c = f.OnToolbar(0);
  c->Activate(false, true);
  EXPECT_EQ(f.DropDown->Openings, 0);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingOpenControl(), nullptr);
  c->Deactivate(false);

  f.Toolbar->GetControl()->SetPressed(true);
  c->Activate(false, true);
  ASSERT_EQ(f.DropDown->Openings, 1);
  EXPECT_TRUE(c->IsDroppedDown());
  // Below the button; opened by the mouse, nothing selected in it.
  POINT p{c->GetViewInfo()->GetBounds().Left, c->GetViewInfo()->GetBounds().Bottom};
  ClientToScreen(f.Toolbar->GetControl()->GetHandle(), &p);
  EXPECT_EQ(f.DropDown->Position(), (TPoint{p.x, p.y}));
  EXPECT_EQ(f.DropDown->BarControl()->GetSelectedControl(), nullptr);
  // An open drop-down does not open again.
  c->Activate(true, true);
  EXPECT_EQ(f.DropDown->Openings, 1);
  f.DropDown->CloseMenu();
  EXPECT_FALSE(c->IsDroppedDown());

  // The keys: VK_DOWN and VK_UP on a toolbar, not VK_RIGHT.
  f.Toolbar->GetControl()->SetPressed(false);
  EXPECT_FALSE(c->IsDropDownKey(VK_RIGHT));
  EXPECT_TRUE(c->IsDropDownKey(VK_UP));
  Word key = VK_DOWN;
  c->KeyDown(key, {});
  EXPECT_TRUE(f.Toolbar->GetControl()->GetPressed());
  EXPECT_EQ(f.DropDown->Openings, 2);
  // Opened by the keyboard: its first link selected.
  ASSERT_NE(f.DropDown->BarControl(), nullptr);
  EXPECT_EQ(f.DropDown->BarControl()->GetSelectedLink(), f.DropDown->GetItemLinks()->GetLink(0));
  f.DropDown->CloseMenu();

  // Without DropDownEnabled nothing opens.
  b->SetDropDownEnabled(false);
  c->Activate(true, true);
  EXPECT_EQ(f.DropDown->Openings, 2);
}

TEST(BarButtonControls, MenuDropDownsOpenAndCloseAfterTheHoverDelay) {
  TButtonBarFixture f;
  TgxBarButton* first = f.NewButton("first", bsDropDown);
  TgxBarButton* second = f.NewButton("second", bsDropDown);
  first->SetDropDownMenu(f.DropDown);
  TDropDownMenu* other = f.NewMenu();
  second->SetDropDownMenu(other);
  f.Show({first, second});
  TgxBarButtonControl* a = f.InMenu(0);
  TgxBarButtonControl* b = f.InMenu(1);
  EXPECT_TRUE(a->IsDropDownKey(VK_RIGHT));
  EXPECT_FALSE(a->IsDropDownKey(VK_DOWN));

  // Moving to another button within the delay restarts it for that one.
  a->Activate(false, true);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingOpenControl(), a);
  a->Deactivate(false);
  b->Activate(false, true);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingOpenControl(), b);
  TgxBarButtonLikeControl::FirePendingOpen();
  EXPECT_EQ(f.DropDown->Openings, 0);
  ASSERT_EQ(other->Openings, 1);
  EXPECT_TRUE(b->IsDroppedDown());
  // Beside the button.
  POINT p{b->GetViewInfo()->GetBounds().Right, b->GetViewInfo()->GetBounds().Top};
  ClientToScreen(f.Menu->GetHandle(), &p);
  EXPECT_EQ(other->Position(), (TPoint{p.x, p.y}));

  // Leaving starts the close; coming back cancels it.
  b->Deactivate(false);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), b);
  b->Activate(false, true);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), nullptr);
  EXPECT_TRUE(b->IsDroppedDown());
  b->Deactivate(false);
  TgxBarButtonLikeControl::FirePendingClose();
  EXPECT_FALSE(b->IsActive);
  EXPECT_FALSE(b->GetDroppedDown());

  // A pending close is carried out when another drop-down opens at once.
  b->Activate(true, true);
  EXPECT_EQ(other->Openings, 2);
  b->Deactivate(false);
  a->Activate(true, false);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), nullptr);
  EXPECT_FALSE(b->GetDroppedDown());
  EXPECT_EQ(f.DropDown->Openings, 1);
  f.DropDown->CloseMenu();

  // A control that goes cancels its pending timers.
  a->Activate(false, true);
  delete f.MenuLinks->GetLink(0);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingOpenControl(), nullptr);
}

TEST(BarButtonControls, EnterClicksTheSelectedButton) {
  TButtonBarFixture f;
  TgxBarButton* b = f.NewButton("enter", bsDefault);
  f.Show({b});
  f.Menu->SetSelectedItemControl(f.InMenu(0));
  f.Menu->HandleKeyChar(VK_RETURN);
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"enter"}));
}

TEST(BarButtonControls, CaptionedSeparatorsInAMenu) {
  TButtonBarFixture f;
  auto* first = new TgxBarSeparator(f.Form);
  first->SetCaption("Group one");
  auto* later = new TgxBarSeparator(f.Form);
  later->SetCaption("Group two");
  auto* bare = new TgxBarSeparator(f.Form);
  bare->SetShowCaption(false);
  f.MenuLinks->AddItem(first);
  f.MenuLinks->AddItem(f.NewButton("b", bsDefault));
  f.MenuLinks->AddItem(later);
  f.MenuLinks->AddItem(f.NewButton("c", bsDefault));
  f.MenuLinks->AddItem(bare);
  f.MenuLinks->AddItem(f.NewButton("d", bsDefault));
  f.Show({});
  auto* s0 = dynamic_cast<TgxBarSeparatorControl*>(f.MenuLinks->GetLink(0)->GetControl());
  auto* s2 = dynamic_cast<TgxBarSeparatorControl*>(f.MenuLinks->GetLink(2)->GetControl());
  auto* s4 = dynamic_cast<TgxBarSeparatorControl*>(f.MenuLinks->GetLink(4)->GetControl());
  ASSERT_NE(s0, nullptr);
  ASSERT_NE(s2, nullptr);
  ASSERT_NE(s4, nullptr);
  EXPECT_TRUE(s0->IsFirstLink());
  EXPECT_FALSE(s2->IsFirstLink());
  // The first is one spacing taller than the text row, later ones two.
  EXPECT_EQ(s2->CalcHeight() - s0->CalcHeight(), 2);
  EXPECT_EQ(s4->CalcHeight(), f.Menu->GetGroupSeparatorSize());
  // Separators and labels take no clicks.
  EXPECT_FALSE(s0->AcceptsMouseByKind());
  EXPECT_FALSE(s0->AcceptsMouseByState());
  // Painting runs through the painter without leaving the bold font behind.
  const TFontStyles before = f.Menu->GetBarCanvas()->GetFont()->GetStyle();
  s0->PaintTo(f.Menu->GetBarCanvas(), s0->GetViewInfo()->GetBounds(), 1);
  EXPECT_EQ(f.Menu->GetBarCanvas()->GetFont()->GetStyle(), before);
  // The spacing and a lowered button's frame are the painter's sizes.
  struct TWidePainter : TgxBarStandardPainter {
    Integer GetSeparatorLineHeight() override { return 5; }
    Integer GetLoweredBorderSize() override { return 3; }
  };
  auto wide = std::make_unique<TWidePainter>();
  wide->SetBarManager(f.Manager);
  f.Menu->SetPainter(wide.get());
  EXPECT_EQ(s2->CalcHeight() - s0->CalcHeight(), 5);
  auto* button = dynamic_cast<TgxBarButton*>(f.MenuLinks->GetLink(1)->GetItem());
  const auto height = [&f] { return f.MenuLinks->GetLink(1)->GetControl()->CalcHeight(); };
  const Integer flat = height();
  // The change re-creates the controls.
  button->SetLowered(true);
  EXPECT_EQ(height() - flat, 6);
  button->SetLowered(false);
  f.Menu->SetPainter(nullptr);
}

namespace {

void SendMouse(DWORD Flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = Flags;
  SendInput(1, &input, sizeof(INPUT));
}

}  // namespace

TEST(BarButtonControls, RealPressesShowThePressedFaceAndOpenTheArrow) {
  TButtonBarFixture f;
  TgxBarButtonControl* c = f.ShowDropDownButton();
  TgxBarControl* w = f.Toolbar->GetControl();
  const TRect r = c->GetViewInfo()->GetBounds();
  auto screen = [&](Integer X, Integer Y) {
    POINT p{X, Y};
    ClientToScreen(w->GetHandle(), &p);
    return p;
  };
  const Integer y = (r.Top + r.Bottom) / 2;
  const POINT face = screen(r.Left + 3, y), arrow = screen(r.Right - 2, y), outside = screen(r.Right + 40, y);

  // Held on the face: pressed look; moved away while held: not.
  SetCursorPos(face.x, face.y);
  Pump();
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(PumpUntil([&] { return c->IsPressedLook(); }));
  EXPECT_EQ(c->GetHotPartIndex(), 0);
  SetCursorPos(outside.x, outside.y);
  EXPECT_TRUE(PumpUntil([&] { return !c->IsPressedLook(); }));
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpFor(100);
  EXPECT_TRUE(f.Clicks.empty());
  EXPECT_EQ(f.DropDown->Openings, 0);

  // A press on the arrow opens the drop-down and clicks nothing.
  TMenuCloser closer(200);
  SetCursorPos(arrow.x, arrow.y);
  Pump();
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(PumpUntil([&] { return f.DropDown->Openings == 1; }));
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpUntil([&] { return f.DropDown->BarControl() == nullptr; });
  EXPECT_TRUE(f.Clicks.empty());
}

TEST(BarButtonControls, APressOnAnOpenDropDownButton) {
  TButtonBarFixture f;
  TgxBarButtonControl* c = f.ShowDropDownButton();
  TgxBarControl* w = f.Toolbar->GetControl();
  const TRect r = c->GetViewInfo()->GetBounds();
  const Integer y = (r.Top + r.Bottom) / 2;
  auto open = [&] {
    w->EnterBar(c);
    c->EnterButtonDownMode(true);
    ASSERT_TRUE(c->IsDroppedDown());
  };
  // On the face: the bar selects the button again, its menu stays.
  open();
  c->MouseMove({}, r.Left + 2, y);
  bool handled = false;
  c->CloseUp(true, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(w->GetSelectedControl(), c);
  EXPECT_TRUE(c->IsDroppedDown());
  // On the arrow: the bar leaves, which closes the menu.
  c->MouseMove({}, r.Right - 2, y);
  c->CloseUp(true, handled);
  Pump();
  EXPECT_FALSE(c->IsDroppedDown());
  EXPECT_FALSE(w->GetActive());
  // Another control's press: the base close-up ends the button-down mode.
  w->SetPressed(true);
  c->CloseUp(false, handled);
  EXPECT_FALSE(w->GetPressed());
  EXPECT_EQ(w->GetSelectedControl(), c);
}
