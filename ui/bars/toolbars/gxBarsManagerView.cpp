// The toolbars as their manager sees them: the steps of its loading, its
// look, its category visibility and its layout storage that reach them.
#include <algorithm>

#include "gxBarControlToolbar.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarLayoutStorage.h"
#include "gxBarToolbars.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Strings.h"

void TgxBars::ApplyLoadedValues() {
  for (Integer i = 0; i < GetCount(); ++i) GetBar(i)->ApplyLoadedValues();
}

// Rebuilding comes first so that the redraw shows the new layout. The redraw takes in the frame
// and the child windows, and skips toolbars without a window handle.
void TgxBars::LookChanged() {
  RebuildBars();
  for (Integer i = 0; i < GetCount(); ++i)
    if (TgxBarControl* control = GetBar(i)->GetControl(); control != nullptr && control->HandleAllocated())
      RedrawWindow(control->GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TgxBars::DockSiteLookChanged(TWinControl* Site) {
  // The cached site picture belongs to the old painter.
  if (auto* site = dynamic_cast<TgxDockControl*>(Site)) site->FreeBackgroundCache();
}

// The visible lists are refreshed before the count is taken, so the answer reflects the present
// visibility of the items. A toolbar without links is passed over and does not count as empty.
std::vector<TgxBar*> TgxBars::EmptyToolbars() {
  std::vector<TgxBar*> result;
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBar* bar = GetBar(i);
    TgxBarItemLinks* links = bar->GetItemLinks();
    if (links == nullptr) continue;
    links->RefreshVisibleLists();
    if (links->CanVisibleCount() == 0) result.push_back(bar);
  }
  return result;
}

// EmptyBefore is the result of EmptyToolbars from before the change. Only toolbars that have
// become empty since are hidden, and only those marked as internally hidden are shown again, so a
// toolbar hidden for another reason stays hidden when its items return.
void TgxBars::HideOrShowEmptyToolbars(const std::vector<TgxBar*>& EmptyBefore, bool Hide, bool Show) {
  const std::vector<TgxBar*> emptyNow = EmptyToolbars();
  auto contains = [](const std::vector<TgxBar*>& list, TgxBar* bar) {
    return std::find(list.begin(), list.end(), bar) != list.end();
  };
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBar* bar = GetBar(i);
    const bool empty = contains(emptyNow, bar);
    if (empty && !contains(EmptyBefore, bar) && Hide) {
      bar->SetVisible(false);
      bar->SetInternallyHidden(true);
    } else if (!empty && bar->GetInternallyHidden() && Show) {
      bar->SetVisible(true);
      bar->SetInternallyHidden(false);
    }
  }
}

// Leaves out the toolbars created by merging, with the same test as WriteLayout, so the count
// matches the number of sections written.
Integer TgxBars::StoredCount() {
  Integer count = 0;
  for (Integer i = 0; i < GetCount(); ++i)
    if (!GetBar(i)->GetMergeData()->CreatedByMerge) ++count;
  return count;
}

// The section number is the toolbar's place in the collection, not a running count: if toolbar 1
// was created by merging, toolbars 0 and 2 go to "Bar0" and "Bar2".
void TgxBars::WriteLayout(TCustomIniFile* Ini, const String& Base, bool Registry) {
  for (Integer i = 0; i < GetCount(); ++i)
    if (!GetBar(i)->GetMergeData()->CreatedByMerge) GetBar(i)->ToolbarLayoutWrite(Ini, Base, Registry, i);
}

void TgxBars::ReadLayout(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Count) {
  // Only bar sections that are there add or read toolbars.
  for (Integer n : gxBarIndexedSections(Ini, Base, "Bar", Registry, Count)) {
    // Section n goes to the toolbar at place n; past the end a new toolbar is added for it.
    // Toolbars without a section stay as they are.
    TgxBar* bar = n < GetCount() ? GetBar(n) : Add();
    bar->ToolbarLayoutRead(Ini, Base, true, Registry, n);
  }
}

// Matches by caption rather than by place, and the first section with the caption wins. A toolbar
// with no match keeps its usage data.
void TgxBars::ReadUsage(TCustomIniFile* Ini, const String& Base, Integer Count) {
  const std::vector<Integer> sections = gxBarIndexedSections(Ini, Base, "Bar", false, Count);
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBar* bar = GetBar(i);
    for (Integer n : sections)
      if (Ini->ReadString(Base + "Bar" + IntToStr(n), "Caption", String()) == bar->GetCaption()) {
        bar->ToolbarUsageRead(Ini, Base, n);
        break;
      }
  }
}

TObject* TgxBars::MainMenuWindow() {
  TgxBar* bar = FManager->GetMainMenuBar();
  return bar != nullptr ? bar->GetControl() : nullptr;
}
