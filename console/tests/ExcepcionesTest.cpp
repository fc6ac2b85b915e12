/*
 * Checks how an exception is sorted into a kind and a code, worded for the user, shown and written
 * to the error log. Report runs that whole path and leaves no pending error; Classify and WriteLog
 * are also called on their own, in that order, because WriteLog writes what Classify left behind.
 * The log is a real file at a fixed name, so the fixture deletes it before and after each of its
 * tests, and dialogs are answered through the driver.
 */
#include "console/Excepciones.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "console/Avisos.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "engine/core/EngineError.h"
#include "platform/rtl/DBErrors.h"
#include "Application.h"
#include "TestSeams.h"
#include "platform/rtl/InOutError.h"

using console_test::TConsoleDriver;

namespace {

// Binary mode keeps the \r\n pairs that Lines cuts at. A missing file reads as an empty text, so a
// test for absence has to ask for the file's attributes instead.
String ReadFile(const String& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Text after the last \r\n is dropped, so just finished lines count: "a\r\nb" gives one line,
// "a\r\n\r\n" gives "a" and an empty one. A lone \r stays in its line.
std::vector<String> Lines(const String& Text) {
  std::vector<String> lines;
  size_t start = 0;
  for (size_t p; (p = Text.find("\r\n", start)) != String::npos; start = p + 2) lines.push_back(Text.substr(start, p - start));
  return lines;
}

// A fresh log and a handler with logging on; the dialog is answered and its text kept.
class ExcepcionesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(ErrorLogFileName().c_str());
    handler.LogFlag = true;
  }
  void TearDown() override { DeleteFileA(ErrorLogFileName().c_str()); }
  // Reports E and answers the notice; the dialog's text.
  String ReportAndRead(const std::exception& E, const String& UserText) {
    String shown;
    // The answer is queued first because Report does not return until the dialog is closed. If no
    // dialog comes, the result stays empty.
    driver.AnswerModals({[&](TCustomForm* f) {
      shown = dynamic_cast<TFormAvisos*>(f)->LblMensaje->GetCaption();
      return mrOk;
    }});
    handler.Report(E, UserText);
    return shown;
  }
  TConsoleDriver driver;
  tExcepcion handler;
};

TEST(ExcepcionesClassify, KindsAndCodes) {
  tExcepcion h;
  h.Classify(EZDBEngineError(11287), "");
  EXPECT_EQ(h.GetKind(), ekEngine);
  EXPECT_EQ(h.GetErrorCode(), 11287);
  EXPECT_TRUE(h.HasError());
  h.Clear();
  EXPECT_FALSE(h.HasError());

  h.Classify(EDatabaseError("Field 'x' not found"), "");
  EXPECT_EQ(h.GetKind(), ekDatabase);
  EXPECT_EQ(h.GetErrorCode(), 0);

  h.Classify(EInOutError("I/O error 32", 32), "");
  EXPECT_EQ(h.GetKind(), ekOther);
  EXPECT_EQ(h.GetErrorCode(), 32);

  // A plain exception carries no code, so the system's last error is set just before Classify
  // picks it up.
  SetLastError(1234);
  h.Classify(Exception("plain"), "text");
  EXPECT_EQ(h.GetKind(), ekOther);
  EXPECT_EQ(h.GetErrorCode(), 1234) << "the system's last error at that moment";
  EXPECT_EQ(h.GetMessageText(), "plain");
}

// Engine errors and other database errors have separate lists of texts. A code missing from a list
// gives an empty text, and the notice then falls back to the exception's own message.
TEST(ExcepcionesClassify, KnownTextsByKind) {
  EXPECT_EQ(DatabaseErrorText(8709), "Record not found");
  EXPECT_EQ(EngineErrorText(8709), "") << "8709 has a text only for other database errors";
  EXPECT_EQ(EngineErrorText(10258), "This record is being modified by another user");
  EXPECT_EQ(DatabaseErrorText(10258), "");
  EXPECT_EQ(DatabaseErrorText(9219), "We can not access a folder");
  EXPECT_EQ(EngineErrorText(11287),
            "The connection to the database server cannot be established due to incorrect user name or password.");
}

// The extension goes, the first letter is a capital and the rest are small: the X of AdminX
// becomes x.
TEST(ExcepcionesLog, NameRule) {
  EXPECT_EQ(ErrorLogName("AdminX.exe"), "Adminx_errores.txt");
  EXPECT_EQ(ErrorLogName("\xC1rbol.EXE"), "\xC1rbol_errores.txt");
  EXPECT_EQ(ErrorLogName("admin.exe"), "Admin_errores.txt");
}

TEST_F(ExcepcionesTest, EngineError11280ShowsTheReasonsAndLogsItsCode) {
  const EZDBEngineError e(11280);
  const String shown = ReportAndRead(e, "");
  EXPECT_EQ(shown, "The following error has occurred:\r\r" + EngineErrorText(11280));
  EXPECT_EQ(driver.Beeps(), 1) << "an error notice beeps";
  EXPECT_FALSE(handler.HasError()) << "the pending kind is cleared";
  auto lines = Lines(ReadFile(ErrorLogFileName()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 6), "***** ");
  const String tail = "   Pc: " + LogComputerName() + ", Usuario: " + GetWindowsUserName();
  ASSERT_GT(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  EXPECT_EQ(lines[1], e.what());
  // The literal is split because the hex escape would otherwise take the following d as one more
  // digit.
  EXPECT_EQ(lines[2], "C\xF3" "digo de Error: 11280");
}

TEST_F(ExcepcionesTest, UnknownEngineCodeShowsTheMessageWithTheCode) {
  const EZDBEngineError e(8709);
  EXPECT_EQ(ReportAndRead(e, ""), "The following error has occurred:\r\r" + String(e.what()) + "\r\r with the error code 8709");
}

TEST_F(ExcepcionesTest, UserTextReplacesTheHeaderAndIsLogged) {
  // With another last error a code line would follow the message and the log would have four
  // lines.
  SetLastError(0);
  const Exception e("Disk full");
  EXPECT_EQ(ReportAndRead(e, "Cannot save the options"), "Cannot save the options\r\rDisk full");
  auto lines = Lines(ReadFile(ErrorLogFileName()));
  ASSERT_EQ(lines.size(), 3u);
  // The final \r belongs to the logged text: Lines removed just the \r\n behind it.
  EXPECT_EQ(lines[1], "Mensaje de usuario: Cannot save the options\r");
  EXPECT_EQ(lines[2], "Disk full");
}

TEST_F(ExcepcionesTest, EmptyMessageLogsAnEmptyLineAndNoCodeWithoutALastError) {
  SetLastError(0);
  ReportAndRead(Exception(""), "");
  auto lines = Lines(ReadFile(ErrorLogFileName()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "");
}

TEST_F(ExcepcionesTest, FilterSwallowsAndLogFlagOffWritesNothing) {
  handler.Filter = [](const std::exception&) { return true; };
  handler.Report(Exception("swallowed"), "");
  EXPECT_EQ(driver.ModalsShown(), 0);
  handler.Filter = nullptr;
  handler.LogFlag = false;
  ReportAndRead(Exception("shown only"), "");
  EXPECT_EQ(driver.ModalsShown(), 1);
  EXPECT_EQ(GetFileAttributesA(ErrorLogFileName().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ExcepcionesTest, LockedLogAsksAtMostTwiceAndNoDropsTheEntry) {
  SetLastError(0);
  handler.Classify(Exception("entry"), "");
  // Share mode 0 makes other opens of the log fail while this handle lives.
  HANDLE lock = CreateFileA(ErrorLogFileName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // Three attempts fail, with a Yes after the first and the second; the third ends the matter
  // unasked.
  driver.AnswerMessageBoxes({IDYES, IDYES});
  handler.WriteLog("");
  ASSERT_EQ(driver.MessageBoxes().size(), 2u) << "no question after the third attempt";
  EXPECT_EQ(driver.MessageBoxes()[0].Text, "Cannot write to the error messages file.?Do you want to retry once more?");
  EXPECT_EQ(driver.MessageBoxes()[0].Caption, "Writing error message to file");
  EXPECT_EQ(driver.MessageBoxes()[0].Flags, UINT(MB_YESNO | MB_ICONQUESTION));

  driver.AnswerMessageBoxes({IDNO});
  handler.WriteLog("");
  EXPECT_EQ(driver.MessageBoxes().size(), 3u) << "No after the first failure gives up";
  CloseHandle(lock);
  EXPECT_EQ(ReadFile(ErrorLogFileName()), "") << "both entries dropped";

  // The pending error has outlived the dropped entries. It makes two lines, heading and message,
  // since its code is 0.
  handler.WriteLog("");
  EXPECT_EQ(Lines(ReadFile(ErrorLogFileName())).size(), 2u) << "the unlocked log takes the entry";
}

TEST_F(ExcepcionesTest, InstalledHandlerReceivesTheApplicationsExceptions) {
  InstallExceptionHandler(true, nullptr);
  String shown;
  driver.AnswerModals({[&](TCustomForm* f) {
    shown = dynamic_cast<TFormAvisos*>(f)->LblMensaje->GetCaption();
    return mrOk;
  }});
  // HandleException is called inside the catch block, where the exception being handled is still
  // the current one.
  try {
    throw EZDBEngineError(11283);
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(shown, "The following error has occurred:\r\rA connection to the server is not allowed from this computer");
  FinalizeExcepciones();
  EXPECT_FALSE(static_cast<bool>(Application->OnException));
}

}  // namespace

namespace {

TEST_F(ExcepcionesTest, ADialogThatFailsFallsBackToThePlainBoxAndStillLogs) {
  // The beep that throws breaks off the notice, which sends Report to the plain message box.
  SetBeepHook([](UINT) { throw Exception("no sound"); });
  handler.Report(Exception("lost?"), "");
  // The hook would outlive the test and make later beeps throw too.
  SetBeepHook(nullptr);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].Text, "The following error has occurred:\r\rlost?");
  EXPECT_NE(ReadFile(ErrorLogFileName()).find("lost?\r\n"), String::npos);
}

}  // namespace
