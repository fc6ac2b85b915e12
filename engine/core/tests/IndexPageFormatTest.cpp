/*
 * Exercises the on-disk format of index page entries: recalculating per-entry compression,
 * encoding to page bytes, decoding back, and keeping a running byte total. The helpers build entry
 * arrays at the in-memory stride with the L (leading) and T (trailing) bytes still zero, so
 * RecalcEntryCompression or UpdateEntryCompression has to fill those in before sizes are summed or
 * a compressed page is encoded. Random pages are checked by round trip and by recount, and small
 * hand-built pages then pin exact sizes, byte layouts and refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/storage/IndexPageFormat.h"
#include "platform/rtl/ByteIO.h"

namespace {

using Key = std::vector<Byte>;

// Entries at their in-memory stride from keys, pointers and counts.
std::vector<Byte> MakeEntries(const TIndexGeometry& g, const std::vector<Key>& keys, Cardinal firstPointer = 100) {
  // The vector starts zeroed, so L and T stay 0 here. Pointers count up from firstPointer and
  // counts from 7, which gives neighbouring entries different values and makes a mix-up between
  // entries or between the two fields show.
  const Integer stride = PageEntryStride(g);
  std::vector<Byte> entries(keys.size() * stride);
  for (size_t i = 0; i < keys.size(); ++i) {
    Byte* e = entries.data() + i * stride;
    std::memcpy(e, keys[i].data(), g.KeyLength);
    StoreU32(e + EntryPointerOffset(g), firstPointer + Cardinal(i));
    StoreU32(e + EntryCountOffset(g), 7 + Cardinal(i));
  }
  return entries;
}

// Sorted keys over a tiny alphabet so that neighbours share prefixes and keys end in zeros.
std::vector<Key> RandomSortedKeys(std::mt19937& rng, Integer k, Integer count, bool unique) {
  // Duplicates are not removed, even with unique set, so two neighbours may share the whole key.
  // The flag here selects the layout of the key, not distinct values.
  std::vector<Key> keys;
  std::uniform_int_distribution<int> len(0, k), sym(0, 2), coin(0, 3);
  for (Integer i = 0; i < count; ++i) {
    Key key(k, 0);
    // A non-unique key ends in a four-byte RecordID, so the body is k - 4 bytes and k must be at
    // least 4. With k = 12 the body is at most 8 bytes, and whatever len leaves unused stays zero
    // as a compressible tail.
    const Integer body = unique ? k : k - 4;
    const Integer used = std::min(len(rng), body);
    for (Integer j = 0; j < used; ++j) key[j] = Byte(sym(rng));
    if (!unique) {
      // RecordID bytes are often zero too, which tests that trailing compression stops at the
      // RecordID instead of running on through it.
      for (Integer j = body; j < k; ++j) key[j] = coin(rng) == 0 ? 0 : Byte(sym(rng));
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Adds up sizes from the L and T bytes stored in the entries, so it must run after
// RecalcEntryCompression. It gives a total to hold against what the encoder says it wrote.
Integer SumOfSizes(Byte kind, const TIndexGeometry& g, const std::vector<Byte>& entries, Integer count) {
  Integer sum = 0;
  for (Integer i = 0; i < count; ++i) {
    const Byte* e = entries.data() + size_t(i) * PageEntryStride(g);
    sum += EncodedEntrySize(kind, g, e[EntryLeadingOffset(g)], e[EntryTrailingOffset(g)]);
  }
  return sum;
}

TEST(IndexPageFormat, RandomPagesRoundTripInEveryKindAndMode) {
  std::mt19937 rng(12);
  const Integer dataSize = 4096 - PAGEH_ENTRIES;
  for (Integer round = 0; round < 40; ++round) {
    for (Byte kind = PAGE_ROOT; kind <= PAGE_ROOTLEAF; ++kind) {
      for (Byte mode = 0; mode <= 3; ++mode) {
        for (bool unique : {true, false}) {
          for (bool noStats : {false, true}) {
            // Non-unique keys start at 4 bytes because the RecordID alone takes four; at k = 4 the
            // body is empty.
            const Integer k = std::uniform_int_distribution<int>(unique ? 1 : 4, 40)(rng);
            const TIndexGeometry g{Word(k), unique, noStats, mode};
            const Integer count = std::uniform_int_distribution<int>(0, 60)(rng);
            const auto keys = RandomSortedKeys(rng, k, count, unique);
            std::vector<Byte> entries = MakeEntries(g, keys);
            // Has to come before encoding, since it writes L and T into entries and both the
            // encoder and SumOfSizes depend on them.
            const Integer expectedUsed = RecalcEntryCompression(kind, g, entries.data(), count);

            // The 0xEE fill here and the 0x55 fill of the decode buffer make bytes that were never
            // written differ from zeroed ones.
            std::vector<Byte> disk(dataSize, 0xEE);
            const Integer written = EncodePageEntries(kind, g, count, entries.data(), disk.data(), dataSize);
            ASSERT_EQ(written, SumOfSizes(kind, g, entries, count));
            if (IsCompressedLeaf(kind, g)) {
              EXPECT_EQ(written, expectedUsed);
            }

            // The extra byte keeps the buffer non-empty when count is 0.
            std::vector<Byte> decoded(entries.size() + 1, 0x55);
            Integer used = -1;
            ASSERT_TRUE(DecodePageEntries(kind, g, count, disk.data(), dataSize, decoded.data(), used));
            // Decoding reports used bytes for compressed leaves; for the other kinds it must set
            // 0, and the initial -1 proves that it is set at all.
            EXPECT_EQ(used, IsCompressedLeaf(kind, g) ? written : 0);
            for (Integer i = 0; i < count; ++i) {
              const Byte* d = decoded.data() + size_t(i) * PageEntryStride(g);
              const Byte* e = entries.data() + size_t(i) * PageEntryStride(g);
              ASSERT_EQ(0, std::memcmp(d, e, k)) << "kind " << +kind << " mode " << +mode << " entry " << i;
              EXPECT_EQ(LoadU32(d + EntryPointerOffset(g)), LoadU32(e + EntryPointerOffset(g)));
              // Leaves do not keep the count, so it decodes as 1, and an inner page without
              // statistics gives 0. Only an inner page with statistics returns the stored value,
              // such as 7 for the first entry. This count shadows the entry count that the loop
              // condition uses.
              const Cardinal count = !IsInnerPageKind(kind) ? 1 : noStats ? 0 : LoadU32(e + EntryCountOffset(g));
              EXPECT_EQ(LoadU32(d + EntryCountOffset(g)), count);
              EXPECT_EQ(d[EntryLeadingOffset(g)], e[EntryLeadingOffset(g)]);
              EXPECT_EQ(d[EntryTrailingOffset(g)], e[EntryTrailingOffset(g)]);
            }
          }
        }
      }
    }
  }
}

// Insert one by one and delete at random through the upkeep: the running used
// bytes must always equal a full recount.
TEST(IndexPageFormat, UpkeepMatchesRecountOnInsertAndDelete) {
  std::mt19937 rng(5);
  for (Byte mode = 1; mode <= 3; ++mode) {
    for (bool unique : {true, false}) {
      const TIndexGeometry g{20, unique, false, mode};
      const Integer stride = PageEntryStride(g);
      // The keys are sorted, so comparing indexes into them is enough to order entries, duplicates
      // included. The shuffled order below then makes inserts land at the front, middle and end of
      // the page.
      const auto keys = RandomSortedKeys(rng, 20, 80, unique);
      std::vector<Byte> all = MakeEntries(g, keys);
      std::vector<Byte> page;
      Integer count = 0, used = 0;
      std::vector<Integer> order(keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = Integer(i);
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<Integer> present;
      for (Integer idx : order) {
        // sorted position among the present ones
        const Integer pos = Integer(std::lower_bound(present.begin(), present.end(), idx) - present.begin());
        present.insert(present.begin() + pos, idx);
        page.insert(page.begin() + size_t(pos) * stride, all.begin() + size_t(idx) * stride,
                    all.begin() + size_t(idx + 1) * stride);
        ++count;
        // On insert the entry must already be in the page and included in count. The position is
        // 1-based, hence pos + 1. The neighbour that follows may need a new L, as its predecessor
        // has changed.
        used = UpdateEntryCompression(PAGE_LEAF, g, page.data(), count, pos + 1, true, used);
        // The recount writes L and T into its argument, so it works on a copy. Comparing page with
        // copy afterwards shows whether the upkeep itself left those bytes right.
        std::vector<Byte> copy = page;
        ASSERT_EQ(used, RecalcEntryCompression(PAGE_LEAF, g, copy.data(), count));
        ASSERT_EQ(page, copy) << "L or T left stale";
      }
      while (count > 0) {
        const Integer pos = std::uniform_int_distribution<int>(1, count)(rng);
        // Delete runs the other way round from insert: the upkeep is called while the entry is
        // still in the page and in count, and the erase and decrement follow. Erasing first would
        // hand it the wrong entry at pos.
        used = UpdateEntryCompression(PAGE_LEAF, g, page.data(), count, pos, false, used);
        page.erase(page.begin() + size_t(pos - 1) * stride, page.begin() + size_t(pos) * stride);
        --count;
        std::vector<Byte> copy = page;
        ASSERT_EQ(used, RecalcEntryCompression(PAGE_LEAF, g, copy.data(), count));
      }
      EXPECT_EQ(used, 0);
    }
  }
}

Key K(std::initializer_list<int> bytes) { return Key(bytes.begin(), bytes.end()); }

// The second key shares ABC with the first (L = 3) and ends in two zeros (T = 2), leaving 10 - 3 -
// 2 = 5 key bytes. With the L byte, the T byte and a four-byte pointer that makes 11. The first
// entry saves nothing: 2 + 10 + 4 = 16.
TEST(IndexPageFormat, FullModeEntryWithSharedHeadAndZeroTailIsEleven) {
  const TIndexGeometry g{10, true, false, INDEX_COMPRESS_FULL};
  const std::vector<Key> keys{K({'A', 'B', 'C', 'A', 'A', 'A', 'A', 'A', 1, 1}),
                              K({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0})};
  std::vector<Byte> entries = MakeEntries(g, keys);
  const Integer used = RecalcEntryCompression(PAGE_ROOTLEAF, g, entries.data(), 2);
  const Byte* second = entries.data() + PageEntryStride(g);
  EXPECT_EQ(second[EntryLeadingOffset(g)], 3);
  EXPECT_EQ(second[EntryTrailingOffset(g)], 2);
  EXPECT_EQ(EncodedEntrySize(PAGE_ROOTLEAF, g, 3, 2), 11);
  EXPECT_EQ(used, 16 + 11);
}

TEST(IndexPageFormat, NonUniqueTrailingModeKeepsRecordIdBytes) {
  const TIndexGeometry g{12, false, false, INDEX_COMPRESS_TRAILING};
  const std::vector<Key> keys{K({'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})};
  std::vector<Byte> entries = MakeEntries(g, keys, 0x01020304);
  RecalcEntryCompression(PAGE_LEAF, g, entries.data(), 1);
  EXPECT_EQ(entries[EntryTrailingOffset(g)], 6);  // the zeros before the RecordID only
  Byte disk[64];
  ASSERT_EQ(EncodePageEntries(PAGE_LEAF, g, 1, entries.data(), disk, sizeof disk), 12 - 6 + 5);
  // The T byte comes first, then A and B, then the four RecordID bytes kept although they are
  // zero, then the pointer with its low byte first. The six dropped zeros are key bytes 2 to 7.
  const Byte expected[] = {6, 'A', 'B', 0, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(disk, expected, sizeof expected));
}

// The first entry has no predecessor to copy from, so its stored L is ignored and becomes 0 in
// memory. It takes 1 + 4 + 4 = 9 bytes. The second takes WXY from it and adds Q, in 1 + 1 + 4 = 6
// bytes, giving 15.
TEST(IndexPageFormat, FirstEntryIgnoresItsStoredLeading) {
  const TIndexGeometry g{4, true, false, INDEX_COMPRESS_DUPLICATE};
  // L byte 3 on the first entry: still four key bytes follow
  const Byte disk[] = {3, 'W', 'X', 'Y', 'Z', 9, 0, 0, 0, 3, 'Q', 8, 0, 0, 0};
  std::vector<Byte> entries(2 * PageEntryStride(g));
  Integer used = 0;
  ASSERT_TRUE(DecodePageEntries(PAGE_LEAF, g, 2, disk, sizeof disk, entries.data(), used));
  EXPECT_EQ(0, std::memcmp(entries.data(), "WXYZ", 4));
  EXPECT_EQ(entries[EntryLeadingOffset(g)], 0);
  EXPECT_EQ(0, std::memcmp(entries.data() + PageEntryStride(g), "WXYQ", 4));
  EXPECT_EQ(used, 15);
}

TEST(IndexPageFormat, CorruptEntriesAreRefused) {
  struct Case {
    const char* what;
    TIndexGeometry g;
    Byte kind;
    Integer count;
    std::vector<Byte> disk;
  };
  // Each case is meant to break one rule. In "L of 255" the L is below the key length and both
  // entries would fit (305 + 50 of 700 bytes), so the value 255 itself must be refused. "T into
  // the RecordID" has T = 5 where 8 - 4 = 4 is the most. "L + T beyond the key" has 3 + 2 against
  // 4 key bytes. Two leaf entries of 8 bytes would fit in 20, but inner entries need room for the
  // count as well.
  const std::vector<Case> cases{
      {"L beyond the key", {4, true, false, 1}, PAGE_LEAF, 2, {0, 'A', 'B', 'C', 'D', 1, 0, 0, 0, 5, 1, 0, 0, 0}},
      {"L of 255", {300, true, false, 1}, PAGE_LEAF, 2, std::vector<Byte>(700, 0xFF)},
      {"T beyond the key", {4, true, false, 2}, PAGE_LEAF, 1, {5, 1, 0, 0, 0}},
      {"T into the RecordID", {8, false, false, 2}, PAGE_LEAF, 1, {5, 'A', 1, 2, 3, 4, 1, 0, 0, 0}},
      {"L + T beyond the key", {4, true, false, 3}, PAGE_LEAF, 2, {0, 0, 'A', 'B', 'C', 'D', 1, 0, 0, 0, 3, 2}},
      {"entry past the page", {4, true, false, 0}, PAGE_LEAF, 3, std::vector<Byte>(16, 1)},
      {"inner entry past the page", {4, true, false, 0}, PAGE_INNER, 2, std::vector<Byte>(20, 1)},
      {"key length 0", {0, true, false, 0}, PAGE_LEAF, 1, std::vector<Byte>(16, 1)},
      {"key length above 4,110", {4111, false, false, 0}, PAGE_LEAF, 1, std::vector<Byte>(8192, 1)},
      {"unknown kind", {4, true, false, 0}, 5, 1, std::vector<Byte>(16, 1)},
  };
  for (const Case& c : cases) {
    // Sized from the raw key length, so the bad lengths 0 and 4111 get a matching buffer too.
    std::vector<Byte> entries(size_t(std::max(c.count, 1)) * (c.g.KeyLength + PageEntryExtra));
    Integer used = 0;
    EXPECT_FALSE(DecodePageEntries(c.kind, c.g, c.count, c.disk.data(), Integer(c.disk.size()), entries.data(), used))
        << c.what;
  }
}

TEST(IndexPageFormat, EncodingRefusesEntriesThatDoNotFit) {
  const TIndexGeometry g{8, true, false, INDEX_COMPRESS_NONE};
  std::vector<Byte> entries = MakeEntries(g, {Key(8, 1), Key(8, 2)});
  // An uncompressed leaf entry here takes 8 + 4 = 12 bytes, so two need 24 and miss by one byte.
  // The encoder answers -1 for that, while a single entry still fits.
  Byte disk[23];
  EXPECT_EQ(EncodePageEntries(PAGE_LEAF, g, 2, entries.data(), disk, 23), -1);
  EXPECT_EQ(EncodePageEntries(PAGE_LEAF, g, 1, entries.data(), disk, 23), 12);
}

}  // namespace
