#pragma once
// The engine's parameter collection. Only the collection is here yet: the conversion to and
// from the engine's record form comes with the server procedures.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Params.h"

class TZDBParams : public TParams {
  RTL_CLASS(TZDBParams, TParams)
 public:
  explicit TZDBParams(TPersistent* AOwner = nullptr) : TParams(AOwner) {}
};
