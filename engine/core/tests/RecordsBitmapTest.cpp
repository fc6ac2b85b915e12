/*
 * Exercises a bitmap of records numbered from 1 and packed 32 to a word, on fixed cases first and
 * then on random ones compared with a plain list or an array of flags. Several tests return to one
 * rule: bits above the record count stay clear, or counting and regrowing would bring up records
 * nobody set. Searches move a position held by the caller to the n-th set record strictly past it,
 * and leave it alone when there is none. Fixed seeds make a failing random round repeatable.
 */
#include "engine/core/storage/RecordsBitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Reads through IsSet one record at a time, so the ascending list can serve as a check on the
// searches and on CountSet.
std::vector<Cardinal> SetRecords(const TRecordsBitmap& bitmap) {
  std::vector<Cardinal> result;
  for (Cardinal r = 1; r <= bitmap.GetCount(); ++r)
    if (bitmap.IsSet(r)) result.push_back(r);
  return result;
}

}  // namespace

TEST(RecordsBitmap, SizesAcrossWordBoundaries) {
  // Words are the count divided by 32, rounded up, and the remainder is what spills into the last
  // word: 100 records fill 3 words and put 4 in a fourth, while 64 need no extra word.
  const struct {
    Cardinal count, words, remainder;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {32, 1, 0}, {33, 2, 1}, {64, 2, 0}, {100, 4, 4}};
  for (const auto& c : cases) {
    TRecordsBitmap bitmap(c.count);
    EXPECT_EQ(bitmap.GetWordCount(), c.words) << c.count;
    EXPECT_EQ(bitmap.GetRemainder(), c.remainder) << c.count;
    EXPECT_EQ(bitmap.GetCapacityBits(), c.words * 32) << c.count;
    bitmap.SetAll();
    // For 100 records the capacity is 128 bits, so SetAll has to leave the top 28 clear or this
    // would give 128.
    EXPECT_EQ(bitmap.CountSet(), c.count) << c.count;
    bitmap.Invert();
    EXPECT_EQ(bitmap.CountSet(), 0u) << c.count;
    bitmap.Invert();
    EXPECT_EQ(bitmap.CountSet(), c.count) << c.count;
    bitmap.ClearAll();
    EXPECT_EQ(bitmap.CountSet(), 0u) << c.count;
  }
}

TEST(RecordsBitmap, ShrinkClearsBitsAboveCountAndGrowthShowsZeros) {
  TRecordsBitmap bitmap(100);
  for (Cardinal r : {10u, 40u, 41u, 90u}) bitmap.Include(r);
  // Records 40 and 41 share the word for 33 to 64, so the cut must mask inside that word as well
  // as drop the one holding 90.
  bitmap.SetCount(40);
  EXPECT_EQ(SetRecords(bitmap), (std::vector<Cardinal>{10, 40}));
  EXPECT_EQ(bitmap.GetAllocatedBytes(), 16u);  // never shrinks
  bitmap.SetCount(100);
  EXPECT_EQ(SetRecords(bitmap), (std::vector<Cardinal>{10, 40}));
  EXPECT_EQ(bitmap.CountSet(), 2u);

  // Here the new count falls on a word edge, so no word is partly kept, yet the third word, full
  // before, must come back empty.
  TRecordsBitmap full(96);
  full.SetAll();
  full.SetCount(64);
  full.SetCount(96);
  EXPECT_EQ(full.CountSet(), 64u);
}

TEST(RecordsBitmap, FindNextAndPrior) {
  TRecordsBitmap bitmap(200);
  // A sparse word, a full word (65..96), and single bits on word edges.
  for (Cardinal r : {3u, 32u, 33u, 150u, 200u}) bitmap.Include(r);
  for (Cardinal r = 65; r <= 96; ++r) bitmap.Include(r);

  Cardinal p = 0;
  EXPECT_TRUE(bitmap.FindNext(p, 1));
  EXPECT_EQ(p, 3u);
  EXPECT_TRUE(bitmap.FindNext(p, 1));
  EXPECT_EQ(p, 32u);
  EXPECT_TRUE(bitmap.FindNext(p, 1));
  EXPECT_EQ(p, 33u);
  // From 33 the next 32 set records are 65 to 96, so n = 32 lands on 96 and n = 33 goes on to 150.
  // From 70 the full word still offers 26, 71 to 96. A miss, as from 150 with n = 2, leaves the
  // position at 150.
  const struct {
    Cardinal from, n;
    bool found;
    Cardinal at;
  } nextCases[] = {{33, 1, true, 65},   {33, 32, true, 96}, {33, 33, true, 150}, {0, 4, true, 65},
                   {70, 26, true, 96},  {70, 27, true, 150}, {150, 1, true, 200}, {150, 2, false, 150},
                   {200, 1, false, 200}, {199, 1, true, 200}};
  for (const auto& c : nextCases) {
    Cardinal q = c.from;
    EXPECT_EQ(bitmap.FindNext(q, c.n), c.found) << c.from << "+" << c.n;
    EXPECT_EQ(q, c.at) << c.from << "+" << c.n;
  }
  // Below 201 there are 37 set records: 3, 32, 33, the 32 of the full word, 150 and 200. So n = 37
  // reaches 3, and n = 38 fails with the position still 201. From 97 the full word uses up 32
  // steps, then come 33 and 32, the 34th.
  const struct {
    Cardinal from, n;
    bool found;
    Cardinal at;
  } priorCases[] = {{201, 1, true, 200}, {200, 1, true, 150}, {150, 1, true, 96},  {150, 32, true, 65},
                    {150, 33, true, 33}, {97, 34, true, 32},  {80, 15, true, 65},  {66, 1, true, 65},
                    {65, 1, true, 33},   {3, 1, false, 3},    {1, 1, false, 1},    {201, 38, false, 201},
                    {201, 37, true, 3}};
  for (const auto& c : priorCases) {
    Cardinal q = c.from;
    EXPECT_EQ(bitmap.FindPrior(q, c.n), c.found) << c.from << "-" << c.n;
    EXPECT_EQ(q, c.at) << c.from << "-" << c.n;
  }
}

// Against a plain walk over the records: starts in the last, partly used word must not see the
// bits before the start again.
TEST(RecordsBitmap, SearchesAgreeWithPlainWalk) {
  TRecordsBitmap tail(40);
  tail.Include(34);
  Cardinal p = 35;
  EXPECT_FALSE(tail.FindNext(p, 1));
  EXPECT_EQ(p, 35u);

  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const Cardinal count = rng() % 130;
    TRecordsBitmap bitmap(count);
    // 0 leaves the bitmap empty, 1 and 2 set about a quarter and a half of the records, and 3 sets
    // every one.
    const int density = int(rng() % 4);  // sparse .. full words
    for (Cardinal r = 1; r <= count; ++r)
      if (density == 3 || int(rng() % 4) < density) bitmap.Include(r);
    const std::vector<Cardinal> set = SetRecords(bitmap);
    for (Cardinal from = 0; from <= count + 1; ++from) {
      for (Cardinal n : {1u, 2u, 5u, 33u}) {
        Cardinal expectNext = from, expectPrior = from;
        bool nextFound = false, priorFound = false;
        Cardinal seen = 0;
        for (Cardinal r : set)
          if (r > from && ++seen == n) { expectNext = r; nextFound = true; break; }
        seen = 0;
        for (auto it = set.rbegin(); it != set.rend(); ++it)
          if (*it < from && ++seen == n) { expectPrior = *it; priorFound = true; break; }
        Cardinal q = from;
        ASSERT_EQ(bitmap.FindNext(q, n), nextFound) << count << " next " << from << "+" << n;
        ASSERT_EQ(q, expectNext) << count << " next " << from << "+" << n;
        q = from;
        ASSERT_EQ(bitmap.FindPrior(q, n), priorFound) << count << " prior " << from << "-" << n;
        ASSERT_EQ(q, expectPrior) << count << " prior " << from << "-" << n;
      }
    }
  }
}

// Long runs of empty words are skipped in chunks: a lone bit on either side of a chunk's edge, or
// in the last words after one, is still found and counted.
TEST(RecordsBitmap, LoneBitsAfterLongEmptyRuns) {
  for (Cardinal count : {255u, 256u, 257u, 2000u, 4097u})
    for (Cardinal r : {1u, 32u, 33u, 256u, 257u, 288u, 289u, 513u, 1024u, 1025u, 1999u, 2000u, 4097u}) {
      if (r > count) continue;
      // A second of 0 is never above r and so means a lone bit; otherwise the last record is set
      // too, unless r already is the last.
      for (Cardinal second : {0u, count}) {
        TRecordsBitmap bitmap(count);
        bitmap.Include(r);
        if (second > r) bitmap.Include(second);
        bitmap.GetWords();
        std::vector<Cardinal> expected{r};
        if (second > r) expected.push_back(second);
        std::vector<Cardinal> walked;
        for (Cardinal p = 0; bitmap.FindNext(p);) walked.push_back(p);
        EXPECT_EQ(walked, expected) << count << " " << r << " " << second;
        EXPECT_EQ(bitmap.CountSet(), Cardinal(expected.size())) << count << " " << r << " " << second;
        TRecordsBitmap copy;
        copy.Assign(bitmap);
        EXPECT_EQ(SetRecords(copy), expected) << count << " " << r << " " << second;
      }
    }
}

TEST(RecordsBitmap, CombineKeepsBitsAboveCountClear) {
  TRecordsBitmap a(40), b(40);
  a.Include(1);
  a.Include(35);
  b.Include(35);
  b.Include(40);
  TRecordsBitmap both;
  both.Assign(a);
  both.AndWith(b);
  EXPECT_EQ(SetRecords(both), (std::vector<Cardinal>{35}));
  TRecordsBitmap either;
  either.Assign(a);
  either.OrWith(b);
  EXPECT_EQ(SetRecords(either), (std::vector<Cardinal>{1, 35, 40}));
  either.Invert();
  EXPECT_EQ(either.CountSet(), 37u);
  // The second word holds records 33 to 64 from its lowest bit up. Shifting by 8 drops 33 to 40
  // and leaves the places of 41 to 64, which Invert must not have set.
  EXPECT_EQ(either.GetWords()[1] >> 8, 0u);

  // Assign from a smaller bitmap into a larger one.
  TRecordsBitmap big(300);
  big.SetAll();
  big.Assign(a);
  EXPECT_EQ(big.GetCount(), 40u);
  EXPECT_EQ(SetRecords(big), (std::vector<Cardinal>{1, 35}));
  // Growing back to 300 would uncover leftovers of the earlier SetAll if Assign had dealt only
  // with the words a uses.
  big.SetCount(300);
  EXPECT_EQ(big.CountSet(), 2u);
}

namespace {

// A random set of one of the shapes a bitmap keeps apart: a few records, records 1..n, many.
void FillRandom(TRecordsBitmap& b, std::vector<bool>& model, std::mt19937& rng) {
  const Cardinal count = b.GetCount();
  b.ClearAll();
  model.assign(count + 1, false);
  switch (rng() % 4) {
    case 0:
      break;
    case 1:
      // The count is tested before the body runs, so the modulo never divides by 0. A record drawn
      // twice changes nothing.
      for (int i = int(rng() % 40); i > 0 && count > 0; --i) {
        const Cardinal r = 1 + rng() % count;
        b.Include(r);
        model[r] = true;
      }
      break;
    case 2: {
      b.SetAll();
      const Cardinal keep = count == 0 ? 0 : rng() % (count + 1);
      for (Cardinal r = count; r > keep; --r) b.Exclude(r);
      for (Cardinal r = 1; r <= keep; ++r) model[r] = true;
      break;
    }
    default:
      for (Cardinal r = 1; r <= count; ++r)
        if (rng() % 3 == 0) b.Include(r), model[r] = true;
  }
}

}  // namespace

// Every operation, whatever form either side is in, against a plain array of flags.
TEST(RecordsBitmap, FormsAgreeWithPlainModel) {
  std::mt19937 rng(29);
  for (int round = 0; round < 200; ++round) {
    Cardinal count = rng() % 3 == 0 ? rng() % 70 : 100 + rng() % 500;
    TRecordsBitmap b(count), other(count);
    std::vector<bool> model, otherModel;
    FillRandom(b, model, rng);
    for (int step = 0; step < 30; ++step) {
      // Only other is refilled at each step; b carries its state on, so an operation meets it in
      // whatever form the earlier steps left.
      FillRandom(other, otherModel, rng);
      const Cardinal r = count == 0 ? 0 : 1 + rng() % count;
      switch (rng() % 10) {
        case 0:
          if (r != 0) b.Include(r), model[r] = true;
          break;
        case 1:
          if (r != 0) b.Exclude(r), model[r] = false;
          break;
        case 2:
          b.AndWith(other);
          for (Cardinal i = 1; i <= count; ++i) model[i] = model[i] && otherModel[i];
          break;
        case 3:
          b.OrWith(other);
          for (Cardinal i = 1; i <= count; ++i) model[i] = model[i] || otherModel[i];
          break;
        case 4:
          b.Invert();
          for (Cardinal i = 1; i <= count; ++i) model[i] = !model[i];
          break;
        case 5:
          b.Assign(other);
          model = otherModel;
          break;
        case 6: {
          const Cardinal n = rng() % (count + 40);
          // Both bitmaps are resized to keep their counts equal. With a count of 100, n runs from
          // 0 to 139, so this shrinks as well as grows, and added records are expected clear.
          // otherModel can stay stale because FillRandom rebuilds it before it is next read.
          b.SetCount(n);
          other.SetCount(n);
          model.resize(std::min(count, n) + 1);
          model.resize(n + 1, false);
          count = n;
          break;
        }
        case 7: {
          // Clearing b before copying back proves that the copy holds bits of its own; with shared
          // storage both would end up empty.
          const TRecordsBitmap copy(b);
          b.ClearAll();
          b = copy;
          break;
        }
        case 8:
          b.SetAll();
          model.assign(count + 1, true);
          break;
        default:
          for (Cardinal i = r; i > 0 && i <= count && i < r + 50; ++i) b.Include(i), model[i] = true;
      }
      std::vector<Cardinal> expected;
      for (Cardinal i = 1; i <= count; ++i)
        if (model[i]) expected.push_back(i);
      ASSERT_EQ(SetRecords(b), expected) << round << "/" << step;
      ASSERT_EQ(b.CountSet(), Cardinal(expected.size())) << round << "/" << step;
      std::vector<Cardinal> walked;
      for (Cardinal p = 0; b.FindNext(p);) walked.push_back(p);
      ASSERT_EQ(walked, expected) << round << "/" << step;
      std::vector<Cardinal> back;
      // Starts one past the count so that the last record can be found too. The walk yields
      // descending records, hence the reversed comparison.
      for (Cardinal p = count + 1; b.FindPrior(p);) back.push_back(p);
      ASSERT_EQ(std::vector<Cardinal>(back.rbegin(), back.rend()), expected) << round << "/" << step;
      if (expected.size() >= 3) {
        Cardinal p = 0;
        ASSERT_TRUE(b.FindNext(p, 3));
        ASSERT_EQ(p, expected[2]);
        p = count + 1;
        ASSERT_TRUE(b.FindPrior(p, 3));
        ASSERT_EQ(p, expected[expected.size() - 3]);
      }
    }
  }
}
