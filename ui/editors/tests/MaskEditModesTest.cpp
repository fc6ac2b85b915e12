/*
 * Runs the mask edit modes without any window: the fixture plays both the editor and the
 * properties a mode is constructed with, and keeps text, selection and shift flag in plain fields.
 * A test installs a mode through Use, or builds one directly for pure conversions, then plays keys
 * through Type, Press and Click and compares text, caret and beeps. Each key goes to the mode
 * first, and only a true result passes it on to the imitated native edit. The mode may also send
 * keys to itself, which reach that native part directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/FormatSettings.h"
#include "uiMaskEditModes.h"

namespace {

// A mode's editor with a plain single-line edit behind it: keys the mode lets
// through, and those it sends to itself, get the native edit's treatment.
class TModeFixture : public IuiMaskEditModeEditor, public IuiMaskEditModeProperties {
 public:
  String Text;
  Integer SelStart = 0;
  Integer SelLength = 0;
  bool Shift = false;
  int Beeps = 0;
  bool CaseInsensitive = true;
  bool IgnoreMaskBlank = false;
  std::unique_ptr<TuiMaskEditCustomMode> Mode;

  // Installs a fresh mode. The text is set after ApplyMask so that InitialText wins over anything
  // the mask writes, and SetModeText comes last so the mode starts from that same text. Beeps and
  // Shift are not reset, so counts run on when a test calls Use again.
  template <class TMode>
  void Use(const String& Mask, const String& InitialText) {
    Mode = std::make_unique<TMode>(this, this);
    Mode->ApplyMask(Mask);
    Text = InitialText;
    SelStart = static_cast<Integer>(Text.size());
    SelLength = 0;
    Mode->SetModeText(Text);
  }

  // The user's keys.
  void Type(const String& Chars) {
    for (char C : Chars) {
      char Key = C;
      // Backspace arrives as character 8, as it does in WM_CHAR, and has a handler of its own.
      if (Key == 8 ? Mode->HandleBackspace() : Mode->HandleChar(Key)) NativeChar(Key);
    }
  }
  // The numbers are the Windows virtual key codes of the keys named by the handlers. A key without
  // a case leaves Go false and does nothing.
  void Press(Word Key) {
    bool Go = false;
    switch (Key) {
      case 35: Go = Mode->HandleEnd(); break;
      case 36: Go = Mode->HandleHome(); break;
      case 37: Go = Mode->HandleLeft(); break;
      case 39: Go = Mode->HandleRight(); break;
      case 46: Go = Mode->HandleDelete(); break;
    }
    if (Go) NativeKey(Key);
  }
  void Click(Integer Position) {
    SelStart = Position;
    SelLength = 0;
    // The mode may widen the empty selection here: with "00-00", Click(0) ends with SelLength 1.
    Mode->HandleSelectionChange();
  }

  // IuiMaskEditModeProperties
  Byte GetModeCharCase() const override { return 0; }
  Byte GetModeEchoMode() const override { return 0; }
  bool GetCaseInsensitive() const override { return CaseInsensitive; }
  bool GetIgnoreMaskBlank() const override { return IgnoreMaskBlank; }
  bool GetBeepOnError() const override { return true; }

  // IuiMaskEditModeEditor
  bool LacksInnerEdit() const override { return false; }
  bool HasWindow() const override { return true; }
  bool IsMasked() const override { return true; }
  String GetDisplayText() const override { return Text; }
  Integer GetSelStart() const override { return SelStart; }
  Integer GetSelLength() const override { return SelLength; }
  Integer GetCaretIndex() const override { return SelStart + SelLength; }
  void SetSelStartGuarded(Integer Value) override {
    SelStart = std::clamp<Integer>(Value, 0, static_cast<Integer>(Text.size()));
    // Setting the start drops the selection, so a caller that wants one must set the start first
    // and the length second.
    SelLength = 0;
  }
  void SetSelLengthGuarded(Integer Value) override {
    // Needs SelStart within Text, since std::clamp requires an upper bound that is not below the
    // lower one.
    SelLength = std::clamp<Integer>(Value, 0, static_cast<Integer>(Text.size()) - SelStart);
  }
  // The three text writers leave the selection as it was, so whoever changes the text also has to
  // place the caret.
  void PutValueIntoInnerEdit(const String& Value) override { Text = Value; }
  void WriteDisplayText(const String& Value) override { Text = Value; }
  void SetEditValueByUser(const String& Value) override { Text = Value; }
  bool IsValueModified() const override { return true; }
  String GetInnerText() const override { return Text; }
  String GetPreparedEditValue() const override { return Text; }
  // Goes past Press, so the mode is not asked again about a key it sent itself.
  void SendKeyToSelf(Word Key) override { NativeKey(Key); }
  void SendCharToSelf(char C) override { NativeChar(C); }
  bool GetShiftFlag() const override { return Shift; }
  void SetShiftFlag(bool Value) override { Shift = Value; }
  bool AcceptsCharAt(char&, Integer) override { return true; }
  void Beep() override { ++Beeps; }

 private:
  void NativeChar(char C) {
    if (C == 8) {
      if (SelLength == 0 && SelStart > 0) {
        // Without a selection the character before the caret is selected first, so one erase
        // serves both cases. At position 0 the length stays 0 and nothing is erased.
        --SelStart;
        SelLength = 1;
      }
      Text.erase(static_cast<size_t>(SelStart), static_cast<size_t>(SelLength));
    } else {
      // Replaces the selection or, if there is none, inserts. With "__-__", start 0 and length 1,
      // a '1' gives "1_-__" and the length of the text is unchanged.
      Text.replace(static_cast<size_t>(SelStart), static_cast<size_t>(SelLength), 1, C);
      ++SelStart;
    }
    SelLength = 0;
  }
  void NativeKey(Word Key) {
    const Integer Length = static_cast<Integer>(Text.size());
    switch (Key) {
      case 35: SelStart = Length; break;
      case 36: SelStart = 0; break;
      // With a selection, Left only collapses it to its start; Right below goes to its end
      // instead, or one character on, but not past the text.
      case 37: if (SelLength == 0 && SelStart > 0) --SelStart; break;
      case 39: SelStart = std::min(Length, SelStart + std::max<Integer>(SelLength, 1)); break;
      case 46: Text.erase(static_cast<size_t>(SelStart), static_cast<size_t>(std::max<Integer>(SelLength, 1))); break;
    }
    SelLength = 0;
  }
};

// The protected base lets test bodies use the fixture's members and pass this as a mode's
// properties.
class MaskEditModesTest : public ::testing::Test, protected TModeFixture {
 protected:
  void SetUp() override { FSaved = FormatSettings(); }
  // The format settings are global, and restoring them here works even when a test ends early.
  void TearDown() override { FormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};

}  // namespace

TEST_F(MaskEditModesTest, ClassicModeOverwritesAndSkipsLiterals) {
  Use<TuiMaskEditStandardMode>("00-00", "__-__");
  Click(0);
  EXPECT_EQ(SelLength, 1);  // one character is always highlighted
  Type("12");
  EXPECT_EQ(Text, "12-__");
  EXPECT_EQ(SelStart, 3);  // past the hyphen
  Type("3");
  EXPECT_EQ(Text, "12-3_");
  Type("\b");
  EXPECT_EQ(Text, "12-__");
  EXPECT_EQ(SelStart, 3);
  // The caret is at 3, just after the hyphen, so Backspace steps over it and blanks the 2 at index
  // 1.
  Type("\b");
  EXPECT_EQ(Text, "1_-__");  // the hyphen stays
  EXPECT_EQ(SelStart, 1);
  Type("x-9");  // refused silently; the literal is skipped
  EXPECT_EQ(Text, "19-__");
  EXPECT_EQ(Beeps, 0);
  Press(36);
  EXPECT_EQ(SelStart, 0);
  // Two steps go from 0 to 1 and then over the hyphen to 3; Left makes the same jump back.
  Press(39);
  Press(39);
  EXPECT_EQ(SelStart, 3);
  Press(37);
  EXPECT_EQ(SelStart, 1);
  Press(46);
  EXPECT_EQ(Text, "1_-__");
  Press(35);
  EXPECT_EQ(SelStart, 5);
  Type("5");
  EXPECT_EQ(Text.size(), 5u);  // the text length never changes
}

TEST_F(MaskEditModesTest, ClassicModeValueAndDisplay) {
  // Conversions work from their arguments, so this mode gets no editor.
  TuiMaskEditStandardMode Mode(nullptr, this);
  Mode.ApplyMask("00-00;0");
  String Result;
  Mode.FormatDisplayText("1234", false, Result);
  EXPECT_EQ(Result, "12-34");
  Mode.GetValueText("12-34", true, Result);
  EXPECT_EQ(Result, "1234");
  // One blank for each of the four digit positions and none for the hyphen, which the value leaves
  // out.
  EXPECT_EQ(Mode.GetEmptyValueText(), "    ");
  EXPECT_TRUE(Mode.IsValueComplete("12-34"));
  EXPECT_FALSE(Mode.IsValueComplete("12-3_"));
  EXPECT_FALSE(Mode.IsValueComplete("__-__"));
  // Changed without applying the mask again, so the flag has to take effect at the next call.
  IgnoreMaskBlank = true;
  EXPECT_TRUE(Mode.IsValueComplete("__-__"));  // the untouched template
  Mode.ApplyMask("!999");
  Mode.FormatDisplayText("12", false, Result);
  // With the leading '!' short text is filled from the right, so the blank stands in front.
  EXPECT_EQ(Result, "_12");
}

TEST_F(MaskEditModesTest, RegExprModeRefusesAndCutsTheTail) {
  Use<TuiMaskEditRegExprMode>("\\d+", "");
  Type("1a2");
  EXPECT_EQ(Text, "12");
  EXPECT_EQ(Beeps, 1);
  String Result;
  Mode->FormatDisplayText("12a34", false, Result);
  // Formatting skips what does not fit and goes on, whereas the edits below cut the text at the
  // first misfit: "1-34" becomes "1", not "13".
  EXPECT_EQ(Result, "1234");

  Use<TuiMaskEditRegExprMode>("\\d\\d-\\d\\d", "12-34");
  Click(1);
  Press(46);
  EXPECT_EQ(Text, "1");  // "-34" no longer fits after "1"
  Use<TuiMaskEditRegExprMode>("\\d\\d-\\d\\d", "12-34");
  Click(2);
  Type("\b");
  EXPECT_EQ(Text, "1");
  Use<TuiMaskEditRegExprMode>("\\d\\d-\\d\\d", "12-34");
  Click(3);
  Type("\b");
  EXPECT_EQ(Text, "12");  // without the hyphen "34" no longer fits
  EXPECT_TRUE(Mode->IsValueComplete("12-34"));
  EXPECT_FALSE(Mode->IsValueComplete("12-3"));
  // Empty text counts as complete although the expression itself needs five characters.
  EXPECT_TRUE(Mode->IsValueComplete(""));
}

TEST_F(MaskEditModesTest, RegExprModeFoldsCase) {
  Use<TuiMaskEditRegExprMode>("abc", "");
  Type("ABC");
  // The letters take the case of the expression, not the case typed.
  EXPECT_EQ(Text, "abc");
  CaseInsensitive = false;
  Use<TuiMaskEditRegExprMode>("abc", "");
  Type("A");
  EXPECT_EQ(Text, "");
}

TEST_F(MaskEditModesTest, RegExprModeReportsCompileErrors) {
  TuiMaskEditRegExprMode Mode(nullptr, this);
  Mode.ApplyMask("\\d");
  try {
    Mode.ApplyMask("(ab))(c");
    FAIL();
  } catch (const EuiMaskEditError& E) {
    // Character 5 is the second ')'. The group left open at the end is not reported as well.
    EXPECT_STREQ(E.what(), "Regular expression errors:\r\nLine1, Char5: Illegal ')'");
  }
  try {
    Mode.ApplyMask("a|\r\n(");
    FAIL();
  } catch (const EuiMaskEditError& E) {
    EXPECT_STREQ(E.what(), "Regular expression errors:\r\nMissing ')'");
  }
}

TEST_F(MaskEditModesTest, CompletingModeInsertsForcedLiterals) {
  // Must come before Use, because '/' in the mask stands for the date separator.
  FormatSettings().DateSeparator = '.';
  Use<TuiMaskEditRegExprExMode>("\\d\\d/\\d\\d", "");
  Type("123");
  EXPECT_EQ(Text, "12.3");
  Type("\b");
  EXPECT_EQ(Text, "12.");
  Type("\b");
  // Taking away only the dot would achieve nothing, since it is forced after two digits.
  EXPECT_EQ(Text, "1");  // the separator goes with the 2
  Type("2");
  EXPECT_EQ(Text, "12.");
  EXPECT_EQ(SelStart, 3);
  Press(37);
  EXPECT_EQ(SelStart, 1);  // before the 2
  Type("x");
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Text, "12.");
}

TEST_F(MaskEditModesTest, CompletingModeKeepsTheForcedPrefix) {
  TuiMaskEditRegExprExMode Display(nullptr, this);
  Display.ApplyMask("'ID-'\\d+");
  EXPECT_EQ(Display.GetEmptyValueText(), "ID-");
  String Result;
  Display.FormatDisplayText("", false, Result);
  EXPECT_EQ(Result, "ID-");
  // The bare prefix passes as the empty value, although \d+ asks for a digit.
  EXPECT_TRUE(Display.IsValueComplete("ID-"));
  EXPECT_TRUE(Display.IsValueComplete("ID-12"));
  EXPECT_FALSE(Display.IsValueComplete("ID-1a"));
  EXPECT_FALSE(Display.IsValueComplete("ID"));

  Use<TuiMaskEditRegExprExMode>("'ID-'\\d+", "ID-");
  Type("\b");
  EXPECT_EQ(Text, "ID-");
  EXPECT_EQ(Beeps, 1);
  Click(0);
  Press(46);
  EXPECT_EQ(Text, "ID-");
  EXPECT_EQ(Beeps, 2);
  Press(35);
  Type("42");
  EXPECT_EQ(Text, "ID-42");
  Type("\b\b");
  EXPECT_EQ(Text, "ID-");
}
