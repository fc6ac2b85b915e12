#pragma once
// Popup menus and their items, shown with the system's popup menu.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"

class TBitmap;
class TCustomImageList;

// A key with its modifiers: the virtual key in the low byte.
using TShortCut = Word;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
TShortCut ShortCut(Word Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift);
// The menu text of a shortcut, e.g. "Ctrl+O"; empty for none or a key
// without a name.
String ShortCutToText(TShortCut ShortCut);
// The shortcut a menu text names ("Ctrl+O", modifiers without case); 0 when
// the text names no key.
TShortCut TextToShortCut(const String& Text);

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };

using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, Integer& Width, Integer& Height)>;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  String Caption;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool Default = false;
  bool RadioItem = false;
  TMenuBreak Break = mbNone;
  TShortCut ShortCut = 0;
  Integer ImageIndex = -1;
  String Hint;
  Integer HelpContext = 0;
  TNotifyEvent OnClick;
  TMenuMeasureItemEvent OnMeasureItem;

  // Owned bitmap drawn beside the caption; created on first use.
  TBitmap* GetBitmap();
  bool HasBitmap() const;

  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TMenuItem* GetItem(Integer Index) const { return FItems.at(Index); }
  TMenuItem* GetParent() const { return FParent; }
  // Takes ownership of Item.
  void Add(TMenuItem* Item);
  void Insert(Integer Index, TMenuItem* Item);
  // Gives Item back to the caller.
  void Remove(TMenuItem* Item);
  void Delete(Integer Index);
  void Clear();
  Integer IndexOf(TMenuItem* Item) const;
  bool IsLine() const { return Caption == "-"; }
  // The system command identifier while the menu shows.
  UINT GetCommand() const { return FCommand; }

  virtual void Click();
  // The item's size when drawn on ACanvas: the measuring handler's answer,
  // else the caption's extent plus room for the check mark and image.
  virtual void MeasureItem(TCanvas* ACanvas, Integer& Width, Integer& Height);
  // The item with the shortcut among this item's subtree.
  TMenuItem* FindShortCut(TShortCut Value);
  TMenuItem* FindCommand(UINT Command);

 private:
  friend class TPopupMenu;
  friend class TMainMenu;
  void AppendTo(HMENU Menu, UINT& NextCommand);
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<TBitmap> FBitmap;
  UINT FCommand = 0;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  TMenuItem* GetItems() const { return FItems; }
  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value) { FImages = Value; }
  bool GetOwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value) { FOwnerDraw = Value; }
  TPopupAlignment Alignment = paLeft;
  // The system menu, made on first use and rebuilt for every popup.
  HMENU GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Shows the menu at a screen point and runs the chosen item's Click.
  virtual void Popup(Integer X, Integer Y);
  // A key message (WM_KEYDOWN / WM_SYSKEYDOWN) that one of the items has as
  // its shortcut runs that item; true when it did.
  bool IsShortCut(const TMessage& Message);

  TNotifyEvent OnPopup;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Rebuild();
  TMenuItem* FItems;
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
  TCustomImageList* FImages = nullptr;
  bool FOwnerDraw = false;
  HMENU FHandle = nullptr;
};
