// The shared data-entry handlers on every kind of entry control the console's forms use:
// plain, masked and combo edits and the data-aware controls over a local table, and once
// over a table of a running data server; the base form's steps for these controls.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cmath>
#include <functional>
#include <memory>

#include "console/Avisos.h"
#include "console/FormBase.h"
#include "console/ProgramNames.h"
#include "console/SelectFolder.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/MemLanguageTable.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "Application.h"
#include "ComboBox.h"
#include "DBCheckBox.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "MaskEdit.h"
#include "ToolBar.h"
#include "console/tests/KitServer.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "ui/shell/uiShellBrowser.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeExit.h"
#include "tools/ConsoleKit.h"
#include "ui/foundation/testsupport/PaintSurface.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

// The second part of the mask, "1", keeps the points in the saved text, and the third makes a
// space the blank. Four groups of three and three points give 15 characters, which is the size of
// the Ip field.
constexpr const char* kAddressMask = "!999.999.999.999;1; ";

// Switches the process-wide decimal separator to a comma for one scope. The destructor puts the
// earlier one back even when a failed ASSERT returns from the test early, so later tests read
// numbers as before.
struct TDecimalComma {
  // Initialised before the constructor body runs, so it holds the separator from before the
  // change.
  char saved = FormatSettings().DecimalSeparator;
  TDecimalComma() { FormatSettings().DecimalSeparator = ','; }
  ~TDecimalComma() { FormatSettings().DecimalSeparator = saved; }
};

// Two small tables in a private folder: items with one field of each kind the controls
// show, and the profiles an item's lookup lists.
struct TLocalTables {
  // Declared first so that it is destroyed last: the table files live in it until both tables are
  // gone.
  TestFolder Folder;
  TZDBTable Items{nullptr};
  TZDBTable Profiles{nullptr};

  // Builds both tables, fills them and leaves each on its first record in browse state, which is
  // where the tests start. The form's controls are bound to these datasets, so this object must
  // outlive the form.
  TLocalTables() {
    Make(Profiles, "profiles", [](TZDBFieldDefs* d) {
      d->Add(0, "IdPerfil", ftInteger);
      d->Add(0, "sPerfil", ftString, 30);
    });
    Make(Items, "items", [](TZDBFieldDefs* d) {
      d->Add(0, "Nombre", ftString, 20);
      d->Add(0, "Cantidad", ftInteger);
      d->Add(0, "Precio", ftFloat);
      d->Add(0, "Activo", ftBoolean);
      d->Add(0, "Notas", ftMemo);
      d->Add(0, "Perfil", ftInteger);
      d->Add(0, "Ip", ftString, 15);
    });
    // The ids 1 to 3 are the values the items hold in Perfil, so each item finds one profile: the
    // second item has 2 and shows "Completo".
    Profiles.AppendRecord({TVariant(1), TVariant("Basico")});
    Profiles.AppendRecord({TVariant(2), TVariant("Completo")});
    Profiles.AppendRecord({TVariant(3), TVariant("Invitado")});
    // The prices 1.5, 2.25 and 3.0 have exact binary values, as does the 4.5 posted later, so a
    // test can compare floats with plain equality.
    Items.AppendRecord({TVariant("Ana"), TVariant(5), TVariant(1.5), TVariant(true), TVariant("uno"), TVariant(1),
                        TVariant("10.0.0.1")});
    Items.AppendRecord({TVariant("Luis"), TVariant(7), TVariant(2.25), TVariant(false), TVariant("dos"), TVariant(2),
                        TVariant()});
    Items.AppendRecord({TVariant("Marta"), TVariant(9), TVariant(3.0), TVariant(true), TVariant("tres"), TVariant(3),
                        TVariant()});
    Items.FieldByName("Ip")->SetEditMask(kAddressMask);
    // Appending leaves a table on its newest record, so both are moved back to the start.
    Items.First();
    Profiles.First();
  }
  // The tables are closed here, before the members are destroyed and the folder with their files
  // goes.
  ~TLocalTables() {
    Items.Close();
    Profiles.Close();
  }
  // Creates one table in the private folder and leaves it open. The callback has to fill the field
  // definitions before CreateTable, which builds the record layout from them.
  void Make(TZDBTable& Table, const String& Name, const std::function<void(TZDBFieldDefs*)>& Fields) {
    Table.SetDatabaseName(Folder.Path() + "\\");
    Table.SetTableName(Name);
    Fields(Table.GetFieldDefs());
    Table.CreateTable(0, 1, 0, false, "", "", 4096, 512, 0, "", nullptr, "", "");
    Table.Open();
  }
};

// A data-entry form as the console builds them: a header, plain and data-aware entry
// controls in a panel, a grid, a navigator and a tool bar.
class TFormDatos : public tFormBase {
 public:
  // Every component gets the form as its owner and is freed with it, so the pointers below need no
  // cleanup. The two datasets are only referred to and stay the caller's.
  TFormDatos(TComponent* AOwner, TDataSet* Items, TDataSet* Profiles) : tFormBase(AOwner) {
    SetName("FormDatos");
    SetCaption("Datos");
    SetBounds(40, 40, 560, 420);
    Bar = new TToolBar(this);
    Bar->SetName("ToolBar1");
    Bar->SetParent(this);
    Bar->SetShowCaptions(true);
    Add = new TToolButton(this);
    Add->SetName("BtnNuevo");
    Add->SetCaption("Nuevo");
    Add->SetStyle(tbsDropDown);
    // A tool button joins its bar through SetToolBar, where the other controls use SetParent.
    Add->SetToolBar(Bar);
    // The edits, the grid and the navigator share this one source. Moving the record through one
    // of them therefore moves what the others show.
    Source = new TDataSource(this);
    Source->SetName("DsItems");
    Source->SetDataSet(Items);
    ProfileSource = new TDataSource(this);
    ProfileSource->SetName("DsPerfiles");
    ProfileSource->SetDataSet(Profiles);
    // Make puts its controls in this panel, so the panel has to exist before the first Make call.
    Panel = new TPanel(this);
    Panel->SetName("PanelDatos");
    Panel->SetParent(this);
    Panel->SetBounds(0, 30, 560, 170);
    Plain = Make<TEdit>("EdtPlano", 8, 8);
    Masked = Make<TMaskEdit>("EdtMascara", 140, 8);
    Combo = Make<TComboBox>("CbLista", 272, 8);
    Name = Make<TDBEdit>("edNombre", 8, 40);
    Name->SetDataSource(Source);
    Name->SetDataField("Nombre");
    Count = Make<TDBEdit>("edCantidad", 140, 40);
    Count->SetDataSource(Source);
    Count->SetDataField("Cantidad");
    Price = Make<TDBEdit>("edPrecio", 272, 40);
    Price->SetDataSource(Source);
    Price->SetDataField("Precio");
    Ip = Make<TDBEdit>("edIp", 404, 40);
    Ip->SetDataSource(Source);
    Ip->SetDataField("Ip");
    Active = Make<TDBCheckBox>("chbActivo", 8, 72);
    Active->SetCaption("Activo");
    Active->SetDataSource(Source);
    Active->SetDataField("Activo");
    // Two datasets meet here: Perfil of the current item is looked up in IdPerfil of the profiles,
    // and sPerfil of the row found is shown. Choosing a row writes its IdPerfil back into Perfil.
    Profile = Make<TDBLookupComboBox>("luPerfil", 140, 72);
    Profile->SetDataSource(Source);
    Profile->SetDataField("Perfil");
    Profile->SetListSource(ProfileSource);
    Profile->SetListField("sPerfil");
    Profile->SetKeyField("IdPerfil");
    Profile->SetDropDownRows(15);
    Notes = Make<TDBMemo>("mNotas", 8, 100);
    // Replaces the 124 by 21 size that Make gives every control.
    Notes->SetBounds(8, 100, 260, 60);
    Notes->SetDataSource(Source);
    Notes->SetDataField("Notas");
    Grid = new TDBGrid(this);
    Grid->SetName("DBGrid");
    Grid->SetParent(this);
    Grid->SetBounds(0, 204, 560, 150);
    // The two options are added to the grid's defaults instead of replacing them. The selection
    // has to stay visible without focus for the test that reads the teal row's pixels.
    Grid->SetOptions(Grid->GetOptions() + TDBGridOptions{dgRowSelect, dgAlwaysShowSelection});
    Grid->SetReadOnly(true);
    Grid->SetDataSource(Source);
    Navigator = new TDBNavigator(this);
    Navigator->SetName("DBNav");
    Navigator->SetParent(this);
    Navigator->SetBounds(0, 358, 200, 25);
    Navigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
    Navigator->SetDataSource(Source);
  }
  // Creates an entry control in the panel at the common size. With columns 132 apart and controls
  // 124 wide, 8 pixels stay free between neighbours.
  template <typename T>
  T* Make(const String& Name, Integer X, Integer Y) {
    auto* c = new T(this);
    c->SetName(Name);
    c->SetParent(Panel);
    c->SetBounds(X, Y, 124, 21);
    return c;
  }

  TToolBar* Bar;
  TToolButton* Add;
  TDataSource* Source;
  TDataSource* ProfileSource;
  TPanel* Panel;
  TEdit* Plain;
  TMaskEdit* Masked;
  TComboBox* Combo;
  TDBEdit* Name;
  TDBEdit* Count;
  TDBEdit* Price;
  TDBEdit* Ip;
  TDBCheckBox* Active;
  TDBLookupComboBox* Profile;
  TDBMemo* Notes;
  TDBGrid* Grid;
  TDBNavigator* Navigator;
};

// Frees the form at the end of a scope, then handles the messages still queued while the objects
// declared before the guard are alive. Form may be null here: one test frees the form itself and
// clears the pointer.
struct TFormGuard {
  TFormDatos* Form;
  ~TFormGuard() {
    FreeObject(Form);
    Application->ProcessMessages();
  }
};

// Where typed keys go: a combo's edit, else the control's own window.
HWND KeyWindow(TWinControl* Control) {
  if (auto* combo = dynamic_cast<TComboBox*>(Control)) return combo->GetEditHandle();
  return Control->GetHandle();
}

// Sends each character straight to the window and waits until it is handled, so the control needs
// no focus and the result can be read at once. The cast to Byte keeps characters above 0x7F from
// being sign-extended into a wrong code.
void TypeInto(TWinControl* Control, const String& Keys) {
  for (char c : Keys) SendMessageA(KeyWindow(Control), WM_CHAR, static_cast<Byte>(c), 1);
}

// A combo box isn't a TCustomEdit and has its own caret call. Anything else passed in must be a
// TCustomEdit, since the cast's result is used unchecked.
void SetCaret(TWinControl* Control, Integer Position) {
  if (auto* combo = dynamic_cast<TComboBox*>(Control))
    combo->SetSelStart(Position);
  else
    dynamic_cast<TCustomEdit*>(Control)->SetSelStart(Position);
}

// Makes the answer to one modal dialog: it records "caption|message" of a notice and presses OK.
// Any other form is aborted and leaves no entry, so the comparison of the list fails. Seen is held
// by reference and must live until the step has run.
TModalStep KeepNotice(std::vector<String>& Seen) {
  return [&Seen](TCustomForm* f) -> TModalResult {
    auto* d = dynamic_cast<TFormAvisos*>(f);
    if (!d) return mrAbort;
    Seen.push_back(d->GetCaption() + "|" + d->LblMensaje->GetCaption());
    return mrOk;
  };
}

// Members are destroyed in reverse order, and the tests rely on it: Guard frees the form first,
// then Tables closes the datasets the form was bound to, and Driver goes last.
class DataEntryControls : public ::testing::Test {
 protected:
  // The form is shown before each test because focus and key messages need real, visible windows.
  void SetUp() override {
    Guard.Form = NewForm<TFormDatos>(nullptr, &Tables.Items, &Tables.Profiles);
    Form = Guard.Form;
    Form->Show();
    Application->ProcessMessages();
  }
  // Pumps the queue after the change, so that whatever leaving one control and entering the next
  // has posted is done before the test looks at colours, fields or focus.
  void Focus(TWinControl* Control) {
    Control->SetFocus();
    Application->ProcessMessages();
  }
  TConsoleDriver Driver;
  TLocalTables Tables;
  TFormGuard Guard{nullptr};
  // A plain copy of Guard.Form for short access. It isn't cleared when the guard's pointer is, so
  // it must not be used once the form is freed.
  TFormDatos* Form = nullptr;
};

TEST_F(DataEntryControls, NumericKeyFilterOnEveryEditKind) {
  // With a comma in force, a typed point has to come out as a comma: "3.5" becomes "3,5".
  TDecimalComma comma;
  // Price is bound to a field, so the dataset is put into edit state before its text is replaced.
  // The Cancel at the end drops all of it.
  Tables.Items.Edit();
  // One row: the tag that sets what is allowed, the text and caret before, the keys, and the text
  // expected. As the rows show, tag 0 takes digits only, 1 also a decimal separator, and 11 a
  // leading minus as well.
  struct TCase {
    intptr_t Tag;
    const char* Before;
    Integer Caret;
    const char* Keys;
    const char* After;
  };
  // Besides the plain cases: a second separator is refused ("3,5" stays), a digit can't go in
  // front of a minus sign ("-12" with the caret at 0 stays), and backspace passes the filter,
  // turning "12" into "1".
  const TCase cases[] = {
      {1, "", 0, "3.5", "3,5"},  {1, "3,5", 3, ",.", "3,5"},  {1, "", 0, "-", ""},      {11, "", 0, "-", "-"},
      {11, "-12", 0, "5", "-12"}, {11, "-12", 3, "+", "-12"}, {0, "", 0, "a7x", "7"},   {0, "12", 2, "\b", "1"},
      {11, "-12", 3, "4", "-124"}, {0, "7", 1, ",", "7"},
  };
  for (TWinControl* control : std::vector<TWinControl*>{Form->Plain, Form->Masked, Form->Combo, Form->Price}) {
    // Emptied first, so that the handler at work in the loop is the one attached on the next line.
    control->OnKeyPress = nullptr;
    AttachNumericValidator(control, true, false);
    for (const TCase& c : cases) {
      // Overwrites the tag that attaching has set. The filter looks at the tag at each key, so one
      // attachment serves all the rows.
      control->SetTag(c.Tag);
      control->SetText(c.Before);
      // Has to follow SetText, because replacing the text moves the caret.
      SetCaret(control, c.Caret);
      TypeInto(control, c.Keys);
      EXPECT_EQ(control->GetText(), c.After) << control->GetName() << " tag " << c.Tag << " " << c.Before << " + "
                                              << c.Keys;
    }
  }
  // A control that is no edit can't be filtered.
  char key = '1';
  EXPECT_THROW(ClaseAux().NumericKeyPress(Form->Grid, key), EInvalidCast);
  // The address mask keeps its points under the filter: digits only, a point moves on.
  Form->Masked->SetEditMask(kAddressMask);
  Form->Masked->SetTag(0);
  Form->Masked->SetSelStart(0);
  TypeInto(Form->Masked, "12a3");
  // The letter is dropped and 1, 2 and 3 fill the first group. The nine places left are blanks
  // between the fixed points.
  EXPECT_EQ(Form->Masked->GetEditText(), "123.   .   .   ");
  Tables.Items.Cancel();
}

TEST_F(DataEntryControls, ValidatorsOnDataAwareEdits) {
  std::vector<String> notices;
  // Two answers for the two bad numbers entered below, "12a" and "1.2.3".
  Driver.AnswerModals({KeepNotice(notices), KeepNotice(notices)});
  ColorDataControls(Form);
  // The two flags, decimals and sign, end up in the tag: neither gives 0, both give 11.
  AttachNumericValidator(Form->Count, false, false);
  AttachNumericValidator(Form->Price, true, true);
  EXPECT_EQ(Form->Count->GetTag(), 0);
  EXPECT_EQ(Form->Price->GetTag(), 11);
  // The validator has two halves: a key filter on the control and a check on its field. The second
  // catches text that didn't come from the keyboard.
  ASSERT_TRUE(Form->Count->GetField()->OnSetText);
  ASSERT_TRUE(Form->Price->GetField()->OnSetText);
  // A field that has its own set-text handler keeps it.
  Integer own = 0;
  // This handler only counts, so the "x" is stored nowhere and the dataset can stay in browse
  // state.
  Form->Name->GetField()->OnSetText = [&own](TField*, const String&) { ++own; };
  AttachNumericValidator(Form->Name, false, false);
  Form->Name->GetField()->SetText("x");
  EXPECT_EQ(own, 1);

  // Editing starts before the focus moves, since a data-aware control is highlighted on entry only
  // while its dataset is being edited.
  Tables.Items.Edit();
  Focus(Form->Count);
  // Setting the text bypasses the key filter, so the bad value gets as far as the field's check,
  // which runs when the focus leaves.
  Form->Count->SetText("12a");
  Focus(Form->Plain);
  EXPECT_EQ(notices, std::vector<String>{"Error|\"12a\" is not a valid integer value"});
  // The refused value leaves the field at its old 5, while the edit keeps "12a" and the focus so
  // that the user can correct it.
  EXPECT_EQ(Tables.Items.FieldByName("Cantidad")->GetAsInteger(), 5);
  EXPECT_EQ(Form->Count->GetText(), "12a");
  EXPECT_TRUE(Form->Count->Focused());
  // The control the focus was on its way to is left as it was: neither entered nor highlighted.
  EXPECT_EQ(Form->Plain->GetColor(), TColor(clWindow));
  EXPECT_EQ(Form->Count->GetColor(), TColor(0xFFFFE0));
  EXPECT_EQ(Form->GetActiveControl(), Form->Count);
  // Empty text isn't a bad number: it clears the field to null and lets the focus go.
  Form->Count->SetText("");
  Focus(Form->Plain);
  EXPECT_TRUE(Tables.Items.FieldByName("Cantidad")->IsNull());
  Focus(Form->Count);
  Form->Count->SetText("42");
  Focus(Form->Price);
  EXPECT_EQ(Tables.Items.FieldByName("Cantidad")->GetAsInteger(), 42);
  Form->Price->SetText("1.2.3");
  Focus(Form->Plain);
  EXPECT_EQ(notices.back(), "Error|\"1.2.3\" is not a valid floating point value");
  EXPECT_TRUE(Form->Price->Focused());
  // TDecimalComma isn't used in this test, so the numbers are written with a point.
  Form->Price->SetText("4.5");
  Focus(Form->Plain);
  Tables.Items.Post();
  Tables.Items.First();
  EXPECT_EQ(Tables.Items.FieldByName("Cantidad")->GetAsInteger(), 42);
  EXPECT_EQ(Tables.Items.FieldByName("Precio")->GetAsFloat(), 4.5);
}

TEST_F(DataEntryControls, ClosedDatasetIsReported) {
  std::vector<String> notices;
  Driver.AnswerModals({KeepNotice(notices)});
  // The attachment needs the field, which a closed dataset can't give. The call reports that in a
  // notice and leaves the edit untouched, with tag 0 and no key handler.
  Tables.Items.Close();
  AttachNumericValidator(Form->Count, false, false);
  // The space after \xE1 matters: a hex escape takes in every hex digit that follows it, so a
  // letter from a to f directly behind would become part of the character.
  EXPECT_EQ(notices, std::vector<String>{"Error|La base de datos del campo edCantidad est\xE1 cerrada.\rNo se puede "
                                         "asignar control de errores al campo"});
  EXPECT_EQ(Form->Count->GetTag(), 0);
  EXPECT_FALSE(Form->Count->OnKeyPress);
}

TEST_F(DataEntryControls, HighlightFollowsTheDatasetsState) {
  // The cast holds because Precio was created as ftFloat.
  auto* price = static_cast<TFloatField*>(Tables.Items.FieldByName("Precio"));
  price->SetDisplayFormat("0.000");
  ColorDataControls(Form);
  const TColor before = Form->Price->GetColor();
  // Browsing: nothing to edit, no highlight.
  Focus(Form->Price);
  EXPECT_EQ(Form->Price->GetColor(), before);
  Focus(Form->Plain);
  // A plain edit has no dataset to ask, so it is highlighted on entry even while the table is only
  // browsed.
  EXPECT_EQ(Form->Plain->GetColor(), TColor(0xFFFFE0));
  Tables.Items.Edit();
  Focus(Form->Price);
  EXPECT_EQ(Form->Plain->GetColor(), before);
  EXPECT_EQ(Form->Price->GetColor(), TColor(0xFFFFE0));
  // The plain number is edited; the display format comes back on leaving.
  EXPECT_EQ(price->GetDisplayFormat(), "");
  Focus(Form->Combo);
  EXPECT_EQ(price->GetDisplayFormat(), "0.000");
  EXPECT_EQ(Form->Price->GetColor(), before);
  EXPECT_EQ(Form->Combo->GetColor(), TColor(0xFFFFE0));
  // The lookup and the memo are bound to the dataset now in edit state, and the masked edit to
  // none, so all three light up.
  Focus(Form->Profile);
  EXPECT_EQ(Form->Profile->GetColor(), TColor(0xFFFFE0));
  Focus(Form->Notes);
  EXPECT_EQ(Form->Notes->GetColor(), TColor(0xFFFFE0));
  Focus(Form->Masked);
  EXPECT_EQ(Form->Masked->GetColor(), TColor(0xFFFFE0));
  Tables.Items.Cancel();
}

// A form closed while one of its controls is highlighted: the shared helper keeps no hold on the
// freed control, which a control of a later form could be taken for.
TEST_F(DataEntryControls, AFreedHighlightedControlIsForgotten) {
  ColorDataControls(Form);
  // Two moves in a row, so that the helper has already handed the highlight from one control to
  // another before the form goes.
  Focus(Form->Masked);
  Focus(Form->Plain);
  ASSERT_EQ(ClaseAux().Highlighted(), Form->Plain);
  // Also clears the guard's pointer, so the guard doesn't free the form a second time.
  FreeAndNil(Guard.Form);
  Application->ProcessMessages();
  EXPECT_EQ(ClaseAux().Highlighted(), nullptr);
}

TEST_F(DataEntryControls, EditableAndReadOnlyStatesAndColours) {
  // Mode 0 is applied from the form down and reaches the controls inside the panel. Edits turn
  // read-only, flat and grey and leave the tab order; the two list controls are disabled instead.
  SetContainerEditable(Form, 0, true);
  for (TCustomEdit* edit : std::vector<TCustomEdit*>{Form->Plain, Form->Masked, Form->Name, Form->Notes}) {
    EXPECT_TRUE(edit->GetReadOnly()) << edit->GetName();
    EXPECT_FALSE(edit->GetCtl3D()) << edit->GetName();
    EXPECT_EQ(edit->GetColor(), TColor(0xEEEEEE)) << edit->GetName();
    EXPECT_FALSE(edit->GetTabStop()) << edit->GetName();
  }
  for (TWinControl* list : std::vector<TWinControl*>{Form->Combo, Form->Profile}) {
    EXPECT_FALSE(list->GetEnabled()) << list->GetName();
    EXPECT_EQ(list->GetColor(), TColor(0xEEEEEE)) << list->GetName();
  }
  // A read-only data-aware edit doesn't start editing when typed into.
  TypeInto(Form->Name, "Z");
  EXPECT_EQ(Tables.Items.GetState(), dsBrowse);
  EXPECT_EQ(Form->Name->GetText(), "Ana");
  TConsoleDriver::SaveScreenshot(Form, "data-entry-read-only");

  // Mode 1 has to undo each property that mode 0 changed, on the same controls.
  SetContainerEditable(Form, 1, true);
  for (TCustomEdit* edit : std::vector<TCustomEdit*>{Form->Plain, Form->Masked, Form->Name, Form->Notes}) {
    EXPECT_FALSE(edit->GetReadOnly()) << edit->GetName();
    EXPECT_TRUE(edit->GetCtl3D()) << edit->GetName();
    EXPECT_EQ(edit->GetColor(), TColor(0xFFFFFF)) << edit->GetName();
    EXPECT_TRUE(edit->GetTabStop()) << edit->GetName();
  }
  EXPECT_TRUE(Form->Combo->GetEnabled());
  EXPECT_TRUE(Form->Profile->GetEnabled());
  // Mode 2 disables the combo too. With the last argument false the colours are left alone, so the
  // white from the pass before is still there.
  SetControlEditable(Form->Combo, 2, false);
  EXPECT_FALSE(Form->Combo->GetEnabled());
  EXPECT_EQ(Form->Combo->GetColor(), TColor(0xFFFFFF));
  Tables.Items.Edit();
  TConsoleDriver::SaveScreenshot(Form, "data-entry-editable");
  Tables.Items.Cancel();

  SetContainerEditColor(Form, 2);
  for (TWinControl* c : std::vector<TWinControl*>{Form->Plain, Form->Combo, Form->Profile, Form->Grid, Form->Name})
    EXPECT_EQ(c->GetColor(), SchemeColor(2)) << c->GetName();
  // The scheme colour goes to edits, lists and the grid, while the check box keeps its own.
  EXPECT_NE(Form->Active->GetColor(), SchemeColor(2));
}

TEST_F(DataEntryControls, DataAwareControlsShowAndPostTheCurrentRecord) {
  EXPECT_EQ(Form->Name->GetText(), "Ana");
  EXPECT_EQ(Form->Notes->GetText(), "uno");
  EXPECT_TRUE(Form->Active->GetChecked());
  EXPECT_EQ(Form->Profile->GetDisplayText(), "Basico");
  EXPECT_EQ(Form->Profile->GetListCount(), 3);
  // "10" is padded to "10 " and each single digit to three places, which gives the mask's full 15
  // characters.
  EXPECT_EQ(Form->Ip->GetEditText(), "10 .0  .0  .1  ");
  Tables.Items.Next();
  EXPECT_EQ(Form->Name->GetText(), "Luis");
  EXPECT_FALSE(Form->Active->GetChecked());
  EXPECT_EQ(Form->Profile->GetDisplayText(), "Completo");

  // Typing starts editing; a post writes every control's value.
  Form->Name->SetSelStart(4);
  TypeInto(Form->Name, "ito");
  EXPECT_EQ(Tables.Items.GetState(), dsEdit);
  // The second record has Activo false, so one click makes it true.
  SendMessageA(Form->Active->GetHandle(), BM_CLICK, 0, 0);
  Form->Notes->SetFocus();
  Form->Notes->SetSelStart(3);
  TypeInto(Form->Notes, " mas");
  // CB_SETCURSEL moves the selection without telling the parent, so the CBN_SELCHANGE that a
  // user's choice would cause is sent by hand to the panel, the control's parent. Index 2 is the
  // third profile, with id 3.
  SendMessageA(Form->Profile->GetHandle(), CB_SETCURSEL, 2, 0);
  SendMessageA(Form->Panel->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Form->Profile->GetHandle()));
  // A full group moves on by itself; a point closes a group early.
  Form->Ip->SetSelStart(0);
  // "192" and "168" fill two groups and the caret goes on by itself. The point after "0" ends the
  // third group at one digit, and "7" lands in the fourth.
  TypeInto(Form->Ip, "1921680.7");
  // No focus change follows the typing into Ip, so the post itself has to fetch the text still
  // waiting in the control.
  Tables.Items.Post();
  EXPECT_EQ(Tables.Items.GetState(), dsBrowse);
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), "Luisito");
  EXPECT_TRUE(Tables.Items.FieldByName("Activo")->GetAsBoolean());
  EXPECT_EQ(Tables.Items.FieldByName("Notas")->GetAsString(), "dos mas");
  EXPECT_EQ(Tables.Items.FieldByName("Perfil")->GetAsInteger(), 3);
  // The points and the blank places inside the address are stored with it; the blanks at the end
  // are not.
  EXPECT_EQ(Tables.Items.FieldByName("Ip")->GetAsString(), "192.168.0  .7");
  EXPECT_EQ(Form->Profile->GetDisplayText(), "Invitado");

  // The lookup list drops down and closes with its choice.
  Form->Profile->DropDown();
  EXPECT_TRUE(Form->Profile->GetListVisible());
  Form->Profile->CloseUp(false);
  EXPECT_FALSE(Form->Profile->GetListVisible());
}

TEST_F(DataEntryControls, FolderChoiceGoesIntoTheFieldOfADataAwareEdit) {
  String chosen;
  Driver.AnswerModals({[&](TCustomForm* F) -> TModalResult {
    auto* dialog = dynamic_cast<TuiShellBrowserDlg*>(F);
    if (!dialog) return mrAbort;
    dialog->uiStv->SelectPath("C:\\windows");
    // Read back from the tree, so the checks compare with the path as the dialog spells it and not
    // with the text passed in.
    chosen = dialog->uiStv->GetSelectedPath();
    return mrOk;
  }});
  ASSERT_TRUE(SelectFolder("Folder", "C:\\", Form->Name));
  ASSERT_FALSE(chosen.empty());
  // The choice starts an edit and fills the field but doesn't post, so the Cancel below restores
  // the name.
  EXPECT_EQ(Tables.Items.GetState(), dsEdit);
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), chosen);
  EXPECT_EQ(Form->Name->GetText(), chosen);
  Tables.Items.Cancel();
}

TEST_F(DataEntryControls, LookupBoxWithoutDataFieldMovesItsList) {
  auto* search = new TDBLookupComboBox(Form);
  search->SetName("luBuscar");
  search->SetParent(Form->Panel);
  search->SetBounds(272, 72, 124, 21);
  // The list comes from the items themselves and no data field is set. A choice therefore has
  // nothing to write and moves the items dataset to the chosen row.
  search->SetListSource(Form->Source);
  search->SetListField("Nombre");
  search->SetKeyField("Nombre");
  EXPECT_EQ(search->GetListCount(), 3);
  EXPECT_EQ(search->GetListText(2), "Marta");
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), "Ana");
  Integer clicks = 0;
  search->OnClick = [&](TObject*) { ++clicks; };
  search->SetFocus();
  SendMessageA(search->GetHandle(), CB_SETCURSEL, 2, 0);
  SendMessageA(Form->Panel->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(search->GetHandle()));
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), "Marta");
  EXPECT_EQ(clicks, 1);
  // No key: no row is chosen, the dataset stays.
  search->SetKeyValue(TVariant(-1));
  EXPECT_EQ(search->GetDisplayText(), "");
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), "Marta");
}

TEST_F(DataEntryControls, GridKeepsItsColumnsAndDrawsTheSelectionOnTeal) {
  // No columns were defined, so the grid makes one for each of the table's seven fields.
  ASSERT_EQ(Form->Grid->GetColumnCount(), 7);
  EXPECT_TRUE(Form->Grid->OnColumnMoved);
  // Dragging a title to another place puts it back.
  const TRect from = Form->Grid->CellRect(0, -1), to = Form->Grid->CellRect(2, -1);
  // Row -1 is the title row. The drop place is read from the button-up position, so no mouse moves
  // are sent between; the 3 pixels keep both points inside their cells.
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.Left + 3, from.Top + 3));
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(to.Left + 3, to.Top + 3));
  EXPECT_EQ(Form->Grid->GetColumn(0)->GetFieldName(), "Nombre");
  EXPECT_EQ(Form->Grid->GetColumn(2)->GetFieldName(), "Precio");
  // Without the shared handler the same drag moves it.
  Form->Grid->OnColumnMoved = nullptr;
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.Left + 3, from.Top + 3));
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(to.Left + 3, to.Top + 3));
  EXPECT_EQ(Form->Grid->GetColumn(2)->GetFieldName(), "Nombre");
  // Undoes the move that the second drag made, so the rest of the test works on the original
  // column order.
  Form->Grid->MoveColumn(2, 0);

  // A double click on the third row moves there and is reported.
  Integer doubles = 0;
  Form->Grid->OnDblClick = [&](TObject*) { ++doubles; };
  const TRect third = Form->Grid->CellRect(1, 2);
  // The same four messages Windows sends for a double click: down, up, double click, up. The first
  // press already selects the row, and OnDblClick must still run only once.
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(third.Left + 3, third.Top + 3));
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(third.Left + 3, third.Top + 3));
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(third.Left + 3, third.Top + 3));
  SendMessageA(Form->Grid->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(third.Left + 3, third.Top + 3));
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(Tables.Items.FieldByName("Nombre")->GetAsString(), "Marta");

  // Unfocused, the selected row is teal; focused, the system's highlight.
  Focus(Form->Plain);
  TPaintSurface surface(Form->Grid->GetWidth(), Form->Grid->GetHeight());
  Form->Grid->PaintTo(surface.DC(), 0, 0);
  const TRect cell = Form->Grid->CellRect(1, 2);
  // The corner pixel lies clear of the cell's text. TColor keeps blue in the high byte, so
  // 0x808000 is half blue and half green without red.
  EXPECT_PIXEL(surface, cell.Right - 2, cell.Bottom - 2, TColor(0x808000));
  const TRect other = Form->Grid->CellRect(1, 0);
  // The grid's colour may be a system colour index, which ColorToRGB turns into the real value a
  // pixel can be compared with.
  EXPECT_EQ(surface.Pixel(other.Right - 2, other.Bottom - 2), ColorToRGB(Form->Grid->GetColor()));
  Focus(Form->Grid);
  Form->Grid->PaintTo(surface.DC(), 0, 0);
  EXPECT_EQ(surface.Pixel(cell.Right - 2, cell.Bottom - 2), ColorToRGB(clHighlight));
}

TEST_F(DataEntryControls, NavigatorMovesThroughTheRecords) {
  std::vector<TNavigateBtn> before;
  // Records the button of each action, so the end of the test can check that each click was
  // reported once and in order.
  Form->Navigator->BeforeAction = [&](TObject*, TNavigateBtn Button) { before.push_back(Button); };
  const String hints[] = {"First record", "Previous record", "Next record", "Last record"};
  // Relies on the first four values of TNavigateBtn being first, prior, next and last, in the
  // order of the hints.
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(Form->Navigator->GetButton(TNavigateBtn(i))->GetHint(), hints[i]);
  // The table starts on its first record, where there is nothing to go back to. On the last one
  // the same holds for Next.
  EXPECT_FALSE(Form->Navigator->GetButton(nbFirst)->GetEnabled());
  auto press = [&](TNavigateBtn b) { SendMessageA(Form->Navigator->GetButton(b)->GetHandle(), BM_CLICK, 0, 0); };
  press(nbNext);
  EXPECT_EQ(Form->Name->GetText(), "Luis");
  press(nbLast);
  EXPECT_EQ(Form->Name->GetText(), "Marta");
  EXPECT_FALSE(Form->Navigator->GetButton(nbNext)->GetEnabled());
  EXPECT_TRUE(Form->Navigator->GetButton(nbFirst)->GetEnabled());
  press(nbPrior);
  EXPECT_EQ(Form->Name->GetText(), "Luis");
  press(nbFirst);
  EXPECT_EQ(Form->Name->GetText(), "Ana");
  EXPECT_EQ(before, (std::vector<TNavigateBtn>{nbNext, nbLast, nbPrior, nbFirst}));
}

TEST_F(DataEntryControls, ToolBarGradientOnARealBar) {
  // A border is set first so that its removal by the attachment can be seen.
  Form->Bar->SetBorderWidth(3);
  AttachToolBarGradient(Form->Bar, true);
  EXPECT_EQ(Form->Bar->GetBorderWidth(), 0);
  EXPECT_TRUE(Form->Bar->GetWrapable());
  const TColor from = TColor(0xF4F4F4), to = DarkenColor(from, 20);
  // The colour of band i of n, worked out for each channel apart. With a channel going from 244 to
  // 224 over 20 bands, band 5 is 244 - 5 = 239. Because i ends at n - 1, the last band stops one
  // step short of the end colour.
  auto expected = [&](Integer i, Integer n) {
    Integer rgb = 0;
    for (Integer shift : {0, 8, 16}) {
      const Integer f = (Integer(from) >> shift) & 0xFF, t = (Integer(to) >> shift) & 0xFF;
      // The product is taken as a double and rounded; integer division would cut the fraction off
      // and put some bands one level out.
      rgb |= (f + Integer(std::nearbyint(double(i) * (t - f) / n))) << shift;
    }
    return TColor(rgb);
  };
  // Top to bottom, one band per pixel, checked right of the buttons.
  TPaintSurface surface(Form->Bar->GetWidth(), Form->Bar->GetHeight());
  Form->Bar->PaintTo(surface.DC(), 0, 0);
  const Integer h = Form->Bar->GetClientHeight();
  const Integer x = Form->Bar->GetClientWidth() - 3;
  for (Integer y = 0; y < h; ++y) EXPECT_PIXEL(surface, x, y, expected(y, h)) << "row " << y;
  // Aligned left: left to right.
  Form->Bar->SetAlign(alLeft);
  // The handler isn't attached again: it takes its direction from the bar's alignment when it
  // paints. The bar's size has changed, so a new surface is made for it.
  Form->Bar->SetWidth(60);
  TPaintSurface side(Form->Bar->GetWidth(), Form->Bar->GetHeight());
  Form->Bar->PaintTo(side.DC(), 0, 0);
  const Integer w = Form->Bar->GetClientWidth();
  for (Integer i = 0; i < w; ++i)
    EXPECT_PIXEL(side, i, Form->Bar->GetClientHeight() - 3, expected(i, w)) << "column " << i;

  // A bar that paints itself keeps its handler; with warn it says so.
  std::vector<String> notices;
  // One answer only, since just the call with warn set may open a notice.
  Driver.AnswerModals({KeepNotice(notices)});
  Integer own = 0;
  Form->Bar->OnCustomDraw = [&own](TToolBar*, const TRect&, bool&) { ++own; };
  AttachToolBarGradient(Form->Bar, false);
  EXPECT_TRUE(notices.empty());
  AttachToolBarGradient(Form->Bar, true);
  EXPECT_EQ(notices, std::vector<String>{"Warning|Error: ToolBar1.OnCustomDraw ya est\xE1 asignado"});
  Form->Bar->PaintTo(side.DC(), 0, 0);
  // At least once, as the bar may also paint itself on its own between these calls.
  EXPECT_GE(own, 1);
}

TEST(DataEntryForm, BaseFormStepsForTheNewControls) {
  TLocalTables tables;
  console_test::TMemLanguageTable language;
  // Each row gives form class, control, property and text. The Items text is split at its line
  // break into two entries.
  language.Rows = {{"TFormDatos", "CbLista", "Items", String("uno\r\ndos")},
                   {"TFormDatos", "CbLista", "Hint", String("Lista")},
                   {"TFormDatos", "BtnNuevo", "Caption", String("Nuevo registro de la tabla")},
                   {"TFormDatos", "BtnNuevo", "Hint", String("Crea un registro")}};
  TLanguageTable* saved = LanguageTable;
  LanguageTable = &language;
  const bool savedSwitch = FontSwitch;
  FontSwitch = true;
  // Declared before the guard and after the language table, so on leaving the form is freed first,
  // then the globals are put back, and only then does the table they pointed to go.
  TScopeExit restore([&] {
    LanguageTable = saved;
    FontSwitch = savedSwitch;
  });
  TConsoleDriver driver;
  TFormGuard guard{NewForm<TFormDatos>(nullptr, &tables.Items, &tables.Profiles)};
  TFormDatos* form = guard.Form;
  // The form hasn't been shown yet: the translated texts are already in place after NewForm.
  EXPECT_EQ(form->Combo->GetItems()->GetCount(), 2);
  EXPECT_EQ(form->Combo->GetHint(), "Lista");
  EXPECT_EQ(form->Add->GetHint(), "Crea un registro");
  EXPECT_TRUE(form->Grid->OnColumnMoved);
  // The column handler is set when the form is made, the drawing handler only when it is shown, as
  // the check after Show confirms.
  EXPECT_FALSE(form->Grid->OnDrawColumnCell);
  form->Show();
  Application->ProcessMessages();
  // The drop-down button was measured again with its translated caption.
  HDC dc = GetDC(form->Bar->GetHandle());
  // Text is measured with the font selected into the device context, so the bar's own font goes in
  // first. The old one is put back before the context is released.
  HGDIOBJ old = SelectObject(dc, form->Bar->GetFont()->GetHandle());
  SIZE text{};
  GetTextExtentPoint32A(dc, form->Add->GetCaption().c_str(), Integer(form->Add->GetCaption().size()), &text);
  SelectObject(dc, old);
  ReleaseDC(form->Bar->GetHandle(), dc);
  // Strictly wider than the text alone, because a drop-down button also needs room for its arrow
  // and margins.
  EXPECT_GT(form->Add->GetWidth(), text.cx);

  for (TControl* c : std::vector<TControl*>{form->Combo, form->Profile, form->Masked, form->Name}) {
    EXPECT_EQ(c->GetFont()->GetName(), "Arial") << c->GetName();
    EXPECT_EQ(c->GetFont()->GetSize(), 8) << c->GetName();
    EXPECT_TRUE(c->GetFont()->GetStyle().Contains(fsBold)) << c->GetName();
  }
  // Unlike the entry controls above, the grid's rows and titles must not become bold.
  for (TFont* f : {form->Grid->GetFont(), form->Grid->GetTitleFont()}) {
    EXPECT_EQ(f->GetName(), "Arial");
    EXPECT_EQ(f->GetSize(), 8);
    EXPECT_FALSE(f->GetStyle().Contains(fsBold));
  }
  EXPECT_EQ(form->Grid->GetColor(), TColor(0xEAE8E8));
  EXPECT_TRUE(form->Grid->OnDrawColumnCell);
  EXPECT_TRUE(form->Bar->GetWrapable());
  EXPECT_EQ(form->Navigator->GetHints()->GetCount(), 4);
  EXPECT_EQ(form->Navigator->GetButton(nbPrior)->GetHint(), "Previous record");
}

// The same controls over the product's users table, served by the server program.
TEST(DataEntryRemote, ControlsOverARemoteTable) {
  WSADATA wsa;
  // Winsock has to be started in a process before any of its calls can work.
  WSAStartup(MAKEWORD(2, 2), &wsa);
  TestFolder folder;
  const uint16_t dataPort = console_test::FreePort();
  // The kit goes first, because the server program is copied into its DbServer folder and is
  // started from there.
  MakeConsoleKit(folder.Path(), TConsoleKitOptions{"Admin", dataPort, console_test::FreePort()});
  ASSERT_TRUE(CopyFileA(JoinPath(GetExeFolder(), "..\\rirada\\Rirada.exe").c_str(),
                        (folder / "DbServer\\Rirada.exe").c_str(), FALSE));
  OsProcess server;
  ASSERT_TRUE(server.Start(folder / "DbServer\\Rirada.exe", {}));
  // Stops the server however the test ends, including through a failed ASSERT.
  TScopeExit end([&] { server.Kill(); });
  // The parts find each other by name: the database names this session, and each table names both
  // the session and the database. The strings have to match exactly.
  TZDBSession session(nullptr);
  session.SetSessionName("SesionDatosPrueba");
  session.SetSessionType(stRemote);
  session.SetRemoteAddress("127.0.0.1");
  session.SetRemotePort(dataPort);
  session.SetRemoteUser(DefaultAdminUser);
  session.SetRemotePassword(FirstRunPassword);
  TZDBDatabase database(nullptr);
  database.SetDatabaseName("DBPrueba");
  database.SetSessionName("SesionDatosPrueba");
  database.SetRemoteDatabase(RemoteDatabaseName);
  TZDBTable users(nullptr), profiles(nullptr);
  for (TZDBTable* t : {&users, &profiles}) {
    t->SetSessionName("SesionDatosPrueba");
    t->SetDatabaseName("DBPrueba");
  }
  users.SetTableName("BdRedUsuarios");
  profiles.SetTableName("BdRedPrivilegios");
  // The server may still be starting.
  for (Integer tries = 0; !session.GetActive(); ++tries) {
    try {
      session.Open();
    } catch (const std::exception&) {
      ASSERT_LT(tries, 600) << "the server does not answer";
      Sleep(100);
    }
  }
  users.Open();
  profiles.Open();
  // Closes from the inside out: tables, database, session. Declared after the server's scope exit,
  // it runs before it, so the server is still there to take the closing.
  TScopeExit close([&] {
    users.Close();
    profiles.Close();
    database.Close();
    session.Close();
  });
  // The id is left open here and later read from the record's IdRegistro, so the test assumes no
  // particular number.
  profiles.AppendRecord({TVariant(), TVariant("Operador")});
  users.AppendRecord({TVariant(), TVariant("Pepe"), TVariant("clave"), TVariant("Pepe Ruiz")});
  users.First();

  TConsoleDriver driver;
  TFormGuard guard{NewForm<TFormDatos>(nullptr, &users, &profiles)};
  TFormDatos* form = guard.Form;
  // The constructor has bound the controls to the local table's field names, so each gets a field
  // of this table before the form is shown. Count and Profile share pPrivilegios.
  form->Name->SetDataField("sUsuario");
  form->Count->SetDataField("pPrivilegios");
  form->Price->SetDataField("sNombreCompleto");
  form->Ip->SetDataField("sIpConexion");
  users.FieldByName("sIpConexion")->SetEditMask(kAddressMask);
  form->Active->SetDataField("fAdmin");
  form->Notes->SetDataField("mNotas");
  form->Profile->SetDataField("pPrivilegios");
  form->Profile->SetKeyField("IdRegistro");
  form->Profile->SetListField("sPerfil");
  form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(form->Name->GetText(), "Admin");
  EXPECT_TRUE(form->Active->GetChecked());
  EXPECT_EQ(form->Profile->GetListCount(), 5) << "the kit's four standard profiles and this one";
  SendMessageA(form->Navigator->GetButton(nbNext)->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->Name->GetText(), "Pepe");
  EXPECT_FALSE(form->Active->GetChecked());

  AttachNumericValidator(form->Count, false, false);
  ColorDataControls(form);
  // Mode 1 paints the edits white, so it has to come before the focus moves to Ip, whose highlight
  // is checked below.
  SetContainerEditable(form->Panel, 1, true);
  users.Edit();
  form->Ip->SetFocus();
  form->Ip->SetSelStart(0);
  TypeInto(form->Ip, "10.1.2.3");
  EXPECT_EQ(form->Ip->GetColor(), TColor(0xFFFFE0));
  // The row is looked up by its exact text, with -1 to search the list from the top, so the test
  // doesn't depend on the order of the five profiles.
  SendMessageA(form->Profile->GetHandle(), CB_SETCURSEL,
               SendMessageA(form->Profile->GetHandle(), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Operador")), 0);
  SendMessageA(form->Panel->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(form->Profile->GetHandle()));
  SendMessageA(form->Active->GetHandle(), BM_CLICK, 0, 0);
  users.Post();
  // Reads the records again from the server, so the checks below see what was stored there and not
  // the local copy.
  users.Refresh();
  EXPECT_EQ(users.FieldByName("sUsuario")->GetAsString(), "Pepe");
  EXPECT_EQ(users.FieldByName("sIpConexion")->GetAsString(), "10 .1  .2  .3");
  // The expected id comes from the current record of profiles, which is the one added above.
  EXPECT_EQ(users.FieldByName("pPrivilegios")->GetAsInteger(), profiles.FieldByName("IdRegistro")->GetAsInteger());
  EXPECT_TRUE(users.FieldByName("fAdmin")->GetAsBoolean());
  SendMessageA(form->Navigator->GetButton(nbFirst)->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->Name->GetText(), "Admin");
  SetContainerEditable(form->Panel, 0, true);
  TConsoleDriver::SaveScreenshot(form, "data-entry-remote");
}

}  // namespace
