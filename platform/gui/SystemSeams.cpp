/*
 * Sends message boxes, beeps and sounds to a hook when one is set and to Windows otherwise, and
 * answers monitor lookups from a forced list. The hooks and the list are plain globals tested at
 * the time of the call, so setting an empty hook or nullopt restores the system's behaviour. No
 * lock guards them, so set them before other threads call in.
 */
#include "platform/gui/SystemSeams.h"

#include <mmsystem.h>

#include <algorithm>

#include "platform/gui/Application.h"

namespace {

TMessageBoxHook gMessageBox;
TBeepHook gBeep;
TPlaySoundHook gPlaySound;
std::optional<std::vector<TFakeMonitor>> gMonitors;
// Fake handles live far from anything the system hands out.
constexpr uintptr_t kFakeMonitorBase = 0x7F5E0000;

// Shared area, 0 when the rectangles merely touch: right edge 100 against left edge 100 gives w =
// 0. The product is taken in 64 bits so that large areas fit.
Int64 Overlap(const TRect& A, const TRect& B) {
  Int64 w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  Int64 h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap, which is enough for comparing: 3 across and 4 down gives 25. An axis on which the
// two overlap adds 0.
Int64 Distance(const TRect& A, const TRect& B) {
  Int64 dx = std::max<Int64>({0, B.Left - A.Right, A.Left - B.Right});
  Int64 dy = std::max<Int64>({0, B.Top - A.Bottom, A.Top - B.Bottom});
  return dx * dx + dy * dy;
}

}  // namespace

void SetMessageBoxHook(TMessageBoxHook Hook) { gMessageBox = std::move(Hook); }

Integer ShowMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  if (gMessageBox) return gMessageBox(Text, Caption, Flags);
  return MessageBoxA(Owner, Text.c_str(), Caption.c_str(), Flags);
}

void ShowMessage(const String& Text) {
  String title = Application ? Application->GetTitle() : String();
  ShowMessageBox(Application ? Application->GetHandle() : nullptr, Text, title, MB_OK);
}

void SetBeepHook(TBeepHook Hook) { gBeep = std::move(Hook); }

void SystemBeep(UINT Type) {
  if (gBeep)
    gBeep(Type);
  else
    MessageBeep(Type);
}

void SetPlaySoundHook(TPlaySoundHook Hook) { gPlaySound = std::move(Hook); }

void PlaySystemSound(const String& Name, DWORD Flags) {
  if (gPlaySound)
    gPlaySound(Name, Flags);
  else
    PlaySoundA(Name.empty() ? nullptr : Name.c_str(), nullptr, Flags);
}

void ForceMonitors(std::optional<std::vector<TFakeMonitor>> Monitors) { gMonitors = std::move(Monitors); }
bool MonitorsForced() { return gMonitors.has_value(); }

const std::vector<TFakeMonitor>& ForcedMonitors() {
  static const std::vector<TFakeMonitor> none;
  return gMonitors ? *gMonitors : none;
}

HMONITOR FakeMonitorHandle(size_t Index) { return reinterpret_cast<HMONITOR>(kFakeMonitorBase + Index); }

// The index is the handle's offset from the base. The pointer goes stale when ForceMonitors
// replaces the list.
const TFakeMonitor* FindFakeMonitor(HMONITOR Handle) {
  if (!gMonitors) return nullptr;
  uintptr_t h = reinterpret_cast<uintptr_t>(Handle);
  if (h < kFakeMonitorBase || h >= kFakeMonitorBase + gMonitors->size()) return nullptr;
  return &(*gMonitors)[h - kFakeMonitorBase];
}

HMONITOR FakeMonitorFromRect(const TRect& Rect) {
  if (!gMonitors || gMonitors->empty()) return nullptr;
  size_t best = 0;
  Int64 bestOverlap = -1, bestDistance = -1;
  for (size_t i = 0; i < gMonitors->size(); ++i) {
    const TRect& b = (*gMonitors)[i].Bounds;
    Int64 o = Overlap(Rect, b), d = Distance(Rect, b);
    // Starting from -1 lets the first monitor in; distance decides while nothing overlaps, and a
    // tie keeps the earlier monitor.
    if (o > bestOverlap || (o == 0 && bestOverlap == 0 && d < bestDistance)) {
      best = i;
      bestOverlap = o;
      bestDistance = d;
    }
  }
  return FakeMonitorHandle(best);
}
