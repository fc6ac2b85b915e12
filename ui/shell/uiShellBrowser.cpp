/*
 * Builds the folder-picking form in code: the constructor creates the controls and wires the
 * events, InitializeForm puts tree, field and buttons under one look-and-feel master, and
 * CreateWnd lays the controls out again once a window exists. A tree selection or a resize runs
 * ShowSelectedPath, which writes a shortened path into the read-only field. FormResize also
 * recomputes the grip rectangle that FormPaint draws and HandleNcHitTest turns into a sizing
 * corner.
 */
#include "uiShellBrowser.h"

#include <windowsx.h>

#include "MinimizeName.h"
#include "gxCore.h"
#include "uiCanvas.h"
#include "uiPainters.h"
#include "uiEditConsts.h"

TuiShellBrowserDlg::TuiShellBrowserDlg(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(455, 160, GetWidth(), GetHeight());
  SetClientWidth(308);
  SetClientHeight(358);
  SetCaption("Browse for Folder");
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  GetConstraints()->MinWidth = 250;
  GetConstraints()->MinHeight = 300;
  SetOldCreateOrder(true);

  lblFolder = new TuiLabel(this);
  lblFolder->SetName("lblFolder");
  lblFolder->SetBounds(12, 8, lblFolder->GetWidth(), lblFolder->GetHeight());
  lblFolder->SetTransparent(true);
  lblFolder->SetParent(this);
  lblFolder->SetCaption("Current Folder");

  uiStv = new TuiShellTreeView(this);
  uiStv->SetName("uiStv");
  uiStv->SetBounds(12, 56, 284, 261);
  uiStv->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  uiStv->SetHideSelection(false);
  uiStv->SetIndent(19);
  uiStv->GetOptions()->SetShowNonFolders(false);
  uiStv->SetRightClickSelect(true);
  uiStv->SetParent(this);
  uiStv->SetTabOrder(0);
  uiStv->OnChange = [this](TObject* Sender, TTreeNode* Node) { uiStvChange(Sender, Node); };

  uiTeFolder = new TuiTextEdit(this);
  uiTeFolder->SetName("uiTeFolder");
  uiTeFolder->SetBounds(12, 24, 284, uiTeFolder->GetHeight());
  // Anchored to the bottom as well, the field would grow over the tree.
  uiTeFolder->SetAnchors(TAnchors{akLeft, akTop, akRight});
  uiTeFolder->Properties()->SetReadOnly(true);
  uiTeFolder->SetParent(this);
  uiTeFolder->SetTabOrder(1);

  uiButton1 = new TuiButton(this);
  uiButton1->SetName("uiButton1");
  uiButton1->SetBounds(139, 323, 75, 25);
  uiButton1->SetAnchors(TAnchors{akRight, akBottom});
  uiButton1->SetCaption("OK");
  uiButton1->SetDefault(true);
  uiButton1->SetModalResult(mrOk);
  uiButton1->SetParent(this);
  uiButton1->SetTabOrder(2);

  uiButton2 = new TuiButton(this);
  uiButton2->SetName("uiButton2");
  uiButton2->SetBounds(219, 323, 75, 25);
  uiButton2->SetAnchors(TAnchors{akRight, akBottom});
  uiButton2->SetCaption("Cancel");
  uiButton2->SetModalResult(mrCancel);
  uiButton2->SetParent(this);
  uiButton2->SetTabOrder(3);

  SetActiveControl(uiStv);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnPaint = [this](TObject* Sender) { FormPaint(Sender); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

TuiShellBrowserDlg::~TuiShellBrowserDlg() {
  // The controls go with the form; their masters must not outlive it.
  for (TuiLookAndFeel* lookAndFeel : {uiStv->Style()->GetLookAndFeel(), uiTeFolder->Style()->GetLookAndFeel(),
                                      uiButton1->GetLookAndFeel(), uiButton2->GetLookAndFeel()})
    lookAndFeel->SetMasterLookAndFeel(nullptr);
  FLookAndFeel.reset();
}

void TuiShellBrowserDlg::InitializeForm() {
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FLookAndFeel->OnChangeNotify = [](TuiLookAndFeel*, TuiLookAndFeelValues) {};
  uiStv->Style()->GetLookAndFeel()->SetMasterLookAndFeel(FLookAndFeel.get());
  uiTeFolder->Style()->GetLookAndFeel()->SetMasterLookAndFeel(FLookAndFeel.get());
  uiButton1->GetLookAndFeel()->SetMasterLookAndFeel(FLookAndFeel.get());
  uiButton2->GetLookAndFeel()->SetMasterLookAndFeel(FLookAndFeel.get());
  // The resource strings replace the literal captions set in the constructor, so those literals
  // are just starting values.
  uiButton1->SetCaption(GetResourceStringText(&uiSEditButtonOK));
  uiButton2->SetCaption(GetResourceStringText(&uiSEditButtonCancel));
}

void TuiShellBrowserDlg::FormCreate(TObject*) {
  // The grip takes the system scroll bar sizes. Until this has run both sizes are 0, FormResize
  // computes an empty rectangle and no point can hit the grip.
  FSizeGripWidth = GetSystemMetrics(SM_CXVSCROLL);
  FSizeGripHeight = GetSystemMetrics(SM_CYHSCROLL);
  GetConstraints()->MinHeight = 400;
  GetConstraints()->MinWidth = 400;
  SetWidth(450);
  SetHeight(500);
  uiButton1->SetWidth(110);
  // The lefts 193 and 315 are what PlaceControls' w - 257 and w - 135 give for w = 450, the form
  // width set above.
  uiButton1->SetLeft(193);
  uiButton2->SetWidth(110);
  uiButton2->SetLeft(315);
  uiButton2->SetCancel(true);
}

void TuiShellBrowserDlg::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // This assigns rather than adds, so extended style bits set by the inherited call are dropped.
  Params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
}

void TuiShellBrowserDlg::CreateWnd() {
  TForm::CreateWnd();
  // A zero icon handle removes the window's large icon; it must be sent again for a new window,
  // hence its place here.
  SendMessageA(GetHandle(), WM_SETICON, ICON_BIG, 0);
  PlaceControls();
}

// Until the window exists the client area is taken for the whole form, so
// the distances the anchors keep are measured again against the real one.
void TuiShellBrowserDlg::PlaceControls() {
  const TRect client = GetClientRect();
  const Integer w = client.Width(), h = client.Height();
  uiTeFolder->SetBounds(12, 24, w - 24, uiTeFolder->GetHeight());
  // With h = 461 the tree is 364 high and ends at 420, 6 pixels above the buttons, which start at
  // 426. The constants here and in the button rows must change together.
  uiStv->SetBounds(12, 56, w - 24, h - 56 - 41);
  uiButton1->SetBounds(w - 257, h - 35, 110, 25);
  uiButton2->SetBounds(w - 135, h - 35, 110, 25);
}

// The text is fitted to the field's current width, so it has to be rebuilt on resize as well as on
// selection. It is for display; GetChosenPath asks the tree for the path instead.
void TuiShellBrowserDlg::ShowSelectedPath() {
  String path;
  uiStv->GetSelectedPath(path);
  uiTeFolder->SetText(MinimizeName(path, GetCanvas(), uiTeFolder->GetWidth()));
}

void TuiShellBrowserDlg::uiStvChange(TObject*, TTreeNode*) { ShowSelectedPath(); }

void TuiShellBrowserDlg::FormResize(TObject*) {
  ShowSelectedPath();
  const TRect client = GetClientRect();
  // The grip sits in the bottom right corner of the client area: a 434 by 461 client with 17-pixel
  // scroll bars gives {417, 444, 434, 461}.
  FSizeGripRect = TRect{client.Right - FSizeGripWidth, client.Bottom - FSizeGripHeight, client.Right, client.Bottom};
  Refresh();
}

void TuiShellBrowserDlg::FormPaint(TObject*) {
  TuiCanvas canvas(GetCanvas());
  // The painter comes from FLookAndFeel, which is null until InitializeForm has run, so painting
  // must not happen earlier.
  GetLookAndFeel()->GetPainter()->PaintSizeGripGlyph(&canvas, FSizeGripRect, clNone);
}

// The inherited handler answers first and its result stands outside the grip. Inside it,
// HTBOTTOMRIGHT makes Windows treat a drag as sizing by the corner.
void TuiShellBrowserDlg::HandleNcHitTest(TMessage& Message) {
  TForm::WndProc(Message);
  // These macros keep the sign, which matters on monitors left of or above the primary one, where
  // screen coordinates are negative.
  const TPoint p = ScreenToClient(TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
  if (p.X >= FSizeGripRect.Left && p.X < FSizeGripRect.Right && p.Y >= FSizeGripRect.Top &&
      p.Y < FSizeGripRect.Bottom)
    Message.Result = HTBOTTOMRIGHT;
}

void TuiShellBrowserDlg::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST) {
    HandleNcHitTest(Message);
    // HandleNcHitTest has already called the inherited WndProc, so falling through would process
    // the message twice.
    return;
  }
  TForm::WndProc(Message);
}
