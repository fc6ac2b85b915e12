/*
 * Turns menu keys, arrows, Tab and typed letters into selection moves between accessibility
 * helpers and into key tip commands. A menu key going down sets the pending flag and may start a
 * wait on the root helper; releasing it selects the root's default object, and key tips show at
 * the release or when the wait runs out first. ClaimsKey answers in advance whether a key belongs
 * here, and ProcessKey then acts on it, trying key tips before it moves the selection. The
 * selection is read from the top active bar where possible, with the stored pair as fallback.
 */
#include "gxBarNavigation.h"

#include "gxBarControl.h"
#include "gxBarInput.h"
#include "gxBarItemControl.h"
#include "gxBarManager.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiPopupWindows.h"

namespace {

TgxBarNavigationController* gController = nullptr;
// Kept outside the controller because the menu-key functions below also work while no controller
// exists.
bool gPendingMenuKey = false;

constexpr Cardinal kKeyTipWait = 500;

// The manager an object names, nil when its class names none.
TgxBarManager* ManagerOf(TgxBarAccessibilityHelper* Object) {
  if (Object == nullptr) return nullptr;
  try {
    // A helper without a manager reports that by throwing, so the callers get nil and need a
    // single test.
    return Object->GetOwningManager();
  } catch (const EgxException&) {
    return nullptr;
  }
}

// The character a key types, upper case; 0 for none.
char KeyChar(Word Key) {
  // The top bit of the result marks a dead key; masking it off lets such a key still yield its
  // character.
  const UINT c = MapVirtualKeyA(Key, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
  // Control characters and the space give 0, which MatchKeyTip takes as no key tip character, so
  // Tab or Enter stay free for navigation.
  if (c <= 32 || c > 255) return 0;
  return static_cast<char>(AnsiUpperCase(String(1, static_cast<char>(c)))[0]);
}

// An empty prefix fits every text. A text shorter than the prefix does not fit: "F" against "FA"
// compares unequal.
bool StartsWith(const String& Text, const String& Prefix) { return Text.compare(0, Prefix.size(), Prefix) == 0; }

}  // namespace

TgxBarNavigationController* NavigationController() { return gController; }

void CreateNavigationController() {
  if (gController == nullptr) gController = new TgxBarNavigationController();
}

void FreeNavigationController() {
  TgxBarNavigationController* c = gController;
  // Cleared before the delete, so code reached from the destructor finds no controller instead of
  // a half-destroyed one.
  gController = nullptr;
  delete c;
}

bool GetPendingMenuKey() { return gPendingMenuKey; }
void SetPendingMenuKey(bool Value) { gPendingMenuKey = Value; }

// ---------------------------------------------------------------- controller

TgxBarNavigationController::TgxBarNavigationController() = default;

TgxBarNavigationController::~TgxBarNavigationController() {
  FKeyTipData.clear();
  StopWaiting();
}

// FWaitingRoot, not the timer, marks a running wait; the timer may already be gone while the root
// is still set.
void TgxBarNavigationController::StopWaiting() {
  FWaitingTimer.reset();
  FWaitingRoot = nullptr;
}

// A held menu key can repeat its key down, so a second call for the same root leaves the running
// timer alone. A different root during a wait throws, as does nil, and nothing starts while a
// container already shows its key tips.
void TgxBarNavigationController::BeginKeyTipDelay(TgxBarAccessibilityHelper* Root) {
  if (Root == nullptr) throw EgxException(String());
  if (FWaitingRoot && FWaitingRoot.Get() != Root) throw EgxException(String());
  if (FActiveContainer || FWaitingRoot) return;
  FWaitingRoot = Root;
  FWaitingTimer = std::make_unique<TuiTimer>(nullptr);
  FWaitingTimer->SetInterval(kKeyTipWait);
  FWaitingTimer->SetOnTimer([this](TObject*) { KeyTipDelayElapsed(); });
}

// With the flag cleared meanwhile, the timer goes but the waiting root stays, so letters can still
// be matched against its key tips.
void TgxBarNavigationController::KeyTipDelayElapsed() {
  if (gPendingMenuKey)
    EndKeyTipDelay(true);
  else
    FWaitingTimer.reset();
}

void TgxBarNavigationController::EndKeyTipDelay(bool Show) {
  gPendingMenuKey = false;
  if (!FWaitingRoot) return;
  // StopWaiting clears the member, so the root is copied first; the wait has to be over before its
  // key tips show.
  TgxBarHelperRef root = FWaitingRoot;
  StopWaiting();
  if (Show) ShowKeyTips(root.Get(), String());
}

void TgxBarNavigationController::EnterNavigation(TgxBarAccessibilityHelper* Root) {
  if (Root == nullptr) return;
  TgxBarHelperRef object = Root->GetDefaultObject();
  if (!object) return;
  // Set before the selection moves, so code run by TakeSelection already sees the mode. A root
  // without a default object leaves the mode as it was.
  FNavigationMode = true;
  ChangeSelection(false, object.Get());
}

bool TgxBarNavigationController::IsMoveKey(Word Key, TShiftState Shift) {
  // The four arrow codes are consecutive (left, up, right, down), so one range test covers them.
  // Ctrl+Tab is left out.
  return (Key >= VK_LEFT && Key <= VK_DOWN) || (Key == VK_TAB && !Shift.Contains(ssCtrl));
}

TCustomgxBarControl* TgxBarNavigationController::GetNavigatedBarControl() {
  TCustomgxBarControl* bar = TopActiveBarControl();
  // An unsuitable top bar counts as no bar at all; the bars below it are not tried.
  if (bar == nullptr || !bar->HandleAllocated() || !bar->IsWindowEnabledNow() || bar->IsCustomizing()) return nullptr;
  return bar;
}

bool TgxBarNavigationController::IsNavigatedBarControl(TCustomgxBarControl* Control) {
  return FNavigationMode && Control != nullptr && Control == GetNavigatedBarControl();
}

// The live selection of the bar wins over the stored object. A bar with nothing selected still
// supplies the parent in GetSelectedParent, so object and parent can come from different sources.
TgxBarAccessibilityHelper* TgxBarNavigationController::GetSelectedObject() {
  if (TCustomgxBarControl* bar = GetNavigatedBarControl())
    if (TgxBarItemControl* control = bar->GetSelectedControl()) return QueryAccessibilityHelper(control);
  return FSelectedObject.Get();
}

TgxBarAccessibilityHelper* TgxBarNavigationController::GetSelectedParent() {
  if (TCustomgxBarControl* bar = GetNavigatedBarControl()) return QueryAccessibilityHelper(bar);
  return FSelectedParent.Get();
}

void TgxBarNavigationController::SetStoredSelection(TgxBarAccessibilityHelper* Object,
                                                    TgxBarAccessibilityHelper* Parent) {
  FSelectedObject = Object;
  FSelectedParent = Parent;
}

void TgxBarNavigationController::ChangeSelection(bool ByTab, TgxBarAccessibilityHelper* New,
                                                 TgxBarAccessibilityHelper* Old) {
  if (New == nullptr) return;
  TgxBarHelperRef next(New);
  TgxBarHelperRef old(Old != nullptr ? Old : GetSelectedObject());
  if (next.Get() == old.Get()) return;
  TgxBarManager* manager = ManagerOf(next.Get());
  // The lock covers the gap in which the old object has let go and the new one has not yet taken
  // over. It applies just when both belong to one manager, and the scope exit lowers it even if a
  // call throws.
  const bool lock = manager != nullptr && old && ManagerOf(old.Get()) == manager;
  if (lock) ++manager->GetInputState().FocusedItemChangeLock;
  TScopeExit unlock([&] {
    if (lock) --manager->GetInputState().FocusedItemChangeLock;
  });
  // The old object is told its successor; Unselect passes nil here instead, meaning that nothing
  // follows.
  if (old) old->ReleaseSelection(next.Get());
  next->TakeSelection(ByTab);
}

void TgxBarNavigationController::Unselect(TgxBarAccessibilityHelper* Target) {
  FNavigationMode = false;
  if (Target != nullptr) {
    TgxBarHelperRef keep(Target);
    Target->ReleaseSelection(nullptr);
  }
}

void TgxBarNavigationController::HideKeyTipWindows() {
  if (FKeyTipManager != nullptr)
    for (auto& data : FKeyTipData) data->CloseKeyTipWindow(FKeyTipManager);
}

void TgxBarNavigationController::ShowMatchingKeyTips() {
  if (FKeyTipManager == nullptr) return;
  for (auto& data : FKeyTipData) {
    if (!data->GetInfo().Visible) continue;
    // With "F" typed, a tip "FA" stays open and "H" closes. Empty typed text opens every visible
    // tip.
    if (!FTypedText.empty() && !StartsWith(AnsiUpperCase(data->GetInfo().KeyTip), FTypedText))
      data->CloseKeyTipWindow(FKeyTipManager);
    else
      data->OpenKeyTipWindow(FKeyTipManager);
  }
  FKeyTipManager->EndSet();
}

void TgxBarNavigationController::ShowKeyTips(TgxBarAccessibilityHelper* Container, const String& Text) {
  if (Container != FActiveContainer.Get()) {
    // Closing needs both the old entries and the old window manager, so it comes before the lines
    // that drop them.
    HideKeyTipWindows();
    FKeyTipData.clear();
    FKeyTipManager = nullptr;
    FActiveContainer = Container;
    FTypedText.clear();
    // A nil container ends here with all key tip state empty, which is how HideKeyTips and
    // ObjectDestroyed clear it.
    if (Container == nullptr) return;
    FTypedText = AnsiUpperCase(Text);
    IgxBarKeyTipWindowsManager* manager = nullptr;
    Container->GetKeyTipWindowsManager(manager);
    FKeyTipManager = manager;
    // The entries are filled even when the container gave no window manager: no windows open then,
    // but typed letters still match.
    Container->FillKeyTipsData(FKeyTipData);
    ShowMatchingKeyTips();
    return;
  }
  // For the same container just the typed text can change, and the windows are narrowed or
  // reopened from the existing entries.
  if (Container != nullptr && !SameText(Text, FTypedText)) {
    FTypedText = AnsiUpperCase(Text);
    ShowMatchingKeyTips();
  }
}

void TgxBarNavigationController::HideKeyTips() {
  EndKeyTipDelay(false);
  ShowKeyTips(nullptr, String());
}

// A lookup that changes no controller state, so ClaimsKey can ask it before ProcessKey acts. The
// result says whether the key is a key tip key at all, Found whether a tip begins with the text so
// far.
bool TgxBarNavigationController::MatchKeyTip(Word Key, TShiftState Shift, bool& Found,
                                             std::function<void()>& Command) {
  Found = false;
  Command = nullptr;
  if (Key == VK_ESCAPE && FActiveContainer) return true;
  const char c = KeyChar(Key);
  if (c == 0 || Shift.Contains(ssAlt)) return false;
  const String text = (FActiveContainer ? FTypedText : String()) + c;
  TgxBarKeyTipList waitingList;
  const TgxBarKeyTipList* list = &FKeyTipData;
  if (!FActiveContainer && FWaitingRoot) {
    // FKeyTipData is filled once a container shows its tips, so during the wait the root's entries
    // go into a temporary list.
    FWaitingRoot->FillKeyTipsData(waitingList);
    list = &waitingList;
  }
  for (const auto& data : *list) {
    const String tip = AnsiUpperCase(data->GetInfo().KeyTip);
    if (!StartsWith(tip, text)) continue;
    Found = true;
    // The first tip with a fitting start decides. Typing F with "F" listed first gives its
    // command; with "FA" first, the key is found without a command and narrows. A disabled exact
    // match is also found without a command.
    if (tip == text && data->GetInfo().Enabled) Command = data->GetInfo().OnExecute;
    break;
  }
  return true;
}

bool TgxBarNavigationController::TypeKeyTipChar(Word Key, TShiftState Shift, bool& Handled) {
  bool found = false;
  std::function<void()> command;
  Handled = MatchKeyTip(Key, Shift, found, command);
  if (!Handled || Key == VK_ESCAPE) return found;
  if (command) {
    // The wait ends before the command runs, so the command does not find it still pending.
    StopWaiting();
    command();
    return true;
  }
  if (found) {
    // Taken before StopWaiting, which would clear the root that is to become the active container.
    TgxBarHelperRef container = FActiveContainer ? FActiveContainer : FWaitingRoot;
    const String text = (FActiveContainer ? FTypedText : String()) + static_cast<char>(Key);
    if (!FActiveContainer) StopWaiting();
    ShowKeyTips(container.Get(), text);
    return true;
  }
  if (FHandlingKey) SystemBeep(0);
  return false;
}

void TgxBarNavigationController::ProcessKey(Word Key, TShiftState Shift, TgxBarAccessibilityHelper* S,
                                            TgxBarAccessibilityHelper* P) {
  FHandlingKey = true;
  TScopeExit handled([this] { FHandlingKey = false; });
  bool keyTipKey = false;
  if (FWaitingRoot) {
    // Typing during the wait uses up the menu key: releasing Alt afterwards no longer enters
    // navigation.
    gPendingMenuKey = false;
    // A character that finds nothing only beeps; the wait goes on.
    if (TypeKeyTipChar(Key, Shift, keyTipKey)) StopWaiting();
    if (keyTipKey) return;
  } else if (FActiveContainer && Key != VK_ESCAPE) {
    TypeKeyTipChar(Key, Shift, keyTipKey);
    if (keyTipKey) return;
    // A key that is no key tip character, such as an arrow, closes the tips and then goes on as a
    // navigation key.
    HideKeyTips();
  }
  TgxBarHelperRef selected(S != nullptr ? S : GetSelectedObject());
  TgxBarHelperRef parent(P != nullptr ? P : GetSelectedParent());
  TgxBarHelperRef target = selected ? selected : parent;
  if (Key == VK_ESCAPE && FActiveContainer) {
    EscapeFromKeyTips();
    return;
  }
  if (Key == VK_MENU || Key == VK_ESCAPE || Key == VK_F10) {
    Word key = Key;
    // Escape is offered to the target first, for example to close something of its own; Alt and
    // F10 leave at once.
    if (Key == VK_ESCAPE && target && target->TryNavigationKey(key)) return;
    Unselect(target.Get());
    return;
  }
  Word key = Key;
  if (target && target->TryNavigationKey(key)) return;
  TgxBarAccessibilityHelper* next = nullptr;
  if (!selected) {
    // With nothing selected, the search starts at -1, before the first child, and ignores Shift.
    if (parent) next = parent->FindNextSelectable(-1, TShiftState{});
  } else if (key == VK_TAB) {
    next = selected->GetNextTabObject(Shift);
  } else {
    Integer direction;
    switch (key) {
      case VK_LEFT: direction = 0; break;
      case VK_UP: direction = 1; break;
      case VK_RIGHT: direction = 2; break;
      case VK_DOWN: direction = 3; break;
      // Directions follow the arrow codes: 0 left, 1 up, 2 right, 3 down. Any other key steps
      // right, or left with Shift.
      default: direction = Shift.Contains(ssShift) ? 0 : 2; break;
    }
    next = selected->GetNextObject(direction);
  }
  ChangeSelection(key == VK_TAB, next);
}

bool TgxBarNavigationController::ClaimsKey(Word Key, TShiftState Shift) {
  TgxBarAccessibilityHelper* selected = GetSelectedObject();
  TgxBarAccessibilityHelper* parent = GetSelectedParent();
  bool concerns = IsMoveKey(Key, Shift);
  // Alt and F10 count here just while no bar is being navigated; otherwise the selected object or
  // its parent is asked below.
  if (!concerns && GetNavigatedBarControl() == nullptr) {
    if (Key == VK_MENU) concerns = true;
    if (Key == VK_F10) {
      TgxBarManager* manager = ManagerOf(parent);
      concerns = manager != nullptr && manager->UseF10ForMenu;
    }
  }
  if (!concerns) {
    TgxBarAccessibilityHelper* asked = selected != nullptr ? selected : parent;
    concerns = asked != nullptr && asked->TreatsAsNavigationKey(Key);
  }
  // Concerning the bars is not enough, the parent must want the key too. Failing that, key tips
  // may still claim it, and they take any plain character, even one that matches nothing.
  if (concerns && parent != nullptr && parent->WantsNavigationKey(Key)) return true;
  if (FWaitingRoot || FActiveContainer) {
    bool found = false;
    std::function<void()> command;
    return MatchKeyTip(Key, Shift, found, command);
  }
  return false;
}

void TgxBarNavigationController::LeaveKeyboardMode() {
  gPendingMenuKey = false;
  FNavigationMode = false;
  // The hint is hidden while the selection still leads to its manager; after the releases below it
  // might not.
  if (TgxBarAccessibilityHelper* selected = GetSelectedObject())
    if (TgxBarManager* manager = ManagerOf(selected))
      manager->GetInputServices().HideHint();
  if (FSelectedObject) {
    TgxBarHelperRef stored = FSelectedObject;
    stored->ReleaseSelection(nullptr);
  }
  // Asked again because a bar's live selection can differ from the stored object just released.
  if (TgxBarAccessibilityHelper* selected = GetSelectedObject()) {
    TgxBarHelperRef keep(selected);
    selected->ReleaseSelection(nullptr);
  }
  HideKeyTips();
}

void TgxBarNavigationController::ObjectDestroyed(TgxBarAccessibilityHelper* Object) {
  if (Object == nullptr) return;
  if (FSelectedObject.Get() == Object) FSelectedObject = nullptr;
  // A parent takes its stored child along, while a destroyed child leaves the parent stored.
  if (FSelectedParent.Get() == Object) {
    FSelectedObject = nullptr;
    FSelectedParent = nullptr;
  }
  if (FWaitingRoot.Get() == Object) StopWaiting();
  if (FActiveContainer.Get() == Object) ShowKeyTips(nullptr, String());
}

// ---------------------------------------------------------------- the hook's entries

bool IsMenuKeyPress(TgxBarManager* Manager, Word Key, TShiftState Shift) {
  if (Key == VK_MENU) return !Shift.Contains(ssCtrl);
  return Key == VK_F10 && Manager != nullptr && Manager->UseF10ForMenu && !Shift.Contains(ssShift) &&
         !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl);
}

bool NavigationMenuKeyDown(TgxBarManager* Manager, TgxBarAccessibilityHelper* Root, Word Key, TShiftState Shift) {
  TgxBarNavigationController* c = NavigationController();
  if (!IsMenuKeyPress(Manager, Key, Shift)) {
    // Alt+F4 shows why: Alt sets the flag, F4 clears it here, and the release of Alt then does not
    // enter navigation.
    if (c != nullptr) c->EndKeyTipDelay(false);
    return false;
  }
  if (Manager != nullptr) Manager->GetInputServices().HideHint();
  gPendingMenuKey = true;
  IgxBarKeyTipWindowsManager* tips = nullptr;
  if (c != nullptr && Root != nullptr && Root->GetKeyTipWindowsManager(tips)) c->BeginKeyTipDelay(Root);
  return true;
}

bool NavigationMenuKeyUp(TgxBarManager* Manager, TgxBarAccessibilityHelper* Root, Word Key, TShiftState Shift) {
  TgxBarNavigationController* c = NavigationController();
  const bool alone = !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl);
  // Alt needs the flag from its key down, whereas F10 is judged by the modifiers and the manager's
  // setting alone.
  const bool enters = (Key == VK_MENU && gPendingMenuKey) ||
                      (Key == VK_F10 && alone && Manager != nullptr && Manager->UseF10ForMenu);
  if (!enters) {
    if (c != nullptr) c->EndKeyTipDelay(false);
    return false;
  }
  gPendingMenuKey = false;
  // The key still counts as eaten when there is nothing to navigate.
  if (c == nullptr || Root == nullptr) return true;
  TgxBarHelperRef root(Root);
  c->EnterNavigation(Root);
  IgxBarKeyTipWindowsManager* tips = nullptr;
  if (Root->GetKeyTipWindowsManager(tips)) {
    // Entering the bar cancelled modes, and the wait with them: the key
    // tips show from the root itself.
    c->EndKeyTipDelay(false);
    c->ShowKeyTips(Root, String());
  }
  return true;
}
