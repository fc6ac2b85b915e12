#pragma once
// Holds a collection in its update state for a scope, so that copying several
// properties into an item notifies once. An item outside any collection gives
// a null collection, which this passes over.
#include "platform/rtl/Collections.h"

class TZDBCollectionUpdate {
 public:
  explicit TZDBCollectionUpdate(TCollection* Collection) : FCollection(Collection) {
    if (FCollection != nullptr) FCollection->BeginUpdate();
  }
  ~TZDBCollectionUpdate() {
    if (FCollection != nullptr) FCollection->EndUpdate();
  }
  TZDBCollectionUpdate(const TZDBCollectionUpdate&) = delete;
  TZDBCollectionUpdate& operator=(const TZDBCollectionUpdate&) = delete;

 private:
  TCollection* FCollection;
};
