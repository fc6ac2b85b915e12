/*
 * Checks what tFormBase does to a form while it is created and shown: it puts in texts from a
 * language table, fits the size to the monitor, supplies a default help context and icon, and sets
 * fonts. The fixture puts a table held in memory into the global LanguageTable and replaces the
 * monitors with made-up ones, so results do not hang on the machine. Most of the work happens
 * inside NewForm, which is why rows and monitors have to be set before it; message boxes and modal
 * dialogs go to the driver.
 */
#include "console/FormBase.h"
#include "console/ImagenesAcciones.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "console/tests/ConsoleDriver.h"
#include "console/tests/MemLanguageTable.h"
#include "Application.h"
#include "Edit.h"
#include "Label.h"
#include "Menus.h"
#include "TestSeams.h"
#include "platform/rtl/Fields.h"

using console_test::TConsoleDriver;
using console_test::TLanguageRow;
using console_test::TMemLanguageTable;

namespace {

// A form with one component of each sort that the translation treats differently: labels, an edit,
// a menu item and a database field. Their stored texts are known, so a test can tell a translated
// text from an untouched one.
class TFormPrueba : public tFormBase {
 public:
  TLabel* Label1;
  TLabel* Label2;
  TEdit* Edit1;
  TMenuItem* Item1;
  TStringField* Field1;
  // Counts calls of FindRowComponent, which shows when the translation reuses the component of the
  // row before.
  Integer Lookups = 0;
  bool IgnoreLanguage = false;

  explicit TFormPrueba(TComponent* AOwner, bool Ignore = false) : tFormBase(AOwner), IgnoreLanguage(Ignore) {
    SetName("FormPrueba");
    SetCaption("Stored");
    SetBounds(0, 0, 400, 300);
    Label1 = Make<TLabel>("Label1", 10, 10);
    Label1->SetCaption("Label one");
    Label2 = Make<TLabel>("Label2", 10, 40);
    Label2->SetCaption("Label two");
    Edit1 = Make<TEdit>("Edit1", 10, 70);
    Item1 = new TMenuItem(this);
    Item1->SetName("Item1");
    Item1->Caption = "Item";
    Field1 = new TStringField(this);
    Field1->SetName("Field1");
    Field1->SetDisplayLabel("Name");
    // The flag is set in OnCreate and still takes effect, so the translation has to come after
    // this event.
    OnCreate = [this](TObject*) {
      if (IgnoreLanguage) fIgnorarIdioma = true;
    };
  }

 protected:
  TComponent* FindRowComponent(const String& Name) override {
    ++Lookups;
    return tFormBase::FindRowComponent(Name);
  }

 private:
  template <typename T>
  T* Make(const String& Name, Integer L, Integer T_) {
    // The form owns the component, so freeing the form is enough.
    T* c = new T(this);
    c->SetName(Name);
    c->SetParent(this);
    c->SetBounds(L, T_, 100, 20);
    return c;
  }
};

// A language table of the test's own for the length of a test.
class FormBaseTest : public ::testing::Test {
 protected:
  // LanguageTable is global, so the earlier one is kept and put back in TearDown. The single
  // monitor of 1280 by 1024 is large enough to leave the 400 by 300 test form at its size.
  void SetUp() override {
    saved = LanguageTable;
    LanguageTable = &table;
    ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 1280, 1024}, true}});
  }
  void TearDown() override {
    LanguageTable = saved;
    ForceMonitors(std::nullopt);
  }
  // To be called before NewForm, as a form reads its rows while it is created.
  void Rows(std::vector<TLanguageRow> rows) { table.Rows = std::move(rows); }
  TMemLanguageTable table;
  TLanguageTable* saved = nullptr;
  TConsoleDriver driver;
};

// Frees the form when the test leaves its scope, also when a failed ASSERT returns early.
struct TFormGuard {
  tFormBase* form;
  ~TFormGuard() { FreeObject(form); }
};

// Rows apply in their order, so the later of two captions stays. Property names must match in
// case, FormCaption goes to the form although its row names no existing component, a Caption row
// sets the text of an edit, and a field answers to DisplayLabel alone. Rows of another form are
// kept out by the filter.
TEST_F(FormBaseTest, TranslatesCaptionsHintsAndTheFormCaption) {
  Rows({{"TFormPrueba", "Nadie", "Caption", "ignored"},
        {"TFormPrueba", "Nadie", "FormCaption", "Translated form"},
        {"TFormPrueba", "Label1", "caption", "lower case is ignored"},
        {"TFormPrueba", "Label1", "Caption", "first"},
        {"TFormPrueba", "Label1", "Hint", "hint one"},
        {"TFormPrueba", "Label1", "Caption", "last wins"},
        {"TFormPrueba", "Edit1", "Caption", "edit text"},
        {"TFormPrueba", "Item1", "Caption", "&File"},
        {"TFormPrueba", "Item1", "Hint", "The file menu"},
        {"TFormPrueba", "Field1", "Caption", "fields have no caption"},
        {"TFormPrueba", "Field1", "DisplayLabel", "Nombre"},
        {"TFormOtro", "Label2", "Caption", "another form's row"}});
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  // The filter goes by the class name; the form's own name is FormPrueba, without the T.
  EXPECT_EQ(table.Filter, "sForm = 'TFormPrueba'");
  EXPECT_TRUE(form->GetTranslated());
  EXPECT_EQ(form->GetCaption(), "Translated form");
  EXPECT_EQ(form->Label1->GetCaption(), "last wins");
  EXPECT_EQ(form->Label1->GetHint(), "hint one");
  EXPECT_EQ(form->Label2->GetCaption(), "Label two");
  EXPECT_EQ(form->Edit1->GetText(), "edit text");
  EXPECT_EQ(form->Item1->Caption, "&File");
  EXPECT_EQ(form->Item1->Hint, "The file menu");
  EXPECT_EQ(form->Field1->GetDisplayLabel(), "Nombre");
  // Nadie, Nadie (not found twice), Label1 once for four rows, Edit1, Item1 and Field1 once for two.
  EXPECT_EQ(form->Lookups, 6);
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

// A found component is kept just for the rows directly after it. Label1, Label2, Label1 and label1
// therefore take four searches, the last one because of its small letter.
TEST_F(FormBaseTest, AComponentInBetweenForcesANewLookup) {
  Rows({{"TFormPrueba", "Label1", "Caption", "a"},
        {"TFormPrueba", "Label2", "Caption", "b"},
        {"TFormPrueba", "Label1", "Hint", "c"},
        {"TFormPrueba", "label1", "Hint", "d"}});
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  EXPECT_EQ(form->Lookups, 4) << "the reuse compares names case-sensitively";
  EXPECT_EQ(form->Label1->GetHint(), "d") << "the find itself ignores case";
}

// nullopt stands for a row without a translation. Such a row is reported and the stored text
// stays, unless its component does not exist: the row for Nadie brings no message, which leaves
// two.
TEST_F(FormBaseTest, UntranslatedRowsAreReportedOnceEachAndTheOthersApply) {
  Rows({{"TFormPrueba", "Label1", "Caption", std::nullopt},
        {"TFormPrueba", "Label2", "Caption", "two"},
        {"TFormPrueba", "Label2", "Hint", std::nullopt},
        {"TFormPrueba", "Nadie", "Caption", std::nullopt}});
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  ASSERT_EQ(driver.MessageBoxes().size(), 2u);
  EXPECT_EQ(driver.MessageBoxes()[0].Text, "Campo Label1.Caption no traducido");
  EXPECT_EQ(driver.MessageBoxes()[1].Text, "Campo Label2.Hint no traducido");
  EXPECT_EQ(form->Label1->GetCaption(), "Label one");
  EXPECT_EQ(form->Label2->GetCaption(), "two");
}

TEST_F(FormBaseTest, AClosedTableLeavesTheFormUntranslated) {
  Rows({{"TFormPrueba", "Label1", "Caption", "x"}});
  table.Active = false;
  table.CanOpen = false;
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  EXPECT_EQ(table.Opens, 1) << "an existing table is opened first";
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].Text, "Error FormPrueba.Leer_Idioma: base de datos de idioma cerrada");
  EXPECT_FALSE(form->GetTranslated());
  EXPECT_EQ(form->Label1->GetCaption(), "Label one");

  // Boxes add up over the whole test, so the count of 2 below means one more for this form.
  LanguageTable = nullptr;
  auto* other = NewForm<TFormPrueba>(nullptr);
  TFormGuard otherGuard{other};
  EXPECT_EQ(driver.MessageBoxes().size(), 2u) << "no table at all says the same";

  table.CanOpen = true;
  LanguageTable = &table;
  auto* opened = NewForm<TFormPrueba>(nullptr);
  TFormGuard openedGuard{opened};
  EXPECT_EQ(opened->Label1->GetCaption(), "x") << "a table that opens is used";
}

TEST_F(FormBaseTest, IgnoringTheLanguageKeepsStoredCaptionsSilently) {
  Rows({{"TFormPrueba", "Label1", "Caption", "x"}});
  table.Active = false;
  table.CanOpen = false;
  auto* form = NewForm<TFormPrueba>(nullptr, true);
  TFormGuard guard{form};
  EXPECT_EQ(form->Label1->GetCaption(), "Label one");
  EXPECT_EQ(form->GetCaption(), "Stored");
  EXPECT_TRUE(driver.MessageBoxes().empty());
  // The table is not even asked to open, so the flag is looked at before the table is.
  EXPECT_EQ(table.Opens, 0);
}

TEST_F(FormBaseTest, EachFormObjectIsTranslatedOnce) {
  Rows({{"TFormPrueba", "Label1", "Caption", "x"}});
  auto* first = NewForm<TFormPrueba>(nullptr);
  TFormGuard g1{first};
  auto* second = NewForm<TFormPrueba>(nullptr);
  TFormGuard g2{second};
  EXPECT_EQ(first->Label1->GetCaption(), "x");
  EXPECT_EQ(second->Label1->GetCaption(), "x");
  first->Label1->SetCaption("changed");
  // The text changed by hand would be overwritten with "x" if the rows were applied again.
  first->Leer_Idioma();
  EXPECT_EQ(first->Label1->GetCaption(), "changed") << "a second call does nothing";
}

// Inside a quoted filter text a single quote would end the text early; doubling it keeps it as a
// character.
TEST_F(FormBaseTest, QuotesInTheClassNameAreDoubledInTheFilter) {
  EXPECT_EQ(LanguageFilterFor("TForm'X"), "sForm = 'TForm''X'");
}

// ---------------------------------------------------------------- fit to monitor

TEST_F(FormBaseTest, LargeMonitorClipsToNinetyPercent) {
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 1024, 768}, true}});
  struct TSized : TFormPrueba {
    explicit TSized(TComponent* O) : TFormPrueba(O) { SetBounds(0, 0, 1000, 800); }
  };
  auto* form = NewForm<TSized>(nullptr);
  TFormGuard guard{form};
  // The width of 1000 is within the monitor's 1024 and stays. The height of 800 exceeds 768 and is
  // cut to 90 percent of it: 691.2, so 691.
  EXPECT_EQ(form->GetWidth(), 1000);
  EXPECT_EQ(form->GetHeight(), 691);
}

// The expected values follow from a factor of 0.91: 100, 200, 300 and 100 become 91, 182, 273 and
// 91, and the font height of -13 becomes -11.83, rounded to -12.
TEST_F(FormBaseTest, SmallMonitorRescalesEverythingButTheMainWindow) {
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 640, 480}, true}});
  struct TSized : TFormPrueba {
    explicit TSized(TComponent* O, const String& Name) : TFormPrueba(O) {
      SetName(Name);
      SetBounds(0, 0, 700, 500);
      // A label that sizes itself would follow its text and not keep the bounds set here.
      Label1->SetAutoSize(false);
      Label1->SetBounds(100, 200, 300, 100);
      Label1->GetFont()->SetHeight(-13);
    }
  };
  // Constructed directly and not through NewForm, so it is not fitted. It gives the client size
  // before scaling, whatever the width of the window borders on this machine.
  TFormPrueba probe(nullptr);
  probe.SetBounds(0, 0, 700, 500);
  const Integer clientWidth = probe.GetClientWidth(), clientHeight = probe.GetClientHeight();

  auto* form = NewForm<TSized>(nullptr, "FormPrueba");
  TFormGuard guard{form};
  EXPECT_EQ(form->Label1->GetLeft(), 91);
  EXPECT_EQ(form->Label1->GetTop(), 182);
  EXPECT_EQ(form->Label1->GetWidth(), 273);
  EXPECT_EQ(form->Label1->GetHeight(), 91);
  EXPECT_EQ(form->Label1->GetFont()->GetHeight(), -12);
  // The client area is scaled and not the outer size, since the borders keep their width.
  EXPECT_EQ(form->GetClientWidth(), std::lround(clientWidth * 0.91));
  EXPECT_EQ(form->GetClientHeight(), std::lround(clientHeight * 0.91));

  // The same class under the name FormPrincipal keeps its size, controls and font: the exception
  // goes by the component's name.
  auto* main = NewForm<TSized>(nullptr, "FormPrincipal");
  TFormGuard mainGuard{main};
  EXPECT_EQ(main->GetWidth(), 700);
  EXPECT_EQ(main->Label1->GetLeft(), 100);
  EXPECT_EQ(main->Label1->GetFont()->GetHeight(), -13);
}

// The monitor starts at 100 and measures 1024 by 768. At 0 percent the form keeps its size, cut to
// the monitor, and is centred: 100 + (1024 - 400) / 2 = 412. An odd remainder is rounded down, so
// a width of 401 gives 411. At 50 percent the form's own size no longer counts: 512 by 384,
// starting at 356 and 192. From 100 up the whole monitor is used.
TEST_F(FormBaseTest, PercentageFitAndCentring) {
  const TRect monitor{100, 0, 1124, 768};
  struct {
    TRect form;
    Integer percent;
    TRect expected;
  } cases[] = {
      {{0, 0, 400, 200}, 0, {412, 284, 812, 484}},
      {{0, 0, 2000, 200}, 0, {100, 284, 1124, 484}},
      {{0, 0, 401, 201}, 0, {411, 283, 812, 484}},
      {{0, 0, 400, 200}, 50, {356, 192, 868, 576}},
      {{0, 0, 400, 200}, 100, monitor},
      {{0, 0, 400, 200}, 255, monitor},
  };
  for (const auto& c : cases) {
    TRect r = FitRectOnMonitor(c.form, monitor, c.percent);
    EXPECT_EQ((std::vector<Integer>{r.Left, r.Top, r.Right, r.Bottom}),
              (std::vector<Integer>{c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom}))
        << c.percent;
  }
  // The primary monitor stands second in the list, so it has to be found by its flag and not by
  // its place.
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 800, 600}, false}, {monitor, true}});
  EXPECT_EQ(GetPrimaryMonitor()->GetLeft(), 100);
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  // Placing has to end the maximized state first, or the new bounds would not be the ones shown.
  form->SetWindowState(wsMaximized);
  form->PlaceFormOnMonitor(GetPrimaryMonitor(), 50);
  EXPECT_EQ(form->GetWindowState(), wsNormal);
  EXPECT_EQ(form->GetLeft(), 356);
  EXPECT_EQ(form->GetWidth(), 512);
}

// A help context of 0 counts as not set and becomes 10; one set in the constructor is kept.
TEST_F(FormBaseTest, HelpContextZeroBecomesTen) {
  auto* plain = NewForm<TFormPrueba>(nullptr);
  TFormGuard g1{plain};
  EXPECT_EQ(plain->GetHelpContext(), 10);
  struct TWithHelp : TFormPrueba {
    explicit TWithHelp(TComponent* O) : TFormPrueba(O) { SetHelpContext(25); }
  };
  auto* own = NewForm<TWithHelp>(nullptr);
  TFormGuard g2{own};
  EXPECT_EQ(own->GetHelpContext(), 25);
}

TEST_F(FormBaseTest, AFormWithoutAnIconOfItsOwnShowsTheProgramsIcon) {
  auto* plain = NewForm<TFormPrueba>(nullptr);
  TFormGuard g1{plain};
  plain->Show();
  ASSERT_NE(GetProgramIcon(), nullptr);
  EXPECT_EQ(plain->GetIcon(), GetProgramIcon());
  // Asks the window itself, to see that the icon has reached it and is not just kept in the form's
  // property.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(plain->GetHandle(), WM_GETICON, ICON_SMALL, 0)), GetProgramIcon());
  // A system icon loaded this way is shared, so the test must not destroy it.
  const HICON own = LoadIconA(nullptr, IDI_QUESTION);
  struct TWithIcon : TFormPrueba {
    TWithIcon(TComponent* O, HICON I) : TFormPrueba(O) { SetIcon(I); }
  };
  auto* withIcon = NewForm<TWithIcon>(nullptr, own);
  TFormGuard g2{withIcon};
  EXPECT_EQ(withIcon->GetIcon(), own);
}

// ---------------------------------------------------------------- fonts and show step

TEST_F(FormBaseTest, FontsAtShowAndAShowHandlersFontStays) {
  // FontSwitch is global and goes back to its earlier value at the end.
  const bool savedSwitch = FontSwitch;
  FontSwitch = true;
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  form->GetFont()->SetName("Courier New");
  form->Label1->GetFont()->SetName("Times New Roman");
  form->Label1->GetFont()->SetSize(12);
  form->Label1->GetFont()->SetStyle(TFontStyles{fsItalic});
  form->Edit1->GetFont()->SetName("Courier New");
  form->Show();
  EXPECT_EQ(form->GetFont()->GetName(), "Arial");
  EXPECT_EQ(form->Edit1->GetFont()->GetName(), "Arial");
  EXPECT_EQ(form->Edit1->GetFont()->GetSize(), 8);
  EXPECT_TRUE(form->Edit1->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_EQ(form->Label1->GetFont()->GetName(), "Arial");
  // A label gets the new font name but keeps its size and style, whereas the edit above is also
  // set to size 8 and bold.
  EXPECT_EQ(form->Label1->GetFont()->GetSize(), 12);
  EXPECT_TRUE(form->Label1->GetFont()->GetStyle().Contains(fsItalic));
  // Hidden so that the next Show goes through the show step again.
  form->Hide();

  // The font set by this handler is still there after Show, so the form's own font step has to run
  // before OnShow.
  form->OnShow = [form](TObject*) { form->Edit1->GetFont()->SetName("Courier New"); };
  form->Show();
  EXPECT_EQ(form->Edit1->GetFont()->GetName(), "Courier New");
  form->Hide();
  FontSwitch = savedSwitch;
}

TEST_F(FormBaseTest, FontSwitchOffLeavesFonts) {
  const bool savedSwitch = FontSwitch;
  FontSwitch = false;
  auto* form = NewForm<TFormPrueba>(nullptr);
  TFormGuard guard{form};
  form->Edit1->GetFont()->SetName("Courier New");
  // Called directly, so the result depends on the switch and not on whether the form was shown.
  form->ApplyFonts();
  EXPECT_EQ(form->Edit1->GetFont()->GetName(), "Courier New");
  FontSwitch = savedSwitch;
}

// With the main form hidden and a stay-on-top form active, an ordinary dialog could open behind
// that form while blocking it. The dialog therefore has to become topmost itself.
TEST_F(FormBaseTest, ModalFormOverAStayOnTopFormWhileTheMainFormIsHidden) {
  TForm* mainForm = NewForm<TForm>(nullptr);
  TCustomForm* savedMain = Application->GetMainForm();
  Application->SetMainForm(mainForm);
  TForm* onTop = NewForm<TForm>(nullptr);
  onTop->SetFormStyle(fsStayOnTop);
  onTop->Show();
  // Lets pending window messages through, so that the activation is done before Screen is asked
  // for the active form.
  Application->ProcessMessages();
  ASSERT_EQ(Screen->GetActiveForm(), onTop);

  auto* dialog = NewForm<TFormPrueba>(nullptr);
  bool topmost = false;
  // The style is read while the dialog is open, since it holds for the time of ShowModal.
  driver.AnswerModals({[&](TCustomForm* f) {
    topmost = (GetWindowLongA(f->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return mrOk;
  }});
  dialog->ShowModal();
  EXPECT_TRUE(topmost);
  FreeObject(dialog);

  // With the main form showing, the dialog is an ordinary one.
  mainForm->Show();
  auto* normal = NewForm<TFormPrueba>(nullptr);
  driver.AnswerModals({[&](TCustomForm* f) {
    topmost = (GetWindowLongA(f->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return mrOk;
  }});
  normal->ShowModal();
  EXPECT_FALSE(topmost);
  FreeObject(normal);
  FreeObject(onTop);
  // The earlier main form goes back first, so that Application does not keep a pointer to a freed
  // form.
  Application->SetMainForm(savedMain);
  FreeObject(mainForm);
}

}  // namespace
