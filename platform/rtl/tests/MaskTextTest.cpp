#include "platform/rtl/MaskText.h"

#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"

TEST(MaskText, FormatsByTheClassicRules) {
  struct Case {
    const char* Mask;
    const char* Value;
    const char* Expected;
  };
  const Case cases[] = {
      // Forward fill: literals inserted, missing positions blank.
      {"000-0000;0;_", "5551234", "555-1234"},
      {"000-0000;0;_", "55", "55_-____"},
      {"(999) 000;0;*", "123456", "(123) 456"},
      // An escaped literal is not a position.
      {"\\L00;0;_", "12", "L12"},
      // From the right: the value's end meets the mask's last position.
      {"!### ### ### KB;0;*", "1", "*** *** **1 KB"},
      {"!### ### ### KB;0;*", "5242880", "**5 242 880 KB"},
      {"!### ### ### KB;0;*", "123456789", "123 456 789 KB"},
      // A longer value keeps its extra characters.
      {"!00;0;_", "12345", "12345"},
      {"00;0;_", "12345", "12345"},
      // No blank field: '_'.
      {"00", "1", "1_"},
      // Case directives take no position.
      {">LL<ll;0;_", "abcd", "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMaskText(c.Mask, c.Value), c.Expected) << c.Mask << " / " << c.Value;
}

TEST(MaskText, SeparatorsAndBlank) {
  EXPECT_EQ(FormatMaskText("00:00;0;_", "1230"), String("12") + FormatSettings().TimeSeparator + "30");
  EXPECT_EQ(FormatMaskText("00/00;0;_", "0112"), String("01") + FormatSettings().DateSeparator + "12");
  EXPECT_EQ(MaskGetMaskBlank("!### KB;0;*"), '*');
  EXPECT_EQ(MaskGetMaskBlank("###"), '_');
}
