#pragma once
// The update-object hook of the engine datasets: a component that belongs to at most one
// dataset. The engine has no implementation of it; applications derive their own.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DBTypes.h"

class TDataSet;

class TZDBDataSetUpdateObject : public TComponent {
  RTL_CLASS(TZDBDataSetUpdateObject, TComponent)
 public:
  explicit TZDBDataSetUpdateObject(TComponent* AOwner) : TComponent(AOwner) {}

  virtual TDataSet* GetDataSet() = 0;
  virtual void SetDataSet(TDataSet* ADataSet) = 0;
  // Never called by the engine.
  virtual void Apply(TUpdateKind UpdateKind) = 0;
};
