/*
 * Writes a dock site as a dotted path of component names and turns such a path back into the site,
 * starting from the manager's owner when the path has no dot.
 */
#include "gxBarDockSitePaths.h"

#include "gxBarDockSites.h"
#include "Forms.h"

String gxBarDockControlPath(TgxBarManager* Manager, TgxDockControl* Control) {
  if (Control == nullptr) return String();
  String path = Control->GetName();
  TComponent* owner = Control->GetOwner();
  if (Manager != nullptr && owner == Manager->GetOwner()) return path;
  for (; owner != nullptr && !owner->GetName().empty(); owner = owner->GetOwner()) {
    path = owner->GetName() + "." + path;
    if (dynamic_cast<TCustomForm*>(owner) != nullptr) break;
  }
  return path;
}

TgxBarDockControl* gxBarFindDockControl(TgxBarManager* Manager, const String& Path) {
  if (Path.empty() || Manager == nullptr) return nullptr;
  TComponent* at = nullptr;
  String rest = Path;
  const size_t dot = Path.find('.');
  if (dot != String::npos) {
    at = FindGlobalComponent(Path.substr(0, dot));
    rest = Path.substr(dot + 1);
  } else {
    at = Manager->GetOwner();
  }
  while (at != nullptr && !rest.empty()) {
    const size_t next = rest.find('.');
    // A name that is not found makes `at` null and ends the loop; the cast below then gives null,
    // as it does for a component of another class.
    at = at->FindComponent(rest.substr(0, next));
    rest = next == String::npos ? String() : rest.substr(next + 1);
  }
  return dynamic_cast<TgxBarDockControl*>(at);
}

