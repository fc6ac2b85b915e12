/*
 * Holds a fixed-capacity snapshot of custom function definitions: Load refills it from a callback,
 * and the lookups see only the first FCount slots.
 */
#include "engine/core/CustomFunctions.h"

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

void TCustomFunctions::Load(const TFunctionLoader& loader) {
  Free();
  if (!loader) return;
  Word count = 0;
  TScopeExit freeOnFailure([this] { Free(); });
  loader(count, FEntries, MaxCustomFunctions);
  freeOnFailure.Dismiss();
  // A loader that claims more than it may write cannot make us read past the table.
  FCount = static_cast<Word>(count > MaxCustomFunctions ? MaxCustomFunctions : count);
  // Slots past the stated count are freed even if the loader filled them: a count of 2 with five
  // entries written keeps slots 0 and 1.
  for (Integer i = FCount; i < MaxCustomFunctions; ++i) FEntries[size_t(i)].reset();
}

void TCustomFunctions::Free() {
  for (auto& entry : FEntries) entry.reset();
  FCount = 0;
}

const TCustomFunctionDef* TCustomFunctions::Items(Integer index) const {
  if (index < 0 || index >= FCount) return nullptr;
  return FEntries[size_t(index)].get();
}

const TCustomFunctionDef* TCustomFunctions::Find(const String& name) const {
  for (Integer i = 0; i < FCount; ++i) {
    const TCustomFunctionDef* entry = FEntries[size_t(i)].get();
    if (entry && AnsiSameText(entry->Name, name)) return entry;
  }
  return nullptr;
}
