/*
 * Checks that a word list and two character sets survive being written across a chain of
 * fixed-size pages and read back, and that malformed streams are refused. The pages live in
 * memory: the writer's callback appends one when a value no longer fits, and the reader's callback
 * walks the same pages in order until it returns null. The chain has to outlive its writers and
 * readers, because their callbacks keep its address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/storage/TextParamPages.h"
#include "platform/rtl/ByteIO.h"

namespace {

// A chain of page data areas that grows on demand, as the writer takes pages.
struct PageChain {
  // The 0xAA fill makes bytes that were never written recognisable, which the straddling test
  // relies on.
  explicit PageChain(Integer usable) : Usable(usable) { Pages.emplace_back(size_t(usable), 0xAA); }
  Integer Usable;
  std::vector<std::vector<Byte>> Pages;

  TTextParamWriter Writer() {
    return TTextParamWriter(Usable, Pages[0].data(), [this] {
      // Growing the outer vector moves the inner ones without moving their bytes, so page pointers
      // handed out earlier stay valid.
      Pages.emplace_back(size_t(Usable), 0xAA);
      return Pages.back().data();
    });
  }
  TTextParamReader Reader() {
    auto next = std::make_shared<size_t>(0);
    // The counter is shared so that it outlives this call. It is raised before use because page 0
    // already went to the constructor.
    return TTextParamReader(Usable, Pages[0].data(), [this, next]() -> const Byte* {
      return ++*next < Pages.size() ? Pages[*next].data() : nullptr;
    });
  }
};

TTextCharSet SetOf(const char* chars) {
  TTextCharSet set;
  for (const char* c = chars; *c; ++c) set.Include(Byte(*c));
  return set;
}

}  // namespace

TEST(TextParamPages, ManyPagesReadBackInOrder) {
  PageChain chain(50);
  std::vector<String> words;
  for (int i = 0; i < 40; ++i) words.push_back("word" + std::to_string(i * 37));
  auto writer = chain.Writer();
  ASSERT_TRUE(WriteTextParams(writer, words, SetOf(" ,."), SetOf("abc")));
  EXPECT_GT(chain.Pages.size(), 5u);
  auto reader = chain.Reader();
  std::vector<String> back;
  TTextCharSet space, include;
  ASSERT_TRUE(ReadTextParams(reader, back, space, include));
  EXPECT_EQ(back, words);
  EXPECT_EQ(space, SetOf(" ,."));
  EXPECT_EQ(include, SetOf("abc"));
}

TEST(TextParamPages, ValueThatWouldStraddleStartsTheNextPage) {
  PageChain chain(10);
  auto writer = chain.Writer();
  ASSERT_TRUE(writer.WriteInteger(1));      // 0..3
  ASSERT_TRUE(writer.WriteBytes("abcd", 4));  // 4..7
  ASSERT_TRUE(writer.WriteInteger(7));      // 2 bytes left: next page
  ASSERT_EQ(chain.Pages.size(), 2u);
  EXPECT_EQ(LoadI32(chain.Pages[1].data()), 7);
  EXPECT_EQ(chain.Pages[0][8], 0xAA);  // the rest of the first page is left alone
  EXPECT_FALSE(writer.WriteBytes("0123456789A", 11));  // larger than a page
}

TEST(TextParamPages, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<Integer> integers;
  };
  // Pages hold 32 bytes here, so length 40 passes the 255 limit but cannot fit a page, and 31 is
  // one short of a 256-bit set.
  const std::vector<Case> cases{
      {"negative count", {-1}},
      {"word longer than 255", {1, 300}},
      {"word longer than a page", {1, 40}},
      {"set of the wrong length", {0, 31}},
      {"chain ends early", {2, 1}},
  };
  for (const Case& c : cases) {
    PageChain chain(32);
    auto writer = chain.Writer();
    for (Integer v : c.integers) writer.WriteInteger(v);
    // Two words are promised and only this one, of length 1, is supplied.
    if (c.integers.size() == 2 && c.integers[0] == 2) writer.WriteBytes("x", 1);
    auto reader = chain.Reader();
    std::vector<String> words;
    TTextCharSet space, include;
    EXPECT_FALSE(ReadTextParams(reader, words, space, include)) << c.what;
  }
}
