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

  // Customizing (not designing): a categorised item reports enabled.
  bool GetEnabled() const override;
  void SetEnabled(bool Value) override;
  void SetVisible(TgxBarItemVisible Value) override;
  Integer GetCategory() const { return FCategory; }
  // While loading stored as is; otherwise only a valid category of the
  // manager, and the item moves next to the items of that category.
  void SetCategory(Integer Value);
  // The category list's own bookkeeping: the index without any rule.
  void SetCategoryIndex(Integer Value) { FCategory = Value; }
  const String& GetCaption() const { return FCaption; }
  // The hint follows the caption when it was empty or made from the old one.
  void SetCaption(const String& Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  // The caption without its first "&" and then its first "...".
  String GetCleanCaption() const;
  bool IsHintFromCaption() const;
  Integer GetMergeOrder() const { return FMergeOrder; }
  void SetMergeOrder(Integer Value) { FMergeOrder = Value < 0 ? 0 : Value; }
  // ivAlways with content (or while customizing or designing), or
  // ivInCustomizing while customizing or designing.
  bool CanBeVisible() const;
  virtual bool HasContent() const { return true; }
  // Sub-items keep their hints when the caption changes.
  virtual bool IsSubItem() const { return false; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value) { FImageIndex = Value; }
  // An image list of the manager changed (kind as the image options number
  // them); items with an image refresh their glyphs.
  virtual void ImageListChanged(Integer Kind) {}
  Integer IndexInManager() const;
  void MoveInManager(Integer NewIndex);

  // The item-control class of the registry record of exactly this class;
  // nullptr when the class is not registered.
  virtual const TMetaClass* GetControlClass(bool IsVertical);

 private:
  friend class TgxBarManager;
  Integer FCategory = -1;
  String FCaption;
  String FHint;
  Integer FMergeOrder = 0;
  Integer FImageIndex = -1;
};
