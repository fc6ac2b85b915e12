#pragma once
// The browse-for-folder dialog component: shows the form modally and hands
// back the chosen folder's file-system path.
#include <memory>

#include "platform/rtl/Classes.h"
#include "uiLookAndFeel.h"
#include "uiShellRoot.h"

class TuiShellBrowserDlg;

class TuiDlgShellOptions : public TPersistent {
 public:
  bool ContextMenus = true;
  bool ShowFolders = true;
  bool ShowHidden = false;
  bool ShowNonFolders = false;
  bool ShowToolTip = true;
  bool TrackShellChanges = true;
};

class TuiDlgShellRoot : public TPersistent {
 public:
  TuiBrowseFolder BrowseFolder = bfDesktop;
  String CustomPath;
};

class TuiCustomShellBrowserDialog : public TComponent {
 public:
  explicit TuiCustomShellBrowserDialog(TComponent* AOwner);
  ~TuiCustomShellBrowserDialog() override;

  // True when the user closed the form with OK; Path then holds the choice
  // (empty for a folder without a file-system path).
  bool Execute();

  const String& GetFolderLabelCaption() const { return FFolderLabelCaption; }
  void SetFolderLabelCaption(const String& Value) { FFolderLabelCaption = Value; }
  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  void SetLookAndFeel(TuiLookAndFeel* Value) { FLookAndFeel->Assign(Value); }
  TuiDlgShellOptions* GetOptions() const { return FOptions.get(); }
  const String& GetPath() const { return FPath; }
  void SetPath(const String& Value) { FPath = Value; }
  TuiDlgShellRoot* GetRoot() const { return FRoot.get(); }
  bool GetShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool Value) { FShowButtons = Value; }
  bool GetShowInfoTips() const { return FShowInfoTips; }
  void SetShowInfoTips(bool Value) { FShowInfoTips = Value; }
  bool GetShowLines() const { return FShowLines; }
  void SetShowLines(bool Value) { FShowLines = Value; }
  bool GetShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value) { FShowRoot = Value; }
  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  // The form while Execute runs, else nil.
  TuiShellBrowserDlg* GetDialogForm() const { return FDlg; }

 protected:
  // The form, owned by the application; a descendant may supply another.
  virtual TuiShellBrowserDlg* CreateDialogForm();

 private:
  TuiShellBrowserDlg* FDlg = nullptr;
  String FFolderLabelCaption;
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  String FPath;
  std::unique_ptr<TuiDlgShellRoot> FRoot;
  bool FShowButtons = true;
  std::unique_ptr<TuiDlgShellOptions> FOptions;
  bool FShowInfoTips = false;
  bool FShowLines = true;
  bool FShowRoot = true;
  String FTitle;
};

class TuiShellBrowserDialog : public TuiCustomShellBrowserDialog {
 public:
  using TuiCustomShellBrowserDialog::TuiCustomShellBrowserDialog;
};
