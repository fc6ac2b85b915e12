// The index trees under record edits: random appends, modifies and deletes
// against a model, on a table whose keys include the largest one each page size
// accepts, so that as few as two entries fit a page.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "engine/cursor/tests/EditFixture.h"
#include "platform/rtl/Strings.h"

namespace {

struct TRow {
  String Big;   // unique, the largest key
  String Tag;   // non-unique descending, the largest key
  String Name;  // case-insensitive
  Integer Num;  // unique
};

class CursorEditTreeTest : public TableDefinitionFixture, public ::testing::WithParamInterface<Integer> {
 protected:
  // Creates the table with the largest string key the page size accepts; returns that size.
  Integer Create(Integer pageSize) {
    for (Integer size = (pageSize - 13) / 3; size > 0; --size) {
      TTableCreateParams p;
      p.IndexPageSize = pageSize;
      p.Fields = {MakeField(1, "Big", FIELD_TYPE_STRING, Word(size)), MakeField(2, "Tag", FIELD_TYPE_STRING, Word(size)),
                  MakeField(3, "Name", FIELD_TYPE_STRING, 12), MakeField(4, "Num", FIELD_TYPE_INTEGER)};
      TIndexDesc tag = MakeIndex("Tag", {2});
      tag.Descending = true;
      tag.FieldDescending[0] = true;
      TIndexDesc name = MakeIndex("Name", {3});
      name.CaseInsensitive = true;
      p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Big", {1}, true), tag, name, MakeIndex("Num", {4}, true)};
      p.SecondaryCount = 4;
      if (size > 4000) continue;  // the key length limit of the index file
      if (CreateCode("tree", p) == 0) return size;
    }
    return 0;
  }

  std::vector<Byte> Record(TDataCursor& c, const TRow& row) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    TDataTable& t = *c.GetTable();
    PutStringField(*t.GetFieldDesc(1), r.data(), row.Big, 0);
    PutStringField(*t.GetFieldDesc(2), r.data(), row.Tag, 0);
    PutStringField(*t.GetFieldDesc(3), r.data(), row.Name, 0);
    PutIntegerField(*t.GetFieldDesc(4), r.data(), row.Num);
    return r;
  }

  // Every index is a valid tree holding exactly the live records.
  void CheckTrees(TDataCursor& c, const std::map<Integer, TRow>& model) {
    TDataTable& t = *c.GetTable();
    for (Integer slot = 0; slot <= t.GetIndexCount(); ++slot) {
      c.SelectIndex(slot);
      TIndexTree tree(c, *t.GetIndexFile(), &c);
      const Integer root = t.GetIndexRootPage(slot);
      if (model.empty()) {
        EXPECT_EQ(root, 0) << slot;
        continue;
      }
      ASSERT_TRUE(tree.CheckSubtree(root, nullptr, Integer(model.size()))) << "index " << slot;
      for (const auto& [n, row] : model) {
        std::vector<Byte> stored(c.GetRecordSize(), 0);
        TBuffer* b = nullptr;
        ASSERT_TRUE(c.ReadRecord(n, BufferDirectionNone, false, b, false));
        std::memcpy(stored.data(), b->GetDataPtr(), stored.size());
        c.ReleaseRecord(b);
        ASSERT_EQ(GetStringField(*t.GetFieldDesc(1), stored.data()), row.Big);
        std::vector<Byte> key(size_t(KeyBufferSize), 0);
        c.BuildKey(stored.data(), key.data());
        ASSERT_TRUE(tree.FindKeyRecord(key.data(), n)) << "index " << slot << " record " << n;
      }
    }
    c.SelectIndex(0);
  }

  // Random appends, modifies and deletes checked against the model after each step.
  void RandomEdits(bool exclusive);
};

TEST_P(CursorEditTreeTest, RandomEditsKeepEveryIndexValid) { RandomEdits(false); }

// An exclusive cursor's appends go where the one before went while nothing else changed the index;
// a modify, a delete or a refused append between them must not leave them a stale place.
TEST_P(CursorEditTreeTest, RandomEditsOfAnExclusiveCursorKeepEveryIndexValid) { RandomEdits(true); }

TEST_P(CursorEditTreeTest, AppendsAfterEmptyingTheTableBuildTheTreesAgain) {
  ASSERT_GT(Create(GetParam()), 0);
  TDataCursor* c = Cursor("tree", true);
  c->OpenCursor();
  std::map<Integer, TRow> model;
  for (Integer round = 0; round < 2; ++round) {
    model.clear();
    for (Integer i = 1; i <= 30; ++i) {
      const TRow row{"b" + IntToStr(100 + i), "t", "n", i};
      std::vector<Byte> r = Record(*c, row);
      c->AppendRecord(r.data(), {.Reposition = true});
      model[::GetRecordLink(r.data())] = row;
    }
    CheckTrees(*c, model);
    if (round == 0) c->EmptyTable();
  }
}

void CursorEditTreeTest::RandomEdits(bool exclusive) {
  const Integer pageSize = GetParam();
  const Integer size = Create(pageSize);
  ASSERT_GT(size, 0);
  TTableCreateParams tooBig;  // one more byte is refused
  tooBig.IndexPageSize = pageSize;
  tooBig.Fields = {MakeField(1, "Big", FIELD_TYPE_STRING, Word(size + 1))};
  tooBig.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Big", {1}, true)};
  tooBig.SecondaryCount = 1;
  if (size < 4000) {
    EXPECT_NE(CreateCode("toobig", tooBig), 0);
  }

  TDataCursor* c = Cursor("tree", exclusive);
  c->OpenCursor();
  std::mt19937 rng(4242 + Integer(pageSize));
  auto pick = [&](Integer n) { return Integer(rng() % Cardinal(n)); };
  auto text = [&](Integer variety) {
    // Long values, so that the leaves hold only a few entries.
    const String head(1, char('a' + pick(variety)));
    return head + String(size_t(pick(size - 2)), char('a' + pick(3)));
  };
  const char* names[] = {"anna", "Anna", "ANNA", "bob", "Bob", "carl"};
  std::map<Integer, TRow> model;
  auto violates = [&](const TRow& row, Integer except) {
    for (const auto& [n, other] : model)
      if (n != except && (other.Big == row.Big || other.Num == row.Num)) return true;
    return false;
  };
  const Integer steps = pageSize == 1024 ? 300 : 150;
  for (Integer step = 0; step < steps; ++step) {
    const Integer op = model.size() < 4 ? 0 : pick(10);
    TRow row{text(6), text(3), names[pick(6)], pick(200)};
    if (op < 5) {
      std::vector<Byte> r = Record(*c, row);
      const bool bad = violates(row, 0);
      const Word code = EngineErrorCodeOf([&] { c->AppendRecord(r.data(), {.Reposition = true}); });
      ASSERT_EQ(code, bad ? ZDB_KEYVIOL : 0) << "append at step " << step;
      if (!bad) model[::GetRecordLink(r.data())] = row;
    } else {
      auto it = model.begin();
      std::advance(it, pick(Integer(model.size())));
      const Integer n = it->first;
      c->SetCurrentRecord(n);
      std::vector<Byte> r(c->GetRecordSize(), 0);
      ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
      ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
      if (op < 8) {
        // Change some fields, keep others: unchanged keys must stay untouched.
        if (pick(2)) row.Big = it->second.Big;
        if (pick(2)) row.Num = it->second.Num;
        if (pick(2)) row.Tag = it->second.Tag;
        std::vector<Byte> changed = Record(*c, row);
        std::memcpy(changed.data(), r.data(), size_t(RecordSystemSize));
        const bool bad = violates(row, n);
        const Word code = EngineErrorCodeOf([&] { c->ModifyRecord(changed.data(), true, false, true); });
        ASSERT_EQ(code, bad ? ZDB_KEYVIOL : 0) << "modify at step " << step;
        if (bad) {
          c->CancelRecord();
        } else {
          it->second = row;
        }
      } else {
        c->DeleteRecord(r.data(), true);
        model.erase(it);
      }
    }
    ASSERT_EQ(c->GetTableRecordCount(), Integer(model.size()));
    CheckTrees(*c, model);
    if (HasFatalFailure()) return;
  }
}

// The unique checks come before any insert, in index order: a refused append names the
// first index it breaks and leaves every index as it was, also those checked before it.
TEST_P(CursorEditTreeTest, ARefusedAppendNamesTheFirstBrokenIndexAndChangesNone) {
  ASSERT_GT(Create(GetParam()), 0);
  TDataCursor* c = Cursor("tree", false);
  c->OpenCursor();
  std::map<Integer, TRow> model;
  for (Integer i = 1; i <= 40; ++i) {
    const TRow row{"b" + IntToStr(i), "t", "n", i};
    std::vector<Byte> r = Record(*c, row);
    c->AppendRecord(r.data(), {.Reposition = true});
    model[::GetRecordLink(r.data())] = row;
  }
  const struct {
    TRow Row;
    const char* Index;
  } cases[] = {{{"c", "t", "n", 7}, "Num"}, {{"b7", "t", "n", 99}, "Big"}, {{"b7", "t", "n", 7}, "Big"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Index);
    std::vector<Byte> r = Record(*c, k.Row);
    EZDBEngineError e(Word(0));
    EXPECT_EQ(EngineErrorCodeOf([&] { c->AppendRecord(r.data(), {.Reposition = true}); }, &e), ZDB_KEYVIOL);
    EXPECT_NE(e.Message().find(k.Index), String::npos) << e.Message();
    EXPECT_EQ(e.Message().find(String(k.Index) == "Big" ? "Num" : "Big"), String::npos) << e.Message();
    EXPECT_EQ(c->GetTableRecordCount(), 40);
    CheckTrees(*c, model);
  }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, CursorEditTreeTest, ::testing::Values(1024, 4096, 16384));

}  // namespace
