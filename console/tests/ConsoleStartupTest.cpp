/*
 * Runs the console's start-up with a supplied language table and checks the global state it leaves
 * behind, both when the table opens and when opening it throws. The last test then uses the cipher
 * to see that its notices go through the started message dialog. Start-up changes globals that
 * other tests share, so each test begins with a TRestore.
 */
#include "console/ConsoleStartup.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/MemLanguageTable.h"
#include "engine/core/EngineError.h"
#include "Application.h"

using console_test::TConsoleDriver;

namespace {

// Puts back what the start-up changes for the other tests.
struct TRestore {
  // The old values are read when the object is made, so it must be declared before
  // InitializeConsole is called. Being first also makes it the last to be destroyed, after the
  // driver has put its guards back.
  TLanguageTable* table = LanguageTable;
  bool fontSwitch = FontSwitch;
  ~TRestore() {
    // The console is closed down first; only then is the earlier table set again, so that the
    // shutdown cannot undo it.
    FinalizeConsole();
    InitializeFormBase(table);
    FontSwitch = fontSwitch;
  }
};

TEST(ConsoleStartup, AMissingLanguageTableEndsBeforeAnyWindow) {
  TRestore restore;
  TConsoleDriver driver;
  const Integer formsBefore = Screen->GetFormCount();
  // The return type is written out because a body that only throws would give void.
  const Integer code = InitializeConsole([]() -> TLanguageTable* { throw EZDBEngineError(9217); });
  EXPECT_NE(code, 0);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  // The failure has to reach the user as a plain box with the exception's own text, since no form
  // may exist yet.
  EXPECT_EQ(driver.MessageBoxes()[0].Text, EZDBEngineError(9217).what());
  EXPECT_EQ(driver.ModalsShown(), 0);
  EXPECT_EQ(Screen->GetFormCount(), formsBefore);
  EXPECT_EQ(Excepcion, nullptr) << "nothing after the table was set up";
}

TEST(ConsoleStartup, SetsUpTheUnitsInOrder) {
  TRestore restore;
  TConsoleDriver driver;
  console_test::TMemLanguageTable table;
  EXPECT_EQ(InitializeConsole([&] { return &table; }), 0);
  EXPECT_EQ(LanguageTable, &table);
  ASSERT_NE(Excepcion, nullptr);
  EXPECT_TRUE(Excepcion->LogFlag);
  EXPECT_TRUE(static_cast<bool>(Application->OnException));
  EXPECT_TRUE(FontSwitch);
  EXPECT_EQ(EntryFont.Name, "Arial");
  EXPECT_TRUE(EntryFont.Style.Contains(fsBold));
  EXPECT_TRUE(MessageBeeps[0] && !MessageBeeps[1] && MessageBeeps[2] && !MessageBeeps[3]);
  EXPECT_EQ(SavedCursorCount(), 0);
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST(ConsoleStartup, CipherNoticesGoThroughTheMessageDialog) {
  TRestore restore;
  TConsoleDriver driver;
  console_test::TMemLanguageTable table;
  ASSERT_EQ(InitializeConsole([&] { return &table; }), 0);
  String caption;
  driver.AnswerModals({[&](TCustomForm* f) -> TModalResult {
    caption = f->GetCaption();
    return dynamic_cast<TFormAvisos*>(f) ? mrOk : mrAbort;
  }});
  // A key of one character is refused, which gives an empty result and raises the notice under
  // test.
  EXPECT_EQ(Encripta("text", "k"), "");
  EXPECT_EQ(driver.ModalsShown(), 1);
  EXPECT_FALSE(caption.empty());
  EXPECT_TRUE(driver.MessageBoxes().empty()) << "no plain message box once the dialog took over";
}

}  // namespace
