// The shell list control: its look-and-feel header, the mirrored scroll
// bars, and the tree control's link to it; a screenshot of both side by side.
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "ui/foundation/testsupport/ScreenCapture.h"
#include "ShellTestSupport.h"
#include <commctrl.h>
#include "Application.h"
#include "Forms.h"
#include "uiShellListView.h"
#include "uiShellTreeView.h"

namespace {

// Tests the list control through real windows: the fixture puts the control on a form over a known
// temp folder, Show displays it, and the tests send Win32 messages to the inner list and its
// header, then read back state or pixels. The control wraps an inner list, which has the header
// window, and repeats that list's scroll state in its own bars. Show has to come before the header
// is asked for anything. Where an effect arrives through queued messages, Pump runs them before
// the result is read.
String Narrow(const std::wstring& S) { return WideToSystemAnsi(ToWideString(S.c_str())); }

// A form with a shell list control in report style on a temp folder of
// 60 files and one subfolder.
class ShellListControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Temp.MakeFolder(L"Sub");
    // The names run from file100.txt to file159.txt; with three digits throughout, text order and
    // number order agree.
    for (int i = 0; i < 60; ++i) Temp.MakeFile(L"file" + std::to_wstring(100 + i) + L".txt", size_t(i));
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(20, 20, 520, 320);
    Control = new TuiShellListView(Form);
    Control->SetBounds(0, 0, 400, 200);
    Control->GetRoot()->SetBrowseFolder(bfCustomPath);
    Control->GetRoot()->SetCustomPath(ToWideString(Temp.Path().c_str()));
  }
  void Show(TViewStyle Style = vsReport) {
    Control->SetViewStyle(Style);
    Control->SetParent(Form);
    // The pointer goes off the form first: a header section shown under the
    // place an earlier test left it would be hot.
    SetCursorPos(0, 0);
    Form->Show();
    Pump();
  }
  // The condition never holds, so this runs messages for the full time limit instead of stopping
  // early.
  static void Pump() { PumpUntil([] { return false; }, 30); }
  void TearDown() override {
    // The form owns the control and frees it too. A test may free the control earlier, since a
    // freed component leaves its owner's list.
    FreeObject(Form);
    Application->ProcessMessages();
  }
  TuiInnerShellListView* Inner() const { return Control->GetInnerListView(); }
  HWND Header() const { return Inner()->GetHeaderWindow(); }
  THeaderItemInfo Section(Integer Index) {
    THeaderItemInfo info;
    // The header fills info through the pointer while the call runs, which works because the
    // window belongs to this process.
    SendMessageW(Header(), UI_SHELL_HEADER_ITEM_INFO, WPARAM(Index), reinterpret_cast<LPARAM>(&info));
    return info;
  }
  RECT ItemRect(Integer Index) {
    RECT r{};
    // The rectangle is in the header's client coordinates; anything that needs a screen position
    // has to convert it first.
    SendMessageW(Header(), HDM_GETITEMRECT, WPARAM(Index), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // The header as its own painting leaves it.
  void PrintHeader(TPaintSurface& Surface) {
    // Fuchsia marks untouched pixels: any left after the print were not painted by the header.
    Surface.Clear(clFuchsia);
    SendMessageW(Header(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Surface.DC()), PRF_CLIENT);
  }
  void SetColumnWidths(Integer Width) {
    for (Integer i = 0; i < Inner()->GetColumns()->GetCount(); ++i) Inner()->GetColumns()->GetItem(i)->SetWidth(Width);
  }

  // Its path shows in the fixture's pictures.
  TTempFolder Temp{L"uishell-list-control"};
  TForm* Form = nullptr;
  TuiShellListView* Control = nullptr;
};

TEST_F(ShellListControlTest, TheHeaderIsSubclassedAndDescribesItsSections) {
  Show();
  ASSERT_NE(Header(), nullptr);
  const Integer columns = Inner()->GetColumns()->GetCount();
  ASSERT_GE(columns, 2);
  EXPECT_TRUE(GetWindowLongPtrW(Header(), GWL_STYLE) & HDS_HOTTRACK);
  const THeaderItemInfo first = Section(0);
  EXPECT_EQ(first.Text, Inner()->GetColumns()->GetItem(0)->GetCaption());
  const RECT r = ItemRect(0);
  EXPECT_EQ(first.Rect, (TRect{r.left, r.top, r.right, r.bottom}));
  EXPECT_EQ(first.SortOrder, 0);
  EXPECT_EQ(first.ImageIndex, -1);
  // An index equal to the column count asks for the empty area right of the last column, which has
  // a rectangle but no text and no image.
  const THeaderItemInfo past = Section(columns);
  RECT client{};
  GetClientRect(Header(), &client);
  EXPECT_EQ(past.Rect.Left, ItemRect(columns - 1).right) << "the empty area starts at the last column's right edge";
  EXPECT_EQ(past.Rect.Right, client.right);
  EXPECT_EQ(past.ImageIndex, -1);
  EXPECT_TRUE(past.Text.empty());
}

TEST_F(ShellListControlTest, HeaderPaintingWithoutColumnsAndRightOfTheLastOne) {
  Show();
  RECT client{};
  GetClientRect(Header(), &client);
  const Integer w = client.right, h = client.bottom;
  ASSERT_GT(h, 4);
  TPaintSurface surface(w, h);

  // Narrow columns leave room on the right, and the ASSERT below insists on more than 20 pixels of
  // it, so the empty area can be examined.
  SetColumnWidths(60);
  PrintHeader(surface);
  EXPECT_EQ(surface.Count(clFuchsia), 0) << "every pixel is painted, the header's own painting is not used";
  const Integer lastRight = ItemRect(Inner()->GetColumns()->GetCount() - 1).right;
  ASSERT_LT(lastRight + 20, w);
  // The empty section reaches 10 pixels past the header: no right border shows.
  EXPECT_EQ(surface.CountNot(TRect{lastRight + 4, 4, w, h - 4}, clBtnFace), 0);
  EXPECT_GT(surface.CountNot(TRect{0, 0, lastRight, h}, clBtnFace), 0) << "the sections have borders and captions";

  // A caption sits where its column's alignment puts it.
  const RECT first = ItemRect(0);
  Inner()->GetColumns()->GetItem(0)->SetAlignment(taLeftJustify);
  PrintHeader(surface);
  // For a column from 0 to 60 the two halves checked are 3 to 30 and 30 to 57; the 3 pixels
  // skipped at the edges keep the borders out of the count. A left-aligned caption may colour only
  // the first half, a right-aligned one only the second.
  const Integer middle = (first.left + first.right) / 2;
  EXPECT_GT(surface.CountNot(TRect{first.left + 3, 3, middle, h - 3}, clBtnFace), 0);
  EXPECT_EQ(surface.CountNot(TRect{middle, 3, first.right - 3, h - 3}, clBtnFace), 0);
  Inner()->GetColumns()->GetItem(0)->SetAlignment(taRightJustify);
  PrintHeader(surface);
  EXPECT_EQ(surface.CountNot(TRect{first.left + 3, 3, middle, h - 3}, clBtnFace), 0);
  EXPECT_GT(surface.CountNot(TRect{middle, 3, first.right - 3, h - 3}, clBtnFace), 0);

  Inner()->GetColumns()->Clear();
  PrintHeader(surface);
  EXPECT_EQ(surface.CountNot(surface.Rect(), clBtnFace), 0) << "no columns: a plain background";
}

TEST_F(ShellListControlTest, PressingAHeadingPressesItUntilTheCaptureEnds) {
  Show();
  SetColumnWidths(80);
  const RECT r = ItemRect(1);
  SendMessageW(Header(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_EQ(Inner()->GetPressedSection(), 1);
  EXPECT_EQ(Section(1).State, hssPressed);
  EXPECT_NE(Section(0).State, hssPressed);
  // No button-up message is sent, so losing the capture must by itself clear the pressed section.
  // Windows reports the loss during this call, so no Pump is needed.
  ReleaseCapture();
  EXPECT_EQ(Inner()->GetPressedSection(), -1);
  EXPECT_NE(Section(1).State, hssPressed);

  // The right edge of section 1 is the divider where a drag resizes the column, so it must not
  // count as a press on the heading.
  SendMessageW(Header(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right, (r.top + r.bottom) / 2));
  EXPECT_EQ(Inner()->GetPressedSection(), -1) << "a press on a divider presses nothing";
  ReleaseCapture();
}

TEST_F(ShellListControlTest, HotTrackingOnlyWithoutColumnImagesAndDisabledPaintsEverySectionDisabled) {
  Show();
  SetColumnWidths(80);
  const RECT r = ItemRect(1);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(Header(), &p);
  // The real pointer is moved, because the hot section depends on where it stands; Pump then lets
  // the resulting mouse messages arrive.
  SetCursorPos(p.x, p.y);
  Pump();
  EXPECT_EQ(Section(1).State, hssHot);
  EXPECT_EQ(Section(0).State, hssNormal);

  Inner()->GetColumns()->GetItem(0)->SetImageIndex(0);
  // Read straight after the change with no Pump, so the state must not depend on a later message.
  EXPECT_EQ(Section(1).State, hssNormal) << "a column with an image switches hot tracking off";

  Control->SetEnabled(false);
  // The loop runs through the column count itself, so the empty area past the last column is
  // checked as well.
  for (Integer i = 0; i <= Inner()->GetColumns()->GetCount(); ++i) EXPECT_EQ(Section(i).State, hssDisabled) << i;
}

TEST_F(ShellListControlTest, DraggingTheVerticalThumbInReportStyleScrollsByWholeLines) {
  Show();
  Integer position = 10;
  // In report style the position is a row index. With 61 rows in a control 200 pixels high, rows
  // 10 and 3 can both stand at the top.
  Control->Scroll(sbVertical, TScrollCode(SB_THUMBTRACK), position);
  EXPECT_EQ(SendMessageW(Inner()->GetHandle(), LVM_GETTOPINDEX, 0, 0), 10);
  // Goes back up 7 rows from 10, so a scroll worked out as a distance has to start from the
  // current top row.
  position = 3;
  Control->Scroll(sbVertical, TScrollCode(SB_THUMBTRACK), position);
  EXPECT_EQ(SendMessageW(Inner()->GetHandle(), LVM_GETTOPINDEX, 0, 0), 3);
}

TEST_F(ShellListControlTest, TheMirroredBarsFollowTheList) {
  Show();
  TuiControlScrollBar* vertical = Control->GetVScrollBar();
  ASSERT_NE(vertical, nullptr);
  EXPECT_TRUE(vertical->GetVisible()) << "61 rows do not fit";

  // The high word is the signed wheel distance; a negative one scrolls down.
  SendMessageW(Inner()->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  Pump();
  EXPECT_GT(GetScrollPos(Inner()->GetHandle(), SB_VERT), 0);
  // Compared with the list's own position and not a fixed number, because the lines scrolled per
  // wheel notch are a user setting.
  EXPECT_EQ(vertical->GetPosition(), GetScrollPos(Inner()->GetHandle(), SB_VERT));

  // Changes only the native list's row count, while the folder still has 61 items; Reload below
  // brings the real rows back.
  SendMessageW(Inner()->GetHandle(), LVM_SETITEMCOUNT, 1, 0);
  Pump();
  EXPECT_FALSE(vertical->GetVisible()) << "one row fits";
  Inner()->Reload();
  Pump();

  Control->SetViewStyle(vsList);
  Pump();
  EXPECT_FALSE(vertical->GetVisible()) << "a list scrolls sideways";
  ASSERT_NE(Control->GetHScrollBar(), nullptr);
  EXPECT_TRUE(Control->GetHScrollBar()->GetVisible());
}

TEST_F(ShellListControlTest, ExecuteAndNavigationReachTheControlsEvents) {
  Show();
  std::vector<String> before;
  Control->OnBeforeNavigation = [&](TObject*, PCItemIDList List) {
    WideString path;
    ItemIdListToPath(List, path);
    before.push_back(WideToSystemAnsi(path));
  };
  Integer rootChanges = 0;
  Control->OnRootChanged = [&](TObject*) { ++rootChanges; };
  bool executed = false;
  Control->OnExecute = [&](TObject*, PCItemIDList, bool& Handled) {
    executed = true;
    // Setting Handled keeps the file from being opened by the shell while the test runs.
    Handled = true;
  };
  // Folders come before files, so row 0 is Sub and Enter navigates into it.
  Inner()->SelectIndex(0);
  SendMessageW(Inner()->GetHandle(), WM_KEYDOWN, VK_RETURN, 1);
  Pump();
  EXPECT_EQ(before, (std::vector<String>{Narrow(Temp.Sub(L"Sub"))}));
  EXPECT_EQ(rootChanges, 1);
  SendMessageW(Inner()->GetHandle(), WM_KEYDOWN, VK_BACK, 1);
  Pump();
  // Back in the root, row 1 is the first file, so Enter now executes instead of navigating.
  Inner()->SelectIndex(1);
  SendMessageW(Inner()->GetHandle(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(executed);
}

TEST_F(ShellListControlTest, ATreeAndAListSideBySide) {
  Control->SetLeft(200);
  Control->SetBounds(200, 0, 300, 280);
  auto* tree = new TuiShellTreeView(Form);
  tree->SetBounds(0, 0, 195, 280);
  tree->GetRoot()->SetBrowseFolder(bfCustomPath);
  tree->GetRoot()->SetCustomPath(ToWideString(Temp.Path().c_str()));
  tree->SetParent(Form);
  // Linking the outer controls must also link the inner list and tree, which is checked after
  // Show.
  tree->SetShellListView(Control);
  Show();
  EXPECT_EQ(Inner()->GetTreeView(), tree->GetInnerTreeView());

  tree->SelectPath(Narrow(Temp.Sub(L"Sub")));
  Pump();
  WideString shown;
  ItemIdListToPath(Inner()->GetProducer()->GetFolderItemIdList(), shown);
  EXPECT_EQ(WideToSystemAnsi(shown), Narrow(Temp.Sub(L"Sub")));

  // Backspace takes the list to the parent folder, and the tree's selection must follow, so the
  // link is tested in both directions.
  SendMessageW(Inner()->GetHandle(), WM_KEYDOWN, VK_BACK, 1);
  Pump();
  EXPECT_EQ(tree->GetSelectedPath(), Narrow(Temp.Path()));
  // Repaints the form and all its children at once, so the pixels compared next belong to the
  // present state.
  RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  {
    // The screen shows the header as painted here, not covered by the list.
    RECT client{};
    GetClientRect(Header(), &client);
    TPaintSurface printed(client.right, client.bottom);
    // An off-screen print serves as the reference for three points on the screen: near the left
    // edge, in the middle and near the right edge.
    PrintHeader(printed);
    HDC dc = GetDC(Header());
    for (const POINT p : {POINT{5, 5}, POINT{client.right / 2, client.bottom / 2}, POINT{client.right - 3, 4}})
      EXPECT_EQ(Cardinal(GetPixel(dc, p.x, p.y)), printed.Pixel(p.x, p.y)) << p.x << "," << p.y;
    ReleaseDC(Header(), dc);
  }
  SaveWindowCapture(Form->GetHandle(), "..\\..\\screenshots", "shell-tree-and-list.bmp");

  // Freed while the tree still refers to it: both the outer and the inner link have to become
  // null, or the tree would keep a dangling pointer.
  FreeObject(Control);
  EXPECT_EQ(tree->GetShellListView(), nullptr);
  EXPECT_EQ(tree->GetInnerTreeView()->GetListView(), nullptr);
}

}  // namespace
