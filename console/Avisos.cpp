/*
 * Shows one message in a dialog sized to its text and tells whether it ended with mrOk.
 * AskConfirmation and ShowNotice lead to RunMessageDialog, which makes the form, applies the
 * fonts, calls Prepare and shows it. Prepare works in a fixed order: the label is measured in its
 * final font, the form is sized from the label, and the icon and buttons are placed from the form.
 * DoShow then picks the focus and the monitor, and the first Paint moves the form there. The
 * start-up and shut-down functions connect and disconnect the notices of other units.
 */
#include "console/Avisos.h"

#include <algorithm>
#include <cmath>

#include "console/ConsoleSeams.h"
#include "console/CryptoTwofish.h"
#include "console/FileWipe.h"
#include "console/Utilidades.h"
#include "Application.h"
#include "SystemSeams.h"
#include "TopMost.h"

// Indexed by message kind, so errors and warnings beep. InitializeAvisos writes the same values
// again, which undoes a change made before it.
bool MessageBeeps[4] = {true, false, true, false};

namespace {

constexpr Integer kIconSize = 38;
constexpr Integer kButtonWidth = 100;
constexpr Integer kButtonHeight = 30;
constexpr Integer kWrapWidth = 500;

// Nearest integer, halves to even (the default rounding mode).
Integer RoundInt(double Value) { return static_cast<Integer>(std::nearbyint(Value)); }

// A glyph from the system's bitmaps; none when it has no such bitmap.
void LoadGlyph(TBitBtn* Button, LPCSTR Id) {
  HBITMAP h = LoadBitmapA(nullptr, Id);
  if (!h) return;
  TBitmap glyph;
  glyph.SetHandle(h);
  Button->SetGlyph(&glyph);
}

}  // namespace

String GetMessageCaption(const String& Title, Byte Kind) {
  if (!Title.empty()) return Title;
  switch (Kind) {
    case mkInformation: return "Information";
    case mkWarning: return "Warning";
    case mkConfirmation: return "Confirmation";
    // Kinds above 3 end here too.
    default: return "Error";
  }
}

TFormAvisos::TFormAvisos(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormAvisos");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetDefaultMonitor(dmMainForm);
  SetScaled(false);
  GetFont()->SetName("Arial");
  GetFont()->SetHeight(-13);
  SetBounds(0, 0, 400, 200);

  ilIconos = new TImageList(this);
  ilIconos->SetName("ilIconos");
  ilIconos->SetSize(kIconSize, kIconSize);
  // The order must follow the mk constants, because Prepare uses the kind as the index: hand for
  // 0, asterisk for 1, exclamation for 2, question for 3.
  for (LPCSTR icon : {IDI_HAND, IDI_ASTERISK, IDI_EXCLAMATION, IDI_QUESTION})
    ilIconos->AddIcon(LoadIconA(nullptr, icon));

  PnlBotones = new TPanel(this);
  PnlBotones->SetName("PnlBotones");
  PnlBotones->SetParent(this);
  PnlBotones->SetHeight(48);
  PnlBotones->SetAlign(alBottom);

  PanelDatos = new TPanel(this);
  PanelDatos->SetName("PanelDatos");
  PanelDatos->SetParent(this);
  PanelDatos->SetBevelOuter(bvNone);
  PanelDatos->SetBevelInner(bvLowered);
  PanelDatos->SetBorderWidth(4);
  PanelDatos->SetAlign(alClient);

  Shader = new TShader(this);
  Shader->SetName("Shader");
  Shader->SetParent(PanelDatos);
  Shader->SetAlign(alClient);
  Shader->SetFromColor(clWhite);
  Shader->SetToColor(static_cast<TColor>(14215660));
  Shader->SetDirection(false);

  LblMensaje = new TLabel(this);
  LblMensaje->SetName("LblMensaje");
  LblMensaje->SetParent(Shader);
  LblMensaje->SetTransparent(true);
  // Messages are shown as written: "&" is no accelerator here.
  LblMensaje->SetShowAccelChar(false);
  LblMensaje->SetBounds(68, 20, 60, 13);
  LblMensaje->SetCaption("LblMensaje");

  ImgIcono = new TImage(this);
  ImgIcono->SetName("ImgIcono");
  ImgIcono->SetParent(Shader);
  ImgIcono->SetBounds(16, 16, kIconSize, kIconSize);
  ImgIcono->SetStretch(true);
  ImgIcono->SetTransparent(true);

  BtnAceptar = new TBitBtn(this);
  BtnAceptar->SetName("BtnAceptar");
  BtnAceptar->SetParent(PnlBotones);
  BtnAceptar->SetBounds(96, 9, kButtonWidth, kButtonHeight);
  BtnAceptar->SetCaption("&Accept");
  BtnAceptar->SetModalResult(mrOk);
  LoadGlyph(BtnAceptar, MAKEINTRESOURCEA(32760));  // OBM_CHECK

  BtnCancelar = new TBitBtn(this);
  BtnCancelar->SetName("BtnCancelar");
  BtnCancelar->SetParent(PnlBotones);
  BtnCancelar->SetBounds(216, 9, kButtonWidth, kButtonHeight);
  BtnCancelar->SetCaption("&Cancel");
  BtnCancelar->SetModalResult(mrCancel);
  // Cancel and Default are starting values: Prepare sets Default on both buttons again and moves
  // Cancel to the first button when it stands alone.
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetDefault(true);
  LoadGlyph(BtnCancelar, MAKEINTRESOURCEA(32754));  // OBM_CLOSE

  // False means that the form has not been placed yet; Paint turns it true.
  OnCreate = [this](TObject*) { FFirstPaint = false; };
}

// Meant for one call on a new form: bmAccept hides the second button, and no other mode shows it
// again. A mode outside the three keeps the captions and places from the constructor.
void TFormAvisos::Prepare(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode) {
  HandleNeeded();
  SetCaption(GetMessageCaption(Title, Kind));

  TFont* font = LblMensaje->GetFont();
  font->SetStyle(TFontStyles{fsBold});
  font->SetColor(static_cast<TColor>(ConsoleColors[0]));
  font->SetSize(9);
  // Read before the text goes in; the comparison further down uses it to see whether the text
  // needs more than one line.
  InitialLabelHeight = LblMensaje->GetHeight();
  LblMensaje->SetAutoSize(true);
  LblMensaje->SetCaption(Text);

  // Still unwrapped, so this is the width of the longest line. Below 200 the text is centred
  // unless it has a line break; above 200 it is wrapped.
  const Integer labelWidth = LblMensaje->GetWidth();
  if (labelWidth < 200) {
    LblMensaje->SetWordWrap(false);
    LblMensaje->SetAlignment(Text.find('\r') == String::npos ? taCenter : taLeftJustify);
  } else if (labelWidth == 200) {
    LblMensaje->SetAlignment(taLeftJustify);
    LblMensaje->SetWordWrap(false);
  } else {
    LblMensaje->SetAlignment(taLeftJustify);
    // The width goes in before wrapping is turned on, so that the lines break at 500 and not at
    // the text's own width.
    LblMensaje->SetWidth(kWrapWidth);
    LblMensaje->SetWordWrap(true);
  }

  const Integer iconWidth = ImgIcono->GetWidth();
  // With a button panel of 48, a label 64 high gives 192, while one of 15 gives 143 and is raised
  // to 150. For the width, a label of 300 and an icon of 38 give 398, and a label under 200 gives
  // 298.
  SetHeight(std::max(PnlBotones->GetHeight() + LblMensaje->GetHeight() + 80, 150));
  SetWidth(LblMensaje->GetWidth() >= 200 ? LblMensaje->GetWidth() + iconWidth + 60 : iconWidth + 260);

  const Integer border = PanelDatos->GetBorderWidth();
  // The panel has its final size only after the form was resized above. With a panel of 101, a
  // label of 16 and a border of 4, 42.5 rounds to 42 and the top is 38. The 20 added to the left
  // makes room for the icon.
  LblMensaje->SetTop(RoundInt((PanelDatos->GetHeight() - LblMensaje->GetHeight()) / 2.0) - border);
  LblMensaje->SetLeft(RoundInt((PanelDatos->GetWidth() - LblMensaje->GetWidth()) / 2.0) + 20 - border);

  // Beside several lines the icon starts level with the first one; beside a single line it is
  // centred on its own height.
  if (LblMensaje->GetHeight() > InitialLabelHeight)
    ImgIcono->SetTop(LblMensaje->GetTop());
  else
    ImgIcono->SetTop(RoundInt((PanelDatos->GetHeight() - ImgIcono->GetHeight()) / 2.0) - border);
  ImgIcono->SetLeft(LblMensaje->GetLeft() - iconWidth - 10);
  // Only the icon ignores the top bit: kind 0x82 shows the warning icon, yet its default caption
  // is "Error" and it doesn't beep.
  IconIndex = Kind & 0x7F;
  TBitmap icon;
  if (ilIconos->GetBitmap(IconIndex, &icon))
    ImgIcono->GetPicture()->Assign(&icon);
  else
    ImgIcono->GetPicture()->SetGraphic(nullptr);

  const Integer panelWidth = PnlBotones->GetWidth();
  if (Mode == bmYesNo || Mode == bmAcceptCancel) {
    BtnAceptar->SetCaption(Mode == bmYesNo ? " &Yes" : "&Accept");
    BtnCancelar->SetCaption(Mode == bmYesNo ? " &No" : "&Cancel");
    // The pair is centred with a gap of 40: a panel of 400 and buttons of 100 give left edges of
    // 80 and 220.
    const Integer bw = BtnAceptar->GetWidth();
    BtnAceptar->SetLeft(RoundInt((panelWidth - (2 * bw + 40)) / 2.0));
    BtnCancelar->SetLeft(BtnAceptar->GetLeft() + bw + 40);
  } else if (Mode == bmAccept) {
    BtnAceptar->SetCaption("&Accept");
    // Escape passes to the button that remains, so a notice closed with it ends with mrOk.
    BtnCancelar->SetVisible(false);
    BtnCancelar->SetCancel(false);
    BtnAceptar->SetCancel(true);
    BtnAceptar->SetLeft(RoundInt((panelWidth - BtnAceptar->GetWidth()) / 2.0));
  }

  BtnAceptar->SetDefault(!SecondButtonDefault);
  BtnCancelar->SetDefault(SecondButtonDefault);
}

// Prepare forces the window into being before the dialog is shown, so the active form is normally
// still the one behind it.
void TFormAvisos::CreateParams(TCreateParams& Params) {
  tFormBase::CreateParams(Params);
  TCustomForm* active = Screen ? Screen->GetActiveForm() : nullptr;
  if (active && active != this && active->GetFormStyle() == fsStayOnTop) {
    // Owned by the foreground window so the dialog is not hidden behind it.
    if (HWND foreground = GetForegroundWindow()) Params.WndParent = foreground;
  }
}

void TFormAvisos::DoShow() {
  // The second button can be the default while hidden, as with bmAccept. A hidden control can't
  // take the focus, so the panel gets it.
  if (BtnAceptar->GetDefault())
    SetActiveControl(BtnAceptar);
  else if (BtnCancelar->GetVisible())
    SetActiveControl(BtnCancelar);
  else
    SetActiveControl(PanelDatos);
  TCustomForm* mainForm = Application->GetMainForm();
  // A minimized application or a disabled main window, as under another modal dialog, sends the
  // dialog to the primary monitor.
  if (IsIconic(Application->GetHandle()) ||
      (mainForm && mainForm->HandleAllocated() && !IsWindowEnabled(mainForm->GetHandle())))
    SetDefaultMonitor(dmPrimary);
  tFormBase::DoShow();
}

void TFormAvisos::Paint() {
  // Placed once only, so that a later repaint doesn't pull back a dialog the user has moved.
  if (!FFirstPaint) {
    FFirstPaint = true;
    TCustomForm* mainForm = Application->GetMainForm();
    TMonitor* monitor = GetDefaultMonitor() == dmPrimary || !mainForm || !mainForm->HandleAllocated()
                            ? GetPrimaryMonitor()
                            : mainForm->GetMonitor();
    PlaceFormOnMonitor(monitor, 0);
  }
  tFormBase::Paint();
}

bool RunMessageDialog(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode) {
  std::unique_ptr<TFormAvisos, void (*)(TFormAvisos*)> dialog(NewForm<TFormAvisos>(Application),
                                                               [](TFormAvisos* f) { FreeObject(f); });
  // Before Prepare, which sets the label's own font over this one and measures with it.
  dialog->ApplyFonts();
  dialog->Prepare(Title, Text, SecondButtonDefault, Kind, Mode);
  // The test keeps a kind above 3 from reading past the table.
  if (Kind < 4 && MessageBeeps[Kind]) SystemBeep(MB_OK);
  return dialog->ShowModal() == mrOk;
}

bool AskConfirmation(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode) {
  // A named object, so that it lasts until the dialog has closed; a temporary would end before the
  // dialog opened.
  TTopMostNormalizer normal;
  return RunMessageDialog(Title, Text, SecondButtonDefault, Kind, Mode);
}

void ShowNotice(const String& Title, const String& Text, Byte Kind) {
  TTopMostNormalizer normal;
  RunMessageDialog(GetMessageCaption(Title, Kind), Text, false, Kind, bmAccept);
}

void InitializeAvisos() {
  MessageBeeps[0] = true;
  MessageBeeps[1] = false;
  MessageBeeps[2] = true;
  MessageBeeps[3] = false;
  // The seams pass an Integer; only its low byte is kept, so 256 would arrive as mkError.
  auto notice = [](const String& Title, const String& Text, Integer Kind) {
    ShowNotice(Title, Text, static_cast<Byte>(Kind));
  };
  // The cipher and wipe units speak through the message dialog from here on.
  ConsoleSeams().CipherNotice = notice;
  ConsoleSeams().FileWipeNotice = notice;
}

void FinalizeAvisos() {
  ConsoleSeams().CipherNotice = nullptr;
  ConsoleSeams().FileWipeNotice = nullptr;
}
