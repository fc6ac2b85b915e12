/*
 * Declares the form together with thin setters that forward to its label and tree, so that a
 * caller can apply texts, options, root and start path before showing it and read the path back
 * afterwards. The event handlers share the private look-and-feel and grip fields.
 */
#pragma once
// The browse-for-folder form: the shell tree, a read-only field with the
// selected folder's path, OK and Cancel, and a painted size grip.
#include <memory>

#include "Forms.h"
#include "uiLookAndFeel.h"
#include "uiButtons.h"
#include "uiLabel.h"
#include "uiShellTreeView.h"
#include "uiTextEdit.h"

class TuiShellBrowserDlg : public TForm {
 public:
  explicit TuiShellBrowserDlg(TComponent* AOwner);
  ~TuiShellBrowserDlg() override;

  void SetCaptionText(const String& Text) { SetCaption(Text); }
  void SetFolderLabelText(const String& Text) { lblFolder->SetCaption(Text); }
  TuiShellTreeViewOptions* GetTreeOptions() const { return uiStv->GetOptions(); }
  TuiShellTreeRoot* GetTreeRoot() const { return uiStv->GetRoot(); }
  void SetTreeShowButtons(bool Value) { uiStv->SetShowButtons(Value); }
  void SetTreeShowInfoTips(bool Value) { uiStv->SetShowInfoTips(Value); }
  void SetTreeShowLines(bool Value) { uiStv->SetShowLines(Value); }
  void SetTreeShowRoot(bool Value) { uiStv->SetShowRoot(Value); }
  void SetStartPath(const String& Path) { uiStv->SelectPath(Path); }
  void GetChosenPath(String& Path) { uiStv->GetSelectedPath(Path); }

  // Null until InitializeForm has created the object.
  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  const TRect& GetSizeGripRect() const { return FSizeGripRect; }

  // The form is the owner of these controls and frees them; the pointers must not be deleted by
  // hand.
  TuiLabel* lblFolder;
  TuiShellTreeView* uiStv;
  TuiTextEdit* uiTeFolder;
  TuiButton* uiButton1;
  TuiButton* uiButton2;

  void FormCreate(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormResize(TObject* Sender);
  void uiStvChange(TObject* Sender, TTreeNode* Node);

 protected:
  void InitializeForm() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  void HandleNcHitTest(TMessage& Message);

 private:
  void ShowSelectedPath();
  void PlaceControls();

  // Master of the controls' own look-and-feel objects, which have to be detached before it is
  // freed.
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  Integer FSizeGripWidth = 0;
  Integer FSizeGripHeight = 0;
  // In client coordinates and half-open: Right and Bottom lie just outside the grip.
  TRect FSizeGripRect;
};
