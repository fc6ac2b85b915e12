/*
 * Scripts the modal forms that a console login opens, as callbacks that get each form and return a
 * modal result for it. The steps tell the forms apart by their class, through dynamic_cast.
 */
#include "console/tests/KitLogin.h"

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/ConexionServidor.h"
#include "console/ProgramNames.h"
#include "platform/rtl/Strings.h"

namespace console_test {

String NoticeText(TCustomForm* Form) {
  auto* notice = dynamic_cast<TFormAvisos*>(Form);
  return notice ? notice->LblMensaje->GetCaption() : Form->GetName();
}

TModalStep AnswerNotice(String& Text, TModalResult Result) {
  // Text is captured by reference, so it must outlive the step.
  return [&Text, Result](TCustomForm* Form) {
    Text = NoticeText(Form);
    return Result;
  };
}

TModalStep AnswerNotice(std::vector<String>& Texts, TModalResult Result) {
  return [&Texts, Result](TCustomForm* Form) {
    Texts.push_back(NoticeText(Form));
    return Result;
  };
}

std::vector<TModalStep> KitLoginSteps(uint16_t AdminPort, const String& User) {
  // A first run has one form more to answer, so the same step is stored twice and picks its answer
  // from the form it gets.
  return std::vector<TModalStep>(GetFirstRun() ? 2 : 1, [AdminPort, User](TCustomForm* Form) {
    auto* d = dynamic_cast<TFormConexionServidor*>(Form);
    if (!d) return dynamic_cast<TFormAvisos*>(Form) ? mrOk : mrCancel;
    d->edHost->SetText("");
    d->edIP->SetText("127.0.0.1");
    d->edPuerto->SetText(IntToStr(AdminPort));
    d->edUsuario->SetText(User);
    d->edPassword->SetText(FirstRunPassword);
    TConsoleDriver::Click(d->BtnAceptar);
    return mrNone;
  });
}

}  // namespace console_test
