/*
 * Maps item classes to registered classes by inheritance, and keeps a second list of classes with
 * descriptions. In the map, Find does the work for both sides: its result picks the entry for
 * LookUp, and its Index tells AddClassPair where a new entry keeps ancestors ahead of descendants.
 * The class list stores each class pointer in the object slot of a string list and re-sorts after
 * an addition while sorting is on.
 */
#include "uiClassRegistries.h"

#include "platform/rtl/Strings.h"
#include "uiRoutines.h"

// ---------------------------------------------------------------- TuiRegisteredClassList

TuiRegisteredClassList::~TuiRegisteredClassList() { Clear(); }

void TuiRegisteredClassList::Clear() {
  for (Integer i = GetCount() - 1; i >= 0; --i) delete GetItem(i);
  FItems.Clear();
}

bool TuiRegisteredClassList::Find(const TMetaClass* ItemClass, Integer& Index) const {
  if (ItemClass == nullptr) return false;
  // The scan doesn't stop at a descendant entry, so without a match Index ends at the lowest
  // descendant's position, or stays as the caller set it.
  for (Integer i = GetCount() - 1; i >= 0; --i) {
    const TMetaClass* entryClass = GetItem(i)->ItemClass;
    if (ItemClass->InheritsFrom(entryClass)) {
      Index = i;
      return true;
    }
    if (entryClass != nullptr && entryClass->InheritsFrom(ItemClass)) Index = i;
  }
  return false;
}

// With A the ancestor of B and B of C, adding B to [A, C] finds A at 0 and inserts at 1, giving
// [A, B, C]. A second entry for the same class lands behind the first, so LookUp answers the newer
// one.
void TuiRegisteredClassList::AddClassPair(const TMetaClass* ItemClass, const TMetaClass* RegisteredClass) {
  Integer index = -1;
  bool found = Find(ItemClass, index);
  auto* entry = new TuiRegisteredClassListItemData;
  entry->ItemClass = ItemClass;
  entry->RegisteredClass = RegisteredClass;
  if (found)
    FItems.Insert(index + 1, entry);
  else if (index >= 0)
    FItems.Insert(index, entry);
  else
    FItems.Add(entry);
}

void TuiRegisteredClassList::RemoveClassPair(const TMetaClass* ItemClass, const TMetaClass* RegisteredClass) {
  // Going down keeps Delete from shifting entries not yet visited; duplicates of the pair go too.
  for (Integer i = GetCount() - 1; i >= 0; --i) {
    TuiRegisteredClassListItemData* entry = GetItem(i);
    if (entry->ItemClass == ItemClass && entry->RegisteredClass == RegisteredClass) {
      FItems.Delete(i);
      delete entry;
    }
  }
}

const TMetaClass* TuiRegisteredClassList::LookUp(const TMetaClass* ItemClass) const {
  Integer index = -1;
  return Find(ItemClass, index) ? GetItem(index)->RegisteredClass : nullptr;
}

// ---------------------------------------------------------------- TuiRegisteredClasses

namespace {
// The string list keeps the class reference in its object slot; it never
// dereferences it (the list does not own its objects).
TObject* ClassAsObject(const TMetaClass* AClass) {
  return reinterpret_cast<TObject*>(const_cast<TMetaClass*>(AClass));
}
const TMetaClass* ObjectAsClass(TObject* AObject) { return reinterpret_cast<const TMetaClass*>(AObject); }
}  // namespace

TuiRegisteredClasses::TuiRegisteredClasses(bool ARegisterWithStreaming)
    : FRegisterWithStreaming(ARegisterWithStreaming) {}

void TuiRegisteredClasses::Register(const TMetaClass* AClass, const String& Description) {
  if (AClass == nullptr || IndexOfClass(AClass) >= 0) return;
  FItems.AddObject(Description, ClassAsObject(AClass));
  if (FSorted) Sort();
  if (FRegisterWithStreaming) RegisterMetaClass(AClass);
}

void TuiRegisteredClasses::Unregister(const TMetaClass* AClass) {
  Integer index = IndexOfClass(AClass);
  if (index >= 0) FItems.Delete(index);
}

Integer TuiRegisteredClasses::IndexOfClass(const TMetaClass* AClass) const {
  return FItems.IndexOfObject(ClassAsObject(AClass));
}

const TMetaClass* TuiRegisteredClasses::GetClass(Integer Index) const { return ObjectAsClass(FItems.Objects(Index)); }

String TuiRegisteredClasses::GetDisplayName(Integer Index) const { return GetDisplayPart(FItems.Get(Index)); }

void TuiRegisteredClasses::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  if (FSorted) Sort();
}

Integer TuiRegisteredClasses::CompareClasses(Integer Index1, Integer Index2) const {
  return AnsiCompareText(GetDisplayName(Index1), GetDisplayName(Index2));
}

void TuiRegisteredClasses::Sort() {
  // The callback captures nothing, so it reaches the virtual CompareClasses through the list's
  // Owner.
  FItems.CustomSort([](TStringList* List, Integer Index1, Integer Index2) {
    return static_cast<TuiRegisteredClassesStringList*>(List)->Owner->CompareClasses(Index1, Index2);
  });
}
