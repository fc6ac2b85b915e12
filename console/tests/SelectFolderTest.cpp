#include "console/SelectFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "console/tests/ConsoleDriver.h"
#include "Edit.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/shell/uiShellBrowser.h"

using console_test::TConsoleDriver;

TEST(SelectFolder, WritesTheChoiceAndFocusesTheTarget) {
  TestFolder Folder;
  CreateDirectoryA((Folder / "Backups").c_str(), nullptr);
  CreateDirectoryA((Folder / "Backups\\Weekly").c_str(), nullptr);
  TForm* form = NewForm<TForm>(nullptr);
  TScopeExit free([&] { FreeObject(form); });
  form->SetBounds(10, 10, 300, 120);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetTop(40);
  form->Show();
  edit->SetText("unchanged");

  // A relative start folder is made absolute; the dialog opens on it.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  SetCurrentDirectoryA(Folder.Path().c_str());
  TScopeExit back([&] { SetCurrentDirectoryA(current); });
  String caption, label, start;
  bool nativeStyle = false;
  TuiShellBrowserDlg* shown = nullptr;
  auto look = [&](TCustomForm* F) {
    shown = dynamic_cast<TuiShellBrowserDlg*>(F);
    caption = F->GetCaption();
    label = shown->lblFolder->GetCaption();
    start = shown->uiStv->GetSelectedPath();
    nativeStyle = shown->uiStv->Style()->GetLookAndFeel()->GetNativeStyle();
  };
  {
    TConsoleDriver driver;
    driver.AnswerModals({[&](TCustomForm* F) {
      look(F);
      other->SetFocus();
      return mrCancel;
    }});
    EXPECT_FALSE(SelectFolder("Where the backups go", "Backups", edit));
  }
  EXPECT_EQ(caption, "Folder selection");
  EXPECT_EQ(label, "Where the backups go");
  EXPECT_EQ(start, Folder / "Backups");
  EXPECT_TRUE(nativeStyle);
  EXPECT_EQ(edit->GetText(), "unchanged");
  EXPECT_TRUE(edit->Focused());

  {
    TConsoleDriver driver;
    driver.AnswerModals({[&](TCustomForm* F) {
      look(F);
      shown->uiStv->SelectPath(Folder / "Backups\\Weekly");
      TConsoleDriver::SaveFittingScreenshot(shown, "select-folder");
      other->SetFocus();
      return mrOk;
    }});
    EXPECT_TRUE(SelectFolder("Where the backups go", Folder / "Backups", edit));
  }
  EXPECT_EQ(edit->GetText(), Folder / "Backups\\Weekly");
  EXPECT_TRUE(edit->Focused());
}
