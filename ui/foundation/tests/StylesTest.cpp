/*
 * Tests styles, the containers that map an index to a style, the sheets a container can follow,
 * and the repository that keeps styles and sheets. A change in a style goes to its listeners; a
 * container turns it into one EntryChanged call for each index that uses the style, and a followed
 * sheet passes it on to its followers. The test classes record those calls, so the tests can
 * compare which indices were reported and in what order. Freeing a style, sheet or repository has
 * to clear the links that others still hold to it, and many of the tests end with that.
 */
#include "uiStyles.h"

#include <gtest/gtest.h>

#include "uiDrawing.h"

namespace {

// Opens SetValue to the tests and records the index of every change notification in the order of
// the calls.
class TTestStyles : public TuiCustomStyles {
  RTL_CLASS(TTestStyles, TuiCustomStyles)
 public:
  using TuiCustomStyles::TuiCustomStyles;
  void Set(Integer Index, TuiCustomStyle* Style) { SetValue(Index, Style); }
  std::vector<Integer> Changes;

 protected:
  void EntryChanged(Integer Index) override { Changes.push_back(Index); }
};

// Adds nothing but a class of its own, so that a sheet made for it can be offered to a plain
// TTestStyles.
class TOtherStyles : public TTestStyles {
  RTL_CLASS(TOtherStyles, TTestStyles)
 public:
  using TTestStyles::TTestStyles;
};

class TTestSheet : public TuiCustomStyleSheet {
  RTL_CLASS(TTestSheet, TuiCustomStyleSheet)
 public:
  using TuiCustomStyleSheet::TuiCustomStyleSheet;
  const TMetaClass* StylesClass() const override { return TTestStyles::StaticClass(); }
  // The cast relies on StylesClass above, which names the container class that belongs to this
  // sheet.
  TTestStyles* Styles() { return static_cast<TTestStyles*>(GetStyles()); }
};

class TOtherSheet : public TuiCustomStyleSheet {
  RTL_CLASS(TOtherSheet, TuiCustomStyleSheet)
 public:
  using TuiCustomStyleSheet::TuiCustomStyleSheet;
  const TMetaClass* StylesClass() const override { return TOtherStyles::StaticClass(); }
};

// Counts what a style tells it.
struct TListener : public TuiIUnknownObject, public IuiStyleNotification {
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<>(this, IID, Obj); }
  // The fixed -1 means that references are not counted: listeners are locals, and their scope
  // alone decides how long they live.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void StyleModified(TuiCustomStyle*) override { ++Modified; }
  void StyleFreed(TuiCustomStyle*) override { ++Freed; }  // and never unsubscribes
  Integer Modified = 0;
  Integer Freed = 0;
};

TEST(Style, ColoursTrackTheirAssignedValueAndNotifyOnlyOnChange) {
  TuiStyle style(nullptr);
  TListener listener;
  style.Subscribe(&listener);
  // A second subscription by the same listener is ignored; otherwise one change would be counted
  // twice below.
  style.Subscribe(&listener);
  EXPECT_EQ(style.GetListenerCount(), 1);
  EXPECT_EQ(style.GetColor(), clDefault);
  EXPECT_TRUE(style.GetAssignedValues().Empty());

  // Notifications is a running total. Setting red again leaves it at 1, and clDefault takes the
  // value out of the assigned set and counts as change 2.
  struct Case {
    bool Text;
    TColor Value;
    bool Assigned;
    Integer Notifications;
  } cases[] = {{false, clRed, true, 1},      {false, clRed, true, 1},      {false, clDefault, false, 2},
               {true, clBlue, true, 3},      {true, clDefault, false, 4},  {true, clDefault, false, 4}};
  for (const Case& c : cases) {
    if (c.Text)
      style.SetTextColor(c.Value);
    else
      style.SetColor(c.Value);
    EXPECT_EQ(style.GetAssignedValues().Contains(c.Text ? svTextColor : svColor), c.Assigned);
    EXPECT_EQ(listener.Modified, c.Notifications);
  }
  EXPECT_FALSE(style.IsColorStored());
  // The listener is declared after the style and so dies first. Without this line the style's
  // destructor would report to a dead object.
  style.Unsubscribe(&listener);
}

TEST(Style, BitmapAndFontSetTheirAssignedValues) {
  TuiStyle style(nullptr);
  TListener listener;
  style.Subscribe(&listener);
  TBitmap picture(4, 4, pf24bit);
  style.SetBitmap(&picture);
  EXPECT_TRUE(style.IsBitmapStored());
  // The bitmap is emptied directly, not through the style, so the style has to notice its bitmap's
  // change and drop the assigned value.
  style.GetBitmap()->Assign(nullptr);
  EXPECT_FALSE(style.IsBitmapStored());

  TFont defaultFont;
  style.SetFont(&defaultFont);  // equal to what it had, still a change
  EXPECT_TRUE(style.IsFontStored());
  EXPECT_GE(listener.Modified, 3);

  style.SetColor(clRed);
  style.GetFont()->SetHeight(-30);
  const Integer before = listener.Modified;
  style.ResetValues();
  // Colour and font were both assigned, yet the reset reports them in a single notification.
  EXPECT_EQ(listener.Modified, before + 1);
  EXPECT_TRUE(style.GetAssignedValues().Empty());
  EXPECT_EQ(style.GetColor(), clDefault);
  EXPECT_EQ(style.GetFont()->GetHeight(), -30);  // the font is kept
  style.Unsubscribe(&listener);
}

TEST(Style, AssignCopiesValuesAndTheSourceSetWins) {
  TuiStyle source(nullptr), target(nullptr);
  source.SetColor(clRed);
  source.SetTextColor(clBlue);
  source.GetFont()->SetHeight(-21);
  // The set now names the colour alone, although text colour and font height also differ from
  // their defaults. Assign must copy all the values and then this set, since setting the text
  // colour would otherwise mark it as assigned.
  source.SetAssignedValues({svColor});
  target.Assign(&source);
  EXPECT_EQ(target.GetColor(), clRed);
  EXPECT_EQ(target.GetTextColor(), clBlue);
  EXPECT_EQ(target.GetFont()->GetHeight(), -21);
  EXPECT_EQ(target.GetAssignedValues(), TuiStyleValues{svColor});
}

TEST(StylesContainer, NotifiesOncePerItemAndDropsFreedStyles) {
  TTestStyles styles(nullptr);
  auto* style = new TuiStyle(nullptr);
  auto* other = new TuiStyle(nullptr);
  styles.Set(1, style);
  styles.Set(5, style);
  styles.Set(2, other);
  // Two indices share the style but only one subscription, and the container itself spreads a
  // change over indices 1 and 5.
  EXPECT_EQ(style->GetListenerCount(), 1);
  styles.Changes.clear();

  style->SetColor(clRed);
  EXPECT_EQ(styles.Changes, (std::vector<Integer>{1, 5}));

  // Taking one index off keeps the other one listening.
  styles.Set(1, nullptr);
  // The subscription may end only when the last index that uses the style is gone.
  EXPECT_EQ(style->GetListenerCount(), 1);
  styles.Changes.clear();
  style->SetColor(clBlue);
  EXPECT_EQ(styles.Changes, (std::vector<Integer>{5}));

  styles.Changes.clear();
  FreeObject(style);
  // Freeing the style is reported like a change, and its entry is removed, so index 5 gives null
  // and not a dangling pointer.
  EXPECT_EQ(styles.Changes, (std::vector<Integer>{5}));
  EXPECT_EQ(styles.GetCount(), 1);
  EXPECT_EQ(styles.GetValue(5), nullptr);
  EXPECT_EQ(styles.GetValue(2), other);
  FreeObject(other);
  EXPECT_EQ(styles.GetCount(), 0);
}

TEST(StylesContainer, AStyleIsFreedEvenWhenAListenerStays) {
  TListener listener;
  {
    TuiStyle style(nullptr);
    // The inner scope ends the style while the listener is still alive, so StyleFreed reaches a
    // valid object.
    style.Subscribe(&listener);
  }
  EXPECT_EQ(listener.Freed, 1);
}

TEST(StyleSheet, FollowersHearTheSheetsChangesAndFallBackToItsStyles) {
  TTestSheet sheet(nullptr);
  TuiStyle style(nullptr);
  sheet.Styles()->Set(3, &style);
  sheet.Styles()->Set(4, &style);

  TTestStyles follower(nullptr);
  follower.SetFollowedSheet(&sheet);
  // Starting to follow a sheet reports every index the sheet supplies, because the follower's
  // answers for them may now differ.
  EXPECT_EQ(follower.Changes, (std::vector<Integer>{3, 4}));
  EXPECT_EQ(follower.GetValue(3), &style);
  follower.Changes.clear();
  style.SetColor(clRed);
  EXPECT_EQ(follower.Changes, (std::vector<Integer>{3, 4}));

  TTestSheet second(nullptr);
  TuiStyle own(nullptr);
  second.Styles()->Set(4, &own);
  second.Styles()->Set(7, &own);
  follower.Changes.clear();
  follower.SetFollowedSheet(&second);
  // The change reports the indices of the old sheet, 3 and 4, together with those of the new one,
  // 4 and 7, with the shared 4 only once.
  EXPECT_EQ(follower.Changes, (std::vector<Integer>{3, 4, 7}));
  EXPECT_EQ(sheet.GetFollowerCount(), 0);
  EXPECT_EQ(follower.GetValue(4), &own);

  // A chain: second follows sheet, so the follower sees both.
  second.Styles()->SetFollowedSheet(&sheet);
  // The second sheet has nothing at index 3, so the lookup goes on to the sheet it follows.
  EXPECT_EQ(follower.GetValue(3), &style);
  follower.Changes.clear();
  style.SetTextColor(clBlue);
  // Index 4 is reported although the second sheet's own style hides this one there. EntryChanged
  // thus says that an entry may look different, not that it does.
  EXPECT_EQ(follower.Changes, (std::vector<Integer>{3, 4}));
}

TEST(StyleSheet, RefusesOtherClassesItsOwnerAndCycles) {
  TTestSheet a(nullptr), b(nullptr), c(nullptr);
  TOtherSheet other(nullptr);
  TTestStyles plain(nullptr);
  // Refused although TOtherStyles derives from TTestStyles: a derived container class does not
  // make the sheet acceptable.
  plain.SetFollowedSheet(&other);
  EXPECT_EQ(plain.GetFollowedSheet(), nullptr);

  a.Styles()->SetFollowedSheet(&a);
  EXPECT_EQ(a.Styles()->GetFollowedSheet(), nullptr);

  b.Styles()->SetFollowedSheet(&a);
  c.Styles()->SetFollowedSheet(&b);
  // c already leads to b and b to a, so this link would close a ring, and a lookup of an index
  // that none of them has would never end. The call leaves the link empty and raises nothing.
  a.Styles()->SetFollowedSheet(&c);  // c -> b -> a
  EXPECT_EQ(a.Styles()->GetFollowedSheet(), nullptr);
  EXPECT_EQ(c.Styles()->GetFollowedSheet(), &b);
}

TEST(StyleSheet, FreeingASheetReleasesItsFollowers) {
  TTestStyles follower(nullptr);
  {
    TTestSheet sheet(nullptr);
    follower.SetFollowedSheet(&sheet);
    EXPECT_EQ(sheet.GetFollowerCount(), 1);
  }
  // The sheet's destructor has to reset this link, since the follower outlives it.
  EXPECT_EQ(follower.GetFollowedSheet(), nullptr);
}

TEST(StyleSheet, CaptionBuiltInAndAssign) {
  TTestSheet sheet(nullptr);
  sheet.SetName("Classic");
  // Without a caption of its own the sheet shows its name.
  EXPECT_EQ(sheet.GetCaption(), "Classic");
  sheet.SetCaption("Bright");
  EXPECT_EQ(sheet.GetCaption(), "Bright");
  EXPECT_TRUE(sheet.IsCaptionStored());
  // The caption is compared with the name without regard to case. A match counts as no caption, so
  // nothing is stored and the name's own spelling comes back.
  sheet.SetCaption("CLASSIC");
  EXPECT_FALSE(sheet.IsCaptionStored());
  EXPECT_EQ(sheet.GetCaption(), "Classic");

  EXPECT_FALSE(sheet.GetBuiltIn());
  TMemoryStream stream;
  const Byte on = 1;
  stream.WriteBuffer(&on, 1);
  // Writing leaves the position at the end, so it is set back before the flag is read.
  stream.SetPosition(0);
  sheet.ReadBuiltIn(&stream);
  EXPECT_TRUE(sheet.GetBuiltIn());
  TMemoryStream out;
  sheet.WriteBuiltIn(&out);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_EQ(out.Memory()[0], 1);

  TTestSheet base(nullptr), copy(nullptr);
  sheet.Styles()->SetFollowedSheet(&base);
  sheet.SetCaption("Bright");
  copy.Assign(&sheet);
  EXPECT_EQ(copy.GetCaption(), "Bright");
  // The copy follows the same sheet as its source; the link is copied, not the sheet behind it.
  EXPECT_EQ(copy.Styles()->GetFollowedSheet(), &base);
}

TEST(StyleSheet, HiddenLinksNameTheOwnersOfForeignStyles) {
  TComponent form(nullptr), otherForm(nullptr);
  auto* sheet = new TTestSheet(&form);
  sheet->SetDesigning(true);
  auto* local = new TuiStyle(&form);
  auto* foreign = new TuiStyle(&otherForm);
  sheet->Styles()->Set(0, local);
  sheet->Styles()->Set(1, foreign);
  sheet->Styles()->Set(2, foreign);
  // The foreign style stands at two indices, but its owner is linked once. The local style shares
  // the sheet's own owner and needs no link, so the second one stays null.
  EXPECT_EQ(sheet->GetFakeComponentLink1(), &otherForm);
  EXPECT_EQ(sheet->GetFakeComponentLink2(), nullptr);
  FreeObject(sheet);
}

TEST(StyleRepository, KeepsItsStylesAndSheetsAndFreesThem) {
  TComponent form(nullptr);
  auto* repository = new TuiStyleRepository(&form);
  TuiCustomStyle* style = repository->NewItem(TuiStyle::StaticClass());
  // The style is owned by the form but still listed in the repository, so owner and parent differ
  // here.
  TuiCustomStyle* formStyle = repository->NewItemEx(TuiStyle::StaticClass(), &form);
  TuiCustomStyleSheet* sheet = repository->NewStyleSheet(TTestSheet::StaticClass());
  EXPECT_EQ(style->GetOwner(), repository);
  EXPECT_EQ(style->GetParentComponent(), repository);
  EXPECT_TRUE(sheet->HasParent());
  ASSERT_EQ(repository->GetCount(), 2);
  EXPECT_EQ(repository->GetStyleSheetCount(), 1);

  std::vector<TComponent*> children;
  // The second argument selects by owner: with the form only formStyle is passed on, and with the
  // repository the style and sheet it owns.
  repository->GetChildren([&](TComponent* c) { children.push_back(c); }, &form);
  EXPECT_EQ(children, (std::vector<TComponent*>{formStyle}));
  children.clear();
  repository->GetChildren([&](TComponent* c) { children.push_back(c); }, repository);
  EXPECT_EQ(children, (std::vector<TComponent*>{style, sheet}));

  // Moving a style to another repository.
  TuiStyleRepository second(nullptr);
  // This moves the style between the repositories' lists only; the form remains its owner, as the
  // component count near the end shows.
  formStyle->SetParentComponent(&second);
  EXPECT_EQ(repository->GetCount(), 1);
  EXPECT_EQ(second.GetItem(0), formStyle);
  // The form is not a repository, so it cannot become a style's parent.
  EXPECT_THROW(formStyle->SetParentComponent(&form), EConvertError);
  formStyle->BeginLoading();
  formStyle->SetParentComponent(repository);  // ignored while loading
  formStyle->EndLoading();
  EXPECT_EQ(formStyle->GetStyleRepository(), &second);

  TTestStyles user(nullptr);
  user.Set(0, style);
  // Frees the style and sheet with the repository, and the container drops its entry for that
  // style. formStyle survives, as it was moved away before.
  FreeObject(repository);
  EXPECT_EQ(user.GetCount(), 0);
  EXPECT_EQ(form.GetComponentCount(), 1);  // only formStyle is left
  FreeObject(formStyle);
  EXPECT_EQ(second.GetCount(), 0);
}

TEST(StyleRepository, FontHeightsScaleFromTheStoredResolution) {
  TuiStyleRepository repository(nullptr);
  TMemoryStream written;
  repository.WritePixelsPerInch(&written);
  ASSERT_EQ(written.GetSize(), 4);
  // The resolution is written as four bytes with the lowest first; the two low ones are enough for
  // this comparison.
  EXPECT_EQ(written.Memory()[0] | written.Memory()[1] << 8, ScreenDPI().Y);
  EXPECT_TRUE(TuiStyleRepository::IsPixelsPerInchStored(false));
  EXPECT_FALSE(TuiStyleRepository::IsPixelsPerInchStored(true));

  const Byte at96[] = {96, 0, 0, 0};
  TMemoryStream stream;
  stream.WriteBuffer(at96, 4);
  stream.SetPosition(0);
  repository.ReadPixelsPerInch(&stream);
  EXPECT_EQ(repository.GetPixelsPerInch(), 96);
  EXPECT_EQ(repository.GetScaledFontHeight(-16, 120), -16);  // not scalable
  repository.SetScalable(true);
  // Heights scale by new over stored resolution: -16 * 120 / 96 = -20. At 96 the factor is 1 and
  // the height stays.
  EXPECT_EQ(repository.GetScaledFontHeight(-16, 120), -20);
  EXPECT_EQ(repository.GetScaledFontHeight(-16, 96), -16);

  // Read on this screen, a form written at twice its resolution halves the heights.
  const Integer doubled = ScreenDPI().Y * 2;
  const Byte stored[] = {static_cast<Byte>(doubled), static_cast<Byte>(doubled >> 8), 0, 0};
  TMemoryStream second;
  second.WriteBuffer(stored, 4);
  second.SetPosition(0);
  repository.ReadPixelsPerInch(&second);
  TuiStyle style(nullptr);
  style.GetFont()->SetHeight(-20);
  style.BeginLoading();
  // Reading with the repository as parent adds the style to it and scales the font by screen over
  // stored resolution, which is one half, so -20 becomes -10. Scalable is still set from above, or
  // the height would stay.
  style.ReadState(&repository);
  style.EndLoading();
  EXPECT_EQ(style.GetStyleRepository(), &repository);
  EXPECT_EQ(style.GetFont()->GetHeight(), -10);
  style.SetStyleRepository(nullptr);
}

// Component streams name their classes as text, so the class must be found by its name.
TEST(StylesUnit, RegistersTheStyleClass) { EXPECT_EQ(GetClass("TuiStyle"), TuiStyle::StaticClass()); }

}  // namespace
