// Help commands through the router to a fake HTML Help entry and WinHelp.
#include "console/ehshelprouter.h"

#include <windows.h>
#include <htmlhelp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "console/Utilidades.h"
#include "console/ehshhapi.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "Forms.h"
#include "HelpIntf.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "ui/foundation/testsupport/MessagePump.h"

namespace {

// One recorded call to the HTML Help entry. The strings are copied during the call because the
// caller's buffers need not outlive it. The copy of popup is shallow, so its font must be read
// from the font field and not through pszFont.
struct HtmlCall {
  HWND caller = nullptr;
  String file;
  UINT command = 0;
  DWORD_PTR data = 0;
  String text;  // the keyword when the data is one
  HH_POPUP popup{};
  String font;
};

// Globals, since the fake entry is a plain function without captures; SetUp clears them for each
// test.
std::vector<HtmlCall> gCalls;
int gLoads = 0;

HWND WINAPI FakeHtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  HtmlCall c;
  c.caller = caller;
  c.file = file ? file : "";
  c.command = command;
  c.data = data;
  // What data means depends on the command: here it is a pointer to an HH_POPUP structure,
  // elsewhere a number or a keyword pointer.
  if (command == HH_CMD_DISPLAY_TEXT_POPUP) {
    c.popup = *reinterpret_cast<const HH_POPUP*>(data);
    c.font = c.popup.pszFont;
  } else if (command == HH_CMD_DISPLAY_INDEX && data > 0xFFFF) {
    // Windows keeps the lowest 64 KB of addresses unusable, so a value above 0xFFFF is taken as a
    // pointer to text. The 3 sent with HELP_TAB_CMD stays a number.
    c.text = reinterpret_cast<const char*>(data);
  }
  gCalls.push_back(c);
  // Not null, so the router takes the call as successful.
  return reinterpret_cast<HWND>(1);
}

struct WinHelpCall {
  HWND owner;
  String file;
  UINT command;
  ULONG_PTR data;
};

// Keeps messages flowing for a fixed time, to give an unwanted second call the chance to show up.
void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    Sleep(5);
  }
}

class HelpRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gLoads = 0;
    // gLoads counts how often the entry is looked up, apart from how often it is called.
    Seams->HtmlHelpLoader = [] {
      ++gLoads;
      return &FakeHtmlHelp;
    };
    Seams->WinHelp = [this](HWND owner, const String& file, UINT command, ULONG_PTR data) {
      winCalls.push_back({owner, file, command, data});
      return true;
    };
    // Application outlives the tests, so its help file is saved here and put back in TearDown.
    savedHelpFile = Application->HelpFile;
    Application->HelpFile = "C:\\Prog\\Admin.hlp";
    Application->OnHelp = nullptr;
  }
  void TearDown() override {
    Application->HelpFile = savedHelpFile;
    // The handlers set by tests capture local variables, so none may stay behind once the test
    // body has ended.
    Application->OnHelp = nullptr;
  }
  console_test::TConsoleSeamsScope Seams;
  String savedHelpFile;
  std::vector<WinHelpCall> winCalls;
};

// Sends each WinHelp command through Application and compares the single HTML Help call that comes
// out. The help file is set as Admin.hlp, and the router changes the extension to .chm. The data
// can pick the command as well: HELP_TAB_CMD with 3 opens the index, with 0 the contents.
TEST_F(HelpRouterTest, HtmlHelpCommandTable) {
  THelpRouter router(nullptr);
  router.SetHelpType(htHTMLhelp);
  static const char keyword[] = "backup";
  // The table's data column holds integers, so the keyword travels as its address; the router must
  // hand on the same address.
  auto kw = reinterpret_cast<intptr_t>(keyword);
  struct Case {
    Word command;
    intptr_t data;
    UINT html;
    const char* file;
    DWORD_PTR htmlData;
  } cases[] = {
      {HELP_CONTEXT, 77, HH_CMD_HELP_CONTEXT, "C:\\Prog\\Admin.chm", 77},
      {HELP_CONTENTS, 0, HH_CMD_DISPLAY_TOC, "C:\\Prog\\Admin.chm", 0},
      {HELP_FINDER, 0, HH_CMD_DISPLAY_TOC, "C:\\Prog\\Admin.chm", 0},
      {HELP_TAB_CMD, 3, HH_CMD_DISPLAY_INDEX, "C:\\Prog\\Admin.chm", 3},
      {HELP_TAB_CMD, 0, HH_CMD_DISPLAY_TOC, "C:\\Prog\\Admin.chm", 0},
      {HELP_KEY, kw, HH_CMD_DISPLAY_INDEX, "C:\\Prog\\Admin.chm", static_cast<DWORD_PTR>(kw)},
      {HELP_PARTIALKEY, kw, HH_CMD_DISPLAY_INDEX, "C:\\Prog\\Admin.chm", static_cast<DWORD_PTR>(kw)},
      {HELP_QUIT, 0, HH_CMD_CLOSE_ALL, "", 0},
  };
  for (const Case& c : cases) {
    // Emptied per row, so a size of 1 means exactly one call for this command.
    gCalls.clear();
    EXPECT_TRUE(Application->HelpCommand(c.command, c.data)) << c.command;
    ASSERT_EQ(gCalls.size(), 1u) << c.command;
    EXPECT_EQ(gCalls[0].command, c.html) << c.command;
    EXPECT_EQ(gCalls[0].file, c.file) << c.command;
    EXPECT_EQ(gCalls[0].data, c.htmlData) << c.command;
    EXPECT_EQ(gCalls[0].caller, nullptr) << c.command;
  }
  gCalls.clear();
  EXPECT_FALSE(Application->HelpCommand(HELP_COMMAND, 0));  // no mapping, no call
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(winCalls.empty());
}

// Follows the library from not loaded, through one load, to not available. Closing help that was
// never opened must succeed without loading anything.
TEST_F(HelpRouterTest, QuitBeforeAnyHelpLoadsNothing) {
  THelpRouter router(nullptr);
  router.SetHelpType(htHTMLhelp);
  EXPECT_TRUE(Application->HelpCommand(HELP_QUIT, 0));
  EXPECT_EQ(gLoads, 0);
  EXPECT_FALSE(IsHtmlHelpLoaded());
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXT, 1));
  // The load happens at the first command that needs the viewer, and the quit after it reuses the
  // bound entry.
  EXPECT_EQ(gLoads, 1);
  EXPECT_TRUE(Application->HelpCommand(HELP_QUIT, 0));
  EXPECT_EQ(gCalls.back().command, HH_CMD_CLOSE_ALL);

  // The library missing: the help pages beside the file stand in, the
  // context's own page when there is one, else the contents.
  Seams->HtmlHelpLoader = [] { return static_cast<THtmlHelpAProc>(nullptr); };
  UnloadHtmlHelp();  // the entry bound through the loader before
  TestFolder folder;
  OsCreateDirectory(folder / "Help");
  // Empty files are enough, because the router just looks for them. There is a page for context 5
  // but none for 6.
  for (const char* page : {"index.html", "5.html"}) std::fclose(std::fopen((folder / "Help" + "\\" + page).c_str(), "wb"));
  Application->HelpFile = folder / "Admin.chm";
  std::vector<String> opened;
  Seams->ShellOpen = [&](const String& Target, const String&, const String&, Integer) {
    opened.push_back(Target);
    return true;
  };
  bool callHelp = true;
  // Called directly to see callHelp: false tells Application that the command is done and needs no
  // handling of its own.
  EXPECT_TRUE(router.HelpHandler(HELP_CONTEXT, 5, callHelp));
  EXPECT_FALSE(callHelp);
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXT, 6));
  EXPECT_TRUE(Application->HelpCommand(HELP_FINDER, 0));
  EXPECT_TRUE(Application->HelpCommand(HELP_QUIT, 0));  // nothing to open
  const String help = IncludeTrailingPathDelimiter(folder.Path()) + "Help\\";
  // Context 5 has its own page, context 6 falls back to the index, the finder command opens the
  // index too, and quit adds nothing.
  EXPECT_EQ(opened, (std::vector<String>{help + "5.html", help + "index.html", help + "index.html"}));
}

// Shows what a popup request hands to the viewer, where it is placed, and how the show type
// changes it.
TEST_F(HelpRouterTest, ContextPopups) {
  THelpRouter router(nullptr);
  router.SetHelpType(htHTMLhelp);
  router.SetCHMPopupTopics("");
  // MAKELONG puts 120 in the low word as x and 340 in the high word as y. The command stores the
  // position for the next popup and makes no call.
  EXPECT_TRUE(Application->HelpCommand(HELP_SETPOPUP_POS, MAKELONG(120, 340)));
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXTPOPUP, 42));
  ASSERT_EQ(gCalls.size(), 1u);
  const HtmlCall& c = gCalls[0];
  EXPECT_EQ(c.command, HH_CMD_DISPLAY_TEXT_POPUP);
  EXPECT_EQ(c.file, "C:\\Prog\\Admin.chm::/CSHelp.txt");
  // The empty name set above has been replaced by the default, which is also the text file named
  // inside the .chm path.
  EXPECT_EQ(router.GetCHMPopupTopics(), "CSHelp.txt");
  EXPECT_EQ(c.popup.cbStruct, static_cast<int>(sizeof(HH_POPUP)));
  EXPECT_EQ(c.popup.hinst, nullptr);
  EXPECT_EQ(c.popup.idString, 42u);
  // With no text given, the viewer finds the popup's text by idString, here 42, in the file named
  // in the call.
  EXPECT_EQ(c.popup.pszText, nullptr);
  EXPECT_EQ(c.popup.pt.x, 120);
  EXPECT_EQ(c.popup.pt.y, 340);
  EXPECT_EQ(c.popup.clrForeground, 0x1FFFFFFFu);
  EXPECT_EQ(c.popup.clrBackground, 0x1FFFFFFFu);
  EXPECT_EQ(c.popup.rcMargins.left, -1);
  EXPECT_EQ(c.popup.rcMargins.bottom, -1);
  EXPECT_EQ(c.font, "MS Sans Serif, 8");
  // The position is used once; then the mouse decides.
  SetCursorPos(33, 44);
  POINT mouse;
  // Read back rather than assumed to be 33, 44, since the system may limit where the cursor can
  // go.
  GetCursorPos(&mouse);
  Application->HelpCommand(HELP_CONTEXTPOPUP, 43);
  EXPECT_EQ(gCalls.back().popup.pt.x, mouse.x);
  EXPECT_EQ(gCalls.back().popup.pt.y, mouse.y);

  // In the main window instead.
  router.SetShowType(stMain);
  gCalls.clear();
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXTPOPUP, 42));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].command, HH_CMD_HELP_CONTEXT);
  EXPECT_EQ(gCalls[0].data, 42u);
  Application->HelpCommand(HELP_SETPOPUP_POS, MAKELONG(1, 1));
  // If the 1, 1 had been stored, X would be 1. The earlier position was already used up, so 0
  // shows that the command is ignored in this show type.
  EXPECT_EQ(router.PopupPosition().X, 0);
}

// With no help type set, the commands go to WinHelp. The router's own help file wins over the one
// in Application, and its extension follows the target: Own.chm becomes Own.hlp for WinHelp.
TEST_F(HelpRouterTest, WinHelpAndMixedMode) {
  THelpRouter router(nullptr);
  router.SetHelpfile("D:\\Docs\\Own.chm");
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXT, 9));
  ASSERT_EQ(winCalls.size(), 1u);
  EXPECT_EQ(winCalls[0].file, "D:\\Docs\\Own.hlp");
  EXPECT_EQ(winCalls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(winCalls[0].data, 9u);

  router.SetHelpType(htMixedMode);
  router.SetCHMPopupTopics("pop.hlp");
  winCalls.clear();
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXTPOPUP, 4));
  ASSERT_EQ(winCalls.size(), 1u);
  // In mixed mode popups go to WinHelp, with the popup file taken from the folder of the router's
  // help file.
  EXPECT_EQ(winCalls[0].file, "D:\\Docs\\pop.hlp");
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXT, 4));  // the rest is HTML Help
  EXPECT_EQ(winCalls.size(), 1u);
  EXPECT_EQ(gCalls.back().file, "D:\\Docs\\Own.chm");

  router.SetHelpType(htWinhelp);
  router.SetShowType(stMain);  // set-position becomes command 0: success, no call
  EXPECT_TRUE(Application->HelpCommand(HELP_SETPOPUP_POS, 5));
  EXPECT_EQ(winCalls.size(), 1u);
}

// The router's own event runs before the one that Application had when the router was created, and
// clearing callHelp stops both the earlier event and the viewer call.
TEST_F(HelpRouterTest, EventsRunFirstAndOneRouterOnly) {
  std::vector<String> order;
  Application->OnHelp = [&](Word, intptr_t, bool& callHelp) {
    order.push_back("previous");
    return false;
  };
  {
    // Lives in an inner block so that its destruction, and what that restores, can be checked
    // afterwards.
    auto router = std::make_unique<THelpRouter>(nullptr);
    router->SetHelpType(htHTMLhelp);
    router->OnHelp = [&](Word command, intptr_t, bool& callHelp) {
      order.push_back("own");
      if (command == HELP_CONTENTS) callHelp = false;
      return true;
    };
    EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXT, 3));
    EXPECT_EQ(order, (std::vector<String>{"own", "previous"}));
    EXPECT_EQ(gCalls.size(), 1u);
    order.clear();
    EXPECT_TRUE(Application->HelpCommand(HELP_CONTENTS, 0));
    EXPECT_EQ(order, std::vector<String>{"own"});
    // Still 1, the call from the context command; the contents command was stopped before the
    // viewer.
    EXPECT_EQ(gCalls.size(), 1u);
    try {
      THelpRouter second(nullptr);
      // Reached just when the second constructor does not throw, which is a failure.
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Multiple instances of THelpRouter are not allowed");
    }
  }
  // Gone: the previous event is back, and a new router may exist.
  order.clear();
  Application->HelpCommand(HELP_CONTEXT, 3);
  EXPECT_EQ(order, std::vector<String>{"previous"});
  // An exception here would fail the test, so building it proves that the first router has given
  // up its place.
  THelpRouter again(nullptr);
}

// A form with one control that can take the focus and has help context 10; the form sets no
// context itself, so a 10 in a recorded call must come from Box.
class THelpForm : public TForm {
 public:
  explicit THelpForm(TComponent* AOwner) : TForm(AOwner) {
    SetBounds(100, 100, 300, 200);
    Box = new TCustomControl(this);
    Box->SetParent(this);
    Box->SetBounds(10, 10, 100, 50);
    Box->SetHelpContext(10);
    Box->SetTabStop(true);
  }
  TCustomControl* Box;
};

// Takes help from a real form to the fake viewer in three ways: a WM_HELP message, the F1 key
// itself, and keyword calls through the help system.
TEST_F(HelpRouterTest, FormsF1AndKeywordsThroughTheHelpSystem) {
  RegisterHelpFront();
  // Unregisters even when an ASSERT returns early. Declared before the router and the form, it is
  // destroyed after them.
  struct Unregister {
    ~Unregister() { UnregisterHelpFront(); }
  } unregister;
  EXPECT_EQ(WinHelpTester->CanShowContext(10, "x.hlp"), false);
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  Application->HelpFile = ChangeFileExt(exe, ".chm");
  THelpRouter router(nullptr);
  router.SetHelpType(htHTMLhelp);
  // In this show type a popup request becomes a plain context call, so F1 must arrive as
  // HH_CMD_HELP_CONTEXT.
  router.SetShowType(stMain);

  std::unique_ptr<THelpForm> form(NewForm<THelpForm>(nullptr));
  form->Show();
  SetForegroundWindow(form->GetHandle());
  form->FocusControl(form->Box);
  // Activation arrives through messages, so they are pumped until the form is active; the ASSERT
  // after it catches a wait that ended without success.
  ProcessUntil([&] { return Screen->GetActiveForm() == form.get(); });
  ASSERT_EQ(Screen->GetActiveForm(), form.get());

  // F1 on the box: Windows asks the form for help on the box's window.
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.hItemHandle = form->Box->GetHandle();
  SendMessageA(form->Box->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].command, HH_CMD_HELP_CONTEXT);
  EXPECT_EQ(gCalls[0].data, 10u);
  // Compared without regard to case, as Windows paths are.
  EXPECT_TRUE(SameText(gCalls[0].file, ChangeFileExt(exe, ".chm")));

  // The key itself, through the system's input, when no other program's
  // window took the foreground meanwhile.
  if (GetForegroundWindow() == form->GetHandle()) {
    gCalls.clear();
    INPUT keys[2]{};
    // Two events make one keystroke, press and release. SendInput delivers to whatever window is
    // in front, hence the foreground check around this block.
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    ProcessUntil([] { return !gCalls.empty(); });
    // Waits a little longer after the first call, so that a keystroke handled twice would show as
    // a size of 2.
    Pump(50);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].data, 10u);
  }

  // Keyword help arrives as command 257, after the position of the control
  // that has help; the form's own file wins.
  router.SetShowType(stDefault);
  form->HelpFile = "E:\\Form.chm";
  gCalls.clear();
  EXPECT_TRUE(Application->HelpKeyword("backup"));
  // The box's client origin in screen coordinates is the position expected from the router, which
  // stores it again now that the show type is no longer stMain.
  POINT boxAt{0, 0};
  ClientToScreen(form->Box->GetHandle(), &boxAt);
  EXPECT_EQ(router.PopupPosition().X, boxAt.x);
  EXPECT_EQ(router.PopupPosition().Y, boxAt.y);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].command, HH_CMD_DISPLAY_INDEX);
  // The keyword reaches the viewer wrapped in the viewer's name and a suffix, while the jump below
  // passes its topic unchanged.
  EXPECT_EQ(gCalls[0].text, String(HelpFrontViewerName) + ": backupzzz");
  EXPECT_EQ(gCalls[0].file, "E:\\Form.chm");
  EXPECT_TRUE(Application->HelpJump("topic"));
  EXPECT_EQ(gCalls.back().text, "topic");
  EXPECT_TRUE(HelpSystem().ShowTableOfContents());
  EXPECT_EQ(gCalls.back().command, HH_CMD_DISPLAY_TOC);
}

}  // namespace
