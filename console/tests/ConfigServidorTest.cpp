/*
 * Checks the server address dialog in two ways: through EditServerConfig, where a queued modal
 * step plays the user, and on a form shown directly, where keys and edits are tried one at a time.
 * The modal runs compare what the edits showed, the record that came back and the warning text.
 * The direct run looks at when OK is enabled and which keys the edits let through. A driver must
 * exist before any dialog opens, since its hooks answer the modal forms.
 */
#include "console/ConfigServidor.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/tests/ConsoleDriver.h"
#include "Application.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

// A form that is not the notice dialog answers with its own name, so a wrong dialog shows up by
// name in the failed comparison of the warning.
String NoticeOf(TCustomForm* Form) {
  auto* notice = dynamic_cast<TFormAvisos*>(Form);
  return notice ? notice->LblMensaje->GetCaption() : Form->GetName();
}

constexpr const char* AddressWarning =
    "If you experience problems connecting to the Server, come back to this dialog and empty the IP Address "
    "fields.\r\rThis way, the program will use any available IP address in the computer to perform the connection "
    "to the Server.";

}  // namespace

TEST(ConfigServidorTest, ShowsTheRecordAndReadsItBackWithDefaults) {
  TConsoleDriver driver;
  // The server ini writes plain addresses; the edit shows them padded.
  TServerAddresses record{"192.168.1.2", 7000, "", 7001};
  struct {
    const char *ip, *port, *ipAdmin, *portAdmin;
    TServerAddresses expected;
    bool warns;
  } cases[] = {
      {"0.0.0.0", "abc", "000.000.000.000", "abc", {"", 12015, "", 12016}, false},
      {"", "7000", "10.1.2.3", "7001", {"", 7000, "010.001.002.003", 7001}, true},
      // As the mask holds it: the key filter keeps a full octet's "." from skipping the next one.
      {"192.168.1  .2  ", "1", "", "2", {"192.168.001.002", 1, "", 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ip + String("/") + c.ipAdmin);
    String seen, warning;
    String shown[4];
    std::vector<TModalStep> steps{[&](TCustomForm* Form) {
      auto* d = dynamic_cast<TFormConfigServidor*>(Form);
      // Another form in this place is cancelled, so the edit does not pass for accepted and the
      // assertion below stops the test.
      if (!d) return mrCancel;
      shown[0] = d->edIP->GetText();
      shown[1] = d->edPuerto->GetText();
      shown[2] = d->edIPAdmin->GetText();
      shown[3] = d->edPuertoAdmin->GetText();
      seen = d->GetCaption();
      d->edIP->SetText(c.ip);
      d->edPuerto->SetText(c.port);
      d->edIPAdmin->SetText(c.ipAdmin);
      d->edPuertoAdmin->SetText(c.portAdmin);
      TConsoleDriver::Click(d->BtnAceptar);
      // The click on OK has already decided the result; mrNone adds none of its own.
      return mrNone;
    }};
    // The notice gets a step only where it is due. In a case without one it would be cancelled as
    // unexpected and counted, which the last check of the loop reports.
    if (c.warns)
      steps.push_back([&](TCustomForm* Form) {
        warning = NoticeOf(Form);
        return mrOk;
      });
    driver.AnswerModals(steps);
    // A new copy for each case, so that the values shown at opening are the same every time.
    TServerAddresses edited = record;
    ASSERT_TRUE(EditServerConfig(edited));
    EXPECT_EQ(shown[0], "192.168.001.002");
    EXPECT_EQ(shown[1], "7000");
    EXPECT_EQ(shown[2], "   .   .   .   ") << "a blank address in the mask";
    EXPECT_EQ(shown[3], "7001");
    EXPECT_EQ(edited.DataAddress, c.expected.DataAddress);
    EXPECT_EQ(edited.DataPort, c.expected.DataPort);
    EXPECT_EQ(edited.AdminAddress, c.expected.AdminAddress);
    EXPECT_EQ(edited.AdminPort, c.expected.AdminPort);
    EXPECT_EQ(warning, c.warns ? String(AddressWarning) : String());
    EXPECT_EQ(driver.UnexpectedModals(), 0);
  }
}

TEST(ConfigServidorTest, OkNeedsBothPortsAndCancelKeepsTheRecord) {
  TConsoleDriver driver;
  auto* d = NewForm<TFormConfigServidor>(nullptr);
  d->Show();
  d->ShowAddresses(TServerAddresses{});
  EXPECT_TRUE(d->BtnAceptar->GetEnabled());
  // A space counts as no port at all.
  d->edPuerto->SetText(" ");
  EXPECT_FALSE(d->BtnAceptar->GetEnabled());
  d->edPuerto->SetText("1");
  d->edPuertoAdmin->SetText("");
  EXPECT_FALSE(d->BtnAceptar->GetEnabled());
  d->edIP->SetText("");
  d->edPuertoAdmin->SetText("2");
  EXPECT_TRUE(d->BtnAceptar->GetEnabled()) << "an empty address blocks nothing";
  // A point starts no octet.
  d->edIPAdmin->SetText("");
  // The first point is dropped because its octet is still empty, 1 is taken, the next point moves
  // to the second octet, a is dropped, 2 is taken and the last point moves on.
  TConsoleDriver::TypeKeys(d->edIPAdmin, ".1.a2.");
  EXPECT_EQ(d->edIPAdmin->GetText(), "1  .2  .   .   ");
  d->edPuerto->SetText("");
  TConsoleDriver::TypeKeys(d->edPuerto, "x9");
  EXPECT_EQ(d->edPuerto->GetText(), "9");
  TConsoleDriver::SaveFittingScreenshot(d, "ConfigServidor");
  FreeObject(d);

  // The edit is changed before the cancel, so the check on 12005 proves that the typed 1 never
  // reaches the caller's record.
  driver.AnswerModals({[](TCustomForm* Form) {
    auto* f = dynamic_cast<TFormConfigServidor*>(Form);
    if (f) f->edPuerto->SetText("1");
    return mrCancel;
  }});
  TServerAddresses record;
  EXPECT_FALSE(EditServerConfig(record));
  EXPECT_EQ(record.DataPort, 12005);
}
