/*
 * Asks for the name of a toolbar or category in a modal dialog. ShowBarNameDialog sets the
 * captions by kind and mode, and the form then checks the input itself: ENameChange keeps OK
 * disabled while the edit is empty, and FormCloseQuery refuses a toolbar caption that another bar
 * already has.
 */
#include "gxBarNameEd.h"

#include "gxBarCustFormDialogs.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "platform/rtl/Format.h"

namespace {
String Str(const TResString& R) { return GetResourceStringText(&R); }
}  // namespace

TgxBarNameEd::TgxBarNameEd() : TForm(nullptr) {
  SetBorderIcons(TBorderIcons{});
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientWidth(266);
  SetClientHeight(87);
  LName = new TLabel(this);
  LName->SetParent(this);
  LName->SetBounds(8, 8, 250, 13);
  LName->SetCaption("&Toolbar name:");
  EName = new TEdit(this);
  EName->SetParent(this);
  EName->SetBounds(8, 24, 250, 21);
  EName->OnChange = [this](TObject*) { ENameChange(); };
  BOK = new TButton(this);
  BOK->SetParent(this);
  BOK->SetBounds(102, 56, 75, 23);
  BOK->SetCaption("OK");
  BOK->SetDefault(true);
  BOK->SetModalResult(mrOk);
  BCancel = new TButton(this);
  BCancel->SetParent(this);
  BCancel->SetBounds(183, 56, 75, 23);
  BCancel->SetCaption("Cancel");
  BCancel->SetCancel(true);
  BCancel->SetModalResult(mrCancel);
  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
}

// Only an empty text counts as no name; a text of blanks enables OK.
void TgxBarNameEd::ENameChange() { BOK->SetEnabled(!EName->GetText().empty()); }

// Checks only an OK on a toolbar with a manager; cancelling and category names pass unchecked.
void TgxBarNameEd::FormCloseQuery(bool& CanClose) {
  if (GetModalResult() != mrOk || Kind != 0 || BarManager == nullptr) return;
  const String name = EName->GetText();
  // Case matters: "Edit" and "edit" are two names.
  TgxBar* other = BarManager->FindBarByCaption(name);
  // A renamed bar may keep its own caption. Renaming "Edit" to "Edit" finds Bar itself and closes,
  // while "View" held by another bar keeps the dialog open.
  if (other != nullptr && other != Bar) {
    CanClose = false;
    ShowBarMessage(Format(Str(gxSBAR_TOOLBAREXISTS), {name}), MB_ICONHAND);
  }
}

bool ShowBarNameDialog(String& AName, Integer AKind, Integer AMode, TgxBar* ABar, TgxBarManager* AManager) {
  TgxBarNameEd* dialog = NewForm<TgxBarNameEd>();
  TScopeExit free([dialog] { FreeObject(dialog); });
  dialog->SetParentWindow(GetActiveWindow());
  if (AManager != nullptr) AssignManagerFont(dialog, AManager);
  dialog->Kind = AKind;
  dialog->BarManager = AManager;
  dialog->Bar = ABar;
  if (AKind == 1) {
    static const TResString* const captions[] = {&gxSBAR_CATEGORYADD, &gxSBAR_CATEGORYINSERT,
                                                    &gxSBAR_CATEGORYRENAME};
    // The captions stand in mode order, and a mode outside 0 to 2 uses the add caption, so 5 reads
    // entry 0.
    dialog->SetCaption(Str(*captions[AMode >= 0 && AMode <= 2 ? AMode : 0]));
    dialog->LName->SetCaption(Str(gxSBAR_CATEGORYNAME));
  } else {
    dialog->SetCaption(Str(AMode == 1 ? gxSBAR_TOOLBARRENAME : gxSBAR_TOOLBARADD));
    dialog->LName->SetCaption(Str(gxSBAR_TOOLBARNAME));
  }
  dialog->EName->SetText(AName);
  dialog->BOK->SetCaption(Str(gxSBAR_OK));
  // Set directly, so the button is right even if SetText raised no OnChange.
  dialog->BOK->SetEnabled(!AName.empty());
  dialog->BCancel->SetCaption(Str(gxSBAR_CANCEL));
  dialog->SetActiveControl(dialog->EName);
  // The frame of a dialog is known only once its window exists.
  dialog->HandleNeeded();
  dialog->SetClientWidth(266);
  dialog->SetClientHeight(87);
  if (dialog->ShowModal() != mrOk) return false;
  // Written only after OK; on cancel the caller's string keeps its value.
  AName = dialog->EName->GetText();
  return true;
}
