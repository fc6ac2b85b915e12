// Pages over the system tab control: hidden tabs, and the user's changes
// against those made in code.
#include "PageControl.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "Forms.h"

namespace {

// A shown form with a page control and three captioned sheets. The form owns them all, so the
// destructor frees just the form.
struct TPagesFixture {
  TForm* Form;
  TPageControl* Pages;
  TTabSheet* Sheet[3];
  TPagesFixture() {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Pages = new TPageControl(Form);
    Pages->SetParent(Form);
    Pages->SetBounds(10, 10, 360, 240);
    const char* captions[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
      Sheet[i] = new TTabSheet(Form);
      Sheet[i]->SetCaption(captions[i]);
      Sheet[i]->SetPageControl(Pages);
    }
    Form->Show();
  }
  ~TPagesFixture() { FreeObject(Form); }
  HWND Tabs() { return Pages->GetHandle(); }
  // Asks the system control for the caption, so a sheet that failed to pass its caption on would
  // show here. Index counts the tabs in the row, not the pages.
  String TabText(int Index) {
    char buf[64] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(Tabs(), TCM_GETITEMA, WPARAM(Index), reinterpret_cast<LPARAM>(&item));
    return buf;
  }
  // A click on a tab, as the user makes it.
  void ClickTab(int Index) {
    // The tab's rectangle is in the client coordinates of the tab control, the same that the mouse
    // messages carry, so its middle can be used as the click point directly.
    RECT r{};
    SendMessageA(Tabs(), TCM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(Tabs(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(Tabs(), WM_LBUTTONUP, 0, at);
  }
};

TEST(PageControl, HiddenTabsLeaveTheRowAndTheActivePageMovesOn) {
  TPagesFixture f;
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[0]) << "the first page added is active";
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_TRUE(f.Sheet[0]->GetVisible());
  EXPECT_FALSE(f.Sheet[1]->GetVisible());
  // The sheet fills the area under the tabs.
  EXPECT_EQ(f.Sheet[0]->GetBoundsRect(), f.Pages->GetDisplayRect());
  EXPECT_GT(f.Pages->GetDisplayRect().Top, 0);

  f.Sheet[1]->SetTabVisible(false);
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(f.TabText(1), "Third");
  // A hidden sheet has no tab and reports -1. The third sheet moves up to tab 1 but stays page 2,
  // because page indexes count hidden sheets too.
  EXPECT_EQ(f.Sheet[1]->GetTabIndex(), -1);
  EXPECT_EQ(f.Sheet[2]->GetTabIndex(), 1);
  EXPECT_EQ(f.Sheet[2]->GetPageIndex(), 2);

  f.Pages->SetActivePage(f.Sheet[2]);
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETCURSEL, 0, 0), 1);
  // Nothing follows the third tab and the second is hidden, so the choice comes round to the
  // first.
  f.Sheet[2]->SetTabVisible(false);  // the active one: the next shown tab takes over
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[0]);
  EXPECT_TRUE(f.Sheet[0]->GetVisible());
  EXPECT_FALSE(f.Sheet[2]->GetVisible());
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETCURSEL, 0, 0), 0);

  f.Sheet[1]->SetTabVisible(true);
  f.Sheet[1]->SetCaption("Renamed");
  EXPECT_EQ(f.TabText(1), "Renamed");
}

TEST(PageControl, UserChangesAskFirstAndReportCodeChangesDoNot) {
  TPagesFixture f;
  int changing = 0, changed = 0;
  bool allow = false;
  // The handler reads allow by reference, so the test can switch from refusing to accepting
  // without setting a new handler.
  f.Pages->OnChanging = [&](TObject*, bool& Allow) {
    ++changing;
    Allow = allow;
  };
  f.Pages->OnChange = [&](TObject*) { ++changed; };

  f.ClickTab(1);
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[0]) << "refused";
  // After a refusal the system control must show the old tab as selected too, or the row and the
  // visible sheet would disagree.
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETCURSEL, 0, 0), 0);

  allow = true;
  f.ClickTab(2);
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[2]);
  EXPECT_TRUE(f.Sheet[2]->GetVisible());
  EXPECT_FALSE(f.Sheet[0]->GetVisible());

  // This step raises both events like a click does: changing goes from 2 to 3 and changed from 1
  // to 2.
  f.Pages->SelectNextPage(true);  // wraps to the first
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[0]);
  EXPECT_EQ(changed, 2);

  // Changes made through the setters raise neither event, so the counts stay at 3 and 2.
  f.Pages->SetActivePage(f.Sheet[1]);
  f.Pages->SetActivePageIndex(2);
  EXPECT_EQ(f.Pages->GetActivePageIndex(), 2);
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 2);
}

TEST(PageControl, FreedSheetsLeaveThePageControl) {
  TPagesFixture f;
  // The freed sheet is the active one, so its tab has to go and the second sheet has to take over.
  FreeObject(f.Sheet[0]);
  EXPECT_EQ(f.Pages->GetPageCount(), 2);
  EXPECT_EQ(f.Pages->GetActivePage(), f.Sheet[1]);
  EXPECT_EQ(SendMessageA(f.Tabs(), TCM_GETITEMCOUNT, 0, 0), 2);
  FreeObject(f.Pages);  // the sheets go with their parent
}

}  // namespace
