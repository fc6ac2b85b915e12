/*
 * Checks how a tree is written back as expression text. Each case builds its tree by hand, passes
 * it to ExpTreeToText and frees it after the comparison. Grouping is not restored, so the text
 * need not parse back to the same tree.
 */
#include <gtest/gtest.h>

#include "engine/expr/ExpText.h"
#include "engine/expr/tests/ExpTestTrees.h"

using namespace exptest;

namespace {

TExpToken* Binary(Byte code, const String& text, TExpToken* l, TExpToken* r) {
  return Operator(tkBinaryOperator, code, text, l, r);
}

}  // namespace

TEST(ExpText, TreesAsTheyRead) {
  TExpToken* cast = WithArgs(tkFunction, fnCast, "CAST", {Column("X")});
  cast->DataType = kInteger;
  cast->SetDataSize(4);
  TExpToken* castChar = WithArgs(tkFunction, fnCast, "CAST", {Column("X")});
  castChar->DataType = kString;
  castChar->SubType = 31;
  // The written length is one less than the data size: 11 bytes give CHAR(10).
  castChar->SetDataSize(11);
  // Text already contains the operand here, yet the expected output shows A only once.
  TExpToken* neg = Operator(tkUnaryOperator, opNegate, "-A", Column("A"), nullptr);
  TExpToken* nullConst = new TExpToken();
  nullConst->Kind = tkConstant;
  nullConst->Text = "NULL";

  // Some words come from the code, not from Text: fnExtractYear gives YEAR and fnRTrim gives
  // TRAILING, though Text says only EXTRACT and TRIM. A null argument leaves its place empty, as
  // in CONCAT(a,).
  struct {
    TExpToken* tree;
    const char* text;
  } cases[] = {
      // (A + B) * C: grouping parentheses do not come back.
      {Binary(opMultiply, "*", Binary(opAdd, "+", Column("A"), Column("B")), Column("C")), "A + B * C"},
      {WithArgs(tkExtendedOperator, opInList, "IN", {Column("Name"), StrConst("a"), StrConst("b")}),
       "Name IN ('a' , 'b')"},
      {WithArgs(tkExtendedOperator, opNotInList, "NOT IN", {Column("N"), IntConst(1, "1")}), "N NOT IN (1)"},
      {WithArgs(tkExtendedOperator, opBetween, "BETWEEN", {Column("X"), IntConst(1, "1"), IntConst(5, "5")}),
       "X BETWEEN 1 AND 5"},
      {WithArgs(tkExtendedOperator, opNotLike, "NOT LIKE", {Column("X"), StrConst("a%")}), "X NOT LIKE 'a%'"},
      {WithArgs(tkExtendedOperator, opLike, "LIKE", {Column("X"), StrConst("a!%"), StrConst("!")}),
       "X LIKE 'a!%' '!'"},
      {WithArgs(tkFunction, fnCurrentDate, "CURRENT_DATE", {}), "CURRENT_DATE()"},
      {WithArgs(tkFunction, fnSubstring, "SUBSTRING", {Column("S"), IntConst(2, "2"), IntConst(3, "3")}),
       "SUBSTRING(S,2,3)"},
      {WithArgs(tkFunction, fnExtractYear, "EXTRACT", {Column("D")}), "EXTRACT(YEAR,D)"},
      {WithArgs(tkFunction, fnExtractMSecond, "EXTRACT", {Column("D")}), "EXTRACT(MSECOND,D)"},
      {cast, "CAST(X,INTEGER)"},
      {castChar, "CAST(X,CHAR(10))"},
      {WithArgs(tkFunction, fnRTrim, "TRIM", {StrConst("x"), Column("S")}), "TRIM(TRAILING 'x',S)"},
      {WithArgs(tkFunction, fnConcat, "CONCAT", {Column("a"), nullptr}), "CONCAT(a,)"},
      {Operator(tkUnaryOperator, opNot, "NOT", Binary(opEqual, "=", Column("a"), nullConst), nullptr),
       "NOT a = NULL"},
      {Binary(opSubtract, "-", neg, IntConst(1, "1")), "-A - 1"},
  };
  // The reference is not const because FreeExpTree clears the pointer it is given.
  for (auto& c : cases) {
    EXPECT_EQ(ExpTreeToText(c.tree), c.text);
    FreeExpTree(c.tree);
  }
  EXPECT_EQ(ExpTreeToText(nullptr), "");
}
