#pragma once
// The shell's browse-for-folder dialog as a component: a root from a fixed
// list, options mapped to the shell's flags, an initial selection, centring
// and a status line shortened to fit.
#include <windows.h>
#include <shlobj.h>

#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Set.h"

enum TRootID {
  idDesktop, idInternet, idPrograms, idControlPanel, idPrinters, idPersonal, idFavorites, idStartup, idRecent,
  idSendTo, idRecycleBin, idStartMenu, idDesktopDirectory, idDrives, idNetwork, idNetHood, idFonts, idTemplates,
  idCommonStartMenu, idCommonPrograms, idCommonStartup, idCommonDesktopDirectory, idAppData, idPrintHood,
  idDesktopExpanded
};

enum TBrowseFlag {
  bfDirectoriesOnly, bfDomainOnly, bfAncestors, bfComputers, bfPrinters, bfIncludeFiles, bfEditBox, bfIncludeURLs,
  bfNewDialogStyle, bfShareable, bfUseNewUI
};
using TBrowseFlags = TSet<TBrowseFlag>;

// The shell's special folder id of a root, on NT platforms or on others.
Integer RootFolderID(TRootID Root, bool NT = true);
// The shell browse flags of one option.
UINT BrowseFlagBits(TBrowseFlag Flag);
// The options with the ones each implies added.
TBrowseFlags CompleteBrowseFlags(TBrowseFlags Flags);
// Shortens a status text until Measure finds it no wider than Width: a
// folder path loses its leading folders ("C:\...\B\Name"), any other text
// its last characters ("abc...").
String FitStatusText(const String& Text, bool IsFolder, Integer Width,
                     const std::function<Integer(const String&)>& Measure);
// "X:\" when the drive exists; any other path when a search finds a folder.
bool BrowseFolderExists(const String& Path);

using TBFFSelChangedEvent = std::function<void(TObject* Sender, const String& NewSel, LPCITEMIDLIST NewSelPidl)>;
using TBFFValidateFailedEvent = std::function<void(TObject* Sender, const String& Path, bool& Cancel)>;

class TdfsBrowseDirectoryDlg : public TComponent {
 public:
  explicit TdfsBrowseDirectoryDlg(TComponent* AOwner);
  ~TdfsBrowseDirectoryDlg() override;

  String GetVersion() const { return "TdfsBrowseDirectoryDlg v2.62"; }
  void SetVersion(const String&) {}
  String GetSelection() const { return FSelection; }
  void SetSelection(const String& Value);
  String GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  TRootID GetRoot() const { return FRoot; }
  void SetRoot(TRootID Value) { FRoot = Value; }
  TBrowseFlags GetOptions() const { return FOptions; }
  void SetOptions(TBrowseFlags Value) { FOptions = CompleteBrowseFlags(Value); }
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value) { FCenter = Value; }
  String GetStatusText() const { return FStatusText; }
  void SetStatusText(const String& Value);
  bool GetFitStatusText() const { return FFitStatusText; }
  void SetFitStatusText(bool Value);
  bool GetEnableOKButton() const { return FEnableOKButton; }
  void SetEnableOKButton(bool Value);
  Integer GetImageIndex() const { return FImageIndex; }
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool GetShowSelectionInStatus() const { return FShowSelectionInStatus; }
  void SetShowSelectionInStatus(bool Value) { FShowSelectionInStatus = Value; }
  String GetDisplayName() const { return FDisplayName; }
  // The window the dialog belongs to; null: the owner control or the main form.
  HWND GetParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND Value) { FParentWindow = Value; }
  // The open dialog's window; null while it is closed.
  HWND GetDialogWindow() const { return FDlgWnd; }

  TBFFSelChangedEvent OnSelChanged;
  TNotifyEvent OnCreate;
  TBFFValidateFailedEvent OnValidateFailed;

  // The flags the shell gets for the current settings.
  UINT ShellFlags() const;
  virtual bool Execute();

 protected:
  virtual void DialogReady(HWND Dialog);
  virtual void SelectionChanged(LPCITEMIDLIST Item);
  virtual void ValidationFailed(const String& Path, bool& Cancel);

 private:
  int Callback(HWND Dialog, UINT Message, LPARAM Param);
  void SendStatusText();
  void SendSelection();
  void KeepItem(LPITEMIDLIST Item);
  HWND OwnerWindow() const;

  String FSelection;
  String FTitle;
  TRootID FRoot = idDesktop;
  TBrowseFlags FOptions;
  bool FCenter = true;
  String FStatusText;
  bool FFitStatusText = true;
  bool FEnableOKButton = true;
  Integer FImageIndex = -1;
  String FCaption;
  bool FShowSelectionInStatus = false;
  String FDisplayName;
  HWND FParentWindow = nullptr;
  HWND FDlgWnd = nullptr;
  LPITEMIDLIST FSelectionPidl = nullptr;
};
