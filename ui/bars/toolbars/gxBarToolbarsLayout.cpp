// A toolbar's layout in a store and its reset from the manager's saved state.
#include "gxBarToolbars.h"

#include <algorithm>

#include "gxBarDockSitePaths.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarLayoutStorage.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

// Each toolbar gets one section, named from Base, "Bar" and Index: index 2 goes to Base + "Bar2".
// ToolbarLayoutRead builds the same name and reads the same keys, so a key renamed here must be
// renamed there too.
void TgxBar::ToolbarLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Index) {
  const String section = Base + "Bar" + IntToStr(Index);
  Ini->WriteString(section, "Caption", FCaption);
  // A site that yields no path gets no key. ToolbarLayoutRead then reads an empty string for it
  // and hands that to the site lookup.
  if (FDockControl != nullptr)
    if (const String path = gxBarDockControlPath(FManager, FDockControl); !path.empty())
      Ini->WriteString(section, "DockControl", path);
  if (FDockedDockControl != nullptr)
    if (const String path = gxBarDockControlPath(FManager, FDockedDockControl); !path.empty())
      Ini->WriteString(section, "DockedDockControl", path);
  Ini->WriteInteger(section, "DockedDockingStyle", GetDockedDockingStyle());
  Ini->WriteInteger(section, "DockedLeft", FDockedLeft);
  Ini->WriteInteger(section, "DockedTop", FDockedTop);
  Ini->WriteInteger(section, "DockingStyle", GetDockingStyle());
  Ini->WriteInteger(section, "FloatClientHeight", FFloatClientHeight);
  Ini->WriteInteger(section, "FloatClientWidth", FFloatClientWidth);
  Ini->WriteInteger(section, "FloatLeft", FFloatLeft);
  Ini->WriteInteger(section, "FloatTop", FFloatTop);
  Ini->WriteBool(section, "OneOnRow", FOneOnRow);
  Ini->WriteInteger(section, "Row", GetRow());
  // The stored visibility is not always the present one. A merged toolbar stores what it had
  // before merging, and a toolbar in the manager's restoring list is stored as visible even while
  // it is hidden.
  const bool visible = GetMergedWith() != nullptr
                           ? FMergeData->VisibleBeforeMerging
                           : GetVisible() || (FManager != nullptr && FManager->IndexOfRestoringBar(this) >= 0);
  Ini->WriteBool(section, "Visible", visible);
  FItemLinks->SaveLinks(Ini, section, Registry);
}

// The item links are loaded in either case; ReadProperties decides whether caption, dock, position
// and visibility follow. Most reads pass the present value as the default, so a missing key
// changes nothing. The two site paths default to empty and Visible to false.
void TgxBar::ToolbarLayoutRead(TCustomIniFile* Ini, const String& Base, bool ReadProperties, bool Registry,
                               Integer Index) {
  const String section = Base + "Bar" + IntToStr(Index);
  FItemLinks->LoadLinks(Ini, section, Registry);
  if (!ReadProperties) return;
  try {
    // The toolbar is hidden and taken off its row before its site and position change. Its stored
    // visibility is applied only after site, style and row are in place.
    SetVisible(false);
    SetDockRow(nullptr);
    SetCaption(Ini->ReadString(section, "Caption", FCaption));
    SetDockedDockControl(gxBarFindDockControl(FManager, Ini->ReadString(section, "DockedDockControl", String())));
    SetDockedDockingStyle(gxBarReadOrdinal(Ini, section, "DockedDockingStyle", GetDockedDockingStyle(), dsBottom + 1));
    SetDockedLeft(Ini->ReadInteger(section, "DockedLeft", FDockedLeft));
    SetDockedTop(Ini->ReadInteger(section, "DockedTop", FDockedTop));
    SetOneOnRow(Ini->ReadBool(section, "OneOnRow", FOneOnRow));
    SetFloatLeft(Ini->ReadInteger(section, "FloatLeft", FFloatLeft));
    SetFloatTop(Ini->ReadInteger(section, "FloatTop", FFloatTop));
    SetFloatClientWidth(Ini->ReadInteger(section, "FloatClientWidth", FFloatClientWidth));
    SetFloatClientHeight(Ini->ReadInteger(section, "FloatClientHeight", FFloatClientHeight));
    // When the stored site is not found, the toolbar stays at its present site, unless that site's
    // stored docking style is dsNone; then it is detached.
    if (TgxBarDockControl* dock = gxBarFindDockControl(FManager, Ini->ReadString(section, "DockControl", String())))
      SetDockControl(dock);
    else if (FDockControl != nullptr && FDockControl->GetStoredDockingStyle() == dsNone)
      SetDockControl(nullptr);
    SetDockingStyle(gxBarReadOrdinal(Ini, section, "DockingStyle", GetDockingStyle(), dsBottom + 1));
    // More rows than toolbars can hold nothing.
    const Integer rows = GetBars() != nullptr ? GetBars()->GetCount() : 0;
    // With three toolbars a stored row of 9 becomes 3 and -1 becomes 0. Without a collection the
    // row is 0.
    SetRow(std::clamp(Ini->ReadInteger(section, "Row", GetRow()), 0, rows));
    SetVisible(Ini->ReadBool(section, "Visible", false));
    FMergeData->MergedWith = nullptr;
  } catch (const std::exception&) {
    // The toolbar was hidden at the start of the block, so an exception halfway would leave it out
    // of sight. Values set before the exception stay.
    SetVisible(true);
  }
}

void TgxBar::ToolbarUsageRead(TCustomIniFile* Ini, const String& Base, Integer Index) {
  FItemLinks->LoadLinkRecentUse(Ini, Base + "Bar" + IntToStr(Index));
}

// The saved section is found by caption, not by index, so a toolbar whose place in the collection
// has changed still finds its own. If several sections share the caption, the first wins. Without
// a saved state or a matching section nothing happens and neither event fires.
void TgxBar::Reset() {
  TMemIniFile* saved = FManager != nullptr ? FManager->GetSavedState() : nullptr;
  if (saved == nullptr) return;
  const String base = FManager->GetIniBaseName();
  const Integer savedCount = saved->ReadInteger(base + "Main", "BarCount", 0);
  Integer index = -1;
  for (Integer n : gxBarIndexedSections(saved, base, "Bar", false, savedCount))
    if (saved->ReadString(base + "Bar" + IntToStr(n), "Caption", String()) == FCaption) {
      index = n;
      break;
    }
  if (index < 0) return;
  TgxBarManager* manager = FManager;
  if (manager->OnBarBeforeReset) manager->OnBarBeforeReset(manager, this);
  {
    // The block ends before OnBarAfterReset runs. Locals go in reverse order, so the resetting
    // flag is cleared first and the update guard ends after it, also when a read throws.
    TUpdateGuard<TgxBarManager> update(manager);
    gxBarSetResettingToolbar(true);
    TScopeExit clear([] { gxBarSetResettingToolbar(false); });
    // UseFullReset chooses between restoring all stored properties and restoring the item links
    // alone.
    ToolbarLayoutRead(saved, base, manager->UseFullReset, false, index);
    ToolbarUsageRead(saved, base, index);
    FItemLinks->LoadSubMenusLayout(saved, base);
  }
  if (manager->OnBarAfterReset) manager->OnBarAfterReset(manager, this);
}

void TgxBar::ResetWithConfirmation() {
  const String text = Format(GetResourceStringText(&gxSBAR_WANTTORESETTOOLBAR), FCaption);
  if (ShowBarMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) Reset();
}
