// The browse-directory component: options, flags, selection, the fitted
// status line, and the shell's real dialog.
#include "console/BrowseDr.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "console/tests/ScreenShot.h"
#include "Application.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/Strings.h"

namespace {

// GetTempPathA ends the path with a backslash. Without it, SelectionOfFolders can see the one that
// SetSelection adds for a folder that exists.
String TempFolder() {
  char buf[MAX_PATH];
  GetTempPathA(MAX_PATH, buf);
  return ExcludeTrailingPathDelimiter(buf);
}

TEST(BrowseDr, OptionsCompleteAndMapToShellFlags) {
  // Options bring in the ones they need, and those bring in more: bfIncludeURLs adds files and the
  // new UI, and the new UI adds the new dialog style and the edit box.
  EXPECT_EQ(CompleteBrowseFlags({bfIncludeURLs}),
            (TBrowseFlags{bfIncludeURLs, bfIncludeFiles, bfUseNewUI, bfNewDialogStyle, bfEditBox}));
  EXPECT_EQ(CompleteBrowseFlags({bfShareable}), (TBrowseFlags{bfShareable, bfUseNewUI, bfNewDialogStyle, bfEditBox}));
  EXPECT_EQ(CompleteBrowseFlags({bfDirectoriesOnly}), TBrowseFlags{bfDirectoriesOnly});

  TdfsBrowseDirectoryDlg dlg(nullptr);
  EXPECT_EQ(dlg.GetVersion(), "TdfsBrowseDirectoryDlg v2.62");
  EXPECT_TRUE(dlg.GetCenter());
  EXPECT_TRUE(dlg.GetFitStatusText());
  EXPECT_TRUE(dlg.GetEnableOKButton());
  EXPECT_EQ(dlg.GetImageIndex(), -1);
  EXPECT_EQ(dlg.GetRoot(), idDesktop);
  // The flags depend on the status settings as well as on the options. bfDirectoriesOnly alone
  // gives 0x0001; showing the selection in the status line, or having a status text, adds 0x0004.
  // An edit box brings 0x0010 and 0x0020 together, hence 0x0030 for bfEditBox alone.
  struct Case {
    TBrowseFlags options;
    String status;
    bool selectionInStatus;
    UINT flags;
  } cases[] = {
      {{bfDirectoriesOnly}, "", false, 0x0001},
      {{bfDirectoriesOnly}, "", true, 0x0005},
      {{bfDirectoriesOnly, bfComputers}, "x", false, 0x1005},
      {{bfEditBox}, "", false, 0x0030},
      {{bfUseNewUI}, "", false, 0x0050 | 0x0040 | 0x0010 | 0x0020},
      {{bfIncludeURLs}, "", false, 0x0080 | 0x4000 | 0x0050 | 0x0020},
      {{bfDomainOnly, bfAncestors, bfPrinters}, "", false, 0x200A},
  };
  // One dialog serves all rows, so each row sets all three inputs; a value left from the row
  // before would change the flags.
  for (const Case& c : cases) {
    dlg.SetOptions(c.options);
    dlg.SetStatusText(c.status);
    dlg.SetShowSelectionInStatus(c.selectionInStatus);
    EXPECT_EQ(dlg.ShellFlags(), c.flags) << c.options.Bits();
  }
  EXPECT_EQ(RootFolderID(idCommonPrograms, true), 23);
  EXPECT_EQ(RootFolderID(idCommonPrograms, false), 2);
  EXPECT_EQ(RootFolderID(idDesktopExpanded), 0xFEFE);
  EXPECT_EQ(RootFolderID(idPrintHood), 27);
}

TEST(BrowseDr, SelectionOfFolders) {
  TdfsBrowseDirectoryDlg dlg(nullptr);
  String temp = TempFolder();
  dlg.SetSelection(temp);
  EXPECT_EQ(dlg.GetSelection(), temp + "\\");
  // A path that does not exist is kept as given, with no backslash added.
  dlg.SetSelection(temp + "\\no-such-folder-47");
  EXPECT_EQ(dlg.GetSelection(), temp + "\\no-such-folder-47");
  dlg.SetShowSelectionInStatus(true);
  // A drive root already ends in its backslash and must not get a second one.
  dlg.SetSelection("C:\\");
  EXPECT_EQ(dlg.GetSelection(), "C:\\");
  EXPECT_EQ(dlg.GetStatusText(), "C:\\");
  dlg.SetSelection("");
  EXPECT_EQ(dlg.GetSelection(), "");
  EXPECT_TRUE(BrowseFolderExists("C:\\"));
  EXPECT_TRUE(BrowseFolderExists(temp + "\\"));
  EXPECT_FALSE(BrowseFolderExists("C:\\Windows\\notepad.exe"));
}

TEST(BrowseDr, StatusTextShrinksToFit) {
  // Wide folder names, so that each step is narrower than the one before.
  auto measure = [](const String& s) {
    Integer w = 0;
    for (char c : s) w += c == 'A' || c == 'B' ? 30 : 7;
    return w;
  };
  const String path = "C:\\A\\B\\Name";  // 9 x 7 + 2 x 30 = 123
  // The widths come in pairs around each limit: a text that measures exactly the width still fits,
  // one less forces the next form. "C:\...\B\Name" is 12 x 7 + 30 = 114, "C:\...\Name" 77 and
  // "...\Name" 56. The bare name measures 28 but is returned even for width 3, as nothing shorter
  // is left.
  struct Case {
    Integer width;
    String fitted;
  } cases[] = {
      {130, "C:\\A\\B\\Name"},  {123, "C:\\A\\B\\Name"}, {122, "C:\\...\\B\\Name"},
      {114, "C:\\...\\B\\Name"}, {113, "C:\\...\\Name"},     {77, "C:\\...\\Name"},
      {76, "...\\Name"},            {56, "...\\Name"},          {55, "Name"},
      {3, "Name"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitStatusText(path, true, c.width, measure), c.fitted) << c.width;
  // Not a folder: characters go from the end.
  EXPECT_EQ(FitStatusText("Copying files", false, 8 * 7, measure), "Copyi...");
  // The dots alone measure 21, more than the 14 allowed, and are still returned.
  EXPECT_EQ(FitStatusText("Copying files", false, 2 * 7, measure), "...");
  EXPECT_EQ(FitStatusText("", true, 0, measure), "");
}

// The shell's own dialog: centred, opened at the given folder by the
// callback, and answered by OK or Cancel.
class BrowseDialogTest : public ::testing::Test {
 protected:
  // Timer callback that plays the user. It stops its own timer first, or it would fire again, and
  // takes the rectangle while the window still exists. The button press is posted, not sent, so
  // this callback returns before the dialog handles it.
  static void CALLBACK Answer(HWND dlg, UINT, UINT_PTR id, DWORD) {
    KillTimer(dlg, id);
    RECT r;
    GetWindowRect(dlg, &r);
    gRect = r;
    if (gShot) SaveWindowShot(dlg, "browse_directory_dialog.bmp");
    PostMessageA(dlg, WM_COMMAND, gAnswer, 0);
  }
  // Static because a timer callback gets no pointer to the test; the test sets the answer before
  // Execute, which blocks until the dialog closes.
  static inline RECT gRect{};
  static inline WPARAM gAnswer = IDOK;
  static inline bool gShot = false;
};

TEST_F(BrowseDialogTest, OkReturnsTheSelectedFolderAndCancelEmptiesIt) {
  TdfsBrowseDirectoryDlg dlg(nullptr);
  dlg.SetOptions({bfDirectoriesOnly});
  dlg.SetTitle("Choose the backup folder");
  dlg.SetCaption("Backup folder");
  dlg.SetShowSelectionInStatus(true);
  String temp = TempFolder();
  dlg.SetSelection(temp);
  // The temporary folder's tree item shows whether it holds folders: earlier
  // runs may have left some there, so it holds one of the test's own.
  TestFolder inTemp;
  bool created = false;
  String caption;
  dlg.OnCreate = [&](TObject*) {
    created = true;
    char buf[100];
    GetWindowTextA(dlg.GetDialogWindow(), buf, sizeof(buf));
    caption = buf;
    // Answer once the dialog shows the wanted folder; on a busy machine that takes a while.
    SetTimer(dlg.GetDialogWindow(), 1, 15000, &Answer);
  };
  // This timer has the same window and id as the one set in OnCreate, so it replaces the 15 second
  // limit with 300 ms once the wanted folder is selected.
  dlg.OnSelChanged = [&](TObject*, const String& NewSel, LPCITEMIDLIST) {
    if (SameText(ExcludeTrailingPathDelimiter(NewSel), temp)) SetTimer(dlg.GetDialogWindow(), 1, 300, &Answer);
  };
  gAnswer = IDOK;
  gShot = true;
  ASSERT_TRUE(dlg.Execute());
  EXPECT_TRUE(created);
  EXPECT_EQ(caption, "Backup folder");
  EXPECT_TRUE(SameText(ExcludeTrailingPathDelimiter(dlg.GetSelection()), temp)) << dlg.GetSelection();
  EXPECT_EQ(dlg.GetDialogWindow(), nullptr);
  int w = gRect.right - gRect.left, h = gRect.bottom - gRect.top;
  // One pixel of tolerance covers the rounding of the halved difference.
  EXPECT_NEAR(gRect.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, 1);
  EXPECT_NEAR(gRect.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 1);

  // The same dialog object runs again with its handlers still set; Cancel must also clear the
  // selection that the first run left.
  gAnswer = IDCANCEL;
  gShot = false;
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.GetSelection(), "");
}

}  // namespace
