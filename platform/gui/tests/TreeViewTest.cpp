// The system tree view on a real window: nodes and the window's items, the
// notifications, a window re-creation, and MinimizeName.
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "MinimizeName.h"
#include "TreeView.h"

namespace {

// Handles the form's whole life. After freeing it, the destructor handles the messages still
// queued, so that they do not run into the next test.
struct TFormGuard {
  TForm* form = NewForm<TForm>(nullptr);
  TFormGuard() { form->SetBounds(20, 20, 300, 300); }
  ~TFormGuard() {
    FreeObject(form);
    Application->ProcessMessages();
  }
};

// Fills a node the first time it opens, as a lazy tree does.
class TLazyTree : public TTreeView {
 public:
  using TTreeView::TTreeView;
  // Both overrides append here, which lets a test compare the number and the order of the calls.
  std::vector<String> Log;
  bool CanExpand(TTreeNode* Node) override {
    Log.push_back("expand " + Node->GetText());
    // A node without children gets a single one named after it, so "a" gets "a.1". A second call
    // finds that child and adds nothing.
    if (!Node->GetFirstChild() && Node->GetText() != "empty") GetItems()->AddChild(Node, Node->GetText() + ".1");
    // Still no child after the filling step, as for "empty": the button is taken away before the
    // base class gives its answer.
    if (!Node->GetFirstChild()) Node->SetHasChildren(false);
    return TTreeView::CanExpand(Node);
  }
  void Delete(TTreeNode* Node) override {
    // The text is read before the base class takes over the deletion.
    Log.push_back("delete " + Node->GetText());
    TTreeView::Delete(Node);
  }
};

// Asks the window itself, not the tree's nodes, so that the test can compare the two. Null when
// the item has no child.
HTREEITEM NativeChild(HWND Tree, HTREEITEM Item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(Tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(Item)));
}

// Uses the wide message, so letters outside the ANSI code page arrive unchanged. The buffer holds
// 63 characters and the terminating zero.
std::wstring NativeText(HWND Tree, HTREEITEM Item) {
  wchar_t buffer[64] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = Item;
  item.pszText = buffer;
  item.cchTextMax = 64;
  SendMessageW(Tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

TEST(TreeView, NodesMirrorIntoTheWindowAndSurviveARecreation) {
  TFormGuard g;
  auto* tree = new TLazyTree(g.form);
  // Nodes made before the window exists appear when it is made.
  TTreeNode* top = tree->GetItems()->AddChild(nullptr, "top");
  tree->GetItems()->AddChildW(top, u"\u03b1lpha");
  tree->GetItems()->AddChild(top, "beta");
  tree->SetParent(g.form);
  tree->SetBounds(0, 0, 200, 200);
  g.form->Show();
  HWND h = tree->GetHandle();
  ASSERT_EQ(SendMessageW(h, TVM_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(NativeText(h, NativeChild(h, top->GetItemId())), L"\u03b1lpha") << "wide texts stay whole";
  // The narrow text has no code for the Greek letter and shows "?" in its place, while the window
  // keeps the real one.
  EXPECT_EQ(top->GetItem(0)->GetText(), "?lpha");
  EXPECT_TRUE(top->GetHasChildren());
  EXPECT_EQ(tree->GetItems()->GetCount(), 3);
  // Absolute indexes run depth first through the tree: top is 0, its first child 1 and "beta" 2.
  EXPECT_EQ(top->GetItem(1)->GetAbsoluteIndex(), 2);
  EXPECT_EQ(tree->GetItems()->GetItem(2), top->GetItem(1));

  top->Expand(false);
  tree->SetSelected(top->GetItem(1));
  tree->SetIndent(31);
  // Expansion, selection and indent were set just before, and all three must be found again in the
  // new window. The old node pointers stay valid here.
  tree->RecreateWnd();
  g.form->Show();
  ASSERT_NE(tree->GetHandle(), nullptr);
  EXPECT_EQ(SendMessageW(tree->GetHandle(), TVM_GETCOUNT, 0, 0), 3);
  EXPECT_TRUE(top->GetExpanded());
  EXPECT_EQ(tree->GetSelected(), top->GetItem(1));
  EXPECT_EQ(tree->GetIndent(), 31);

  // Asked not to keep them, the nodes go with the window.
  tree->SetKeepNodesOnRecreate(false);
  // Emptied so that the size checked below counts only the deletions of this second re-creation:
  // top and its two children. Their pointers are dead from then on.
  tree->Log.clear();
  tree->RecreateWnd();
  EXPECT_EQ(tree->GetItems()->GetCount(), 0);
  EXPECT_EQ(tree->Log.size(), 3u);
}

TEST(TreeView, NotificationsReachTheOverridesAndEvents) {
  TFormGuard g;
  auto* tree = new TLazyTree(g.form);
  tree->SetParent(g.form);
  tree->SetBounds(0, 0, 200, 200);
  g.form->Show();
  TTreeNode* a = tree->GetItems()->AddChild(nullptr, "a");
  // The node has no child yet; this flag gives it a button, and with it something to expand.
  a->SetHasChildren(true);
  TTreeNode* empty = tree->GetItems()->AddChild(nullptr, "empty");
  empty->SetHasChildren(true);
  std::vector<TTreeNode*> changes;
  tree->OnChange = [&](TObject*, TTreeNode* Node) { changes.push_back(Node); };
  bool refuse = false;
  tree->OnChanging = [&](TObject*, TTreeNode*, bool& Allow) { Allow = !refuse; };

  // The system's own expansion (a click on the button) fills the node.
  SendMessageW(tree->GetHandle(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a->GetItemId()));
  // Expanding the node again must not fill it twice: the count stays at 1.
  a->SetExpanded(true);
  EXPECT_EQ(a->GetCount(), 1);
  EXPECT_EQ(a->GetItem(0)->GetText(), "a.1");
  empty->Expand(false);
  EXPECT_FALSE(empty->GetHasChildren()) << "a node found empty loses its button";

  tree->SetSelected(a->GetItem(0));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], a->GetItem(0));
  refuse = true;
  tree->SetSelected(empty);
  EXPECT_EQ(tree->GetSelected(), a->GetItem(0)) << "OnChanging refused";
  refuse = false;

  // Deleting the selected node tells nobody of a change to a freed node.
  changes.clear();
  tree->Log.clear();
  a->Delete();
  EXPECT_TRUE(changes.empty());
  // Children go before their parent, so the log ends with the node that was deleted.
  EXPECT_EQ(tree->Log, (std::vector<String>{"delete a.1", "delete a"}));
  EXPECT_EQ(tree->GetItems()->GetCount(), 1);
  EXPECT_EQ(SendMessageW(tree->GetHandle(), TVM_GETCOUNT, 0, 0), 1);

  // Label editing: refused by OnEditing, applied through OnEdited.
  bool allowEdit = false;
  tree->OnEditing = [&](TObject*, TTreeNode*, bool& Allow) { Allow = allowEdit; };
  EXPECT_FALSE(empty->EditText());
  allowEdit = true;
  tree->OnEdited = [&](TObject*, TTreeNode*, String& S) { S += "!"; };
  ASSERT_TRUE(empty->EditText());
  HWND edit = reinterpret_cast<HWND>(SendMessageW(tree->GetHandle(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  // Stands in for typing. EndEdit(false) accepts the text, and OnEdited changes it through its
  // reference before it is stored: "full" becomes "full!".
  SetWindowTextW(edit, L"full");
  empty->EndEdit(false);
  EXPECT_EQ(empty->GetText(), "full!");
}

TEST(TreeView, MinimizeNameCutsLeadingFoldersFirst) {
  TFormGuard g;
  TCanvas* canvas = g.form->GetCanvas();
  const String path = "C:\\Program Files\\Product\\Data\\file.dat";
  EXPECT_EQ(MinimizeName(path, canvas, 10000), path);
  // Widths are measured on the same canvas instead of written as numbers, so the test holds for
  // whatever font is in use. A text exactly as wide as the limit still fits.
  const Integer wanted = canvas->TextWidth("C:\\...\\Data\\file.dat");
  EXPECT_EQ(MinimizeName(path, canvas, wanted), "C:\\...\\Data\\file.dat");
  EXPECT_EQ(MinimizeName(path, canvas, canvas->TextWidth("C:\\...\\file.dat")), "C:\\...\\file.dat");
  // Past the last folder the drive goes, then nothing more can.
  EXPECT_EQ(MinimizeName(path, canvas, canvas->TextWidth("...\\file.dat")), "...\\file.dat");
  // Not even the bare name fits into one pixel, yet it comes back whole: the file name itself is
  // never cut.
  EXPECT_EQ(MinimizeName(path, canvas, 1), "file.dat");
  EXPECT_EQ(MinimizeName("file.dat", canvas, 1), "file.dat");
}

}  // namespace
