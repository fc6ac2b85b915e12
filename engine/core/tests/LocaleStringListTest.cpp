/*
 * Checks a string list that keeps itself sorted, with order and equality taken from its locale.
 * The tests add words in scattered order, then read them back by index or look them up by whole
 * text, mask or prefix. Under locale 0 case is ignored and accented letters sort by byte value;
 * under 0x0409 accents are ignored too, so the same words can change places or become duplicates.
 */
#include "engine/core/text/LocaleStringList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<String> Items(const TStringList& list) {
  std::vector<String> out;
  for (Integer k = 0; k < list.GetCount(); ++k) out.push_back(list.Get(k));
  return out;
}

TEST(LocaleStringList, SortedWithoutCaseDuplicates) {
  TLocaleStringList list;
  EXPECT_TRUE(list.GetSorted());
  EXPECT_EQ(list.GetDuplicates(), dupIgnore);
  EXPECT_EQ(list.GetLocale(), 0u);
  for (const char* s : {"beta", "Alpha", "ALPHA", "gamma", "alpha", "Beta"}) list.Add(s);
  // The first spelling added stays: "Alpha" and "beta" are kept, their three later variants
  // dropped.
  EXPECT_EQ(Items(list), (std::vector<String>{"Alpha", "beta", "gamma"}));
}

TEST(LocaleStringList, LocaleOrderPlacesAccentedWordsAmongTheirLetters) {
  const std::vector<String> words = {"\xE9t\xE9", "ezra", "eagle", "fig", "Zoo", "apple"};
  TLocaleStringList bytes;
  for (const String& w : words) bytes.Add(w);
  // Byte 0xE9 is above the ASCII letters, so its word lands after "Zoo".
  EXPECT_EQ(Items(bytes), (std::vector<String>{"apple", "eagle", "ezra", "fig", "Zoo", "\xE9t\xE9"}));

  TLocaleStringList locale;
  locale.SetLocale(0x0409);
  for (const String& w : words) locale.Add(w);
  EXPECT_EQ(Items(locale), (std::vector<String>{"apple", "eagle", "\xE9t\xE9", "ezra", "fig", "Zoo"}));
  locale.Add("ETE");  // equal ignoring case and accents
  EXPECT_EQ(locale.GetCount(), 6);

  // Setting the locale afterwards sorts again.
  bytes.SetLocale(0x0409);
  EXPECT_EQ(Items(bytes), Items(locale));
}

TEST(LocaleStringList, Find) {
  TLocaleStringList list;
  Integer index = -1;
  EXPECT_FALSE(list.Find("x", index));
  EXPECT_EQ(index, 0);
  for (const char* s : {"delta", "alpha", "charlie"}) list.Add(s);
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 1);
  // A miss still sets index, to the place where the text would belong: 1 puts "bravo" between
  // "alpha" and "charlie", 3 is past the end.
  EXPECT_FALSE(list.Find("bravo", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("echo", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf("Delta"), 2);
}

TEST(LocaleStringList, FindMaskAndPrefix) {
  for (Cardinal locale : {0u, 0x0409u}) {
    TLocaleStringList list;
    list.SetLocale(locale);
    for (const char* s : {"data*", "index", "zebra"}) list.Add(s);
    Integer index = -1;
    // The stored items are the masks and the argument is plain text. The star may stand for
    // nothing, so "DATA" matches "data*" but "dat" does not.
    EXPECT_TRUE(list.FindMask("database", index)) << locale;
    EXPECT_EQ(list.Get(index), "data*");
    EXPECT_TRUE(list.FindMask("DATA", index));
    EXPECT_FALSE(list.FindMask("dat", index));
    EXPECT_TRUE(list.FindMask("Index", index));
    EXPECT_FALSE(list.FindMask("indexes", index));  // no "*": whole texts only
    EXPECT_FALSE(list.Find("database", index));

    // Only the given number of characters counts: "zebr" begins "zebra", "zea" does not.
    EXPECT_TRUE(list.FindPrefix("zebras", index, 4));
    EXPECT_EQ(list.Get(index), "zebra");
    EXPECT_FALSE(list.FindPrefix("zeal", index, 3));
  }
  TLocaleStringList all;
  all.Add("*");
  Integer index = -1;
  EXPECT_TRUE(all.FindMask("anything", index));
}

TEST(LocaleStringList, CompareLocaleStringLists) {
  TLocaleStringList a, b;
  for (const char* s : {"one", "two"}) a.Add(s);
  for (const char* s : {"ONE", "Two"}) b.Add(s);
  EXPECT_TRUE(CompareLocaleStringLists(0, &a, &b));
  EXPECT_TRUE(CompareLocaleStringLists(0, nullptr, nullptr));
  EXPECT_FALSE(CompareLocaleStringLists(0, &a, nullptr));
  EXPECT_FALSE(CompareLocaleStringLists(0, nullptr, &b));
  b.Add("three");
  EXPECT_FALSE(CompareLocaleStringLists(0, &a, &b));
  TLocaleStringList c;
  for (const char* s : {"one", "tw\xF6"}) c.Add(s);
  // The locale passed in decides, not the lists' own, which is 0 in both calls.
  EXPECT_FALSE(CompareLocaleStringLists(0, &a, &c));
  EXPECT_TRUE(CompareLocaleStringLists(0x0409, &a, &c));
}

}  // namespace
