/*
 * Applies an edit's input method settings to its window and later restores the keyboard layout.
 * ApplyImeSettings switches layout by name, then sets the window's input context, open status and
 * conversion; ResetImeSettings undoes only the layout switch. TuiImeState carries what must be
 * remembered between calls. The context and layout steps mostly go through the replaceable table
 * from ImeCalls.
 */
#include "uiInputMethod.h"

#include <vector>

namespace {

HKL findLayout(const String& Name) {
  if (Name.empty()) return nullptr;
  // The first call only asks for the number of layouts, the second fills the array.
  const int count = GetKeyboardLayoutList(0, nullptr);
  std::vector<HKL> layouts(static_cast<size_t>(count > 0 ? count : 0));
  if (count <= 0 || GetKeyboardLayoutList(count, layouts.data()) <= 0) return nullptr;
  for (HKL layout : layouts) {
    if (!ImmIsIME(layout)) continue;
    char text[256] = {};
    const UINT n = ImmGetDescriptionA(layout, text, sizeof(text) - 1);
    if (n > 0 && String(text, n) == Name) return layout;
  }
  return nullptr;
}

HKL activateLayout(HKL Layout) { return ActivateKeyboardLayout(Layout, 0); }

}  // namespace

TuiImeCalls DefaultImeCalls() {
  return TuiImeCalls{ImmGetContext,        ImmReleaseContext,        ImmAssociateContextEx, ImmSetOpenStatus,
                     ImmGetConversionStatus, ImmSetConversionStatus, findLayout,            activateLayout};
}

// Returned by reference, so replacing an entry affects every later call.
TuiImeCalls& ImeCalls() {
  static TuiImeCalls calls = DefaultImeCalls();
  return calls;
}

// Returns false and leaves Conversion untouched for modes without a conversion, such as imClose.
bool ImeConversionOf(TImeMode Mode, DWORD& Conversion) {
  switch (Mode) {
    case imSAlpha: Conversion = IME_CMODE_ALPHANUMERIC; return true;
    case imAlpha: Conversion = IME_CMODE_ALPHANUMERIC | IME_CMODE_FULLSHAPE; return true;
    case imHira: Conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    case imSKata: Conversion = IME_CMODE_NATIVE | IME_CMODE_KATAKANA; return true;
    case imKata: Conversion = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE; return true;
    case imChinese: Conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    case imSHanguel: Conversion = IME_CMODE_NATIVE; return true;
    case imHanguel: Conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    default: return false;
  }
}

void ApplyImeSettings(HWND Wnd, TImeMode Mode, const TImeName& Name, TuiImeState& State) {
  if (Wnd == nullptr) return;
  TuiImeCalls& calls = ImeCalls();
  // ActivateKeyboardLayout answers the previous layout, which is what gets saved. While one is
  // saved no further switch happens, so repeated calls can't overwrite the layout to go back to.
  if (!Name.empty() && State.SavedLayout == nullptr)
    if (HKL layout = calls.FindLayout(Name); layout != nullptr && layout != GetKeyboardLayout(0))
      State.SavedLayout = calls.ActivateLayout(layout);
  if (Mode == imDisable) {
    // Asked each time: a window made again comes with its context.
    calls.AssociateContextEx(Wnd, nullptr, 0);
    State.Disabled = true;
    return;
  }
  // A window that was kept from the input method gets it back.
  if (State.Disabled) calls.AssociateContextEx(Wnd, nullptr, IACE_DEFAULT);
  State.Disabled = false;
  if (Mode == imDontCare) return;
  HIMC context = calls.GetContext(Wnd);
  // A window without a context is left alone; past this point the context must be released.
  if (context == nullptr) return;
  calls.SetOpenStatus(context, Mode != imClose);
  DWORD wanted = 0;
  if (ImeConversionOf(Mode, wanted)) {
    // The sentence mode stays the input method's own.
    DWORD conversion = 0, sentence = 0;
    calls.GetConversionStatus(context, &conversion, &sentence);
    calls.SetConversionStatus(context, wanted, sentence);
  }
  calls.ReleaseContext(Wnd, context);
}

void ResetImeSettings(TuiImeState& State) {
  // Clearing the saved layout makes a second reset harmless and lets the next apply switch again.
  if (State.SavedLayout == nullptr) return;
  ImeCalls().ActivateLayout(State.SavedLayout);
  State.SavedLayout = nullptr;
}
