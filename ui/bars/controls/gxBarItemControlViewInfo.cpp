// What a bar's view info keeps of one item control: its allowed view
// levels and the widths it has at each.
#include "gxBarViewInfo.h"

#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "platform/rtl/ScopeExit.h"
#include "gxCore.h"

// The control must already have its link when this runs, since the link's levels are read once
// here and kept. A later change of them is not seen by this object.
TgxBarItemControlViewInfo::TgxBarItemControlViewInfo(TgxBarItemControl* AControl) : FControl(AControl) {
  FAllowedLevels = AControl->GetAllowedViewLevels();
  FMostCompactPossibleLevel = GetHighestViewLevel(AControl->GetCheckedPossibleViewLevels());
  FButtonGroupViewLevel = GetHighestViewLevel(FAllowedLevels);
  // 255 stands for no level, as in the fields' initial values.
  if (FButtonGroupViewLevel == 255) FButtonGroupViewLevel = FMostCompactPossibleLevel;
  ResetWidths();
}

void TgxBarItemControlViewInfo::ResetWidths() {
  for (TWidthCacheEntry& e : FWidths) e.Valid = false;
}

Integer TgxBarItemControlViewInfo::GetWidthForViewLevel(Byte Level) {
  if (Level > 7 || Level > ivlControlOnly || !FAllowedLevels.Contains(static_cast<TgxBarItemViewLevel>(Level)))
    throw EgxException("Testing! The level is not allowed");
  TWidthCacheEntry& entry = FWidths[Level];
  if (!entry.Valid) {
    const Byte previous = FViewLevel;
    // The control measures itself at the level it reads from its view info, so the level is
    // switched for the duration of the call. Valid is set after the calculation, so one that
    // raises leaves the entry to be computed again.
    FViewLevel = Level;
    TScopeExit restore([&] { FViewLevel = previous; });
    entry.Width = FControl->GetCalculatedWidth();
    entry.Valid = true;
  }
  return entry.Width;
}

TgxBarItemControlViewInfo::~TgxBarItemControlViewInfo() {
  // The control has to outlive this object, because its parent is asked for here and
  // RemoveItemViewInfo reads the control to find its separators.
  TCustomgxBarControl* bar = FControl->GetParent();
  if (bar != nullptr && bar->GetViewInfo() != nullptr) bar->GetViewInfo()->RemoveItemViewInfo(this);
}

TRect TgxBarItemControlViewInfo::GetBounds() const {
  return FControl->GetItemLink() != nullptr ? FControl->GetItemLink()->GetItemRect() : TRect{};
}
