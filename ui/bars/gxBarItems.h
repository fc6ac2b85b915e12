#pragma once
// The bar item: a command or control that links place on bars and menus.
// It belongs to one manager; its category and the item-control class that
// shows it come from the manager and the item-class registry.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Classes.h"
#include "ui/bars/gxBarComponents.h"

class TgxBarManager;

class TgxBarItem : public TgxBarComponent {
  RTL_CLASS(TgxBarItem, TgxBarComponent)

 public:
  // Joins the manager that is the owner, or whose owner is the owner, else
  // the first manager.
  explicit TgxBarItem(TComponent* AOwner);
  ~TgxBarItem() override;

  void SetEnabled(bool Value) override;
  void SetVisible(TgxBarItemVisible Value) override;
  Integer GetCategory() const { return FCategory; }
  void SetCategory(Integer Value) { FCategory = Value; }
  // The category list's own bookkeeping: the index without any rule.
  void SetCategoryIndex(Integer Value) { FCategory = Value; }
  // The item-control class of the registry record of exactly this class;
  // nullptr when the class is not registered.
  virtual const TMetaClass* GetControlClass(bool IsVertical);

 private:
  friend class TgxBarManager;
  Integer FCategory = 0;
};
