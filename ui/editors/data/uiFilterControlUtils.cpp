/*
 * Decides which filter operators and values an editor allows, and finds the helper object that
 * answers this for a given properties class. A lookup goes from the properties class to a helper
 * class in the registry, and from there to one cached instance. The registry is process-wide, made
 * on demand and deleted with its last pair, so a pointer to it must not be kept across removals.
 */
#include "uiFilterControlUtils.h"

#include <map>
#include <memory>

const TuiCustomFilterEditHelper* TuiCustomFilterEditHelper::Instance() {
  static const TuiCustomFilterEditHelper instance;
  return &instance;
}

TuiFilterOperators TuiCustomFilterEditHelper::SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                                                 bool Extended) const {
  TuiFilterOperators result;
  // Operator numbers start at 1, so bit 0 stays clear. With Extended false a text type gives bits
  // 1 to 10, and other types give 1 to 6, 9 and 10.
  const int last = Extended ? 14 : 10;
  for (int op = 1; op <= last; ++op) result.set(static_cast<size_t>(op));
  if (ValueTypeClass == nullptr || !ValueTypeClass->IsStringType()) {
    result.reset(7);
    result.reset(8);
  }
  return result;
}

bool TuiCustomFilterEditHelper::IsFilterValueValid(TuiValueTypeClass ValueTypeClass, TVariant& Value) const {
  // Needs a value type, unlike SupportedOperators, which accepts null.
  return ValueTypeClass->ConformVariant(Value);
}

namespace {

TuiFilterEditsController* gRegistry = nullptr;

}  // namespace

void TuiFilterEditsController::AddClassPair(const TMetaClass* ItemClass, const TMetaClass* HelperClass) {
  TuiRegisteredClassList::AddClassPair(ItemClass->ClassParent(), HelperClass);
}

void TuiFilterEditsController::RemoveClassPair(const TMetaClass* ItemClass, const TMetaClass* HelperClass) {
  TuiRegisteredClassList::RemoveClassPair(ItemClass->ClassParent(), HelperClass);
  // A registry swapped out through ExchangeFilterEditsRegistry no longer equals gRegistry, so
  // emptying it does not delete it.
  if (GetCount() == 0 && this == gRegistry) {
    gRegistry = nullptr;
    delete this;
  }
}

const TuiCustomFilterEditHelper* TuiFilterEditsController::FindHelper(const TMetaClass* PropertiesClass) const {
  const TMetaClass* helperClass = LookUp(PropertiesClass);
  if (helperClass == nullptr) return nullptr;
  // Helpers hold no state: one made per class serves every caller.
  static std::map<const TMetaClass*, std::unique_ptr<TObject>> instances;
  // Keyed by helper class, so properties classes that share a helper share its instance, and the
  // instances outlive the registry.
  auto& slot = instances[helperClass];
  if (!slot) slot.reset(helperClass->Create(nullptr));
  return dynamic_cast<const TuiCustomFilterEditHelper*>(slot.get());
}

TuiFilterEditsController* GetFilterEditsRegistry() {
  if (gRegistry == nullptr) gRegistry = new TuiFilterEditsController();
  return gRegistry;
}

bool FilterEditsRegistryExists() { return gRegistry != nullptr; }

TuiFilterEditsController* ExchangeFilterEditsRegistry(TuiFilterEditsController* Registry) {
  TuiFilterEditsController* previous = gRegistry;
  // Nothing is deleted here: the caller becomes responsible for the previous registry.
  gRegistry = Registry;
  return previous;
}
