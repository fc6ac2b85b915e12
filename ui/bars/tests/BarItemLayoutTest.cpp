/*
 * Checks how a bar item control works out its view levels, view structure, glyph size, extents and
 * draw parameters, and when a glyph or enabled change makes its bar rebuild or drop the selection.
 * The fixture links one item into a collection shown by a bar on a real form. Tests build extra
 * controls over that link, or take the link's own control, then change the view level, the
 * manager's image options or the bar's orientation and measure again. Caption sizes depend on the
 * font, so expected extents are built from the bar's own text measurements plus fixed margins.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "gxBarCategories.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "Bitmap.h"
#include "Forms.h"
#include "ImageList.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// A control whose view structure, glyph layout and width the test sets.
class TLayoutControl : public TgxBarItemControl {
  RTL_CLASS(TLayoutControl, TgxBarItemControl)

 public:
  // An engaged but empty Structure means neither caption nor glyph, while a disengaged one hands
  // the question to the base class.
  TgxBarViewStructure GetViewStructure() override {
    return Structure ? *Structure : TgxBarItemControl::GetViewStructure();
  }
  TgxBarGlyphLayout GetGlyphLayout() override { return Layout; }
  String GetShortCutText() override { return ShortCut; }
  Integer GetMinimumSize() override { return Minimum; }
  Integer GetCalculatedWidth() override {
    // The count rises before the hook runs, so a calculation that throws is still counted;
    // WidthCache relies on this.
    ++Calculations;
    if (OnCalculate) OnCalculate();
    return TgxBarItemControl::GetCalculatedWidth();
  }
  std::optional<TgxBarViewStructure> Structure;
  TgxBarGlyphLayout Layout = glLeft;
  String ShortCut;
  Integer Minimum = 0;
  Integer Calculations = 0;
  std::function<void()> OnCalculate;
};

// Offers no view level at all, a state that creating the control must reject with an exception
// naming the class.
class TNoLevelsControl : public TgxBarItemControl {
  RTL_CLASS(TNoLevelsControl, TgxBarItemControl)

 public:
  TgxBarItemViewLevels GetPossibleViewLevels() override { return {}; }
};

class TMenuBar : public TTestBarControl {
  RTL_CLASS(TMenuBar, TTestBarControl)

 public:
  using TTestBarControl::TTestBarControl;
  Integer GetOrientationKind() override { return Orientation; }
  // With 0 the control is measured as on a bar, with 1 as in a menu with icon area and short cut.
  // Tests change it in mid-run to compare both on one control.
  Integer Orientation = 0;
};

struct TLayoutFixture {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::unique_ptr<TgxBarItemLinks> Links;
  TMenuBar* Bar;
  TTestBarItem* Item;

  TLayoutFixture() {
    Form->SetBounds(40, 40, 300, 260);
    Manager = new TgxBarManager(Form);
    // Held outside the form's ownership so that the destructor can release it between the bar and
    // the form.
    Links = std::make_unique<TgxBarItemLinks>(Manager);
    Item = new TTestBarItem(Form);
    Item->SetCaption("Open");
    Links->AddItem(Item);
    Bar = new TMenuBar(Form);
    Bar->AssignItemLinks(Links.get());
    Bar->SetParent(Form);
    Bar->SetBounds(10, 10, 200, 200);
    Form->Show();
    // The window handle has to exist before the text metrics are taken, and the tests' formulas
    // use those metrics.
    Bar->HandleNeeded();
    Bar->CalcTextMetrics();
  }
  ~TLayoutFixture() {
    // The bar refers to Links, and Links refers to the manager owned by the form, so teardown runs
    // from user to used.
    FreeObject(Bar);
    Links.reset();
    FreeObject(Form);
  }
  TgxBarItemLink* Link() const { return Links->GetLink(0); }
  template <typename C>
  std::unique_ptr<C> Make() {
    // The caller owns this control, which is separate from the one the bar keeps for the link.
    // Declared after the fixture, it is destroyed before the link it was made for.
    return std::unique_ptr<C>(static_cast<C*>(CreateItemControl(C::StaticClass(), Link())));
  }
  // An image list of Size with one image, as the manager's Kind list.
  void GiveImages(TgxBarImageListKind Kind, Integer Size) {
    // The form owns the list, so a test may call this several times for different kinds without
    // freeing anything.
    auto* list = new TCustomImageList(Size, Size, Form);
    TBitmap bitmap(Size, Size);
    list->Add(&bitmap, nullptr);
    Manager->GetImageOptions()->SetImageList(Kind, list);
    Item->SetImageIndex(0);
  }
  Integer TextHeight(const String& S) { return Bar->GetBarCanvas()->MeasureTextHeight(S); }
  Integer TextWidth(const String& S) { return Bar->GetBarCanvas()->MeasureTextWidth(S); }
};

using L = TgxBarItemViewLevels;

}  // namespace

TEST(ItemLayout, PossibleAndAllowedViewLevels) {
  TLayoutFixture f;
  auto plain = f.Make<TLayoutControl>();
  EXPECT_EQ(plain->GetPossibleViewLevels(), L{ivlSmallIconWithText});
  f.GiveImages(ilkImages, 16);
  EXPECT_EQ(plain->GetPossibleViewLevels(), (L{ivlSmallIconWithText, ivlSmallIcon}));

  // The link narrows the possible levels, but never to nothing.
  f.Link()->SetViewLevels(L{ivlSmallIcon, ivlControlOnly});
  // The possible levels are small icon with text and small icon; the link asks for small icon and
  // control only, which leaves just small icon in common.
  EXPECT_EQ(plain->GetAllowedViewLevels(), L{ivlSmallIcon});
  // Nothing is common to both sets here, so the link's wish is dropped and the full possible set
  // comes back.
  f.Link()->SetViewLevels(L{ivlControlOnly});
  EXPECT_EQ(plain->GetAllowedViewLevels(), (L{ivlSmallIconWithText, ivlSmallIcon}));
  auto fallback = f.Make<TLayoutControl>();
  EXPECT_EQ(fallback->GetViewInfo()->GetAllowedLevels(), (L{ivlSmallIconWithText, ivlSmallIcon}));
  EXPECT_EQ(fallback->GetViewInfo()->GetMostCompactPossibleLevel(), ivlSmallIcon);
  EXPECT_EQ(fallback->GetViewInfo()->GetButtonGroupViewLevel(), ivlSmallIcon);

  try {
    f.Make<TNoLevelsControl>();
    FAIL() << "no exception";
  } catch (const EgxException& e) {
    EXPECT_EQ(e.Message(), "TNoLevelsControl.GetPossibleViewLevels = []");
  }
}

TEST(ItemLayout, ViewStructureAndSizeByLevel) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  struct {
    Byte Level;
    bool WithGlyph;
    TgxBarViewStructure Structure;
    Integer ViewSize;
  } cases[] = {
      {ivlLargeIconWithText, false, {vsCaption}, 2},
      {ivlSmallIconWithText, false, {vsCaption}, 0},
      {ivlSmallIcon, false, {}, 0},
      {ivlControlOnly, false, {}, 0},
      {ivlDefault, false, {}, 0},
      {ivlLargeIconWithText, true, {vsCaption, vsGlyph}, 2},
      {ivlSmallIconWithText, true, {vsCaption, vsGlyph}, 0},
      {ivlSmallIcon, true, {vsGlyph}, 0},
      {ivlControlOnly, true, {}, 0},
  };
  for (const auto& k : cases) {
    // The images arrive at the first row that wants a glyph and are not taken away again, so rows
    // without a glyph must stay ahead of rows with one.
    if (k.WithGlyph && f.Manager->GetImageOptions()->GetImages() == nullptr) f.GiveImages(ilkImages, 16);
    c->GetViewInfo()->SetViewLevel(k.Level);
    // Level is a Byte, which a stream would print as a character; the cast to int keeps the
    // failure text readable.
    EXPECT_EQ(c->GetViewStructure(), k.Structure) << int(k.Level) << k.WithGlyph;
    EXPECT_EQ(c->GetViewSize(), k.ViewSize) << int(k.Level);
  }
  // The default and control-only levels follow the glyph size kind.
  f.Manager->GetImageOptions()->SetLargeIcons(true);
  c->GetViewInfo()->SetViewLevel(ivlDefault);
  EXPECT_EQ(c->GetViewSize(), 1);
  c->GetViewInfo()->SetViewLevel(ivlSmallIcon);
  EXPECT_EQ(c->GetViewSize(), 0);
}

TEST(ItemLayout, WidthCache) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  TgxBarItemControlViewInfo* info = c->GetViewInfo();
  try {
    // No image is set, so the icon-only level is not among the allowed ones and asking for its
    // width throws.
    info->GetWidthForViewLevel(ivlSmallIcon);
    FAIL() << "no exception";
  } catch (const EgxException& e) {
    EXPECT_EQ(e.Message(), "Testing! The level is not allowed");
  }
  EXPECT_THROW(info->GetWidthForViewLevel(ivlDefault), EgxException);
  // Both refusals came before any measuring.
  EXPECT_EQ(c->Calculations, 0);

  // A start value of 255 makes it visible if the hook did not run.
  Byte seen = 255;
  c->OnCalculate = [&] { seen = info->GetViewLevel(); };
  const Integer w = info->GetWidthForViewLevel(ivlSmallIconWithText);
  // The width is measured with the asked level switched in for the time of the calculation, and
  // the earlier level is put back afterwards.
  EXPECT_EQ(seen, ivlSmallIconWithText);
  EXPECT_EQ(info->GetViewLevel(), ivlDefault);
  EXPECT_EQ(info->GetWidthForViewLevel(ivlSmallIconWithText), w);
  EXPECT_EQ(c->Calculations, 1);
  info->ResetWidths();
  info->GetWidthForViewLevel(ivlSmallIconWithText);
  EXPECT_EQ(c->Calculations, 2);

  // A failing calculation gives the level back and caches nothing.
  info->ResetWidths();
  // A level other than the default shows that the previous level is restored, not merely reset to
  // the default.
  info->SetViewLevel(ivlSmallIcon);
  c->OnCalculate = [] { throw EgxException("boom"); };
  EXPECT_THROW(info->GetWidthForViewLevel(ivlSmallIconWithText), EgxException);
  EXPECT_EQ(info->GetViewLevel(), ivlSmallIcon);
  c->OnCalculate = nullptr;
  info->GetWidthForViewLevel(ivlSmallIconWithText);
  // Two calculations ran before, the failing one was the third, and this one is the fourth. A
  // count of 3 would mean that the failure had left a width in the cache.
  EXPECT_EQ(c->Calculations, 4);
}

TEST(ItemLayout, GlyphSizes) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  // Without any source: 20 x 20 at view size 2, else the manager's size.
  EXPECT_EQ(c->GetGlyphSize(2), (TSize{20, 20}));
  EXPECT_EQ(c->GetGlyphSize(0), (TSize{16, 16}));
  f.Manager->GetImageOptions()->SetLargeIcons(true);
  EXPECT_EQ(c->GetGlyphSize(1), (TSize{32, 32}));
  f.Manager->GetImageOptions()->SetLargeIcons(false);

  f.GiveImages(ilkImages, 16);
  EXPECT_EQ(c->GetGlyphSize(0), (TSize{16, 16}));
  // View size 2 wants the large list; without it the small one serves.
  EXPECT_EQ(c->GetGlyphSize(2), (TSize{16, 16}));
  f.GiveImages(ilkLargeImages, 24);
  EXPECT_EQ(c->GetGlyphSize(2), (TSize{24, 24}));
  EXPECT_EQ(c->GetImageListFor(2), f.Manager->GetImageOptions()->GetLargeImages());
  EXPECT_EQ(c->GetImageListFor(0), f.Manager->GetImageOptions()->GetImages());
  // Large icons use the large list only when asked to.
  f.Manager->GetImageOptions()->SetLargeIcons(true);
  EXPECT_FALSE(c->LargeImageExists(1));
  f.Manager->GetImageOptions()->SetUseLargeImagesForLargeIcons(true);
  EXPECT_TRUE(c->LargeImageExists(1));
  // In the menu orientation, view size 1 does not take the large list even though both options are
  // still on.
  f.Bar->Orientation = 1;
  EXPECT_FALSE(c->LargeImageExists(1));
}

TEST(ItemLayout, DisabledListsAndGlyphAvailability) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  f.GiveImages(ilkImages, 16);
  EXPECT_TRUE(c->IsGlyphAvailable(0));
  f.Item->SetEnabled(false);
  // A disabled item needs the disabled list for its glyph to count as available, although the
  // small list still falls back to the normal images.
  EXPECT_FALSE(c->IsGlyphAvailable(0));
  EXPECT_EQ(c->GetSmallImageList(), f.Manager->GetImageOptions()->GetImages());
  f.GiveImages(ilkDisabledImages, 16);
  EXPECT_TRUE(c->IsGlyphAvailable(0));
  EXPECT_EQ(c->GetSmallImageList(), f.Manager->GetImageOptions()->GetImageList(ilkDisabledImages));
}

TEST(ItemLayout, LargeExtents) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  c->GetViewInfo()->SetViewLevel(ivlLargeIconWithText);
  const Integer caption = c->CalcDefaultWidth();
  const Integer qq = f.TextHeight("Qq");
  // With a zero caption width the stacked and side-by-side formulas below would prove little.
  ASSERT_GT(caption, 0);

  c->Structure = TgxBarViewStructure{};
  // With neither part shown, the default 20 x 20 glyph area still counts: 30 wide and 26 high with
  // the margins.
  EXPECT_EQ(c->CalcWidth(), 20 + 10);
  EXPECT_EQ(c->CalcVerticalExtent(), 20 + 6);
  c->Structure.reset();
  // Top and bottom stack the parts, left and right put them side by side. With a caption of 30 and
  // a text height of 13, stacked gives max(20, 36) + 10 = 46 by 20 + 13 + 7 = 40, and side by side
  // gives 20 + 30 + 16 = 66 by 20 + 6 = 26.
  struct {
    TgxBarGlyphLayout Layout;
    Integer Width, Height;
  } cases[] = {
      {glTop, std::max(20, caption + 6) + 10, 20 + qq + 7},
      {glBottom, std::max(20, caption + 6) + 10, 20 + qq + 7},
      {glLeft, 20 + caption + 16, std::max(20, qq) + 6},
      {glRight, 20 + caption + 16, std::max(20, qq) + 6},
  };
  for (const auto& k : cases) {
    c->Layout = k.Layout;
    EXPECT_EQ(c->CalcWidth(), k.Width) << k.Layout;
    EXPECT_EQ(c->CalcVerticalExtent(), k.Height) << k.Layout;
  }
  // A large glyph of its own.
  f.GiveImages(ilkLargeImages, 32);
  c->Structure = TgxBarViewStructure{vsGlyph};
  // The 32 pixel image replaces the default 20, so the width is 42 instead of 30.
  EXPECT_EQ(c->CalcWidth(), 32 + 10);
}

TEST(ItemLayout, SmallExtentsMenuShortCutsAndMinimum) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  c->GetViewInfo()->SetViewLevel(ivlSmallIconWithText);
  const Integer caption = c->CalcDefaultWidth();
  // A caption alone: the text spacing on both sides.
  EXPECT_EQ(c->GetTextSpacing(), f.Bar->GetFont()->GetSize() / 2);
  EXPECT_EQ(c->CalcWidth(), caption + 2 * c->GetTextSpacing());
  EXPECT_EQ(c->CalcVerticalExtent(), f.Bar->GetTextSize());
  f.GiveImages(ilkImages, 16);
  // Once there is a glyph, the font-based spacing on both sides gives way to a fixed 4 pixels.
  EXPECT_EQ(c->CalcWidth(), 16 + caption + 4);

  // A menu: icon area, caption, margins and separator indent; a short cut adds its
  // text and the text size - 6.
  f.Bar->Orientation = 1;
  const Integer plain = c->CalcWidth();
  // With an icon area of 22 and a caption of 30 this is 44 + 30 + 6 = 80.
  EXPECT_EQ(plain, 2 * f.Bar->GetIconAreaSize() + caption + 6);
  c->ShortCut = "Ctrl+S";
  EXPECT_EQ(c->CalcWidth(), plain + f.TextWidth("Ctrl+S") + f.Bar->GetTextSize() - 6);

  // The minimum raises the calculated width.
  f.Bar->Orientation = 0;
  c->Minimum = 500;
  // The minimum is applied by GetCalculatedWidth and is not limited by the bar, which is only 200
  // wide.
  EXPECT_EQ(c->GetCalculatedWidth(), 500);
}

TEST(ItemLayout, DrawParams) {
  TLayoutFixture f;
  auto c = f.Make<TLayoutControl>();
  // Later passes update this same object in place, so the pointer is fetched once and read again
  // after each pass.
  TgxBarItemControlDrawParams* p = c->GetDrawParams();
  EXPECT_EQ(p->Caption, "Open");
  EXPECT_TRUE(p->Enabled);
  EXPECT_EQ(p->HorzGlyphAreaSize, 16 + 6);
  EXPECT_EQ(p->VertGlyphAreaSize, 16 + 7);
  EXPECT_EQ(p->Canvas, f.Bar->GetBarCanvas());

  // A partial pass leaves the texts and states alone.
  f.Item->SetCaption("Save");
  f.Bar->Orientation = 1;
  c->GetViewInfo()->SetViewLevel(ivlLargeIconWithText);
  c->CalcDrawParams(false);
  EXPECT_EQ(p->Caption, "Open");
  // The orientation is already 1, but the paint type follows it only in the full pass, whereas
  // view size and structure below are refreshed by the partial one.
  EXPECT_EQ(p->PaintType, 0);
  EXPECT_EQ(p->ViewSize, 2);
  EXPECT_EQ(p->ViewStructure, TgxBarViewStructure{vsCaption});

  c->CalcDrawParams(true);
  EXPECT_EQ(p->Caption, "Save");
  EXPECT_EQ(p->PaintType, 1);

  // The bar's own control of the link, selected.
  TgxBarItemControl* own = f.Link()->GetControl();
  ASSERT_NE(own, nullptr);
  f.Bar->SetSelectedItemControl(own);
  own->CalcDrawParams(true);
  EXPECT_TRUE(own->GetDrawParams()->DrawnSelected);
  // A selection that was not marked as made by the mouse counts as a keyboard selection.
  EXPECT_TRUE(own->GetDrawParams()->SelectedByKeyboard);
  own->SetSelectedByMouse(true);
  own->CalcDrawParams(true);
  EXPECT_FALSE(own->GetDrawParams()->SelectedByKeyboard);
  f.Bar->SetSelectedItemControl(nullptr);
}

TEST(ItemLayout, GlyphAndEnabledChanges) {
  TLayoutFixture f;
  f.Bar->Show();
  // Fetches the control anew at each use, because a rebuild may replace it and a kept pointer
  // would then be stale.
  auto control = [&] { return f.Link()->GetControl(); };
  ASSERT_NE(control(), nullptr);
  // Showing the bar may rebuild it too, so counting starts from here.
  f.Bar->RebuildCount = 0;
  control()->GetViewInfo()->SetViewLevel(ivlSmallIcon);
  control()->CalcDrawParams(false);
  // The same levels and no glyph either way: a repaint only.
  control()->GlyphChanged();
  EXPECT_EQ(f.Bar->RebuildCount, 0);
  // A glyph arrives: the possible levels grow and the bar is rebuilt.
  f.GiveImages(ilkImages, 16);
  control()->GlyphChanged();
  EXPECT_EQ(f.Bar->RebuildCount, 1);
  // Large glyphs do not matter at the small view size.
  control()->GetViewInfo()->SetViewLevel(ivlSmallIcon);
  control()->LargeGlyphChanged();
  EXPECT_EQ(f.Bar->RebuildCount, 1);

  f.Bar->SetSelectedItemControl(control());
  control()->EnabledChanged();
  // The item is still enabled, so the selection stays; only the change to disabled below clears
  // it.
  EXPECT_EQ(f.Bar->GetSelectedLink(), f.Link());
  f.Item->SetEnabled(false);
  control()->EnabledChanged();
  EXPECT_EQ(f.Bar->GetSelectedLink(), nullptr);
}
