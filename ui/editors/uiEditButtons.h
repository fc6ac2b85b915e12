#pragma once
// The editor's embedded buttons: the collection the properties own. Layout
// and painting of the buttons belong to the view info.
#include <functional>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"

class TuiEditButton : public TCollectionItem {
  RTL_CLASS(TuiEditButton, TCollectionItem)

 public:
  explicit TuiEditButton(TCollection* Collection) : TCollectionItem(Collection) {}
  void Assign(TPersistent* Source) override;
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value);

 private:
  bool FDefault = false;
};

class TuiEditButtons : public TOwnedCollection {
  RTL_CLASS(TuiEditButtons, TOwnedCollection)

 public:
  TuiEditButtons(TPersistent* AOwner, const TMetaClass* ButtonClass) : TOwnedCollection(AOwner, ButtonClass) {}
  static const TMetaClass* GetButtonClass() { return TuiEditButton::StaticClass(); }
  TuiEditButton* GetButton(Integer Index) const { return static_cast<TuiEditButton*>(GetItem(Index)); }

  TNotifyEvent OnChange;

 protected:
  void Update(TCollectionItem* Item) override {
    if (OnChange) OnChange(this);
  }
};
