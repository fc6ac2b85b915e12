#pragma once
// Keyboard navigation of the bars: Alt or F10 selects the first object of
// the form's bars, arrows and Tab move between objects, and key tips (when
// the root object has someone to show them) run commands by their letters.
// One controller per process; the keyboard hook feeds it.
#include <functional>
#include <memory>

#include "gxBarAccessibilityBase.h"

class TCustomgxBarControl;
class TuiTimer;

class TgxBarNavigationController : public TObject, public IgxBarNavigator {
 public:
  TgxBarNavigationController();
  ~TgxBarNavigationController() override;

  void BeginKeyTipDelay(TgxBarAccessibilityHelper* Root);
  void EndKeyTipDelay(bool Show);
  void EnterNavigation(TgxBarAccessibilityHelper* Root);
  // A key down; S and P default to the selected object and its parent.
  void ProcessKey(Word Key, TShiftState Shift, TgxBarAccessibilityHelper* S = nullptr,
                  TgxBarAccessibilityHelper* P = nullptr);
  // Whether the hook gives the key to the controller instead of the focus.
  bool ClaimsKey(Word Key, TShiftState Shift);
  bool IsKeyTipDelayRunning() const { return static_cast<bool>(FWaitingRoot); }
  bool HasKeyTipContainer() const { return static_cast<bool>(FActiveContainer); }
  static bool IsMoveKey(Word Key, TShiftState Shift);
  bool IsNavigatedBarControl(TCustomgxBarControl* Control);
  TCustomgxBarControl* GetNavigatedBarControl();
  TgxBarAccessibilityHelper* GetSelectedObject() override;
  TgxBarAccessibilityHelper* GetSelectedParent();
  void LeaveKeyboardMode() override;
  void ObjectDestroyed(TgxBarAccessibilityHelper* Object) override;
  void ClearNavigationFlag() { FNavigationMode = false; }
  void ShowKeyTips(TgxBarAccessibilityHelper* Container, const String& Text) override;
  void HideKeyTips();
  void ChangeSelection(bool ByTab, TgxBarAccessibilityHelper* New, TgxBarAccessibilityHelper* Old = nullptr) override;

  bool GetNavigationMode() const { return FNavigationMode; }
  TgxBarAccessibilityHelper* GetActiveContainer() const override { return FActiveContainer.Get(); }
  const String& GetTypedText() const { return FTypedText; }
  const TgxBarKeyTipList& GetKeyTipData() const { return FKeyTipData; }
  // The stored selection (objects set it through TakeSelection).
  void SetStoredSelection(TgxBarAccessibilityHelper* Object, TgxBarAccessibilityHelper* Parent) override;
  // The 500 ms wait elapsed (the timer calls it; tests too).
  void KeyTipDelayElapsed();

 private:
  // The match of a key against the key tips: handled, found and the
  // command of a complete enabled tip.
  bool MatchKeyTip(Word Key, TShiftState Shift, bool& Found, std::function<void()>& Command);
  // A key tip character: runs or narrows; false when it found nothing.
  bool TypeKeyTipChar(Word Key, TShiftState Shift, bool& Handled);
  void ShowMatchingKeyTips();
  void HideKeyTipWindows();
  void StopWaiting();
  void Unselect(TgxBarAccessibilityHelper* Target);

  bool FHandlingKey = false;
  TgxBarHelperRef FActiveContainer;
  IgxBarKeyTipWindowsManager* FKeyTipManager = nullptr;
  TgxBarKeyTipList FKeyTipData;
  String FTypedText;
  TgxBarHelperRef FWaitingRoot;
  std::unique_ptr<TuiTimer> FWaitingTimer;
  bool FNavigationMode = false;
  TgxBarHelperRef FSelectedObject;
  TgxBarHelperRef FSelectedParent;
};

// The process's controller; nil before the unit starts and after it ends.
TgxBarNavigationController* NavigationController();
// The unit's start-up and shut-down create and free it.
void CreateNavigationController();
void FreeNavigationController();

// The keyboard hook's pending-menu-key flag: Alt (or F10) went down alone.
bool GetPendingMenuKey();
void SetPendingMenuKey(bool Value);

// ---- what the keyboard hook calls
// Alt or F10 down on the manager's form: true when it counts as a menu key
// press (then the flag is set and key tips of the root start waiting).
bool NavigationMenuKeyDown(TgxBarManager* Manager, TgxBarAccessibilityHelper* Root, Word Key, TShiftState Shift);
// Alt or F10 up: true when it entered navigation (the key is eaten).
bool NavigationMenuKeyUp(TgxBarManager* Manager, TgxBarAccessibilityHelper* Root, Word Key, TShiftState Shift);
// Whether the manager takes Key as a menu key press (Alt without Ctrl; F10
// alone with UseF10ForMenu).
bool IsMenuKeyPress(TgxBarManager* Manager, Word Key, TShiftState Shift);
