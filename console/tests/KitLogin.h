#pragma once
// Answers for the modal forms of a login to a kit's server: the first-run
// notice, the login dialog filled in for the loopback server, and notices
// and questions whose text a test keeps.
#include <cstdint>
#include <vector>

#include "console/tests/ConsoleDriver.h"

namespace console_test {

// The text of a notice or question, else the form's name.
String NoticeText(TCustomForm* Form);
// Answers a notice or question with Result, keeping its text in Text.
TModalStep AnswerNotice(String& Text, TModalResult Result = mrOk);
// The same, adding each text to Texts.
TModalStep AnswerNotice(std::vector<String>& Texts, TModalResult Result);
// Logs in as User with the first-run password on the administration port.
std::vector<TModalStep> KitLoginSteps(uint16_t AdminPort, const String& User);

}  // namespace console_test
