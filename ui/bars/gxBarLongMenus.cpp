/*
 * Decides how many links a menu shows and which of them count as rarely used. One process-wide
 * flag, set when a menu activation begins or a menu is expanded, drives both: ShortenedLinkCount
 * shortens while it is off, and UpdateRecentFlags marks the extra links while it is on.
 */
#include "ui/bars/gxBarLongMenus.h"

#include <algorithm>

#include "platform/gui/Colors.h"
#include "ui/bars/gxBarItemControl.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"

namespace {

bool gFullMenus = false;

}  // namespace

TColor LightenColor(TColor Color, Integer Step) {
  const Cardinal rgb = ColorToRGB(Color);
  auto up = [Step](Integer c) { return std::min(c + Step, 255); };
  return static_cast<TColor>(RGB(up(GetRValue(rgb)), up(GetGValue(rgb)), up(GetBValue(rgb))));
}

TColor GetLightBrushColor() { return LightenColor(clBtnFace, gxBarLightBrushStep); }

void MenuActivationBegun(bool Customizing) { gFullMenus = Customizing; }
void SetFullMenus(bool Value) { gFullMenus = Value; }
bool FullMenusNow() { return gFullMenus; }

Integer ShortenedLinkCount(TgxBarManager* Manager, TgxBarItemLinks* Links) {
  if (Manager == nullptr || !Manager->GetMenusShowRecentItemsFirst() || gFullMenus) return -1;
  return Links->CalcRecentItemCount();
}

void UpdateRecentFlags(TgxBarManager* Manager, TgxBarItemLinks* Links, Integer TopIndex, bool Detachable) {
  const bool marks = Manager != nullptr && Manager->GetMenusShowRecentItemsFirst() && gFullMenus;
  Integer recent = marks ? Links->CalcRecentItemCount() : -1;
  // Without marks, or when the collection reports no shortening, the limit covers all links that
  // can be visible.
  if (recent < 0) recent = Links->CanVisibleCount();
  bool previous = false;
  for (Integer i = std::max(TopIndex, 0); i < Links->VisibleCount(); ++i) {
    TgxBarItemLink* link = Links->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    if (control == nullptr) continue;
    const bool nonRecent = marks && Links->RecentOrderIndexOf(link) >= recent;
    control->NonRecent = nonRecent;
    // A group starts where the flag differs from the link before. For recent, recent, non-recent,
    // recent, the third and fourth links start groups. The first shown link has no predecessor and
    // starts one only if it is non-recent in a detachable menu.
    control->RecentGroupStart = marks && (i == std::max(TopIndex, 0) ? Detachable && nonRecent : nonRecent != previous);
    previous = nonRecent;
  }
}
