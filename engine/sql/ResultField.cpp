/*
 * Maps aggregate function codes to column kinds, and frees and names a select-list column.
 */
#include "engine/sql/ResultField.h"

Byte AggregateKindOf(Byte functionCode) {
  switch (functionCode) {
    case fnSum:
      return akSum;
    case fnRunSum:
      return akRunSum;
    case fnCount:
      return akCount;
    case fnMin:
      return akMin;
    case fnMax:
      return akMax;
    case fnAvg:
      return akAvg;
    case fnStdDev:
      return akStdDev;
    default:
      return akNone;
  }
}

TResultField::~TResultField() {
  FreeExpTree(Expression);
  FreeExpTree(SecondExpression);
}

void TResultField::SetName(const String& name) {
  if (name == ColumnName) return;
  ColumnName = name;
  // A "*" leaves the display name empty, so a later SetName with a real name still fills it.
  if (DisplayName.empty() && name != "*") DisplayName = name;
}
