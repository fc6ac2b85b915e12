/*
 * Declares an owner-drawn button together with the colour set and the speed-button options that it
 * owns. The button keeps its press, hover and menu state as bits in one byte, and its helpers hold
 * plain pointers back to it. Colours are looked up by slot, and a separate set records which slots
 * were assigned. Setting Down on the button goes through the options object, while reading it
 * tests the button's own flag, so the two classes have to be changed together.
 */
#pragma once
// The look-and-feel button: the platform's button window, owner-drawn
// through the painter, with standard, drop-down and split kinds, a glyph,
// per-state colours, hot tracking and a speed-button mode.
#include <memory>

#include "ActnList.h"
#include "Button.h"
#include "Menus.h"
#include "uiCanvas.h"
#include "uiLookAndFeel.h"
#include "uiWindowUtils.h"
#include "uiButtonGlyph.h"

// Declared ahead of its definition because the draw event and both option classes take pointers to
// the button.
class TuiCustomButton;

enum TuiButtonKind { uibkStandard, uibkDropDown, uibkDropDownButton };
// The values come in pairs of face then text, so uibcHot is 4 and uibcHotText is 5. They index
// FColors directly, so its size of 10 has to match the number of names here.
enum TuiButtonAssignedColor {
  uibcDefault, uibcDefaultText, uibcDisabled, uibcDisabledText, uibcHot, uibcHotText,
  uibcNormal, uibcNormalText, uibcPressed, uibcPressedText
};
using TuiButtonAssignedColors = TSet<TuiButtonAssignedColor>;

using TuiButtonDropDownMenuPopupEvent = std::function<void(TObject* Sender, TPopupMenu*& APopupMenu, bool& AHandled)>;
using TuiButtonGetDrawParamsEvent =
    std::function<void(TuiCustomButton* Sender, TuiButtonState AState, TColor& AColor, TFont* AFont)>;

// The button's own messages, posted to itself.
inline constexpr UINT DropDownMenuMessage = WM_APP + 101;
// Both numbers lie in the WM_APP range, which Windows leaves to applications. They must differ
// from each other and from other WM_APP messages that reach this window.
inline constexpr UINT CloseUpMenuMessage = WM_APP + 102;

// Each slot has a colour in FColors and a membership bit in FAssignedColors. ColorAt returns the
// colour without consulting the set, so ask ColorAssigned when it matters whether the slot was
// assigned.
class TuiButtonColors : public TPersistent {
  RTL_CLASS(TuiButtonColors, TPersistent)

 public:
  // The fill is needed because the array's own initializer leaves zeros, and a zero TColor is
  // black rather than clDefault.
  explicit TuiButtonColors(TuiCustomButton* AButton) : FOwningButton(AButton) { FColors.fill(clDefault); }
  void Assign(TPersistent* Source) override;
  TColor ColorAt(TuiButtonAssignedColor Index) const { return FColors[Index]; }
  void SetColorAt(TuiButtonAssignedColor Index, TColor Value);
  bool ColorAssigned(TuiButtonAssignedColor Index) const { return FAssignedColors.Contains(Index); }
  // Static, so the slot depends on the state and the text flag alone and not on which colours are
  // assigned.
  static TuiButtonAssignedColor ColorIndexForState(TuiButtonState State, bool IsText);
  TColor FaceColorFor(TuiButtonState State) const;
  TColor TextColorFor(TuiButtonState State) const;
  TuiButtonAssignedColors GetAssignedColors() const { return FAssignedColors; }
  void SetAssignedColors(TuiButtonAssignedColors Value);

 private:
  // A back pointer only: the button owns this object, not the other way round.
  TuiCustomButton* FOwningButton;
  TuiButtonAssignedColors FAssignedColors;
  std::array<TColor, 10> FColors{};
};

// There is no field for Down in this class. The button holds it as bfDown, and
// TuiCustomButton::SetDown hands the request to SetDown here instead of touching the flag itself.
class TuiSpeedButtonOptions : public TPersistent {
  RTL_CLASS(TuiSpeedButtonOptions, TPersistent)

 public:
  explicit TuiSpeedButtonOptions(TuiCustomButton* AButton);
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override;

  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool GetCanBeFocused() const { return FCanBeFocused; }
  void SetCanBeFocused(bool Value);
  Integer GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetDown() const;
  void SetDown(bool Value);

  // A counter rather than a bool, so that syncs can nest. Every BeginGroupSync needs its
  // EndGroupSync: after two begins and one end the count is still 1.
  void BeginGroupSync() { ++FLockCount; }
  void EndGroupSync() { --FLockCount; }
  void ApplyGroupChange(TuiSpeedButtonOptions* Source);
  // The same condition as TuiCustomButton::InSpeedMode, with a null test on the owner first. Group
  // 3 with focus allowed gives true, and so does group 0 with focus denied.
  bool AffectsButton() const { return FOwningButton != nullptr && (FGroupIndex != 0 || !FCanBeFocused); }
  void NotifyGroup();

 private:
  bool FAllowAllUp = false;
  // Together with group index 0 this default keeps a new button out of speed mode.
  bool FCanBeFocused = true;
  Integer FGroupIndex = 0;
  bool FFlat = false;
  Integer FLockCount = 0;
  TuiCustomButton* FOwningButton;
  bool FTransparent = false;
};

// The button is its own glyph owner: through TuiButtonGlyphOwner the glyph can ask it for the
// caption and the paint style without knowing the full button class.
class TuiCustomButton : public TButton, public TuiButtonGlyphOwner {
  // SetFlag is private and the public SetDown only forwards to the options, so the options need
  // this access to reach the state flags.
  friend class TuiSpeedButtonOptions;

 public:
  explicit TuiCustomButton(TComponent* AOwner);
  ~TuiCustomButton() override;

  // State flags.
  enum : Byte { bfDown = 1, bfHot = 2, bfPressedOnBody = 4, bfPressedOnArrow = 8, bfMenuShowing = 16, bfAccelClick = 32 };
  // Flag may combine several bits, and one match is enough. With only bfHot set, HasFlag(bfDown |
  // bfHot) computes 2 & 3 = 2 and answers true.
  bool HasFlag(Byte Flag) const { return (FStateFlags & Flag) != 0; }

  String GetGlyphCaption() override { return GetCaption(); }
  TuiButtonPaintStyle GetPaintStyle() override { return FPaintStyle; }
  void SetPaintStyle(TuiButtonPaintStyle Value);

  virtual bool FireDropDownMenuPopup(TPopupMenu*& Menu);
  virtual const TuiCustomLookAndFeelPainter* GetButtonPainter();
  virtual bool PaintsNatively() { return false; }
  // The handler is tested first because calling an empty std::function throws. An override that
  // still wants the event must call this version.
  virtual void FireMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
  }
  virtual void FireMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
  }
  virtual void CalculateOptimalSize(TSize& Size);
  virtual void MouseEnter();
  virtual void MouseLeave();

  TuiButtonState ResolveButtonState();
  TRect CalculateContentRect(TuiButtonState State);
  TRect GetDropDownPartRect();
  void RenderButton();
  // The face and text colour for State; the canvas font takes the colour.
  TColor PrepareDrawColors(TuiButtonState State);

  // This getter and the ones for the options, look and feel, glyph and canvas lend a pointer. The
  // unique_ptr members keep ownership, so callers must not delete the result.
  TuiButtonColors* GetColors() const { return FColors.get(); }
  TuiSpeedButtonOptions* GetSpeedButtonOptions() const { return FSpeedButtonOptions.get(); }
  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  TuiButtonGlyph* GetButtonGlyph() const { return FButtonGlyph.get(); }
  TuiCanvas* GetDrawCanvas() const { return FDrawCanvas.get(); }
  TuiButtonKind GetKind() const { return FKind; }
  void SetKind(TuiButtonKind Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  Integer GetMargin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer GetSpacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  TPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* Value);
  TPopupAlignment GetPopupAlignment() const { return FPopupAlignment; }
  void SetPopupAlignment(TPopupAlignment Value) { FPopupAlignment = Value; }
  bool GetDown() const { return HasFlag(bfDown); }
  void SetDown(bool Value) { FSpeedButtonOptions->SetDown(Value); }
  bool GetActsAsDefault() const { return FActsAsDefault; }
  bool GetShowsPressed() const { return FShowsPressed; }
  bool GetShowsFocusOrDefault() const { return FShowsFocusOrDefault; }
  bool CanFocus() override;
  // A component that is neither a popup menu nor shows one is taken as none.
  void SetPopupMenu(TComponent* Value) override;
  virtual bool PopupContextMenu(TComponent* Menu, Integer X, Integer Y);
  void Click() override;
  void DblClick() override;
  void SetButtonStyle(bool ADefault);
  void RequestDropDown();
  // Where the drop-down menu opens (screen coordinates) for a button at
  // ButtonScreen: below it, or above when the work area has no room.
  static TPoint DropDownMenuPoint(const TRect& ButtonScreen, Integer MenuHeight, const TRect& WorkArea,
                                  TPopupAlignment Alignment);
  static TPopupAlignment ChooseMenuAlignment(const TPoint& P, const TRect& WorkArea, TPopupAlignment Alignment);
  // The linked action gives caption, enabled state, hint, Down (its Checked)
  // and the glyph's image from its list's images; nullptr unlinks.
  TAction* GetAction() const { return FActionLink->GetAction(); }
  void SetAction(TAction* Value);
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  // The glyph takes the action's images; no-op without an action.
  void SyncActionImages();
  // False only for a button that can take focus and has group index 0. Group 2 makes it true even
  // if focus is allowed.
  bool InSpeedMode() const {
    return !(FSpeedButtonOptions->GetCanBeFocused() && FSpeedButtonOptions->GetGroupIndex() == 0);
  }

  TuiButtonDropDownMenuPopupEvent OnDropDownMenuPopup;
  TuiButtonGetDrawParamsEvent OnGetDrawParams;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

 protected:
  void WndProc(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandle() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void PaintBackdrop(const TRect& R, TuiButtonState State, TColor Color);
  void DoContextPopup(TPoint MousePos, bool& Handled) override;

 private:
  // Lets mouse tracking call the button through an interface without making the button itself
  // reference counted.
  class TTrackingCaller : public IuiMouseTrackingCaller {
   public:
    explicit TTrackingCaller(TuiCustomButton* Owner) : FOwner(Owner) {}
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
      return InterfaceQuery<IuiMouseTrackingCaller>(this, IID, Obj);
    }
    // No counting takes place, here or in _Release, so releasing a reference does not delete the
    // object. It lives exactly as long as the button that contains it, and a holder must drop the
    // interface before then.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    // Calls the button's virtual MouseLeave, so descendants' overrides also run when tracking
    // reports the leave.
    void MouseLeave() override { FOwner->MouseLeave(); }

   private:
    TuiCustomButton* FOwner;
  };
  // Changes just the bits in Flag. With bfDown and bfHot set, clearing bfHot computes 3 & ~2 = 1,
  // which leaves bfDown alone.
  void SetFlag(Byte Flag, bool Value) { FStateFlags = Value ? (FStateFlags | Flag) : (FStateFlags & ~Flag); }
  void NoteMouseDownPart(const TPoint& P);
  void DropDownIfOnArrow(const TPoint& P);
  void HandleDrawItem(const DRAWITEMSTRUCT& Item);
  void ShowDropDownMenu();
  void CloseUpMenu();
  bool TracksHotState();

  Byte FStateFlags = 0;
  std::unique_ptr<TControlCanvas> FControlCanvas;
  std::unique_ptr<TuiCanvas> FDrawCanvas;
  std::unique_ptr<TuiButtonColors> FColors;
  // Not owned, unlike the unique_ptr members around it.
  TPopupMenu* FDropDownMenu = nullptr;
  bool FActsAsDefault = false;
  TuiButtonKind FKind = uibkStandard;
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  bool FSuppressDropDown = false;
  // The last press went down on the drop-down part only; the platform may
  // report the click after the release has cleared the state flags.
  bool FArrowPress = false;
  bool FShowsFocusOrDefault = false;
  bool FShowsPressed = false;
  TuiButtonPaintStyle FPaintStyle = bpsDefault;
  TPopupAlignment FPopupAlignment = paLeft;
  std::unique_ptr<TuiSpeedButtonOptions> FSpeedButtonOptions;
  std::unique_ptr<TuiButtonGlyph> FButtonGlyph;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
  // Receives this while the button is still being built. The constructor only stores the pointer
  // and must not call through it.
  TTrackingCaller FTrackingCaller{this};
  std::unique_ptr<TActionClientLink> FActionLink;
};

// Adds no behaviour; it inherits the constructors and gives the custom class a concrete name to
// use.
class TuiButton : public TuiCustomButton {
 public:
  using TuiCustomButton::TuiCustomButton;
};
