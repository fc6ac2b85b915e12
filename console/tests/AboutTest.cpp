#include "console/About.h"

#include <gtest/gtest.h>

#include "console/CryptoTwofish.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "platform/gui/Application.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"

using console_test::TConsoleDriver;

TEST(AboutTest, TitlesVersionBuildDateMakerLinesAndLinks) {
  TConsoleDriver driver;
  std::vector<String> opened;
  const auto saved = AboutLinkOpener;
  AboutLinkOpener = [&](const String& Text) { opened.push_back(Text); };
  TScopeExit restore([&] { AboutLinkOpener = saved; });

  String caption, product, web, mail;
  TStringList lines;
  driver.AnswerModals({[&](TCustomForm* Form) {
    auto* box = dynamic_cast<TAboutBox*>(Form);
    if (!box) return mrCancel;
    caption = box->GetCaption();
    product = box->ProductName->GetCaption();
    lines.SetText(box->VersionMemo->GetText());
    web = box->Lblweb->GetCaption();
    mail = box->LblEmail->GetCaption();
    EXPECT_TRUE(box->VersionMemo->GetReadOnly());
    EXPECT_EQ(box->Lblweb->GetLeft(), (box->GetClientWidth() - box->Lblweb->GetWidth()) / 2);
    TConsoleDriver::SaveScreenshot(box, "About");
    box->Lblweb->Click();
    box->LblEmail->DblClick();
    return mrOk;
  }});
  ShowAboutBox();
  EXPECT_EQ(caption, "About Admin Zuv Brevanor");
  EXPECT_EQ(product, GetLongTitle());
  ASSERT_GE(lines.GetCount(), 4);
  EXPECT_EQ(lines.Get(0), "");
  EXPECT_EQ(lines.Get(1), "Version 1.50");
  EXPECT_TRUE(lines.Get(2) == "4 February 2013" || lines.Get(2) == "February 4, 2013") << lines.Get(2);
  TStringList maker;
  maker.SetText(GetMakerAboutLines());
  EXPECT_EQ(lines.Get(3), maker.Get(0));
  EXPECT_EQ(web, GetMakerWebAddress());
  EXPECT_EQ(mail, GetMakerMailAddress());
  EXPECT_EQ(opened, (std::vector<String>{web, mail}));
}
