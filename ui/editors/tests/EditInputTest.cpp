/*
 * Feeds keys, characters and text values straight into test editors and checks what comes back.
 * KeyDown and KeyPress take their argument by reference: a consumed one returns as 0, one left
 * alone returns unchanged, and the keyboard tests tell the two apart that way. The layout test
 * uses a chain of local classes: TAnchoredEdit hands TWideProperties to its base, and those
 * properties supply TWideViewData, whose content width depends on the text length alone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Menus.h"
#include "TestSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditTestEditors.h"
#include "ui/editors/tests/EditorsTestSupport.h"

using namespace editors_test;

namespace {

// A provider that refuses digits.
class TNoDigitsProvider : public TuiCustomEditDefaultValuesProvider {
 public:
  using TuiCustomEditDefaultValuesProvider::TuiCustomEditDefaultValuesProvider;
  bool IsValidChar(char Ch) override { return Ch < '0' || Ch > '9'; }
};

TEST(EditInputTest, ButtonShortCutClicksOnlyADefaultButton) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  TuiEditButton* button = edit->Props()->GetButtons()->Add();
  Integer clicks = 0;
  edit->Props()->OnEditButtonClick = [&](TObject*, Integer) { ++clicks; };
  edit->ViewInfo()->SetButtonCount(1);
  Word key = VK_RETURN;
  edit->KeyDown(key, TShiftState{ssCtrl});
  EXPECT_EQ(key, VK_RETURN);  // no default button: the key takes its course
  EXPECT_EQ(clicks, 0);
  button->SetDefault(true);
  // The view info button has a Default flag of its own, so the test sets it as well as the one in
  // the properties.
  edit->ViewInfo()->ButtonAt(0)->Default = true;
  // The variable still holds VK_RETURN, since the first press left it untouched.
  edit->KeyDown(key, TShiftState{ssCtrl});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(clicks, 1);
}

TEST(EditInputTest, ClearKeyAndEnter) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->SetEditValue(TVariant(String("x")));
  // No clear key: nothing has shortcut 0.
  Word key = 0x41;
  edit->KeyDown(key, TShiftState{});
  EXPECT_FALSE(edit->GetEditValue().IsNull());
  // The shortcut packs key and modifiers together, so Delete has to arrive with Ctrl to match.
  edit->Props()->ClearKey = ShortCut(VK_DELETE, TShiftState{ssCtrl});
  key = VK_DELETE;
  edit->KeyDown(key, TShiftState{ssCtrl});
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(edit->GetEditValue().IsNull());
  EXPECT_TRUE(edit->GetValueValidated());
  // Enter is left alone unless it validates.
  key = VK_RETURN;
  edit->KeyDown(key, TShiftState{});
  EXPECT_EQ(key, VK_RETURN);
  edit->Props()->ValidateOnEnter = true;
  Integer validations = 0;
  edit->Props()->OnValidate = [&](TObject*, TVariant&, String&, bool&) { ++validations; };
  edit->Type("y");
  // Again VK_RETURN from the press before, which did not consume it. Now the same key must
  // validate once and be consumed.
  edit->KeyDown(key, TShiftState{});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(validations, 1);
}

TEST(EditInputTest, EscapeSwallowsItsCharacterOnlyAfterARevert) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  Word key = VK_ESCAPE;
  // Nothing has been edited yet, so there is nothing to revert: the flag stays false and the
  // character passes through.
  edit->KeyDown(key, TShiftState{});
  EXPECT_FALSE(edit->GetEscapeHandled());
  char ch = '\x1B';
  edit->KeyPress(ch);
  EXPECT_EQ(ch, '\x1B');

  edit->SetEditValue(TVariant(String("kept")));
  // The order matters: the value is in place before the editor is entered and is typed over
  // afterwards, so Escape has "kept" to return to.
  edit->HandleEnter();
  edit->Type("changed");
  key = VK_ESCAPE;
  edit->KeyDown(key, TShiftState{});
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(edit->GetEscapeHandled());
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "kept");
  ch = '\x1B';
  // One press of Escape gives a key-down and then a character. The flag left by KeyDown is what
  // lets KeyPress drop the second half.
  edit->KeyPress(ch);
  EXPECT_EQ(ch, 0);
}

TEST(EditInputTest, NavigationKeysGoToTheHost) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr, true));
  std::vector<Word> passed;
  edit->OnPassKeyToHost = [&](TObject*, Word& Key, TShiftState) { passed.push_back(Key); };
  for (Word k : {Word(VK_UP), Word(VK_DOWN), Word(VK_PRIOR), Word(VK_HOME)}) {
    // KeyDown zeroes its argument, so it gets a copy and k keeps its value for the failure
    // message. The hook must see the key before it is zeroed, or the recorded list would hold
    // zeros.
    Word key = k;
    edit->KeyDown(key, TShiftState{});
    EXPECT_EQ(key, 0) << k;
  }
  Word letter = 0x41;
  edit->KeyDown(letter, TShiftState{});
  EXPECT_EQ(letter, 0x41);
  EXPECT_EQ(passed, (std::vector<Word>{VK_UP, VK_DOWN, VK_PRIOR, VK_HOME}));
}

TEST(EditInputTest, ACharacterTheFieldRejectsAlwaysBeeps) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  TNoDigitsProvider provider(nullptr);
  edit->Props()->SetDefaultValuesProvider(&provider);
  Integer beeps = 0;
  SetBeepHook([&](UINT) { ++beeps; });
  // The hook captures the local counter by reference, so it must be gone before the test returns.
  // The guard also covers an early return from the ASSERT below.
  TScopeExit unhook([] { SetBeepHook(nullptr); });
  // With BeepOnError off, the beep can come only from the refusal of the character itself.
  ASSERT_FALSE(edit->Props()->BeepOnError);
  char ch = '5';
  edit->KeyPress(ch);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(beeps, 1);
  ch = 'a';
  edit->KeyPress(ch);
  EXPECT_EQ(ch, 'a');
  EXPECT_EQ(beeps, 1);
  // The provider was declared after the editor and so is destroyed first. Detaching it keeps the
  // properties from holding a pointer to a dead object.
  edit->Props()->SetDefaultValuesProvider(nullptr);
}

class TWideViewData : public TuiCustomEditViewData {
 public:
  using TuiCustomEditViewData::TuiCustomEditViewData;
  // Ten pixels a character plus one: "abcd" gives 4 * 10 + 1 = 41 and "abcdefgh" gives 81. The
  // canvas is ignored, so no font can change these widths.
  void GetContentSize(TuiCanvas*, const TVariant& Value, TSize& Size, const TuiEditSizeProperties&) override {
    Size = TSize{static_cast<Integer>(VarToStr(Value).size()) * 10 + 1, 20};
  }
};

class TWideProperties : public TValidatingProperties {
  RTL_CLASS(TWideProperties, TValidatingProperties)

 public:
  using TValidatingProperties::TValidatingProperties;
  TuiCustomEditViewDataClass GetViewDataClass() override {
    return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
      return new TWideViewData(P, S, I);
    };
  }
};

// An editor whose content is as wide as its text value, anchored on the
// right or at the centre.
class TAnchoredEdit : public TuiCustomEdit {
 public:
  // Passing the properties class to the base is what makes the editor measure itself with
  // TWideViewData.
  explicit TAnchoredEdit(TComponent* AOwner) : TuiCustomEdit(AOwner, false, TWideProperties::StaticClass()) {}
  TuiCustomEditProperties* Props() { return GetOwnProperties(); }
  bool AutoSizeFitsWidth() override { return true; }
  bool HasHorzAnchor() override { return true; }
  bool LacksInnerEdit() override { return false; }
  void Relayout() { AdjustInnerControlPosition(); }
};

TEST(EditInputTest, AnchoredAutoWidthKeepsItsEdge) {
  TShownForm form;
  // Widths 41 then 81. Right anchor: the right edge stays at 201. Centre:
  // anchor 160 + 20 + 1 = 181, then 181 - 40 - 1 = 140.
  const struct {
    TAlignment Horz;
    Integer Left;
  } cases[] = {{taRightJustify, 120}, {taCenter, 140}};
  for (const auto& c : cases) {
    auto* edit = new TAnchoredEdit(form.Form);
    // The form owns the editor too, but deleting it at the end of each pass keeps the first case's
    // editor off the form during the second.
    TScopeExit free([&] { delete edit; });
    edit->SetParent(form.Form);
    // Without a border the editor's width is exactly the content width.
    edit->GetStyle()->SetBorderStyle(cbsNone);
    edit->GetStyle()->SetTransparentBorder(false);
    edit->Props()->GetAlignment()->SetHorz(c.Horz);
    edit->SetEditValue(TVariant(String("abcd")));
    edit->HandleNeeded();
    edit->SetBounds(160, 10, 40, 20);
    edit->Relayout();
    // The expected left edges are worked out from this width, so a wrong one stops the test. For
    // the right anchor, 160 + 41 = 201 and 201 - 81 = 120.
    ASSERT_EQ(edit->GetWidth(), 41);
    edit->SetEditValue(TVariant(String("abcdefgh")));
    edit->Relayout();
    EXPECT_EQ(edit->GetWidth(), 81) << c.Horz;
    EXPECT_EQ(edit->GetLeft(), c.Left) << c.Horz;
  }
}

TEST(EditInputTest, AnEditorNarrowerThanItsFrameKeepsTheGivenWidth) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->GetStyle()->SetBorderStyle(cbsSingle);
  edit->GetStyle()->SetTransparentBorder(false);
  edit->Props()->GetButtons()->Add()->SetWidth(30);
  std::unique_ptr<TuiCustomEditViewData> data = edit->CreateViewData();
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  TuiCanvas canvas(bitmap.GetCanvas());
  TuiEditSizeProperties size;
  size.Width = 10;
  TSize result{0, 0};
  data->GetEditSize(&canvas, TVariant::Null(), result, nullptr, size);
  // Border and button need 32, more than the 10 on offer, so the given width wins. With 100 on
  // offer the result is the 32 needed, 30 of it the button.
  EXPECT_EQ(result.cx, 10);
  size.Width = 100;
  data->GetEditSize(&canvas, TVariant::Null(), result, nullptr, size);
  EXPECT_EQ(result.cx, 32);  // the border and the button; no content
}

}  // namespace
