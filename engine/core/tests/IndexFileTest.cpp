/*
 * Tests the index file from single page entries up to the whole file: pages written through the
 * cache and read back, entries changed on stored and decoded pages, descriptors and their slots,
 * header checks, encryption and the free page list. Most tests build a page, release it, flush and
 * then drop all buffers, because only then does the next read come from disk. A page obtained from
 * the file is held until ReleaseBuffer, and raw reads and writes of the file are made under its
 * lock.
 */
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "engine/core/EngineError.h"
#include "engine/core/storage/PageDecodeCount.h"
#include "engine/core/testsupport/IndexFileFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/os/testsupport/DeathCheck.h"

namespace {

// Asks for the page one past the last, which adds it to the file. In an empty file that is page 1.
// The caller holds the page and has to release it.
TPage* NewPage(TIndexFile& file, Byte slot) {
  TBuffer* buffer = nullptr;
  EXPECT_TRUE(file.GetBuffer(nullptr, slot, file.GetPhysicalCount() + 1, false, 0, buffer));
  return static_cast<TPage*>(buffer);
}

// Gets an existing page, from the cache or from disk; a test that wants the disk drops the buffers
// first. The caller releases it.
TPage* ReadPage(TIndexFile& file, Byte slot, Integer number) {
  TBuffer* buffer = nullptr;
  EXPECT_TRUE(file.GetBuffer(nullptr, slot, number, false, 0, buffer));
  return static_cast<TPage*>(buffer);
}

// Fills the key with zeros up to k bytes: {'A', 'Z'} with k = 4 gives A, Z, 0, 0. The zero tail is
// what trailing compression works on.
std::vector<Byte> KeyOf(std::initializer_list<int> bytes, Integer k) {
  std::vector<Byte> key(bytes.begin(), bytes.end());
  key.resize(size_t(k), 0);
  return key;
}


// A new page of the slot's kind holding keys {1, 0, 0, 0, c} for c from first to last by step, each
// with pointer 100 + c and count c; released, its number returned.
Integer WriteSamplePage(TIndexFile& file, Byte slot, Byte kind, int first, int last, int step) {
  const Integer keyLength = file.GetIndexDesc(slot).KeyLength;
  TPage* page = NewPage(file, slot);
  page->SetPageType(kind);
  // Read while the page is still held, because the page must not be used after its release.
  const Integer number = page->GetNumber();
  Integer position = 0;
  for (int c = first; c <= last; c += step) {
    const auto key = KeyOf({1, 0, 0, 0, c}, keyLength);
    // InsertEntry puts the key after the given position and moves position on to the new entry, so
    // starting from 0 the keys are appended in order and the next two calls address the entry just
    // made.
    page->InsertEntry(key.data(), position);
    page->SetEntryPointer(position, 100 + c);
    page->SetEntryCount(position, c);
  }
  file.ReleaseBuffer(page);
  return number;
}

}  // namespace

// Pages of every kind and mode written through the cache and read back from disk, read first
// as stored and then decoded.
TEST(IndexFile, PagesRoundTripThroughTheCache) {
  TIndexFileFixture t(512);
  // A fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  struct Slot {
    Byte slot;
    Byte kind;
    TIndexGeometry g;
  };
  std::vector<Slot> slots;
  Byte next = 1;
  for (Byte mode = 0; mode <= 3; ++mode)
    for (bool unique : {true, false}) {
      TIndexDesc d;
      d.IndexName = "I" + std::to_string(next);
      d.KeyLength = 12;
      d.Unique = unique;
      d.Compression = mode;
      // Only the plain non-unique index, slot 2, goes without counts, so inner pages are covered
      // both with and without them.
      d.NoKeyStatistics = mode == 0 && !unique;
      t.Index.SetIndexDesc(next, d);
      // The geometry is kept with the slot because the expected counts and used bytes below depend
      // on it.
      for (Byte kind = PAGE_ROOT; kind <= PAGE_ROOTLEAF; ++kind) slots.push_back({next, kind, IndexGeometryOf(d)});
      ++next;
    }
  // Four modes, each unique and not, fill slots 1 to 8; next is then 9.
  t.Index.SetIndexCount(next - 1);
  std::vector<std::vector<std::vector<Byte>>> written;
  for (const Slot& s : slots) {
    TPage* page = NewPage(t.Index, s.slot);
    page->SetPageType(s.kind);
    std::vector<std::vector<Byte>> keys;
    const Integer count = std::uniform_int_distribution<int>(1, 20)(rng);
    for (Integer i = 0; i < count; ++i) {
      std::vector<Byte> key(12, 0);
      // The bound is drawn again on each pass, so runs of different length come out and the rest
      // of the key stays zero. With just three byte values, neighbouring keys often share their
      // beginning.
      for (Integer j = 0; j < std::uniform_int_distribution<int>(0, 12)(rng); ++j) key[size_t(j)] = Byte(rng() % 3);
      keys.push_back(key);
    }
    // A page does not sort: entries stay where InsertEntry is told to put them, so the keys must
    // come in order.
    std::sort(keys.begin(), keys.end());
    Integer position = 0;
    for (const auto& key : keys) {
      page->InsertEntry(key.data(), position);
      page->SetEntryPointer(position, 1000 + position);
      page->SetEntryCount(position, 5);
      // The shared head and the zero tail of an entry are worked out once the key is in place.
      page->UpdateCompression(position, true);
    }
    // At most 20 entries are made. The widest, on an inner page, take 12 + 8 = 20 bytes, so 400
    // bytes fit into the 512 less the 13 of the page header.
    ASSERT_FALSE(page->IsFull());
    written.push_back(keys);
    t.Index.ReleaseBuffer(page);
  }
  t.Index.FlushBuffers(false);
  // Without this the pages would be found in the cache and the stored form would go untested.
  t.Index.FreeAllBuffers();
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    // Pages were added in the order of slots and numbered from 1, so entry i is page i + 1.
    TPage* page = ReadPage(t.Index, s.slot, Integer(i) + 1);
    ASSERT_EQ(page->GetKeyCount(), written[i].size());
    EXPECT_EQ(page->GetPageType(), s.kind);
    // A count of 5 was set on each entry, but a leaf entry stands for one key and reports 1, and
    // an inner page without statistics reports 0.
    const Integer count = IsInnerPageKind(s.kind) ? (s.g.NoKeyStatistics ? 0 : 5) : 1;
    // The entries are read through a const page first and then through the page itself; both must
    // give what was written.
    const TPage& stored = *page;
    for (Integer n = 1; n <= stored.GetKeyCount(); ++n) {
      EXPECT_EQ(0, std::memcmp(stored.GetEntryKey(n), written[i][size_t(n - 1)].data(), 12));
      EXPECT_EQ(stored.GetEntryPointer(n), 1000 + n);
      EXPECT_EQ(stored.GetEntryCount(n), count);
    }
    Integer sum = 0;
    for (Integer n = 1; n <= page->GetKeyCount(); ++n) {
      EXPECT_EQ(0, std::memcmp(page->GetEntryKey(n), written[i][size_t(n - 1)].data(), 12));
      EXPECT_EQ(page->GetEntryPointer(n), 1000 + n);
      EXPECT_EQ(page->GetEntryCount(n), count);
      const Byte* e = page->GetEntryKey(n);
      // Adds up what each entry takes on disk, from the numbers of leading and trailing bytes it
      // leaves out.
      sum += EncodedEntrySize(s.kind, s.g, e[EntryLeadingOffset(s.g)], e[EntryTrailingOffset(s.g)]);
    }
    // Used bytes are kept for compressed leaves; on other pages the key count alone gives the
    // size, and the value is 0.
    EXPECT_EQ(page->GetUsedBytes(), IsCompressedLeaf(s.kind, s.g) ? sum : 0);
    // the stored used bytes agree with the entries
    Byte image[512];
    t.Index.Lock();
    // Page 1 starts right at IndexFirstPageOffset, so page i + 1 starts i times 512 bytes later.
    t.Index.Seek(IndexFirstPageOffset + Int64{512} * Integer(i), 0);
    t.Index.Read(image, 512);
    t.Index.Unlock();
    EXPECT_EQ(LoadU16(image + PAGEH_USED), IsCompressedLeaf(s.kind, s.g) ? sum : 0);
    t.Index.ReleaseBuffer(page);
  }
}

// A key appended past a leaf's last entry leaves the bytes, the used bytes and the fullness that
// inserting it there leaves, in every mode, until the page overflows.
TEST(IndexFile, AnAppendedLeafEntryIsTheInsertedOne) {
  // Pages of 128 bytes overflow after a few keys, so the end of the page is reached in each mode.
  TIndexFileFixture t(128);
  std::mt19937 rng(11);
  Byte next = 1;
  for (Byte mode = 0; mode <= 3; ++mode)
    for (bool unique : {true, false}) {
      TIndexDesc d;
      d.IndexName = "I" + std::to_string(next);
      d.KeyLength = 9;
      d.Unique = unique;
      d.Compression = mode;
      t.Index.SetIndexDesc(next, d);
      t.Index.SetIndexCount(next);
      // Shared heads and zero tails of every length, ascending.
      std::vector<std::vector<Byte>> keys;
      for (Integer i = 0; i < 40; ++i) {
        std::vector<Byte> key(9, 0);
        for (Integer j = 0; j < std::uniform_int_distribution<int>(0, 9)(rng); ++j) key[size_t(j)] = Byte(rng() % 3);
        keys.push_back(key);
      }
      std::sort(keys.begin(), keys.end());
      // Equal keys are next to each other after the sort, which std::unique relies on. What
      // remains is strictly ascending, as a unique index needs.
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      for (Byte kind : {PAGE_LEAF, PAGE_ROOTLEAF}) {
        TPage* inserted = nullptr;
        TPage* appended = nullptr;
        ASSERT_TRUE(t.Index.AllocatePage(nullptr, next, inserted));
        ASSERT_TRUE(t.Index.AllocatePage(nullptr, next, appended));
        inserted->SetPageType(kind);
        appended->SetPageType(kind);
        // The size of one entry in the page's memory, used to compare the entries byte by byte.
        const size_t stride = size_t(PageEntryStride(IndexGeometryOf(d)));
        bool full = false;
        for (size_t i = 0; i < keys.size() && !full; ++i) {
          // Inserting after the last entry is the general way to do what AppendLeafEntry does in
          // one call.
          Integer position = inserted->GetKeyCount();
          inserted->InsertEntry(keys[i].data(), position);
          inserted->SetEntryPointer(position, Integer(i) + 7);
          inserted->UpdateCompression(position, true);
          // Returns whether the page is now over its limit, which must match IsFull on the other
          // page after the same key.
          full = appended->AppendLeafEntry(keys[i].data(), Integer(i) + 7, t.Index.GetBufferDataSize());
          SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " unique " << unique << " key " << i);
          ASSERT_EQ(full, inserted->IsFull());
          ASSERT_EQ(appended->GetKeyCount(), inserted->GetKeyCount());
          ASSERT_EQ(appended->GetUsedBytes(), inserted->GetUsedBytes());
          ASSERT_EQ(0, std::memcmp(appended->GetDataPtr(), inserted->GetDataPtr(), stride * (i + 1)));
        }
        // If the keys ran out before the page was full, the overflow would not have been tested.
        EXPECT_TRUE(full);
        // An overflowing page can't be written.
        inserted->SetKeyCount(0);
        appended->SetKeyCount(0);
        t.Index.ReleaseBuffer(inserted);
        t.Index.ReleaseBuffer(appended);
      }
      ++next;
    }
}

#ifndef NDEBUG
// The checks on the slot number are assertions and exist only in builds without NDEBUG, hence the
// condition around this test. IndexSlotCount is the first number past the end, and -1 the first
// before the start.
TEST(IndexFileDeathTest, ASlotOutsideTheDescriptorsIsAProgrammerError) {
  TIndexFileFixture f;
  ZDB_EXPECT_DEATH(f.Index.GetIndexDesc(IndexSlotCount), "slot < IndexSlotCount");
  ZDB_EXPECT_DEATH(f.Index.GetRoot(-1), "slot >= 0");
}
#endif

// Runs the entry operations on an inner page, whose entries carry counts, and then turns the same
// page into a leaf to see what the counts and the capacity become.
TEST(IndexFile, PageEntryOperations) {
  TIndexFileFixture t(256);
  TIndexDesc d;
  d.IndexName = "ByCode";
  d.KeyLength = 4;
  d.Unique = true;
  t.Index.SetIndexDesc(1, d);
  t.Index.SetIndexCount(1);
  TPage* page = NewPage(t.Index, 1);
  page->SetPageType(PAGE_INNER);
  Integer position = 0;
  for (int c : {'A', 'B', 'C'}) {
    const auto key = KeyOf({c}, 4);
    // Pointers are the character codes and counts are 10, 11 and 12, so an entry that has moved
    // can be recognised by any of its parts.
    page->InsertEntry(key.data(), position);
    page->SetEntryPointer(position, c);
    page->SetEntryCount(position, c - 'A' + 10);
  }
  EXPECT_EQ(position, 3);
  EXPECT_EQ(page->GetTotalCount(), 10 + 11 + 12);
  // Adds the entries before position 3, here 10 + 11, without the third.
  EXPECT_EQ(page->GetCountBefore(3), 21);

  // insert after position 1: the new entry becomes 2
  position = 1;
  const auto between = KeyOf({'A', 'Z'}, 4);
  page->InsertEntry(between.data(), position);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(page->GetEntryKey(3)[0], 'B');

  // deleting slot 2 shifts the rest down
  page->DeleteEntry(position);
  ASSERT_EQ(page->GetKeyCount(), 3);
  EXPECT_EQ(position, 2);
  // The position stays at 2 and now names the entry that moved down, so a loop can go on deleting
  // without stepping forward.
  EXPECT_EQ(page->GetEntryPointer(2), 'B');
  EXPECT_EQ(page->GetEntryPointer(3), 'C');
  EXPECT_EQ(page->GetEntryCount(3), 12);
  position = 3;
  page->DeleteEntry(position);
  EXPECT_EQ(position, 2);  // clamped to the new count

  // An inner entry takes the 4 byte key and 8 more, so 243 / 12 = 20 fit. A leaf entry stores no
  // count and takes 4 bytes less, so 243 / 8 = 30 fit.
  EXPECT_EQ(page->GetMaxEntries(), (256 - 13) / 12);
  page->SetPageType(PAGE_LEAF);
  EXPECT_EQ(page->GetMaxEntries(), (256 - 13) / 8);
  // As a leaf, each entry counts as one key, whatever was set before.
  EXPECT_EQ(page->GetEntryCount(1), 1);
  EXPECT_EQ(page->GetCountBefore(2), 1);
  t.Index.ReleaseBuffer(page);
}

// A page read as stored is handed to another reader as stored: no larger than on disk, and read in
// place there (keys, pointers, counts) without being decoded, and changed in place too.
TEST(IndexFile, AStoredPageIsSharedAndReadAsStored) {
  TIndexFileFixture t(512);
  t.Index.AddIndex(MakeSampleIndex("ByCode", {1}, true));
  const Integer keyLength = t.Index.GetIndexDesc(1).KeyLength;
  for (const Byte kind : {PAGE_LEAF, PAGE_INNER}) {
    SCOPED_TRACE(int(kind));
    const Integer number = WriteSamplePage(t.Index, 1, kind, 1, 30, 1);
    t.Index.FlushBuffers(false);
    t.Index.FreeAllBuffers();

    TPage* read = ReadPage(t.Index, 1, number);
    // The exported state is what another reader would receive; its small size shows that the
    // stored form is passed on.
    std::vector<Byte> state;
    ASSERT_TRUE(read->ExportState(state));
    EXPECT_LT(state.size(), size_t(30 * (keyLength + 10)));  // less than the decoded entries
    // This page does not come from the cache, so it is cleared for slot 1 by hand before the state
    // is imported and is not released.
    TPage copy(&t.Index);
    copy.Clear(1);
    // The counter of decoded pages is noted here, and unchanged readings below prove that reading
    // and editing left the page as stored.
    const UInt64 decoded = PageImagesDecoded();
    ASSERT_TRUE(copy.ImportState(state.data(), Integer(state.size())));
    EXPECT_EQ(copy.GetKeyCount(), 30);
    EXPECT_EQ(copy.GetEntryKey(7)[4], 7);
    EXPECT_EQ(copy.GetEntryPointer(30), 130);
    // On the inner page the counts are 1 to 30, which add up to 465. On the leaf each of the 30
    // entries counts once.
    EXPECT_EQ(copy.GetTotalCount(), kind == PAGE_INNER ? 30 * 31 / 2 : 30);
    EXPECT_EQ(PageImagesDecoded(), decoded);
    copy.SetEntryPointer(2, 7);
    EXPECT_EQ(PageImagesDecoded(), decoded);
    EXPECT_EQ(copy.GetEntryPointer(2), 7);
    EXPECT_EQ(copy.GetEntryKey(30)[4], 30);
    t.Index.ReleaseBuffer(read);
  }
}

// Inserts, deletes and entry edits on a page read as stored write, without a decode, the image
// the same steps write on the page decoded, on leaves and on inner pages with and without counts.
TEST(IndexFile, AStoredPageChangedInPlaceWritesTheDecodedPagesImage) {
  TIndexFileFixture t(512);
  t.Index.AddIndex(MakeSampleIndex("ByCode", {1}, true));
  TIndexDesc plain = MakeSampleIndex("Plain", {1}, false);
  plain.NoKeyStatistics = true;
  // Slot 1 keeps counts on its inner pages and slot 2 does not, which gives the two layouts an
  // inner entry can have.
  t.Index.AddIndex(plain);
  for (const Byte slot : {Byte(1), Byte(2)})
    for (const Byte kind : {PAGE_LEAF, PAGE_INNER}) {
      SCOPED_TRACE(std::to_string(slot) + "/" + std::to_string(kind));
      const Integer keyLength = t.Index.GetIndexDesc(slot).KeyLength;
      std::vector<Integer> numbers;
      // Two equal pages with the 20 keys 2, 4, ... 40: the first is edited as stored, the second
      // after decoding.
      for (int copy = 0; copy < 2; ++copy) numbers.push_back(WriteSamplePage(t.Index, slot, kind, 2, 40, 2));
      t.Index.FlushBuffers(false);
      t.Index.FreeAllBuffers();

      std::vector<std::vector<Byte>> images;
      for (int copy = 0; copy < 2; ++copy) {
        TPage* page = ReadPage(t.Index, slot, numbers[size_t(copy)]);
        // Asking for the data pointer makes the page decode itself. This comes before the counter
        // is noted, so that the decode is not counted among the edits.
        if (copy == 1) page->GetDataPtr();
        const UInt64 decoded = PageImagesDecoded();
        // Between entries, before the first and past the last.
        for (int c : {7, 1, 41}) {
          const auto key = KeyOf({1, 0, 0, 0, c}, keyLength);
          // Key 7 goes after 2, 4 and 6, key 1 before all others, and key 41 behind the last.
          Integer position = c == 1 ? 0 : c == 41 ? page->GetKeyCount() : 3;
          page->InsertEntry(key.data(), position);
          page->SetEntryPointer(position, 500 + c);
          page->SetEntryCount(position, c);
        }
        // With the three new keys entry 10 is key 16. Then the last entry, 41, goes too, so a
        // deletion that moves entries and one that does not are both covered.
        Integer gone = 10;
        page->DeleteEntry(gone);
        gone = page->GetKeyCount();
        page->DeleteEntry(gone);
        page->SetEntryKey(5, KeyOf({1, 0, 0, 0, 9}, keyLength).data());
        page->IncEntryCount(2);
        if (copy == 0) {
          EXPECT_EQ(PageImagesDecoded(), decoded);
        }
        EXPECT_TRUE(page->GetModified());
        // 20 keys, three added and two deleted.
        EXPECT_EQ(page->GetKeyCount(), 21);
        EXPECT_EQ(page->GetEntryPointer(1), 501);
        // The entries now begin 1, 2, 4, 6, so the fourth has count 6 where counts are kept, 0 on
        // the inner page without them and 1 on a leaf.
        EXPECT_EQ(page->GetEntryCount(4), kind == PAGE_INNER && slot == 1 ? 6 : kind == PAGE_INNER ? 0 : 1);
        t.Index.ReleaseBuffer(page);
      }
      t.Index.FlushBuffers(false);
      for (const Integer number : numbers) {
        std::vector<Byte> image(512);
        t.Index.Lock();
        // Read past the cache, since the bytes that reached the disk are what must agree.
        t.Index.Seek(IndexFirstPageOffset + Int64{512} * (number - 1), 0);
        t.Index.Read(image.data(), 512);
        t.Index.Unlock();
        images.push_back(image);
      }
      EXPECT_EQ(images[0], images[1]);
      t.Index.FreeAllBuffers();
    }
}

TEST(IndexFile, CorruptPagesRaiseTheIndexError) {
  TIndexFileFixture t(128);
  TIndexDesc d;
  d.IndexName = "ByName";
  d.KeyLength = 8;
  d.Unique = true;
  d.Compression = INDEX_COMPRESS_FULL;
  t.Index.SetIndexDesc(1, d);
  t.Index.SetIndexCount(1);
  TPage* page = NewPage(t.Index, 1);
  page->SetPageType(PAGE_ROOTLEAF);
  Integer position = 0;
  // Both keys are 8 bytes with six zeros at the end. The first takes 8 bytes on the page: one for
  // L, one for T, the two letters and a 4 byte pointer. The second entry therefore starts at
  // PAGEH_ENTRIES + 8.
  for (int c : {'A', 'B'}) {
    const auto key = KeyOf({'K', c}, 8);
    page->InsertEntry(key.data(), position);
    page->UpdateCompression(position, true);
  }
  t.Index.ReleaseBuffer(page);
  t.Index.FlushBuffers(false);
  t.Index.FreeAllBuffers();

  // The key has 8 bytes, so L = 9 is too long by itself, and L = 2 with T = 7 is too long
  // together, 9 in all.
  const std::vector<std::pair<Integer, std::vector<Byte>>> damage{
      {PAGEH_COUNT, {0xFF, 0xFF}},    // more entries than the page can hold
      {PAGEH_ENTRIES + 8, {9}},       // second entry: L beyond the key
      {PAGEH_ENTRIES + 8, {2, 7}},    // second entry: L + T beyond the key
      {PAGEH_ENTRIES + 1, {255}},     // first entry: T of 255
      {PAGEH_KIND, {9}},              // unknown kind with entries
  };
  for (const auto& [offset, bytes] : damage) {
    Byte image[128];
    t.Index.Lock();
    t.Index.Seek(IndexFirstPageOffset, 0);
    t.Index.Read(image, 128);
    Byte saved[128];
    // The sound page is put back after each case, so each kind of damage is met alone.
    std::memcpy(saved, image, 128);
    std::memcpy(image + offset, bytes.data(), bytes.size());
    t.Index.Seek(IndexFirstPageOffset, 0);
    t.Index.Write(image, 128);
    t.Index.Unlock();
    TBuffer* buffer = nullptr;
    // The page is checked while it is loaded, so the error comes from GetBuffer and not from a
    // later use of an entry.
    EXPECT_EQ(EngineErrorCodeOf([&] { t.Index.GetBuffer(nullptr, 1, 1, false, 0, buffer); }), ZDB_INDEXCORRUPT)
        << "offset " << offset;
    t.Index.FreeAllBuffers();
    t.Index.Lock();
    t.Index.Seek(IndexFirstPageOffset, 0);
    t.Index.Write(saved, 128);
    t.Index.Unlock();
  }
  // Shows that the refused loads did no lasting harm: the restored page can be read again.
  TPage* good = ReadPage(t.Index, 1, 1);
  EXPECT_EQ(good->GetKeyCount(), 2);
  t.Index.ReleaseBuffer(good);
}

// Each case runs an action against a new index file and names the error it must end with. For an
// action with several calls it is the last one that is meant to fail.
TEST(IndexFile, IndexDefinitionErrors) {
  struct Case {
    const char* what;
    std::function<void(TIndexFile&)> action;
    Word code;
  };
  const std::vector<Case> cases{
      {"primary defined twice",
       [](TIndexFile& f) {
         f.SetPrimaryIndex(MakeSampleIndex("", {1}, true));
         // The first definition replaces the default primary index; a second one is refused until
         // the slot is emptied.
         f.SetPrimaryIndex(MakeSampleIndex("", {2}, true));
       },
       ZDB_PRIMARYKEYREDEFINE},
      {"primary with 129 fields",
       [](TIndexFile& f) {
         TIndexDesc d = MakeSampleIndex("", {1}, true);
         d.FieldCount = 129;
         f.SetPrimaryIndex(d);
       },
       ZDB_INDEXLIMIT},
      {"primary over a BLOB", [](TIndexFile& f) { f.SetPrimaryIndex(MakeSampleIndex("", {1, 6}, true)); },
       ZDB_SEARCHCOLREQD},
      {"31st secondary",
       [](TIndexFile& f) {
         // The names Ix0 to Ix30 all differ, so it is the number of indexes and not a repeated
         // name that stops the last one.
         for (int i = 0; i < 31; ++i) f.AddIndex(MakeSampleIndex(("Ix" + std::to_string(i)).c_str(), {2}));
       },
       ZDB_INDEXLIMIT},
      {"empty name", [](TIndexFile& f) { f.AddIndex(MakeSampleIndex("  ", {2})); }, ZDB_INDEXNAMEREQUIRED},
      {"name starting with a digit", [](TIndexFile& f) { f.AddIndex(MakeSampleIndex("1st", {2})); },
       ZDB_INVALIDINDEXNAME},
      {"same name in another case",
       [](TIndexFile& f) {
         f.AddIndex(MakeSampleIndex("ByName", {2}));
         // Outer blanks and case are ignored when names are compared, so this is ByName again.
         f.AddIndex(MakeSampleIndex(" BYNAME ", {5}));
       },
       ZDB_INDEXEXISTS},
      {"secondary over a BLOB", [](TIndexFile& f) { f.AddIndex(MakeSampleIndex("ByNotes", {6})); }, ZDB_SEARCHCOLREQD},
      {"secondary over a missing field", [](TIndexFile& f) { f.AddIndex(MakeSampleIndex("ByGhost", {9})); },
       ZDB_SEARCHCOLREQD},
  };
  for (const Case& c : cases) {
    TIndexFileFixture t;
    EXPECT_EQ(EngineErrorCodeOf([&] { c.action(t.Index); }), c.code) << c.what;
  }
  // the context names the field and the index
  TIndexFileFixture t;
  try {
    t.Index.AddIndex(MakeSampleIndex("ByNotes", {2, 6}));
    // Reached only if AddIndex raised no error.
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    // Field 2 is fine, so the context has to name field 6, the one at fault.
    EXPECT_EQ(e.ContextField, "Notes");
    EXPECT_EQ(e.ContextIndex, "ByNotes");
    EXPECT_EQ(e.ContextTable, "orders");
  }
  // names starting with an underscore or a byte above 127 are fine
  t.Index.AddIndex(MakeSampleIndex("_x", {2}));
  t.Index.AddIndex(MakeSampleIndex("\xC9t", {2}));
  // The refused ByNotes left nothing behind: only the two indexes just added are counted.
  EXPECT_EQ(t.Index.GetIndexCount(), 2);
  EXPECT_TRUE(t.Index.IndexExists("_X"));
}

TEST(IndexFile, DescriptorOperationsKeepSlotsRootsAndSecondPagesTogether) {
  TIndexFileFixture t;
  EXPECT_TRUE(t.Index.HasDefaultPrimary());
  for (const char* name : {"A", "B", "C"}) t.Index.AddIndex(MakeSampleIndex(name, {2}));
  for (Integer slot = 1; slot <= 3; ++slot) {
    // Roots 10, 20, 30 and second pages 100, 200, 300 tell the slots apart, so a value left behind
    // by its descriptor would show.
    t.Index.SetRoot(slot, 10 * slot);
    t.Index.SetTextParamPage(slot, 100 * slot);
  }
  // With true the slot is removed: C moves from slot 3 to slot 2 together with its root and second
  // page, and slot 3 is left empty.
  t.Index.DeleteIndex(2, true);
  EXPECT_EQ(t.Index.GetIndexCount(), 2);
  EXPECT_EQ(t.Index.GetIndexDesc(2).IndexName, "C");
  EXPECT_EQ(t.Index.GetRoot(2), 30);
  EXPECT_EQ(t.Index.GetTextParamPage(2), 300);
  EXPECT_EQ(t.Index.GetIndexDesc(3).IndexName, "");
  EXPECT_EQ(t.Index.GetRoot(3), 0);

  // emptying without removal; slot 0 returns to the default primary index
  t.Index.SetPrimaryIndex(MakeSampleIndex("", {1}, true));
  EXPECT_FALSE(t.Index.HasDefaultPrimary());
  t.Index.SetRoot(0, 7);
  // With false the slot is emptied in place and no other slot moves.
  t.Index.DeleteIndex(0, false);
  EXPECT_TRUE(t.Index.HasDefaultPrimary());
  EXPECT_EQ(t.Index.GetIndexDesc(0), DefaultPrimaryIndexDesc());
  EXPECT_EQ(t.Index.GetRoot(0), 0);

  // SetIndexDesc resets the root; UpdateIndexDesc keeps everything but names and fields
  t.Index.SetRoot(1, 44);
  // Differs from the index in slot 1 in name, fields, uniqueness and compression, to show which of
  // them each of the two calls takes over.
  TIndexDesc renamed = MakeSampleIndex("Renamed", {5, 1}, true, 3);
  t.Index.UpdateIndexDesc(1, renamed);
  EXPECT_EQ(t.Index.GetIndexDesc(1).IndexName, "Renamed");
  EXPECT_EQ(t.Index.GetIndexDesc(1).FieldNumbers[0], 5);
  EXPECT_FALSE(t.Index.GetIndexDesc(1).Unique);
  EXPECT_EQ(t.Index.GetRoot(1), 44);
  t.Index.SetIndexDesc(1, renamed);
  EXPECT_EQ(t.Index.GetRoot(1), 0);
  EXPECT_TRUE(t.Index.GetIndexDesc(1).Unique);
}

TEST(IndexFile, HeaderAndDescriptorsSurviveReopenAndEmptying) {
  TIndexFileFixture t;
  t.Index.AddIndex(MakeSampleIndex("ByName", {2, 1}, false, INDEX_COMPRESS_TRAILING));
  // Root 3 lies beyond the single page of this file. Open does not check that and gives it back as
  // stored; finding it is the work of VerifyHeader.
  t.Index.SetRoot(1, 3);
  TPage* page = NewPage(t.Index, 1);
  t.Index.ReleaseBuffer(page);
  t.Index.FlushBuffers(false);
  // The flush above writes the pages; the header and descriptors are written here.
  t.Save();
  const TIndexDesc stored = t.Index.GetIndexDesc(1);
  const std::vector<Byte> remote = t.Index.GetRemoteHeader();

  TIndexFile again(&t.Table, &t.Data, t.Registry);
  again.FileName = t.Index.FileName;
  t.Index.Close();
  again.Open();
  EXPECT_EQ(again.GetIndexCount(), 1);
  EXPECT_EQ(again.GetIndexDesc(1), stored);
  EXPECT_EQ(again.GetIndexDesc(TextIndexSlot), DefaultTextIndexDesc());
  // Each open of a table holds its own: the slots no index uses take nothing.
  EXPECT_EQ(again.GetHeldDescriptorCount(), 3);
  EXPECT_EQ(again.GetRoot(1), 3);
  EXPECT_EQ(again.GetPhysicalCount(), 1);

  // Built from the header bytes alone, without opening a file. The descriptors must be the same as
  // those read from disk.
  TIndexFile remoteCopy(&t.Table, &t.Data, t.Registry);
  remoteCopy.ReadRemoteHeader(remote.data(), Integer(remote.size()));
  EXPECT_EQ(remoteCopy.GetIndexDesc(1), stored);
  // One byte less than the full header must be refused rather than read in part.
  EXPECT_EQ(EngineErrorCodeOf([&] { remoteCopy.ReadRemoteHeader(remote.data(), Integer(remote.size()) - 1); }),
            ZDB_HEADERCORRUPT);

  // Takes away the pages and the roots that pointed to them but keeps the definitions, so the file
  // shrinks to the part before the first page.
  again.EmptyFile();
  EXPECT_EQ(again.GetRoot(1), 0);
  EXPECT_EQ(again.GetPhysicalCount(), 0);
  EXPECT_EQ(again.GetIndexDesc(1), stored);
  EXPECT_EQ(again.GetSize(), IndexFirstPageOffset);
  again.Close();
}

// Overwrites a single byte of a sound header in each case and expects Open to refuse the file. An
// older version has its own error, apart from a version or signature that is not known at all.
TEST(IndexFile, HeaderChecksAtOpen) {
  struct Case {
    const char* what;
    Integer offset;
    Byte value;
    Word code;
  };
  const std::vector<Case> cases{
      {"31 secondary indexes", IDXH_INDEXCOUNT, 31, ZDB_HEADERCORRUPT},
      {"older version", IDXH_VERSION, 5, ZDB_OLDVERSION},
      {"unknown version", IDXH_VERSION, 7, ZDB_BADSIGNATURE},
      {"foreign signature", IDXH_SIGNATURE, 0x5A, ZDB_BADSIGNATURE},
  };
  for (const Case& c : cases) {
    TIndexFileFixture t;
    // The index file is closed while a plain engine file changes the byte, so that Open has to
    // read the header anew.
    t.Index.Close();
    TEngineFile raw(t.Registry);
    raw.FileName = t.Index.FileName;
    raw.Open();
    raw.Seek(c.offset, 0);
    raw.Write(&c.value, 1);
    raw.Close();
    EXPECT_EQ(EngineErrorCodeOf([&] { t.Index.Open(); }), c.code) << c.what;
  }
}

TEST(IndexFile, EncryptedDescriptorsAndPagesRoundTrip) {
  TIndexFileFixture t(256);
  TCryptoContext cipher = Engine()->InitCrypto(reinterpret_cast<const Byte*>("0123456789abcdef"), 16);
  // Set before anything is added or written, so that both the descriptors and the page go to disk
  // encrypted.
  t.Table.Encrypted = true;
  t.Table.Cipher = &cipher;
  t.Index.AddIndex(MakeSampleIndex("Secret", {2}, true, INDEX_COMPRESS_DUPLICATE));
  TPage* page = NewPage(t.Index, 1);
  page->SetPageType(PAGE_ROOTLEAF);
  Integer position = 0;
  const auto key = KeyOf({'N', 'a', 'm', 'e'}, t.Index.GetIndexDesc(1).KeyLength);
  page->InsertEntry(key.data(), position);
  page->UpdateCompression(position, true);
  t.Index.ReleaseBuffer(page);
  t.Index.FlushBuffers(false);
  t.Save();
  // nothing readable on disk
  std::vector<Byte> image(size_t(IndexFirstPageOffset + 256));
  t.Index.Lock();
  t.Index.Seek(0, 0);
  t.Index.Read(image.data(), Integer(image.size()));
  t.Index.Unlock();
  // Only the four letters are searched for, since the rest of the key is zeros.
  EXPECT_EQ(std::search(image.begin(), image.end(), key.begin(), key.begin() + 4), image.end());
  EXPECT_EQ(std::search(image.begin(), image.end(), std::begin("Secret"), std::begin("Secret") + 6), image.end());

  t.Index.Close();
  t.Index.Open();
  EXPECT_EQ(t.Index.GetIndexDesc(1).IndexName, "Secret");
  TPage* back = ReadPage(t.Index, 1, 1);
  EXPECT_EQ(0, std::memcmp(back->GetEntryKey(1), key.data(), key.size()));
  t.Index.ReleaseBuffer(back);
}

// Freed pages form a list linked through their next page number, with its head in the index file.
// FreePage puts a page in front and AllocatePage takes from the front before it makes the file
// longer.
TEST(IndexFile, FreedPagesAreTakenAgainNewestFirst) {
  TIndexFileFixture t(256);
  t.Index.AddIndex(MakeSampleIndex("ByName", {2}));
  std::vector<TPage*> pages(3);
  for (TPage*& p : pages) {
    ASSERT_TRUE(t.Index.AllocatePage(nullptr, 1, p));
    EXPECT_TRUE(p->GetModified());
  }
  // Pages 1, 2 and 3 are in use, so the file would grow by page 4.
  EXPECT_EQ(t.Index.GetNextFreePage(), 4);
  Integer position = 0;
  const auto key = KeyOf({'x'}, t.Index.GetIndexDesc(1).KeyLength);
  pages[0]->InsertEntry(key.data(), position);
  t.Index.FreePage(pages[0]);
  // Page 1 was freed first, so page 3 becomes the head and points to page 1.
  t.Index.FreePage(pages[2]);
  EXPECT_EQ(pages[0]->GetKeyCount(), 0);
  EXPECT_EQ(t.Index.GetFreePageHead(), 3);
  EXPECT_EQ(pages[2]->GetNextPage(), 1);
  // Freeing a page does not release it: all three are still held by this test.
  for (TPage* p : pages) t.Index.ReleaseBuffer(p);
  t.Index.FlushBuffers(false);
  t.Index.FreeAllBuffers();

  TPage* again = nullptr;
  ASSERT_TRUE(t.Index.AllocatePage(nullptr, 1, again));
  // The newest freed page comes first, and the head moves back to page 1.
  EXPECT_EQ(again->GetNumber(), 3);
  EXPECT_EQ(again->GetNextPage(), 0);  // cleared
  EXPECT_EQ(again->GetKeyLength(), t.Index.GetIndexDesc(1).KeyLength);
  EXPECT_EQ(t.Index.GetFreePageHead(), 1);
  t.Index.ReleaseBuffer(again);

  // a free chain pointing at itself is refused instead of handing the page out twice
  TPage* first = nullptr;
  ASSERT_TRUE(t.Index.AllocatePage(nullptr, 1, first));
  // The list is down to page 1, which is taken here and then made both the head and its own
  // successor.
  first->SetNextPage(1);
  t.Index.SetFreePageHead(1);
  t.Index.ReleaseBuffer(first);
  TPage* loop = nullptr;
  EXPECT_EQ(EngineErrorCodeOf([&] { t.Index.AllocatePage(nullptr, 1, loop); }), ZDB_INDEXCORRUPT);
  // The error comes before a page is handed out, so the pointer is still null and there is nothing
  // to release.
  EXPECT_EQ(loop, nullptr);
}
