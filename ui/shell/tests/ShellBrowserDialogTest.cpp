// The browse-for-folder dialog end to end: the form is shown modally and
// answered through the modal seam or real input.
#include <gtest/gtest.h>

#include <functional>

#include "Application.h"
#include "TestSeams.h"
#include "ui/foundation/testsupport/ScreenCapture.h"
#include "ShellTestSupport.h"
#include "uiEditErrors.h"
#include "uiShellBrowser.h"
#include "uiShellBrowserDialog.h"

namespace {

// Drives the dialog through its modal loop: a hook receives the open form, copies what the test
// needs into locals of the test body and arranges for the form to close, after which Execute
// returns and the checks run. The fixture roots the dialog at a temp folder and starts it on
// Backups, so results can be compared with known paths. The hook is global and refers to those
// locals, so a TModalScope has to be alive while Execute runs and end before the locals do. Temp
// paths are wide and go through Narrow, because the dialog's paths are ANSI strings.
String Narrow(const std::wstring& S) { return WideToSystemAnsi(ToWideString(S.c_str())); }

// Runs Step once the modal loop is running, then keeps the form open until
// the step (or a later message) closes it.
struct TModalScope {
  // The hook answers mrNone, so Step itself has to cause the close by a click, a key, a posted
  // message or a timer. A form of another class reaches Step as null, since the dynamic_cast
  // fails.
  explicit TModalScope(std::function<void(TuiShellBrowserDlg*)> Step) {
    SetModalAnswerHook([Step](TCustomForm* Form) {
      Step(dynamic_cast<TuiShellBrowserDlg*>(Form));
      return mrNone;
    });
  }
  // Clearing the hook here also covers a test body that returns early from an ASSERT; a hook left
  // behind would refer to dead locals.
  ~TModalScope() { SetModalAnswerHook(nullptr); }
};

// SetTimer takes a plain function pointer, so the callback can capture nothing and finds the form
// here.
TuiShellBrowserDlg* gPressed = nullptr;

// Presses OK from a timer, as a person would some time after the form shows.
void PressOkSoon(TuiShellBrowserDlg* Form) {
  gPressed = Form;
  // With a null window, SetTimer ignores the id passed in and makes its own, which the callback
  // receives as Id. The tick is dispatched by the modal loop, so the click comes after the hook
  // has returned.
  SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR Id, DWORD) {
    // A timer repeats until it is killed. Stopping it before the click keeps a later tick from
    // reaching a form that has already closed.
    KillTimer(nullptr, Id);
    gPressed->uiButton1->Click();
  });
}

class ShellBrowserDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Temp.MakeFolder(L"Backups");
    // Backups holds one folder and one file, so a tree that lists only folders shows exactly one
    // child under it.
    Temp.MakeFolder(L"Backups\\Monday");
    Temp.MakeFile(L"Backups\\list.txt");
    Temp.MakeFolder(L"Other");
    Dialog = std::make_unique<TuiShellBrowserDialog>(nullptr);
    Dialog->GetRoot()->BrowseFolder = bfCustomPath;
    Dialog->GetRoot()->CustomPath = Narrow(Temp.Path());
    Dialog->SetPath(Narrow(Temp.Sub(L"Backups")));
  }
  // Runs messages still queued after the dialog has closed, so they are not left for the next
  // test.
  void TearDown() override { Application->ProcessMessages(); }

  // Its path shows in the fixture's pictures.
  TTempFolder Temp{L"uishell-browse-dialog"};
  std::unique_ptr<TuiShellBrowserDialog> Dialog;
};

TEST_F(ShellBrowserDialogTest, OkHandsBackTheChosenFolder) {
  Dialog->GetLookAndFeel()->SetNativeStyle(true);
  const TCursor before = Screen->GetCursor();
  String field, caption, label;
  std::vector<String> children;
  bool native[4] = {};
  TModalScope modal([&](TuiShellBrowserDlg* Form) {
    ASSERT_NE(Form, nullptr);
    field = Form->uiTeFolder->GetText();
    caption = Form->GetCaption();
    label = Form->lblFolder->GetCaption();
    TTreeNode* selected = Form->uiStv->GetInnerTreeView()->GetSelected();
    // Only direct children of the selected node are read. With no selection the list stays empty,
    // and the comparison with Monday fails after Execute.
    for (Integer i = 0; selected && i < selected->GetCount(); ++i) children.push_back(selected->GetItem(i)->GetText());
    native[0] = Form->uiStv->Style()->GetLookAndFeel()->GetNativeStyle();
    native[1] = Form->uiTeFolder->Style()->GetLookAndFeel()->GetNativeStyle();
    native[2] = Form->uiButton1->GetLookAndFeel()->GetNativeStyle();
    native[3] = Form->uiButton2->GetLookAndFeel()->GetNativeStyle();
    // The user moves on to the subfolder, then presses OK.
    Form->uiStv->SelectPath(Narrow(Temp.Sub(L"Backups\\Monday")));
    PressOkSoon(Form);
  });
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Dialog->GetPath(), Narrow(Temp.Sub(L"Backups\\Monday")));
  EXPECT_EQ(Screen->GetCursor(), before);
  EXPECT_EQ(Dialog->GetDialogForm(), nullptr);

  // The path field shows the start folder, shortened to its width.
  EXPECT_FALSE(field.empty());
  // Either form is accepted because the length of the temp path differs between machines, and with
  // it whether the path fits the field.
  EXPECT_TRUE(field == Narrow(Temp.Sub(L"Backups")) || field.find("...") != String::npos) << field;
  EXPECT_EQ(caption, "Browse for Folder");
  EXPECT_EQ(label, "Current Folder");
  EXPECT_EQ(children, (std::vector<String>{"Monday"})) << "files are not listed";
  for (bool n : native) EXPECT_TRUE(n) << "NativeStyle reaches every control";
}

TEST_F(ShellBrowserDialogTest, CancelEscapeAndTheCloseBoxLeaveThePath) {
  Dialog->SetTitle("Pick the backup folder");
  Dialog->SetFolderLabelCaption("Backup folder");
  // The hook selects Other before each close, so a dialog that stored its path on every selection,
  // not just on OK, would no longer match this value.
  const String start = Dialog->GetPath();
  using TCloser = std::function<void(TuiShellBrowserDlg*)>;
  const std::pair<const char*, TCloser> closers[] = {
      {"cancel", [](TuiShellBrowserDlg* F) { F->uiButton2->Click(); }},
      {"escape", [](TuiShellBrowserDlg* F) { F->Perform(CM_DIALOGKEY, VK_ESCAPE, 0); }},
      {"close box", [](TuiShellBrowserDlg* F) { PostMessageA(F->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& [name, close] : closers) {
    String caption, label;
    // The init-capture copies close into an ordinary variable, because before C++20 a lambda
    // cannot capture a structured binding.
    TModalScope modal([&, close = close](TuiShellBrowserDlg* Form) {
      caption = Form->GetCaption();
      label = Form->lblFolder->GetCaption();
      Form->uiStv->SelectPath(Narrow(Temp.Sub(L"Other")));
      close(Form);
    });
    EXPECT_FALSE(Dialog->Execute()) << name;
    EXPECT_EQ(Dialog->GetPath(), start) << name;
    EXPECT_EQ(caption, "Pick the backup folder");
    EXPECT_EQ(label, "Backup folder");
  }
}

TEST_F(ShellBrowserDialogTest, FormGeometryStyleIconAndGrip) {
  // Two long nested names make the path too wide for the field, which forces the shortening that
  // is checked below.
  const std::wstring deep = L"Backups\\A folder with a rather long name\\And below it another long folder name";
  Temp.MakeFolder(L"Backups\\A folder with a rather long name");
  Temp.MakeFolder(deep);
  Dialog->SetPath(Narrow(Temp.Sub(deep)));
  String field;
  bool fieldFits = false;
  Integer width = 0, height = 0, minWidth = 0, minHeight = 0;
  bool laidOut = false;
  DWORD exStyle = 0;
  // These start values, like the ones above, fail the checks after Execute, so a hook that never
  // ran cannot pass the test.
  LRESULT icon = -1, grip = 0;
  TPoint offCentre{99, 99};
  TModalScope modal([&](TuiShellBrowserDlg* Form) {
    width = Form->GetWidth();
    height = Form->GetHeight();
    field = Form->uiTeFolder->GetText();
    fieldFits = Form->GetCanvas()->TextWidth(field) <= Form->uiTeFolder->GetWidth();
    // Everything inside the client area, the tree above the buttons.
    const TRect client = Form->GetClientRect();
    laidOut = Form->uiStv->GetTop() + Form->uiStv->GetHeight() < Form->uiButton1->GetTop() &&
              Form->uiStv->GetLeft() + Form->uiStv->GetWidth() <= client.Right - 12 &&
              Form->uiButton2->GetLeft() + Form->uiButton2->GetWidth() < client.Right &&
              Form->uiButton2->GetTop() + Form->uiButton2->GetHeight() < client.Bottom;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const Integer screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // Centring is measured against the whole screen. On a 1920 by 1080 screen a 450 by 500 form
    // belongs at (735, 290), which gives an offset of 0; the checks allow one pixel for rounding.
    offCentre = TPoint{Form->GetLeft() - (screenW - width) / 2, Form->GetTop() - (screenH - height) / 2};
    exStyle = static_cast<DWORD>(GetWindowLongPtrA(Form->GetHandle(), GWL_EXSTYLE));
    // A window that has no big icon set answers 0, the value expected below.
    icon = SendMessageA(Form->GetHandle(), WM_GETICON, ICON_BIG, 0);
    const TRect r = Form->GetSizeGripRect();
    // Two pixels in from the corner lies inside the grip. WM_NCHITTEST takes screen coordinates,
    // hence the conversion.
    const TPoint p = Form->ClientToScreen(TPoint{r.Right - 2, r.Bottom - 2});
    grip = SendMessageA(Form->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.X, p.Y));
    // Asks for less than the form allows, so the size it ends up with is its minimum. Width and
    // height were read before this and are not affected.
    SetWindowPos(Form->GetHandle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    minWidth = Form->GetWidth();
    minHeight = Form->GetHeight();

    // A picture of the open form for a person to look at.
    Form->SetBounds(Form->GetLeft(), Form->GetTop(), 450, 500);
    Form->Repaint();
    // The condition never holds, so messages run for the whole time limit and painting can finish
    // before the capture.
    PumpUntil([] { return false; }, 100);
    SaveWindowCapture(Form->GetHandle(), "..\\..\\screenshots", "shell-browse-for-folder.bmp");
    Form->uiButton2->Click();
  });
  EXPECT_FALSE(Dialog->Execute());
  EXPECT_TRUE(laidOut);
  // The long path is shortened in its middle to the field's width.
  EXPECT_TRUE(fieldFits) << field;
  EXPECT_NE(field.find("\\...\\"), String::npos) << field;
  const String last = "\\And below it another long folder name";
  // The last folder name has to survive whole at the end of the text, with something left in front
  // of it.
  EXPECT_TRUE(field.size() > last.size() && field.compare(field.size() - last.size(), last.size(), last) == 0) << field;
  EXPECT_EQ(width, 450);
  EXPECT_EQ(height, 500);
  EXPECT_LE(std::abs(offCentre.X), 1);
  EXPECT_LE(std::abs(offCentre.Y), 1);
  EXPECT_EQ(exStyle, 0x101u);
  EXPECT_EQ(icon, 0);
  EXPECT_EQ(grip, HTBOTTOMRIGHT);
  EXPECT_EQ(minWidth, 400);
  EXPECT_EQ(minHeight, 400);
}

TEST_F(ShellBrowserDialogTest, OkWithAVirtualFolderGivesAnEmptyPath) {
  Dialog->GetRoot()->BrowseFolder = bfDrives;
  TModalScope modal([&](TuiShellBrowserDlg* Form) {
    Form->uiStv->SelectPath("");
    PressOkSoon(Form);
  });
  // OK counts as accepted even for a folder without a file path, so a true result alone does not
  // promise a usable path.
  ASSERT_TRUE(Dialog->Execute());
  EXPECT_EQ(Dialog->GetPath(), "");
}

TEST_F(ShellBrowserDialogTest, AnUnparsableRootRaisesAndFreesTheForm) {
  Dialog->GetRoot()->CustomPath = "Q:\\no\\such\\folder";
  const TCursor before = Screen->GetCursor();
  const String start = Dialog->GetPath();
  bool shown = false;
  TModalScope modal([&](TuiShellBrowserDlg* Form) {
    shown = true;
    // Runs only if the form appears after all, and closes it so that the failing test does not
    // hang in the modal loop.
    Form->uiButton2->Click();
  });
  EXPECT_THROW(Dialog->Execute(), EuiEditError);
  EXPECT_FALSE(shown);
  EXPECT_EQ(Dialog->GetDialogForm(), nullptr);
  // No title is set in this test, so a form that outlived the exception would still carry the
  // default caption and be found by it.
  EXPECT_EQ(FindWindowA(nullptr, "Browse for Folder"), nullptr);
  EXPECT_EQ(Dialog->GetPath(), start);
  EXPECT_EQ(Screen->GetCursor(), before);
}

// Uses no fixture, because SetUp changes the root and the untouched default is checked here.
TEST(ShellBrowserDialogDefaults, OptionsAndProperties) {
  TuiShellBrowserDialog dialog(nullptr);
  const TuiDlgShellOptions* o = dialog.GetOptions();
  EXPECT_TRUE(o->ContextMenus);
  EXPECT_TRUE(o->ShowFolders);
  EXPECT_FALSE(o->ShowHidden);
  EXPECT_FALSE(o->ShowNonFolders);
  EXPECT_TRUE(o->ShowToolTip);
  EXPECT_TRUE(o->TrackShellChanges);
  EXPECT_TRUE(dialog.GetShowButtons());
  EXPECT_TRUE(dialog.GetShowLines());
  EXPECT_TRUE(dialog.GetShowRoot());
  EXPECT_FALSE(dialog.GetShowInfoTips());
  EXPECT_EQ(dialog.GetTitle(), "");
  EXPECT_EQ(dialog.GetRoot()->BrowseFolder, bfDesktop);
}

}  // namespace
