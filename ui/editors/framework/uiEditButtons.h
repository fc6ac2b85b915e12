/*
 * Defines the buttons inside an editor in two layers: lasting definitions held in a collection,
 * and view infos that carry what one paint or mouse pass needs. Changes to a definition end in the
 * collection's OnChange, where the owner can react. Mouse code finds a view info by its position
 * among the drawn buttons and uses its Index to get back to the definition, so the two numbers
 * must not be mixed up.
 */
#pragma once
// The editor's embedded buttons: the definitions the properties own and the
// per-pass view of each visible one (bounds, state, colours, theme part).
#include <functional>
#include <memory>

#include "Alignment.h"
#include "Bitmap.h"
#include "Colors.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/GeometryTypes.h"
#include "uiCanvas.h"
#include "uiEditStyles.h"

enum TuiEditButtonKind : Byte { bkEllipsis, bkDown, bkGlyph, bkText };

// The view info's own scale of a button's state.
enum TuiEditButtonState : Byte { ebsDisabled, ebsNormal, ebsPressed, ebsHot };
// Theme state ids of push buttons and combo drop-down parts alike.
Integer EditButtonThemeState(TuiEditButtonState State);

// A definition reports changes through Changed and knows nothing of the editor. The glyph is a
// private copy made on demand, so PeekGlyph is the way to test for one without creating it.
class TuiEditButton : public TCollectionItem {
  RTL_CLASS(TuiEditButton, TCollectionItem)

 public:
  explicit TuiEditButton(TCollection* Collection);
  ~TuiEditButton() override;
  void Assign(TPersistent* Source) override;

  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  // The caption without accelerator characters.
  const String& GetShownCaption() const { return FShownCaption; }
  TAlignment GetContentAlignment() const { return FContentAlignment; }
  void SetContentAlignment(TAlignment Value) { SetField(FContentAlignment, Value); }
  bool GetDefault() const { return FDefault; }
  // Keeps at most one default button in a collection by clearing the flag on all of them before
  // setting its own. Passing false just clears this one, which leaves no default.
  void SetDefault(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { SetField(FEnabled, Value); }
  // Created on first read.
  TBitmap* GetGlyph();
  // nullptr while no glyph was read or assigned.
  TBitmap* PeekGlyph() const { return FGlyph.get(); }
  // A copy of Value; nullptr frees the own glyph.
  void SetGlyph(TBitmap* Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { SetField(FHint, Value); }
  TuiEditButtonKind GetKind() const { return FKind; }
  void SetKind(TuiEditButtonKind Value) { SetField(FKind, Value); }
  bool GetLeftAlignment() const { return FLeftAlignment; }
  void SetLeftAlignment(bool Value) { SetField(FLeftAlignment, Value); }
  bool GetStretchable() const { return FStretchable; }
  void SetStretchable(bool Value) { SetField(FStretchable, Value); }
  Integer GetTag() const { return FTag; }
  // Stores the number without calling Changed, so a new tag causes no update.
  void SetTag(Integer Value) { FTag = Value; }
  TColor GetTextColor() const { return FTextColor; }
  void SetTextColor(TColor Value) { SetField(FTextColor, Value); }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { SetField(FVisible, Value); }
  // 0 and below: automatic.
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value);

 private:
  // Compares before storing, so assigning the present value raises no OnChange and no needless
  // layout. Use it for fields that stand alone; SetCaption, SetDefault and SetWidth have further
  // work to do and are written out.
  template <typename T>
  void SetField(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Changed(false);
  }

  String FCaption;
  TAlignment FContentAlignment = taCenter;
  bool FDefault = false;
  bool FEnabled = true;
  std::unique_ptr<TBitmap> FGlyph;
  String FHint;
  TuiEditButtonKind FKind = bkDown;
  bool FLeftAlignment = false;
  bool FStretchable = true;
  Integer FTag = 0;
  TColor FTextColor = clBtnText;
  bool FVisible = true;
  // Derived from FCaption, with "&Open" giving "Open". SetCaption and Assign write both fields
  // together; any new code that writes one has to write the other.
  String FShownCaption;
  Integer FWidth = 0;
};

class TuiEditButtons : public TOwnedCollection {
  RTL_CLASS(TuiEditButtons, TOwnedCollection)

 public:
  // ButtonClass must be TuiEditButton or a descendant, because Add and GetButton cast the items
  // without a check.
  TuiEditButtons(TPersistent* AOwner, const TMetaClass* ButtonClass) : TOwnedCollection(AOwner, ButtonClass) {}
  static const TMetaClass* GetButtonClass() { return TuiEditButton::StaticClass(); }
  TuiEditButton* Add() { return static_cast<TuiEditButton*>(TOwnedCollection::Add()); }
  TuiEditButton* GetButton(Integer Index) const { return static_cast<TuiEditButton*>(GetItem(Index)); }
  TuiEditButton* ButtonAt(Integer Index) const { return GetButton(Index); }
  Integer VisibleCount() const;

  TNotifyEvent OnChange;

 protected:
  // Item is ignored: a change in one button and a change of the whole list reach the owner as the
  // same event.
  void Update(TCollectionItem* Item) override {
    if (OnChange) OnChange(this);
  }
};

class TuiEditButtonViewInfo : public TPersistent {
  RTL_CLASS(TuiEditButtonViewInfo, TPersistent)

 public:
  TuiEditButtonViewInfo() = default;
  void Assign(TPersistent* Source) override;
  // An empty region when nothing visible changed since Old, else Bounds.
  virtual std::unique_ptr<TuiRegion> CreateUpdateRegion(TuiEditButtonViewInfo* Old);
  // Invalidates Bounds moved by Offset when something visible changed.
  virtual bool RepaintIfChanged(HWND Window, TuiEditButtonViewInfo* Old, const TPoint& Offset);
  bool LooksDifferentFrom(const TuiEditButtonViewInfo& Old) const;

  TRect Bounds;
  TColor BackdropColor = clBtnFace;
  String Caption;
  TAlignment ContentAlignment = taCenter;
  bool Default = false;
  bool GradientButtons = false;
  String Hint;
  bool IsInplace = false;
  TuiEditButtonKind Kind = bkDown;
  bool LeftAlignment = false;
  bool LeftEdge = false;
  bool RightEdge = false;
  bool UseTheme = false;
  TuiEditButtonState State = ebsNormal;
  TuiEditButtonStyle Style = btsDefault;
  TColor TextColor = clBtnText;
  bool Transparent = false;
  String ShownCaption;
  bool PartiallyTransparent = false;
  bool IsComboButton = false;
  Integer ThemePart = 0;
  Integer ThemeState = 0;
  // Not owned: a plain pointer that must not outlive the bitmap it refers to.
  TBitmap* Glyph = nullptr;
  bool PaintsBackground = false;
  // Position in the properties' collection, the number DoButtonClick expects. It differs from the
  // position among the view infos once a button is hidden: with definition 0 hidden, definition 1
  // is view 0 but keeps Index 1.
  Integer Index = 0;
  bool Stretchable = true;
  TRect VisibleBounds;
  Integer Width = 0;
};
using TuiEditButtonViewInfoClass = TuiEditButtonViewInfo* (*)();
