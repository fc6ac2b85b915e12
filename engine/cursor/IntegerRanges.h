#pragma once
// A condition made only of comparisons between integer fields and integer constants joined by
// AND, tested on the bytes of the records that hold the fields: each comparison is a range of
// values, or the values outside one for <>. The evaluator would walk the tree and copy every
// field into its node for each record.
#include <array>
#include <span>
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/FunctionRef.h"
#include "platform/rtl/Types.h"

class TExpToken;

// Where a compared field lies: in the record of `Source` (any tag the caller tells its records
// apart by), at the field's not-null byte, its value following it.
struct TIntegerFieldPlace {
  const void* Source = nullptr;
  Integer Offset = 0;
  Byte Type = 0;
};

class TIntegerRanges {
 public:
  enum class TOutcome : Byte { Fails, Passes, Null };
  // What a NULL field answers: the evaluator's own rules (Test gives Null whenever a compared
  // field is NULL), or lying in no range (so only <> passes it).
  enum class TNullRule : Byte { Evaluator, InNoRange };
  // Where a column compared with an integer constant lies; false when its bytes cannot be
  // trusted to be the value the evaluator would read.
  // Asked only during Build: nothing keeps it.
  using TLocate = TFunctionRef<bool(const TExpToken* column, const TExpToken* constant, TIntegerFieldPlace& place)>;

  // Takes the tree's shape and its constants as they are now; false, with nothing kept, for a
  // tree of any other shape (=, <>, <, >, <=, >= and BETWEEN of non-NULL integer constants,
  // joined by AND, are the shapes taken).
  bool Build(const TExpToken* tree, TNullRule nulls, const TLocate& locate);
  void Clear() {
    FFewCount = 0;
    FMany.clear();
  }
  bool Empty() const { return FFewCount == 0 && FMany.empty(); }

  // rowOf(source): the record holding that source's fields, nil when the source has no row
  // (its fields read as NULL).
  template <class TRowOf>
  TOutcome Test(TRowOf&& rowOf) const {
    bool passes = true;
    for (const TTest& t : Tests()) {
      const Byte* row = rowOf(t.Place.Source);
      const Byte* stored = row != nullptr ? row + t.Place.Offset : nullptr;
      if (stored == nullptr || stored[0] == 0) {
        // Another comparison may fail the record, yet the evaluator answers for a NULL.
        if (FNulls == TNullRule::Evaluator) return TOutcome::Null;
        if (!t.Outside) return TOutcome::Fails;
        continue;
      }
      if (!passes) continue;
      const Int64 v = ValueOf(t.Place.Type, stored + 1);
      if ((v >= t.Low && v <= t.High) == t.Outside) {
        if (FNulls != TNullRule::Evaluator) return TOutcome::Fails;
        passes = false;
      }
    }
    return passes ? TOutcome::Passes : TOutcome::Fails;
  }

  // The stored value of an integer field of that type.
  static Int64 ValueOf(Byte type, const Byte* value) {
    switch (type) {
      case FIELD_TYPE_SMALLINT:
        return LoadI16(value);
      case FIELD_TYPE_WORD:
        return LoadU16(value);
      case FIELD_TYPE_INTEGER:
        return LoadI32(value);
      default:
        return LoadI64(value);
    }
  }
  static bool IsIntegerType(Byte type);
  static Integer WidthOf(Byte type);

 private:
  struct TTest {
    TIntegerFieldPlace Place;
    bool Outside = false;
    Int64 Low = 0;
    Int64 High = 0;
  };
  bool Add(const TExpToken* node, const TLocate& locate);
  bool AddComparison(Byte op, const TExpToken* column, const TExpToken* constant, const TLocate& locate);
  bool AddRange(const TIntegerFieldPlace& place, bool outside, Int64 low, Int64 high);
  std::span<const TTest> Tests() const {
    return FMany.empty() ? std::span<const TTest>(FFew.data(), FFewCount) : std::span<const TTest>(FMany);
  }
  std::span<TTest> Tests() { return FMany.empty() ? std::span<TTest>(FFew.data(), FFewCount) : std::span<TTest>(FMany); }

  // A filter is taken again at each evaluation and mostly holds a test or two: those stay in
  // the object. FMany holds every test once there are more.
  static constexpr size_t FewTests = 2;
  std::array<TTest, FewTests> FFew{};
  size_t FFewCount = 0;
  std::vector<TTest> FMany;
  TNullRule FNulls = TNullRule::Evaluator;
};
