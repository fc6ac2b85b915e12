/*
 * Checks how text is broken into index words, and which default stop words and character sets
 * steer that. Before each test the fixture loads the default sets, and its helper runs the
 * splitter and returns the words with the number kept in each list entry's object slot. That
 * number is the word's zero-based position in the text, or its number of occurrences in counting
 * mode.
 */
#include "engine/core/text/TextWords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/text/LocaleStringList.h"

namespace {

class TextWordsTest : public ::testing::Test {
 protected:
  // A null stop list is accepted when only the two sets are wanted.
  void SetUp() override { GetTextIndexDefaults(nullptr, FSpaces, FIncludes); }

  // Words with their objects, in list order.
  std::vector<std::pair<String, Integer>> Split(const String& text, bool wildcards, bool countWords,
                                                const TTextIndexTokenFilter& filter = {}) {
    // Nothing is cleared here: tests that split several times rely on the splitter emptying the
    // list itself.
    SplitTextIndexWords("T", "F", wildcards, countWords, FIncludes, FSpaces, &FWords,
                        static_cast<Integer>(text.size()), text.data(), filter);
    std::vector<std::pair<String, Integer>> out;
    for (Integer k = 0; k < FWords.GetCount(); ++k) out.emplace_back(FWords.Get(k), TextWordValue(FWords.GetObjects(k)));
    return out;
  }

  TTextCharSet FSpaces, FIncludes;
  TLocaleStringList FWords;
};

using Words = std::vector<std::pair<String, Integer>>;

TEST_F(TextWordsTest, Defaults) {
  TLocaleStringList stop;
  // Sorting is off so that the 22 defaults follow the existing entry, giving 23 in a known order.
  stop.SetSorted(false);
  stop.Add("KEEP");
  GetTextIndexDefaults(&stop, FSpaces, FIncludes);
  ASSERT_EQ(stop.GetCount(), 23);
  EXPECT_EQ(stop.Get(0), "KEEP");
  EXPECT_EQ(stop.Get(1), "A");
  EXPECT_EQ(stop.Get(14), "THE");
  EXPECT_EQ(stop.Get(22), "WILL");

  String spaces, includes;
  for (int c = 0; c < 256; ++c) {
    if (FSpaces.Contains(static_cast<Byte>(c))) spaces += static_cast<char>(c);
    if (FIncludes.Contains(static_cast<Byte>(c))) includes += static_cast<char>(c);
  }
  String expectedSpaces;
  for (int c = 1; c <= 32; ++c) expectedSpaces += static_cast<char>(c);
  expectedSpaces += "*+,-./:;<=>\\`";
  EXPECT_EQ(spaces, expectedSpaces);
  // Ten digits, 26 capitals, the underscore, 26 small letters and codes 128 to 254 make 190.
  EXPECT_EQ(includes.size(), 10u + 26u + 1u + 26u + 127u);
  EXPECT_TRUE(FIncludes.Contains(128));
  EXPECT_TRUE(FIncludes.Contains(254));
  EXPECT_FALSE(FIncludes.Contains(255));
  EXPECT_FALSE(FIncludes.Contains('\''));
  EXPECT_EQ(FSpaces.Bytes[4], 0x01);  // code 32: bit 0 of byte 4
}

TEST_F(TextWordsTest, PositionsAndDroppedCharacters) {
  // Without sorting, the list keeps the order of the text.
  FWords.SetSorted(false);
  EXPECT_EQ(Split("Ab-cd ef", false, false), (Words{{"Ab", 0}, {"cd", 3}, {"ef", 6}}));
  // An apostrophe is in neither set, so it is dropped without ending the word.
  EXPECT_EQ(Split("don't", false, false), (Words{{"dont", 0}}));
  // The position is that of the first character kept: the t at 3, not the apostrophe at 2.
  EXPECT_EQ(Split("  'tis", false, false), (Words{{"tis", 3}}));
  EXPECT_EQ(Split(" -.,:  ", false, false), Words{});
  EXPECT_EQ(Split("", false, false), Words{});
}

TEST_F(TextWordsTest, Wildcards) {
  // The star is a separator by default and becomes part of a word only in wildcard mode.
  EXPECT_EQ(Split("data*", true, false), (Words{{"data*", 0}}));
  EXPECT_EQ(Split("data*", false, false), (Words{{"data", 0}}));
  EXPECT_EQ(Split("da*ta x", true, false), (Words{{"da*ta", 0}, {"x", 6}}));
}

TEST_F(TextWordsTest, LongWordIsCut) {
  FWords.SetSorted(false);
  const String longWord(70, 'w');
  const Words w = Split(longWord + " next", false, false);
  ASSERT_EQ(w.size(), 2u);
  // A word keeps its first 61 characters and the rest is skipped, not started as a new word. The
  // next position still counts all 70 letters and the space, giving 71.
  EXPECT_EQ(w[0].first, String(61, 'w'));
  EXPECT_EQ(w[1], (std::pair<String, Integer>{"next", 71}));
}

TEST_F(TextWordsTest, CountingMode) {
  // Counting ignores case and keeps the spelling met first, so THE adds to "the".
  EXPECT_EQ(Split("the cat THE dog the", false, true), (Words{{"cat", 1}, {"dog", 1}, {"the", 3}}));

  String many;
  for (int k = 0; k < 70000; ++k) many += "ab ";
  // The count stops at 65535 instead of wrapping, although the word occurs 70000 times.
  EXPECT_EQ(Split(many, false, true), (Words{{"ab", 65535}}));
}

TEST_F(TextWordsTest, TokenFilter) {
  std::vector<String> seen;
  auto filter = [&](const String& table, const String& field, const String& word) {
    EXPECT_EQ(table, "T");
    EXPECT_EQ(field, "F");
    seen.push_back(word);
    return word != "THE";
  };
  EXPECT_EQ(Split("THE end", false, false, filter), (Words{{"end", 4}}));
  EXPECT_EQ(Split("THE end THE", false, true, filter), (Words{{"end", 1}}));
  // The filter is asked about every occurrence, not once per distinct word: two in the first text
  // and three in the second.
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(TextWordsTest, OnlyTheGivenLengthIsRead) {
  const char text[] = "alpha beta";
  // The length decides where reading stops, not the terminator: 5 covers just the first word.
  SplitTextIndexWords("T", "F", false, false, FIncludes, FSpaces, &FWords, 5, text);
  ASSERT_EQ(FWords.GetCount(), 1);
  EXPECT_EQ(FWords.Get(0), "alpha");
}

}  // namespace
