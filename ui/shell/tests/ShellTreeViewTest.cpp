// The shell tree control on a temp folder tree: filling, refreshing, shell
// changes, renaming, the context menu, and selecting by path.
#include <gtest/gtest.h>

#include "Application.h"
#include "ShellTestSupport.h"
#include "uiEditUnit.h"
#include "uiShellContextMenu.h"
#include "uiShellTreeView.h"

namespace {

// Brings the edit unit up once before the first test and down after the last, instead of around
// each test.
class TEditUnitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitializeEditUnit(); }
  void TearDown() override { FinalizeEditUnit(); }
};
// Registered during static initialization, before the tests are run. The test framework takes
// ownership of the object and deletes it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TEditUnitEnvironment);

String Narrow(const std::wstring& S) { return WideToSystemAnsi(ToWideString(S.c_str())); }

std::vector<String> ChildTexts(TTreeNode* Node) {
  std::vector<String> texts;
  for (Integer i = 0; i < Node->GetCount(); ++i) texts.push_back(Node->GetItem(i)->GetText());
  return texts;
}

// Accepts a null Node, so calls can be nested: looking for "Made" below a missing "A" gives null
// instead of a crash.
TTreeNode* ChildNamed(TTreeNode* Node, const String& Text) {
  for (Integer i = 0; Node && i < Node->GetCount(); ++i)
    if (Node->GetItem(i)->GetText() == Text) return Node->GetItem(i);
  return nullptr;
}

// A form with a shell tree rooted at a temp folder holding folders A (with
// A1), B (empty) and a file.
class ShellTreeViewTest : public ::testing::Test {
 protected:
  // The tree gets no parent here, so a test can still change the root or select a path before Show
  // puts it on the form.
  void SetUp() override {
    Temp.MakeFolder(L"A");
    Temp.MakeFolder(L"A\\A1");
    Temp.MakeFolder(L"B");
    Temp.MakeFile(L"f.txt");
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(20, 20, 300, 400);
    Tree = new TuiShellTreeView(Form);
    Tree->SetBounds(0, 0, 280, 360);
    Tree->GetOptions()->SetShowNonFolders(false);
    Tree->GetRoot()->SetBrowseFolder(bfCustomPath);
    Tree->GetRoot()->SetCustomPath(ToWideString(Temp.Path().c_str()));
    // The callback writes into the fixture, which outlives the form that TearDown frees.
    Tree->OnShellChange = [this](TObject*, Cardinal Event, PCItemIDList, PCItemIDList) { Events.push_back(Event); };
  }
  void Show() {
    Tree->SetParent(Form);
    Form->Show();
    // The condition never holds, so this is a fixed 30 ms in which messages posted while showing
    // are handled.
    PumpUntil([] { return false; }, 30);
  }
  // Runs before the fixture's members are destroyed, so the controls are gone by the time Temp
  // deletes the folders they show.
  void TearDown() override {
    FreeObject(Form);
    Application->ProcessMessages();
  }
  TuiInnerShellTreeView* Inner() const { return Tree->GetInnerTreeView(); }
  TTreeNode* Top() const { return Inner()->GetItems()->GetFirstNode(); }
  String Selected() { return Tree->GetSelectedPath(); }
  // The key is sent straight to the window and handled before SendMessageW returns; the pump
  // afterwards runs what the refresh posted.
  void PressF5() {
    SendMessageW(Inner()->GetHandle(), WM_KEYDOWN, VK_F5, 1);
    PumpUntil([] { return false; }, 30);
  }

  TTempFolder Temp;
  TForm* Form = nullptr;
  TuiShellTreeView* Tree = nullptr;
  std::vector<Cardinal> Events;
};

TEST_F(ShellTreeViewTest, FillsFoldersOnlyAndDropsTheButtonOfAnEmptyFolder) {
  Show();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->GetParent(), nullptr);
  EXPECT_EQ(ChildTexts(Top()), (std::vector<String>{"A", "B"})) << "no files: ShowNonFolders is off";
  TTreeNode* b = ChildNamed(Top(), "B");
  TTreeNode* a = ChildNamed(Top(), "A");
  EXPECT_TRUE(a->GetHasChildren());
  a->Expand(false);
  EXPECT_EQ(ChildTexts(a), (std::vector<String>{"A1"}));
  // Gives B a button by hand, so that Expand has to look into the folder and find it empty.
  b->SetHasChildren(true);
  b->Expand(false);
  EXPECT_FALSE(b->GetHasChildren()) << "a folder without subfolders loses its expand button";
  EXPECT_EQ(b->GetCount(), 0);
}

TEST_F(ShellTreeViewTest, RefreshKeepsExpansionAndSelectionOrTheNearestAncestor) {
  Show();
  // Selecting A1 also opens its parent A, which is the expansion the refresh has to bring back.
  Tree->SelectPath(Narrow(Temp.Sub(L"A\\A1")));
  ASSERT_EQ(Selected(), Narrow(Temp.Sub(L"A\\A1")));
  TTreeNode* b = ChildNamed(Top(), "B");
  b->Expand(false);

  PressF5();
  // Exactly one entry, so the selection and the expansion before F5 must not have reported a
  // change.
  EXPECT_EQ(Events, (std::vector<Cardinal>{0})) << "F5 reports a change with event 0";
  // The selection may return through a posted message, hence a wait instead of a direct
  // comparison.
  ASSERT_TRUE(PumpUntil([&] { return Selected() == Narrow(Temp.Sub(L"A\\A1")); }));
  EXPECT_TRUE(ChildNamed(Top(), "A")->GetExpanded());

  // Removed behind the tree's back. A1 cannot be selected again after the next F5, and A is its
  // nearest ancestor that still exists.
  RemoveDirectoryW(Temp.Sub(L"A\\A1").c_str());
  PressF5();
  EXPECT_TRUE(PumpUntil([&] { return Selected() == Narrow(Temp.Sub(L"A")); }))
      << "the deleted folder's parent takes the selection: " << Selected();
}

TEST_F(ShellTreeViewTest, ANewFolderInTheSelectedFolderShows) {
  Show();
  Tree->SelectPath(Narrow(Temp.Sub(L"A")));
  ASSERT_EQ(Selected(), Narrow(Temp.Sub(L"A")));
  // Without a registration no notification would arrive, and the wait below would just run into
  // its timeout.
  ASSERT_NE(Inner()->GetNotification().Handle, 0u);
  const std::wstring made = Temp.Sub(L"A\\Made");
  CreateDirectoryW(made.c_str(), nullptr);
  // Announces the folder explicitly, as a shell program would. SHCNF_FLUSH holds the call until
  // the notification has been delivered to the components concerned.
  SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, made.c_str(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return ChildNamed(ChildNamed(Top(), "A"), "Made") != nullptr; }));
  EXPECT_FALSE(Events.empty());
}

TEST_F(ShellTreeViewTest, RenamingToAnInvalidNameRestoresTheText) {
  Show();
  TTreeNode* b = ChildNamed(Top(), "B");
  ASSERT_TRUE(b->EditText());
  // The edit control exists only while a label is being edited, so it is fetched after EditText.
  HWND edit = reinterpret_cast<HWND>(SendMessageW(Inner()->GetHandle(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  // Windows allows none of |, * and ? in a file name, so the rename has to fail.
  SetWindowTextW(edit, L"bad|na*me?");
  // False means the text is taken, not cancelled; the good name further down goes the same way.
  b->EndEdit(false);
  EXPECT_EQ(b->GetText(), "B");
  // The folder on disk must be untouched as well, not just the node's text.
  EXPECT_NE(GetFileAttributesW(Temp.Sub(L"B").c_str()), INVALID_FILE_ATTRIBUTES);

  // A good name renames the folder.
  ASSERT_TRUE(b->EditText());
  // Each edit makes a new edit control, so the handle from the first one is no longer valid.
  edit = reinterpret_cast<HWND>(SendMessageW(Inner()->GetHandle(), TVM_GETEDITCONTROL, 0, 0));
  SetWindowTextW(edit, L"C");
  b->EndEdit(false);
  EXPECT_EQ(b->GetText(), "C");
  EXPECT_NE(GetFileAttributesW(Temp.Sub(L"C").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ShellTreeViewTest, TheTopNodeHasNoMenuNoEditAndAStaleMessageIsDropped) {
  Show();
  Integer menus = 0;
  // Counts menus about to open and ends them at once, so that an unexpected menu fails the test
  // instead of blocking it.
  detail::SetContextMenuTrackObserver([&](HMENU, HWND) {
    ++menus;
    EndMenu();
  });
  const TRect r = Top()->DisplayRect(true);
  // The middle of the label in screen coordinates, which WM_CONTEXTMENU carries.
  const TPoint screen = Inner()->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  Inner()->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Inner()->GetHandle()), MAKELPARAM(screen.X, screen.Y));
  detail::SetContextMenuTrackObserver(nullptr);
  EXPECT_EQ(menus, 0);
  EXPECT_FALSE(Top()->EditText());

  // A message about a node that a refresh deleted meets no live producer.
  const UINT_PTR stale = Inner()->FindLiveProducer(ChildNamed(Top(), "A"))->GetSerial();
  ASSERT_NE(Inner()->FindProducerBySerial(stale), nullptr);
  Inner()->Refresh();
  EXPECT_EQ(Inner()->FindProducerBySerial(stale), nullptr);
  // The two messages carry the serial in different places: this one in LParam, with the item index
  // in WParam, the next one in WParam.
  PostMessageW(Inner()->GetHandle(), UI_SHELL_ITEM_INFO_READY, 0, static_cast<LPARAM>(stale));
  PostMessageW(Inner()->GetHandle(), UI_SHELL_DROP_REFRESH, static_cast<WPARAM>(stale), 0);
  // Long enough for both messages to be handled; the children must come out unchanged.
  PumpUntil([] { return false; }, 150);
  EXPECT_EQ(ChildTexts(Top()), (std::vector<String>{"A", "B"}));
}

TEST_F(ShellTreeViewTest, AChangeDuringTheContextMenuMovesTheSelectionOnceItCloses) {
  Show();
  Tree->SelectPath(Narrow(Temp.Sub(L"A\\A1")));
  ASSERT_EQ(Selected(), Narrow(Temp.Sub(L"A\\A1")));
  Integer navigations = 0;
  TWndMethod original = Inner()->WindowProc;
  // Counts the navigation messages on their way to the normal handler. The lambda refers to locals
  // of this test, so the original procedure has to be back before they go.
  Inner()->WindowProc = [&](TMessage& M) {
    if (M.Msg == UI_SHELL_NAVIGATE) ++navigations;
    Inner()->WndProc(M);
  };
  Integer duringMenu = -1;
  String selectedDuringMenu = "unset";
  UINT_PTR closer = 0;
  detail::SetContextMenuTrackObserver([&](HMENU, HWND) {
    // Rebuilds the nodes while the menu is opening, so the selection of A\A1 has to be restored by
    // a navigation that cannot finish yet.
    Inner()->Refresh();
    // The menu's own loop runs a while before it ends; repeated, since a loop that starts late
    // ignores it.
    closer = SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
  });
  TTreeNode* b = ChildNamed(Top(), "B");
  const TRect r = b->DisplayRect(true);
  const TPoint screen = Inner()->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  // Returns after the menu has closed, because the menu runs its own message loop inside this
  // call.
  Inner()->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Inner()->GetHandle()), MAKELPARAM(screen.X, screen.Y));
  // The timer repeats every 150 ms until it is killed; left running, it would go on calling
  // EndMenu during later tests.
  if (closer != 0) KillTimer(nullptr, closer);
  // Both values are taken before any further pumping, so they show the state at the moment the
  // menu closed.
  duringMenu = navigations;
  selectedDuringMenu = Selected();
  detail::SetContextMenuTrackObserver(nullptr);
  // A navigation that posted itself again while the menu was open would be counted many times over
  // in those 150 ms.
  EXPECT_LE(duringMenu, 1) << "the navigation waits instead of posting itself again";
  EXPECT_NE(selectedDuringMenu, Narrow(Temp.Sub(L"A\\A1")));
  EXPECT_TRUE(PumpUntil([&] { return Selected() == Narrow(Temp.Sub(L"A\\A1")); }));
  // One message may arrive during the menu and one after it, which makes two at most.
  EXPECT_LE(navigations, 2);
  Inner()->WindowProc = original;
}

TEST_F(ShellTreeViewTest, AListAboveTheRootMovesTheRoot) {
  Show();
  // Three lists around the root: its child A, the root itself, and the folder that contains the
  // root.
  TItemIdListHolder below(ParsePath(Temp.Sub(L"A")));
  TItemIdListHolder above(ParsePath(Temp.Path()));
  TItemIdListHolder parent(GetItemIdListParent(above.Get()));
  // WParam carries a bare pointer. SendMessageW returns after the message is handled, so the
  // holder keeps the list alive for as long as the call needs it.
  SendMessageW(Inner()->GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(below.Get()), 0);
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"A")));
  // A list as long as the root's but beside it selects nothing else.
  TTempFolder sibling;
  sibling.MakeFolder(L"A");
  // Ends in the same name A and lies at the same depth as the selected folder, but under another
  // temp folder. Comparing only the length or the last id would take it for a match.
  TItemIdListHolder beside(ParsePath(sibling.Sub(L"A")));
  SendMessageW(Inner()->GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(beside.Get()), 0);
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"A")));
  // This list lies above the root, so the root itself moves there and the top node takes the
  // selection.
  SendMessageW(Inner()->GetHandle(), UI_SHELL_SELECT_ITEM_ID_LIST, reinterpret_cast<WPARAM>(parent.Get()), 0);
  EXPECT_TRUE(SameItemIdLists(Tree->GetRoot()->GetItemIdList(), parent.Get()));
  EXPECT_EQ(Inner()->GetSelected(), Top());
}

TEST_F(ShellTreeViewTest, ADropGoesToTheFolderUnderTheCursor) {
  Show();
  // B needs a visible row, or there would be no rectangle to aim the drop at.
  Top()->Expand(false);
  TTreeNode* b = ChildNamed(Top(), "B");
  const TRect r = b->DisplayRect(true);
  const TPoint p = Inner()->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  const POINTL over{p.X, p.Y};
  TuiComPtr<IShellFolder> rootFolder = TuiComPtr<IShellFolder>::Share(Tree->GetRoot()->GetShellFolder());
  TItemIdListHolder file;
  ASSERT_HRESULT_SUCCEEDED(
      rootFolder->ParseDisplayName(nullptr, nullptr, const_cast<wchar_t*>(L"f.txt"), nullptr, file.Put(), nullptr));
  // GetUIObjectOf takes ids relative to the folder it is called on, so the file was parsed by
  // rootFolder and not by the desktop.
  PCUITEMID_CHILD ids[1] = {file.Get()};
  TuiComPtr<IDataObject> data;
  ASSERT_HRESULT_SUCCEEDED(rootFolder->GetUIObjectOf(nullptr, 1, ids, IID_IDataObject, nullptr, data.PutVoid()));

  IDropTarget* target = Inner()->GetDropTargetObject();
  // The effect goes both ways: the allowed effects on entry, the chosen one on return. It is
  // therefore set again before every call.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_HRESULT_SUCCEEDED(target->DragEnter(data.Get(), MK_LBUTTON, over, &effect));
  EXPECT_EQ(Inner()->GetDropTarget(), b) << "the folder under the cursor is highlighted";
  // No refresh while the drag is over the tree.
  Inner()->Refresh();
  // The same node pointer, so the refresh did not rebuild the nodes under the running drag.
  EXPECT_EQ(ChildNamed(Top(), "B"), b);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_HRESULT_SUCCEEDED(target->DragOver(MK_LBUTTON, over, &effect));
  effect = DROPEFFECT_MOVE;
  // The key state is 0 because the mouse button is up at the moment of a drop.
  EXPECT_HRESULT_SUCCEEDED(target->Drop(data.Get(), 0, over, &effect));
  EXPECT_EQ(Inner()->GetDropTarget(), nullptr);
  // The folder that took the drop is read again.
  TuiShellTreeItemProducer* producer = Inner()->FindLiveProducer(b);
  ASSERT_NE(producer, nullptr);
  // The list is empty right after the drop and filled again once messages run, which tells a new
  // reading from leftovers of the old one.
  EXPECT_EQ(producer->GetFolderItemIdList(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return producer->GetFolderItemIdList() != nullptr; }));

  // Off every node nothing is accepted.
  effect = DROPEFFECT_COPY;
  ASSERT_HRESULT_SUCCEEDED(target->DragEnter(data.Get(), MK_LBUTTON, POINTL{-5000, -5000}, &effect));
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Ends the second drag, since an accepted DragEnter has to be followed by DragLeave or Drop.
  target->DragLeave();
}

// ---------------------------------------------------------------- paths

TEST(ShellPaths, ClassifyShellPath) {
  // After is the text the call leaves in its argument; null means it is not checked.
  struct TCase {
    const char16_t* Path;
    Integer Kind;
    const char16_t* After;
  } cases[] = {
      {u"", uiPathInvalid, u""},
      {u"\\\\server\\share", uiPathUNC, u"\\\\server\\share"},
      {u"::{9C211B58-E6F1-456A-9F22-7B3B418A7BB1}\\Docs", uiPathLibraryDesktop, nullptr},
      {u"::{63be9adb-e4b5-4623-96aa-57440b4ef5a8}", uiPathLibraryRoot, nullptr},
      {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\x", uiPathGuid, nullptr},
      {u"C:\\x", uiPathDrive, u"C:\\x"},
      {u"C:\\x\\", uiPathDrive, u"C:\\x"},
      {u"C:\\", uiPathDrive, u"C:\\"},
      {u"Temp", uiPathName, u"Temp"},
      {u"C:", uiPathInvalid, nullptr},
      {u"D:", uiPathInvalid, nullptr},
      {u"\\", uiPathDrive, u"C:\\"},
      {u"\\Temp", uiPathDrive, u"C:\\Temp"},
  };
  for (const TCase& c : cases) {
    WideString path = c.Path;
    EXPECT_EQ(ClassifyShellPath(path, u"C:\\ROOT", false), c.Kind) << WideToSystemAnsi(c.Path);
    if (c.After) {
      EXPECT_EQ(path, WideString(c.After)) << WideToSystemAnsi(c.Path);
    }
  }
  // Without a drive in the root, a leading backslash means nothing.
  WideString path = u"\\Temp";
  EXPECT_EQ(ClassifyShellPath(path, u"", false), uiPathInvalid);
}

TEST_F(ShellTreeViewTest, SelectPathForms) {
  Show();
  const String a = Narrow(Temp.Sub(L"A"));
  Tree->SelectPath(a + "\\");
  EXPECT_EQ(Selected(), a) << "a trailing backslash names the same folder";
  Tree->SelectPath("");
  EXPECT_EQ(Inner()->GetSelected(), Top()) << "the empty path is the root";
  // The empty path moved the selection to the top node, so A is selected again; otherwise the loop
  // could not show that a refused path leaves A alone.
  Tree->SelectPath(a);
  for (const char* outside : {"C:", "Z:\\", "C:\\", "\\"}) {
    Tree->SelectPath(outside);
    EXPECT_EQ(Selected(), a) << outside << " lies outside the root";
  }
  // Lies inside the root but does not exist, and must leave the selection alone too.
  Tree->SelectPath(Narrow(Temp.Sub(L"nowhere")));
  EXPECT_EQ(Selected(), a);
  // A name below the root.
  Tree->SelectPath("B");
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"B")));
}

TEST_F(ShellTreeViewTest, APathGivenBeforeTheWindowAndARecreation) {
  // The tree has no parent yet, so the path has to be kept and applied when the window is made.
  Tree->SelectPath(Narrow(Temp.Sub(L"A\\A1")));
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"A\\A1"))) << "held until the window exists";
  Tree->SetIndent(27);
  Show();
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"A\\A1")));
  EXPECT_EQ(Tree->GetIndent(), 27);
  // The native window and its nodes are destroyed and built anew, so selection and indent must be
  // carried over by the control.
  Inner()->RecreateWnd();
  Form->Show();
  EXPECT_EQ(Selected(), Narrow(Temp.Sub(L"A\\A1")));
  EXPECT_EQ(Tree->GetIndent(), 27);
}

TEST_F(ShellTreeViewTest, SelectedPathNeverCarriesAQuestionMark) {
  // Many system code pages lack these letters, and a plain conversion would put question marks in
  // their place.
  Temp.MakeFolder(L"\u03b1\u03b2\u03b3 folder");
  Show();
  TItemIdListHolder greek(ParsePath(Temp.Sub(L"\u03b1\u03b2\u03b3 folder")));
  ASSERT_NE(greek.Get(), nullptr);
  // Selected by list, since a narrow path might not be able to name this folder.
  Tree->GetInnerTreeView()->SelectItemIdList(greek.Get());
  ASSERT_NE(Inner()->GetSelected(), Top());
  const String path = Selected();
  EXPECT_EQ(path.find('?'), String::npos) << path;
  // Two answers are accepted: no path at all, or one that the ANSI file functions can really open.
  if (!path.empty()) {
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
  }
}

TEST_F(ShellTreeViewTest, VirtualFoldersAndSpecialFolderNames) {
  Tree->GetRoot()->SetBrowseFolder(bfDesktop);
  Show();
  const TuiShellSpecialFolderInfo& drives = GetSpecialFolderInfo(CSIDL_DRIVES);
  ASSERT_NE(drives.List, nullptr);
  ASSERT_FALSE(drives.DisplayName.empty());
  // The last argument limits the result to what lies under the given root. Here the root is the
  // desktop, so the folder is found despite the limit.
  TItemIdListHolder found(ShellPathToItemIdList(drives.DisplayName, Tree->GetRoot(), Tree->GetContentSet(true), true));
  ASSERT_NE(found.Get(), nullptr) << WideToSystemAnsi(drives.DisplayName);
  EXPECT_TRUE(SameItemIdLists(found.Get(), drives.List));
  Tree->GetInnerTreeView()->SelectItemIdList(found.Get());
  ASSERT_NE(Inner()->GetSelected(), nullptr);
  EXPECT_EQ(Selected(), "") << "a virtual folder has no path";

  // Under a root that cannot parse the name, the table still knows it; the
  // result lies outside that root.
  TuiShellTreeRoot folderRoot(nullptr, nullptr);
  folderRoot.SetBrowseFolder(bfCustomPath);
  folderRoot.SetCustomPath(ToWideString(Temp.Path().c_str()));
  const TuiShellContentSet all = uiContentFolders | uiContentNonFolders | uiContentHidden;
  // The same name under a temp folder root: without the limit the list is returned, with it the
  // answer is null.
  TItemIdListHolder viaTable(ShellPathToItemIdList(drives.DisplayName, &folderRoot, all, false));
  EXPECT_TRUE(SameItemIdLists(viaTable.Get(), drives.List));
  EXPECT_EQ(ShellPathToItemIdList(drives.DisplayName, &folderRoot, all, true), nullptr);
}

TEST_F(ShellTreeViewTest, TabAndEnterNeverReachTheTreesOwnKeys) {
  Show();
  std::vector<char> inner, outer;
  Inner()->OnKeyPress = [&](TObject*, char& Key) { inner.push_back(Key); };
  Tree->OnKeyPress = [&](TObject*, char& Key) { outer.push_back(Key); };
  // Tab reaches neither handler, Enter just the outer control's, and x passes through both, the
  // inner one first.
  for (char c : {'\t', '\r', 'x'}) SendMessageW(Inner()->GetHandle(), WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(inner, (std::vector<char>{'x'}));
  EXPECT_EQ(outer, (std::vector<char>{'\r', 'x'}));
}

}  // namespace

TEST_F(ShellTreeViewTest, TheTreeDragsExactlyWhileDragsOfObjectsAreAllowed) {
  Show();
  TuiInnerShellTreeView* inner = Inner();
  // The style bit works in reverse: while it is set, the native tree does not report the start of
  // a drag.
  auto detectsDrags = [&] { return (GetWindowLongW(inner->GetHandle(), GWL_STYLE) & TVS_DISABLEDRAGDROP) == 0; };
  EXPECT_EQ(inner->GetDragMode(), dmAutomatic);
  EXPECT_TRUE(detectsDrags());
  inner->GetDragDropSettings()->SetAllowDragObjects(false);
  EXPECT_EQ(inner->GetDragMode(), dmManual);
  EXPECT_FALSE(detectsDrags());
  inner->GetDragDropSettings()->SetAllowDragObjects(true);
  EXPECT_EQ(inner->GetDragMode(), dmAutomatic);
  EXPECT_TRUE(detectsDrags());

  // A click still selects, leaves the mouse free, and the drag mode stays.
  ASSERT_NE(Top(), nullptr);
  Top()->Expand(false);
  TTreeNode* a = ChildNamed(Top(), "A");
  ASSERT_NE(a, nullptr);
  // TVM_GETITEMRECT fails for an item that is not visible, so A is scrolled into view first.
  SendMessageW(inner->GetHandle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(a->GetItemId()));
  // The message reads the item handle from the start of the rectangle it is given and then
  // overwrites it with the result. TRUE asks for the label's rectangle, not the whole row.
  RECT r{};
  *reinterpret_cast<HTREEITEM*>(&r) = a->GetItemId();
  ASSERT_TRUE(SendMessageW(inner->GetHandle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // On a button press the native tree runs a loop of its own until the button is released or the
  // mouse moves. The release must already be queued, or the SendMessageW below would hang.
  PostMessageW(inner->GetHandle(), WM_LBUTTONUP, 0, at);  // ends the tree's wait for a drag
  SendMessageW(inner->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PumpUntil([] { return false; }, 10);
  EXPECT_EQ(inner->GetSelected(), a);
  EXPECT_EQ(GetCapture(), nullptr) << "the tree took its own release";
  EXPECT_EQ(inner->GetDragMode(), dmAutomatic);
}
