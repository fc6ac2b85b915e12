/*
 * Turns shortcut codes into menu text and back from one table, then tries the empty, lower-case
 * and unparsable cases.
 */
#include <gtest/gtest.h>

#include "Menus.h"

TEST(ShortCutText, NamesAndParsesShortCuts) {
  const struct {
    TShortCut Value;
    const char* Text;
  } cases[] = {
      {static_cast<TShortCut>(scCtrl | 'S'), "Ctrl+S"},
      {static_cast<TShortCut>(scCtrl | scAlt | 'S'), "Ctrl+Alt+S"},
      {static_cast<TShortCut>(scShift | VK_F4), "Shift+F4"},
      {VK_DELETE, "Del"},
      {static_cast<TShortCut>(scAlt | VK_RETURN), "Alt+Enter"},
      {VK_NUMPAD3, "Num 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.Value), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), c.Value) << c.Text;
  }
  EXPECT_EQ(ShortCutToText(0), "");
  EXPECT_EQ(TextToShortCut("ctrl+s"), static_cast<TShortCut>(scCtrl | 'S'));
  // A modifier without a key gives 0, as does an unknown name, and 0 is also the code whose text
  // is empty.
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Nonsense"), 0);
}
