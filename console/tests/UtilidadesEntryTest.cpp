// The shared data-entry handlers on plain edits and panels: the numeric key filter, the focus
// highlight, editable and read-only states, header panels, the record confirmations and the
// tool bar gradient's bands.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "console/Avisos.h"
#include "console/FormBase.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "Memo.h"
#include "engine/components/ZDBTable.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeExit.h"

using console_test::TConsoleDriver;

namespace {

// Switches the process to a decimal comma for one scope. The member initializer reads the old
// separator before the constructor body overwrites it, and the destructor puts it back so that
// later tests are not affected.
struct TDecimalComma {
  char saved = FormatSettings().DecimalSeparator;
  TDecimalComma() { FormatSettings().DecimalSeparator = ','; }
  ~TDecimalComma() { FormatSettings().DecimalSeparator = saved; }
};

TEST(UtilidadesEntry, NumericKeyFilter) {
  TDecimalComma comma;
  struct TCase {
    const char* Text;
    Integer Position;
    intptr_t Tag;
    char Key;
    char Typed;
  };
  // A typed 0 means the key is refused. With tag 1 a dot turns into the current separator, and a
  // second separator is refused. With tag 11 a sign is taken only at position 0, and nothing may
  // go in front of an existing sign: '5' at 0 in "-12" is refused, '4' at 3 is accepted. Control
  // characters pass through.
  const TCase cases[] = {
      {"3", 1, 1, '.', ','},   {"3", 1, 1, ',', ','},    {"3,5", 3, 1, ',', 0},  {"3,5", 3, 1, '.', 0},
      {"3", 1, 0, '.', 0},     {"", 0, 1, '-', 0},       {"", 0, 0, '7', '7'},   {"", 0, 0, 'a', 0},
      {"", 0, 11, '-', '-'},   {"-12", 0, 11, '5', 0},   {"-12", 3, 11, '+', 0}, {"12", 1, 11, '-', 0},
      {"-12", 0, 11, '.', 0},  {"-12", 3, 11, '.', ','}, {"", 0, 0, '\b', '\b'}, {"", 0, 0, '\x03', '\x03'},
      {"-12", 3, 11, '4', '4'}};
  for (const TCase& c : cases)
    EXPECT_EQ(FilterNumericKey(c.Text, c.Position, c.Tag, c.Key), c.Typed)
        << c.Text << " at " << c.Position << " tag " << c.Tag << " key " << c.Key;
  // The first argument adds 1 for decimals and the second adds 10 for a sign, so both together
  // give 11. The filter reads its rules back from this number.
  EXPECT_EQ(NumericTag(true, true), 11);
  EXPECT_EQ(NumericTag(false, true), 10);
  EXPECT_EQ(NumericTag(true, false), 1);
}

// The edits and the memo sit on an inner panel, so a call that is given the form has to go down a
// level to reach them. The form owns each control, which is why the panel needs no field of its
// own.
class TFormEntry : public tFormBase {
 public:
  explicit TFormEntry(TComponent* AOwner) : tFormBase(AOwner) {
    SetName("FormEntry");
    SetBounds(30, 30, 300, 200);
    Header = new TPanel(this);
    Header->SetParent(this);
    Header->SetAlign(alTop);
    auto* panel = new TPanel(this);
    panel->SetParent(this);
    panel->SetAlign(alClient);
    Amount = new TEdit(this);
    Amount->SetName("EdtImporte");
    Amount->SetParent(panel);
    Other = new TEdit(this);
    Other->SetName("EdtOtro");
    Other->SetParent(panel);
    Other->SetTop(40);
    Notes = new TMemo(this);
    Notes->SetName("MemNotas");
    Notes->SetParent(panel);
    Notes->SetTop(70);
  }
  TPanel* Header;
  TEdit* Amount;
  TEdit* Other;
  TMemo* Notes;
};

// The steps build on each other: focus, colours and read-only state carry over from one block to
// the next, so reordering them changes what the later checks see.
TEST(UtilidadesEntry, NumericEditsHighlightAndEditableStates) {
  TDecimalComma comma;
  TConsoleDriver driver;
  auto* form = NewForm<TFormEntry>(nullptr);
  // Declared after the driver and the comma guard, so the form is freed while both still exist.
  TScopeExit free([form] { FreeObject(form); });
  form->Show();

  AttachNumericValidator(form->Amount, true, false);
  EXPECT_EQ(form->Amount->GetTag(), 1);
  // '3' is taken, '.' becomes ',', '5' is taken, then the second separator, the sign and the
  // letter are dropped, leaving "3,5".
  TConsoleDriver::TypeKeys(form->Amount, "3.5,-x");
  EXPECT_EQ(form->Amount->GetText(), "3,5");
  Integer own = 0;
  // This handler is set before the validator is attached and has to survive it. The 'a' reaches it
  // once and stays in the text, so the numeric filter does not act on this edit although the tag
  // is set.
  form->Other->OnKeyPress = [&](TObject*, char&) { ++own; };
  AttachNumericValidator(form->Other, false, true);
  EXPECT_EQ(form->Other->GetTag(), 10);
  TConsoleDriver::TypeKeys(form->Other, "a");
  EXPECT_EQ(own, 1);
  EXPECT_EQ(form->Other->GetText(), "a");

  // Read before any highlighting. The same value is later expected from the other edit and the
  // memo, so the three must start with one colour.
  const TColor before = form->Amount->GetColor();
  ColorDataControls(form);
  form->Amount->SetFocus();
  // TColor keeps blue in the high byte, so this is a pale cyan, not a pale yellow.
  EXPECT_EQ(form->Amount->GetColor(), TColor(0xFFFFE0));
  form->Other->SetFocus();
  EXPECT_EQ(form->Amount->GetColor(), before);
  EXPECT_EQ(form->Other->GetColor(), TColor(0xFFFFE0));
  form->Notes->SetFocus();
  EXPECT_EQ(form->Other->GetColor(), before);
  EXPECT_EQ(form->Notes->GetColor(), TColor(0xFFFFE0));
  form->Amount->SetFocus();
  EXPECT_EQ(form->Notes->GetColor(), before);

  // State 0 makes the controls read-only and 1 makes them editable again. The last argument
  // decides whether Ctl3D follows the state: with true it goes off and on, with false it stays as
  // it was, as the later calls show.
  SetContainerEditable(form, 0, true);
  EXPECT_TRUE(form->Amount->GetReadOnly());
  EXPECT_FALSE(form->Amount->GetCtl3D());
  EXPECT_EQ(form->Notes->GetColor(), TColor(0xEEEEEE));
  EXPECT_TRUE(form->Notes->GetReadOnly());
  EXPECT_EQ(form->Other->GetColor(), TColor(0xEEEEEE));
  EXPECT_FALSE(form->Other->GetTabStop());
  // A read-only edit is not highlighted.
  form->Other->SetFocus();
  EXPECT_EQ(form->Other->GetColor(), TColor(0xEEEEEE));
  SetContainerEditable(form, 1, true);
  EXPECT_FALSE(form->Amount->GetReadOnly());
  EXPECT_TRUE(form->Amount->GetCtl3D());
  SetContainerEditable(form, 0, false);
  EXPECT_TRUE(form->Amount->GetCtl3D());
  SetContainerEditable(form, 1, false);
  EXPECT_EQ(form->Amount->GetColor(), TColor(0xFFFFFF));
  EXPECT_TRUE(form->Amount->GetTabStop());
  // The number is an index that SchemeColor resolves, not a colour value.
  SetContainerEditColor(form, 2);
  EXPECT_EQ(form->Amount->GetColor(), SchemeColor(2));

  StylePanelHeader(form->Header, 0);
  EXPECT_EQ(form->Header->GetColor(), TColor(0xFFE3FF));
  EXPECT_EQ(form->Header->GetFont()->GetColor(), TColor(0x800000));
  StylePanelHeader(form->Header, 1);
  EXPECT_EQ(form->Header->GetColor(), TColor(0xFFFFFF));
  EXPECT_EQ(form->Header->GetFont()->GetColor(), TColor(0x000080));
  EXPECT_TRUE(form->Header->GetFont()->GetStyle().Contains(fsBold));
}

TEST(UtilidadesEntry, RecordConfirmations) {
  TConsoleDriver driver;
  String caption, text;
  // Presses Enter in the notice instead of choosing a button, so the results below show what the
  // default answer is. Returning mrNone leaves the outcome to the dialog itself, and any other
  // form is aborted.
  auto enter = [&](TCustomForm* f) -> TModalResult {
    auto* d = dynamic_cast<TFormAvisos*>(f);
    if (!d) return mrAbort;
    caption = d->GetCaption();
    text = d->LblMensaje->GetCaption();
    d->Perform(CM_DIALOGKEY, VK_RETURN, 0);
    return mrNone;
  };
  // One answer for each of the three confirmations below, which all come back false on Enter.
  driver.AnswerModals({enter, enter, enter});
  EXPECT_FALSE(ConfirmDeleteRecord("Admin"));
  EXPECT_EQ(caption, "Delete record");
  EXPECT_EQ(text, "Do you want to DELETE this record?\r\r\"Admin\"");
  // An empty record name drops the quoted line together with the two breaks before it.
  EXPECT_FALSE(ConfirmDeleteRecord(""));
  EXPECT_EQ(text, "Do you want to DELETE this record?");
  EXPECT_FALSE(ConfirmCancelChanges());
  EXPECT_EQ(caption, "Cancel modifications");
  EXPECT_EQ(text, "Do you want to CANCEL the modifications made to this record?");
}

TEST(UtilidadesEntry, ToolBarGradientBands) {
  const TColor from = TColor(0xF4F4F4);
  const TColor to = DarkenColor(from, 20);
  const Integer length = 26;
  for (Integer i = 0; i < length; ++i) {
    const TGradientBand band = ToolBarGradientBand(i, length, length, from, to);
    EXPECT_EQ(band.Start, i);
    // Bands start 1 apart but are 2 long, so each overlaps the next.
    EXPECT_EQ(band.Length, 2);
    for (Integer shift : {0, 8, 16}) {
      const Integer f = (Integer(from) >> shift) & 0xFF, t = (Integer(to) >> shift) & 0xFF;
      // Each colour channel is interpolated separately, dividing by the length and not by length -
      // 1, so the last band (25 of 26) stops just short of the end colour. Halves round to even in
      // the default rounding mode: a channel falling by 49 moves by -24.5 at i = 13, which becomes
      // -24.
      EXPECT_EQ((Integer(band.Color) >> shift) & 0xFF, f + Integer(std::nearbyint(double(i) * (t - f) / length)));
    }
  }
  EXPECT_EQ(ToolBarGradientBand(0, 26, 26, from, to).Color, from);
}

TEST(UtilidadesEntry, FieldValidatorsRefuseTextThatIsNoNumber) {
  TestFolder folder;
  TZDBTable table(nullptr);
  // Destruction runs in reverse order: the table is closed, then destroyed, and only then does the
  // folder holding its files go away.
  TScopeExit close([&table] { table.Close(); });
  table.SetDatabaseName(folder.Path() + "\\");
  table.SetTableName("amounts");
  table.GetFieldDefs()->Add(0, "Count", ftInteger);
  table.GetFieldDefs()->Add(0, "Price", ftFloat);
  table.CreateTable(0, 1, 0, false, "", "", 4096, 512, 0, "", nullptr, "", "");
  table.Open();
  // Fields can only be assigned while a record is being edited or inserted. This one is never
  // posted, and the Cancel at the end discards it.
  table.Append();
  TField* count = table.FieldByName("Count");
  TField* price = table.FieldByName("Price");
  // Known starting values, so that a refused text can be seen to leave the field untouched.
  count->SetAsInteger(5);
  price->SetAsFloat(1.5);

  TConsoleDriver driver;
  std::vector<String> notices;
  auto look = [&](TCustomForm* f) -> TModalResult {
    auto* d = dynamic_cast<TFormAvisos*>(f);
    if (!d) return mrAbort;
    notices.push_back(d->GetCaption() + "|" + d->LblMensaje->GetCaption());
    return mrOk;
  };
  driver.AnswerModals({look, look});
  ClaseAux().IntegerFieldSetText(count, "12a");
  EXPECT_EQ(count->GetAsInteger(), 5);
  // Reading the result also resets it: the refusal is reported once as false, and the next call
  // gives true.
  EXPECT_FALSE(ClaseAux().TakeLastValidation());
  EXPECT_TRUE(ClaseAux().TakeLastValidation());
  ClaseAux().FloatFieldSetText(price, "x1");
  EXPECT_EQ(price->GetAsFloat(), 1.5);
  EXPECT_EQ(notices, (std::vector<String>{"Error|\"12a\" is not a valid integer value",
                                          "Error|\"x1\" is not a valid floating point value"}));
  // Uses up the refusal left by "x1", which would otherwise be able to show up in the check after
  // the valid texts.
  ClaseAux().TakeLastValidation();

  TDecimalComma comma;
  ClaseAux().IntegerFieldSetText(count, "12");
  // With the comma in force "2,25" is read as 2.25.
  ClaseAux().FloatFieldSetText(price, "2,25");
  EXPECT_EQ(count->GetAsInteger(), 12);
  EXPECT_EQ(price->GetAsFloat(), 2.25);
  EXPECT_TRUE(ClaseAux().TakeLastValidation());
  // Empty text clears the field to null instead of storing 0.
  ClaseAux().IntegerFieldSetText(count, "");
  EXPECT_TRUE(count->IsNull());
  table.Cancel();
}

}  // namespace
