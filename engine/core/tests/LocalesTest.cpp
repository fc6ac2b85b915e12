/*
 * Checks the locale table that LoadLocales fills: lookup by name, which ids are valid, and the
 * character order and format settings given for an id. The fixture loads a table of its own for
 * each test. Id 0 is a real entry, "ANSI Standard", whose character order is plain byte order. An
 * unknown id or name raises no error but gets a fallback, so a caller who must know has to ask
 * IsValidLocale or LocaleExists.
 */
#include "engine/core/text/Locales.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class LocalesTest : public ::testing::Test {
 protected:
  void SetUp() override { FLocales.LoadLocales(); }
  TDataLocales FLocales;
};

TEST_F(LocalesTest, ListStartsWithAnsiStandardAndIsSortedByName) {
  // With three entries or more, the loop below compares at least one pair; it leaves out entry 0,
  // which is first whatever its name.
  ASSERT_GT(FLocales.Count(), 2);
  EXPECT_EQ(FLocales.Items(0)->Name, "ANSI Standard");
  EXPECT_EQ(FLocales.Items(0)->LocaleId, 0u);
  EXPECT_EQ(FLocales.Items(0)->Abbreviation, "ANSI");
  for (Integer k = 2; k < FLocales.Count(); ++k)
    EXPECT_LE(CompareLocaleNames(FLocales.Items(k - 1), FLocales.Items(k)), 0) << FLocales.Items(k)->Name;
  EXPECT_EQ(FLocales.GetLocaleId("ansi standard"), 0u);
  EXPECT_TRUE(FLocales.LocaleExists("ansi STANDARD"));
  EXPECT_EQ(FLocales.GetLocaleId("english (united states)"), 0x0409u);
  // An unknown name gives 0, the same id as "ANSI Standard"; only LocaleExists tells the two
  // apart.
  EXPECT_EQ(FLocales.GetLocaleId("Klingon"), 0u);
  EXPECT_FALSE(FLocales.LocaleExists("Klingon"));
}

TEST_F(LocalesTest, GermanPhoneBookIsListed) {
  EXPECT_EQ(FLocales.GetLocaleId("German (German Phone Book)"), GermanPhoneBookLocale);
  bool found = false;
  for (Integer k = 0; k < FLocales.Count(); ++k)
    if (FLocales.Items(k)->LocaleId == 0x10407) {
      found = true;
      EXPECT_EQ(FLocales.Items(k)->Abbreviation, "DEP");
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(FLocales.IsValidLocale(0x10407));
}

TEST_F(LocalesTest, ValidLocales) {
  EXPECT_TRUE(FLocales.IsValidLocale(0));
  EXPECT_TRUE(FLocales.IsValidLocale(0x0409));
  EXPECT_FALSE(FLocales.IsValidLocale(0x1234));
}

TEST_F(LocalesTest, CharOrderTablesArePermutationsKeepingControlCodes) {
  for (Integer k = 0; k < FLocales.Count(); ++k) {
    const Byte* order = FLocales.GetLocaleCharOrder(FLocales.Items(k)->LocaleId);
    for (int c = 0; c <= 30; ++c) ASSERT_EQ(order[c], c);
    std::array<bool, 256> seen{};
    // The 256 entries can set all 256 flags only if no code appears twice.
    for (int c = 0; c < 256; ++c) seen[order[c]] = true;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) << FLocales.Items(k)->Name;
  }
  const Byte* ansi = FLocales.GetLocaleCharOrder(0);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(ansi[c], c);
  EXPECT_TRUE(FLocales.Items(0)->CharOrderBuilt());
}

TEST_F(LocalesTest, UnknownLocaleGivesIdentityOrder) {
  const Byte* order = FLocales.GetLocaleCharOrder(0x7777);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(order[c], c);
  // A table that was never loaded falls back to byte order even for an id that is valid elsewhere.
  TDataLocales empty;
  EXPECT_EQ(empty.GetLocaleCharOrder(0x0409)[200], 200);
}

TEST_F(LocalesTest, CharOrderOfALocaleFollowsItsCollation) {
  const Byte* order = FLocales.GetLocaleCharOrder(0x0409);
  int pos[256];
  // order gives the code at each place; pos turns this round and gives the place of each code, so
  // places can be compared.
  for (int k = 0; k < 256; ++k) pos[order[k]] = k;
  EXPECT_LT(pos[' '], pos['0']);
  EXPECT_LT(pos['9'], pos['a']);
  EXPECT_LT(pos['a'], pos[0xE1]);  // equal ignoring accents: code order kept
  // Both lower case forms come before the capital: a, 0xE1, A, then b.
  EXPECT_LT(pos[0xE1], pos['A']);
  EXPECT_LT(pos['A'], pos['b']);
  // 0xDF is the German sharp s, which sorts as "ss" and so falls between s and t.
  EXPECT_LT(pos['s'], pos[0xDF]);
  EXPECT_LT(pos[0xDF], pos['t']);
  EXPECT_EQ(order[255], 0xB5);
}

TEST_F(LocalesTest, Formats) {
  const TFormatSettings ansi = FLocales.GetLocaleFormats(0);
  EXPECT_EQ(ansi.CurrencyString, "");
  EXPECT_EQ(ansi.DateSeparator, '-');
  EXPECT_EQ(ansi.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(ansi.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(ansi.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(ansi.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(ansi.LongMonthNames[11], "December");
  EXPECT_EQ(ansi.ShortDayNames[0], "Sun");

  const TFormatSettings us = FLocales.GetLocaleFormats(0x0409);
  EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(us.LongTimeFormat, "h:mm:ss AMPM");

  const TFormatSettings de = FLocales.GetLocaleFormats(0x0407);
  EXPECT_EQ(de.DecimalSeparator, ',');
  EXPECT_EQ(de.ThousandSeparator, '.');
  // Texts are in the Windows-1252 code page, where 0x80 is the euro sign and 0xE4 is a with
  // umlaut.
  EXPECT_EQ(de.CurrencyString, "\x80");
  EXPECT_EQ(de.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(de.LongDayNames[6], "Samstag");
  EXPECT_EQ(de.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(FLocales.GetLocaleFormats(GermanPhoneBookLocale).LongMonthNames[2], "M\xE4rz");

  // The fallback has settings of its own, not those of id 0: "$" and "M/d/yyyy" instead of no
  // currency and "yyyy-mm-dd".
  const TFormatSettings unknown = FLocales.GetLocaleFormats(0x7777);
  EXPECT_EQ(unknown.CurrencyString, "$");
  EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(unknown.LongDateFormat, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(unknown.LongMonthNames[0], "January");
}

}  // namespace
