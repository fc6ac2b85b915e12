// The check box's values, states, events, layout and painting; windowless
// except where a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ActnList.h"
#include "Bitmap.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiGeometry.h"
#include "uiCheckBox.h"
#include "uiCheckBoxFilterHelper.h"
#include "uiCheckBoxViewInfo.h"
#include "uiComboBox.h"
#include "uiEditUnit.h"
#include "uiEditUtils.h"
#include "uiFilterControlUtils.h"

using namespace editors_test;

namespace {

// A check box whose events are written down in order.
struct TBox {
  std::unique_ptr<TuiCheckBox> Box{new TuiCheckBox(nullptr)};
  std::vector<std::string> Events;

  // The handlers capture this, so a TBox has to stay at the address where it was built. Box and
  // properties write into one list, which lets a test compare the order of events raised by two
  // different objects.
  TBox() {
    Box->OnClick = [this](TObject*) { Events.push_back("click"); };
    Props()->OnChange = [this](TObject*) { Events.push_back("change"); };
    Props()->OnEditValueChanged = [this](TObject*) { Events.push_back("value"); };
  }
  TuiCheckBoxProperties* Props() const { return Box->Properties(); }
  TuiCustomCheckBoxViewInfo* Info() const { return Box->CheckBoxViewInfo(); }
};

using TEvents = std::vector<std::string>;

TEST(CheckBoxTest, RegisteredWithItsFilterHelper) {
  TuiRegisteredClasses* registry = GetEditPropertiesRegistry();
  const Integer index = registry->IndexOfClass(TuiCheckBoxProperties::StaticClass());
  ASSERT_GE(index, 0);
  EXPECT_EQ(registry->GetDescription(index), "CheckBox|Represents a check box control that allows selecting an option");
  const TuiCustomFilterEditHelper* helper = GetFilterEditsRegistry()->FindHelper(TuiCheckBoxProperties::StaticClass());
  ASSERT_NE(helper, nullptr);
  // A helper being found is not enough: the cast gives null unless the object is a
  // TuiFilterCheckBoxHelper or derives from it.
  EXPECT_NE(dynamic_cast<const TuiFilterCheckBoxHelper*>(helper), nullptr);
  EXPECT_TRUE(helper->FilterByDisplayText());
  TuiFilterOperators expected;
  // The two sets are compared whole, so an operator too many fails just as a missing one does.
  for (int op : {1, 2, 9, 10}) expected.set(static_cast<size_t>(op));
  EXPECT_EQ(helper->SupportedOperators(nullptr, nullptr, false), expected);
}

// Names are compared in the order the registry lists them, which has to be alphabetical.
// Registering another editor or dropping one changes the result, so this list has to be updated
// with it.
TEST(CheckBoxTest, RegistryListsTheSixEditorsByName) {
  TuiRegisteredClasses* registry = GetEditPropertiesRegistry();
  std::vector<String> names;
  for (Integer i = 0; i < registry->GetCount(); ++i) {
    const String d = registry->GetDescription(i);
    // The description holds the name, a bar and the explanation; cutting at the bar turns
    // "CheckBox|Represents..." into "CheckBox".
    names.push_back(d.substr(0, d.find('|')));
  }
  EXPECT_EQ(names, (std::vector<String>{"CheckBox", "ComboBox", "Label", "MaskEdit", "PopupEdit", "TextEdit"}));
}

TEST(CheckBoxTest, NewBoxDefaults) {
  TBox b;
  EXPECT_EQ(b.Box->GetWidth(), 121);
  EXPECT_FALSE(b.Box->GetControlStyle().Contains(csDoubleClicks));
  // The edit value and the state are checked separately: the state is worked out from the value,
  // and here false has to give cbsUnchecked.
  EXPECT_TRUE(StrictlyEqualVariants(b.Box->GetEditValue(), TVariant(false)));
  EXPECT_EQ(b.Box->GetState(), cbsUnchecked);
  EXPECT_EQ(b.Props()->GetGlyphCount(), 6);
  EXPECT_EQ(b.Props()->GetNullStyle(), nssGrayedChecked);
  EXPECT_TRUE(b.Props()->GetValueGrayed().IsNull());
  // With the defaults untouched nothing may ask to be stored; a single true among the four fails
  // the expression.
  EXPECT_FALSE(b.Props()->IsValueCheckedStored() || b.Props()->IsValueGrayedStored() ||
               b.Props()->IsValueUncheckedStored() || b.Props()->IsDisplayCheckedStored());
  std::wstring text;
  b.Props()->GetDisplayTextOf(TVariant(true), text);
  EXPECT_EQ(text, L"True");
  b.Props()->GetDisplayTextOf(TVariant(false), text);
  EXPECT_EQ(text, L"False");
  // The variable still holds "False" from the call before, so Null has to empty the text and not
  // merely leave it alone.
  b.Props()->GetDisplayTextOf(TVariant::Null(), text);
  EXPECT_EQ(text, L"");
}

// Without AllowGrayed the grayed state can still be set by code. A toggle then leads out of it to
// checked, and further toggles alternate between checked and unchecked without coming back to
// grayed.
TEST(CheckBoxTest, ClicksCycleThroughTheStates) {
  struct TCase {
    bool AllowGrayed;
    TuiCheckBoxState Start;
    std::vector<TuiCheckBoxState> Steps;
  };
  const TCase cases[] = {
      {true, cbsUnchecked, {cbsGrayed, cbsChecked, cbsUnchecked}},
      {false, cbsUnchecked, {cbsChecked, cbsUnchecked, cbsChecked}},
      {false, cbsGrayed, {cbsChecked, cbsUnchecked}},
  };
  for (const TCase& c : cases) {
    // A fresh box for each case keeps the state and properties of the previous case out of the
    // next one.
    TBox b;
    b.Props()->SetAllowGrayed(c.AllowGrayed);
    b.Box->SetState(c.Start);
    for (TuiCheckBoxState expected : c.Steps) {
      b.Box->Toggle();
      EXPECT_EQ(b.Box->GetState(), expected) << c.AllowGrayed << " from " << int(c.Start);
    }
  }
}

// One box goes through the cases in turn, so a value also has to replace what the previous one
// left. The empty variant at the end, for example, follows a checked box and must turn it grayed
// by itself.
TEST(CheckBoxTest, ValuesMapToStates) {
  TBox b;
  struct TCase {
    TVariant Value;
    TuiCheckBoxState State;
    // Accepted is a different question from State. The string "True" checks the box but is not
    // accepted as a display value, and the integer 1 shows as grayed and is refused, whereas Null
    // is grayed and accepted.
    bool Accepted;
  };
  const TCase cases[] = {
      {TVariant::Null(), cbsGrayed, true},  {TVariant(int32_t(1)), cbsGrayed, false},
      {TVariant(int32_t(2)), cbsGrayed, false}, {TVariant(true), cbsChecked, true},
      {TVariant(false), cbsUnchecked, true},    {TVariant("True"), cbsChecked, false},
      {TVariant(), cbsGrayed, false},
  };
  for (const TCase& c : cases) {
    b.Box->SetEditValue(c.Value);
    EXPECT_EQ(b.Box->GetState(), c.State) << VarToStr(c.Value);
    EXPECT_EQ(b.Box->GetChecked(), c.State == cbsChecked);
    EXPECT_EQ(b.Props()->AcceptsDisplayValue(c.Value, false), c.Accepted) << VarToStr(c.Value);
    // The view info keeps a state of its own. No layout is calculated in this test, so setting the
    // value must be enough to bring it up to date.
    EXPECT_EQ(b.Info()->BoxState, c.State);
  }
}

TEST(CheckBoxTest, DuplicateOrNullValuesAreRefusedUnlessLoading) {
  TBox b;
  TuiCheckBoxProperties* p = b.Props();
  // The starting values are true, false and Null for checked, unchecked and grayed. The single
  // writes below would give two states the same value or make the checked value Null, and each has
  // to leave the old value in place.
  p->SetValueChecked(TVariant(false));  // the unchecked value
  p->SetValueChecked(TVariant::Null());
  p->SetValueUnchecked(TVariant(true));
  p->SetValueGrayed(TVariant(true));
  // SetValues takes the checked, grayed and unchecked values in that order and refuses them as a
  // group: "n" would be fine for unchecked, yet the unchecked value has to remain false because
  // the other two are equal.
  p->SetValues(TVariant("y"), TVariant("y"), TVariant("n"));
  p->SetValues(TVariant::Null(), TVariant("?"), TVariant("n"));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueChecked(), TVariant(true)));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueUnchecked(), TVariant(false)));
  EXPECT_TRUE(p->GetValueGrayed().IsNull());

  p->SetValueChecked(TVariant("Y"));
  // A grayed value other than Null is allowed as long as it differs from the other two, and it
  // then has to be stored.
  p->SetValueGrayed(TVariant(int32_t(2)));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueChecked(), TVariant("Y")));
  EXPECT_TRUE(p->IsValueCheckedStored());
  EXPECT_TRUE(p->IsValueGrayedStored());
  // Null is valid in the grayed place. The three values are replaced together, so "a" and "b" need
  // only differ from each other and not from the "Y" and false they displace.
  p->SetValues(TVariant("a"), TVariant::Null(), TVariant("b"));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueUnchecked(), TVariant("b")));

  // A stream is read without the checks.
  b.Box->BeginLoading();
  // "b" is the unchecked value at this point, so outside loading this write would be refused.
  // Values set one at a time can pass through such a clash: a checked value of false, written
  // before unchecked has changed, would equal the default.
  p->SetValueChecked(TVariant("b"));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueChecked(), TVariant("b")));
  p->SetValues(TVariant("x"), TVariant("x"), TVariant("x"));
  EXPECT_TRUE(StrictlyEqualVariants(p->GetValueGrayed(), TVariant("x")));
  b.Box->EndLoading();
}

// The order depends on who makes the change. A toggle reports click and change before the edit
// value event, while a write to the state reports the value first.
TEST(CheckBoxTest, UserToggleAndCodeWriteRaiseTheirEventsInOrder) {
  TBox b;
  b.Box->Toggle();
  EXPECT_EQ(b.Events, (TEvents{"click", "change", "value"}));
  b.Events.clear();
  b.Box->SetState(cbsUnchecked);
  EXPECT_EQ(b.Events, (TEvents{"value", "click", "change"}));
  b.Events.clear();
  // Writing the state the box already has must not raise a second round of events.
  b.Box->SetState(cbsUnchecked);  // unchanged
  EXPECT_TRUE(b.Events.empty());
}

TEST(CheckBoxTest, RefusedEditingLeavesTheState) {
  TBox b;
  // The handler vetoes the edit through its reference parameter, and the toggle has to stop before
  // the state changes or an event is raised.
  b.Box->OnEditing = [](TObject*, bool& CanEdit) { CanEdit = false; };
  b.Box->Toggle();
  EXPECT_EQ(b.Box->GetState(), cbsUnchecked);
  EXPECT_TRUE(b.Events.empty());
  // The veto is removed first, so that the second toggle can be refused by the read-only setting
  // alone.
  b.Box->OnEditing = nullptr;
  b.Props()->SetReadOnly(true);
  b.Box->Toggle();
  EXPECT_EQ(b.Box->GetState(), cbsUnchecked);
}

TEST(CheckBoxTest, StateWrittenWhileLoadingIsAppliedSilently) {
  TBox b;
  b.Box->BeginLoading();
  b.Box->SetState(cbsChecked);
  // During loading the state is only remembered; the box shows it once EndLoading runs, and
  // without events.
  EXPECT_EQ(b.Box->GetState(), cbsUnchecked);
  b.Box->EndLoading();
  EXPECT_EQ(b.Box->GetState(), cbsChecked);
  EXPECT_TRUE(b.Events.empty());

  // Without a stored state a loaded box starts unchecked.
  TBox other;
  // The box is made grayed first, so ending up unchecked proves that loading resets the state. On
  // a new box the default would give the same result.
  other.Box->SetEditValue(TVariant::Null());
  // Setting the value by code may have logged events, which must not count against the silent load
  // that follows.
  other.Events.clear();
  other.Box->BeginLoading();
  other.Box->EndLoading();
  EXPECT_EQ(other.Box->GetState(), cbsUnchecked);
  EXPECT_TRUE(other.Events.empty());
}

TEST(CheckBoxTest, LinkedActionChecksSilentlyUnlessAStateWasStored) {
  TAction action(nullptr);
  action.SetCaption("&Wrap");
  action.SetChecked(true);
  TBox b;
  b.Box->SetAction(&action);
  EXPECT_EQ(b.Box->GetState(), cbsChecked);
  EXPECT_EQ(b.Box->GetCaption(), "&Wrap");
  // A state taken over from the action does not count as stored, although the box is checked.
  EXPECT_FALSE(b.Box->IsStateStored());
  // The link stays live: a later change of the action reaches the box, again without events.
  action.SetChecked(false);
  EXPECT_EQ(b.Box->GetState(), cbsUnchecked);
  EXPECT_TRUE(b.Events.empty());

  // The action is checked again so that it disagrees with the unchecked state loaded below. If the
  // action won over the stored state, the second box would end up checked.
  action.SetChecked(true);
  TBox stored;
  stored.Box->BeginLoading();
  // The state is written before the action is linked, both inside the loading bracket, and the
  // written state has to survive EndLoading.
  stored.Box->SetState(cbsUnchecked);
  stored.Box->SetAction(&action);
  stored.Box->EndLoading();
  EXPECT_EQ(stored.Box->GetState(), cbsUnchecked);
  EXPECT_TRUE(stored.Box->IsStateStored());

  // A toggle by the user runs the action.
  Integer runs = 0;
  action.OnExecute = [&](TObject*) { ++runs; };
  // Both boxes are linked to the action, but one toggle must run it exactly once.
  b.Box->Toggle();
  EXPECT_EQ(runs, 1);
  // The links are cut while runs still exists. It is declared last and therefore destroyed first,
  // and the action's handler keeps a reference to it.
  b.Box->SetAction(nullptr);
  stored.Box->SetAction(nullptr);
}

TEST(CheckBoxTest, PropertiesCaptionReplacesTheControlsCaption) {
  TBox b;
  b.Props()->SetCaption("Old");
  EXPECT_EQ(b.Box->GetCaption(), "Old");
  // The caption has been handed to the control, so nothing may be left waiting in the properties.
  EXPECT_FALSE(b.Props()->GetCaptionPending());
  // ReadCaption is the path used for streamed captions, and it has to overwrite the control's
  // caption just as the setter does.
  b.Props()->ReadCaption("From a stream");
  EXPECT_EQ(b.Box->GetCaption(), "From a stream");
}

// The filter editor is a real combo box: the helper fills its list, writes
// values into it as items and reads the chosen item back as a value.
TEST(CheckBoxTest, FilterEditsTheConditionInAComboBox) {
  TBox b;
  TuiCheckBoxProperties* p = b.Props();
  p->SetDisplayChecked(u"Yes");
  p->SetDisplayUnchecked(u"No");
  // The stored values differ from the texts shown, so a mix-up of the two is noticed: item 0 reads
  // "Yes" but stands for "Y".
  p->SetValueChecked(TVariant("Y"));
  p->SetValueUnchecked(TVariant("N"));
  const TuiCustomFilterEditHelper* helper = GetFilterEditsRegistry()->FindHelper(TuiCheckBoxProperties::StaticClass());
  ASSERT_NE(helper, nullptr);
  // FilterEditClass returns something that can be called to create the editor. It is given no
  // owner here, so the unique_ptr has to delete the result.
  std::unique_ptr<TuiCustomEdit> edit(helper->FilterEditClass()(nullptr));
  auto* combo = dynamic_cast<TuiComboBox*>(edit.get());
  ASSERT_NE(combo, nullptr);
  // The old item and the handler imitate a combo box that was used before. PrepareFilterEdit has
  // to clear both, or the count below would be 3 and the old handler would still be attached.
  combo->Properties()->GetItems()->Add("stale");
  combo->Properties()->OnChange = [](TObject*) {};
  helper->PrepareFilterEdit(combo, p);
  TuiComboBoxProperties* cp = combo->Properties();
  ASSERT_EQ(cp->GetItems()->GetCount(), 2);
  // The checked text comes first and the unchecked one second, an order the item indexes in the
  // rows below rely on. There is no item for the grayed state.
  EXPECT_EQ(cp->GetItems()->Strings(0), "Yes");
  EXPECT_EQ(cp->GetItems()->Strings(1), "No");
  EXPECT_EQ(cp->GetDropDownListStyle(), lsFixedList);
  EXPECT_FALSE(cp->OnChange);

  struct TRow {
    TVariant Written;
    Integer Item;
    const char* Read;  // the value read back, "" for Null
    String Text;
  };
  // Values are looked up by content: "N" selects item 1 and reads back as "N". Null and "maybe"
  // match neither value, so no item is selected, the text is empty and the value read back is
  // Null.
  const TRow rows[] = {{TVariant("Y"), 0, "Y", "Yes"},
                       {TVariant("N"), 1, "N", "No"},
                       {TVariant::Null(), -1, "", ""},
                       {TVariant("maybe"), -1, "", ""}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(VarToStr(row.Written));
    combo->SetItemIndex(1 - row.Item);  // something else first
    helper->WriteFilterValue(combo, p, row.Written);
    EXPECT_EQ(combo->GetItemIndex(), row.Item);
    EXPECT_EQ(combo->GetText(), row.Text);
    // Both results start with old content, so ReadFilterValue has to write them even when no item
    // is selected.
    TVariant value = TVariant("stale");
    String text = "stale";
    helper->ReadFilterValue(combo, p, value, text);
    if (*row.Read == 0)
      EXPECT_TRUE(value.IsNull());
    else
      EXPECT_TRUE(StrictlyEqualVariants(value, TVariant(row.Read)));
    EXPECT_EQ(text, row.Text);
  }
}

// ---------------------------------------------------------------- layout

// A box of 160 by 24 laid out on a bitmap canvas.
struct TBoxLayout {
  std::unique_ptr<TuiCheckBox> Box;
  TBitmap Bitmap;
  std::unique_ptr<TuiCanvas> Canvas;

  // Automatic sizing is switched off before the bounds are set, so that the requested height is
  // kept. The bitmap gets the same size because Calculate and Paint take their rectangle from it.
  // Turning the native style off selects the classic drawing, which the painting tests compare
  // with.
  explicit TBoxLayout(bool InPlace = false, Integer W = 160, Integer H = 24) : Box(new TuiCheckBox(nullptr, InPlace)) {
    Box->ApplyAutoSize(false);
    Box->SetBounds(0, 0, W, H);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(W, H);
    Canvas = std::make_unique<TuiCanvas>(Bitmap.GetCanvas());
    Style()->GetLookAndFeel()->SetNativeStyle(false);
  }
  TuiCustomEditStyle* Style() const { return static_cast<TuiCustomEditStyle*>(Box->GetStyle()); }
  TuiCustomCheckBoxViewInfo* Info() const { return Box->CheckBoxViewInfo(); }
  // Runs the two steps an editor needs before painting: the layout, then the content for the
  // current value. The results go into the box's own view info, so each call overwrites the last
  // one and BoxButtonState carries over as input. By default the mouse is at -1, -1, outside the
  // box, with no button involved.
  std::unique_ptr<TuiCustomEditViewData> Calculate(bool Focused = false, TPoint P = {-1, -1},
                                                   TShiftState Shift = {}, Integer Button = cebNone) {
    std::unique_ptr<TuiCustomEditViewData> data = Box->CreateViewData();
    // A box without a window cannot hold the real focus, so the view data is told directly.
    data->Focused = Focused;
    data->CalculateLayout(Canvas.get(), TRect{0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()}, P, Button, Shift, Info(),
                          false);
    data->CalculateEditContent(Canvas.get(), Box->GetEditValue(), Info());
    return data;
  }
  void Paint() {
    // The loud fill makes missing painting visible: a pixel the view info skips stays fuchsia and
    // fails the comparison with the expected image.
    FillSolidRect(Canvas.get(), TRect{0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()}, clFuchsia);
    Info()->PaintBackgroundAndBorder(Canvas.get());
  }
};

TEST(CheckBoxLayoutTest, StandaloneMarginsAndCaptionGap) {
  const TSize size = TuiCustomLookAndFeelPainter::Instance()->GetCheckBoxSize();
  for (TAlignment a : {taLeftJustify, taRightJustify}) {
    TBoxLayout l;
    l.Box->SetCaption("Caption");
    l.Box->Properties()->SetHorzAlignment(a);
    l.Calculate();
    const TRect box = l.Info()->CheckBoxArea;
    const TRect client = l.Info()->ClientArea;
    EXPECT_EQ(box.Width(), size.cx);
    EXPECT_EQ(box.Height(), size.cy);
    // The box is centred between margins of 2 pixels, and a half pixel is dropped. With a client
    // 24 high and a box 13 high, (24 - 4 - 13) / 2 is 3, which puts the box 5 pixels below the
    // client's top.
    EXPECT_EQ(box.Top, client.Top + 2 + (client.Height() - 4 - size.cy) / 2);
    // The right-aligned layout mirrors the left one: 2 pixels from the client's edge to the box,
    // then 3 between box and caption.
    if (a == taLeftJustify) {
      EXPECT_EQ(box.Left, client.Left + 2);
      EXPECT_EQ(l.Info()->TextArea.Left, box.Right + 3);
    } else {
      EXPECT_EQ(box.Right, client.Right - 2);
      EXPECT_EQ(l.Info()->TextArea.Right, box.Left - 3);
    }
    EXPECT_EQ(l.Info()->BoxAlignment, a);
  }
}

TEST(CheckBoxLayoutTest, InPlaceWithoutCaptionCentresTheBoxAndDrawsNoFrameUnlessAsked) {
  TBoxLayout l(true, 60, 20);
  l.Calculate(true);
  // The pointer refers to the live view info, which later calls of Calculate change, whereas the
  // client rectangle below is a copy. The copy stays usable because the bounds do not change
  // during the test.
  TuiCustomCheckBoxViewInfo* vi = l.Info();
  EXPECT_EQ(vi->BoxAlignment, taCenter);
  const TRect client = vi->ClientArea;
  // An odd remainder cannot be split evenly, so the two sides may differ by one pixel: a client 60
  // wide and a box 13 wide leave 47, or 23 and 24.
  EXPECT_LE(std::abs((vi->CheckBoxArea.Left - client.Left) - (client.Right - vi->CheckBoxArea.Right)), 1);
  EXPECT_TRUE(IsRectEmptyOrInverted(vi->FocusFrameRect));

  TuiInplaceLayout host;
  host.Flags = 1;  // the host asks for the focus frame
  l.Box->SetInplaceRects(host, false);
  l.Calculate(true);
  // There is no caption to surround, so the frame follows the client area one pixel inside its
  // edge.
  EXPECT_EQ(vi->FocusFrameRect, RectInflate(client, -1, -1));

  // The box now obeys its own alignment, which is left by default, and gets the same margin of 2
  // pixels as a standalone one.
  l.Box->Properties()->SetUseAlignmentWhenInplace(true);
  l.Calculate();
  EXPECT_EQ(vi->BoxAlignment, taLeftJustify);
  EXPECT_EQ(vi->CheckBoxArea.Left, client.Left + 2);
}

TEST(CheckBoxLayoutTest, FullFocusRectCoversTheCaptionArea) {
  TBoxLayout l;
  l.Box->SetCaption("Go");
  l.Calculate(true);
  const TRect text = l.Info()->TextArea;
  const TRect tight = l.Info()->FocusFrameRect;
  ASSERT_FALSE(IsRectEmptyOrInverted(tight));
  // The short caption "Go" leaves most of the text area empty, and the normal frame has to hug the
  // text instead of filling the area.
  EXPECT_LT(tight.Width(), text.Width());
  EXPECT_EQ(tight.Left, text.Left - 1);
  l.Box->Properties()->SetFullFocusRect(true);
  l.Calculate(true);
  TRect full = RectInflate(text, 1, 1);
  // One pixel is added around the text area, but the right edge must stay a pixel inside the inner
  // rectangle.
  full.Right = std::min(full.Right, l.Info()->InnerRect.Right - 1);
  EXPECT_EQ(l.Info()->FocusFrameRect, full);
  // The full frame is still a focus frame: once the focus is gone the rectangle has to be emptied,
  // not left over from the previous layout.
  l.Calculate(false);
  EXPECT_TRUE(IsRectEmptyOrInverted(l.Info()->FocusFrameRect));
}

TEST(CheckBoxLayoutTest, BoxButtonStateFollowsMouse) {
  TBoxLayout l;
  const TPoint inside{10, 10};
  struct TCase {
    TPoint P;
    TShiftState Shift;
    // The button that has just gone down, as opposed to Shift, which holds those being kept down.
    // The left button in both means a new press; in Shift alone it means a move with the button
    // held.
    Integer Button;
    // The previous state is an input, because the mouse alone does not decide. Two rows below have
    // the same point, Shift and Button, and still differ: a held button keeps a pressed box
    // pressed but does not press a normal one.
    Byte Before;
    Byte Expected;
  };
  const TCase cases[] = {
      {inside, {}, cebNone, cbbsNormal, cbbsHot},
      {inside, {ssLeft}, cebLeft, cbbsHot, cbbsPressed},
      {inside, {ssLeft}, cebNone, cbbsPressed, cbbsPressed},
      {inside, {ssLeft}, cebNone, cbbsNormal, cbbsNormal},  // pressed outside, came back in
      {TPoint{-5, 10}, {ssLeft}, cebNone, cbbsPressed, cbbsNormal},
  };
  for (const TCase& c : cases) {
    l.Info()->BoxButtonState = c.Before;
    l.Calculate(false, c.P, c.Shift, c.Button);
    EXPECT_EQ(l.Info()->BoxButtonState, c.Expected) << c.P.X << " " << int(c.Before);
  }
  // Disabled outranks the mouse: the same point made an enabled box hot.
  l.Box->SetEnabled(false);
  l.Calculate(false, inside);
  EXPECT_EQ(l.Info()->BoxButtonState, cbbsDisabled);
}

TEST(CheckBoxLayoutTest, HotTrackThickensTheBox) {
  // With 2 as the first argument the border moves up one step: none to flat, flat to 3D, single to
  // thick. Office 11 keeps its style, and with 1 the single border is left as it is.
  EXPECT_EQ(CheckBoxBorderStyleFor(2, ebsSingle), ebsThick);
  EXPECT_EQ(CheckBoxBorderStyleFor(2, ebsFlat), ebs3D);
  EXPECT_EQ(CheckBoxBorderStyleFor(2, ebsNone), ebsFlat);
  EXPECT_EQ(CheckBoxBorderStyleFor(2, ebsOffice11), ebsOffice11);
  EXPECT_EQ(CheckBoxBorderStyleFor(1, ebsSingle), ebsSingle);
  TBoxLayout l;
  l.Style()->SetHotTrack(true);
  // The mouse stays outside in this loop, so focus alone has to bring the stronger border, and a
  // box without focus keeps the plain one.
  for (auto [border, focused, expected] : {std::tuple{ebsSingle, true, ebsThick}, std::tuple{ebsFlat, true, ebs3D},
                                           std::tuple{ebsSingle, false, ebsSingle}}) {
    l.Style()->SetEditBorderStyle(border);
    l.Calculate(focused);
    EXPECT_EQ(l.Info()->BoxBorderStyle, expected) << int(border) << focused;
  }
}

TEST(CheckBoxLayoutTest, AutoHeightFollowsFontAndBox) {
  std::unique_ptr<TuiCheckBox> box(new TuiCheckBox(nullptr));
  box->SetCaption("Auto");
  Integer w = 0, h = 0;
  box->CalculateAutoSize(w, h);
  // The bitmap serves only to provide a canvas on which the text height can be measured with the
  // box's own font.
  TBitmap b;
  TuiCanvas canvas(b.GetCanvas());
  canvas.SetFont(box->GetStyle()->GetFont());
  const Integer textHeight = canvas.MeasureTextHeight("Gg");
  // The check box needs a margin of 2 pixels above and below it, as in the standalone layout. A
  // box 13 high therefore asks for 17, and the taller of this and the text decides.
  const Integer boxHeight = TuiCustomLookAndFeelPainter::Instance()->GetCheckBoxSize().cy + 4;
  // The transparent border keeps 2 pixels on each side.
  EXPECT_EQ(h, std::max(textHeight, boxHeight) + 4);
  // Without the transparent border the extra 4 pixels must go, leaving just the taller of text and
  // box.
  static_cast<TuiCustomEditStyle*>(box->GetStyle())->SetTransparentBorder(false);
  box->CalculateAutoSize(w, h);
  EXPECT_EQ(h, std::max(textHeight, boxHeight));
}

// ---------------------------------------------------------------- painting

TEST(CheckBoxPaintTest, TickMaskKeepsWhiteAndTakesTheBrushWhereBlack) {
  TBitmap* mask = GetTickMask();
  ASSERT_NE(mask, nullptr);
  const TSize size = TuiCustomLookAndFeelPainter::Instance()->GetCheckBoxSize();
  EXPECT_EQ(mask->GetWidth(), size.cx);
  EXPECT_EQ(mask->GetHeight(), size.cy);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(size.cx, size.cy);
  TuiCanvas canvas(b.GetCanvas());
  // The ground is neither white nor the brush colour, so a white mask pixel that was painted
  // instead of skipped would show.
  FillSolidRect(&canvas, TRect{0, 0, size.cx, size.cy}, TColor(0x00336699));
  // Two pixels smaller on each side than the mask, so the loop also proves that nothing is drawn
  // outside the given rectangle.
  const TRect inner{2, 2, size.cx - 2, size.cy - 2};
  DrawCheckBoxTick(&canvas, inner, clRed);
  Integer black = 0;
  for (Integer y = 0; y < size.cy; ++y)
    for (Integer x = 0; x < size.cx; ++x) {
      const bool tick = PixelAt(*mask, x, y) == 0;
      black += tick;
      const bool insideClip = RectContainsPoint(inner, TPoint{x, y});
      // A pixel takes the brush colour on two conditions, a black mask pixel and a place inside
      // the rectangle; otherwise the ground must be untouched.
      const Cardinal expected = tick && insideClip ? RGBOf(clRed) : 0x00336699u;
      ASSERT_EQ(PixelAt(b, x, y), expected) << x << "," << y;
    }
  // An entirely white mask would pass the loop without testing anything.
  EXPECT_GT(black, 0);
}

TEST(CheckBoxPaintTest, ClassicFrameControlFlags) {
  struct TCase {
    TuiCheckBoxState State;
    TuiCheckBoxNullValueShowingStyle Null;
    Byte Button;
    TuiEditBorderStyle Border;
    UINT Flags;
  };
  // The numbers are sums of the Windows DFCS_ values: 0x608 is checked (0x400), pushed (0x200) and
  // three-state (0x8), 0x100 is inactive and 0x4000 flat. The null style matters for a grayed box,
  // which becomes 0x4408, 0x108 or 0 in the enabled rows. The flat flag appears with the flat,
  // single and thick borders but not with 3D.
  const TCase cases[] = {
      {cbsChecked, nssGrayedChecked, cbbsDisabled, ebs3D, 0x608},
      {cbsGrayed, nssGrayedChecked, cbbsDisabled, ebs3D, 0x608},
      {cbsUnchecked, nssGrayedChecked, cbbsDisabled, ebsSingle, 0x4308},
      {cbsGrayed, nssInactive, cbbsDisabled, ebs3D, 0x308},
      {cbsChecked, nssGrayedChecked, cbbsNormal, ebs3D, 0x400},
      {cbsGrayed, nssInactive, cbbsHot, ebs3D, 0x108},
      {cbsGrayed, nssGrayedChecked, cbbsNormal, ebsFlat, 0x4408},
      {cbsGrayed, nssUnchecked, cbbsNormal, ebs3D, 0},
      {cbsUnchecked, nssGrayedChecked, cbbsNormal, ebsSingle, 0x4000},
      {cbsUnchecked, nssGrayedChecked, cbbsPressed, ebs3D, DFCS_PUSHED},
      {cbsChecked, nssGrayedChecked, cbbsPressed, ebsThick, 0x4400 | DFCS_PUSHED},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ClassicCheckBoxFrameFlags(c.State, c.Null, c.Button, c.Border), c.Flags)
        << int(c.State) << " " << int(c.Null) << " " << int(c.Button) << " " << int(c.Border);
}

TEST(CheckBoxPaintTest, ThemeStatesAndGlyphIndexes) {
  // The states come in blocks of four, for unchecked, checked and grayed, and inside a block the
  // order is normal, hot, pressed, disabled, counted from 1. Checked and hot is 4 + 2 = 6; grayed
  // and pressed is 8 + 3 = 11.
  EXPECT_EQ(CheckBoxThemeState(cbsUnchecked, cbbsNormal), 1);
  EXPECT_EQ(CheckBoxThemeState(cbsUnchecked, cbbsDisabled), 4);
  EXPECT_EQ(CheckBoxThemeState(cbsChecked, cbbsHot), 6);
  EXPECT_EQ(CheckBoxThemeState(cbsGrayed, cbbsPressed), 11);
  EXPECT_EQ(CheckBoxThemeState(cbsGrayed, cbbsDisabled), 12);
  struct TCase {
    Integer Count;
    Byte Button;
    Integer Unchecked, Checked, Grayed;
  };
  // Pressed images follow the three normal ones, so pressed and checked is 1 + 3 = 4 in a strip of
  // six. Where that image does not exist the normal one is used: with four images, pressed and
  // unchecked still gets 3, but checked falls back to 1. In shorter strips the last image stands
  // in, so grayed is 1 of two and 0 of one.
  const TCase cases[] = {
      {6, cbbsNormal, 0, 1, 2}, {6, cbbsPressed, 3, 4, 5}, {3, cbbsPressed, 0, 1, 2}, {4, cbbsPressed, 3, 1, 2},
      {1, cbbsNormal, 0, 0, 0}, {1, cbbsPressed, 0, 0, 0}, {2, cbbsNormal, 0, 1, 1}, {2, cbbsPressed, 0, 1, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CheckBoxGlyphIndex(cbsUnchecked, c.Button, c.Count), c.Unchecked) << c.Count << int(c.Button);
    EXPECT_EQ(CheckBoxGlyphIndex(cbsChecked, c.Button, c.Count), c.Checked) << c.Count << int(c.Button);
    EXPECT_EQ(CheckBoxGlyphIndex(cbsGrayed, c.Button, c.Count), c.Grayed) << c.Count << int(c.Button);
  }
}

// A strip of Count images of 16 by 16, image i filled with Colors[i].
const TColor StripColors[] = {TColor(0x0000C0), TColor(0x00C000), TColor(0xC00000),
                              TColor(0x00C0C0), TColor(0xC0C000), TColor(0xC000C0)};

// The frame is the transparent colour glyphs take from their bottom-left pixel.
std::unique_ptr<TBitmap> MakeStrip(Integer Count) {
  auto strip = std::make_unique<TBitmap>();
  strip->SetPixelFormat(pf24bit);
  strip->SetSize(16 * Count, 16);
  TuiCanvas canvas(strip->GetCanvas());
  for (Integer i = 0; i < Count; ++i) {
    FillSolidRect(&canvas, TRect{16 * i, 0, 16 * i + 16, 16}, clFuchsia);
    // One pixel of fuchsia is left around the coloured middle of 14 by 14, including the corner
    // the transparent colour is read from.
    FillSolidRect(&canvas, TRect{16 * i + 1, 1, 16 * i + 15, 15}, StripColors[i]);
  }
  return strip;
}

TEST(CheckBoxPaintTest, GlyphStripGivesTheBoxAndItsImages) {
  TBoxLayout l;
  std::unique_ptr<TBitmap> strip = MakeStrip(6);
  l.Box->Properties()->SetGlyph(strip.get());
  l.Calculate();
  EXPECT_TRUE(l.Info()->BoxHasGlyph);
  // The strip is 96 pixels wide and the default glyph count is 6, so the box has to be as wide as
  // one image, 96 / 6 = 16.
  EXPECT_EQ(l.Info()->CheckBoxArea.Width(), 16);
  EXPECT_EQ(l.Info()->CheckBoxArea.Height(), 16);
  struct TCase {
    Integer Count;
    TuiCheckBoxState State;
    Byte Button;
    Integer Image;
  };
  const TCase cases[] = {{6, cbsChecked, cbbsPressed, 4}, {6, cbsGrayed, cbbsNormal, 2}, {3, cbsChecked, cbbsPressed, 1},
                         {1, cbsGrayed, cbbsPressed, 0}};
  for (const TCase& c : cases) {
    std::unique_ptr<TBitmap> s = MakeStrip(c.Count);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(20, 20);
    TuiCanvas canvas(target.GetCanvas());
    FillSolidRect(&canvas, TRect{0, 0, 20, 20}, clWhite);
    DrawCheckBoxImage(&canvas, TRect{2, 2, 18, 18},
                      {.State = c.State,
                       .ButtonState = c.Button,
                       .BackColor = clWhite,
                       .FrameColor = clBlack,
                       .GlyphCount = c.Count,
                       .Glyph = s.get()});
    // The box starts at 2, 2, so this samples pixel 7, 7 of the image, well inside the coloured
    // part.
    EXPECT_EQ(PixelAt(target, 9, 9), RGBOf(StripColors[c.Image])) << c.Count << " " << int(c.State);
  }
}

TEST(CheckBoxPaintTest, Office11FrameIsButtonTextUntilHovered) {
  for (Byte button : {cbbsNormal, cbbsHot}) {
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(20, 20);
    TuiCanvas canvas(target.GetCanvas());
    DrawCheckBoxImage(&canvas, TRect{2, 2, 18, 18},
                      {.ButtonState = button, .BackColor = clWhite, .FrameColor = clBlack, .BorderStyle = ebsOffice11});
    const TColor expected = button == cbbsNormal ? clBtnText : GetSelectionColor(true);
    // The rectangle starts at column 2, which keeps the back colour; the frame itself is one pixel
    // further in.
    EXPECT_EQ(PixelAt(target, 3, 9), RGBOf(expected)) << int(button);
    EXPECT_EQ(PixelAt(target, 2, 9), RGBOf(clWhite));  // the inset in the back colour
  }
}

// The classic interior is the system's frame control with those flags.
TEST(CheckBoxPaintTest, DisabledClassicBoxIsPushedInactiveWithEmbossedCaption) {
  // An enabled box with the same caption gives the measure. The disabled text is drawn twice, one
  // pixel apart, so its area has to be one pixel wider and higher.
  TBoxLayout enabled;
  enabled.Box->SetCaption("Off");
  enabled.Calculate();
  TBoxLayout l;
  l.Style()->SetColor(TColor(0x00806040));  // the embossed highlight must show
  l.Box->SetCaption("Off");
  l.Box->SetEnabled(false);
  l.Calculate();
  EXPECT_EQ(l.Info()->TextArea.Width(), enabled.Info()->TextArea.Width() + 1);
  EXPECT_EQ(l.Info()->TextArea.Height(), enabled.Info()->TextArea.Height() + 1);
  l.Paint();

  const TRect box = l.Info()->CheckBoxArea;
  // The outer 2 pixels hold the border, which is painted separately, so the comparison with the
  // system's control leaves them out.
  const TRect interior = RectInflate(box, -2, -2);
  // Made as large as the painted bitmap so that both can be read at the same coordinates.
  TBitmap expected;
  expected.SetPixelFormat(pf24bit);
  expected.SetSize(l.Bitmap.GetWidth(), l.Bitmap.GetHeight());
  RECT frame{box.Left, box.Top, box.Right, box.Bottom};
  DrawFrameControl(expected.GetCanvas()->GetHandle(), &frame, DFC_BUTTON,
                   ClassicCheckBoxFrameFlags(cbsUnchecked, nssGrayedChecked, cbbsDisabled, l.Info()->BoxBorderStyle));
  // The loop below shows that the box matches the system's drawing; this pins the flags to pushed,
  // inactive and three-state, 0x200 + 0x100 + 0x8.
  EXPECT_EQ(ClassicCheckBoxFrameFlags(cbsUnchecked, nssGrayedChecked, cbbsDisabled, ebs3D), 0x308u);
  for (Integer y = interior.Top; y < interior.Bottom; ++y)
    for (Integer x = interior.Left; x < interior.Right; ++x)
      ASSERT_EQ(PixelAt(l.Bitmap, x, y), PixelAt(expected, x, y)) << x << "," << y;

  // The embossed copy: highlight one pixel right and below the shadow text.
  Integer highlight = 0;
  const TRect text = l.Info()->TextArea;
  for (Integer y = text.Top; y < text.Bottom; ++y)
    for (Integer x = text.Left; x < text.Right; ++x) highlight += PixelAt(l.Bitmap, x, y) == RGBOf(clBtnHighlight);
  EXPECT_GT(highlight, 0);
}

}  // namespace
