#pragma once
// The four state styles of a container (normal, focused, disabled, hot),
// each remembering which of its ten values were assigned; an unassigned
// value comes from the style controller chain, then from a fallback rule.
// The style controller is a component that lends its styles' assigned
// values to every style naming it.
#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "Colors.h"
#include "GraphicsObjects.h"
#include "platform/rtl/Classes.h"
#include "uiCanvas.h"
#include "uiClasses.h"
#include "uiLookAndFeel.h"

class TControl;
class TuiStyleController;
class TuiContainerStyle;
class TuiContainerStyles;

enum TuiContainerBorderStyle : Byte { cbsNone, cbsSingle, cbsThick, cbsFlat, cbs3D, cbsUltraFlat, cbsOffice11 };

enum TuiStyleStateIndex : Byte { ssiNormal = 0, ssiFocused = 1, ssiDisabled = 2, ssiHot = 3 };

// Style value indexes; bit i of a TuiContainerStyleValues set stands for value i.
inline constexpr Integer svBorderColor = 0;
inline constexpr Integer svBorderStyle = 1;
inline constexpr Integer svColor = 2;
inline constexpr Integer svEdges = 3;
inline constexpr Integer svFont = 4;
inline constexpr Integer svHotTrack = 5;
inline constexpr Integer svShadow = 6;
inline constexpr Integer svTextColor = 7;
inline constexpr Integer svTextStyle = 8;
inline constexpr Integer svTransparentBorder = 9;
using TuiContainerStyleValues = Cardinal;
inline constexpr TuiContainerStyleValues StyleValueBit(Integer Index) { return Cardinal{1} << Index; }

// Creates a style of one class: (owner, state index, normal style or nullptr, pass-through).
using TuiContainerStyleClass = TuiContainerStyle* (*)(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                    TuiContainerStyle* ANormalStyle, bool APassThrough);
using TuiContainerStylesClass = TuiContainerStyles* (*)(TPersistent* AOwner, TuiContainerStyleClass AStyleClass);

// The fallback controller of base styles; the editors' start-up creates it,
// until then (and after it is freed) nullptr.
TuiStyleController* DefaultEditStyleController();
void SetDefaultEditStyleController(TuiStyleController* Value);

// What a style asks of the container it dresses (the container answers); the
// container sits above its styles.
class IuiStyledContainer {
 public:
  virtual TControl* GetStyledControl() = 0;
  virtual bool IsInplace() = 0;
  virtual bool UsesParentColorByDefault() = 0;
  virtual bool IsStyleValueStored(const String& PropertyName, bool IsStateStyle) = 0;

 protected:
  ~IuiStyledContainer() = default;
};

class TuiContainerStyle : public TuiInterfacedPersistent {
 public:
  TuiContainerStyle(TPersistent* AOwner, TuiStyleStateIndex AStateIndex, TuiContainerStyle* ANormalStyle,
                    bool APassThrough);
  ~TuiContainerStyle() override;
  // The class reference of this class.
  static TuiContainerStyle* CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                           TuiContainerStyle* ANormalStyle, bool APassThrough);
  // The construction steps that need the final class (font, look and feel,
  // controller); the class references run it.
  virtual void Initialize();

  void Assign(TPersistent* Source) override;

  // Values (the property getters and setters).
  TColor GetBorderColor() const;
  void SetBorderColor(TColor Value);
  TuiContainerBorderStyle GetBorderStyle() const;
  void SetBorderStyle(TuiContainerBorderStyle Value);
  TColor GetColor() const { return QueryColor(); }
  void SetColor(TColor Value);
  TuiBorders GetEdges() const;
  void SetEdges(TuiBorders Value);
  TFont* GetFont() const;
  void SetFont(TFont* Value);
  bool GetHotTrack() const;
  void SetHotTrack(bool Value);
  bool GetShadow() const;
  void SetShadow(bool Value);
  TColor GetTextColor() const { return QueryTextColor(); }
  void SetTextColor(TColor Value);
  TFontStyles GetTextStyle() const { return QueryTextStyle(); }
  void SetTextStyle(TFontStyles Value);
  bool GetTransparentBorder() const;
  void SetTransparentBorder(bool Value);
  TuiLookAndFeel* GetLookAndFeel() const;
  void SetLookAndFeel(TuiLookAndFeel* Value);
  TuiContainerStyleValues GetAssignedValues() const;
  void SetAssignedValues(TuiContainerStyleValues Value);
  // nullptr when the controller in use is the fallback one.
  TuiStyleController* GetStyleController() const;
  void SetStyleController(TuiStyleController* Value);
  // The controller the values are looked up in (the fallback one included).
  TuiStyleController* GetActiveStyleController() const;

  // Virtual operations in slot order.
  virtual void SignalChange();
  virtual void HandleControllerChange(TuiStyleController* Controller);
  virtual void HandleControllerFree(TuiStyleController* Controller);
  virtual TColor GetFallbackBorderColor() const;
  virtual TuiContainerBorderStyle GetFallbackBorderStyle() const;
  virtual TColor GetFallbackColor() const;
  virtual TuiBorders GetFallbackEdges() const { return uiAllBorders; }
  virtual bool GetFallbackHotTrack() const { return true; }
  virtual bool GetFallbackShadow() const { return false; }
  virtual TColor GetFallbackTextColor() const;
  virtual TFontStyles GetFallbackTextStyle() const;
  virtual bool GetFallbackTransparentBorder() const { return true; }
  virtual void HandleFontChange(TObject* Sender);
  virtual TColor QueryColor() const;
  virtual TuiStyleController* GetFallbackStyleController() const { return DefaultEditStyleController(); }
  virtual TColor GetPaintColor() const;
  virtual TColor QueryTextColor() const;
  virtual TFontStyles QueryTextStyle() const;
  virtual TuiContainerStyleValues GetUnpublishedStyleValues() const;
  virtual Integer GetStyleValueTotal() const { return 10; }
  virtual bool GetStyleValueText(Integer Index, String& Name) const;
  virtual bool IsBorderShown() const;
  virtual bool IsStyleValueAssigned(Integer Index) const;
  virtual void ResetToDefaults();

  void HoldChanges() { ++FHoldCount; }
  void ReleaseChanges();
  void FlushChange();
  // The font as painted: Font with TextColor and TextStyle.
  TFont* GetPaintFont();
  bool FindStyleValue(const String& Name, Integer& Index) const;
  bool IsStateStyleProperty(const String& PropertyName) const;
  // The stored test of a published value property (by name).
  bool IsValueStored(const String& PropertyName) const;
  // The "IsFontAssigned" stream property: written when Font is stored;
  // reading it assigns Font whatever the value.
  bool IsFontAssignedStored() const { return IsValueStored("Font"); }
  void ReadIsFontAssigned(bool) { FAssignedValues |= StyleValueBit(svFont); }
  IuiStyledContainer* OwningContainer() const;
  TPersistent* GetOwningObject() const { return FOwningObject; }
  TuiLookAndFeel* ResolveLookAndFeel() const { return GetLookAndFeel(); }
  TuiStyleStateIndex GetStateIndex() const { return FStateIndex; }
  bool IsPassThrough() const { return FPassThrough; }
  bool HasNoParentStyle() const { return FNormalStyleRef == nullptr; }
  TuiContainerStyle* NormalStyle() { return FNormalStyleRef ? FNormalStyleRef : this; }
  const TuiContainerStyle* NormalStyle() const { return FNormalStyleRef ? FNormalStyleRef : this; }
  void RefreshUnassignedFont();
  void ResetFontToDefault();
  // While positive, font changes leave Font unassigned.
  void LockFontValue() { ++FFontValueLockCount; }
  void UnlockFontValue() { --FFontValueLockCount; }
  Integer GetHoldCount() const { return FHoldCount; }

  std::function<void(TObject* Sender)> OnChangeNotify;

 protected:
  // The style (this one or one along the controller chain) where the value
  // is assigned; nullptr when nowhere.
  const TuiContainerStyle* FindAssigned(Integer Index) const;
  bool IsOwnBit(Integer Index) const { return (FAssignedValues & StyleValueBit(Index)) != 0; }
  // Stores and signals unless the value is already assigned and equal.
  template <typename T>
  void SetValue(T& Field, const T& Value, Integer Index);

  TColor FBorderColor = clWindowFrame;
  TuiContainerBorderStyle FBorderStyle = cbsNone;
  TuiBorders FEdges = uiAllBorders;
  bool FHotTrack = true;
  bool FShadow = false;
  bool FTransparentBorder = true;
  bool FPassThrough = false;
  Integer FFontValueLockCount = 0;
  bool FDestroying = false;
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  bool FPendingChange = false;
  TPersistent* FOwningObject;
  TuiContainerStyle* FNormalStyleRef;
  TuiStyleStateIndex FStateIndex;
  TFontStyles FTextStyle;
  Integer FHoldCount = 0;
  std::unique_ptr<TFont> FShownFont;
  TuiContainerStyleValues FAssignedValues = 0;
  TuiStyleController* FStyleController = nullptr;
  TColor FColor = clWindow;
  // Owned by the normal style of a set that is not pass-through, else borrowed.
  TFont* FFont = nullptr;
  std::unique_ptr<TFont> FOwnedFont;
  TColor FTextColor = clWindowText;
};

class TuiContainerStyles : public TObject {
 public:
  TuiContainerStyles(TPersistent* AOwner, TuiContainerStyleClass AStyleClass);
  ~TuiContainerStyles() override;
  static TuiContainerStyles* CreateInstance(TPersistent* AOwner, TuiContainerStyleClass AStyleClass);

  TuiContainerStyle* StyleForState(Integer Index) const { return FStyles.at(static_cast<size_t>(Index)).get(); }
  TuiContainerStyle* GetStyle() const { return StyleForState(ssiNormal); }
  TuiContainerStyle* GetStyleFocused() const { return StyleForState(ssiFocused); }
  TuiContainerStyle* GetStyleDisabled() const { return StyleForState(ssiDisabled); }
  TuiContainerStyle* GetStyleHot() const { return StyleForState(ssiHot); }
  void SetChangeHandler(std::function<void(TObject*)> Handler);
  void AssignStyle(Integer Index, TuiContainerStyle* Source) { StyleForState(Index)->Assign(Source); }
  void AssignNormalStyle(TuiContainerStyle* Source) { AssignStyle(ssiNormal, Source); }

 private:
  std::array<std::unique_ptr<TuiContainerStyle>, 4> FStyles;
};

class TuiStyleController : public TComponent {
 public:
  explicit TuiStyleController(TComponent* AOwner);
  ~TuiStyleController() override;

  // Virtual operations in slot order (after Loaded and the constructor).
  virtual void AddStyleListener(TuiContainerStyle* Style);
  virtual TuiContainerStyleClass GetStyleClass() const { return &TuiContainerStyle::CreateInstance; }
  virtual TuiContainerStylesClass GetStyleSetClass() const { return &TuiContainerStyles::CreateInstance; }
  virtual void RemoveStyleListener(TuiContainerStyle* Style);

  void NotifyListeners();
  // Scales the controller's font once (M/D), or passes the call to the
  // controller its own normal style uses.
  void ScaleFont(Integer M, Integer D);
  TuiStyleController* GetFakeStyleController() const;
  void SetFakeStyleController(TuiStyleController*) {}

  TuiContainerStyles* GetStateStyles() const { return FStateStyles.get(); }
  TuiContainerStyle* GetStyle() const { return FStateStyles->GetStyle(); }
  TuiContainerStyle* GetStyleFocused() const { return FStateStyles->GetStyleFocused(); }
  TuiContainerStyle* GetStyleDisabled() const { return FStateStyles->GetStyleDisabled(); }
  TuiContainerStyle* GetStyleHot() const { return FStateStyles->GetStyleHot(); }
  const std::vector<TuiContainerStyle*>& GetStyleUsers() const { return FStyleUsers; }
  bool IsBeingDestroyed() const { return FDestroying; }
  bool IsFontScaled() const { return FFontScaled; }

  TNotifyEvent OnStyleChanged;

 protected:
  void Loaded() override;
  // Builds the style set; a descendant's constructor calls it again after
  // changing GetStyleClass.
  void CreateStateStyles();

 private:
  bool FDestroying = false;
  bool FFontScaled = false;
  std::vector<TuiContainerStyle*> FStyleUsers;
  std::unique_ptr<TuiContainerStyles> FStateStyles;
};
