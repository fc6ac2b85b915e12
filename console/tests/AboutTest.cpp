/*
 * Opens the About box under a driver that answers the modal dialog from a callback. Whatever needs
 * the live box is checked or copied inside that callback, and the copied strings are compared
 * after ShowAboutBox has returned. The second test sends Escape to the text memo and reads the
 * modal result this leaves.
 */
#include "console/About.h"

#include <gtest/gtest.h>

#include "console/CryptoTwofish.h"
#include "console/ImagenesAcciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "Application.h"
#include "Bitmap.h"
#include "platform/rtl/StringList.h"

using console_test::TConsoleDriver;

TEST(AboutTest, TitlesVersionBuildDateMakerLinesAndLinks) {
  TConsoleDriver driver;
  std::vector<String> opened;
  console_test::TConsoleSeamsScope seams;
  // Clicks on the links are recorded here in place of opening anything.
  seams->OpenLink = [&](const String& Text) { opened.push_back(Text); };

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
    EXPECT_TRUE(GetWindowLongA(box->VersionMemo->GetHandle(), GWL_STYLE) & ES_CENTER);
    // The program's icon, drawn on the box's colour.
    TBitmap expected(32, 32, pf24bit);
    // The icon's transparent parts let the background through, so the expected picture needs the
    // box's own colour beneath it.
    expected.GetCanvas()->GetBrush()->SetColor(box->GetColor());
    expected.GetCanvas()->FillRect(TRect{0, 0, 32, 32});
    DrawIconEx(expected.GetCanvas()->GetHandle(), 0, 0, GetProgramIcon(), 32, 32, 0, nullptr, DI_NORMAL);
    TBitmap* shown = box->ProgramIcon->GetPicture()->GetBitmap();
    EXPECT_EQ(shown->GetWidth(), 32);
    Integer differing = 0, drawn = 0;
    for (Integer y = 0; y < 32 && shown->GetWidth() == 32; ++y)
      for (Integer x = 0; x < 32; ++x) {
        const TColor pixel = expected.GetCanvas()->GetPixels(x, y);
        // The box's colour may be a system colour index, while pixels are plain RGB, hence
        // ColorToRGB.
        if (pixel != static_cast<TColor>(ColorToRGB(box->GetColor()))) ++drawn;
        if (shown->GetCanvas()->GetPixels(x, y) != pixel) ++differing;
      }
    EXPECT_EQ(differing, 0);
    // Two blank pictures would also match, so at least 201 of the 1,024 pixels must differ from
    // the background.
    EXPECT_GT(drawn, 200) << "the icon has a picture";
    EXPECT_EQ(box->Lblweb->GetLeft(), (box->GetClientWidth() - box->Lblweb->GetWidth()) / 2);
    TConsoleDriver::SaveFittingScreenshot(box, "About");
    box->Lblweb->Click();
    // The mail link is tested with a double click, the web link with a single one; their order
    // here fixes the order in opened.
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

TEST(AboutTest, EscapeInTheTextClosesTheBox) {
  TConsoleDriver driver;
  TModalResult byEscape = mrNone;
  driver.AnswerModals({[&](TCustomForm* Form) {
    auto* box = dynamic_cast<TAboutBox*>(Form);
    if (!box) return mrCancel;
    TConsoleDriver::PressKey(box->VersionMemo, VK_ESCAPE);
    // Read before the callback returns its own mrOk, so the value comes from the key press alone.
    byEscape = box->GetModalResult();
    return mrOk;
  }});
  ShowAboutBox();
  EXPECT_EQ(byEscape, mrOk) << "through the box's cancel button";
}
