/*
 * Adds six numbered values to the container style and a controller with typed access to its state
 * styles. A value's index links its assigned bit, its name and its field, so the constants, the
 * name table and the total must change together. The controller hands out TuiEditStyle's factory
 * through GetStyleClass, and its typed getters cast on the strength of that.
 */
#pragma once
// Editor styles: the container style's values plus buttons, gradient and
// popup border, and the controller that shares four of them.
#include "uiControls.h"
#include "uiContainerStyles.h"

enum TuiEditButtonStyle : Byte { btsDefault, bts3D, btsFlat, btsSimple, btsHotFlat, btsUltraFlat, btsOffice11 };
enum TuiEditButtonTransparency : Byte { ebtNone, ebtInactive, ebtAlways, ebtHideInactive, ebtHideUnselected };
using TuiEditGradientDirection = TuiDirection;  // dirLeft .. dirDown
enum TuiEditPopupBorderStyle : Byte { epbsDefault, epbsSingle, epbsFrame3D, epbsFlat };
// Converted to and from TuiContainerBorderStyle by plain casts, so the numeric values of the two
// enums must keep matching.
enum TuiEditBorderStyle : Byte { ebsNone, ebsSingle, ebsThick, ebsFlat, ebs3D, ebsUltraFlat, ebsOffice11 };

// Indexes below this one are passed on to TuiContainerStyle. The six here must stay without gaps,
// since names are looked up by the distance from 10.
inline constexpr Integer svButtonStyle = 10;
inline constexpr Integer svButtonTransparency = 11;
inline constexpr Integer svPopupBorderStyle = 12;
inline constexpr Integer svGradientButtons = 13;
inline constexpr Integer svGradient = 14;
inline constexpr Integer svGradientDirection = 15;

class TuiCustomEditStyle : public TuiContainerStyle {
 public:
  using TuiContainerStyle::TuiContainerStyle;
  static TuiContainerStyle* CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                           TuiContainerStyle* ANormalStyle, bool APassThrough);

  void Assign(TPersistent* Source) override;
  TuiStyleController* GetFallbackStyleController() const override;
  TuiContainerStyleValues GetUnpublishedStyleValues() const override { return 0xFA78; }
  // One past svGradientDirection, the highest index: 15 + 1. GetStyleValueText refuses indexes
  // from this number on, which keeps it inside the name table.
  Integer GetStyleValueTotal() const override { return 16; }
  bool GetStyleValueText(Integer Index, String& Name) const override;
  bool IsStyleValueAssigned(Integer Index) const override;

  // Used by the getters when Holder finds no style. An override changes a default without touching
  // the lookup.
  virtual TuiEditButtonStyle GetFallbackButtonStyle() const;
  virtual TuiEditButtonTransparency GetFallbackButtonTransparency() const;
  virtual bool GetFallbackGradient() const;
  virtual bool GetFallbackGradientButtons() const;
  virtual TuiEditGradientDirection GetFallbackGradientDirection() const;
  virtual TuiEditPopupBorderStyle GetFallbackPopupBorderStyle() const;

  TuiEditButtonStyle GetButtonStyle() const;
  void SetButtonStyle(TuiEditButtonStyle Value);
  TuiEditButtonTransparency GetButtonTransparency() const;
  void SetButtonTransparency(TuiEditButtonTransparency Value);
  bool GetGradient() const;
  void SetGradient(bool Value);
  bool GetGradientButtons() const;
  TuiEditGradientDirection GetGradientDirection() const;
  void SetGradientDirection(TuiEditGradientDirection Value);
  TuiEditPopupBorderStyle GetPopupBorderStyle() const;
  void SetPopupBorderStyle(TuiEditPopupBorderStyle Value);
  // Has no value index, so it cannot be assigned per style: the normal style's field is read
  // directly, without Holder or a fallback.
  bool GetPopupCloseGlyph() const { return Base()->FPopupCloseGlyph; }
  TuiEditBorderStyle GetEditBorderStyle() const { return static_cast<TuiEditBorderStyle>(GetBorderStyle()); }
  void SetEditBorderStyle(TuiEditBorderStyle Value) { SetBorderStyle(static_cast<TuiContainerBorderStyle>(Value)); }

 private:
  // The cast is unchecked, so a style of this class must be created with a normal style that is a
  // TuiCustomEditStyle as well.
  const TuiCustomEditStyle* Base() const { return static_cast<const TuiCustomEditStyle*>(NormalStyle()); }
  TuiCustomEditStyle* Base() { return static_cast<TuiCustomEditStyle*>(NormalStyle()); }
  // The style whose field answers value Index, or nullptr for the fallback.
  const TuiCustomEditStyle* Holder(Integer Index) const;
  // Defined in uiEditStyles.cpp, so it can be instantiated only from there.
  template <typename T>
  void SetEditValue(T& Field, T Value, Integer Index);

  // This field and the five after it count only when Holder returns this style. Until then the
  // getters ignore them and the GetFallback methods decide, so a default changed here must be
  // changed there too.
  TuiEditButtonStyle FButtonStyle = btsDefault;
  TuiEditButtonTransparency FButtonTransparency = ebtNone;
  bool FGradient = false;
  bool FGradientButtons = false;
  TuiEditGradientDirection FGradientDirection = dirDown;
  TuiEditPopupBorderStyle FPopupBorderStyle = epbsDefault;
  bool FPopupCloseGlyph = true;
};

class TuiEditStyle : public TuiCustomEditStyle {
 public:
  using TuiCustomEditStyle::TuiCustomEditStyle;
  // Declared again because a static function is not virtual: the inherited one would build a
  // TuiCustomEditStyle, and the controller's casts to TuiEditStyle would no longer hold.
  static TuiContainerStyle* CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                           TuiContainerStyle* ANormalStyle, bool APassThrough);
};

class TuiEditStyleController : public TuiStyleController {
 public:
  explicit TuiEditStyleController(TComponent* AOwner);
  // The address of the factory serves as the class reference.
  TuiContainerStyleClass GetStyleClass() const override { return &TuiEditStyle::CreateInstance; }

  TuiEditStyle* GetStyle() const { return static_cast<TuiEditStyle*>(TuiStyleController::GetStyle()); }
  TuiEditStyle* GetStyleFocused() const { return static_cast<TuiEditStyle*>(TuiStyleController::GetStyleFocused()); }
  TuiEditStyle* GetStyleDisabled() const {
    return static_cast<TuiEditStyle*>(TuiStyleController::GetStyleDisabled());
  }
  TuiEditStyle* GetStyleHot() const { return static_cast<TuiEditStyle*>(TuiStyleController::GetStyleHot()); }
  // Value is handed to Assign on the controller's existing style and its pointer is not stored, so
  // pointers to the controller's style stay valid.
  void SetStyle(TuiEditStyle* Value) { GetStyle()->Assign(Value); }
  void SetStyleFocused(TuiEditStyle* Value) { GetStyleFocused()->Assign(Value); }
  void SetStyleDisabled(TuiEditStyle* Value) { GetStyleDisabled()->Assign(Value); }
  void SetStyleHot(TuiEditStyle* Value) { GetStyleHot()->Assign(Value); }
};
