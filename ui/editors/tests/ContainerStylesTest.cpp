/*
 * Checks where the styles of a container take a value from when it is not assigned in them. The
 * focused and hot styles read the normal style, the disabled one greys out, and the normal style
 * asks its controller, which may use another controller in turn. Font, edges, shadow and look and
 * feel belong to the whole box and are kept in the normal style, whichever style they are set
 * through. The rest covers the controllers' lists of users, the bundling of change reports and
 * copying. Each test first sets up a default controller, because styles without one of their own
 * attach to it.
 */
#include "uiContainerStyles.h"

#include <gtest/gtest.h>

#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiContainer.h"

using namespace editors_test;

namespace {

// A container that takes its parent's colour by default.
class TParentColorContainer : public TuiContainer {
 public:
  using TuiContainer::TuiContainer;
  bool UsesParentColorByDefault() override { return true; }
};

TEST(UiContainerStyles, UnassignedStateStylesShowTheNormalStyle) {
  TDefaultController def;
  TuiContainer c(nullptr);
  TuiContainerStyle* normal = c.Style();
  normal->SetBorderColor(clRed);
  normal->SetTextColor(clBlue);
  normal->SetColor(clYellow);
  // Nothing is assigned in these two styles, so the colours read here are those just set in the
  // normal style.
  for (TuiContainerStyle* s : {c.GetStyleFocused(), c.GetStyleHot()}) {
    EXPECT_EQ(s->GetBorderColor(), clRed);
    EXPECT_EQ(s->GetTextColor(), clBlue);
    EXPECT_EQ(s->GetColor(), clYellow);
    EXPECT_EQ(s->GetEdges(), normal->GetEdges());
  }
  // The disabled style greys out instead.
  TuiContainerStyle* disabled = c.GetStyleDisabled();
  // The red border, blue text and yellow background of the normal style do not come through; fixed
  // system colours take their place.
  EXPECT_EQ(disabled->GetBorderColor(), clBtnShadow);
  EXPECT_EQ(disabled->GetTextColor(), clBtnShadow);
  EXPECT_EQ(disabled->GetColor(), clBtnFace);

  TParentColorContainer p(nullptr);
  p.Style()->SetColor(clAqua);
  EXPECT_EQ(p.GetStyleDisabled()->GetColor(), clAqua) << "a parent-coloured container keeps its colour";
  EXPECT_EQ(p.GetStyleDisabled()->GetBorderColor(), clBtnShadow);

  // Styles without a container fall back to the button face.
  TuiStyleController controller(nullptr);
  EXPECT_EQ(controller.GetStyle()->GetColor(), clBtnFace);
  // The last resort differs by owner: the window colour for a style in a container, the button
  // face for one in a bare controller.
  EXPECT_EQ(c.Style()->GetFallbackColor(), clWindow);
}

TEST(UiContainerStyles, HotTrackRaisesTheBorderOfFocusedAndHotStyles) {
  TDefaultController def;
  struct TCase {
    // The border set in the normal style, and the one the focused and hot styles show for it under
    // hot tracking.
    TuiContainerBorderStyle Normal, Raised;
  };
  const TCase cases[] = {{cbsNone, cbsFlat},     {cbsSingle, cbsThick},         {cbsThick, cbsThick},
                         {cbsFlat, cbs3D},       {cbs3D, cbs3D},                {cbsUltraFlat, cbsUltraFlat},
                         {cbsOffice11, cbsOffice11}};
  for (const TCase& k : cases) {
    // A fresh container for each row, so no assigned value is carried over from the row before.
    TuiContainer c(nullptr);
    c.Style()->SetBorderStyle(k.Normal);
    c.Style()->SetHotTrack(true);
    EXPECT_EQ(c.GetStyleFocused()->GetBorderStyle(), k.Raised) << int(k.Normal);
    EXPECT_EQ(c.GetStyleHot()->GetBorderStyle(), k.Raised) << int(k.Normal);
    EXPECT_EQ(c.GetStyleDisabled()->GetBorderStyle(), k.Normal) << int(k.Normal);
    // The raised border is worked out when it is read and not stored, so switching hot tracking
    // off brings the normal border back.
    c.Style()->SetHotTrack(false);
    EXPECT_EQ(c.GetStyleFocused()->GetBorderStyle(), k.Normal) << int(k.Normal);
    EXPECT_EQ(c.GetStyleHot()->GetBorderStyle(), k.Normal) << int(k.Normal);
  }
  // Unassigned, the normal style's border follows its look and feel's kind.
  TuiContainer c(nullptr);
  const std::pair<TuiLookAndFeelKind, TuiContainerBorderStyle> kinds[] = {
      {lfFlat, cbsFlat}, {lfStandard, cbs3D}, {lfUltraFlat, cbsUltraFlat}, {lfOffice11, cbsOffice11}};
  for (auto [kind, border] : kinds) {
    c.Style()->GetLookAndFeel()->SetKind(kind);
    EXPECT_EQ(c.Style()->GetBorderStyle(), border);
  }
}

TEST(UiContainerStyles, BoxValuesLiveInTheNormalStyle) {
  TDefaultController def;
  TuiContainer c(nullptr);
  TFont font;
  font.SetName("Courier New");
  font.SetSize(13);
  // Set through the focused style but written to the normal one: the svFont bit turns up there and
  // not in the style it was set on.
  c.GetStyleFocused()->SetFont(&font);
  EXPECT_EQ(c.Style()->GetFont()->GetName(), "Courier New");
  EXPECT_TRUE(c.Style()->GetAssignedValues() & StyleValueBit(svFont));
  EXPECT_FALSE(c.GetStyleFocused()->GetAssignedValues() & StyleValueBit(svFont));
  EXPECT_EQ(c.GetStyleHot()->GetFont(), c.Style()->GetFont()) << "state styles share the font";

  c.GetStyleHot()->SetShadow(true);
  c.GetStyleDisabled()->SetEdges(TuiBorders{bLeft});
  EXPECT_TRUE(c.Style()->GetShadow());
  EXPECT_EQ(c.Style()->GetEdges(), TuiBorders{bLeft});
  EXPECT_EQ(c.GetStyleFocused()->GetEdges(), TuiBorders{bLeft});
  EXPECT_EQ(c.GetStyleFocused()->GetLookAndFeel(), c.Style()->GetLookAndFeel());

  // A state style never writes the values of the box.
  c.GetStyleFocused()->SetAssignedValues(StyleValueBit(svEdges) | StyleValueBit(svBorderColor));
  // The mask asked for two values, but the edges bit does not take in a state style, because that
  // value belongs to the box. The border colour is the state's own and stays. The normal style
  // keeps its edges bit from the earlier SetEdges.
  EXPECT_FALSE(c.GetStyleFocused()->IsValueStored("Edges"));
  EXPECT_TRUE(c.GetStyleFocused()->IsValueStored("BorderColor"));
  EXPECT_TRUE(c.Style()->IsValueStored("Edges"));
  EXPECT_FALSE(c.Style()->IsValueStored("Color")) << "unassigned";
  EXPECT_TRUE(c.Style()->IsFontAssignedStored());
}

TEST(UiContainerStyles, ControllersLendValuesAndRefuseCycles) {
  TDefaultController def;
  TuiContainer c(nullptr);
  // The default controller is in use but is not reported here; only GetActiveStyleController names
  // it. A caller can thus tell a chosen controller from the fallback.
  EXPECT_EQ(c.Style()->GetStyleController(), nullptr);
  EXPECT_EQ(c.Style()->GetActiveStyleController(), def.Controller);
  EXPECT_NE(std::find(def.Controller->GetStyleUsers().begin(), def.Controller->GetStyleUsers().end(), c.Style()),
            def.Controller->GetStyleUsers().end());

  auto* a = new TuiStyleController(nullptr);
  auto* b = new TuiStyleController(nullptr);
  c.Style()->SetStyleController(a);
  EXPECT_EQ(c.Style()->GetStyleController(), a);
  EXPECT_EQ(c.GetStyleFocused()->GetStyleController(), a);
  a->GetStyle()->SetBorderColor(clLime);
  // The controller has its own set of state styles, and a container's focused style reads the
  // controller's focused one, not its normal one.
  a->GetStyleFocused()->SetColor(clTeal);
  EXPECT_EQ(c.Style()->GetBorderColor(), clLime);
  EXPECT_EQ(c.GetStyleFocused()->GetColor(), clTeal) << "same state of the controller";
  // This question looks through to the controller, while the assigned bits list only what the
  // style itself holds.
  EXPECT_TRUE(c.Style()->IsStyleValueAssigned(svBorderColor));
  EXPECT_FALSE(c.Style()->GetAssignedValues() & StyleValueBit(svBorderColor));

  // a uses b; b may then not use a, nor a itself.
  a->GetStyle()->SetStyleController(b);
  // Refused without an exception: b already serves a, so the chain would run in a circle and a
  // lookup would not end. The property simply keeps its old value, nil here and b in the next
  // case.
  b->GetStyle()->SetStyleController(a);
  EXPECT_EQ(b->GetStyle()->GetStyleController(), nullptr);
  a->GetStyle()->SetStyleController(a);
  EXPECT_EQ(a->GetStyle()->GetStyleController(), b);
  // Two steps down: a has no shadow assigned and asks b, and the container asks a.
  b->GetStyle()->SetShadow(true);
  EXPECT_TRUE(c.Style()->GetShadow()) << "values come down the chain";

  // nil attaches the default controller and reads nil.
  c.Style()->SetStyleController(nullptr);
  EXPECT_EQ(c.Style()->GetStyleController(), nullptr);
  EXPECT_EQ(c.Style()->GetActiveStyleController(), def.Controller);
  EXPECT_EQ(c.Style()->GetBorderColor(), clWindowFrame);
  // The container was moved back to the default controller above, so neither of the two has it as
  // a user when freed.
  FreeObject(a);
  FreeObject(b);
}

TEST(UiContainerStyles, FreedControllersLeaveNoUserBehind) {
  TDefaultController def;
  TuiContainer c1(nullptr), c2(nullptr);
  auto* a = new TuiStyleController(nullptr);
  a->GetStyle()->GetFont()->SetName("Courier New");
  c1.Style()->SetStyleController(a);
  c2.Style()->SetStyleController(a);
  EXPECT_EQ(c1.Style()->GetFont()->GetName(), "Courier New") << "an unassigned font follows the controller";
  // One entry for each container. The focused, hot and disabled styles are not counted as users of
  // their own.
  EXPECT_EQ(a->GetStyleUsers().size(), 2u);
  // Freed while in use, on purpose: both containers must move to the default controller and drop
  // the font they had from this one.
  FreeObject(a);
  for (TuiContainer* c : {&c1, &c2}) {
    EXPECT_EQ(c->Style()->GetActiveStyleController(), def.Controller);
    EXPECT_EQ(c->Style()->GetFont()->GetName(), TFont().GetName()) << "the font went back to the default";
  }
  // The default controller itself going away leaves its users without one.
  auto* other = new TuiStyleController(nullptr);
  SetDefaultEditStyleController(other);
  TuiContainer c3(nullptr);
  EXPECT_EQ(c3.Style()->GetActiveStyleController(), other);
  FreeObject(other);
  EXPECT_EQ(DefaultEditStyleController(), nullptr);
  EXPECT_EQ(c3.Style()->GetActiveStyleController(), nullptr);
  EXPECT_EQ(c3.Style()->GetBorderColor(), clWindowFrame);
  // Makes the test's own default controller current again before the locals are destroyed.
  SetDefaultEditStyleController(def.Controller);
}

TEST(UiContainerStyles, ChangesInsideOneHoldReportOnce) {
  TDefaultController def;
  TuiContainerStyles set(nullptr, &TuiContainerStyle::CreateInstance);
  Integer reports = 0;
  set.SetChangeHandler([&](TObject*) { ++reports; });
  TuiContainerStyle* s = set.GetStyle();
  // Holds are counted, so two of them need two releases. The three changes in between come out as
  // one report at the last release.
  s->HoldChanges();
  s->HoldChanges();
  s->SetBorderColor(clRed);
  s->SetColor(clBlue);
  s->SetShadow(true);
  s->ReleaseChanges();
  EXPECT_EQ(reports, 0) << "still held";
  s->ReleaseChanges();
  EXPECT_EQ(reports, 1);
  // One release too many must not push the count below zero, or the next hold would have no
  // effect. The change to green is still reported.
  s->ReleaseChanges();  // below zero is no hold at all
  s->SetColor(clBlue);
  EXPECT_EQ(reports, 1) << "an equal assigned value changes nothing";
  s->SetColor(clGreen);
  EXPECT_EQ(reports, 2);

  // A controller's change reaches its users once each.
  TuiStyleController controller(nullptr);
  s->SetStyleController(&controller);
  // Attaching the controller may have reported a change itself, so counting starts again here.
  reports = 0;
  Integer controllerReports = 0;
  controller.OnStyleChanged = [&](TObject*) { ++controllerReports; };
  controller.GetStyle()->SetBorderColor(clMaroon);
  EXPECT_EQ(controllerReports, 1);
  EXPECT_EQ(reports, 1);
  // Detached while the controller still exists, so its destructor finds no user to move elsewhere.
  s->SetStyleController(nullptr);
}

TEST(UiContainerStyles, AssignCopiesStoredValuesAndTheController) {
  TDefaultController def;
  TuiStyleController controller(nullptr);
  TuiContainer a(nullptr), b(nullptr);
  a.Style()->SetStyleController(&controller);
  a.Style()->SetBorderStyle(cbsThick);
  a.Style()->SetTextColor(clNavy);
  // The size is changed on the font object itself; the copy must carry that over as well as values
  // set through the style.
  a.Style()->GetFont()->SetSize(15);
  b.SetStyle(a.Style());
  EXPECT_EQ(b.Style()->GetStyleController(), &controller);
  EXPECT_EQ(b.Style()->GetBorderStyle(), cbsThick);
  EXPECT_EQ(b.Style()->GetTextColor(), clNavy);
  EXPECT_EQ(b.Style()->GetFont()->GetSize(), 15);
  EXPECT_EQ(b.Style()->GetAssignedValues(), a.Style()->GetAssignedValues());
  TFont font;
  // A font is no style, so Assign throws and leaves the mismatch visible to the caller.
  EXPECT_THROW(b.Style()->Assign(&font), Exception);
  // Clears every assigned bit and also gives the container its parent's font again.
  b.Style()->ResetToDefaults();
  EXPECT_EQ(b.Style()->GetAssignedValues(), 0u);
  EXPECT_TRUE(b.GetParentFont());
  a.Style()->SetStyleController(nullptr);
  b.Style()->SetStyleController(nullptr);
}

}  // namespace
