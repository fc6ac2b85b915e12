/*
 * Lets tests run an expression against a row held in memory. Verified() parses a text and verifies
 * it, with Resolve() giving each column node its type and width from kColumns. Evaluate() then
 * passes a TRow through the evaluator as an opaque record pointer, and TTestOwner::Callback casts
 * it back and fills the column nodes the evaluator asks for. Trees must go through Verified()
 * first, since the column types are set there.
 */
#pragma once
// A small table for the evaluator and preparation tests: typed columns, rows of values, and
// the owner whose callback hands a row's values to column nodes and records what it was asked.
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/expr/testsupport/ExpParseHelpers.h"
#include "engine/expr/testsupport/ExpValueNodes.h"
#include "platform/rtl/Strings.h"

namespace expeval {

struct TColumnDef {
  const char* Name;
  Byte Type;
  Byte SubType;
  Integer Size;
  Byte Scale;
};

inline const TColumnDef kColumns[] = {
    {"Name", FIELD_TYPE_STRING, 0, 21, 0},     {"Code", FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR, 6, 0},
    {"Qty", FIELD_TYPE_INTEGER, 0, 4, 0},      {"Small", FIELD_TYPE_SMALLINT, 0, 2, 0},
    {"W", FIELD_TYPE_WORD, 0, 2, 0},           {"Big", FIELD_TYPE_LARGEINT, 0, 8, 0},
    {"Price", FIELD_TYPE_FLOAT, 0, 8, 0},      {"Amount", FIELD_TYPE_BCD, 0, 34, 2},
    {"Born", FIELD_TYPE_DATE, 0, 4, 0},        {"Active", FIELD_TYPE_BOOLEAN, 0, 2, 0},
};

// Ignores case and returns a pointer into the static table, or null for an unknown name.
inline const TColumnDef* FindColumn(const String& name) {
  for (const TColumnDef& c : kColumns)
    if (SameText(c.Name, name)) return &c;
  return nullptr;
}

inline bool Resolve(void*, TExpToken* column) {
  const TColumnDef* c = FindColumn(column->ColumnName);
  if (c == nullptr) return false;
  column->DataType = c->Type;
  column->SubType = c->SubType;
  column->SetDataSize(c->Size);
  column->Scale = c->Scale;
  return true;
}

// One row: column name to value node (absent = NULL).
using TRow = std::map<String, expval::NodePtr>;

struct TTestOwner {
  std::vector<String> Asked;

  static void Callback(void* owner, const Byte* record, TExpToken* column) {
    auto* self = static_cast<TTestOwner*>(owner);
    // Recorded before the lookup, so columns that turn out NULL or unknown are listed too, in the
    // order asked.
    self->Asked.push_back(column->ColumnName);
    const auto* row = reinterpret_cast<const TRow*>(record);
    const TColumnDef* def = FindColumn(column->ColumnName);
    const Integer size = def != nullptr ? def->Size : 0;
    // At least one byte, so that data() points at something even for an unknown column of size 0.
    std::vector<Byte> zeros(static_cast<size_t>(std::max(size, 1)), 0);
    // The row is searched by the map's own key order, not with SameText, so a row's key should be
    // spelled like the name in the expression.
    auto it = row != nullptr ? row->find(column->ColumnName) : TRow::const_iterator();
    if (row == nullptr || it == row->end()) {
      column->SetValueBytes(zeros.data(), static_cast<Integer>(zeros.size()));
      column->IsNull = true;
      return;
    }
    const TExpToken& v = *it->second;
    column->SetValueBytes(zeros.data(), static_cast<Integer>(zeros.size()));
    // The zeros written just before cover the whole column, so a shorter value leaves no bytes of
    // an earlier row behind it. The count is held to both the value's capacity and the column's
    // width: a 4-byte value in an 8-byte column copies 4.
    column->SetValueBytes(v.GetValue(), std::min(v.GetValueCapacity(), std::max(size, 1)));
    column->IsNull = false;
  }
};

// Parsed and verified; filters make conditions of lone values, scalar tests do not.
inline TExpTreePtr Verified(const String& text, bool makeConditions = true) {
  TExpTreePtr tree = exptest::Parse(text, pfPredicates | pfAggregates);
  TExpressionVerifier v(nullptr);
  // The same code that exptest::CaptureError expects, so errors from verifying can be captured
  // there.
  v.ErrorCode = 10051;
  v.Context = "filter expression";
  v.SetColumnResolver(nullptr, Resolve);
  v.Verify(tree.get(), true, makeConditions);
  return tree;
}

// A null row makes each column asked for NULL. Asked is not cleared here, so an owner reused for
// several calls collects the names of them all.
inline void Evaluate(TExpToken* tree, const TRow* row, TTestOwner& owner) {
  EvaluateExpression(tree, reinterpret_cast<const Byte*>(row), &owner, 0, &TTestOwner::Callback);
}

}  // namespace expeval
