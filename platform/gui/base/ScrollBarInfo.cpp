/*
 * Calls GetScrollBarInfo through a pointer fetched at run time, so the program does not depend on
 * user32 exporting it.
 */
#include "ScrollBarInfo.h"

namespace {

using TGetScrollBarInfo = BOOL(WINAPI*)(HWND, LONG, PSCROLLBARINFO);

TGetScrollBarInfo lookUp() {
  static const TGetScrollBarInfo entry = [] {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<TGetScrollBarInfo>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "GetScrollBarInfo")))
                  : nullptr;
  }();
  return entry;
}

std::optional<bool> gForced;

}  // namespace

bool IsGetScrollBarInfoAvailable() {
  // Only a forced false matters here; a forced true still needs the real entry, so a null pointer
  // is never called.
  if (gForced.has_value() && !*gForced) return false;
  return lookUp() != nullptr;
}

bool CallGetScrollBarInfo(HWND Wnd, LONG ObjectId, SCROLLBARINFO& Info) {
  if (!IsGetScrollBarInfoAvailable()) return false;
  Info = SCROLLBARINFO{};
  Info.cbSize = sizeof(SCROLLBARINFO);
  return lookUp()(Wnd, ObjectId, &Info) != FALSE;
}

void ForceGetScrollBarInfoAvailable(std::optional<bool> Value) { gForced = Value; }
