/*
 * Keeps a process-wide list of bar window addresses, so that code holding a window pointer across
 * calls that may destroy it can ask, by comparing addresses and without touching the window,
 * whether it still lives.
 */
#include "gxBarLinksWindow.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<const IgxBarLinksWindow*>& LiveWindows() {
  static std::vector<const IgxBarLinksWindow*> list;
  return list;
}

}  // namespace

bool IsLinksWindowAlive(const IgxBarLinksWindow* Window) {
  if (Window == nullptr) return false;
  const auto& list = LiveWindows();
  return std::find(list.begin(), list.end(), Window) != list.end();
}

void AddLiveLinksWindow(const IgxBarLinksWindow* Window) { LiveWindows().push_back(Window); }

void RemoveLiveLinksWindow(const IgxBarLinksWindow* Window) {
  auto& list = LiveWindows();
  list.erase(std::remove(list.begin(), list.end(), Window), list.end());
}
