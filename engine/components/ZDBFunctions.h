#pragma once
// The custom functions an application declares on the engine component: name, result type and
// parameter types. The engine takes a snapshot of them each time it becomes active.
#include "engine/core/CustomFunctions.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/DBTypes.h"

class TZDBFunction;

class TZDBFunctionParam : public TCollectionItem {
  RTL_CLASS(TZDBFunctionParam, TCollectionItem)
 public:
  explicit TZDBFunctionParam(TCollection* Collection) : TCollectionItem(Collection) {}
  void Assign(TPersistent* Source) override;

  TFieldType GetDataType() const { return FDataType; }
  // Refused while the engine is active, unless the value is the same.
  void SetDataType(TFieldType Value);

 private:
  TFieldType FDataType = ftUnknown;
};

class TZDBFunctionParams : public TCollection {
  RTL_CLASS(TZDBFunctionParams, TCollection)
 public:
  explicit TZDBFunctionParams(TZDBFunction* AOwner);
  TPersistent* GetOwner() const override;
  void Assign(TPersistent* Source) override;
  TZDBFunctionParam* Items(Integer Index) const { return static_cast<TZDBFunctionParam*>(GetItem(Index)); }
  TZDBFunctionParam* AddParam() { return static_cast<TZDBFunctionParam*>(Add()); }

 protected:
  void AssignTo(TPersistent* Dest) override;
  void Update(TCollectionItem* Item) override;

 private:
  TZDBFunction* FOwner;
};

class TZDBFunction : public TCollectionItem {
  RTL_CLASS(TZDBFunction, TCollectionItem)
 public:
  explicit TZDBFunction(TCollection* Collection);
  ~TZDBFunction() override;
  void Assign(TPersistent* Source) override;
  String GetDisplayName() const override;

  // The first function of the collection with this one's name (ignoring case); the item itself
  // when it has no name or no collection.
  TZDBFunction* GetFunctionRef() const;

  // Read through the function reference; a change is refused while the engine is active.
  TFieldType GetResultType() const;
  void SetResultType(TFieldType Value);
  // The item's own name; writing renames the function reference.
  const String& GetName() const { return FName; }
  void SetName(const String& Value);
  TZDBFunctionParams* GetParams() const { return FParams.get(); }
  // Always refused while the engine is active.
  void SetParams(TZDBFunctionParams* Value);

 private:
  friend class TZDBFunctionParams;
  void ParamsChanged() { Changed(false); }

  String FName;
  TFieldType FResultType = ftUnknown;
  std::unique_ptr<TZDBFunctionParams> FParams;
};

class TZDBFunctions : public TOwnedCollection {
  RTL_CLASS(TZDBFunctions, TOwnedCollection)
 public:
  explicit TZDBFunctions(TPersistent* AOwner) : TOwnedCollection(AOwner, TZDBFunction::StaticClass()) {}
  void Assign(TPersistent* Source) override;

  // The function reference of the item at Index (the first namesake when names repeat).
  TZDBFunction* Items(Integer Index) const;
  TZDBFunction* AddFunction() { return static_cast<TZDBFunction*>(Add()); }
  // By name ignoring case, first in collection order; nullptr when none.
  TZDBFunction* FindFunction(const String& Name) const;
  // As FindFunction; none raises "Function '%s' not found".
  TZDBFunction* FunctionByName(const String& Name) const;

  // Writes one engine definition per item from entry 0 and returns their count. A function
  // without a result or parameter type, more functions than Capacity or more parameters than a
  // definition holds raise a database error naming the function.
  Word ToEngineDefs(TCustomFunctionEntries& Entries, Integer Capacity) const;

 protected:
  void AssignTo(TPersistent* Dest) override;
};
