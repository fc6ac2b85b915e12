#pragma once
// What a bar window shows after its last layout: the item controls that are
// on screen and the group separators between them. Painting, hit testing
// and the painters read these lists instead of laying out again.
#include <vector>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/ClassRef.h"

class TCustomgxBarControl;
class TgxBarItemControl;
class TgxBarItemControlViewInfo;

struct TgxBarSeparatorInfo {
  TgxBarItemControl* Control;  // the control that begins the group
  TRect Bounds;
  bool Vertical;  // between controls of one line
};

class TCustomgxBarControlViewInfo : public TObject {
  RTL_CLASS(TCustomgxBarControlViewInfo, TObject)

 public:
  explicit TCustomgxBarControlViewInfo(TCustomgxBarControl* ABarControl) : FBarControl(ABarControl) {}
  ~TCustomgxBarControlViewInfo() override;

  virtual void Clear();
  // Descendants clear and fill again; here only Clear.
  virtual void Calculate() { Clear(); }

  TCustomgxBarControl* GetBarControl() const { return FBarControl; }
  void AddItemViewInfo(TgxBarItemControlViewInfo* ViewInfo);
  void RemoveItemViewInfo(TgxBarItemControlViewInfo* ViewInfo);
  bool ContainsItemControl(const TgxBarItemControl* Control) const;
  Integer ItemViewInfoCount() const { return static_cast<Integer>(FItemViewInfos.size()); }
  TgxBarItemControlViewInfo* ItemViewInfos(Integer Index) const { return FItemViewInfos[Index]; }

  void AddSeparator(const TRect& Bounds, bool Vertical, TgxBarItemControl* Control);
  void ClearSeparators() { FSeparators.clear(); }
  Integer SeparatorCount() const { return static_cast<Integer>(FSeparators.size()); }
  // The vertical flag is also the answer.
  bool GetSeparator(Integer Index, TRect& Bounds) const;
  const TgxBarSeparatorInfo& SeparatorInfo(Integer Index) const { return FSeparators[Index]; }
  // Index is left alone when none belongs to the control.
  bool FindSeparatorOf(const TgxBarItemControl* Control, Integer& Index) const;

 private:
  TCustomgxBarControl* FBarControl;
  std::vector<TgxBarItemControlViewInfo*> FItemViewInfos;
  std::vector<TgxBarSeparatorInfo> FSeparators;
};
