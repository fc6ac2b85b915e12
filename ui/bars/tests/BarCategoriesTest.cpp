/*
 * Checks how a manager keeps its items consistent with its category list, how its image options
 * reach glyph size and items, and how key tip data opens and closes its window. Items refer to
 * categories by index, so a change in the list's order has to be mirrored in the items. Visibility
 * values set during loading are held back until loading ends. The image tests watch refreshes and
 * shared image lists, and the key tip test records calls in a fake window manager.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gxBarCategories.h"
#include "gxBarItems.h"
#include "gxBarKeyTipData.h"
#include "gxBarManager.h"
#include "Forms.h"

namespace {

// A manager with categories C0, C1, C2 and one item in each (named after it).
struct BarCategories : ::testing::Test {
  // The members are initialised in declaration order, and each one uses the one before it, so this
  // order must stay.
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  TgxBarManagerCategories* Categories = Manager->GetCategories();
  std::vector<TgxBarItem*> Items;

  void SetUp() override {
    // Emptying the list first makes sure that C0 gets index 0 and that item number c ends up in
    // category c.
    Categories->Clear();
    for (Integer c = 0; c < 3; ++c) {
      Categories->Add("C" + std::to_string(c));
      auto* item = new TgxBarItem(Form);
      item->SetName("I" + std::to_string(c));
      item->SetCategoryIndex(c);
      Items.push_back(item);
    }
  }
  ~BarCategories() override { FreeObject(Form); }
  // Lists the category of each item in the manager's item order, so while no item is removed,
  // position i stands for item Ii.
  std::vector<Integer> ItemCategories() const {
    std::vector<Integer> v;
    for (Integer i = 0; i < Manager->GetItemCount(); ++i) v.push_back(Manager->GetItem(i)->GetCategory());
    return v;
  }
};

TEST_F(BarCategories, ItemsFollowDeleteInsertMoveAndExchange) {
  Categories->Delete(1);
  EXPECT_EQ(Manager->GetItemCount(), 2);  // the item of C1 went with it
  // I2 slid from category 2 to 1 because the category before it disappeared.
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{0, 1}));
  Categories->Insert(0, "New");
  // An insertion at 0 pushes both remaining items up by one.
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{1, 2}));
  Categories->Insert(3, "End");  // at the end: nothing moves
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{1, 2}));
}

TEST_F(BarCategories, MoveExchangeSortAndClear) {
  Categories->Move(0, 2);
  // The list now reads C1, C2, C0. I0 follows its category to 2, while I1 and I2 move down by one.
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{2, 0, 1}));
  EXPECT_EQ(Categories->Get(2), "C0");
  Categories->Move(0, 7);  // invalid: nothing
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{2, 0, 1}));
  Categories->Exchange(0, 2);  // C1 <-> C0
  // The exchange gives C0, C2, C1, so I0 returns to 0 and I1 goes to 2.
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{0, 2, 1}));
  EXPECT_EQ(Categories->Get(0), "C0");
  // Comparing B with A reverses the order, which gives C2, C1, C0.
  Categories->CustomSort([](TStringList* L, Integer A, Integer B) { return L->Get(B).compare(L->Get(A)); });
  EXPECT_EQ(Categories->Get(0), "C2");
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{2, 1, 0}));
  Categories->Clear();
  EXPECT_EQ(Categories->GetCount(), 0);
  // Unlike Delete, Clear leaves the items alone: they keep their indexes even though no category
  // is left.
  EXPECT_EQ(ItemCategories(), (std::vector<Integer>{2, 1, 0}));
}

TEST_F(BarCategories, DeletingTheLastCategoryLeavesDefault) {
  // Deleting index 0 three times takes C0, C1 and C2 in turn, since the rest moves down each time.
  // Their items go with them.
  Categories->Delete(0);
  Categories->Delete(0);
  Categories->Delete(0);
  ASSERT_EQ(Categories->GetCount(), 1);
  EXPECT_EQ(Categories->Get(0), "Default");
  EXPECT_EQ(Manager->GetItemCount(), 0);
}

TEST_F(BarCategories, VisibilityRulesAndOutOfRangeAnswers) {
  // This item departs from the value of its category before the category changes, so the change
  // must pass it by.
  Items[0]->SetVisible(ivNever);
  auto* second = new TgxBarItem(Form);
  second->SetCategoryIndex(0);
  Manager->SetCategoryItemsVisible(0, ivInCustomizing);
  // Only the item that had the old category value changes.
  EXPECT_EQ(Items[0]->GetVisible(), ivNever);
  EXPECT_EQ(second->GetVisible(), ivInCustomizing);
  EXPECT_EQ(Manager->GetCategoryItemsVisible(0), ivInCustomizing);
  // An index outside the list is answered with the hidden value instead of an error.
  EXPECT_EQ(Manager->GetCategoryItemsVisible(9), ivNever);
  EXPECT_FALSE(Manager->GetCategoryVisible(-1));
  EXPECT_TRUE(Manager->GetCategoryVisible(2));
  Manager->SetCategoryItemsVisible(9, ivNever);  // ignored

  // The real index counts visible categories only. With C0 hidden, positions 0 and 1 mean C1 and
  // C2, and position 2 has nothing left. While designing, hidden categories count again.
  Manager->SetCategoryVisible(0, false);
  EXPECT_EQ(Manager->GetCategoryRealIndex(0), 1);
  EXPECT_EQ(Manager->GetCategoryRealIndex(1), 2);
  EXPECT_EQ(Manager->GetCategoryRealIndex(2), -1);
  Manager->SetDesigning(true);
  EXPECT_EQ(Manager->GetCategoryRealIndex(0), 0);
  Manager->SetDesigning(false);
  EXPECT_TRUE(Manager->GetItemsByCategory(7).empty());
}

TEST_F(BarCategories, StoredVisibilitiesApplyAfterLoading) {
  Form->BeginLoading();
  Categories->ReadItemsVisibles({ivNever, ivAlways, ivInCustomizing, ivNever});  // one value too many
  // There are two flags for three categories: the third keeps its default of true, as
  // WriteVisibles shows below.
  Categories->ReadVisibles({true, false});
  EXPECT_EQ(Items[0]->GetVisible(), ivAlways);  // only pending yet
  // Category flags take effect at once, while the item values above wait for EndLoading.
  EXPECT_FALSE(Manager->GetCategoryVisible(1));
  Form->EndLoading();
  EXPECT_EQ(Items[0]->GetVisible(), ivNever);
  EXPECT_EQ(Items[2]->GetVisible(), ivInCustomizing);
  // The fourth value has no category and is dropped.
  EXPECT_EQ(Categories->WriteItemsVisibles(), (std::vector<Integer>{ivNever, ivAlways, ivInCustomizing}));
  EXPECT_EQ(Categories->WriteVisibles(), (std::vector<bool>{true, false, true}));
}

}  // namespace

namespace {

// Records each refresh and whether the manager was locked during it. SawLock starts as true, so it
// says something only when Refreshes is not empty.
class TGlyphItem : public TgxBarItem {
 public:
  using TgxBarItem::TgxBarItem;
  std::vector<Integer> Refreshes;
  bool SawLock = true;
  void ImageListChanged(Integer Kind) override {
    Refreshes.push_back(Kind);
    SawLock = SawLock && GetBarManager()->IsUpdateLocked();
  }
};

struct BarImageOptions : ::testing::Test {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  TgxBarImageOptions* Options = Manager->GetImageOptions();
  ~BarImageOptions() override { FreeObject(Form); }
};

TEST_F(BarImageOptions, GlyphSizeFollowsLargeIconsAndTheLargeList) {
  EXPECT_EQ(Manager->GetGlyphSize(), 16);
  EXPECT_TRUE(Options->CacheGlyphs);
  EXPECT_EQ(Options->GetImageListBkColor(), clFuchsia);
  EXPECT_TRUE(Options->StretchGlyphs);
  EXPECT_TRUE(Options->GetUseLeftBottomPixelAsTransparent());
  Options->SetLargeIcons(true);
  EXPECT_EQ(Manager->GetGlyphSize(), 32);
  auto* large = new TCustomImageList(24, 24, Form);
  // The flag alone does not give a size; with a 24 pixel list attached, the list's width replaces
  // the 32 of large icons.
  Options->SetUseLargeImagesForLargeIcons(true);
  Options->SetLargeImages(large);
  EXPECT_EQ(Manager->GetGlyphSize(), 24);
  Integer sizeEvents = 0;
  // The handler already present is swapped for a counter and put back before the list is freed, so
  // that the option reacts normally then.
  auto saved = Options->OnGlyphSizeChanged;
  Options->OnGlyphSizeChanged = [&] { ++sizeEvents; };
  Options->SetLargeImages(large);  // the list it holds: nothing
  EXPECT_EQ(sizeEvents, 0);
  Options->OnGlyphSizeChanged = saved;
  FreeObject(large);
  EXPECT_EQ(Options->GetLargeImages(), nullptr);
}

TEST_F(BarImageOptions, ImagesChangeRefreshesItemsWithAnImageOnce) {
  auto* with = new TGlyphItem(Form);
  with->SetImageIndex(2);
  // This item never gets an image index, so a new image list must not refresh it.
  auto* without = new TGlyphItem(Form);
  auto* list = new TCustomImageList(16, 16, Form);
  Options->SetImages(list);
  EXPECT_EQ(with->Refreshes, (std::vector<Integer>{ilkImages}));
  EXPECT_TRUE(with->SawLock);
  EXPECT_TRUE(without->Refreshes.empty());
  // The same list again must not cause a second refresh.
  Options->SetImages(list);
  EXPECT_EQ(with->Refreshes.size(), 1u);
}

TEST_F(BarImageOptions, AssignCopiesAllButCacheGlyphs) {
  // These options stand alone without a manager, yet they too must drop the list when it is freed
  // at the end.
  TgxBarImageOptions source;
  auto* list = new TCustomImageList(16, 16, Form);
  source.SetImages(list);
  source.SetImageList(ilkHotImages, list);
  source.SetLargeIcons(true);
  source.SetImageListBkColor(clRed);
  source.SetMakeDisabledImagesFaded(true);
  source.StretchGlyphs = false;
  source.SmoothGlyphs = true;
  source.SetUseLeftBottomPixelAsTransparent(false);
  // The target starts with true, so the opposite value here shows that Assign skips this field.
  source.CacheGlyphs = false;
  Options->Assign(&source);
  EXPECT_EQ(Options->GetImages(), list);
  EXPECT_EQ(Options->GetImageList(ilkHotImages), list);
  EXPECT_TRUE(Options->GetLargeIcons());
  EXPECT_EQ(Options->GetImageListBkColor(), clRed);
  EXPECT_TRUE(Options->GetMakeDisabledImagesFaded());
  EXPECT_FALSE(Options->StretchGlyphs);
  EXPECT_TRUE(Options->SmoothGlyphs);
  EXPECT_FALSE(Options->GetUseLeftBottomPixelAsTransparent());
  EXPECT_TRUE(Options->CacheGlyphs);
  // One list in two slots: freeing it clears both.
  FreeObject(list);
  EXPECT_EQ(Options->GetImages(), nullptr);
  EXPECT_EQ(Options->GetImageList(ilkHotImages), nullptr);
  EXPECT_EQ(source.GetImages(), nullptr);
}

}  // namespace

TEST(BarKeyTipData, OpensOneWindowWithTheTextInUpperCase) {
  // Logs the calls in place of real windows. Add returns the address of a member, so there is
  // nothing to free, and Delete can tell whether it got that same window back.
  struct TWindows : IgxBarKeyTipWindowsManager {
    std::vector<String> Log;
    TObject Window;
    TObject* Add(const String& Caption, const TPoint& P, Byte H, Byte V, bool Enabled) override {
      Log.push_back("add " + Caption + " " + std::to_string(P.X) + "," + std::to_string(P.Y) + " " +
                    std::to_string(H) + std::to_string(V) + (Enabled ? " on" : " off"));
      return &Window;
    }
    void Delete(TObject* W) override { Log.push_back(W == &Window ? "delete" : "delete other"); }
  } windows;
  TgxBarKeyTipInfo info;
  info.KeyTip = "fs";
  info.BasePoint = TPoint{10, 20};
  info.HorzAlign = 1;
  info.VertAlign = 2;
  info.Enabled = false;
  TgxBarKeyTipData data(info);
  data.CloseKeyTipWindow(&windows);  // none open: nothing
  data.OpenKeyTipWindow(&windows);
  data.OpenKeyTipWindow(&windows);  // one at a time
  EXPECT_EQ(data.GetWindow(), &windows.Window);
  data.CloseKeyTipWindow(&windows);
  EXPECT_EQ(data.GetWindow(), nullptr);
  // Two opens and two closes leave one entry each. The "12" is the horizontal alignment 1 followed
  // by the vertical alignment 2.
  EXPECT_EQ(windows.Log, (std::vector<String>{"add FS 10,20 12 off", "delete"}));
}
