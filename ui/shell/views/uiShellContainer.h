#pragma once
// What the shell tree and shell list controls have in common around their native
// control: a data binding that takes the container's actions and is told to update its
// data when the focus leaves, and the scroll bars the container draws itself.
#include <memory>

#include "uiContainer.h"
#include "uiDataUtils.h"

class TuiShellContainer : public TuiContainer {
 public:
  explicit TuiShellContainer(TComponent* AOwner);
  ~TuiShellContainer() override;

  TuiDataBinding* GetDataBinding() const { return FDataBinding.get(); }

  // Not while designing.
  void SetFocus() override;
  bool UsesOwnScrollBars() override { return true; }
  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;

 protected:
  // The binding updates its data first; when that fails the focus comes back.
  void DoExit() override;
  // The native control as the container's inner control, scrolled line by line.
  void AttachInnerControl(TWinControl* Control);

 private:
  std::unique_ptr<TuiDataBinding> FDataBinding;
  bool FExiting = false;
};
