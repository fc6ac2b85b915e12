/*
 * Tests the message dialog in two ways: shown through its entry functions while a driver answers
 * it from a callback, or built and prepared unshown so that its layout can be measured. Callbacks
 * that need the dialog's state copy it into a TSeen while the controls still exist, and the checks
 * run on that copy after the call returns. The layout tests compare positions with sums worked out
 * from the panel and label sizes.
 */
#include "console/Avisos.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "console/CryptoTwofish.h"
#include "console/tests/ConsoleDriver.h"
#include "Application.h"
#include "Bitmap.h"
#include "TestSeams.h"
#include "TopMost.h"

using console_test::TConsoleDriver;

namespace {

// What the dialog looked like while it was up.
struct TSeen {
  String caption, text, firstCaption, secondCaption;
  bool secondVisible = false, firstDefault = false, secondDefault = false;
  // Starts outside the valid kinds, so a dialog that was never looked at can't pass for kind 0.
  Integer icon = -1;
  bool iconShown = false;
  Integer firstLeft = 0, secondLeft = 0, panelWidth = 0;
};

TSeen Look(TFormAvisos* d) {
  TSeen s;
  s.caption = d->GetCaption();
  s.text = d->LblMensaje->GetCaption();
  s.firstCaption = d->BtnAceptar->GetCaption();
  s.secondCaption = d->BtnCancelar->GetCaption();
  s.secondVisible = d->BtnCancelar->GetVisible();
  s.firstDefault = d->BtnAceptar->GetDefault();
  s.secondDefault = d->BtnCancelar->GetDefault();
  s.icon = d->IconIndex;
  s.iconShown = !d->ImgIcono->GetPicture()->GetBitmap()->GetEmpty();
  s.firstLeft = d->BtnAceptar->GetLeft();
  s.secondLeft = d->BtnCancelar->GetLeft();
  s.panelWidth = d->PnlBotones->GetWidth();
  return s;
}

// A dialog built and prepared without showing it.
struct TPrepared {
  TFormAvisos* form;
  // The form is created without an owner, so the destructor has to free it.
  explicit TPrepared(const String& Text, Byte Mode = bmYesNo) : form(NewForm<TFormAvisos>(nullptr)) {
    form->ApplyFonts();
    form->Prepare("", Text, false, mkInformation, Mode);
  }
  ~TPrepared() { FreeObject(form); }
};

// The ways a case ends the dialog: its first button, the Escape key or the window's close command.
enum class TAnswer { First, Escape, CloseBox };

TEST(Avisos, KindsAndModes) {
  // An empty title is replaced by the kind's name, but a single space is kept. Mode 0 shows Yes
  // and No, mode 1 Accept and Cancel, and mode 2 Accept alone. With one button, Escape counts as
  // accepting while closing the window still returns false. Kind 0x85 is looked up as 0x85 & 0x7F
  // = 5, past the four kinds: it gets the Error caption, no icon and no beep.
  struct {
    String title;
    Byte kind, mode;
    bool secondDefault;
    TAnswer answer;
    // expected
    String caption;
    int beeps;
    String first, second;
    bool secondVisible;
    bool result;
  } cases[] = {
      {"", 0, 2, false, TAnswer::First, "Error", 1, "&Accept", "&Cancel", false, true},
      {"", 1, 1, false, TAnswer::Escape, "Information", 0, "&Accept", "&Cancel", true, false},
      {"", 2, 2, false, TAnswer::Escape, "Warning", 1, "&Accept", "&Cancel", false, true},
      {"", 3, 0, true, TAnswer::First, "Confirmation", 0, " &Yes", " &No", true, true},
      {"", 3, 0, true, TAnswer::Escape, "Confirmation", 0, " &Yes", " &No", true, false},
      {" ", 1, 0, false, TAnswer::CloseBox, " ", 0, " &Yes", " &No", true, false},
      {"Mine", 2, 2, false, TAnswer::CloseBox, "Mine", 1, "&Accept", "&Cancel", false, false},
      {"", 0x85, 1, false, TAnswer::First, "Error", 0, "&Accept", "&Cancel", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " mode " << int(c.mode));
    TConsoleDriver driver;
    TSeen seen;
    driver.AnswerModals({[&](TCustomForm* f) -> TModalResult {
      auto* d = dynamic_cast<TFormAvisos*>(f);
      if (!d) return mrAbort;
      seen = Look(d);
      switch (c.answer) {
        case TAnswer::First: TConsoleDriver::Click(d->BtnAceptar); break;
        case TAnswer::Escape: d->Perform(CM_DIALOGKEY, VK_ESCAPE, 0); break;
        case TAnswer::CloseBox: SendMessageA(d->GetHandle(), WM_CLOSE, 0, 0); break;
      }
      // mrNone adds no answer of the callback's own, so the result comes from the click, key or
      // close message above.
      return mrNone;
    }});
    EXPECT_EQ(RunMessageDialog(c.title, "Text", c.secondDefault, c.kind, c.mode), c.result);
    EXPECT_EQ(driver.ModalsShown(), 1);
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.icon, c.kind & 0x7F);
    EXPECT_EQ(seen.iconShown, c.kind < 4);
    EXPECT_EQ(driver.Beeps(), c.beeps);
    EXPECT_EQ(seen.firstCaption, c.first);
    EXPECT_EQ(seen.secondCaption, c.second);
    EXPECT_EQ(seen.secondVisible, c.secondVisible);
    EXPECT_EQ(seen.firstDefault, !c.secondDefault);
    EXPECT_EQ(seen.secondDefault, c.secondDefault);
    if (c.secondVisible) {
      // Two buttons of 100 with a gap of 40 make 240, centred in the panel: a width of 400 puts
      // them at 80 and 220. nearbyint takes halves to the even number, so a width of 301 gives
      // 30.5 and then 30.
      EXPECT_EQ(seen.firstLeft, static_cast<Integer>(std::nearbyint((seen.panelWidth - 240) / 2.0)));
      EXPECT_EQ(seen.secondLeft, seen.firstLeft + 140);
    } else {
      // A lone button is centred by its own width of 100: a panel of 400 puts it at 150.
      EXPECT_EQ(seen.firstLeft, static_cast<Integer>(std::nearbyint((seen.panelWidth - 100) / 2.0)));
    }
  }
}

TEST(Avisos, NoticeAndConfirmationEntries) {
  TConsoleDriver driver;
  TSeen seen;
  auto look = [&](TCustomForm* f) -> TModalResult {
    seen = Look(dynamic_cast<TFormAvisos*>(f));
    return mrOk;
  };
  // One answer for each dialog, used in turn; both calls below overwrite the same seen.
  driver.AnswerModals({look, look});
  ShowNotice("", "Plain notice", mkWarning);
  EXPECT_EQ(seen.caption, "Warning");
  EXPECT_EQ(seen.text, "Plain notice");
  EXPECT_FALSE(seen.secondVisible);
  EXPECT_EQ(driver.Beeps(), 1);
  EXPECT_TRUE(AskConfirmation("Title", "Sure?", true, mkConfirmation, bmYesNo));
  EXPECT_EQ(seen.caption, "Title");
  EXPECT_TRUE(seen.secondDefault);
  // The count runs on from the warning above, so still 1 means the confirmation made no sound.
  EXPECT_EQ(driver.Beeps(), 1);
}

TEST(Avisos, NoticesOfOtherUnitsReachTheDialog) {
  TConsoleDriver driver;
  TSeen seen;
  driver.AnswerModals({[&](TCustomForm* f) -> TModalResult {
    seen = Look(dynamic_cast<TFormAvisos*>(f));
    return mrOk;
  }});
  // Between this call and FinalizeAvisos, a notice raised by another unit, here by Encripta
  // refusing its key, is shown in this dialog.
  InitializeAvisos();
  EXPECT_EQ(Encripta("secret", "k"), "") << "a one-character key is refused";
  FinalizeAvisos();
  EXPECT_EQ(driver.ModalsShown(), 1);
  EXPECT_FALSE(seen.text.empty());
}

TEST(Avisos, TopMostWindowsAreNormalWhileAskingAndRestoredAfterAFailure) {
  // Wine keeps the style of a shown topmost window, so the test watches the
  // normalise-restore pair rather than the windows.
  {
    TConsoleDriver driver;
    bool normalMeanwhile = false;
    driver.AnswerModals({[&](TCustomForm*) {
      // Read inside the callback, because the normalised state lasts only while the dialog is up.
      normalMeanwhile = TopMostsNormalized();
      return mrOk;
    }});
    EXPECT_TRUE(AskConfirmation("", "Q", false, mkConfirmation, bmYesNo));
    EXPECT_TRUE(normalMeanwhile);
    EXPECT_FALSE(TopMostsNormalized());
  }
  {
    TConsoleDriver driver;
    // An error dialog beeps before it is shown, so a throwing hook makes it fail after the windows
    // were normalised but before any modal appears.
    SetBeepHook([](UINT) { throw Exception("no sound"); });
    EXPECT_THROW(AskConfirmation("", "Q", false, mkError, bmYesNo), Exception);
    // The hook is removed before the remaining checks, so it can't make later tests throw.
    SetBeepHook(nullptr);
    EXPECT_FALSE(TopMostsNormalized()) << "restored when the dialog fails";
    EXPECT_EQ(driver.ModalsShown(), 0);
  }
}

TEST(AvisosGeometry, ShortTextIsCentredAndALineBreakLeftAligns) {
  TPrepared one("Short");
  EXPECT_LT(one.form->LblMensaje->GetWidth(), 200);
  EXPECT_EQ(one.form->LblMensaje->GetAlignment(), taCenter);
  EXPECT_FALSE(one.form->LblMensaje->GetWordWrap());
  // Text narrower than 200 is given the room of 200: 200 + 38 + 60 = 298, the same sum the wider
  // labels use.
  EXPECT_EQ(one.form->GetWidth(), 38 + 260);
  EXPECT_EQ(one.form->GetHeight(), 150) << "at least 150";
  const Integer border = one.form->PanelDatos->GetBorderWidth();
  // The icon is 38 high and centred in the panel, less the panel's border: a height of 100 with a
  // border of 5 gives 31 - 5 = 26.
  EXPECT_EQ(one.form->ImgIcono->GetTop(),
            static_cast<Integer>(std::nearbyint((one.form->PanelDatos->GetHeight() - 38) / 2.0)) - border);

  // A lone carriage return is enough to count as a line break, even though the text is still
  // short.
  TPrepared two("Short\rtext");
  EXPECT_EQ(two.form->LblMensaje->GetAlignment(), taLeftJustify);
  EXPECT_GT(two.form->LblMensaje->GetHeight(), two.form->InitialLabelHeight);
  EXPECT_EQ(two.form->ImgIcono->GetTop(), two.form->LblMensaje->GetTop()) << "a taller label puts the icon at its top";
  // The icon's 38 pixels and a gap of 10 lie to the left of the label.
  EXPECT_EQ(two.form->ImgIcono->GetLeft(), two.form->LblMensaje->GetLeft() - 38 - 10);
}

TEST(AvisosGeometry, LabelOfExactly200Pixels) {
  // Widths of three characters in the label's font, then a mix that adds up to 200.
  TPrepared probe("x");
  auto measure = [&](const String& s) {
    probe.form->LblMensaje->SetCaption(s);
    return probe.form->LblMensaje->MeasureText(0).cx;
  };
  const Integer a = measure("W"), b = measure("x"), c = measure("i");
  String text;
  // Tries counts of W and x until the rest of the 200 pixels divides evenly by the width of i.
  // With widths 11, 5 and 3, no x leaves 200, which fails, and one x leaves 195, so the text is
  // one x and 65 i's.
  for (Integer i = 0; i * a <= 200 && text.empty(); ++i)
    for (Integer j = 0; i * a + j * b <= 200 && text.empty(); ++j)
      if ((200 - i * a - j * b) % c == 0) text = String(i, 'W') + String(j, 'x') + String((200 - i * a - j * b) / c, 'i');
  ASSERT_FALSE(text.empty());
  // The whole string is measured again, since the sum holds only if the font doesn't adjust
  // spacing between characters.
  ASSERT_EQ(measure(text), 200) << "character widths add up";
  TPrepared p(text);
  EXPECT_EQ(p.form->LblMensaje->GetWidth(), 200);
  // Centring stops just below 200, so a label of exactly 200 is already left-aligned, though not
  // yet wrapped.
  EXPECT_EQ(p.form->LblMensaje->GetAlignment(), taLeftJustify);
  EXPECT_FALSE(p.form->LblMensaje->GetWordWrap());
  EXPECT_EQ(p.form->GetWidth(), 200 + 38 + 60);
}

TEST(AvisosGeometry, LongTextWrapsAt500AndSizesTheDialog) {
  String text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  TPrepared p(text);
  auto* label = p.form->LblMensaje;
  EXPECT_EQ(label->GetWidth(), 500);
  EXPECT_TRUE(label->GetWordWrap());
  EXPECT_GT(label->GetHeight(), p.form->InitialLabelHeight * 2);
  EXPECT_EQ(p.form->GetWidth(), 500 + 38 + 60);
  // The 150 minimum applies to low labels: a height of 13 gives 48 + 13 + 80 = 141, raised to 150,
  // while 65 gives 193.
  EXPECT_EQ(p.form->GetHeight(), std::max(48 + label->GetHeight() + 80, 150));
  const Integer border = p.form->PanelDatos->GetBorderWidth();
  EXPECT_EQ(label->GetTop(),
            static_cast<Integer>(std::nearbyint((p.form->PanelDatos->GetHeight() - label->GetHeight()) / 2.0)) - border);
  // The label sits 20 right of centre, which balances the icon on its left: a panel 598 wide gives
  // 49 + 20 = 69, less the border.
  EXPECT_EQ(label->GetLeft(),
            static_cast<Integer>(std::nearbyint((p.form->PanelDatos->GetWidth() - 500) / 2.0)) + 20 - border);
}

TEST(Avisos, ScreenshotPerKind) {
  for (Byte kind = 0; kind < 4; ++kind) {
    TConsoleDriver driver;
    String path;
    driver.AnswerModals({[&](TCustomForm* f) {
      path = TConsoleDriver::SaveFittingScreenshot(f, "avisos_kind_" + std::to_string(kind));
      return mrOk;
    }});
    RunMessageDialog("", "A message of kind " + std::to_string(kind) + ".\rSecond line.", false, kind,
                     kind == 3 ? bmYesNo : bmAccept);
    // Only the file's existence is checked; how the dialog looks is left to whoever opens the
    // picture.
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
  }
}

}  // namespace

namespace {

TEST(Avisos, FirstPaintCentresTheDialogOnThePrimaryMonitor) {
  // The primary monitor is listed second and starts at 2000, so centring on the first monitor or
  // on the whole desktop would give another position.
  ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 800, 600}, false}, {TRect{2000, 0, 3024, 768}, true}});
  TConsoleDriver driver;
  TRect placed;
  driver.AnswerModals({[&](TCustomForm* f) {
    // The dialog takes its place on its first paint, so a paint is forced and pending messages are
    // handled before the bounds are read.
    f->Repaint();
    Application->ProcessMessages();
    placed = f->GetBoundsRect();
    return mrOk;
  }});
  ShowNotice("", "Where am I?", mkInformation);
  // Ends the forced layout so that later tests don't inherit it.
  ForceMonitors(std::nullopt);
  // For a dialog of 298 by 150 this means left 2000 + 363 = 2363 and top 309.
  EXPECT_EQ(placed.Left, 2000 + (1024 - placed.Width()) / 2);
  EXPECT_EQ(placed.Top, (768 - placed.Height()) / 2);
}

}  // namespace
