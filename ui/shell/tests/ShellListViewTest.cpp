// The inner shell list on a temp folder tree: its items, navigation,
// running items, detail columns, type-ahead, shell changes and the tree link.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "Application.h"
#include "Forms.h"
#include "platform/rtl/Strings.h"
#include "uiShellControls.h"

namespace {

// Exercises the inner shell list by sending it the messages that keys and clicks produce and
// reading its rows back from the window. The fixture roots the list at a temp folder, and Show
// gives it a parent before rows are read or keys are sent. Tests find rows by name through
// IndexOf, because added files shift the numbers. Key pumps messages after each key, so navigation
// has settled before the test looks. A second fixture adds a tree on the same root and links the
// two, to check that a selection in one moves the other.
String Narrow(const std::wstring& S) { return WideToSystemAnsi(ToWideString(S.c_str())); }

// A form with an inner shell list rooted at a temp folder holding the files
// a.txt, b.txt, c.txt and the folders Sub (with inner.txt) and Empty.
class ShellListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Temp.MakeFile(L"a.txt");
    Temp.MakeFile(L"b.txt", 2000);
    Temp.MakeFile(L"c.txt");
    Temp.MakeFolder(L"Sub");
    Temp.MakeFile(L"Sub\\inner.txt");
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(20, 20, 500, 400);
    List = new TuiCustomInnerShellListView(Form);
    List->SetBounds(0, 0, 480, 360);
    SetRoot(Temp.Path());
  }
  void SetRoot(const std::wstring& Path) {
    List->GetRoot()->SetBrowseFolder(bfCustomPath);
    List->GetRoot()->SetCustomPath(ToWideString(Path.c_str()));
  }
  void Show() {
    List->SetParent(Form);
    // The pointer goes off the form first: an item or header section shown under the
    // place an earlier test left it would be hot.
    SetCursorPos(0, 0);
    Form->Show();
    Pump();
  }
  // The condition never holds, so messages run for the full time limit.
  static void Pump() { PumpUntil([] { return false; }, 30); }
  void TearDown() override {
    // The seam outlives a single test, and the lambda set in it refers to that test's locals, so
    // it is removed here even when the test failed halfway.
    detail::SetShellExecuteSeam(nullptr);
    FreeObject(Form);
    Application->ProcessMessages();
  }
  // The names the window shows, asked of it as it would for drawing.
  std::vector<std::u16string> Shown() {
    std::vector<std::u16string> names;
    const Integer count = Integer(SendMessageW(List->GetHandle(), LVM_GETITEMCOUNT, 0, 0));
    for (Integer i = 0; i < count; ++i) {
      // Room for 259 characters and the terminator; a longer name comes back cut.
      wchar_t buffer[260] = {};
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = buffer;
      item.cchTextMax = 260;
      SendMessageW(List->GetHandle(), LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
      // wchar_t has 16 bits on Windows, so the same buffer can be read as char16_t and compared
      // with u"" literals.
      names.emplace_back(reinterpret_cast<const char16_t*>(buffer));
    }
    return names;
  }
  // The match is exact and case-sensitive, and -1 means no such row. The rows are read afresh on
  // each call, so a result holds only until the list next changes.
  Integer IndexOf(const std::u16string& Name) {
    const auto names = Shown();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == Name) return Integer(i);
    return -1;
  }
  String Folder() {
    WideString path;
    // Asks the producer and not the rows, so it also works when the folder shown is empty.
    ItemIdListToPath(List->GetProducer()->GetFolderItemIdList(), path);
    return WideToSystemAnsi(path);
  }
  void Key(WPARAM Code) {
    // Sent straight to the list's window, so the key arrives whether or not the list has the
    // focus. The 1 is the repeat count.
    SendMessageW(List->GetHandle(), WM_KEYDOWN, Code, 1);
    Pump();
  }

  TTempFolder Temp;
  TForm* Form = nullptr;
  TuiCustomInnerShellListView* List = nullptr;
};

TEST_F(ShellListViewTest, ShowsFoldersFirstAndAnEmptyFolderWithoutFocus) {
  // Only this test makes the Empty folder, and it does so before Show, so that the first listing
  // includes it.
  Temp.MakeFolder(L"Empty");
  Show();
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"Empty", u"Sub", u"a.txt", u"b.txt", u"c.txt"}));
  EXPECT_EQ(List->GetItems()->GetCount(), 5);

  TItemIdListHolder empty(ParsePath(Temp.Sub(L"Empty")));
  List->NavigateTo(empty.Get());
  EXPECT_EQ(Folder(), Narrow(Temp.Sub(L"Empty")));
  EXPECT_TRUE(Shown().empty());
  // With no rows there is nothing to focus or select, so no index from the previous folder may
  // remain.
  EXPECT_EQ(List->GetItemFocused(), -1);
  EXPECT_TRUE(List->GetSelectedIndices().empty());
}

TEST_F(ShellListViewTest, WideNamesReachTheWindowWhole) {
  // A Western ANSI code page has no place for these two characters, so a name that passed through
  // 8-bit text would lose them.
  Temp.MakeFile(L"\u65e5\u672c.txt");
  Show();
  EXPECT_GE(IndexOf(u"\u65e5\u672c.txt"), 0) << "no name is shown with '?'";
}

TEST_F(ShellListViewTest, EnterOpensAFolderBackspaceLeavesItAndF5KeepsTheSelection) {
  Show();
  List->SelectIndex(IndexOf(u"Sub"));
  Key(VK_RETURN);
  EXPECT_EQ(Folder(), Narrow(Temp.Sub(L"Sub")));
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"inner.txt"}));

  Key(VK_BACK);
  EXPECT_EQ(Folder(), Narrow(Temp.Path()));
  ASSERT_EQ(Shown().size(), 4u);

  const Integer b = IndexOf(u"b.txt");
  List->SelectIndex(b);
  // The new file sorts before b.txt and moves it from row 2 to row 3. A list that only kept the
  // index would now have a.txt selected.
  Temp.MakeFile(L"0first.txt");
  Key(VK_F5);
  EXPECT_EQ(Shown().size(), 5u) << "F5 reads the folder again";
  ASSERT_EQ(List->GetSelectedIndices().size(), 1u);
  EXPECT_EQ(List->GetSelectedIndices()[0], IndexOf(u"b.txt")) << "the same item, at its new index";
}

TEST_F(ShellListViewTest, DoubleClickOnAFolderOpensIt) {
  Show();
  const Integer sub = IndexOf(u"Sub");
  List->SelectIndex(sub);
  RECT r{};
  // On input, the left field tells LVM_GETITEMRECT which part of the item to measure; the call
  // then overwrites it with the result.
  r.left = LVIR_LABEL;
  SendMessageW(List->GetHandle(), LVM_GETITEMRECT, WPARAM(sub), reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Down, up, double-click, up is the order in which Windows delivers a double click.
  SendMessageW(List->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(List->GetHandle(), WM_LBUTTONUP, 0, at);
  SendMessageW(List->GetHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(List->GetHandle(), WM_LBUTTONUP, 0, at);
  Pump();
  EXPECT_EQ(Folder(), Narrow(Temp.Sub(L"Sub")));
}

TEST_F(ShellListViewTest, RunningAFileGoesThroughTheHookThenTheShellsDefaultVerb) {
  Show();
  std::vector<SHELLEXECUTEINFOA> calls;
  String executedPath;
  // Takes the place of the shell call and reports success, so no program is started.
  detail::SetShellExecuteSeam([&](SHELLEXECUTEINFOA& Info) {
    calls.push_back(Info);
    WideString path;
    ItemIdListToPath(static_cast<PCItemIDList>(Info.lpIDList), path);
    // The path is worked out during the call, because the copied structure holds only a pointer to
    // the id list, which need not stay valid afterwards.
    executedPath = WideToSystemAnsi(path);
    return TRUE;
  });
  // Captured by reference, so the test can change the hook's answer between two key presses
  // without setting a new hook.
  bool handle = true;
  std::vector<String> hooked;
  List->OnExecuteHook = [&](PCItemIDList Absolute, bool& Handled) {
    WideString path;
    ItemIdListToPath(Absolute, path);
    hooked.push_back(WideToSystemAnsi(path));
    Handled = handle;
  };
  List->SelectIndex(IndexOf(u"a.txt"));
  Key(VK_RETURN);
  EXPECT_EQ(hooked, (std::vector<String>{Narrow(Temp.Sub(L"a.txt"))}));
  EXPECT_TRUE(calls.empty()) << "a hook that handles it stops the shell call";

  handle = false;
  Key(VK_RETURN);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cbSize, sizeof(SHELLEXECUTEINFOA));
  EXPECT_EQ(calls[0].fMask, ULONG(SEE_MASK_INVOKEIDLIST));
  EXPECT_EQ(calls[0].nShow, SW_SHOW);
  EXPECT_EQ(calls[0].lpVerb, nullptr) << "the default verb";
  EXPECT_EQ(calls[0].hwnd, List->GetHandle());
  EXPECT_EQ(executedPath, Narrow(Temp.Sub(L"a.txt")));
  EXPECT_EQ(Folder(), Narrow(Temp.Path())) << "a file does not navigate";

  List->GetOptions()->AutoExecute = false;
  // With AutoExecute off, Enter on the same file must add no shell call, so the count stays at 1.
  Key(VK_RETURN);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ShellListViewTest, DetailTextsOnlyInReportStyle) {
  Show();
  // Forces the icons to be drawn first, so the check below shows that drawing them does not fetch
  // details.
  UpdateWindow(List->GetHandle());
  Pump();
  {
    TuiCustomItemProducer* producer = List->GetProducer();
    // The count and the items are read under one lock. The loop uses EXPECT and not ASSERT, since
    // an early return would leave the lock held.
    producer->LockItemsForRead();
    for (Integer i = 0; i < producer->GetItemCount(); ++i)
      EXPECT_TRUE(producer->GetItem(i)->Details.empty()) << "icon style fetched details of item " << i;
    producer->UnlockItemsForRead();
  }
  EXPECT_EQ(List->GetColumns()->GetCount(), 0);

  List->SetViewStyle(vsReport);
  Pump();
  ASSERT_GE(List->GetColumns()->GetCount(), 2);
  // Report style makes one column for each detail the folder offers; icon style had none.
  EXPECT_EQ(List->GetColumns()->GetCount(), List->GetProducer()->GetDetails()->Count());
  const Integer b = IndexOf(u"b.txt");
  wchar_t buffer[100] = {};
  LVITEMW item{};
  // Subitem 0 is the name, so 1 is the first detail column.
  item.iSubItem = 1;
  item.pszText = buffer;
  item.cchTextMax = 100;
  SendMessageW(List->GetHandle(), LVM_GETITEMTEXTW, WPARAM(b), reinterpret_cast<LPARAM>(&item));
  EXPECT_NE(std::wstring(buffer), L"") << "the second column holds a detail text";
}

TEST_F(ShellListViewTest, TypeAheadFindsByNameAndWraps) {
  Show();
  const Integer a = IndexOf(u"a.txt"), b = IndexOf(u"b.txt"), c = IndexOf(u"c.txt");
  struct Case {
    TItemFind Find;
    const char* Text;
    Integer Start;
    bool Wrap;
    Integer Expected;
  };
  // The rows are Sub 0, a.txt 1, b.txt 2 and c.txt 3. Partial means the start of the name: "b"
  // from row 0 passes over Sub, which contains a b, and gives 2. "a" from row 3 gives -1 without
  // wrapping and 1 with it, and a start of 99, past the end, still wraps round to 1. An exact
  // search needs the extension too, so "c" finds nothing.
  const Case cases[] = {
      {ifPartialString, "b", 0, false, b},     {ifPartialString, "B", 0, false, b},
      {ifPartialString, "a", c, true, a},      {ifPartialString, "a", c, false, -1},
      {ifExactString, "c.txt", 0, false, c},   {ifExactString, "c", 0, false, -1},
      {ifPartialString, "a", 99, true, a},     {ifPartialString, "zz", 0, true, -1},
  };
  for (const Case& t : cases)
    EXPECT_EQ(List->OwnerDataFind(t.Find, t.Text, t.Start, t.Wrap), t.Expected)
        << t.Text << " from " << t.Start << (t.Wrap ? " wrapping" : "");

  // Typing in the window asks the same search.
  SetFocus(List->GetHandle());
  SendMessageW(List->GetHandle(), WM_CHAR, 'b', 1);
  Pump();
  ASSERT_EQ(List->GetSelectedIndices().size(), 1u);
  EXPECT_EQ(List->GetSelectedIndices()[0], b);
}

TEST_F(ShellListViewTest, ACreatedFileInTheShownFolderAppears) {
  Show();
  // A handle other than 0 shows that the list has registered for shell notices; without that the
  // rest of the test could not work.
  ASSERT_NE(List->GetNotification().Handle, 0u);
  std::vector<String> events;
  List->OnShellChangeHook = [&](Cardinal Event, PCItemIDList A, PCItemIDList) {
    WideString path;
    ItemIdListToPath(A, path);
    events.push_back(IntToStr(Integer(Event)) + " " + WideToSystemAnsi(path));
  };
  const std::wstring made = Temp.Sub(L"made.txt");
  Temp.MakeFile(L"made.txt");
  // The notice names the folder with its write time after the change: surely other bytes than
  // the shown folder's id carries.
  Temp.AgeFolder();
  // Announced by hand, so the test does not depend on when the shell itself notices the new file.
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, made.c_str(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return IndexOf(u"made.txt") >= 0; }));
  EXPECT_FALSE(events.empty());

  // Changes below an item do not concern the shown folder.
  events.clear();
  const std::wstring deep = Temp.Sub(L"Sub\\deep.txt");
  Temp.MakeFile(L"Sub\\deep.txt");
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, deep.c_str(), nullptr);
  // A missing event cannot be waited for, so messages run for a fixed time in which a wrong one
  // could still arrive.
  PumpUntil([] { return false; }, 200);
  // The text after << is evaluated only when the check fails, so events[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(events.empty()) << events[0];
}

TEST_F(ShellListViewTest, RenamingInPlaceRenamesTheFile) {
  Show();
  const Integer a = IndexOf(u"a.txt");
  // The list needs the focus before LVM_EDITLABELW, which returns the edit window, or null if
  // editing is refused.
  SetFocus(List->GetHandle());
  HWND edit = reinterpret_cast<HWND>(SendMessageW(List->GetHandle(), LVM_EDITLABELW, WPARAM(a), 0));
  ASSERT_NE(edit, nullptr) << "a file may be renamed";
  SetWindowTextW(edit, L"renamed.txt");
  // Enter in the edit box accepts the new name; the file on disk is checked first, then the rows.
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(GetFileAttributesW(Temp.Sub(L"a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(Temp.Sub(L"renamed.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // The row may change later than the file, so this waits for the new name instead of looking
  // once.
  EXPECT_TRUE(PumpUntil([&] { return IndexOf(u"renamed.txt") >= 0; }));
}

// A shell tree and a list side by side, linked.
class ShellListTreeLinkTest : public ShellListViewTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, since it creates the form, the list and the temp folder
    // used here.
    ShellListViewTest::SetUp();
    Tree = new TuiCustomInnerShellTreeView(Form);
    Tree->SetBounds(0, 0, 200, 360);
    Tree->GetRoot()->SetBrowseFolder(bfCustomPath);
    Tree->GetRoot()->SetCustomPath(ToWideString(Temp.Path().c_str()));
    // With files left out, Sub is the root's only child in the tree, which the tests rely on when
    // they take item 0.
    Tree->GetOptions()->SetShowNonFolders(false);
    Tree->SetParent(Form);
    // Moves the list clear of the tree: the tree ends at 200, the list runs from 210 to 490 on a
    // form 500 wide.
    List->SetLeft(210);
    List->SetWidth(280);
  }
  // Gives the full path of the selected node, or empty text when nothing is selected.
  String TreeSelected() {
    TTreeNode* node = Tree->GetSelected();
    if (!node) return "";
    TItemIdListHolder list(Tree->GetNodeAbsoluteList(node));
    WideString path;
    ItemIdListToPath(list.Get(), path);
    return WideToSystemAnsi(path);
  }
  TuiCustomInnerShellTreeView* Tree = nullptr;
};

TEST_F(ShellListTreeLinkTest, TheListFollowsTheTreeAndTheTreeFollowsTheList) {
  Show();
  // One call sets both directions, as the check of the list's own tree pointer shows; passing null
  // further down clears both.
  Tree->SetListView(List);
  EXPECT_EQ(List->GetTreeView(), Tree);

  TTreeNode* top = Tree->GetItems()->GetFirstNode();
  ASSERT_NE(top, nullptr);
  // The false opens just this level, not the folders below it.
  top->Expand(false);
  ASSERT_EQ(top->GetCount(), 1);
  top->GetItem(0)->SetSelected(true);
  Pump();
  EXPECT_EQ(Folder(), Narrow(Temp.Sub(L"Sub"))) << "selecting a folder in the tree shows it";

  Key(VK_BACK);
  EXPECT_EQ(Folder(), Narrow(Temp.Path()));
  EXPECT_EQ(TreeSelected(), Narrow(Temp.Path())) << "leaving a folder in the list selects the parent in the tree";

  List->SelectIndex(IndexOf(u"Sub"));
  Key(VK_RETURN);
  EXPECT_EQ(Folder(), Narrow(Temp.Sub(L"Sub")));
  EXPECT_EQ(TreeSelected(), Narrow(Temp.Sub(L"Sub"))) << "entering a folder in the list selects it in the tree";

  Tree->SetListView(nullptr);
  EXPECT_EQ(List->GetTreeView(), nullptr);
}

TEST_F(ShellListTreeLinkTest, FreeingTheListUnlinksTheTree) {
  Show();
  Tree->SetListView(List);
  // Freed ahead of its owner, the form, while the tree is still linked to it.
  FreeObject(List);
  EXPECT_EQ(Tree->GetListView(), nullptr);
  TTreeNode* top = Tree->GetItems()->GetFirstNode();
  top->Expand(false);
  // Selecting a folder would move a linked list. Here the list is gone, and the test passes if the
  // selection and the messages after it run without touching it.
  top->GetItem(0)->SetSelected(true);
  Pump();
}

}  // namespace
