// Random walks over small tables: the same navigation on a local cursor and on a remote one
// through the harness, each step checked against the other and against a plain model of the
// visible set (filters, a range, the index order).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "RemoteCursorFixture.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// One row as the test wrote it. A deleted row stays in the list with live false, so the row with
// physical number n is found at index n - 1 throughout the walk. The name is held as a digit, and
// 2 stands for the stored text "n2".
struct TModelRow {
  Integer number = 0;  // physical number, also the RecordID of a fresh table
  Integer id = 0;
  Integer name = 0;
  bool live = true;
};

// A filter in two forms that must select the same rows: the text given to the cursors and the
// predicate the model runs. An empty text marks the callback filter, which is added with a
// function instead of a condition.
struct TModelFilter {
  String text;
  std::function<bool(const TModelRow&)> passes;
  // Added behind the others and evaluated only over what passed them (a callback filter always is).
  bool incremental = false;
};

// What a cursor shows after a step.
struct TSeen {
  // A nonzero code leaves number and recordNumber at 0, so two failed reads compare equal only by
  // code, flags and count.
  Word code = 0;
  Integer number = 0;
  bool bof = false;
  bool eof = false;
  Integer count = 0;
  Integer recordNumber = 0;
  // Compares all six fields, so the two sides must agree on flags, count and record number as well
  // as on the record they read.
  bool operator==(const TSeen&) const = default;
};

String Describe(const TSeen& s) {
  return "code " + IntToStr(s.code) + " record " + IntToStr(s.number) + (s.bof ? " bof" : "") + (s.eof ? " eof" : "") +
         " count " + IntToStr(s.count) + " number " + IntToStr(s.recordNumber);
}

// Drives two cursors and a model through one random walk. Run builds the table and the filters,
// then calls Step repeatedly. Step draws an operation, Both applies it to the two cursors and
// compares them, and the result is checked against Visible. Place carries the model's position
// from step to step, so each operation has to leave it where the cursors really stand.
class CursorNavigationModelTest : public RemoteCursorFixture, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Both marks are negative, so Place < 0 means that the cursor is on no row, while values from 0
  // up are indexes into Visible(). Before is -1 so that one step back from index 0 gives it by
  // plain subtraction.
  static constexpr Integer Before = -1;
  static constexpr Integer After = -2;

  void SetUpTable(std::mt19937& random) {
    TDataCursor* local = Keep(NewCursor());
    // Between 4 and 13 rows share ids 1 to 7 and names 0 to 3, so duplicate ids are common and the
    // order among equal keys gets tested.
    const Integer rows = Integer(random() % 10) + 4;
    for (Integer i = 1; i <= rows; ++i) {
      // Braced initialisers are evaluated from left to right, so the id is drawn before the name
      // and a seed gives the same table each time.
      const TModelRow row{i, Integer(random() % 7) + 1, Integer(random() % 4), true};
      AddRow(*local, row.id, "n" + IntToStr(row.name));
      Rows.push_back(row);
    }
    // Deleting waits until all rows are added. An append could otherwise take a freed slot, and
    // row i would no longer have physical number i.
    for (TModelRow& row : Rows)
      if (random() % 6 == 0) {
        DeleteRowInFiles(*local, row.number);
        row.live = false;
      }
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Connect();
    // The rows were deleted through the files, behind the cursor's own position, so it is brought
    // up to date before the walk starts.
    local->Resync();
    // The local cursor must come first: the filter handles are chosen by comparing with Sides[0],
    // and the failure texts call the first side local.
    Sides = {local, Keep(Remote())};
  }

  // The visible rows in the current order.
  std::vector<const TModelRow*> Visible() const {
    // Works from the model's current Active, Ranged and Index, so a step that changes one of them
    // must call this again; a list taken earlier describes the old view.
    std::vector<const TModelRow*> v;
    for (const TModelRow& row : Rows) {
      if (!row.live) continue;
      if (Ranged && (row.id < RangeLow || row.id > RangeHigh)) continue;
      if (std::all_of(Active.begin(), Active.end(), [&](const TModelFilter* f) { return f->passes(row); }))
        v.push_back(&row);
    }
    // Rows are already in physical order, which is the order of index 0. The stable sort keeps
    // rows with equal ids in that order, the same tie rule NumberOf uses.
    if (Index == 1)
      std::stable_sort(v.begin(), v.end(), [](const TModelRow* a, const TModelRow* b) { return a->id < b->id; });
    return v;
  }

  // The record's place in the whole index; within the range when no filter is active.
  Integer NumberOf(Integer number) const {
    // For live ids 2, 3, 3, 5 and the range 3..5, the row with id 5 has ordinal 4 and one row lies
    // below the range. Its number is 3 with no filter active and 4 with one. Rows hidden by a
    // filter are counted too.
    Integer ordinal = 0;
    Integer below = 0;
    const TModelRow& self = Rows[size_t(number - 1)];
    for (const TModelRow& row : Rows) {
      if (!row.live) continue;
      const bool before = Index == 1 ? (row.id < self.id || (row.id == self.id && row.number <= self.number))
                                     : row.number <= self.number;
      if (before) ++ordinal;
      if (Index == 1 && row.id < RangeLow) ++below;
    }
    return Ranged && Active.empty() ? ordinal - below : ordinal;
  }

  TSeen Look(TDataCursor& c, Word code, const std::vector<Byte>& r) {
    // The buffer and the record number are read only after code 0, since after any other code
    // there is no record to identify.
    return {code, code == 0 ? GetRecordID(r.data()) : 0, c.GetBOF(), c.GetEOF(), c.GetRecordCount(),
            code == 0 ? c.GetRecordNumber() : 0};
  }

  // Runs the step on both sides; false when they disagree.
  bool Both(const String& step, const std::function<Word(TDataCursor&, std::vector<Byte>&)>& action, TSeen& seen) {
    // Logged before it runs, so a step that fails is the last one in the trace.
    Log.push_back(step);
    TSeen each[2];
    // The local side runs first, then the remote one. Actions that count sides in a captured
    // variable rely on this order and on being called once for each. Random values are drawn
    // outside the action, or the two cursors would be given different steps.
    for (int side = 0; side < 2; ++side) {
      TDataCursor& c = *Sides[side];
      std::vector<Byte> r(c.GetRecordSize(), 0);
      const Word code = action(c, r);
      each[side] = Look(c, code, r);
    }
    seen = each[0];
    // Kept for Run, which checks the record number after the step returns.
    Last = seen;
    if (each[0] == each[1]) return true;
    ADD_FAILURE() << "local " << Describe(each[0]) << ", remote " << Describe(each[1]);
    return false;
  }

  // Reports without throwing and hands the result back, so the caller can end the walk at the
  // first mismatch instead of going on from a wrong place.
  bool Expect(bool ok, const String& what) {
    if (!ok) ADD_FAILURE() << what;
    return ok;
  }

  // The model's place, from what the cursor reports where the model does not say where it lands.
  bool Adopt(const TSeen& seen, const std::vector<const TModelRow*>& v) {
    // No record was read, so only the end flag tells the two sides of the set apart. Without it
    // the place is taken as before the first row.
    if (seen.number == 0) {
      Place = seen.eof ? After : Before;
      return true;
    }
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i]->number == seen.number) {
        Place = Integer(i);
        return true;
      }
    return Expect(false, "the cursor stands on record " + IntToStr(seen.number) + ", which the view hides");
  }

  // Where the cursor stands now, read without moving it off a visible record.
  bool Settle(const std::vector<const TModelRow*>& v) {
    TSeen seen;
    if (!Both("current", [](TDataCursor& c, std::vector<Byte>& r) { return c.GetCurrentRecord(r.data(), false); },
              seen))
      return false;
    // Having no current record is accepted only for an empty view. Place becomes Before, from
    // which a next step expects the end and a prior step the beginning.
    if (seen.code == ZDB_NOCURRREC) {
      Place = Before;
      return Expect(v.empty(), "no current record in a view of " + IntToStr(v.size()));
    }
    if (seen.code != 0) {
      Place = seen.code == ZDB_EOF ? After : Before;
      return true;
    }
    return Adopt(seen, v);
  }

  // After a change of the view: the count both sides saw is the model's, then where they stand.
  bool SettleCounted(const TSeen& seen) {
    const std::vector<const TModelRow*> v = Visible();
    // Testing one count is enough, because Both has already shown that the two sides are equal.
    if (!Expect(seen.count == Integer(v.size()), "count " + IntToStr(seen.count) + " for " + IntToStr(v.size())))
      return false;
    return Settle(v);
  }

  bool Step(std::mt19937& random) {
    // This is the view before the step. Navigation is judged against it, while steps that change
    // the filters, range or index finish in SettleCounted, which computes the view afresh.
    std::vector<const TModelRow*> v = Visible();
    const Integer size = Integer(v.size());
    TSeen seen;
    // Three values in sixteen step forward, two step back, and 11 alone reaches the default. A
    // case that does not apply at the moment returns true and leaves both cursors untouched.
    switch (random() % 16) {
      case 0:
      case 1:
      case 2: {
        if (!Both("next", [](TDataCursor& c, std::vector<Byte>& r) { return c.GetNextRecord(r.data()); }, seen))
          return false;
        // With three visible rows, Place 2 wants 3, which is past the end. Before wants 0, which
        // is past the end too when the view is empty. After is negative, so the size test alone
        // would miss it.
        const Integer want = Place == After ? After : (Place == Before ? 0 : Place + 1);
        if (want == After || want >= size) {
          Place = After;
          return Expect(seen.code == ZDB_EOF, "next past the end gave " + Describe(seen));
        }
        Place = want;
        return Expect(seen.code == 0 && seen.number == v[size_t(want)]->number,
                      "next should give " + IntToStr(v[size_t(want)]->number) + ", gave " + Describe(seen));
      }
      case 3:
      case 4: {
        if (!Both("prior", [](TDataCursor& c, std::vector<Byte>& r) { return c.GetPriorRecord(r.data()); }, seen))
          return false;
        // After leads to the last row, or to -1 in an empty view. Index 0 also leads to -1, so one
        // test for a negative value covers every way of reaching the beginning.
        const Integer want = Place == Before ? Before : (Place == After ? size - 1 : Place - 1);
        if (want < 0) {
          Place = Before;
          return Expect(seen.code == ZDB_BOF, "prior before the start gave " + Describe(seen));
        }
        Place = want;
        return Expect(seen.code == 0 && seen.number == v[size_t(want)]->number,
                      "prior should give " + IntToStr(v[size_t(want)]->number) + ", gave " + Describe(seen));
      }
      case 5: {
        const bool end = random() % 2 == 0;
        if (!Both(end ? "end" : "begin",
                  [&](TDataCursor& c, std::vector<Byte>&) {
                    end ? c.SetToEnd() : c.SetToBegin();
                    return Word(0);
                  },
                  seen))
          return false;
        Place = end ? After : Before;
        return Expect(end ? seen.eof : seen.bof, "not at the end it was sent to: " + Describe(seen));
      }
      case 6: {
        // The number may exceed the visible count, and filters may be active, so the model does
        // not predict the landing place. It requires only that both sides agree and that any
        // record read is visible.
        const Integer n = Integer(random() % Rows.size()) + 1;
        if (!Both("record number " + IntToStr(n),
                  [&](TDataCursor& c, std::vector<Byte>& r) {
                    c.SetToRecordNumber(n);
                    return c.GetCurrentRecord(r.data(), false);
                  },
                  seen))
          return false;
        return Adopt(seen, v);
      }
      case 7: {
        // Ids stop at 7, so 8 is always a miss, and smaller values miss when no visible row has
        // them.
        const Integer id = Integer(random() % 8) + 1;
        const bool nearest = random() % 2 == 0;
        bool found[2] = {};
        int side = 0;
        if (!Both("find " + IntToStr(id) + (nearest ? " nearest" : ""),
                  [&](TDataCursor& c, std::vector<Byte>& r) {
                    std::vector<Byte> values(c.GetRecordSize(), 0);
                    PutIntegerField(*c.GetFieldDescByIndex(1), values.data(), id);
                    // Index 1 is searched by key; index 0 has no Id key, so the field is located
                    // instead. The counter moves on here, which is why the returned code looks at
                    // side - 1.
                    found[side++] = Index == 1 ? c.FindNearest(values.data(), false, 1, nearest, 0, r.data())
                                               : c.Locate(1, std::array<Word, 1>{1}.data(), values.data(), false, 0,
                                                          r.data());
                    // A miss must return a nonzero code, so that Look does not take a record
                    // number from the buffer. It also lets Both compare the two answers, and only
                    // found[0] needs checking below.
                    return Word(found[side - 1] ? 0 : 1);
                  },
                  seen))
          return false;
        // With duplicate ids the search must stop on the first one in view order, not on just any
        // match.
        const TModelRow* first = nullptr;
        for (const TModelRow* row : v)
          if (row->id == id && !first) first = row;
        if (!Expect(found[0] == (first != nullptr), "find " + IntToStr(id) + " found " + IntToStr(found[0])))
          return false;
        if (first && !Expect(seen.number == first->number, "find " + IntToStr(id) + " gave " + Describe(seen)))
          return false;
        // After a miss, nearest or not, the model does not know where the cursor was left, so it
        // asks.
        return Settle(v);
      }
      case 8:
      case 14:
      case 15: {
        // Weighted up: a change of the list is what can leave a filter behind it stale.
        const auto name = [](const TModelFilter& f) {
          return (f.text.empty() ? String("odd ids") : f.text) + (f.incremental ? " incremental" : "");
        };
        // Each cursor has its own filter objects, so a handle must go back only to the cursor that
        // made it. Both lists use the slot of the filter in Filters.
        const auto handles = [&](TDataCursor& c) -> std::vector<TFilter*>& {
          return &c == Sides[0] ? LocalFilters : RemoteFilters;
        };
        // 0 deactivates one filter, 1 drops one, 4 acts on the whole list, and 2 or 3 switches one
        // on. With nothing active, 0 and 1 switch one on as well.
        const Integer choice = Integer(random() % 5);
        if (choice <= 1 && !Active.empty()) {
          // Any active one, a filter ahead of an incremental one included.
          const size_t which = random() % Active.size();
          const TModelFilter* f = Active[which];
          Active.erase(Active.begin() + Integer(which));
          // The slot comes from the pointer's distance to the start of Filters, which holds only
          // while that vector is neither resized nor moved.
          const size_t slot = size_t(f - Filters.data());
          const bool keep = choice == 0;
          if (!Both((keep ? "deactivate " : "drop ") + name(*f),
                    [&](TDataCursor& c, std::vector<Byte>&) {
                      TFilter*& handle = handles(c)[slot];
                      if (keep) {
                        c.DeactivateFilter(handle);
                      } else {
                        c.DropFilter(handle);
                        // A dropped handle is cleared so that the next use of this slot adds a new
                        // filter. A deactivated one is kept and activated again.
                        handle = nullptr;
                      }
                      return Word(0);
                    },
                    seen))
            return false;
        } else if (choice == 4) {
          const Integer all = Integer(random() % 3);
          Active.clear();
          // Activating all brings back the filters still in the cursor's list, which are those
          // with a handle. The local handles can speak for both sides, since each step sets or
          // clears the two together.
          if (all == 0)
            for (size_t slot = 0; slot < Filters.size(); ++slot)
              if (LocalFilters[slot]) Active.push_back(&Filters[slot]);
          if (!Both(all == 0 ? "activate all" : all == 1 ? "deactivate all" : "drop all",
                    [&](TDataCursor& c, std::vector<Byte>&) {
                      if (all == 0) {
                        c.ActivateFilter(nullptr);
                      } else if (all == 1) {
                        c.DeactivateFilter(nullptr);
                      } else {
                        c.DropFilter(nullptr);
                        std::fill(handles(c).begin(), handles(c).end(), nullptr);
                      }
                      return Word(0);
                    },
                    seen))
            return false;
        } else {
          const size_t slot = random() % Filters.size();
          const TModelFilter& f = Filters[slot];
          // Already active, so the step is skipped; a second entry in Active would outlive a
          // single deactivation.
          if (std::find(Active.begin(), Active.end(), &f) != Active.end()) return true;
          Active.push_back(&f);
          if (!Both("filter " + name(f),
                    [&](TDataCursor& c, std::vector<Byte>&) {
                      TFilter*& handle = handles(c)[slot];
                      // The callback is called long after this step, so it keeps its own copy of
                      // the cursor's address. Each side needs its own, because the field
                      // description comes from the cursor being filtered.
                      TDataCursor* owner = &c;
                      auto odd = [owner](TObject*, Integer, const Byte* record, Integer) {
                        return GetIntegerField(*owner->GetFieldDescByIndex(1), record) % 2 == 1;
                      };
                      // A deactivated filter keeps its place in the list.
                      if (!handle)
                        handle = f.text.empty()
                                     ? c.AddFilter(nullptr, "", {.Incremental = true}, odd)
                                     : c.AddFilter(nullptr, f.text, {.Estimate = true, .Incremental = f.incremental});
                      c.ActivateFilter(handle);
                      return Word(0);
                    },
                    seen))
            return false;
        }
        return SettleCounted(seen);
      }
      case 9: {
        // The range is on Id, the key of index 1, so it is tried only there.
        if (Index != 1) return true;
        Ranged = random() % 3 != 0;
        RangeLow = Integer(random() % 7) + 1;
        // The upper end runs from one below the lower end to two above it: a low of 4 gives 3, 4,
        // 5 or 6. The range 4..3 is empty on purpose, and both cursors must then count no rows.
        RangeHigh = RangeLow + Integer(random() % 4) - 1;
        if (!Both(Ranged ? "range " + IntToStr(RangeLow) + ".." + IntToStr(RangeHigh) : String("no range"),
                  [&](TDataCursor& c, std::vector<Byte>&) {
                    if (!Ranged) {
                      c.ResetRange();
                      return Word(0);
                    }
                    std::vector<Byte> low(c.GetRecordSize(), 0);
                    std::vector<Byte> high(c.GetRecordSize(), 0);
                    PutIntegerField(*c.GetFieldDescByIndex(1), low.data(), RangeLow);
                    PutIntegerField(*c.GetFieldDescByIndex(1), high.data(), RangeHigh);
                    c.SetRange(low.data(), 1, high.data(), 1, false);
                    return Word(0);
                  },
                  seen))
          return false;
        return SettleCounted(seen);
      }
      case 10: {
        // A remote cursor has no physical order; choosing the current index again keeps the range.
        const Integer chosen = Integer(random() % 2);
        // Moving to another index ends the range in the model, and the count check in
        // SettleCounted confirms that the cursors ended theirs.
        if (chosen != Index) {
          Ranged = false;
          Index = chosen;
        }
        if (!Both("index " + IntToStr(Index),
                  [&](TDataCursor& c, std::vector<Byte>&) {
                    c.SetIndexNumber(Index);
                    return Word(0);
                  },
                  seen))
          return false;
        return SettleCounted(seen);
      }
      case 12: {
        // A bookmark is taken only on a row, and Place is then a valid index into v.
        if (Place < 0) return true;
        Marked = v[size_t(Place)]->number;
        MarkedIndex = Index;
        for (int side = 0; side < 2; ++side) {
          // Each side fills and later reuses its own buffer; the two bookmarks are not compared or
          // exchanged.
          Marks[side].assign(size_t(KeyBufferSize), 0);
          Sides[side]->GetBookmark(Marks[side].data());
        }
        Log.push_back("mark " + IntToStr(Marked));
        return true;
      }
      case 13: {
        // A bookmark is a key of the index it was taken in.
        if (Marked == 0 || MarkedIndex != Index) return true;
        bool found[2] = {};
        int side = 0;
        if (!Both("back to " + IntToStr(Marked),
                  [&](TDataCursor& c, std::vector<Byte>& r) {
                    found[side] = c.SetToBookmark(Marks[side].data(), false, false);
                    ++side;
                    return c.GetCurrentRecord(r.data(), false);
                  },
                  seen))
          return false;
        // The marked row may have been hidden since by a filter or a range. The bookmark must then
        // be reported as not found, and the cursor may stand on any visible row or on none.
        const bool shown = std::any_of(v.begin(), v.end(), [&](const TModelRow* row) { return row->number == Marked; });
        if (!Expect(found[0] == shown && found[1] == shown && (!shown || seen.number == Marked),
                    "back to " + IntToStr(Marked) + " found " + IntToStr(found[0]) + " " + IntToStr(found[1]) +
                        ", " + Describe(seen)))
          return false;
        return Adopt(seen, v);
      }
      default: {
        // The whole set both ways.
        std::vector<Integer> want;
        // Only physical numbers are compared, in view order, so a wrong order among equal ids
        // shows up too.
        for (const TModelRow* row : v) want.push_back(row->number);
        for (int side = 0; side < 2; ++side) {
          TDataCursor& c = *Sides[side];
          std::vector<Byte> r(c.GetRecordSize(), 0);
          std::vector<Integer> forward;
          std::vector<Integer> backward;
          c.SetToBegin();
          while (c.GetNextRecord(r.data()) == 0 && forward.size() <= Rows.size()) forward.push_back(GetRecordID(r.data()));
          // The forward loop has just run off the end, so stepping back meets the whole set again.
          // Both loops stop once they hold more records than the table has rows, so a cursor that
          // never reports an end fails the comparison instead of hanging.
          while (c.GetPriorRecord(r.data()) == 0 && backward.size() <= Rows.size())
            backward.insert(backward.begin(), GetRecordID(r.data()));
          Log.push_back(side == 0 ? "walk local" : "walk remote");
          if (!Expect(forward == want && backward == want && c.GetBOF(), "the walk differs from the model")) return false;
        }
        // Both walks finished by stepping back past the first record, so the model moves there as
        // well.
        Place = Before;
        return true;
      }
    }
  }

  void Run(unsigned seed, Integer steps) {
    // All choices come from this one generator, so the seed in a failure message is enough to
    // repeat the walk.
    std::mt19937 random(seed);
    SetUpTable(random);
    const Integer k = Integer(random() % 7) + 1;
    const Integer name = Integer(random() % 4);
    const String nk = "'n" + IntToStr(name) + "'";
    // The predicates capture k and name by value because Filters outlives these locals. The second
    // condition is the exact opposite of the first, so with both active the view is empty.
    Filters = {
        {"Id > " + IntToStr(k), [=](const TModelRow& r) { return r.id > k; }},
        {"Id <= " + IntToStr(k), [=](const TModelRow& r) { return r.id <= k; }},
        {"Id = " + IntToStr(k), [=](const TModelRow& r) { return r.id == k; }},
        {"Name <> " + nk, [=](const TModelRow& r) { return r.name != name; }},
        {"Name = " + nk + " OR Id < " + IntToStr(k), [=](const TModelRow& r) { return r.name == name || r.id < k; }},
    };
    // Asked record by record; a remote cursor's is asked across the wire. The server's question
    // names no filter, so a remote cursor has one callback filter at most.
    Filters.push_back({"", [](const TModelRow& r) { return r.id % 2 == 1; }, true});
    // Evaluated record by record too (no index on Name), behind the callback when both are there.
    const Integer other = (name + 1) % 4;
    // This is the last change to the size of Filters. From here on Active holds pointers into it,
    // and a later push_back could leave them dangling.
    Filters.push_back(
        {"Name <> 'n" + IntToStr(other) + "'", [=](const TModelRow& r) { return r.name != other; }, true});
    LocalFilters.assign(Filters.size(), nullptr);
    RemoteFilters.assign(Filters.size(), nullptr);
    // Puts both cursors where Place starts, before the first row.
    for (TDataCursor* c : Sides) c->SetToBegin();
    for (Integer i = 0; i < steps; ++i) {
      // Cleared so that a step that never reaches Both is not judged by the record of the step
      // before it.
      Last = {};
      if (!Step(random)) break;
      // Steps that return 0 without reading a record leave the zeroed buffer alone, so their
      // number is 0 and this check passes over them.
      if (Last.code == 0 && Last.number > 0 &&
          !Expect(Last.recordNumber == NumberOf(Last.number),
                  "record " + IntToStr(Last.number) + " has the number " + IntToStr(Last.recordNumber) + ", not " +
                      IntToStr(NumberOf(Last.number))))
        break;
    }
    if (HasFailure()) {
      String trace;
      for (const String& s : Log) trace += s + "; ";
      ADD_FAILURE() << "seed " << seed << ", steps: " << trace;
    }
  }

  std::vector<TModelRow> Rows;
  std::vector<TModelFilter> Filters;
  // Points into Filters and owns nothing. The order does not affect the model, since a row must
  // pass every entry.
  std::vector<const TModelFilter*> Active;
  // One entry per slot of Filters: null until the filter is first added and again after it is
  // dropped, set while it is active or merely deactivated.
  std::vector<TFilter*> LocalFilters;
  std::vector<TFilter*> RemoteFilters;
  std::vector<TDataCursor*> Sides;
  std::vector<String> Log;
  Integer Index = 0;
  bool Ranged = false;
  Integer RangeLow = 0;
  Integer RangeHigh = 0;
  // An index into Visible() or one of the two marks. It goes stale as soon as the view changes, so
  // such steps settle it again.
  Integer Place = Before;
  TSeen Last;
  // Physical number of the bookmarked row, with 0 meaning that no bookmark was taken yet.
  Integer Marked = 0;
  Integer MarkedIndex = 0;
  std::vector<Byte> Marks[2];
};

// Each seed is its own table and folder; a threshold of 100 sends the filtered views through
// their key lists.
TEST_P(CursorNavigationModelTest, RandomWalksAgreeWithTheModel) {
  const unsigned seed = GetParam();
  TScopedEngineSettings settings(*Engine());
  // Odd seeds use 100 and even seeds 1, so half of the walks run with each threshold.
  settings.Limits([&](TEngineLimits& l) { l.TableFilterIndexThreshhold = Byte(seed % 2 ? 100 : 1); });
  Run(seed, 100);
}

// The upper bound is excluded, so the seeds are 1 to 16.
INSTANTIATE_TEST_SUITE_P(Seeds, CursorNavigationModelTest, ::testing::Range(1u, 17u));

}  // namespace
