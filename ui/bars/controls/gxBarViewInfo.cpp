/*
 * Keeps the result of a bar's layout as two lists, the view infos of the item controls and the
 * separators between groups. The layout fills them through the Add methods, and painting and hit
 * testing look them up by index or by control. The view infos are held as plain pointers and are
 * not owned: each takes itself out in its destructor, along with its control's separators.
 */
#include "gxBarViewInfo.h"

#include <algorithm>

TCustomgxBarControlViewInfo::~TCustomgxBarControlViewInfo() = default;

void TCustomgxBarControlViewInfo::Clear() {
  // Drops the pointers without deleting the view infos, which belong to others.
  FItemViewInfos.clear();
  FSeparators.clear();
}

void TCustomgxBarControlViewInfo::AddItemViewInfo(TgxBarItemControlViewInfo* ViewInfo) {
  FItemViewInfos.push_back(ViewInfo);
}

void TCustomgxBarControlViewInfo::RemoveItemViewInfo(TgxBarItemControlViewInfo* ViewInfo) {
  FItemViewInfos.erase(std::remove(FItemViewInfos.begin(), FItemViewInfos.end(), ViewInfo), FItemViewInfos.end());
  // A separator must not outlive the control it belongs to.
  FSeparators.erase(std::remove_if(FSeparators.begin(), FSeparators.end(),
                                   [&](const TgxBarSeparatorInfo& s) { return s.Control == ViewInfo->GetControl(); }),
                    FSeparators.end());
}

bool TCustomgxBarControlViewInfo::ContainsItemControl(const TgxBarItemControl* Control) const {
  return Control != nullptr && std::any_of(FItemViewInfos.begin(), FItemViewInfos.end(),
                                           [&](const TgxBarItemControlViewInfo* v) { return v->GetControl() == Control; });
}

void TCustomgxBarControlViewInfo::AddSeparator(const TRect& Bounds, bool Vertical, TgxBarItemControl* Control) {
  FSeparators.push_back(TgxBarSeparatorInfo{Control, Bounds, Vertical});
}

bool TCustomgxBarControlViewInfo::GetSeparator(Integer Index, TRect& Bounds) const {
  // The index is not checked; it must lie between 0 and SeparatorCount() - 1.
  Bounds = FSeparators[Index].Bounds;
  return FSeparators[Index].Vertical;
}

bool TCustomgxBarControlViewInfo::FindSeparatorOf(const TgxBarItemControl* Control, Integer& Index) const {
  // Gives the first match if a control was added with several separators.
  for (size_t i = 0; i < FSeparators.size(); ++i)
    if (FSeparators[i].Control == Control) {
      Index = static_cast<Integer>(i);
      return true;
    }
  return false;
}
