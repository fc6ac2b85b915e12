/*
 * Renders an expression tree as text by recursion: ExpTreeToText handles the simple kinds and
 * passes extended operators and functions to ExtendedText and FunctionText, which come back to it
 * for each argument through ArgText. Operators and names are printed from the node's own Text,
 * while Code only selects the layout around them.
 */
#include "engine/expr/ExpText.h"

#include "engine/core/text/TextRoutines.h"

namespace {

// Indexed by the distance of a function code from fnExtractYear, so the order must follow the
// codes up to fnExtractMSecond.
const char* const kExtractParts[] = {"YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK", "DAYOFYEAR",
                                     "HOUR", "MINUTE", "SECOND", "MSECOND"};

String ArgText(const TExpToken& node, Integer n) { return ExpTreeToText(node.GetArgument(n)); }

String ExtendedText(const TExpToken& node) {
  String s = ArgText(node, 0) + " " + node.Text;
  const Integer count = node.ArgumentCount();
  switch (node.Code) {
    case opLike:
    case opNotLike:
    case opInSubQuery:
    case opNotInSubQuery:
      // An ESCAPE character shows as a third term without its keyword.
      for (Integer i = 1; i < count; ++i) s += " " + ArgText(node, i);
      break;
    // For the items 1 and 2 this gives "a IN (1 , 2)"; the first item stands outside the loop so
    // that no comma precedes it.
    case opInList:
    case opNotInList:
      s += " (" + ArgText(node, 1);
      for (Integer i = 2; i < count; ++i) s += " , " + ArgText(node, i);
      s += ")";
      break;
    case opBetween:
    case opNotBetween:
      s += " " + ArgText(node, 1);
      for (Integer i = 2; i < count; ++i) s += " AND " + ArgText(node, i);
      break;
    default:
      break;
  }
  return s;
}

String FunctionText(const TExpToken& node) {
  switch (node.Code) {
    case fnLTrim:
    case fnRTrim:
    case fnAllTrim: {
      const char* side = node.Code == fnLTrim ? "LEADING" : node.Code == fnRTrim ? "TRAILING" : "BOTH";
      return node.Text + "(" + side + " " + ArgText(node, 0) + "," + ArgText(node, 1) + ")";
    }
    // The target type is not an argument: it is rebuilt from the data type, subtype, size and
    // scale of the cast node itself.
    case fnCast:
      return node.Text + "(" + ArgText(node, 0) + "," +
             FieldTypeToSQLText(node.DataType, node.SubType, node.Size, node.Scale) + ")";
    default:
      break;
  }
  // The part to extract is held only in the code, so it is put back as the first term:
  // fnExtractYear + 2 prints WEEK.
  if (node.Code >= fnExtractYear && node.Code <= fnExtractMSecond)
    return node.Text + "(" + kExtractParts[node.Code - fnExtractYear] + "," + ArgText(node, 0) + ")";
  String s = node.Text + "(";
  for (Integer i = 0; i < node.ArgumentCount(); ++i) {
    if (i > 0) s += ",";
    s += ArgText(node, i);
  }
  return s + ")";
}

}  // namespace

String ExpTreeToText(const TExpToken* tree) {
  if (tree == nullptr) return String();
  const TExpToken& node = *tree;
  switch (node.Kind) {
    case tkUnaryOperator:
      // A sign's own text already holds its operand.
      if (node.Code == opNegate || node.Code == opPlusSign) return node.Text;
      return node.Text + " " + ExpTreeToText(node.Left);
    case tkBinaryOperator:
    case tkCompareOperator:
      // Grouping is held only in the shape of the tree, so (a + b) * c comes out as "a + b * c".
      return ExpTreeToText(node.Left) + " " + node.Text + " " + ExpTreeToText(node.Right);
    case tkExtendedOperator:
      return ExtendedText(node);
    case tkFunction:
      return FunctionText(node);
    default:
      return node.Text;
  }
}
