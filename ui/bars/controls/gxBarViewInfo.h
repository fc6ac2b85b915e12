#pragma once
// What a bar window shows after its last layout: the item controls that are
// on screen and the group separators between them. Painting, hit testing
// and the painters read these lists instead of laying out again.
#include <array>
#include <vector>

#include "gxBarToolkit.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/ClassRef.h"

class TCustomgxBarControl;
class TgxBarItemControl;

// Where the bar's layout put one control and the levels it may show it at;
// it leaves its bar's view info with it.
class TgxBarItemControlViewInfo : public TObject {
 public:
  // Raises when the control's class has no possible level.
  explicit TgxBarItemControlViewInfo(TgxBarItemControl* AControl);
  ~TgxBarItemControlViewInfo() override;
  TgxBarItemControl* GetControl() const { return FControl; }
  // The link's item rectangle.
  TRect GetBounds() const;
  TRect ImageBounds{};

  TgxBarItemViewLevels GetAllowedLevels() const { return FAllowedLevels; }
  Byte GetMostCompactPossibleLevel() const { return FMostCompactPossibleLevel; }
  Byte GetViewLevel() const { return FViewLevel; }
  void SetViewLevel(Byte Value) { FViewLevel = Value; }
  Byte GetButtonGroupViewLevel() const { return FButtonGroupViewLevel; }
  // Computed once per level until ResetWidths; the control's level is given
  // back also when the calculation raises.
  Integer GetWidthForViewLevel(Byte Level);
  void ResetWidths();
  // No view info of this library lays out in several columns.
  bool IsMultiColumn(bool CheckCollapsed) const { return false; }

 private:
  struct TWidthCacheEntry {
    bool Valid = false;
    Integer Width = 0;
  };
  TgxBarItemViewLevels FAllowedLevels;
  Byte FMostCompactPossibleLevel = 255;
  Byte FViewLevel = ivlDefault;
  Byte FButtonGroupViewLevel = 255;
  std::array<TWidthCacheEntry, 4> FWidths{};
  TgxBarItemControl* FControl;
};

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
