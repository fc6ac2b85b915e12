/*
 * Wraps the shell's folder browser. Execute turns the root, options and texts into one call and
 * stores the outcome, and meanwhile Callback receives the dialog's messages. FDlgWnd is set only
 * while the dialog is open: the setters always store their value, and with a window they also send
 * it on. FSelectionPidl is an item list the component owns and replaces through KeepItem. The free
 * functions at the top handle flags, folder checks and the shortening of status texts.
 */
#include "console/BrowseDr.h"

#include "Application.h"
#include "Controls.h"
#include "Forms.h"
#include "ShellBrowse.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kStatusLineId = 14147;

struct RootEntry {
  Integer NT, Other;
};
// Indexed by TRootID, so the order must match that type. Where the two numbers differ the second
// is a substitute: {23, 2} gives 23 with NT set and 2 without.
constexpr RootEntry kRoots[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
    {9, 9},   {10, 10}, {11, 11}, {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {21, 21},
    {22, 11}, {23, 2},  {24, 7},  {25, 16}, {26, 26}, {27, 27}, {0xFEFE, 0xFEFE}};

// Indexed by TBrowseFlag, in its order. The last entry joins two others: 0x0040 and 0x0010 make
// 0x0050.
constexpr UINT kFlagBits[] = {0x0001, 0x0002, 0x0008, 0x1000, 0x2000, 0x4000,
                              0x0010, 0x0080, 0x0040, 0x8000, 0x0050};

struct ErrorModeScope {
  // Keeps Windows from putting up its own error box, for instance for a drive with no disk. The
  // old mode comes back on every way out of the scope.
  UINT Old = SetErrorMode(SEM_FAILCRITICALERRORS);
  ~ErrorModeScope() { SetErrorMode(Old); }
};

// The text the shell selects: no trailing backslash except on a root.
String SelectablePath(const String& Path) {
  // "C:" becomes "C:\", "C:\" stays as it is, and "C:\Data\" becomes "C:\Data".
  if (Path.size() == 2 && Path[1] == ':') return Path + "\\";
  if (Path.size() == 3 && Path[1] == ':' && Path[2] == '\\') return Path;
  if (!Path.empty() && Path.back() == '\\') return Path.substr(0, Path.size() - 1);
  return Path;
}

}  // namespace

Integer RootFolderID(TRootID Root, bool NT) { return NT ? kRoots[Root].NT : kRoots[Root].Other; }

UINT BrowseFlagBits(TBrowseFlag Flag) { return kFlagBits[Flag]; }

// The order of the tests matters, since each can add what a later one looks for: bfIncludeURLs
// alone brings in bfUseNewUI, which then brings in bfNewDialogStyle and bfEditBox.
TBrowseFlags CompleteBrowseFlags(TBrowseFlags Flags) {
  if (Flags.Contains(bfIncludeURLs)) Flags.Include(bfIncludeFiles).Include(bfUseNewUI);
  if (Flags.Contains(bfShareable)) Flags.Include(bfUseNewUI);
  if (Flags.Contains(bfUseNewUI)) Flags.Include(bfNewDialogStyle).Include(bfEditBox);
  return Flags;
}

bool BrowseFolderExists(const String& Path) {
  if (Path.empty()) return false;
  ErrorModeScope quiet;
  // A drive root can't be found by FindFirstFile, so the mask of drives answers: D is bit 3. The
  // disk itself isn't read, so a drive without a disk counts as existing.
  if (Path.size() == 3 && Path[1] == ':' && Path[2] == '\\') {
    char letter = static_cast<char>(UpCase(Path[0]));
    if (letter < 'A' || letter > 'Z') return false;
    return (GetLogicalDrives() >> (letter - 'A')) & 1;
  }
  String search = Path;
  // FindFirstFile fails on a name that ends in a backslash.
  if (search.size() > 1 && search.back() == '\\') search.pop_back();
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(search.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Measure and Width must use the same unit. A folder loses its leading parts and keeps its last
// name whole, so the result can still be wider than Width; other text is cut at its end.
String FitStatusText(const String& Text, bool IsFolder, Integer Width,
                     const std::function<Integer(const String&)>& Measure) {
  if (Text.empty() || Measure(Text) <= Width) return Text;
  if (IsFolder) {
    String drive, folder, name;
    String rest = Text;
    if (rest.size() >= 2 && rest[1] == ':') {
      drive = rest.substr(0, 2);
      rest.erase(0, 2);
    }
    size_t last = rest.find_last_of('\\');
    if (last == String::npos) {
      name = rest;
    } else {
      folder = rest.substr(0, last + 1);
      name = rest.substr(last + 1);
    }
    String text = Text;
    // "C:\Data\Sub\Name" becomes in turn "C:\...\Sub\Name", "C:\...\Name", "...\Name" and "Name",
    // stopping at the first that fits.
    while (Measure(text) > Width && (!drive.empty() || !folder.empty())) {
      if (folder == "\\...\\") {
        folder = "...\\";
        drive.clear();
      } else if (!folder.empty()) {
        String lead = folder[0] == '\\' ? "\\" : "";
        String tail = folder.substr(lead.size());
        if (tail.compare(0, 4, "...\\") == 0) tail.erase(0, 4);
        size_t slash = tail.find('\\');
        folder = slash == String::npos ? String() : lead + "...\\" + tail.substr(slash + 1);
      } else {
        drive.clear();
      }
      text = drive + folder + name;
    }
    return text;
  }
  // The dots are added to the shortened base on each pass, not to the last result, so they don't
  // pile up. When nothing fits, "..." is left.
  String base = Text, text = Text;
  while (Measure(text) > Width && !base.empty()) {
    base.pop_back();
    text = base + "...";
  }
  return text;
}

TdfsBrowseDirectoryDlg::TdfsBrowseDirectoryDlg(TComponent* AOwner) : TComponent(AOwner) {}

TdfsBrowseDirectoryDlg::~TdfsBrowseDirectoryDlg() { KeepItem(nullptr); }

// Takes over Item and frees the list held before. Passing the list already held frees nothing, and
// null just lets go.
void TdfsBrowseDirectoryDlg::KeepItem(LPITEMIDLIST Item) {
  if (FSelectionPidl && FSelectionPidl != Item) FreeItemIDList(FSelectionPidl);
  FSelectionPidl = Item;
}

void TdfsBrowseDirectoryDlg::SetSelection(const String& Value) {
  String v = Value;
  // The item list goes too, because SendSelection falls back on it when the text is empty and
  // would bring the old selection back.
  if (v.empty()) {
    KeepItem(nullptr);
  } else if (v.back() != '\\' && BrowseFolderExists(v)) {
    v += '\\';
  }
  FSelection = v;
  if (FShowSelectionInStatus) FStatusText = FSelection;
  if (FDlgWnd) {
    SendSelection();
    if (FShowSelectionInStatus) SendStatusText();
  }
}

void TdfsBrowseDirectoryDlg::SetStatusText(const String& Value) {
  FStatusText = Value;
  if (FDlgWnd) SendStatusText();
}

void TdfsBrowseDirectoryDlg::SetFitStatusText(bool Value) {
  FFitStatusText = Value;
  if (FDlgWnd) SendStatusText();
}

void TdfsBrowseDirectoryDlg::SetEnableOKButton(bool Value) {
  FEnableOKButton = Value;
  if (FDlgWnd) SendMessageA(FDlgWnd, BFFM_ENABLEOK, 0, Value ? 1 : 0);
}

void TdfsBrowseDirectoryDlg::SetCaption(const String& Value) {
  FCaption = Value;
  if (FDlgWnd) SetWindowTextA(FDlgWnd, Value.c_str());
}

UINT TdfsBrowseDirectoryDlg::ShellFlags() const {
  UINT flags = 0;
  for (int f = bfDirectoriesOnly; f <= bfUseNewUI; ++f)
    if (FOptions.Contains(static_cast<TBrowseFlag>(f))) flags |= kFlagBits[f];
  // Asks the shell to report a typed name it can't find, which arrives in Callback as
  // BFFM_VALIDATEFAILEDA.
  if (FOptions.Contains(bfEditBox)) flags |= BIF_VALIDATE;
  // The status line is asked for when the dialog opens, so a text or option set later doesn't add
  // one.
  if (!FStatusText.empty() || FShowSelectionInStatus) flags |= BIF_STATUSTEXT;
  return flags;
}

// The first that exists wins: the window set explicitly, the owning control's, the main form's,
// then none. HandleAllocated is asked first so that only windows already made are used.
HWND TdfsBrowseDirectoryDlg::OwnerWindow() const {
  if (FParentWindow) return FParentWindow;
  if (auto* control = dynamic_cast<TWinControl*>(GetOwner()))
    if (control->HandleAllocated()) return control->GetHandle();
  if (Application && Application->GetMainForm() && Application->GetMainForm()->HandleAllocated())
    return Application->GetMainForm()->GetHandle();
  return nullptr;
}

bool TdfsBrowseDirectoryDlg::Execute() {
  HWND owner = OwnerWindow();
  LPITEMIDLIST root = SpecialFolderItemIDList(owner, RootFolderID(FRoot));
  TScopeExit freeRoot([root] { FreeItemIDList(root); });

  TBrowseForFolderParams params;
  params.Owner = owner;
  params.Root = root;
  params.Title = FTitle;
  params.Flags = ShellFlags();
  // The callback holds this object, which must therefore live until BrowseForFolder returns.
  params.Callback = [this](HWND dlg, UINT msg, LPARAM param) { return Callback(dlg, msg, param); };
  TBrowseForFolderResult result;
  bool shown = BrowseForFolder(params, result);
  // Cleared before anything else, so that the setters stop sending to a window that is gone.
  FDlgWnd = nullptr;
  // When the call fails the old selection stays; when it succeeds without an item the selection is
  // cleared.
  if (!shown) return false;
  FDisplayName = result.DisplayName;
  if (!result.Item) {
    FSelection.clear();
    KeepItem(nullptr);
    return false;
  }
  String path = PathFromItemIDList(result.Item);
  // A computer may have no file path, so its name is built from the display name: SRV gives
  // "\\SRV".
  if (FOptions.Contains(bfComputers)) {
    FSelection = path.empty() ? "\\\\" + result.DisplayName : path;
  } else {
    FSelection = path;
  }
  FImageIndex = result.Image;
  if (FImageIndex == -1 && !path.empty()) FImageIndex = SystemImageIndex(path);
  // The component owns the result's item list from here on.
  KeepItem(result.Item);
  return true;
}

int TdfsBrowseDirectoryDlg::Callback(HWND Dialog, UINT Message, LPARAM Param) {
  switch (Message) {
    case BFFM_INITIALIZED:
      DialogReady(Dialog);
      return 0;
    case BFFM_SELCHANGED:
      SelectionChanged(reinterpret_cast<LPCITEMIDLIST>(Param));
      return 0;
    case BFFM_VALIDATEFAILEDA: {
      // Stays false without a handler, and the answer is then 1, which keeps the dialog open; 0
      // lets it close.
      bool cancel = false;
      ValidationFailed(reinterpret_cast<const char*>(Param), cancel);
      return cancel ? 0 : 1;
    }
  }
  return 0;
}

void TdfsBrowseDirectoryDlg::DialogReady(HWND Dialog) {
  // First, because the sending methods do nothing without it, and an OnCreate handler may use the
  // setters.
  FDlgWnd = Dialog;
  if (FCenter) {
    RECT r;
    GetWindowRect(Dialog, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(Dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (FOptions.Contains(bfNewDialogStyle) || FOptions.Contains(bfUseNewUI)) {
    // The new-style dialog hides its status line; bring it back.
    for (HWND child = GetWindow(Dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (IsWindowVisible(child)) continue;
      ShowWindow(child, SW_SHOW);
      EnableWindow(child, TRUE);
      // A placeholder; the status text sent further down takes its place in the status line.
      SetWindowTextA(child, "foo");
    }
  }
  SendMessageA(Dialog, BFFM_ENABLEOK, 0, FEnableOKButton ? 1 : 0);
  if (ShellFlags() & BIF_STATUSTEXT) SendStatusText();
  if (!FSelection.empty() || FSelectionPidl) SendSelection();
  if (!FCaption.empty()) SetWindowTextA(Dialog, FCaption.c_str());
  if (OnCreate) OnCreate(this);
}

void TdfsBrowseDirectoryDlg::SelectionChanged(LPCITEMIDLIST Item) {
  // Spares the path lookup when nobody would use it.
  if (!FShowSelectionInStatus && !OnSelChanged) return;
  String path = PathFromItemIDList(Item);
  if (FShowSelectionInStatus) SetStatusText(path);
  if (OnSelChanged) OnSelChanged(this, path, Item);
}

void TdfsBrowseDirectoryDlg::ValidationFailed(const String& Path, bool& Cancel) {
  if (OnValidateFailed) OnValidateFailed(this, Path, Cancel);
}

void TdfsBrowseDirectoryDlg::SendSelection() {
  if (!FDlgWnd) return;
  // With only an item list to go by, the shell gets the list itself: FALSE marks an item list,
  // TRUE a path text.
  if (FSelection.empty()) {
    if (!FSelectionPidl) return;
    FSelection = PathFromItemIDList(FSelectionPidl);
    SendMessageA(FDlgWnd, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(FSelectionPidl));
    return;
  }
  KeepItem(ParsePathToItemIDList(FSelection));
  // Network names are selected by item list, and nothing is sent when the name could not be
  // parsed.
  if (FSelection.compare(0, 2, "\\\\") == 0) {
    if (FSelectionPidl) SendMessageA(FDlgWnd, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(FSelectionPidl));
    return;
  }
  String text = SelectablePath(FSelection);
  SendMessageA(FDlgWnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TdfsBrowseDirectoryDlg::SendStatusText() {
  if (!FDlgWnd) return;
  String text = FStatusText;
  HWND status = GetDlgItem(FDlgWnd, kStatusLineId);
  if (FFitStatusText && status && !text.empty()) {
    RECT r;
    GetClientRect(status, &r);
    HDC dc = GetDC(status);
    // Measured in the status line's own font, since a fresh device context holds another. The old
    // font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(status, WM_GETFONT, 0, 0)));
    auto measure = [dc](const String& s) {
      SIZE size{};
      GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
      return static_cast<Integer>(size.cx);
    };
    // Only this local copy is shortened. FStatusText keeps the full text, so turning fitting off
    // can show it whole again.
    text = FitStatusText(text, BrowseFolderExists(text), r.right - r.left, measure);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
  }
  SendMessageA(FDlgWnd, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
