#pragma once
// The caption buttons of a toolbar: enabled, hot and pressed states, hit
// testing, clicks and hints. Nothing places them yet: a button's rectangle
// stays empty until a toolbar window gives it one (SetBounds), and an
// empty button is never hit.
#include <functional>
#include <memory>

#include "gxBarHintViewInfo.h"
#include "Bitmap.h"
#include "uiClasses.h"

class TgxBarScreenTip;
class TgxBarCaptionButtons;

// States of a caption button.
inline constexpr Integer gxCaptionButtonNormal = 0;
inline constexpr Integer gxCaptionButtonDisabled = 1;
inline constexpr Integer gxCaptionButtonHot = 2;
inline constexpr Integer gxCaptionButtonPressed = 4;

class TgxBarCaptionButton : public TuiInterfacedCollectionItem, public IgxBarHintProvider {
  RTL_CLASS(TgxBarCaptionButton, TuiInterfacedCollectionItem)

 public:
  explicit TgxBarCaptionButton(TCollection* Collection);
  ~TgxBarCaptionButton() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxBarHintProvider>(this, IID, Obj);
  }
  Integer _AddRef() override { return TuiInterfacedCollectionItem::_AddRef(); }
  Integer _Release() override { return TuiInterfacedCollectionItem::_Release(); }

  void Assign(TPersistent* Source) override;
  void Click();

  bool GetEnabled() const { return FEnabled; }
  // Normal or disabled.
  void SetEnabled(bool Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  const String& GetKeyTip() const { return FKeyTip; }
  void SetKeyTip(const String& Value) { FKeyTip = Value; }
  TgxBarScreenTip* GetScreenTip() const { return FScreenTip; }
  // Cleared when the tip is destroyed.
  void SetScreenTip(TgxBarScreenTip* Value);
  // In bar window coordinates.
  const TRect& GetBounds() const { return FBounds; }
  void SetBounds(const TRect& Value);
  Integer GetState() const { return FState; }
  // Stores the state, shows the hint while hot, hides it otherwise, and
  // reports a change.
  void SetState(Integer Value);
  TgxBarCaptionButtons* GetButtons() const;

  // ---- IgxBarHintProvider
  String GetHintText() override { return FState == gxCaptionButtonHot ? FHint : String(); }
  TgxBarCustomHintViewInfo* CreateHintViewInfo(const String& Text, const String& ShortCut) override;
  bool CanShowHint() override { return FState != gxCaptionButtonDisabled; }
  TPoint GetHintPosition(const TPoint& Cursor, Integer Height) override;

  TNotifyEvent OnClick;

 private:
  class TTipLink;
  bool FEnabled = true;
  std::unique_ptr<TBitmap> FGlyph;
  String FHint;
  String FKeyTip;
  std::unique_ptr<TTipLink> FTipLink;
  TRect FBounds{};
  TgxBarScreenTip* FScreenTip = nullptr;
  Integer FState = gxCaptionButtonNormal;
};

// What the toolbar window does for its caption buttons' hints.
struct TgxBarCaptionButtonHints {
  // Shows (Show) or hides the button's hint.
  std::function<void(TgxBarCaptionButton* Button, bool Show)> ShowHint;
  // The view info for the button's screen tip; nil for a plain hint.
  std::function<TgxBarCustomHintViewInfo*(TgxBarCaptionButton* Button, const String& Text, const String& ShortCut)>
      CreateViewInfo;
  // The hint's place from the button rectangle.
  std::function<TPoint(TgxBarCaptionButton* Button, const TPoint& Cursor, Integer Height)> Position;
};

class TgxBarCaptionButtons : public TuiOwnedInterfacedCollection {
  RTL_CLASS(TgxBarCaptionButtons, TuiOwnedInterfacedCollection)

 public:
  // The owner is the toolbar; OnChange reports the changes to it.
  explicit TgxBarCaptionButtons(TPersistent* AOwner);
  ~TgxBarCaptionButtons() override;

  TgxBarCaptionButton* Add() { return static_cast<TgxBarCaptionButton*>(TCollection::Add()); }
  TgxBarCaptionButton* GetButton(Integer Index) const {
    return static_cast<TgxBarCaptionButton*>(GetItem(Index));
  }
  // Enabled buttons under the point (or selected by the keyboard) become
  // pressed or hot; every other enabled button normal.
  void UpdateStates(const TPoint& P, bool Pressed);
  // The first enabled button whose rectangle holds the point, or -1.
  Integer HitTest(const TPoint& P) const;
  // The union of the non-empty rectangles; empty when none.
  TRect GetButtonsBounds() const;

  // A button the keyboard has selected counts as under the mouse.
  std::function<bool(TgxBarCaptionButton* Button)> IsKeyboardSelected;
  TgxBarCaptionButtonHints Hints;
};
