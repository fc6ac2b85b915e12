/*
 * Lists this thread's visible topmost windows, takes the topmost style off them at the outermost
 * call and gives it back when the matching last call arrives; gLevel counts the nesting and
 * gTopMosts holds the windows in between.
 */
#include "TopMost.h"

#include <windows.h>

#include <vector>

#include "Application.h"

namespace {

int gLevel = 0;
std::vector<HWND> gTopMosts;

BOOL CALLBACK CollectTopMost(HWND Wnd, LPARAM) {
  if (Wnd != (Application ? Application->GetHandle() : nullptr) && IsWindowVisible(Wnd) &&
      (GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_TOPMOST))
    gTopMosts.push_back(Wnd);
  return TRUE;
}

}  // namespace

void NormalizeTopMosts() {
  if (gLevel++ > 0) return;
  gTopMosts.clear();
  EnumThreadWindows(GetCurrentThreadId(), CollectTopMost, 0);
  // Bottom of the list first, so the order among them is kept.
  for (auto it = gTopMosts.rbegin(); it != gTopMosts.rend(); ++it)
    SetWindowPos(*it, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void RestoreTopMosts() {
  // An extra call at level zero is ignored, so the count cannot go negative.
  if (gLevel == 0 || --gLevel > 0) return;
  for (auto it = gTopMosts.rbegin(); it != gTopMosts.rend(); ++it)
    if (IsWindow(*it)) SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  gTopMosts.clear();
}

bool TopMostsNormalized() { return gLevel > 0; }
