#pragma once
// The fields a cursor shows, as it opened them or as a statement gave its result: their
// descriptors, the compiled expressions of computed ones and what the record paths check first.
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

struct TCursorFieldLayout {
  std::vector<TFieldDesc> Descs;
  Cardinal Locale = 0;
  Word FieldCount = 0;
  Word RecordSize = 0;
  std::vector<TExpTreePtr> Expressions;  // a descriptor's Expression is its index + 1
  const Byte* CharOrder = nullptr;
  bool HasConstraints = false;
  bool HasDefaults = false;
  bool HasComputed = false;
  bool HasAutoInc = false;
  // Set while computed fields are being filled: a field read meanwhile does not compute again.
  bool Computing = false;
};
