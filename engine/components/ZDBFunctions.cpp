/*
 * Holds the declared custom functions with their parameters and turns them into the engine's
 * definitions. Changes pass through a check that the engine is inactive, while reading and
 * conversion do not. Functions whose names differ at most in case share one reference, the first
 * of them in the collection, which supplies the result type and receives changes of name and
 * result type. A changed parameter list is reported upwards as a change of its function.
 */
#include "engine/components/ZDBFunctions.h"

#include <algorithm>

#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBHookConsts.h"
#include "engine/components/ZDBParamTypes.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Asks the one engine object from GetEngine, so the check applies even to an item that belongs to
// no collection.
void CheckEngineInactive() { GetEngine()->CheckInactive(); }

}  // namespace
}  // namespace detail

// --- TZDBFunctionParam -------------------------------------------------------------------------------

void TZDBFunctionParam::SetDataType(TFieldType Value) {
  // Tested before the engine check, so writing back the same value passes while the engine is
  // active.
  if (Value == FDataType) return;
  detail::CheckEngineInactive();
  FDataType = Value;
  Changed(false);
}

void TZDBFunctionParam::Assign(TPersistent* Source) {
  detail::CheckEngineInactive();
  if (auto* source = dynamic_cast<TZDBFunctionParam*>(Source)) {
    FDataType = source->FDataType;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

// --- TZDBFunctionParams ------------------------------------------------------------------------------

TZDBFunctionParams::TZDBFunctionParams(TZDBFunction* AOwner)
    : TCollection(TZDBFunctionParam::StaticClass()), FOwner(AOwner) {}

TPersistent* TZDBFunctionParams::GetOwner() const { return FOwner; }

void TZDBFunctionParams::Assign(TPersistent* Source) {
  detail::CheckEngineInactive();
  TCollection::Assign(Source);
}

void TZDBFunctionParams::AssignTo(TPersistent* Dest) {
  if (auto* dest = dynamic_cast<TZDBFunctionParams*>(Dest)) {
    dest->Assign(this);
    return;
  }
  TCollection::AssignTo(Dest);
}

// The changed item is ignored because the owning function reports itself as a whole to its own
// collection.
void TZDBFunctionParams::Update(TCollectionItem*) {
  // A parameter change is a change of its function.
  if (FOwner != nullptr) FOwner->ParamsChanged();
}

// --- TZDBFunction ---------------------------------------------------------------------------------------

TZDBFunction::TZDBFunction(TCollection* Collection)
    : TCollectionItem(Collection), FParams(std::make_unique<TZDBFunctionParams>(this)) {}

TZDBFunction::~TZDBFunction() = default;

// With "Tax" at index 0 and "TAX" at index 2, both items resolve to index 0. An unnamed item
// stands for itself, so unnamed functions are not merged with each other.
TZDBFunction* TZDBFunction::GetFunctionRef() const {
  auto* self = const_cast<TZDBFunction*>(this);
  auto* functions = dynamic_cast<TZDBFunctions*>(GetCollection());
  if (functions == nullptr || FName.empty()) return self;
  TZDBFunction* first = functions->FindFunction(FName);
  return first != nullptr ? first : self;
}

TFieldType TZDBFunction::GetResultType() const { return GetFunctionRef()->FResultType; }

void TZDBFunction::SetResultType(TFieldType Value) {
  TZDBFunction* ref = GetFunctionRef();
  // Compared with the reference's type, not this item's field, since the reference is what gets
  // written.
  if (Value == ref->FResultType) return;
  detail::CheckEngineInactive();
  ref->FResultType = Value;
  ref->Changed(false);
}

void TZDBFunction::SetName(const String& Value) {
  TZDBFunction* ref = GetFunctionRef();
  // The comparison is exact although lookup ignores case, so changing "tax" to "Tax" counts as a
  // change.
  if (Value == ref->FName) return;
  detail::CheckEngineInactive();
  ref->FName = Value;
  ref->Changed(false);
}

void TZDBFunction::SetParams(TZDBFunctionParams* Value) {
  detail::CheckEngineInactive();
  FParams->Assign(Value);
}

void TZDBFunction::Assign(TPersistent* Source) {
  detail::CheckEngineInactive();
  if (auto* source = dynamic_cast<TZDBFunction*>(Source)) {
    // Read through the source's reference, so a copy of a later namesake takes the type that the
    // source reports, not its own stored one.
    FResultType = source->GetResultType();
    SetName(source->GetName());
    FParams->Assign(source->GetParams());
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

String TZDBFunction::GetDisplayName() const { return FName.empty() ? TCollectionItem::GetDisplayName() : FName; }

// --- TZDBFunctions ----------------------------------------------------------------------------------------

void TZDBFunctions::Assign(TPersistent* Source) {
  detail::CheckEngineInactive();
  TOwnedCollection::Assign(Source);
}

void TZDBFunctions::AssignTo(TPersistent* Dest) {
  if (auto* dest = dynamic_cast<TZDBFunctions*>(Dest)) {
    dest->Assign(this);
    return;
  }
  TOwnedCollection::AssignTo(Dest);
}

// Two indexes can give the same pointer when names repeat, while GetCount still counts each item.
TZDBFunction* TZDBFunctions::Items(Integer Index) const {
  return static_cast<TZDBFunction*>(GetItem(Index))->GetFunctionRef();
}

TZDBFunction* TZDBFunctions::FindFunction(const String& Name) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    // Takes the raw item: Items would resolve the reference, which calls FindFunction again
    // without end.
    auto* function = static_cast<TZDBFunction*>(GetItem(i));
    if (AnsiSameText(function->GetName(), Name)) return function;
  }
  return nullptr;
}

TZDBFunction* TZDBFunctions::FunctionByName(const String& Name) const {
  TZDBFunction* function = FindFunction(Name);
  if (function == nullptr) DatabaseErrorFmt(SZDBFunctionNotFound, dynamic_cast<TComponent*>(GetOwner()), Name);
  return function;
}

// Repeated names are not merged: each item fills its own entry with its reference's definition.
// Entries past the returned count are left as they were.
Word TZDBFunctions::ToEngineDefs(TCustomFunctionEntries& Entries, Integer Capacity) const {
  const Integer count = GetCount();
  if (count == 0) return 0;
  // The smaller limit wins: with Capacity 10 and 8 entries, a ninth function is refused at index
  // 8.
  const Integer capacity = std::min<Integer>(Capacity, Integer(Entries.size()));
  for (Integer i = 0; i < count; ++i) {
    const TZDBFunction* function = Items(i);
    // Past the engine's table there is nowhere to write: refuse rather than drop a function.
    if (i >= capacity) DatabaseErrorFmt(SZDBTooManyFunctions, nullptr, function->GetName(), capacity);
    auto def = std::make_unique<TCustomFunctionDef>();
    // Only the engine's copy of the name is cut to the limit; error messages show it in full.
    def->Name = function->GetName().substr(0, MaxCustomFunctionNameLength);
    const TEngineTypeCode result = EngineTypeOfFieldType(function->GetResultType());
    def->ResultType = result.Type;
    def->ResultSubType = result.SubType;
    // A type code of 0 means the field type has no engine counterpart, as for the parameters
    // below.
    if (result.Type == 0) DatabaseErrorFmt(SZDBNoFunctionResultType, nullptr, function->GetName());
    const TZDBFunctionParams* params = function->GetParams();
    // Checked before the count is narrowed to a Byte and before the loop indexes Params with it.
    if (params->GetCount() > MaxCustomFunctionParams)
      DatabaseErrorFmt(SZDBTooManyFunctionParams, nullptr, function->GetName(), MaxCustomFunctionParams);
    def->ParamCount = Byte(params->GetCount());
    for (Integer j = 0; j < params->GetCount(); ++j) {
      const TEngineTypeCode type = EngineTypeOfFieldType(params->Items(j)->GetDataType());
      if (type.Type == 0) DatabaseErrorFmt(SZDBNoFunctionParamType, nullptr, function->GetName());
      def->Params[size_t(j)] = {type.Type, type.SubType};
    }
    // Stored only once complete. If a later function is refused, the entries before it have
    // already been replaced.
    Entries[size_t(i)] = std::move(def);
  }
  return Word(count);
}
