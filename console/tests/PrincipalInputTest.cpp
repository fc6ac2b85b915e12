// The console under the mouse and the keyboard: clicks that land right after
// a page change, dialogs that stay above the window they answer and give it
// the keyboard back, and button letters that work from any control.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cctype>
#include <map>
#include <vector>

#include "console/Comun.h"
#include "console/ConexionServidor.h"
#include "console/EditarUsuario.h"
#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/tests/KitLogin.h"
#include "console/tests/MainWindowKitTest.h"
#include "Application.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

using console_test::TConsoleDriver;

namespace {

// Adds to the kit fixture the moves these tests share. The window, its Driver and the connection
// come from the base fixture.
class PrincipalInputTest : public console_test::TMainWindowKitTest {
 protected:
  TZDBTable* Users() const { return Form->TblUsuarios; }
  // Writes through the window's own table, so the table must be open: the row test changes to the
  // users page before it calls this.
  void AddUser(const String& Name) {
    TZDBTable* t = Users();
    t->Append();
    t->FieldByName("sUsuario")->SetAsString(Name);
    t->FieldByName("sPassword")->SetAsString("clave1");
    t->FieldByName("sNombreCompleto")->SetAsString(Name + " Ruiz");
    // Each flag gets an explicit false before Post, so the new user depends on no default.
    for (const char* f : {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImportar", "fExportar",
                          "fImprimir", "fSoloRegistrosPropios", "fCambiarClave", "fIpConexion"})
      t->FieldByName(f)->SetAsBoolean(false);
    t->Post();
  }
  // A click on the tab of Page, with the mouse.
  void ClickTab(TTabSheet* Page) {
    RECT r{};
    // The tab control answers in its own client coordinates, so the middle of the rectangle can be
    // clicked on that same control. A failed assertion only leaves this helper, so the callers
    // check the active page themselves.
    ASSERT_TRUE(SendMessageA(Form->MainPageControl->GetHandle(), TCM_GETITEMRECT, Page->GetTabIndex(),
                             reinterpret_cast<LPARAM>(&r)));
    TConsoleDriver::MouseClickAt(Form->MainPageControl, TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  void ToFront() {
    SetForegroundWindow(Form->GetHandle());
    Application->ProcessMessages();
  }
};

// The character that follows the caption's "&".
char AccelOf(const String& Caption) {
  // Only the first "&" counts: "&Connect" gives 'C', while a caption with no "&", or with one as
  // its last character, gives '\0'.
  const size_t amp = Caption.find('&');
  return amp == String::npos || amp + 1 >= Caption.size() ? '\0' : Caption[amp + 1];
}

bool IsAbove(HWND Upper, HWND Lower) {
  // GW_HWNDPREV steps to the next window higher in the Z order, so the walk climbs from Lower and
  // meets Upper only if it lies above. A window is not above itself.
  for (HWND w = GetWindow(Lower, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
    if (w == Upper) return true;
  return false;
}

}  // namespace

TEST_F(PrincipalInputTest, ARowClickedRightAfterChangingToTheUsersPageBecomesCurrent) {
  Connect();
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
  AddUser("Pepe");
  AddUser("Luis");
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsStatus));
  ToFront();

  // Both counts start at 0 for the first record, so MoveBy(2) and grid row 2 mean the third one.
  // That needs a user in the table besides the two added above.
  for (Integer row : {2, 1}) {
    SCOPED_TRACE(row);
    ClickTab(Form->tsUsuarios);
    ASSERT_EQ(Form->MainPageControl->GetActivePage(), Form->tsUsuarios);
    ASSERT_TRUE(Users()->GetActive());
    Users()->First();
    Users()->MoveBy(row);
    // The expected name is read from the table, so the test does not depend on how the users are
    // sorted. First then moves the cursor off the wanted row, and only the click can bring it
    // back.
    const String wanted = Users()->FieldByName("sUsuario")->GetAsString();
    Users()->First();
    // Paints what the cursor moves left invalid before the cell is measured and clicked.
    Form->DBGrid->Update();
    const TRect cell = Form->DBGrid->CellRect(1, row);
    TConsoleDriver::MouseClickAt(Form->DBGrid, TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    EXPECT_EQ(Users()->FieldByName("sUsuario")->GetAsString(), wanted);
    // The delete command offers that row.
    String offered;
    // The step notes the name and cancels, so no user is deleted and the second pass finds the
    // same rows. With another dialog, offered stays empty and the comparison fails.
    Driver.AnswerModals({[&](TCustomForm* F) {
      if (auto* d = dynamic_cast<TFormEditarUsuario*>(F)) offered = d->edUsuario->GetText();
      return mrCancel;
    }});
    Form->AccEliminarUsr->Execute();
    EXPECT_EQ(offered, wanted);
    ClickTab(Form->tsStatus);
    ASSERT_EQ(Form->MainPageControl->GetActivePage(), Form->tsStatus);
  }
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalInputTest, ADialogStaysAboveTheWindowAndGivesItTheKeyboardBack) {
  Form = NewForm<TFormPrincipal>(nullptr);
  TConsoleDriver::Show(Form);
  ToFront();
  ASSERT_EQ(GetActiveWindow(), Form->GetHandle());
  HWND owner = nullptr;
  bool above = false;
  // Owner and Z order are read inside the step because the dialog exists only while Execute is
  // running.
  Driver.AnswerModals({[&](TCustomForm* F) {
    owner = GetWindow(F->GetHandle(), GW_OWNER);
    // The main window clicked where the dialog leaves it free.
    TConsoleDriver::MouseClickAt(Form, TPoint{4, Form->GetClientHeight() - 4});
    above = IsAbove(F->GetHandle(), Form->GetHandle());
    return mrCancel;
  }});
  Form->AccAcercaDe->Execute();
  EXPECT_EQ(owner, Form->GetHandle());
  EXPECT_TRUE(above);

  // The keyboard is the window's again: a key pressed now reaches it.
  EXPECT_EQ(GetActiveWindow(), Form->GetHandle());
  const HWND focus = GetFocus();
  // The focus may be on the window itself or on a control inside it; either way its keys belong to
  // this window.
  EXPECT_TRUE(focus == Form->GetHandle() || IsChild(Form->GetHandle(), focus));
  Word seen = 0;
  Form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { seen = Key; };
  // SendInput feeds the system's input queue, which delivers to whichever window has the keyboard.
  // A message sent to the handle would arrive even without the focus.
  INPUT key[2] = {};
  key[0].type = key[1].type = INPUT_KEYBOARD;
  key[0].ki.wVk = key[1].ki.wVk = VK_F11;
  key[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, key, sizeof(INPUT));
  // The key arrives asynchronously, so messages are pumped until it is seen, at most 100 rounds of
  // 5 ms or a little more.
  for (int i = 0; i < 100 && seen == 0; ++i) {
    Application->ProcessMessages();
    Sleep(5);
  }
  EXPECT_EQ(seen, VK_F11);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalInputTest, ButtonAndLabelLettersWorkFromAnEditOrACheckBox) {
  Form = NewForm<TFormPrincipal>(nullptr);
  TConsoleDriver::Show(Form);
  // The login dialog: its configure button from the user edit, cancel from the password edit; a
  // label's letter takes the keyboard to its edit, also where an option below shares the letter.
  bool groupToggled = false, cancelled = false;
  std::vector<bool> labelsFocus;
  Integer connectionType = -1;
  // The same step is queued twice on a first run, once for the notice and once for the login; the
  // cast tells them apart.
  Driver.AnswerModals(std::vector<console_test::TModalStep>(GetFirstRun() ? 2 : 1, [&](TCustomForm* F) {
    auto* d = dynamic_cast<TFormConexionServidor*>(F);
    if (!d) return mrOk;  // the first-run notice
    const bool shown = d->ServerGroupShown();
    TConsoleDriver::PressAltKey(d->edUsuario, AccelOf(d->BtnConfig->GetCaption()));
    groupToggled = d->ServerGroupShown() != shown;
    // Pressed again if the first press hid the group, so that the label letters are tried with it
    // shown.
    if (!d->ServerGroupShown()) TConsoleDriver::PressAltKey(d->edUsuario, AccelOf(d->BtnConfig->GetCaption()));
    const Integer type = d->rgTipoConexion->GetItemIndex();
    const std::pair<TLabel*, TWinControl*> labels[] = {
        {d->LblPassword, d->edPassword}, {d->LblIP, d->edIP}, {d->LblPuerto, d->edPuerto}, {d->LblUsuario, d->edUsuario}};
    for (const auto& [label, edit] : labels) {
      // Each letter is pressed from the configure button, so an edit has the focus afterwards only
      // if its label passed it on.
      TConsoleDriver::PressAltKey(d->BtnConfig, AccelOf(label->GetCaption()));
      labelsFocus.push_back(GetFocus() == edit->GetHandle());
    }
    // 1 means unchanged and 0 changed; the initial -1 remains if the login dialog never came.
    connectionType = d->rgTipoConexion->GetItemIndex() == type ? 1 : 0;
    TConsoleDriver::PressAltKey(d->edPassword, AccelOf(d->BtnCancelar->GetCaption()));
    // Read before the step returns its own mrCancel, so it shows what the letter did.
    cancelled = d->GetModalResult() == mrCancel;
    return mrCancel;
  }));
  Form->AccConectar->Execute();
  EXPECT_TRUE(groupToggled);
  // Four results are required, so a dialog that never opened fails here too, with an empty vector.
  EXPECT_EQ(labelsFocus, std::vector<bool>(4, true));
  EXPECT_EQ(connectionType, 1) << "the connection type stays as it was";
  EXPECT_TRUE(cancelled) << "by its letter";

  // The user editor: check boxes from an edit and from another check box.
  Connect();
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
  bool shownPassword = false, creates = false, nameByLabel = false;
  Driver.AnswerModals({[&](TCustomForm* F) {
    auto* d = dynamic_cast<TFormEditarUsuario*>(F);
    if (!d) return mrCancel;
    Application->ProcessMessages();
    TConsoleDriver::PressAltKey(d->edPassword, AccelOf(d->chbMostrarPassword->GetCaption()));
    // A password character of '\0' makes the edit show its text, so the box must be checked and
    // also have taken effect.
    shownPassword = d->chbMostrarPassword->GetChecked() && d->edPassword->GetPasswordChar() == '\0';
    TConsoleDriver::PressAltKey(d->chbMostrarPassword, AccelOf(d->chbCrear->GetCaption()));
    creates = d->chbCrear->GetChecked();
    if (auto* nameLabel = dynamic_cast<TLabel*>(d->FindComponent("LblNombre")))
      TConsoleDriver::PressAltKey(d->chbCrear, AccelOf(nameLabel->GetCaption()));
    nameByLabel = GetFocus() == d->edNombre->GetHandle();
    // Drops a record still being added or edited, so no half-filled user stays behind in the
    // table.
    if (Users()->GetState() == dsEdit || Users()->GetState() == dsInsert) Users()->Cancel();
    return mrCancel;
  }});
  Form->AccAnadirUsr->Execute();
  EXPECT_TRUE(shownPassword);
  EXPECT_TRUE(creates);
  EXPECT_TRUE(nameByLabel);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

// A letter two controls of a dialog share reaches only the first of them: in the English texts
// each dialog's letters are its own.
TEST(DialogLetters, EachLetterOnceInADialogsEnglishTexts) {
  std::map<String, std::map<char, std::vector<String>>> letters;
  for (const TLanguageTextRow& row : ParseLanguageText(BuiltInLanguageText())) {
    if (row.Field != "Caption" && row.Field != "Items") continue;
    // The search resumes two characters on, which steps over "&&" as a pair: in "&&A&b" only 'B'
    // is recorded. An "&" at the very end stops the loop.
    for (size_t at = row.Translation.find('&'); at != String::npos && at + 1 < row.Translation.size();
         at = row.Translation.find('&', at + 2)) {
      if (row.Translation[at + 1] != '&')
        letters[row.Form][static_cast<char>(toupper(static_cast<Byte>(row.Translation[at + 1])))].push_back(
            row.Control);
    }
  }
  for (const char* form : {"TFormConexionServidor", "TFormEditarUsuario", "TFormHacerBackup", "TFormRestaurarBackup"}) {
    // Without this, letters[form] would create an empty entry for a missing dialog and the loop
    // would pass with nothing checked.
    ASSERT_TRUE(letters.count(form)) << form;
    for (const auto& [letter, controls] : letters[form])
      EXPECT_EQ(controls.size(), 1u) << form << ": " << letter << " in " << controls.front() << " and " << controls.back();
  }
}
