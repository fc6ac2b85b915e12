/*
 * Builds a modal box in two stages and shows it. The constructor makes the controls at fixed
 * places with their texts, and DoShow adds what has to wait for the base form's own show step: the
 * icon's background, the bold and link fonts, and the centring. ShowAboutBox owns the box from
 * creation to release.
 */
#include "console/About.h"

#include "console/ConsoleSeams.h"
#include "console/ControlMaker.h"
#include "console/CryptoTwofish.h"
#include "console/ImagenesAcciones.h"
#include "console/ProgramNames.h"
#include "console/Utilidades.h"
#include "Application.h"
#include "platform/rtl/Format.h"

namespace {

void CentreHorizontally(TControl* Control) {
  // A parent 340 wide and a label 120 wide give a left edge of 110; a control wider than its
  // parent gets a negative one.
  Control->SetLeft((Control->GetParent()->GetClientWidth() - Control->GetWidth()) / 2);
}

}  // namespace

void ShowAboutBox() {
  {
    // The inner braces free the box before ProcessMessages runs, so the messages handled there
    // find it gone.
    std::unique_ptr<TAboutBox, void (*)(TAboutBox*)> box(NewForm<TAboutBox>(Application),
                                                         [](TAboutBox* f) { FreeObject(f); });
    box->ShowModal();
  }
  if (Application) Application->ProcessMessages();
}

TAboutBox::TAboutBox(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("AboutBox");
  SetCaption(Format("About %s", GetShortTitle().c_str()));
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(340);
  SetClientHeight(330);

  ProgramIcon = MakeControl<TImage>(this, this, "ProgramIcon", 10, 6, 32, 32);
  ProductName = MakeControl<TLabel>(this, this, "ProductName", 50, 14, 280, 18);
  ProductName->SetAutoSize(false);
  ProductName->SetAlignment(taCenter);
  ProductName->SetCaption(GetLongTitle());

  VersionMemo = MakeControl<TMemo>(this, this, "VersionMemo", 10, 44, 320, 146);
  VersionMemo->SetReadOnly(true);
  VersionMemo->SetAlignment(taCenter);
  VersionMemo->SetText("\r\nVersion " + GetVersionText() + "\r\n" + FormatDateText(false, GetBuildDate()) + "\r\n" +
                       GetMakerAboutLines());

  auto link = [this](const String& Name, Integer Top, const String& Text) {
    auto* l = MakeControl<TLabel>(this, this, Name, 10, Top, 200, 16);
    l->SetAutoSize(true);
    l->SetCaption(Text);
    l->SetCursor(crHandPoint);
    // The caption is read at the click, so the link opens whatever text the label shows by then.
    l->OnClick = [l](TObject*) {
      if (ConsoleSeams().OpenLink)
        ConsoleSeams().OpenLink(l->GetCaption());
      else
        ShellOpen(l->GetCaption(), "", "", SW_SHOWNORMAL);
    };
    l->OnDblClick = l->OnClick;
    return l;
  };
  Lblweb = link("Lblweb", 200, GetMakerWebAddress());
  LblEmail = link("LblEmail", 222, GetMakerMailAddress());

  OKButton = MakeControl<TButton>(this, this, "OKButton", 128, 262, 84, 25);
  OKButton->SetCaption("&Aceptar");
  OKButton->SetDefault(true);
  // With Default and Cancel on one button, Enter and Escape both close the box.
  OKButton->SetCancel(true);
  OKButton->SetModalResult(mrOk);
}

void TAboutBox::DoShow() {
  tFormBase::DoShow();
  // The program's icon on the box's own colour.
  TBitmap* picture = ProgramIcon->GetPicture()->GetBitmap();
  // The size comes first, since the fill needs pixels to cover; the icon is then drawn over the
  // fill, and its transparent parts show the form's colour.
  picture->SetWidth(32);
  picture->SetHeight(32);
  picture->GetCanvas()->GetBrush()->SetColor(GetColor());
  picture->GetCanvas()->FillRect(TRect{0, 0, 32, 32});
  DrawIconEx(picture->GetCanvas()->GetHandle(), 0, 0, GetProgramIcon(), 32, 32, 0, nullptr, DI_NORMAL);
  ProgramIcon->Invalidate();
  // After the console's fonts.
  ProductName->GetFont()->SetStyle(TFontStyles{fsBold});
  for (TLabel* l : {Lblweb, LblEmail}) {
    l->GetFont()->SetColor(clBlue);
    l->GetFont()->SetStyle(TFontStyles{fsUnderline});
  }
  // Last, because the links size themselves to their text and the font set above can change their
  // width.
  CentreHorizontally(Lblweb);
  CentreHorizontally(LblEmail);
}
