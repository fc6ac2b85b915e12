// The index tree on real index files: inserts and deletes against a model, with a
// checker that walks every page, its counts, first keys, links and the free chain.
#include "engine/cursor/IndexTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/core/testsupport/IndexFileFixture.h"
#include "engine/cursor/Keys.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"
#include "engine/core/testsupport/EngineErrorCode.h"

namespace {

using TKey = std::vector<Byte>;
using TModel = std::map<TKey, Integer>;  // locale 0, ascending fields: byte order is key order

// An index file with one secondary index selected as the current index.
class TTreeFixture {
 public:
  // Tree refers to Keys and Files.Index, so those members are declared before it. The index goes
  // into slot 1, behind the primary in slot 0, and has to be added before Select can read its
  // descriptor.
  TTreeFixture(const TIndexDesc& desc, std::vector<TFieldDesc> fields = SampleFields())
      : Files(1024, std::move(fields)), Tree(Keys, Files.Index) {
    Files.Index.AddIndex(desc);
    Select(1);
    // Verification rejects entries that point past the last record. The tests insert keys without
    // writing records, so the count is set far above any number they use.
    SetRecordCount(1000000);
  }

  void Select(Integer slot) {
    // The RecordID part of a key is no field of the table, so the lookup answers it with its own
    // descriptor before asking the data file.
    ASSERT_TRUE(Keys.SetKeyIndex(slot, Files.Index.GetIndexDesc(slot), [this](SmallInt n) -> const TFieldDesc* {
      if (n == KEYFIELD_RECORDID) return &RecordIDFieldDesc();
      return Files.Data.FindFieldDesc(n);
    }));
  }
  // The header holds the next number to give out, not the count: 400 records are stored as 401.
  void SetRecordCount(Integer n) { StoreI32(Files.Data.GetHeader() + TableHeaderNextNumberOffset, n + 1); }
  Byte Slot() const { return Byte(Keys.GetKeyIndexNo()); }
  Integer Root() const { return Files.Index.GetRoot(Slot()); }

  // The model is touched only after the tree call returns. If the tree raises an error, the model
  // still holds just the accepted keys, which the full-file test relies on.
  void Insert(const TKey& key, Integer record) {
    Tree.InsertKey(key.data(), record);
    Model[key] = record;
  }
  void Delete(const TKey& key) {
    Tree.DeleteKey(key.data());
    Model.erase(key);
  }

  // Writes every page and drops the cache, so the next reads decode the disk bytes.
  void Reload() {
    // Pages and header must be written before the buffers are dropped, since FreeAllBuffers
    // discards unwritten changes.
    Files.Index.FlushBuffers(false);
    Files.Index.WriteHeader(false);
    Files.Index.FreeAllBuffers();
  }

  TPage* Page(Integer number) {
    TPageRef ref(Files.Index);
    EXPECT_TRUE(Tree.ReadTreePage(number, ref));
    return ref.Get();  // unpinned; used before the next read only
  }

  TIndexFileFixture Files;
  TDataCursorKeys Keys;
  TIndexTree Tree;
  TModel Model;
};

// Walks the whole tree and the free chain; every finding is a test failure.
class TTreeChecker {
 public:
  // One checker serves one check: the pages seen, leaves and levels pile up during the walk, so a
  // second Check on the same object would report every page as reached twice.
  explicit TTreeChecker(TTreeFixture& f) : F(f), KeySize(f.Keys.GetKeySize()) {}

  // The walk comes first because it fills the sets the other checks need: the link check reads
  // Levels, and the free chain check adds to the pages already seen in the tree. An empty index
  // must have root 0.
  void Check() {
    const Integer root = F.Root();
    if (F.Model.empty()) {
      EXPECT_EQ(root, 0);
    } else {
      ASSERT_NE(root, 0);
      const Integer total = Walk(root, 0, nullptr);
      EXPECT_EQ(total, Integer(F.Model.size()));
      EXPECT_EQ(Leaves, F.Model);
      for (const auto& level : Levels) CheckLinks(level);
      EXPECT_EQ(LeafDepths.size(), 1u) << "leaves at different depths";
    }
    ASSERT_NO_FATAL_FAILURE(CheckFreeChain());
  }

  // Page numbers by depth, root level first. The walk visits children in entry order, so each
  // level is listed from left to right. Tests read it after Check.
  std::vector<std::vector<Integer>> Levels;

 private:
  // Checks one page, then its children, and returns the number of keys below it. The caller passes
  // the key its entry holds for this page; the root has no such entry and gets null.
  Integer Walk(Integer number, size_t depth, const Byte* expectedFirst) {
    EXPECT_TRUE(Seen.insert(number).second) << "page " << number << " reached twice";
    if (Levels.size() <= depth) Levels.resize(depth + 1);
    Levels[depth].push_back(number);
    TPageRef ref(F.Files.Index);
    EXPECT_TRUE(F.Tree.ReadTreePage(number, ref));
    TPage& page = *ref;
    const Integer count = page.GetKeyCount();
    EXPECT_GT(count, 0);
    if (count == 0) return 0;
    const Byte kind = page.GetPageType();
    const bool leaf = IsLeafPageKind(kind);
    // The kind depends on both position and content: a leaf at depth 0 must be a root leaf, and an
    // inner page at depth 0 a root.
    const Byte expectedKind = depth == 0 ? (leaf ? PAGE_ROOTLEAF : PAGE_ROOT) : (leaf ? PAGE_LEAF : PAGE_INNER);
    EXPECT_EQ(kind, expectedKind) << "page " << number;
    EXPECT_FALSE(page.IsFull()) << "page " << number;
    if (expectedFirst != nullptr) {
      // A parent's entry repeats the first key of its child byte for byte. A delete or insert at
      // the front of a leaf must therefore also reach the pages above.
      EXPECT_EQ(std::memcmp(page.GetEntryKey(1), expectedFirst, size_t(KeySize)), 0) << "first key of " << number;
    }
    // Entries are numbered from 1, so the first pair is 1 and 2. The comparison is strict, so
    // equal neighbours fail too.
    for (Integer i = 2; i <= count; ++i) {
      EXPECT_LT(F.Keys.CompareKeys(page.GetEntryKey(i - 1), page.GetEntryKey(i), KeySize), 0);
    }
    if (leaf) {
      LeafDepths.insert(depth);
      if (IsCompressedLeaf(kind, Geometry(page))) {
        // Compressed leaves keep a running total of used bytes. It is saved first, because the
        // recalculation overwrites it, and the two must agree after any series of inserts and
        // deletes.
        const Word used = page.GetUsedBytes();
        page.RecalcUsedBytes();
        EXPECT_EQ(used, page.GetUsedBytes()) << "used bytes out of step";
        EXPECT_LE(Integer(used), F.Files.Index.GetBufferDataSize());
      }
      for (Integer i = 1; i <= count; ++i) {
        const TKey key(page.GetEntryKey(i), page.GetEntryKey(i) + KeySize);
        // The insertion fails if the same key has already turned up in this or an earlier leaf.
        EXPECT_TRUE(Leaves.emplace(key, page.GetEntryPointer(i)).second);
      }
      return count;
    }
    // Inner pages below the root must stay at least half full. The root is exempt, as it has just
    // two entries after its first split.
    if (depth > 0) {
      EXPECT_GE(count, page.GetMaxEntries() / 2) << "underfull inner page " << number;
    }
    struct TEntry {
      TKey Key;
      Integer Child, Count;
    };
    // The entries are copied so that the page can be released before going down; otherwise one
    // page per level would stay pinned through the recursion.
    std::vector<TEntry> entries;
    for (Integer i = 1; i <= count; ++i)
      entries.push_back({TKey(page.GetEntryKey(i), page.GetEntryKey(i) + KeySize), page.GetEntryPointer(i),
                         page.GetEntryCount(i)});
    const bool counted = !page.GetNoKeyStats();
    ref.Release();
    Integer total = 0;
    for (const TEntry& e : entries) {
      const Integer below = Walk(e.Child, depth + 1, e.Key.data());
      // With key statistics an entry counts all keys below its child, not the child's own entries.
      // Without them the stored count must be 0.
      EXPECT_EQ(e.Count, counted ? below : 0) << "count of child " << e.Child;
      total += below;
    }
    return total;
  }

  // Links join all pages of a level, including neighbours under different parents, and end in 0 at
  // both edges.
  void CheckLinks(const std::vector<Integer>& level) {
    for (size_t i = 0; i < level.size(); ++i) {
      TPageRef ref(F.Files.Index);
      ASSERT_TRUE(F.Tree.ReadTreePage(level[i], ref));
      EXPECT_EQ(ref->GetPriorPage(), i == 0 ? 0 : level[i - 1]);
      EXPECT_EQ(ref->GetNextPage(), i + 1 == level.size() ? 0 : level[i + 1]);
    }
  }

  void CheckFreeChain() {
    TIndexFile& file = F.Files.Index;
    const Integer pages = file.GetPhysicalCount();
    Integer free = 0;
    // The bound ends the loop when the chain runs in a circle: no sound chain is longer than the
    // file has pages.
    for (Integer n = file.GetFreePageHead(); n != 0 && free <= pages; ++free) {
      EXPECT_TRUE(Seen.insert(n).second) << "free page " << n << " also in use or chained twice";
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, F.Slot(), n, false, BufferDirectionNone, buffer));
      auto* page = static_cast<TPage*>(buffer);
      EXPECT_EQ(page->GetKeyCount(), 0);
      // The next number must be read before the release, after which the page may no longer be
      // used.
      n = page->GetNextPage();
      file.ReleaseBuffer(buffer);
    }
    // Each page must be either in the tree or on the free chain. A smaller number here means that
    // a page was lost.
    EXPECT_EQ(Integer(Seen.size()), pages) << "pages neither in the tree nor free";
  }

  static TIndexGeometry Geometry(const TPage& p) {
    return TIndexGeometry{p.GetKeyLength(), p.GetUnique(), p.GetNoKeyStats(), p.GetCompression()};
  }

  TTreeFixture& F;
  Integer KeySize;
  TModel Leaves;
  std::set<Integer> Seen;
  std::set<size_t> LeafDepths;
};

void CheckTree(TTreeFixture& f) {
  SCOPED_TRACE("tree check");
  ASSERT_NO_FATAL_FAILURE(TTreeChecker(f).Check());
}

// Keys of the Id index (field 1, integer).
TKey IdKey(Integer id, bool unique, Integer recordId = 0) {
  // A unique key is a lead byte of 1 and four bytes of value; a non-unique one adds four bytes of
  // RecordID. IdKey(7, false, 8) and IdKey(7, false, 7) therefore differ only in their last four
  // bytes.
  TKey key(unique ? 5 : 9, 0);
  key[0] = 1;
  IntegerToKey(id, key.data() + 1);
  if (!unique) IntegerToKey(recordId, key.data() + 5);
  return key;
}

// Keys of the Name index (field 2, string 20): shared prefixes and trailing zeros
// for the compression modes to work on.
TKey NameKey(const TTreeFixture& f, const String& name, Integer recordId = 0) {
  const Integer size = f.Keys.GetKeySize();
  const bool unique = f.Keys.GetKeyIndex().Unique;
  TKey key(size_t(size), 0);
  key[0] = 1;
  // At most 19 characters are copied, so zeros remain after the name. In a unique index the
  // RecordID is left out, and equal names give equal keys.
  std::memcpy(key.data() + 1, name.data(), std::min<size_t>(name.size(), 19));
  if (!unique) IntegerToKey(recordId, key.data() + size - 4);
  return key;
}

// Four prefixes and one to seven digits: short names repeat often, and long ones share much of
// their text.
String RandomName(std::mt19937& rng) {
  static const char* prefixes[] = {"Customer ", "Cust", "Order-", "Z"};
  String name = prefixes[rng() % 4];
  const Integer digits = Integer(rng() % 7) + 1;
  for (Integer i = 0; i < digits; ++i) name += char('0' + rng() % 10);
  return name;
}

}  // namespace

TEST(IndexTree, AscendingInsertsSplitLeavesAndGrowTheRoot) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, true));
  // A leaf entry takes five bytes of key and four of record pointer, so this is the most that fits
  // without a split.
  const Integer maxLeaf = f.Files.Index.GetBufferDataSize() / (5 + 4);
  for (Integer id = 1; id <= maxLeaf; ++id) f.Insert(IdKey(id, true), id);
  EXPECT_EQ(f.Page(f.Root())->GetPageType(), PAGE_ROOTLEAF);
  EXPECT_EQ(f.Page(f.Root())->GetKeyCount(), maxLeaf);

  f.Insert(IdKey(maxLeaf + 1, true), maxLeaf + 1);  // the first split
  const Integer n = maxLeaf + 1;
  TPage* root = f.Page(f.Root());
  ASSERT_EQ(root->GetPageType(), PAGE_ROOT);
  ASSERT_EQ(root->GetKeyCount(), 2);
  // The left page keeps the larger half: for n = 101 it would hold 51 keys and the right one 50,
  // which then starts with key 52.
  EXPECT_EQ(root->GetEntryCount(1), n - n / 2);
  EXPECT_EQ(root->GetEntryCount(2), n / 2);
  EXPECT_EQ(f.Page(root->GetEntryPointer(2))->GetEntryKey(1)[4], Byte(n - n / 2 + 1));

  for (Integer id = n + 1; id <= 3000; ++id) f.Insert(IdKey(id, true), id);
  TTreeChecker checker(f);
  ASSERT_NO_FATAL_FAILURE(checker.Check());
  const auto& leaves = checker.Levels.back();
  // Ascending keys go into the rightmost leaf only. Once split off, a left half gets no more keys
  // and stays at the size the split gave it; the last leaf is still filling and is left out.
  for (size_t i = 0; i + 1 < leaves.size(); ++i) EXPECT_EQ(f.Page(leaves[i])->GetKeyCount(), n - n / 2);
}

// Keys that come in order go in right after the previous one; a key that lies elsewhere (between
// later entries, or past a leaf's last entry while a next leaf follows) is declined.
TEST(IndexTree, InsertAfterThePreviousKeyOnlyWhereItBelongs) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, true));
  TInsertPlace after;
  // The tree notes here where each key went in, so an ordinary insert also sets the place that the
  // next InsertKeyAfter starts from.
  f.Tree.SetInsertedPlace(&after);
  Integer taken = 0, declined = 0;
  auto insert = [&](Integer id) {
    const TKey key = IdKey(id, true);
    // On false nothing has been inserted, and the key must take the ordinary way down from the
    // root.
    if (f.Tree.InsertKeyAfter(key.data(), id, after)) {
      ++taken;
    } else {
      ++declined;
      f.Tree.InsertKey(key.data(), id);
    }
    f.Model[key] = id;
  };
  for (Integer id = 2; id <= 4000; id += 2) insert(id);
  // Every odd key is declined: after 1 the next entry is 2, so 3 does not belong right behind it.
  // That gives the 2000 declined below, while the ascending first pass is nearly all taken.
  for (Integer id = 1; id <= 4000; id += 2) insert(id);
  TTreeChecker checker(f);
  ASSERT_NO_FATAL_FAILURE(checker.Check());
  EXPECT_GT(taken, 1900);
  EXPECT_GE(declined, 2000);
}

struct TTreeCase {
  bool Unique;
  Byte Compression;
  bool NoKeyStatistics;
};

class IndexTreeModes : public ::testing::TestWithParam<TTreeCase> {};

// Random work on every mix of uniqueness, compression and statistics, checked at intervals, after
// a reload from disk and once more while the index is emptied.
TEST_P(IndexTreeModes, RandomInsertsAndDeletesKeepTheTreeValid) {
  const TTreeCase c = GetParam();
  TIndexDesc desc = MakeSampleIndex("ByName", {2}, c.Unique, c.Compression);
  desc.NoKeyStatistics = c.NoKeyStatistics;
  TTreeFixture f(desc);
  // The seed is fixed, so a failing run can be repeated.
  std::mt19937 rng(1234 + c.Compression);
  std::vector<TKey> live;
  Integer nextRecord = 1;
  for (Integer step = 1; step <= 6000; ++step) {
    // Six steps in ten insert, so the tree grows while deletes keep hitting random places.
    if (live.empty() || rng() % 10 < 6) {
      TKey key = NameKey(f, RandomName(rng), nextRecord);
      // Only unique indexes can meet a key that exists already; otherwise the record number in the
      // key makes each one different.
      if (f.Model.count(key) != 0) continue;
      f.Insert(key, nextRecord++);
      live.push_back(key);
    } else {
      const size_t at = rng() % live.size();
      f.Delete(live[at]);
      // The last key takes the place of the deleted one, which avoids shifting the whole list.
      live[at] = live.back();
      live.pop_back();
    }
    if (step % 1500 == 0) CheckTree(f);
  }
  f.Reload();
  CheckTree(f);
  // The engine's own verification must agree with the checker of this file.
  EXPECT_TRUE(f.Tree.CheckSubtree(f.Root(), nullptr, Integer(f.Model.size())));
  for (const auto& [key, record] : f.Model) ASSERT_TRUE(f.Tree.FindKeyRecord(key.data(), record));

  // Emptying the index leaves root 0 and every page on the free chain.
  while (!live.empty()) {
    f.Delete(live.back());
    live.pop_back();
    if (live.size() % 700 == 0) CheckTree(f);
  }
  EXPECT_EQ(f.Root(), 0);
  f.Reload();
  CheckTree(f);
}

INSTANTIATE_TEST_SUITE_P(AllModes, IndexTreeModes,
                         ::testing::Values(TTreeCase{true, INDEX_COMPRESS_NONE, false},
                                           TTreeCase{false, INDEX_COMPRESS_NONE, false},
                                           TTreeCase{true, INDEX_COMPRESS_DUPLICATE, false},
                                           TTreeCase{false, INDEX_COMPRESS_TRAILING, false},
                                           TTreeCase{true, INDEX_COMPRESS_TRAILING, false},
                                           TTreeCase{false, INDEX_COMPRESS_FULL, false},
                                           TTreeCase{true, INDEX_COMPRESS_FULL, false},
                                           TTreeCase{false, INDEX_COMPRESS_FULL, true}));

// Keys of about a third of a page: two or three entries per page, so inner pages
// run empty, merge and redistribute all the time.
TEST(IndexTree, FewKeysPerPageMergeAndRedistribute) {
  std::vector<TFieldDesc> fields{MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Wide", FIELD_TYPE_STRING, 330)};
  LayoutRecordFields(fields.data(), Integer(fields.size()));
  TIndexDesc desc;
  desc.IndexName = "ByWide";
  desc.Unique = true;
  desc.FieldCount = 1;
  desc.FieldNumbers[0] = 2;
  desc.KeyLength = Word(FieldKeySize(fields[1]) + 1);
  TTreeFixture f(desc, fields);
  auto key = [&f](Integer n) {
    TKey k(size_t(f.Keys.GetKeySize()), 0);
    k[0] = 1;
    // Leading zeros keep byte order equal to numeric order: without them 10 would sort before 9.
    std::snprintf(reinterpret_cast<char*>(k.data() + 1), 12, "%08d", int(n));
    return k;
  };
  std::mt19937 rng(77);
  std::vector<Integer> order(600);
  // 7 and 600 have no common factor, so this visits each number once: 0, 7, 14 up to 595, then 2,
  // 9 and so on. Inserts thus fall between earlier keys instead of only at the end.
  for (Integer i = 0; i < 600; ++i) order[size_t(i)] = i * 7 % 600;
  // Keys start at 0 but record numbers at 1.
  for (Integer n : order) f.Insert(key(n), n + 1);
  CheckTree(f);
  std::shuffle(order.begin(), order.end(), rng);
  for (size_t i = 0; i < order.size(); ++i) {
    f.Delete(key(order[i]));
    if (i % 50 == 0) CheckTree(f);
  }
  EXPECT_EQ(f.Root(), 0);
  CheckTree(f);
}

TEST(IndexTree, NewSmallestKeyReachesTheTopAndTheRootShrinks) {
  TTreeFixture f(MakeSampleIndex("ByName", {2}, false));
  for (Integer i = 0; i < 3000; ++i) f.Insert(NameKey(f, "M" + IntToStr(100000 + i), i + 1), i + 1);
  TTreeChecker checker(f);
  ASSERT_NO_FATAL_FAILURE(checker.Check());
  // At least three levels are needed, so that the new first key has to pass an inner page on its
  // way to the root.
  ASSERT_GE(checker.Levels.size(), 3u);

  const TKey smallest = NameKey(f, "A", 9999);
  f.Insert(smallest, 9999);
  Integer page = f.Root();
  // Follows the first entry of each page down to the leaf; every inner page on this path must now
  // begin with the new key.
  while (IsInnerPageKind(f.Page(page)->GetPageType())) {
    EXPECT_EQ(std::memcmp(f.Page(page)->GetEntryKey(1), smallest.data(), smallest.size()), 0);
    page = f.Page(page)->GetEntryPointer(1);
  }
  CheckTree(f);

  // Down to a handful of keys: the inner root gives way until a leaf is the root.
  std::vector<TKey> keys;
  for (const auto& entry : f.Model) keys.push_back(entry.first);
  // Deletes everything but the three smallest keys.
  for (size_t i = 3; i < keys.size(); ++i) f.Delete(keys[i]);
  EXPECT_EQ(f.Page(f.Root())->GetPageType(), PAGE_ROOTLEAF);
  // The page that ends up as root may once have had neighbours, so its links have to be cleared.
  EXPECT_EQ(f.Page(f.Root())->GetPriorPage(), 0);
  EXPECT_EQ(f.Page(f.Root())->GetNextPage(), 0);
  CheckTree(f);
}

TEST(IndexTree, SearchVariantsInsideOnePage) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, true));
  for (Integer id : {10, 20, 30}) f.Insert(IdKey(id, true), id);
  TPageRef leaf(f.Files.Index);
  ASSERT_TRUE(f.Tree.ReadTreePage(f.Root(), leaf));
  struct TRow {
    Integer Id;
    TPageSearch Variant;
    Integer Position;
    bool Found;
  };
  // The variants differ in where a missing key lands. For 25, Exact gives 2, the entry below, and
  // NearestAfter gives 3. At the edges the position is held within 1 to 3, except that Insert
  // gives the entry to insert behind, so 5 gives 0.
  const TRow rows[] = {
      {5, TPageSearch::Exact, 1, false},         {20, TPageSearch::Exact, 2, true},
      {25, TPageSearch::Exact, 2, false},        {5, TPageSearch::NearestAfter, 1, false},
      {25, TPageSearch::NearestAfter, 3, false}, {35, TPageSearch::NearestAfter, 3, false},
      {5, TPageSearch::AtOrBelow, 1, false},     {35, TPageSearch::AtOrBelow, 3, false},
      {5, TPageSearch::Insert, 0, false},        {25, TPageSearch::Insert, 2, false},
      {35, TPageSearch::Insert, 3, false},       {30, TPageSearch::Exact, 3, true},
      {35, TPageSearch::Exact, 3, false},        {30, TPageSearch::Insert, 3, true},
  };
  // The right edge's last page answers a key beyond its end without a search: the same answers.
  for (const Integer next : {0, 99}) {
    // With 0 the page is the last of its level; 99 only makes it look as if another page follows,
    // so that both ways of answering are run.
    leaf->SetNextPage(next);
    for (const TRow& row : rows) {
      Integer position = -1;
      const bool found = f.Tree.SearchPage(*leaf, IdKey(row.Id, true).data(), 5, row.Variant, position);
      EXPECT_EQ(position, row.Position) << row.Id << " variant " << int(row.Variant) << " next " << next;
      EXPECT_EQ(found, row.Found) << row.Id << " variant " << int(row.Variant) << " next " << next;
    }
  }
  leaf->SetNextPage(0);
  // An inner page never reports an exact find.
  leaf->SetPageType(PAGE_ROOT);
  Integer position = 0;
  // The position is right, but only a leaf entry leads to a record, so a match in an inner page is
  // not a find.
  EXPECT_FALSE(f.Tree.SearchPage(*leaf, IdKey(20, true).data(), 5, TPageSearch::Exact, position));
  EXPECT_EQ(position, 2);
  leaf->SetPageType(PAGE_ROOTLEAF);
}

TEST(IndexTree, MissingKeysAndBrokenPagesRaiseTheIndexError) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  // Deleting from an empty index counts as damage: the caller claims that the key exists.
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.DeleteKey(IdKey(1, false, 1).data()); }), ZDB_INDEXCORRUPT);
  for (Integer id = 1; id <= 500; ++id) f.Insert(IdKey(id, false, id), id);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.DeleteKey(IdKey(501, false, 501).data()); }), ZDB_INDEXCORRUPT);
  // Same field value, other RecordID: not the key.
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.DeleteKey(IdKey(7, false, 8).data()); }), ZDB_INDEXCORRUPT);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.ReplaceKey(IdKey(900, false, 900).data(), IdKey(901, false, 901).data(), 3); }),
            ZDB_INDEXCORRUPT);
  CheckTree(f);  // nothing changed by the failures
  // The field value changes from 7 to 700 while RecordID and record number stay 7, as when a
  // record is edited. The model is changed by hand because this call bypasses the fixture.
  f.Tree.ReplaceKey(IdKey(7, false, 7).data(), IdKey(700, false, 7).data(), 7);
  f.Model.erase(IdKey(7, false, 7));
  f.Model[IdKey(700, false, 7)] = 7;
  CheckTree(f);
  EXPECT_FALSE(f.Tree.KeyExists(IdKey(7, false, 7).data()));
  EXPECT_TRUE(f.Tree.KeyExists(IdKey(700, false, 7).data()));

  // An empty page on the way down.
  const Integer root = f.Root();
  const Integer child = f.Page(root)->GetEntryPointer(1);
  {
    TPageRef page(f.Files.Index);
    ASSERT_TRUE(f.Tree.ReadTreePage(child, page));
    // Only the cached page is changed. The block ends the pin before the search runs.
    page->SetKeyCount(0);
  }
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.FindKeyEntry(IdKey(1, false, 1).data()); }), ZDB_INDEXCORRUPT);
  // A child that is no tree page of this level: the root itself.
  {
    TPageRef page(f.Files.Index);
    ASSERT_TRUE(f.Tree.ReadTreePage(root, page));
    // Entry 1 now leads from the root back to itself; the search must notice that the page is of
    // the wrong kind for a child instead of going round.
    page->SetEntryPointer(1, root);
  }
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.FindKeyEntry(IdKey(1, false, 1).data()); }), ZDB_INDEXCORRUPT);
  // A root of the wrong kind.
  {
    TPageRef page(f.Files.Index);
    ASSERT_TRUE(f.Tree.ReadTreePage(root, page));
    page->SetPageType(PAGE_LEAF);
  }
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.FindKeyEntry(IdKey(1, false, 1).data()); }), ZDB_INDEXCORRUPT);
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.InsertKey(IdKey(1000, false, 1000).data(), 1000); }), ZDB_INDEXCORRUPT);
  f.Files.Index.FreeAllBuffers();  // the broken pages were never written
}

// Levels are cleared as they are first reached, not when a path is made or reset: each must
// still read 0 until written, and keep what was written while the path only climbs.
TEST(IndexTree, PathLevelsReadZeroUntilWritten) {
  TDescentPath path;
  for (Integer d = 2; d <= 4; ++d) {
    // A new path stands at level 1, so the first push reaches level 2.
    ASSERT_TRUE(path.PushDepth());
    EXPECT_EQ(path.GetPathEntry(), 0) << d;
    EXPECT_EQ(path.GetPathParent(), 0) << d;
    path.SetPathEntry(d * 10);
    path.SetPathParent(d);
  }
  path.PopDepth();
  path.PopDepth();
  ASSERT_TRUE(path.PushDepth());
  // Two pops and a push lead from level 4 to 2 and back to 3, where the 30 written on the first
  // climb must still stand.
  EXPECT_EQ(path.GetPathEntry(), 30);
  TDescentPath copy(path);
  TDescentPath assigned;
  assigned = path;
  path.Reset();
  // After a reset the depth may jump over several levels. Levels 2 to 4 held values before and
  // level 5 was never reached, and all must read 0.
  path.SetDepth(5);
  for (Integer d = 1; d <= 5; ++d) {
    EXPECT_EQ(path.GetEntryAt(d), 0) << d;
    EXPECT_EQ(path.GetParentAt(d), 0) << d;
  }
  path.SetDepth(MaxTreeDepth);
  EXPECT_EQ(path.GetEntryAt(MaxTreeDepth), 0);
  // Both were taken at depth 3 before the reset, so they must keep their own values.
  for (const TDescentPath* p : {&copy, &assigned}) {
    ASSERT_EQ(p->GetDepth(), 3);
    EXPECT_EQ(p->GetEntryAt(2), 20);
    EXPECT_EQ(p->GetParentAt(3), 3);
  }
  assigned.SetPathEntry(7);
  // Clears the entries on all levels but keeps the parents: level 4, written before the copy and
  // lying above the current depth, later reads entry 0 and still has parent 4.
  assigned.ClearPathEntries();
  EXPECT_EQ(assigned.GetPathEntry(), 0);
  EXPECT_EQ(assigned.GetPathParent(), 3);
  ASSERT_TRUE(assigned.PushDepth());
  EXPECT_EQ(assigned.GetPathEntry(), 0);
  EXPECT_EQ(assigned.GetPathParent(), 4);
}

TEST(IndexTree, DescentDeeperThanSixtyFourLevelsIsRefused) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, true));
  f.Insert(IdKey(1, true), 1);
  // A root over an inner page that names itself as its child.
  TPageRef root(f.Files.Index), loop(f.Files.Index);
  // Builds the damage by hand: a root whose only child is an inner page that is its own child.
  // Every step down looks valid, so only the depth limit can end the descent.
  f.Tree.AllocateIndexPage(root);
  f.Tree.AllocateIndexPage(loop);
  root->SetPageType(PAGE_ROOT);
  loop->SetPageType(PAGE_INNER);
  Integer position = 0;
  root->InsertEntry(IdKey(1, true).data(), position);
  root->SetEntryPointer(1, loop->GetNumber());
  // Set back to 0 so that the entry goes in at the front of this page too.
  position = 0;
  loop->InsertEntry(IdKey(1, true).data(), position);
  loop->SetEntryPointer(1, loop->GetNumber());
  f.Files.Index.SetRoot(f.Slot(), root->GetNumber());
  root.Release();
  loop.Release();
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Tree.FindKeyEntry(IdKey(1, true).data()); }), ZDB_INDEXCORRUPT);
  // The verification answers damage with false, where a search raises the index error.
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, 1));
  f.Files.Index.FreeAllBuffers();
}

TEST(IndexTree, KeyViolationNamesTheIndex) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, true));
  EXPECT_TRUE(f.Tree.IsUniqueIndex(0));
  EXPECT_TRUE(f.Tree.IsUniqueIndex(1));
  f.Files.Index.AddIndex(MakeSampleIndex("ByName", {2}, false));
  EXPECT_FALSE(f.Tree.IsUniqueIndex(2));
  try {
    f.Tree.RaiseKeyViolation();
    // Reached only if nothing was raised.
    FAIL();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_KEYVIOL);
    EXPECT_EQ(e.ContextIndex, "ById");
    EXPECT_EQ(e.ContextTable, "orders");
    EXPECT_NE(e.Message().find("Duplicate key found in the index 'ById' of the table 'orders'"), String::npos);
  }
  // The error names the index that is selected at the time, so choosing slot 0 changes the name to
  // "Primary".
  ASSERT_NO_FATAL_FAILURE(f.Select(0));
  try {
    f.Tree.RaiseKeyViolation();
    FAIL();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.ContextIndex, "Primary");
  }
}

TEST(IndexTree, VerificationFindsWrongCountsKeysAndRecords) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  for (Integer id = 1; id <= 400; ++id) f.Insert(IdKey(id, false, id), id);
  // The exact count, so that the check of record numbers against the table has a real limit.
  f.SetRecordCount(400);
  EXPECT_TRUE(f.Tree.CheckSubtree(f.Root(), nullptr, 400));
  // The tree itself is sound here; the caller's expectation is wrong, first in the number of keys
  // and then in the first key, which is 1 and not 2.
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, 399));
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), IdKey(2, false, 2).data(), 400));
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Files.Index.GetPhysicalCount() + 5, nullptr, 400));
  EXPECT_TRUE(f.Tree.FindKeyRecord(IdKey(123, false, 123).data(), 123));
  // The key exists but points to record 123, so key and record number must both match.
  EXPECT_FALSE(f.Tree.FindKeyRecord(IdKey(123, false, 123).data(), 124));
  EXPECT_FALSE(f.Tree.FindKeyRecord(IdKey(401, false, 401).data(), 401));

  f.SetRecordCount(399);  // record 400 no longer exists
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, 400));
  f.SetRecordCount(400);

  // An inner entry whose key is not its child's first key.
  TPage* root = f.Page(f.Root());
  const TKey second(root->GetEntryKey(2), root->GetEntryKey(2) + 9);
  TKey wrong = second;
  wrong[8] ^= 1;
  root->SetEntryKey(2, wrong.data());
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, 400));
  EXPECT_FALSE(f.Tree.FindKeyRecord(second.data(), f.Model.at(second)));
  // Other pages were read in between, so the page is fetched again before it is changed.
  root = f.Page(f.Root());
  root->SetEntryKey(2, second.data());
  // The expected total is raised to 401 as well, so the root's counts add up. Only a comparison
  // with the keys really found below entry 2 shows the fault.
  root->SetEntryCount(2, root->GetEntryCount(2) + 1);
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, 401));
  root = f.Page(f.Root());
  root->SetEntryCount(2, root->GetEntryCount(2) - 1);

  // Two entries sharing one child, with keys and counts that add up: still corrupt. Each page
  // is walked once, so a damaged tree sharing children at every level costs no more than a sound one.
  Int64 total = 0;
  for (Integer i = 1; i <= root->GetKeyCount(); ++i) total += root->GetEntryCount(i);
  // Entry 2 becomes a copy of entry 1, so its count is swapped in the total. With counts 60, 40
  // and 30 the sum goes from 130 to 150, which is 60 + 60 + 30.
  total += root->GetEntryCount(1) - root->GetEntryCount(2);
  root->SetEntryPointer(2, root->GetEntryPointer(1));
  root->SetEntryKey(2, root->GetEntryKey(1));
  root->SetEntryCount(2, root->GetEntryCount(1));
  EXPECT_FALSE(f.Tree.CheckSubtree(f.Root(), nullptr, Integer(total)));
}

TEST(IndexTree, AFullFileRefusesAnInsertBeforeChangingAnything) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  Integer id = 0;
  for (; id < 300; ++id) f.Insert(IdKey(id, false, id), id + 1);
  f.Reload();
  // No page may be added from here on.
  f.Files.Table.Limits.MaxTableFileSize = f.Files.Index.GetEndOffset() - 1;
  Word code = 0;
  // Inserts go on until one needs a split. The loop ends at the first error code, and the fixture
  // does not record the refused key.
  for (; id < 5000 && code == 0; ++id) code = EngineErrorCodeOf([&] { f.Insert(IdKey(id, false, id), id + 1); });
  EXPECT_EQ(code, ZDB_TABLEFULL);
  // The refused key left no trace: the pages flush, and the tree holds exactly the others.
  EXPECT_EQ(EngineErrorCodeOf([&] { f.Reload(); }), 0);
  ASSERT_NO_FATAL_FAILURE(TTreeChecker(f).Check());
  EXPECT_TRUE(f.Tree.CheckSubtree(f.Root(), nullptr, Integer(f.Model.size())));
}

// Garbled index pages on disk: every tree operation ends in success or the engine's error, never
// a crash, a hang or another exception.
TEST(IndexTree, MutatedPagesFailCleanly) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  const Integer count = 1500;
  for (Integer id = 0; id < count; ++id) f.Insert(IdKey(id, false, id), id + 1);
  ASSERT_NO_FATAL_FAILURE(f.Reload());
  f.Files.Save();  // the descriptors too: every round reads the header afresh
  // The file's own handle: the engine holds it exclusively.
  TIndexFile& file = f.Files.Index;
  auto put = [&file](const std::vector<Byte>& bytes) {
    file.Seek(0, 0);
    file.Write(bytes.data(), Integer(bytes.size()));
  };
  std::vector<Byte> good(size_t(file.GetSize()));
  file.Seek(0, 0);
  ASSERT_EQ(file.Read(good.data(), Integer(good.size())), Integer(good.size()));
  // Makes sure there are several pages to damage, not just a single root leaf.
  ASSERT_GT(good.size(), size_t(IndexFirstPageOffset) + 4 * 1024);

  std::mt19937 random(20261212);
  const Integer extremes[] = {0, -1, 1, 2, 3, 255, 65535, INT_MAX, INT_MIN, count, count + 1};
  int failures = 0, successes = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<Byte> bytes = good;
    const size_t pages = bytes.size() - size_t(IndexFirstPageOffset);
    // The damage falls behind the header area, so the header can still be read, and the position
    // leaves room for a four-byte value.
    const size_t at = size_t(IndexFirstPageOffset) + random() % (pages - 4);
    // Half of the rounds change a few bytes within four neighbouring ones; XOR with 1 to 255
    // always alters the byte it hits. The others store a whole integer from the list of extremes.
    if (random() % 2 == 0)
      for (int k = 1 + int(random() % 4); k > 0; --k) bytes[at + random() % 4] ^= Byte(1 + random() % 255);
    else
      StoreI32(bytes.data() + at, extremes[random() % std::size(extremes)]);
    put(bytes);
    // The cache must be empty before the header is read again, or the operations would work on
    // pages from before the damage.
    f.Files.Index.FreeAllBuffers();
    f.Files.Index.ReadHeader();
    try {
      f.Tree.CheckSubtree(f.Root(), nullptr, count);
      for (Integer id : {0, 700, count - 1}) f.Tree.FindKeyRecord(IdKey(id, false, id).data(), id + 1);
      f.Tree.CollectRecordKeys(701);
      // Each round uses a key that the good file does not contain, so the insert is a real one.
      f.Tree.InsertKey(IdKey(count + round, false, count + round).data(), count + round + 1);
      f.Tree.DeleteKey(IdKey(350, false, 350).data());
      ++successes;
    } catch (const EZDBEngineError&) {
      // The engine's own error is an accepted outcome; any other exception below fails the test.
      ++failures;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
    // Back to the sound file for the next round; what this round changed stays in no cache.
    f.Files.Index.FreeAllBuffers();
    put(good);
    f.Files.Index.ReadHeader();
  }
  // Both outcomes must occur, or the rounds would have damaged too little or too much to tell
  // anything.
  EXPECT_GT(failures, 0);
  EXPECT_GT(successes, 0);
}

TEST(IndexTree, FreeIndexPagesReturnsTheWholeTree) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  for (Integer id = 1; id <= 2000; ++id) f.Insert(IdKey(id, false, id), id);
  const Integer pages = f.Files.Index.GetPhysicalCount();
  ASSERT_GT(pages, 20);
  f.Tree.FreeIndexPages(f.Root());
  // The test clears the root itself after freeing the pages; otherwise the index would still point
  // at a freed page.
  f.Files.Index.SetRoot(f.Slot(), 0);
  f.Model.clear();
  CheckTree(f);  // every page free, none twice
  // Freed pages stay in the file for later use, so its size does not change.
  EXPECT_EQ(f.Files.Index.GetPhysicalCount(), pages);
}

TEST(IndexTree, CollectKeyRangeWalksTheLeafChain) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  // Gives the values 0 to 299 five records each: value 100 has records 100, 400, 700, 1000 and
  // 1300. The range 100 to 102 therefore covers 15 records.
  for (Integer id = 1; id <= 1500; ++id) f.Insert(IdKey(id % 300, false, id), id);
  TRecordsBitmap bitmap(1500);
  // RecordID 0 sorts before every real record of value 100, so the search finds no exact match and
  // stops at the first entry of the range.
  TKey start = IdKey(100, false, 0);
  TKey end = IdKey(102, false, 0x7FFFFFFF);  // the highest RecordID
  TPageRef leaf(f.Files.Index);
  Integer position = 0;
  bool found = false;
  ASSERT_TRUE(f.Tree.SearchTree(start.data(), 9, TPageSearch::NearestAfter, leaf, position, found));
  // The collection takes the page by number, so the pin can be given up first.
  const Integer page = leaf->GetNumber();
  leaf.Release();
  ASSERT_TRUE(f.Tree.CollectKeyRange(page, position, end.data(), bitmap));
  std::set<Cardinal> expected;
  for (Integer id = 1; id <= 1500; ++id)
    if (id % 300 >= 100 && id % 300 <= 102) expected.insert(Cardinal(id));
  std::set<Cardinal> got;
  for (Cardinal r = 1; r <= 1500; ++r)
    if (bitmap.IsSet(r)) got.insert(r);
  EXPECT_EQ(got, expected);
}

namespace {

// Reports the table changed by another process as often as it is told to.
class TChangingCursor : public TBufferCursor {
 public:
  // Reports a change while Changes is above 0, taking one off each time, and counts every call, so
  // a test can see how often the tree asked.
  bool CheckTableChanged() override {
    ++Calls;
    if (Changes == 0) return false;
    --Changes;
    return true;
  }
  Integer Changes = 0;
  Integer Calls = 0;
};

}  // namespace

TEST(IndexTree, ADescentThatMeetsAChangedTableStartsAgain) {
  TTreeFixture f(MakeSampleIndex("ById", {1}, false));
  for (Integer id = 1; id <= 2000; ++id) f.Insert(IdKey(id, false, id), id);
  // With the cache dropped, the descent has to read its pages from the file again.
  f.Reload();
  TChangingCursor cursor;
  cursor.Changes = 2;
  // The fixture's own tree has no cursor, so a second one is made on the same keys and file with a
  // cursor to ask.
  TIndexTree tree(f.Keys, f.Files.Index, &cursor);
  EXPECT_TRUE(tree.FindKeyEntry(IdKey(1234, false, 1234).data()));
  EXPECT_EQ(cursor.Changes, 0);
  // Two calls reported a change, and at least one more was needed to find the table settled.
  EXPECT_GT(cursor.Calls, 2);

  // A table that never settles ends in the index error, not in a hang.
  f.Reload();
  cursor.Changes = 1000000;
  // The number of new starts is limited, so far fewer than the million announced changes are
  // enough to end the search.
  EXPECT_EQ(EngineErrorCodeOf([&] { tree.FindKeyEntry(IdKey(1234, false, 1234).data()); }), ZDB_INDEXCORRUPT);
}
