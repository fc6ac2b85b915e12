#pragma once
// The base of actions: something a control or a component can be asked to
// run or to bring up to date on behalf of a target.
#include "platform/rtl/Classes.h"

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

  // Whether the action works on Target; the base works on nothing.
  virtual bool HandlesTarget(TObject* Target) { return false; }
  virtual void ExecuteTarget(TObject* Target) {}
  virtual void UpdateTarget(TObject* Target) {}
  // Fires OnExecute / OnUpdate; true when a handler was there to run.
  virtual bool Execute();
  virtual bool Update();

  TComponent* GetActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value) { FActionComponent = Value; }

  TNotifyEvent OnExecute, OnUpdate;

 private:
  TComponent* FActionComponent = nullptr;
};
