#pragma once
// The data binding base: what ties a data-aware control to its data. This
// one binds to nothing and answers every question with the neutral value.
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

class TBasicAction;

class TuiCustomDataBinding : public TPersistent {
 public:
  TuiCustomDataBinding(TComponent* AOwner, TComponent* ADataComponent);
  ~TuiCustomDataBinding() override = default;

  TPersistent* GetOwner() const override { return FOwner; }
  TComponent* GetBoundComponent() const { return FBoundComponent; }
  bool GetReadOnly() const { return FReadOnly; }

  virtual void NotifyDataChanged();
  virtual void NotifyStateChanged();
  virtual bool IsDataAvailable() { return false; }
  virtual bool QueryReadOnly() { return FReadOnly; }
  virtual void ChangeReadOnly(bool Value);
  virtual void NotifyUpdateData();
  virtual void ControlChanged() {}
  virtual bool CanModify() { return !QueryReadOnly(); }
  // False: the action was not handled.
  virtual bool ExecuteBoundAction(TBasicAction* Action) { return false; }
  virtual TVariant GetStoredValue(Integer A, bool B) { return TVariant(); }
  virtual bool IsReadOnlyData() { return QueryReadOnly(); }
  virtual bool CanPostEditValue() { return true; }
  virtual bool IsEditing() { return false; }
  virtual void ResetBinding() {}
  virtual bool CanModifyData() { return CanModify(); }
  virtual void StartEdit() {}
  // False: nothing was updated.
  virtual bool UpdateBoundAction(TBasicAction* Action) { return false; }
  virtual void CommitOnExit() {}

  // Assigned by the owner right after construction.
  std::function<void()> OnDataChanged;
  std::function<void()> OnStateChanged;
  std::function<void()> OnUpdateData;

 private:
  TComponent* FBoundComponent;
  TComponent* FOwner;
  bool FReadOnly = false;
};

class TuiDataBinding : public TuiCustomDataBinding {
 public:
  using TuiCustomDataBinding::TuiCustomDataBinding;
};
