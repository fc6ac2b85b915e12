#pragma once
// The engine component's custom function definitions. Only the collection is here yet: the
// definitions' fields and their engine form come with the engine hooks.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"

class TZDBFunction : public TCollectionItem {
  RTL_CLASS(TZDBFunction, TCollectionItem)
 public:
  explicit TZDBFunction(TCollection* Collection) : TCollectionItem(Collection) {}
};

class TZDBFunctions : public TOwnedCollection {
  RTL_CLASS(TZDBFunctions, TOwnedCollection)
 public:
  explicit TZDBFunctions(TPersistent* AOwner) : TOwnedCollection(AOwner, TZDBFunction::StaticClass()) {}
};
