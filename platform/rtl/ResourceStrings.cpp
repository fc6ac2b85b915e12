/*
 * Looks up a user-visible text: an installed hook is asked first, and the built-in text serves
 * when it declines or none is set.
 */
#include "platform/rtl/ResourceStrings.h"

#include <atomic>

namespace {
std::atomic<TResStringHook> gHook{nullptr};
}

TResStringHook SetLoadResStringHook(TResStringHook Hook) { return gHook.exchange(Hook); }

String LoadResString(const TResString* Res) {
  if (Res == nullptr) return String();
  if (TResStringHook hook = gHook.load()) {
    String text;
    if (hook(Res, text)) return text;
  }
  return Res->Text != nullptr ? String(Res->Text) : String();
}
