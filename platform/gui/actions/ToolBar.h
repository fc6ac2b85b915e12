#pragma once
// A tool bar over the system's common tool bar: buttons with captions and
// images of an image list, check and drop-down styles, separators, wrapping
// onto further rows, and a custom-draw event that paints the background
// before the bar draws its buttons.
#include <functional>
#include <memory>
#include <vector>

#include "ActnList.h"
#include "Controls.h"
#include "ImageList.h"

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// One button of a bar; a component of its form, shown by the bar it is placed on.
class TToolButton : public TComponent {
 public:
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;

  TToolBar* GetToolBar() const { return FToolBar; }
  // Appends the button to Bar (nullptr takes it off).
  void SetToolBar(TToolBar* Bar);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TToolButtonStyle GetStyle() const { return FStyle; }
  // A new style makes the bar measure the button again.
  void SetStyle(TToolButtonStyle Value);
  bool GetDown() const;
  void SetDown(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The button's place on its bar (client coordinates); empty when not shown.
  TRect GetBoundsRect() const;
  Integer GetWidth() const { return GetBoundsRect().Width(); }
  Integer GetCommand() const { return FCommand; }
  void Click();
  // The button shows the action (caption, hint, enabled state, image) and
  // runs it when clicked.
  TAction* GetAction() const { return FAction; }
  void SetAction(TAction* Value);

  TNotifyEvent OnClick;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TToolBar;
  TAction* FAction = nullptr;
  TToolBar* FToolBar = nullptr;
  String FCaption;
  String FHint;
  Integer FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
  bool FDown = false;
  bool FEnabled = true;
  Integer FCommand = 0;
};

using TToolBarCustomDrawEvent = std::function<void(TToolBar* Sender, const TRect& ARect, bool& DefaultDraw)>;

class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  Integer GetButtonCount() const { return static_cast<Integer>(FButtons.size()); }
  TToolButton* GetButton(Integer Index) const { return FButtons.at(Index); }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  bool GetShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  // Buttons that don't fit flow onto further rows; the bar grows to hold
  // them (never below the height it was given) and shrinks back.
  bool GetWrapable() const { return FWrapable; }
  void SetWrapable(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  // Captions beside the images instead of below them.
  bool GetList() const { return FList; }
  void SetList(bool Value);
  // The widest a button may be (its caption ends in an ellipsis); 0: as
  // wide as its caption and image need.
  Integer GetButtonMaxWidth() const { return FButtonMaxWidth; }
  void SetButtonMaxWidth(Integer Value);
  // Rows the buttons take now.
  Integer GetRowCount();
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  TToolBarCustomDrawEvent OnCustomDraw;

  // The button under the point (client coordinates), nullptr when none.
  TToolButton* ButtonAt(const TPoint& P);
  // A button's hint over the button, the bar's elsewhere; Part gets the
  // rectangle (client coordinates) where that hint holds.
  String GetHintAt(const TPoint& ClientPos, TRect& Part);

  void WndProc(TMessage& Message) override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

 protected:
  void Resize() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TToolButton;
  void AddButton(TToolButton* Button);
  void RemoveButton(TToolButton* Button);
  // Puts every button into the window again, so each is measured anew.
  void RebuildButtons();
  void UpdateButtonState(TToolButton* Button);
  void UpdateButtonText(TToolButton* Button);
  void CNNotify(TMessage& Message);
  // Puts the buttons into the window, with a row break after those marked.
  void AddButtons(const std::vector<bool>& WrapAfter);
  void FitHeightToRows();

  std::vector<TToolButton*> FButtons;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FShowCaptions = false;
  bool FWrapable = true;
  bool FFlat = true;
  bool FList = false;
  Integer FNextCommand = 1;
  Integer FButtonMaxWidth = 0;
  Integer FGivenHeight = -1;  // the height the program gave; -1 until it gives one
  Integer FFittedWidth = -1;
  bool FFitting = false;
};
