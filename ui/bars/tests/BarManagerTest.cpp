/*
 * Checks what a bar manager does by itself: who may own it, how its setters treat bad values,
 * which painter a style leads to, how its locks defer work, and how it finds forms and other
 * managers. Apart from the MDI test, each test puts its managers on a TManagerForm, whose
 * destructor frees the form and what it owns. The manager list, the main form, the forced visual
 * styles and the message box and designer hooks outlive a single test. A test that changes one of
 * them therefore puts it back at its end, and the first test relies on starting with an empty
 * manager list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gxBarCategories.h"
#include "gxBarFlatPainter.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarPainter.h"
#include "gxBarPainterRegistry.h"
#include "gxBarStandardPainters.h"
#include "gxBarXPPainter.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "TestSeams.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiWindowUtils.h"
#include "ui/foundation/testsupport/uiTestSeams.h"

using bars_test::ForceVisualStyles;
using bars_test::TMDIFrame;

namespace {

// The class name matters here: generated item names are built from it without the leading T, as in
// TestBarButton1.
class TTestBarButton : public TgxBarItem {
  RTL_CLASS(TTestBarButton, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;
};

// A look of its own derived from Office 11, registered under no style.
class TDerivedOffice11Painter : public TgxBarOffice11Painter {
  RTL_CLASS(TDerivedOffice11Painter, TgxBarOffice11Painter)
};

// A form for the managers of one test.
struct TManagerForm {
  // Freed in the destructor together with the managers it owns, so a test frees a manager itself
  // only when it looks at what is left afterwards.
  TForm* Form = NewForm<TForm>(nullptr);
  TManagerForm() { Form->SetBounds(30, 30, 300, 200); }
  ~TManagerForm() { FreeObject(Form); }
};

// Runs F and returns the message of the EgxException it throws. Without an exception the result is
// empty, which matches none of the expected messages, so a missing error fails the comparison.
// Exceptions of other types pass through to the test framework.
String ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const EgxException& e) {
    return e.what();
  }
  return "";
}

TEST(BarManager, OwnerRulesAndTheManagerList) {
  TCustomForm* savedMain = Application->GetMainForm();
  // A null owner falls back to the main form, so there must be none for the first error to appear.
  Application->SetMainForm(nullptr);
  EXPECT_EQ(ErrorOf([] { new TgxBarManager(nullptr); }), "TgxBarManager should have TWinControl as its Owner");
  TComponent plain(nullptr);
  EXPECT_EQ(ErrorOf([&] { new TgxBarManager(&plain); }), "TgxBarManager should have TWinControl as its Owner");
  // Both constructors threw, and neither left an entry in the list.
  EXPECT_EQ(GetBarManagerCount(), 0);

  TManagerForm f;
  auto* first = new TgxBarManager(f.Form);
  EXPECT_EQ(ErrorOf([&] { new TgxBarManager(f.Form); }), "A control should contain only a single TgxBarManager");
  ASSERT_EQ(GetBarManagerCount(), 1);
  EXPECT_EQ(GetBarManager(0), first);
  // The refused second manager is no longer among the form's components either.
  EXPECT_EQ(f.Form->GetComponentCount(), 1);
  // Nil takes the main form.
  Application->SetMainForm(f.Form);
  // The message differs from the first one because the null owner now resolves to f.Form, which
  // already has a manager.
  EXPECT_EQ(ErrorOf([] { new TgxBarManager(nullptr); }), "A control should contain only a single TgxBarManager");
  // Restored before f goes out of scope, or the application would keep a freed form as its main
  // form.
  Application->SetMainForm(savedMain);
  FreeObject(first);
  EXPECT_EQ(GetBarManagerCount(), 0);
}

TEST(BarManager, DefaultsAndSetterRules) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  EXPECT_FALSE(m->AllowCallFromAnotherForm);
  EXPECT_TRUE(m->AllowReset);
  EXPECT_TRUE(m->GetAutoDockColor());
  EXPECT_TRUE(m->GetScaled());
  EXPECT_EQ(m->GetButtonArrowWidth(), 11);
  EXPECT_EQ(m->GetLargeButtonArrowWidth(), 13);
  EXPECT_TRUE(m->CanCustomize);
  ASSERT_EQ(m->GetCategories()->GetCount(), 1);
  EXPECT_EQ(m->GetCategories()->Get(0), "Default");
  EXPECT_TRUE(m->GetHideFloatingBarsWhenInactive());
  EXPECT_EQ(m->GetMenuAnimations(), maNone);
  EXPECT_TRUE(m->GetMenusShowRecentItemsFirst());
  EXPECT_EQ(m->GetMostRecentItemsPercents(), 95);
  EXPECT_EQ(m->GetMostRecentlyUsedUseCount(), 20);
  EXPECT_TRUE(m->GetShowFullMenusAfterDelay());
  EXPECT_TRUE(m->GetShowHint());
  EXPECT_TRUE(m->ShowHintForDisabledItems);
  EXPECT_FALSE(m->GetShowShortCutInHint());
  EXPECT_EQ(m->GetStyle(), bmsEnhanced);
  EXPECT_TRUE(m->UseF10ForMenu);
  EXPECT_TRUE(m->GetUseSystemFont());
  EXPECT_EQ(m->GetWaitForDockingTime(), 21);
  EXPECT_NE(m->DefaultPainter(), nullptr);
  // The font is the system menu font.
  NONCLIENTMETRICSA metrics{};
  // Windows reads the structure's size from this field, so it has to be set before the call.
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  EXPECT_EQ(m->GetFont()->GetName(), metrics.lfMenuFont.lfFaceName);
  EXPECT_EQ(m->GetFont()->GetHeight(), metrics.lfMenuFont.lfHeight);
  // A font of one's own ends the system font.
  m->GetFont()->SetName("Courier New");
  EXPECT_FALSE(m->GetUseSystemFont());
  // Turning the flag back on also reloads the system menu font over Courier New.
  m->SetUseSystemFont(true);
  EXPECT_EQ(m->GetFont()->GetName(), metrics.lfMenuFont.lfFaceName);

  // A value that is too small is ignored, not raised to the minimum: 1 leaves the 11 in place. For
  // the large arrow 1 is refused too, but 2 is taken.
  m->SetButtonArrowWidth(1);
  EXPECT_EQ(m->GetButtonArrowWidth(), 11);
  m->SetLargeButtonArrowWidth(1);
  EXPECT_EQ(m->GetLargeButtonArrowWidth(), 13);
  m->SetLargeButtonArrowWidth(2);
  EXPECT_EQ(m->GetLargeButtonArrowWidth(), 2);
  m->SetWaitForDockingTime(-1);
  EXPECT_EQ(m->GetWaitForDockingTime(), 21);
  // The percentage is capped at 100, and the use count follows from it. The rows fit 100 / (100 -
  // percent): 95 gives 100 / 5 = 20, 99 gives 100 / 1 = 100 and 0 gives 1. At 100 that division
  // has no result, and the count is 0.
  const struct {
    Integer Percents, Stored, Threshold;
  } recent[] = {{200, 100, 0}, {95, 95, 20}, {90, 90, 10}, {0, 0, 1}, {50, 50, 2}, {99, 99, 100}};
  for (const auto& r : recent) {
    m->SetMostRecentItemsPercents(r.Percents);
    EXPECT_EQ(m->GetMostRecentItemsPercents(), r.Stored);
    EXPECT_EQ(m->GetMostRecentlyUsedUseCount(), r.Threshold) << r.Percents;
  }
  // A path gets a backslash at each end where one is missing, and an empty path stays empty
  // instead of becoming a lone backslash.
  m->SetRegistryPath("Software\\X");
  EXPECT_EQ(m->GetRegistryPath(), "\\Software\\X\\");
  m->SetRegistryPath("\\Y\\");
  EXPECT_EQ(m->GetRegistryPath(), "\\Y\\");
  m->SetRegistryPath("");
  EXPECT_EQ(m->GetRegistryPath(), "");

  // While the automatic dock colour is on, the manager reports the form's colour and has nothing
  // to store. Setting a colour explicitly turns the automatic one off and makes the value stored.
  f.Form->SetColor(clTeal);
  EXPECT_EQ(m->GetDockColor(), clTeal);
  EXPECT_FALSE(m->IsDockColorStored());
  m->SetDockColor(clRed);
  EXPECT_FALSE(m->GetAutoDockColor());
  EXPECT_TRUE(m->IsDockColorStored());
  EXPECT_EQ(m->GetDockColor(), clRed);
}

TEST(BarManager, PaintStyleAndPainterOverStylesThemesAndLookAndFeel) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  // Each row gives the inputs, then the expected paint style number, painter class and whether
  // recent items can be shown. bmsXP needs themes and falls back to the enhanced painter without
  // them. bmsUseLookAndFeel with the native flag takes XP under themes, and otherwise goes by the
  // kind. Recent items are off only in the rows that end at the standard painter.
  const struct {
    TgxBarManagerStyle Style;
    bool Themes;
    TuiLookAndFeelKind Kind;
    bool Native;
    Integer PaintStyle;
    const TMetaClass* Painter;
    bool Recent;
  } rows[] = {
      {bmsStandard, true, lfFlat, false, 0, TgxBarStandardPainter::StaticClass(), false},
      {bmsEnhanced, false, lfFlat, false, 1, TgxBarEnhancedPainter::StaticClass(), true},
      {bmsFlat, false, lfFlat, false, 2, TgxBarFlatPainter::StaticClass(), true},
      {bmsXP, true, lfFlat, false, 3, TgxBarXPPainter::StaticClass(), true},
      {bmsXP, false, lfFlat, false, 1, TgxBarEnhancedPainter::StaticClass(), true},
      {bmsOffice11, false, lfFlat, false, 4, TgxBarOffice11Painter::StaticClass(), true},
      {bmsUseLookAndFeel, true, lfStandard, true, 3, TgxBarXPPainter::StaticClass(), true},
      {bmsUseLookAndFeel, false, lfStandard, true, 0, TgxBarStandardPainter::StaticClass(), false},
      {bmsUseLookAndFeel, false, lfFlat, false, 1, TgxBarEnhancedPainter::StaticClass(), true},
      {bmsUseLookAndFeel, false, lfUltraFlat, false, 2, TgxBarFlatPainter::StaticClass(), true},
      {bmsUseLookAndFeel, false, lfOffice11, false, 4, TgxBarOffice11Painter::StaticClass(), true},
  };
  for (const auto& r : rows) {
    ForceVisualStyles(r.Themes);
    m->GetLookAndFeel()->SetKind(r.Kind);
    m->GetLookAndFeel()->SetNativeStyle(r.Native);
    // The detour makes the next SetStyle a change even where neighbouring rows share a style, as
    // the bmsXP and the bmsUseLookAndFeel rows do. Only for the first row are the two calls the
    // same.
    m->SetStyle(bmsStandard);
    m->SetStyle(r.Style);
    m->StyleChanged();
    // The pointer difference is the row's index, printed when a check fails.
    EXPECT_EQ(m->GetPaintStyle(), r.PaintStyle) << &r - rows;
    EXPECT_EQ(PainterClassOf(m->DefaultPainter()), r.Painter) << &r - rows;
    EXPECT_EQ(m->CanShowRecentItems(), r.Recent) << &r - rows;
  }
  ForceVisualStyles(std::nullopt);
  // Numbers beyond the 0 to 4 used in the table give the standard painter.
  EXPECT_EQ(GetPainterClassOfPaintStyle(5), TgxBarStandardPainter::StaticClass());
  EXPECT_EQ(GetPainterClassOfPaintStyle(9), TgxBarStandardPainter::StaticClass());
  // The customization form's family is that of the nearest registered class:
  // Office 11 derives from flat.
  const std::pair<const TMetaClass*, TgxBarCustomizationLook> looks[] = {
      {nullptr, bclStandard},
      {TgxBarEnhancedPainter::StaticClass(), bclStandard},
      {TgxBarFlatPainter::StaticClass(), bclFlat},
      {TgxBarXPPainter::StaticClass(), bclXP},
      {TgxBarOffice11Painter::StaticClass(), bclOffice11},
      {TDerivedOffice11Painter::StaticClass(), bclOffice11},
  };
  for (const auto& [painter, look] : looks)
    EXPECT_EQ(GetCustomizationLookOfPainterClass(painter), look) << (painter ? painter->ClassName().c_str() : "nil");

  // Paint style given to a look-and-feel: 2..4 as painter styles, else 0.
  TuiLookAndFeel target(nullptr);
  ForceVisualStyles(false);
  // The names do not line up: paint style 2, reached through bmsFlat, corresponds to lfUltraFlat,
  // while lfFlat belongs to the enhanced painter, as in the table above.
  m->SetStyle(bmsFlat);
  m->AssignPaintStyleTo(&target);
  EXPECT_EQ(target.GetKind(), lfUltraFlat);
  m->SetStyle(bmsOffice11);
  m->AssignPaintStyleTo(&target);
  EXPECT_EQ(target.GetKind(), lfOffice11);
  // The target still holds lfOffice11 from the step before, so lfFlat shows that the fallback
  // writes a kind and does not just leave the target alone.
  m->SetStyle(bmsStandard);
  m->AssignPaintStyleTo(&target);
  EXPECT_EQ(target.GetKind(), lfFlat);
  EXPECT_FALSE(target.GetNativeStyle());
  ForceVisualStyles(std::nullopt);
}

TEST(BarManager, FlatToolbarColoursFollowTheSystemColours) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  // Makes the manager work out its colours from the current system colours before they are
  // compared.
  m->SysColorChanged();
  // Rounds a colour to one the screen can show, since the manager's colours are expected to be
  // rounded the same way. Without it the comparison could fail on a display with a limited
  // palette.
  auto nearest = [](COLORREF c) {
    HDC dc = GetDC(nullptr);
    const COLORREF n = GetNearestColor(dc, c);
    ReleaseDC(nullptr, dc);
    return static_cast<TColor>(n);
  };
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE);
  // The border is the button shadow at eight tenths per channel in integer arithmetic: 160 becomes
  // 1280 / 10 = 128.
  EXPECT_EQ(m->GetFlatToolbarsBorderColor(),
            nearest(RGB(GetRValue(shadow) * 8 / 10, GetGValue(shadow) * 8 / 10, GetBValue(shadow) * 8 / 10)));
  // Moves a channel 16 percent of the way to white, rounding down: 192 becomes 192 + 63 * 16 / 100
  // = 202, and 255 stays 255.
  auto up = [](int c) { return c + (255 - c) * 16 / 100; };
  EXPECT_EQ(m->GetFlatToolbarsColor(), nearest(RGB(up(GetRValue(face)), up(GetGValue(face)), up(GetBValue(face)))));
  EXPECT_EQ(m->GetFlatToolbarsDownedColor(), nearest(ColorToRGB(BlendSystemLightColor(11, 9, 73))));
  EXPECT_EQ(m->GetFlatToolbarsDownedSelColor(), nearest(ColorToRGB(BlendSystemLightColor(14, 44, 40))));
  EXPECT_EQ(m->GetFlatToolbarsSelColor(), nearest(ColorToRGB(BlendSystemLightColor(-2, 30, 72))));
  EXPECT_NE(m->GetFlatToolbarsBrush(4), nullptr);
}

TEST(BarManager, UpdateLockRunsThePassOnceAtTheOutermostEnd) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  Integer passes = 0;
  m->OnUpdateBarsRebuild = [&](TgxBarManager*) { ++passes; };
  m->BeginUpdate();
  m->BeginUpdate();
  // The inner end only lowers the count from two to one, so no pass runs yet.
  m->EndUpdate();
  EXPECT_EQ(passes, 0);
  EXPECT_TRUE(m->IsUpdateLocked());
  m->EndUpdate();
  EXPECT_EQ(passes, 1);
  // Unlocking alone only brings redraw back.
  m->LockUpdate(true);
  m->UnlockUpdate(true);
  EXPECT_EQ(passes, 1);
  // A failing pass still leaves the lock open.
  m->OnUpdateBarsRebuild = [&](TgxBarManager*) { throw std::runtime_error("bar"); };
  m->BeginUpdate();
  EXPECT_THROW(m->EndUpdate(), std::runtime_error);
  // The exception reaches the caller, yet the count is back at zero. If it stayed up, later
  // updates of this manager would never reach their outermost end.
  EXPECT_EQ(m->GetLockUpdateCount(), 0);
  // Never while destroying.
  passes = 0;
  m->OnUpdateBarsRebuild = [&](TgxBarManager*) { ++passes; };
  // Left open on purpose: the manager is destroyed with a lock still held, and its teardown must
  // not start a pass.
  m->BeginUpdate();
  FreeObject(m);
  EXPECT_EQ(passes, 0);
}

TEST(BarManager, DesignerNoticesWaitForTheLock) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  Integer notices = 0;
  SetDesignerModifiedHook([&](TComponent*) { ++notices; });
  m->SetDesigning(true);
  m->LockDesignerModified(true);
  // Two notices under the lock are remembered as one pending notice.
  m->DesignerModified();
  m->DesignerModified();
  EXPECT_EQ(notices, 0);
  // The second argument decides what happens to the pending notice: true delivers it here, and the
  // false further down drops it.
  m->LockDesignerModified(false, true);
  EXPECT_EQ(notices, 1);
  m->LockDesignerModified(true);
  m->DesignerModified();
  m->LockDesignerModified(false, false);
  EXPECT_EQ(notices, 1);
  // Outside design time the hook is not called at all, so the count stays at 1.
  m->SetDesigning(false);
  m->DesignerModified();
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(m->GetModified());
  SetDesignerModifiedHook(nullptr);
}

// Adds a suffix instead of a number, so a name that came from the designer can be told from one
// the manager counted out.
struct TTestDesigner : IgxBarDesigner {
  String UniqueName(const String& BaseName) override { return BaseName + "_designed"; }
};

TEST(BarManager, UniqueNamesAndDesignTimeRename) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  auto* a = new TTestBarButton(f.Form);
  // The button was given only the form, and finds the manager through that owner.
  EXPECT_EQ(a->GetBarManager(), m);
  EXPECT_EQ(m->GetUniqueItemName(TTestBarButton::StaticClass()), "TestBarButton1");
  // The lower-case name still occupies TestBarButton1, because names are compared without regard
  // to case, so the next free number is 2.
  a->SetName("testbarbutton1");
  EXPECT_EQ(m->GetUniqueItemName(TTestBarButton::StaticClass()), "TestBarButton2");
  EXPECT_EQ(m->GetItemByName("TESTBARBUTTON1"), a);
  // An index past the end gives null instead of an error.
  EXPECT_EQ(m->GetItem(5), nullptr);
  // The manager asks these two callbacks whether a candidate is taken and counts up from 1. With
  // gxBar1 taken the result is gxBar2, and with Custom 1 and Custom 2 taken it is Custom 3. The
  // base text is used as given, so the space has to be part of it.
  m->IsBarNameTaken = [](const String& N) { return N == "gxBar1"; };
  m->IsBarCaptionTaken = [](const String& C) { return C == "Custom 1" || C == "Custom 2"; };
  EXPECT_EQ(m->GetUniqueBarName("gxBar"), "gxBar2");
  EXPECT_EQ(m->GetUniqueBarCaption("Custom "), "Custom 3");

  m->SetName("gxBarManager1");
  auto* button = new TTestBarButton(f.Form);
  // At design time a new manager name replaces the old one where an item's name starts with it:
  // gxBarManager1Button becomes MainButton. The item called gxBar lacks the full prefix and keeps
  // its name.
  button->SetName("gxBarManager1Button");
  auto* shortOne = new TTestBarButton(f.Form);
  shortOne->SetName("gxBar");
  auto* clash = new TTestBarButton(f.Form);
  clash->SetName("gxBarManager1Other");
  auto* taken = new TTestBarButton(f.Form);
  // Occupies the name that gxBarManager1Other would get from the rename.
  taken->SetName("MainOther");
  TTestDesigner designer;
  m->SetDesigner(&designer);
  m->SetDesigning(true);
  // With a designer attached at design time, its answer replaces the manager's own numbering.
  EXPECT_EQ(m->GetUniqueItemName(TTestBarButton::StaticClass()), "TestBarButton_designed");
  m->SetName("Main");
  EXPECT_EQ(button->GetName(), "MainButton");
  EXPECT_EQ(shortOne->GetName(), "gxBar");
  EXPECT_EQ(clash->GetName(), "gxBarManager1Other");  // the conflict is swallowed
  m->SetDesigning(false);
  m->SetDesigner(nullptr);
  // The manager takes its items with it.
  FreeObject(m);
  // The form owned the five buttons as well, so a count of zero shows that the manager freed them
  // and not just itself.
  EXPECT_EQ(f.Form->GetComponentCount(), 0);
}

TEST(BarManager, FormWalksAndTheNextManager) {
  TManagerForm f1, f2;
  auto* panelA = new TPanel(f1.Form);
  panelA->SetParent(f1.Form);
  auto* panelB = new TPanel(f1.Form);
  panelB->SetParent(f1.Form);
  auto* inner = new TPanel(panelB);
  inner->SetParent(panelB);
  // One form can carry two managers when different controls own them. The managers are created in
  // the order ma, other, mb, with the one on the second form in between, so a walk that ignored
  // forms would be caught.
  auto* ma = new TgxBarManager(panelA);
  auto* other = new TgxBarManager(f2.Form);
  auto* mb = new TgxBarManager(inner);
  // The lookups by window below need existing handles.
  f1.Form->HandleNeeded();
  f2.Form->HandleNeeded();
  EXPECT_EQ(mb->MainForm(), f1.Form);
  EXPECT_EQ(mb->MainOrMDIChildForm(), f1.Form);
  EXPECT_EQ(mb->AnyForm(), f1.Form);
  EXPECT_FALSE(mb->OwnerFormIsMDIChild(true));
  EXPECT_FALSE(mb->OwnerFormIsMDIChild(false));
  EXPECT_EQ(mb->ParentBarManager(), nullptr);
  EXPECT_EQ(GetNextManager(ma, true), mb);
  EXPECT_EQ(GetNextManager(mb, true), ma);  // wraps past the other form's
  // With two managers on the form, walking backwards from ma wraps round to mb as well.
  EXPECT_EQ(GetNextManager(ma, false), mb);
  // The only manager of its form is its own successor, not null.
  EXPECT_EQ(GetNextManager(other, true), other);
  EXPECT_EQ(FindBarManagerFor(inner), mb);
  EXPECT_EQ(FindBarManagerByWindow(panelA->GetHandle()), ma);
  EXPECT_TRUE(IsWindowInOwner(ma, panelA->GetHandle()));
  // panelB is a sibling of panelA on the same form, so sharing a form is not enough.
  EXPECT_FALSE(IsWindowInOwner(ma, panelB->GetHandle()));
  EXPECT_EQ(GetFormOfComponent(inner), f1.Form);
}

TEST(BarManager, FormWalksOnAnMDIParentWithAMaximizedChild) {
  TMDIFrame mdi(10, 10, 600, 450);
  TForm* frame = mdi.Frame();
  auto* frameManager = new TgxBarManager(frame);
  TForm* child = mdi.AddChild();
  auto* panel = new TPanel(child);
  panel->SetParent(child);
  auto* childManager = new TgxBarManager(panel);
  TForm* other = mdi.AddChild();
  auto* otherManager = new TgxBarManager(other);
  // The child added last would otherwise be the active one. The message goes to the frame's client
  // window and names the child to activate, and the walk between managers depends on which child
  // is active.
  SendMessageA(frame->GetClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->GetHandle()), 0);
  child->SetWindowState(wsMaximized);
  ASSERT_EQ(child->GetWindowState(), wsMaximized);

  // The searches stop at different levels: MainForm goes up to the frame, while the other two stop
  // at the child form.
  EXPECT_EQ(childManager->MainForm(), frame);
  EXPECT_EQ(childManager->MainOrMDIChildForm(), child);
  EXPECT_EQ(childManager->AnyForm(), child);
  // childManager sits on a panel inside its child form and is accepted only when the argument is
  // true. otherManager is owned by its child form directly and is accepted with false as well.
  EXPECT_TRUE(childManager->OwnerFormIsMDIChild(true));
  EXPECT_FALSE(childManager->OwnerFormIsMDIChild(false));
  EXPECT_TRUE(otherManager->OwnerFormIsMDIChild(false));
  EXPECT_EQ(frameManager->MainOrMDIChildForm(), frame);
  EXPECT_EQ(childManager->ParentBarManager(), frameManager);
  // The inactive child's manager is passed over.
  EXPECT_EQ(GetNextManager(frameManager, true), childManager);
  EXPECT_EQ(GetNextManager(childManager, true), frameManager);
  EXPECT_EQ(GetNextManager(childManager, false), frameManager);
}

// A manager asks the services it was handed, from its making on; one handed
// none asks those in force at each call, a stand-in made after it too.
TEST(BarManager, AsksTheServicesItWasHanded) {
  // Counts its calls. Made shows that the manager asks for its input services while it is being
  // constructed, and the base class still builds them, so the manager works as usual.
  struct TOwnServices : TgxBarServices {
    Integer Made = 0;
    Integer Asked = 0;
    std::unique_ptr<TgxBarInputServices> CreateInputServices(TgxBarManager* Manager) override {
      ++Made;
      return TgxBarServices::CreateInputServices(Manager);
    }
    bool CustomizingFormExists() override {
      ++Asked;
      return true;
    }
  } own;
  // Declared after own, so the forms and the manager that refers to own are destroyed first.
  TManagerForm f, g;
  auto* handed = new TgxBarManager(f.Form, &own);
  auto* plain = new TgxBarManager(g.Form);
  EXPECT_EQ(own.Made, 1);
  EXPECT_EQ(&handed->Services(), &own);
  EXPECT_EQ(&BarServicesOf(handed), &own);
  // Without a manager the services in force are used.
  EXPECT_EQ(&BarServicesOf(nullptr), &BarServices());

  // Answers false where own answers true, so each result below also tells which services were
  // asked.
  struct TStandIn : TBarServicesStandIn {
    Integer Asked = 0;
    bool CustomizingFormExists() override {
      ++Asked;
      return false;
    }
  } standIn;
  EXPECT_FALSE(plain->IsCustomizingFormOpen());
  EXPECT_TRUE(handed->IsCustomizingFormOpen());
  // One call each: neither manager consulted the other's services.
  EXPECT_EQ(standIn.Asked, 1);
  EXPECT_EQ(own.Asked, 1);
}

TEST(BarManager, ResetUsageDataAsksFirst) {
  TManagerForm f;
  auto* m = new TgxBarManager(f.Form);
  Integer resets = 0;
  // The reset runs inside an update lock, so the changes a handler makes are not followed by a
  // rebuild each time.
  m->OnResetUsageData = [&](TgxBarManager* Sender) {
    EXPECT_TRUE(Sender->IsUpdateLocked());
    ++resets;
  };
  String text;
  UINT flags = 0;
  Integer answer = IDNO;
  SetMessageBoxHook([&](const String& T, const String&, UINT F) {
    text = T;
    flags = F;
    return answer;
  });
  m->ResetUsageDataWithConfirmation();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(text,
            "This will delete the record of the commands you've used in this application and restore the default set "
            "of visible commands to the menus and toolbars. It will not undo any explicit customizations.   Are you "
            "sure you want to proceed?");
  // The second button is the default, so pressing Enter at once means No and keeps the usage data.
  EXPECT_EQ(flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  answer = IDYES;
  m->ResetUsageDataWithConfirmation();
  EXPECT_EQ(resets, 1);
  SetMessageBoxHook(nullptr);
}

TEST(BarManager, ReadFromTheLoadingBracketItCanReset) {
  TManagerForm f;
  // The manager is created while its form is loading, which makes it count as read from a form. It
  // cannot reset until the bracket closes and its read count reaches 1.
  f.Form->BeginLoading();
  auto* m = new TgxBarManager(f.Form);
  EXPECT_FALSE(m->CanReset());
  f.Form->EndLoading();
  EXPECT_EQ(m->GetReadStateCount(), 1);
  EXPECT_TRUE(m->CanReset());
  // Having been read is not enough: AllowReset can still forbid the reset.
  m->AllowReset = false;
  EXPECT_FALSE(m->CanReset());
  // Built in code after loading, so it was never read and has no state to go back to. It is owned
  // by a panel because the form already has its one manager.
  auto* built = new TgxBarManager(new TPanel(f.Form));
  EXPECT_FALSE(built->CanReset());
}

}  // namespace
