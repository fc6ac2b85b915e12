/*
 * Converts colour values to RGB and to and from text. One name table serves both directions:
 * ColorToString searches it by value and falls back to hexadecimal, while StringToColor tries the
 * names first and then parses a number.
 */
#include "Colors.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Exceptions.h"

Cardinal ColorToRGB(TColor Color) {
  // A system colour has the top bit set and is therefore negative; the low byte is its index.
  // clBtnFace, 0x8000000F, asks for index 15.
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return static_cast<Cardinal>(Color);
}

namespace {

struct ColorName {
  TColor Value;
  const char* Name;
};

const ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
};

}  // namespace

// The first entry with the value wins. An unnamed 0x123456 becomes "$00123456", ten bytes with the
// terminator.
String ColorToString(TColor Color) {
  for (const ColorName& entry : kColorNames)
    if (entry.Value == Color) return entry.Name;
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(Color));
  return text;
}

// Letter case is ignored, and Color is left untouched when the name is unknown.
bool IdentToColor(const String& Ident, TColor& Color) {
  for (const ColorName& entry : kColorNames) {
    if (lstrcmpiA(entry.Name, Ident.c_str()) == 0) {
      Color = entry.Value;
      return true;
    }
  }
  return false;
}

TColor StringToColor(const String& Text) {
  TColor color;
  if (IdentToColor(Text, color)) return color;
  const char* begin = Text.c_str();
  int base = 10;
  if (*begin == '$') {
    ++begin;
    base = 16;
  } else if (begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    begin += 2;
    base = 16;
  }
  char* end = nullptr;
  long long value = std::strtoll(begin, &end, base);
  // Rejects a missing number, such as a lone "$", and trailing characters. The range spans signed
  // and unsigned 32 bits, so "$8000000F" parses as 2147483663 and the cast below turns it into the
  // negative clBtnFace.
  if (*begin == '\0' || end == nullptr || *end != '\0' || value < INT32_MIN || value > UINT32_MAX)
    throw EConvertError("'" + Text + "' is not a valid colour value");
  return static_cast<TColor>(static_cast<uint32_t>(value));
}
