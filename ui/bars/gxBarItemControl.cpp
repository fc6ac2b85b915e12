/*
 * Ties each item control to its link, its bar and a view info, and undoes those ties on
 * destruction. CreateItemControl makes the object from its class and Attach then fills in the
 * link, so a control has neither parent nor view info before that.
 */
#include "ui/bars/gxBarItemControl.h"

#include <memory>

#include "platform/rtl/Assert.h"
#include "ui/bars/gxBarControl.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarViewInfo.h"
#include "ui/foundation/uiObjectLinks.h"

TgxBarItemControlViewInfo::~TgxBarItemControlViewInfo() {
  TCustomgxBarControl* bar = FControl->GetParent();
  if (bar != nullptr && bar->GetViewInfo() != nullptr) bar->GetViewInfo()->RemoveItemViewInfo(this);
}

TRect TgxBarItemControlViewInfo::GetBounds() const {
  return FControl->GetItemLink() != nullptr ? FControl->GetItemLink()->GetItemRect() : TRect{};
}

TgxBarItemControl::~TgxBarItemControl() {
  // The link is cleared only if it still points here; it may already refer to another control.
  if (FItemLink != nullptr && FItemLink->FControl == this) FItemLink->FControl = nullptr;
  ClearObjectLinks(this);
  // Must come before FParent is cleared: the view info's destructor reaches the bar through
  // GetParent to remove itself.
  FViewInfo.reset();
  FParent = nullptr;
}

void TgxBarItemControl::Attach(TgxBarItemLink* ALink) {
  FItemLink = ALink;
  FParent = ALink->BarControl();
  FViewInfo = std::make_unique<TgxBarItemControlViewInfo>(this);
}

TgxBarPainter* TgxBarItemControl::GetPainter() const { return FParent != nullptr ? FParent->GetPainter() : nullptr; }

void TgxBarItemControl::Repaint() {
  if (FParent != nullptr) FParent->RepaintItemControl(this);
}

TgxBarItemControl* CreateItemControl(const TMetaClass* AClass, TgxBarItemLink* ALink) {
  ZDB_ASSERT(AClass->InheritsFrom(TgxBarItemControl::StaticClass()));
  // Held by the smart pointer until release, so an exception in Attach frees the control;
  // afterwards the caller holds it.
  std::unique_ptr<TgxBarItemControl> control(static_cast<TgxBarItemControl*>(AClass->Create(nullptr)));
  control->Attach(ALink);
  return control.release();
}
