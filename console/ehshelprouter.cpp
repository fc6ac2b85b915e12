/*
 * Routes the application's help commands to HTML Help, WinHelp or plain HTML pages. THelpRouter
 * hooks Application->OnHelp; its HelpHandler asks its own event first, then the earlier hook, and
 * at last Route, which picks the engine from FHelpType. CallHelp runs through this chain and stays
 * true while the command is still open. In the other direction, the viewer set up by
 * RegisterHelpFront turns help system requests into HelpCommand calls on Application. A popup's
 * position has to be sent before the popup itself.
 */
#include "console/ehshelprouter.h"

#include <htmlhelp.h>

#include "console/Avisos.h"
#include "console/ConsoleSeams.h"
#include "console/Utilidades.h"
#include "console/ehshhapi.h"
#include "Forms.h"
#include "HelpIntf.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// The one live router. Each router saves and restores the OnHelp hook, so two destroyed in the
// wrong order would leave a hook to a dead object.
THelpRouter* gRouter = nullptr;

// A function set in ConsoleSeams takes the place of the real WinHelp call.
bool CallWinHelp(HWND owner, const String& file, UINT command, ULONG_PTR data) {
  if (ConsoleSeams().WinHelp) return ConsoleSeams().WinHelp(owner, file, command, data);
  return WinHelpA(owner, file.c_str(), command, data) != 0;
}

HWND CallHtmlHelp(HWND caller, const char* file, UINT command, DWORD_PTR data) {
  // Without an entry point the result is null, which callers read as "nothing shown".
  THtmlHelpAProc entry = HtmlHelpEntry();
  return entry ? entry(caller, file, command, data) : nullptr;
}

TCustomForm* ActiveForm() { return Screen ? Screen->GetActiveForm() : nullptr; }

}  // namespace

THelpRouter::THelpRouter(TComponent* AOwner) : TComponent(AOwner) {
  // Thrown before anything is hooked. The destructor doesn't run for an object whose constructor
  // threw, so the first router stays registered.
  if (gRouter) throw Exception("Multiple instances of THelpRouter are not allowed");
  gRouter = this;
  if (Application && !GetComponentState().Contains(csDesigning)) {
    FPreviousHelp = Application->OnHelp;
    // The lambda holds this, so the hook must not outlive the router; the destructor puts the
    // former handler back under the same conditions.
    Application->OnHelp = [this](Word Command, intptr_t Data, bool& CallHelp) {
      return HelpHandler(Command, Data, CallHelp);
    };
  }
}

THelpRouter::~THelpRouter() {
  if (Application && !GetComponentState().Contains(csDesigning)) Application->OnHelp = FPreviousHelp;
  if (gRouter == this) gRouter = nullptr;
}

bool THelpRouter::HelpHandler(Word Command, intptr_t Data, bool& CallHelp) {
  bool result = false;
  if (OnHelp) result = OnHelp(Command, Data, CallHelp);
  // The earlier hook and Route are asked only while CallHelp is still true. The result is that of
  // the last one asked.
  if (CallHelp && FPreviousHelp) result = FPreviousHelp(Command, Data, CallHelp);
  if (CallHelp) {
    result = Route(Command, Data, CallHelp);
  }
  return result;
}

// The router's own file comes first, then that of the active form (or of the owner, if no form is
// active), then the application's. A form counts only when it has a window and names a file.
String THelpRouter::CurrentHelpFile() const {
  if (!FHelpfile.empty()) return FHelpfile;
  String file = Application ? Application->HelpFile : String();
  TCustomForm* form = ActiveForm();
  if (!form) form = dynamic_cast<TCustomForm*>(GetOwner());
  if (form && form->HandleAllocated() && !form->HelpFile.empty()) file = form->HelpFile;
  return file;
}

HWND THelpRouter::OwnerWindow() const {
  TCustomForm* form = ActiveForm();
  if (form && form->HandleAllocated()) return form->GetHandle();
  return Application ? Application->GetHandle() : nullptr;
}

bool THelpRouter::Route(Word Command, intptr_t Data, bool& CallHelp) {
  String file = CurrentHelpFile();
  // In this mode popups become full topics, and a popup position has no use: it becomes command 0,
  // which RouteWinHelp accepts without doing anything.
  if (FShowType == stMain) {
    if (Command == HELP_CONTEXTPOPUP) Command = HELP_CONTEXT;
    else if (Command == HELP_SETPOPUP_POS) Command = 0;
  }
  // Mixed mode leaves the two popup commands to WinHelp and gives everything else to HTML Help.
  bool html = FHelpType == htHTMLhelp ||
              (FHelpType == htMixedMode && Command != HELP_CONTEXTPOPUP && Command != HELP_SETPOPUP_POS);
  // Claims the command. RouteHtmlHelp sets it to true again when the viewer can't be loaded, and
  // the commands that have pages to fall back on clear it once more.
  CallHelp = false;
  if (!html) return RouteWinHelp(Command, Data, file);
  if (RouteHtmlHelp(Command, Data, file, CallHelp)) return true;
  // Nothing shown (no viewer, or no compiled file): the pages, or a word why not.
  switch (Command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
    case HELP_CONTENTS:
    case HELP_FINDER:
    case HELP_TAB_CMD:
    case HELP_KEY:
    case HELP_PARTIALKEY:
      CallHelp = false;
      return ShowHelpPages(Command, Data, file);
    default:
      return false;
  }
}

// Context 12 gives "12.html" in the pages folder beside the help file if that page exists,
// otherwise "index.html". The index is not tested here; ShowHelpPages does that.
String HelpPagePath(const String& HelpFile, Integer Context) {
  const String folder = JoinPath(ExtractFilePath(HelpFile), HelpPagesFolder);
  if (Context != 0) {
    String page = JoinPath(folder, IntToStr(Context) + ".html");
    if (FileExistsQuiet(page)) return page;
  }
  return JoinPath(folder, "index.html");
}

bool THelpRouter::ShowHelpPages(Word Command, intptr_t Data, const String& File) {
  const bool context = Command == HELP_CONTEXT || Command == HELP_CONTEXTPOPUP;
  // Data is a page number for the context commands only. For a keyword it is a pointer to text, so
  // 0 is passed and the index opens.
  const String page = HelpPagePath(File, context ? static_cast<Integer>(Data) : 0);
  if (FileExistsQuiet(page) && ShellOpen(page, "", "", SW_SHOWNORMAL)) return true;
  ShowNotice("",
             Format("The help could not be opened: neither the help file \"%s\" nor the help pages in \"%s\" "
                    "can be shown.",
                    ChangeFileExt(File, ".chm").c_str(), ExtractFilePath(page).c_str()),
             mkWarning);
  return false;
}

bool THelpRouter::RouteWinHelp(Word Command, intptr_t Data, const String& File) {
  if (Command == 0) return true;
  String file = File;
  if (FHelpType == htMixedMode && Command == HELP_CONTEXTPOPUP && SameText(ExtractFileExt(FCHMPopupTopics), ".hlp")) {
    // A popup file without a folder is looked for beside the main help file: "c:\app\main.chm"
    // with "pop.hlp" gives "c:\app\pop.hlp".
    file = ExtractFilePath(FCHMPopupTopics).empty() ? ExtractFilePath(File) + FCHMPopupTopics : FCHMPopupTopics;
  }
  return CallWinHelp(OwnerWindow(), ChangeFileExt(file, ".hlp"), Command, static_cast<ULONG_PTR>(Data));
}

bool THelpRouter::RouteHtmlHelp(Word Command, intptr_t Data, const String& File, bool& CallHelp) {
  // Must come before LoadHtmlHelp, or quitting would load the viewer just to close it.
  if (!IsHtmlHelpLoaded() && Command == HELP_QUIT) return true;
  if (!LoadHtmlHelp()) {
    CallHelp = true;  // the class library's own handling
    return false;
  }
  String chm = ChangeFileExt(File, ".chm");
  HWND shown = nullptr;
  switch (Command) {
    case HELP_CONTEXT:
      shown = CallHtmlHelp(nullptr, chm.c_str(), HH_CMD_HELP_CONTEXT, static_cast<DWORD_PTR>(Data));
      break;
    case HELP_QUIT:
      shown = CallHtmlHelp(nullptr, nullptr, HH_CMD_CLOSE_ALL, 0);
      break;
    case HELP_CONTENTS:
    case HELP_FINDER:
      shown = CallHtmlHelp(nullptr, chm.c_str(), HH_CMD_DISPLAY_TOC, 0);
      break;
    case HELP_CONTEXTPOPUP: {
      // The default name stays in the field for later popups. The topic then reads like
      // "main.chm::/CSHelp.txt", a text file inside the compiled help.
      if (FCHMPopupTopics.empty()) FCHMPopupTopics = "CSHelp.txt";
      String topics = chm + "::/" + FCHMPopupTopics;
      HH_POPUP popup{};
      popup.cbStruct = sizeof(popup);
      popup.hinst = nullptr;
      popup.idString = static_cast<UINT>(Data);
      popup.pszText = nullptr;
      // (0, 0) stands for "no position sent", and the popup then opens at the mouse pointer.
      if (FPopupPos.X == 0 && FPopupPos.Y == 0) {
        POINT p{};
        GetCursorPos(&p);
        popup.pt = p;
      } else {
        popup.pt = POINT{FPopupPos.X, FPopupPos.Y};
      }
      popup.clrForeground = static_cast<COLORREF>(0x1FFFFFFF);
      popup.clrBackground = static_cast<COLORREF>(0x1FFFFFFF);
      popup.rcMargins = RECT{-1, -1, -1, -1};
      popup.pszFont = "MS Sans Serif, 8";
      shown = CallHtmlHelp(OwnerWindow(), topics.c_str(), HH_CMD_DISPLAY_TEXT_POPUP,
                           reinterpret_cast<DWORD_PTR>(&popup));
      // A position serves one popup; the next without its own goes back to the pointer.
      FPopupPos = TPoint{0, 0};
      break;
    }
    case HELP_SETPOPUP_POS:
      // The casts to short keep the sign. On a screen left of the main one, x = -100 travels as
      // 0xFF9C and comes back as -100.
      FPopupPos = TPoint{static_cast<short>(LOWORD(Data)), static_cast<short>(HIWORD(Data))};
      return true;
    case HELP_TAB_CMD:
      shown = Data != 0 ? CallHtmlHelp(nullptr, chm.c_str(), HH_CMD_DISPLAY_INDEX, static_cast<DWORD_PTR>(Data))
                        : CallHtmlHelp(nullptr, chm.c_str(), HH_CMD_DISPLAY_TOC, 0);
      break;
    case HELP_KEY:
    case HELP_PARTIALKEY:
      shown = CallHtmlHelp(nullptr, chm.c_str(), HH_CMD_DISPLAY_INDEX, static_cast<DWORD_PTR>(Data));
      break;
    default:
      return false;
  }
  // A null window makes Route try the HTML pages for the commands that have them.
  return shown != nullptr;
}

// ---------------------------------------------------------------- help front

namespace {

// The screen position of the nearest control that has help, sent ahead of
// keyword and topic requests so that popups appear there.
void SendPopupPosition() {
  TCustomForm* form = ActiveForm();
  if (!form || !Application) return;
  TControl* control = form->GetActiveControl();
  while (control && control->GetHelpContext() == 0) control = control->GetParent();
  // Null when the climb ended without a control that has help, or when that control has no window;
  // no position is sent then.
  auto* win = dynamic_cast<TWinControl*>(control);
  if (!win || !win->HandleAllocated()) return;
  POINT p{0, 0};
  ClientToScreen(win->GetHandle(), &p);
  Application->HelpCommand(HELP_SETPOPUP_POS,
                           static_cast<intptr_t>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y))));
}

// Says yes to every keyword, topic and context, and passes each on to Application as a help
// command.
class THelpFrontViewer : public ICustomHelpViewer {
 public:
  String GetViewerName() override { return HelpFrontViewerName; }
  Integer UnderstandsKeyword(const String&) override { return 1; }
  void GetHelpStrings(const String& HelpString, TStrings* List) override {
    List->Add(String(HelpFrontViewerName) + ": " + HelpString);
  }
  bool CanShowTableOfContents() override { return true; }
  void ShowTableOfContents() override {
    if (Application) Application->HelpCommand(HELP_CONTENTS, 0);
  }
  void ShowHelp(const String& HelpString) override {
    if (!Application) return;
    SendPopupPosition();
    // The pointer sent below is valid only while this local string lives, that is, during the
    // HelpCommand call.
    String key = HelpString + "zzz";
    Application->HelpCommand(HELP_KEY, reinterpret_cast<intptr_t>(key.c_str()));
  }
  bool UnderstandsTopic(const String&) override { return true; }
  void DisplayTopic(const String& Topic) override {
    if (!Application) return;
    SendPopupPosition();
    Application->HelpCommand(HELP_KEY, reinterpret_cast<intptr_t>(Topic.c_str()));
  }
  bool UnderstandsContext(Integer, const String&) override { return true; }
  void DisplayHelpByContext(Integer ContextID, const String&) override {
    if (!Application) return;
    IWinHelpTester* saved = WinHelpTester;
    // gTester answers false to every "can show" question, so it is taken out while this request
    // runs. The scope guard puts it back even after an exception.
    WinHelpTester = nullptr;
    TScopeExit restore([saved] { WinHelpTester = saved; });
    Application->HelpCommand(HELP_CONTEXT, ContextID);
  }
};

class THelpFrontSelector : public IHelpSelector {
 public:
  Integer SelectKeyword(TStrings* Keywords) override {
    // Has to match the prefix that GetHelpStrings puts before its entries. The first such entry
    // wins; -1 means there is none.
    String prefix = String(HelpFrontViewerName) + ": ";
    for (Integer i = 0; i < Keywords->GetCount(); ++i)
      if (Keywords->Get(i).compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
  }
  Integer TableOfContents(TStrings* Contents) override { return Contents->IndexOf(HelpFrontViewerName); }
};

class TNoWinHelpTester : public IWinHelpTester {
 public:
  bool CanShowALink(const String&, const String&) override { return false; }
  bool CanShowTopic(const String&, const String&) override { return false; }
  bool CanShowContext(Integer, const String&) override { return false; }
  void GetHelpStrings(const String&, TStrings*) override {}
  String GetHelpPath() override { return String(); }
  String GetDefaultHelpViewer() override { return HelpFrontViewerName; }
};

// The help system is given the addresses of these objects, so they live as long as the program.
THelpFrontViewer gViewer;
THelpFrontSelector gSelector;
TNoWinHelpTester gTester;
Integer gCookie = 0;

}  // namespace

void RegisterHelpFront() {
  // The cookie also serves as the "registered" flag, so a second call changes nothing.
  if (gCookie != 0) return;
  gCookie = HelpSystem().RegisterViewer(&gViewer);
  HelpSystem().SetHelpSelector(&gSelector);
  WinHelpTester = &gTester;
}

void UnregisterHelpFront() {
  if (gCookie == 0) return;
  HelpSystem().UnregisterViewer(gCookie);
  // Selector and tester are taken back only if they are still ours; one that was set later by
  // other code stays.
  if (HelpSystem().GetHelpSelector() == &gSelector) HelpSystem().SetHelpSelector(nullptr);
  if (WinHelpTester == &gTester) WinHelpTester = nullptr;
  gCookie = 0;
}
