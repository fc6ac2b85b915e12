/*
 * Turns the manager's live state into numbered ini sections and back. The entries for a file, a
 * stream or the registry settle on a store and a base name and then meet in BarLayoutSave or
 * BarLayoutLoad, which give each toolbar its own section and let links and sub-menus add theirs.
 * LoadedUserLayout writes the present layout into FSavedState before it applies the user's stored
 * one, and TgxBar::Reset and ResetUsageData later read that snapshot. A load matches toolbars to
 * sections by number, a reset matches them by caption.
 */
#include "gxBarLayoutStorage.h"

#include <algorithm>

#include "gxBarCategories.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/RegistryIniFile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

namespace {

// Set only while Reset reads a toolbar back from the snapshot, so that code called from there can
// tell a reset from an ordinary load. It is process-wide, not kept per manager.
bool gResettingToolbar = false;

// Integer keys whose stored value must be one of the type's ordinals.
template <typename E>
E readOrdinal(TCustomIniFile* Ini, const String& Section, const String& Key, E Current, Integer Count) {
  // The value in force doubles as the default, so a missing key changes nothing. With a Count of
  // 5, a stored 5 or -1 falls outside and Current stays, so the cast below sees only numbers from
  // 0 to 4.
  const Integer v = Ini->ReadInteger(Section, Key, static_cast<Integer>(Current));
  return v >= 0 && v < Count ? static_cast<E>(v) : Current;
}

// For an ini text the base "Form1.BarManager1." gives the section "Form1.BarManager1.Main".
String mainSection(const String& Base, bool Registry) { return Registry ? Base : Base + "Main"; }

String normalizedRegistryPath(const String& Path) {
  // Adds the outer backslashes that are absent: "Software\App" becomes "\Software\App\". The
  // trailing one lets section names be formed by plain appending. An empty path stays empty, which
  // the callers take as nothing to do.
  if (Path.empty()) return Path;
  String result = Path;
  if (result.front() != '\\') result.insert(result.begin(), '\\');
  if (result.back() != '\\') result += '\\';
  return result;
}

bool allDigits(const String& S) {
  // Nine digits reach at most 999,999,999, which fits a 32-bit integer, so the conversion that
  // follows cannot overflow.
  if (S.empty() || S.size() > 9) return false;
  return std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool gxBarIsResettingToolbar() { return gResettingToolbar; }

// ---------------------------------------------------------------- indexed sections

std::vector<Integer> gxBarIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix,
                                          bool Registry, Integer Limit) {
  // Lists the names that exist instead of probing each number below Limit, so a huge stored count
  // costs nothing and gaps in the numbering do no harm. With the prefix "X.Bar" and a limit of 3,
  // the names "X.Bar0", "X.Bar2" and "X.Bar2.ItemLink0" give 0 and 2; the tail of the last one is
  // not all digits.
  TStringList names;
  String prefix;
  auto* registry = dynamic_cast<TRegistryIniFile*>(Ini);
  if (Registry && registry != nullptr) {
    // Link and bar sections are the keys right below the section's key.
    registry->ReadSubKeys(Section, &names);
    // Subkey names carry no path, so the infix loses its leading backslash before it is compared:
    // "\ItemLink" is looked for as "ItemLink".
    prefix = !Infix.empty() && Infix[0] == '\\' ? Infix.substr(1) : Infix;
  } else {
    Ini->ReadSections(&names);
    prefix = Section + Infix;
  }
  std::vector<Integer> result;
  for (Integer i = 0; i < names.GetCount(); ++i) {
    const String& name = names.Get(i);
    // A name no longer than the prefix has no number behind it; testing the size first also keeps
    // the two substr calls in range.
    if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) continue;
    const String digits = name.substr(prefix.size());
    if (!allDigits(digits)) continue;
    const Integer n = StrToIntDef(digits, -1);
    // The number written back must give the same digits. "Bar01" is dropped here, because readers
    // would build the name "Bar1" from it and look in another section.
    if (n >= 0 && n < Limit && IntToStr(n) == digits) result.push_back(n);
  }
  // The store may list its names in any order, while BarLayoutLoad appends toolbars as it goes and
  // needs ascending numbers. Names that differ only in case give the same number, hence the
  // removal of duplicates.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

Integer gxBarCountIndexedSections(TCustomIniFile* Ini, const String& Section, const String& Infix, bool Registry,
                                  Integer Limit) {
  if (Limit <= 0) return 0;
  return static_cast<Integer>(gxBarIndexedSections(Ini, Section, Infix, Registry, Limit).size());
}

// ---------------------------------------------------------------- dock control paths

String gxBarDockControlPath(TgxBarManager* Manager, TgxDockControl* Control) {
  // Builds the path from the control outward. A control Dock1 owned by Frame1 on MainForm gives
  // "MainForm.Frame1.Dock1", while one that shares the manager's owner gives just "Dock1". An
  // owner without a name ends the walk.
  if (Control == nullptr) return String();
  String path = Control->GetName();
  TComponent* owner = Control->GetOwner();
  if (Manager != nullptr && owner == Manager->GetOwner()) return path;
  for (; owner != nullptr && !owner->GetName().empty(); owner = owner->GetOwner()) {
    path = owner->GetName() + "." + path;
    // The form's name is added before the walk stops, since gxBarFindDockControl looks up the
    // first part of a dotted path as a global component.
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
    // Without a further dot, next is npos and substr takes the whole rest. A name that is not
    // found makes the pointer null, which ends the loop and becomes the result.
    at = at->FindComponent(rest.substr(0, next));
    rest = next == String::npos ? String() : rest.substr(next + 1);
  }
  return dynamic_cast<TgxBarDockControl*>(at);
}

// ---------------------------------------------------------------- manager

String TgxBarManager::GetIniBaseName() const {
  // A manager BarManager1 on Form1 gives "Form1.BarManager1.". The dot at the end matters to
  // EraseLayout, which compares section names with this prefix.
  String base = GetName() + ".";
  for (TComponent* owner = GetOwner(); owner != nullptr && !owner->GetName().empty(); owner = owner->GetOwner()) {
    base = owner->GetName() + "." + base;
    if (dynamic_cast<TCustomForm*>(owner) != nullptr) break;
  }
  return base;
}

void TgxBarManager::SaveToIniFile(const String& AFileName) {
  // A stream set by SaveToStream takes precedence over the file name; with neither there is
  // nowhere to write.
  if (AFileName.empty() && FIniStream == nullptr) return;
  TMemIniFile ini(FIniStream != nullptr ? String() : AFileName);
  BarLayoutSave(&ini, GetIniBaseName(), false);
  if (FIniStream != nullptr) {
    TStringList lines;
    ini.GetStrings(&lines);
    lines.SaveToStream(FIniStream);
  } else {
    // The ini object works in memory, so nothing reaches the file before this call. Sections of
    // other owners in the same file are kept, because EraseLayout removes only those below this
    // manager's base.
    ini.UpdateFile();
  }
}

void TgxBarManager::LoadFromIniFile(const String& AFileName) {
  if (AFileName.empty() && FIniStream == nullptr) return;
  TMemIniFile ini(FIniStream != nullptr ? String() : AFileName);
  if (FIniStream != nullptr) {
    TStringList lines;
    lines.LoadFromStream(FIniStream);
    ini.SetStrings(&lines);
  }
  BarLayoutLoad(&ini, GetIniBaseName(), false);
}

void TgxBarManager::SaveToStream(TStream* AStream) {
  // The stream is lent for this one call. The scope exit drops the pointer even if saving throws;
  // left set, it would send a later SaveToIniFile to a stream that may be gone.
  FIniStream = AStream;
  TScopeExit clear([this] { FIniStream = nullptr; });
  SaveToIniFile(String());
}

void TgxBarManager::LoadFromStream(TStream* AStream) {
  // Lent as in SaveToStream: a pointer left behind would make a later LoadFromIniFile ignore its
  // file name.
  FIniStream = AStream;
  TScopeExit clear([this] { FIniStream = nullptr; });
  LoadFromIniFile(String());
}

void TgxBarManager::SaveToRegistry(const String& APath) {
  const String path = normalizedRegistryPath(APath);
  if (path.empty()) return;
  TRegistryIniFile ini(path);
  // The normalized path serves twice, as the key the ini object opens and as the base of the
  // section names, so "\Software\App\" leads to "\Software\App\Bar0".
  BarLayoutSave(&ini, path, true);
}

void TgxBarManager::LoadFromRegistry(const String& APath) {
  const String path = normalizedRegistryPath(APath);
  if (path.empty()) return;
  TRegistryIniFile ini(path);
  BarLayoutLoad(&ini, path, true);
}

void TgxBarManager::EraseLayout(TCustomIniFile* Ini, const String& Base, bool Registry) {
  TStringList sections;
  Ini->ReadSections(&sections);
  for (Integer i = 0; i < sections.GetCount(); ++i) {
    const String& name = sections.Get(i);
    // The base ends in a separator, so erasing "Form1.BarManager1." leaves
    // "Form1.BarManager10.Main" alone.
    if (name.compare(0, Base.size(), Base) == 0) Ini->EraseSection(name);
  }
  if (Registry) Ini->EraseSection(Base);
}

void TgxBarManager::CallIniHandlers(const std::vector<TgxBarIniFileHandler>& Handlers, TCustomIniFile* Ini,
                                    const String& Base, bool Registry) {
  const TgxBarIniFileHandlerData data{Ini, Base, Registry, Registry ? "\\" : "."};
  // Runs over a copy of the list, so a handler may register or remove handlers without upsetting
  // the loop. Empty entries are skipped.
  for (const TgxBarIniFileHandler& handler : std::vector<TgxBarIniFileHandler>(Handlers))
    if (handler) handler(this, data);
}

void TgxBarManager::BarLayoutSave(TCustomIniFile* Ini, const String& Base, bool Registry) {
  // Must come before the first write: old and new sections share the base, so erasing later would
  // delete what was just stored.
  EraseLayout(Ini, Base, Registry);
  const String main = mainSection(Base, Registry);
  Ini->WriteInteger(main, "Version", 50);
  if (CanShowRecentItems()) {
    Ini->WriteBool(main, "MenusShowRecentItemsFirst", FMenusShowRecentItemsFirst);
    Ini->WriteBool(main, "ShowFullMenusAfterDelay", FShowFullMenusAfterDelay);
  }
  Ini->WriteBool(main, "LargeIcons", FImageOptions->GetLargeIcons());
  Ini->WriteInteger(main, "MenuAnimations", FMenuAnimations);
  Ini->WriteBool(main, "ShowHint", FShowHint);
  Ini->WriteBool(main, "ShowShortCutInHint", FShowShortCutInHint);
  Integer barCount = 0;
  for (Integer i = 0; i < FBars->GetCount(); ++i)
    if (!FBars->GetBar(i)->GetMergeData()->CreatedByMerge) ++barCount;
  Ini->WriteInteger(main, "BarCount", barCount);
  const String items = Base + "Items";
  Ini->WriteInteger(items, "ItemCount", GetItemCount());
  // Records which items exist at the time of saving. BarLayoutLoad takes an item that is not
  // listed here as one added since.
  for (TgxBarItem* item : FItems)
    if (!item->GetName().empty()) Ini->WriteBool(items, item->GetName(), true);
  for (Integer i = 0; i < FBars->GetCount(); ++i)
    if (!FBars->GetBar(i)->GetMergeData()->CreatedByMerge) FBars->GetBar(i)->ToolbarLayoutWrite(Ini, Base, Registry, i);
  for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems)) item->SubMenuLayoutWrite(Ini, Base, Registry);
  CallIniHandlers(IniFileWriteHandlers, Ini, Base, Registry);
}

void TgxBarManager::BarLayoutLoad(TCustomIniFile* Ini, const String& Base, bool Registry) {
  // Holds back the rebuilding of toolbars until the whole layout has been read, and ends the
  // update on exceptions too.
  TUpdateGuard<TgxBarManager> update(this);
  const String main = mainSection(Base, Registry);
  if (CanShowRecentItems()) {
    SetMenusShowRecentItemsFirst(Ini->ReadBool(main, "MenusShowRecentItemsFirst", FMenusShowRecentItemsFirst));
    SetShowFullMenusAfterDelay(Ini->ReadBool(main, "ShowFullMenusAfterDelay", FShowFullMenusAfterDelay));
  }
  FImageOptions->SetLargeIcons(Ini->ReadBool(main, "LargeIcons", FImageOptions->GetLargeIcons()));
  // Only the low byte counts, so a stored 256 reads as 0. A result above maFade is ignored and the
  // animation in force stays.
  const Integer animations = Ini->ReadInteger(main, "MenuAnimations", FMenuAnimations) & 0xFF;
  if (animations <= maFade) SetMenuAnimations(static_cast<TgxBarMenuAnimations>(animations));
  SetShowHint(Ini->ReadBool(main, "ShowHint", FShowHint));
  SetShowShortCutInHint(Ini->ReadBool(main, "ShowShortCutInHint", FShowShortCutInHint));
  // With no stored count the limit is 0 and no toolbar section is read, so an empty store leaves
  // the toolbars alone.
  const Integer barCount = Ini->ReadInteger(main, "BarCount", 0);
  const String items = Base + "Items";
  TScopeExit dropNewItems([this] { FNewItems.reset(); });
  // A result of -1 means the store has no item list, and then no item is treated as new. Otherwise
  // FNewItems holds the items the store does not know, for as long as toolbars and sub-menus are
  // being read.
  if (Ini->ReadInteger(items, "ItemCount", -1) >= 0) {
    FNewItems = std::make_unique<std::vector<TgxBarItem*>>();
    for (TgxBarItem* item : FItems)
      if (!Ini->ReadBool(items, item->GetName(), false)) FNewItems->push_back(item);
  }
  // Only bar sections that are there add or read toolbars.
  for (Integer n : gxBarIndexedSections(Ini, Base, "Bar", Registry, barCount)) {
    // A number past the present toolbars adds one: with two toolbars and sections 0, 1 and 2, the
    // third section goes into the bar that Add returns.
    TgxBar* bar = n < FBars->GetCount() ? FBars->GetBar(n) : FBars->Add();
    bar->ToolbarLayoutRead(Ini, Base, true, Registry, n);
  }
  for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems)) item->SubMenuLayoutRead(Ini, Base, Registry);
  // Dropped before the handlers run, so they do not find a list that belongs to the finished
  // reading. The scope exit above covers the case of an exception.
  FNewItems.reset();
  CallIniHandlers(IniFileReadHandlers, Ini, Base, Registry);
}

void TgxBarManager::LoadedLayout() {
  for (TgxBarItemLinks* links : std::vector<TgxBarItemLinks*>(FLinkCollections)) links->ResolveLoadedItems();
}

void TgxBarManager::LoadedUserLayout() {
  if (IsDesigning()) return;
  // The snapshot has to be taken before the user's layout is loaded, since a reset treats it as
  // the original state. The state flag marks this write for its duration and is cleared even if
  // the write throws.
  if (FSavedState) {
    FInternalState |= bmsWritingSavedState;
    TScopeExit clear([this] { FInternalState &= static_cast<Word>(~bmsWritingSavedState); });
    FSavedState->Clear();
    BarLayoutSave(FSavedState.get(), GetIniBaseName(), false);
  }
  // With both flags set the ini file is read second, so its values win over those from the
  // registry.
  if (StoreInRegistry) LoadFromRegistry(FRegistryPath);
  if (StoreInIniFile) LoadFromIniFile(IniFileName);
}

void TgxBarManager::SaveUserLayout() {
  if (StoreInRegistry) SaveToRegistry(FRegistryPath);
  if (StoreInIniFile) SaveToIniFile(IniFileName);
}

void TgxBarManager::ResetUsageData() {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  if (FSavedState) {
    const String base = GetIniBaseName();
    for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems)) item->SubMenuUsageRead(FSavedState.get(), base);
    const Integer savedCount = FSavedState->ReadInteger(base + "Main", "BarCount", 0);
    const std::vector<Integer> sections = gxBarIndexedSections(FSavedState.get(), base, "Bar", false, savedCount);
    for (Integer i = 0; i < FBars->GetCount(); ++i) {
      TgxBar* bar = FBars->GetBar(i);
      // A toolbar's index may differ from its number in the snapshot, so the caption decides, and
      // the lowest matching section wins. A toolbar whose caption the snapshot lacks keeps its
      // usage data.
      for (Integer n : sections)
        if (FSavedState->ReadString(base + "Bar" + IntToStr(n), "Caption", String()) == bar->GetCaption()) {
          bar->ToolbarUsageRead(FSavedState.get(), base, n);
          break;
        }
    }
  }
  // Raised even without a snapshot, and still inside the update, which ends when the scope exit
  // runs.
  if (OnResetUsageData) OnResetUsageData(this);
}

// ---------------------------------------------------------------- toolbar

void TgxBar::ToolbarLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry, Integer Index) {
  const String section = Base + "Bar" + IntToStr(Index);
  Ini->WriteString(section, "Caption", FCaption);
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
  // Merging hides a toolbar, so the visibility it had before is stored instead. A toolbar still
  // waiting to be restored counts as visible although it has no window yet; otherwise saving at
  // that moment would lose it.
  const bool visible = GetMergedWith() != nullptr
                           ? FMergeData->VisibleBeforeMerging
                           : GetVisible() || (FManager != nullptr && FManager->IndexOfRestoringBar(this) >= 0);
  Ini->WriteBool(section, "Visible", visible);
  FItemLinks->SaveLinks(Ini, section, Registry);
}

void TgxBar::ToolbarLayoutRead(TCustomIniFile* Ini, const String& Base, bool ReadProperties, bool Registry,
                               Integer Index) {
  const String section = Base + "Bar" + IntToStr(Index);
  // The links are read in either case. With ReadProperties false, as Reset passes when
  // UseFullReset is off, caption, docking and visibility stay as they are.
  FItemLinks->LoadLinks(Ini, section, Registry);
  if (!ReadProperties) return;
  try {
    // Hidden and taken out of its row first, so the changes below act on a bar without a window
    // and SetVisible creates one at the end with the final values. SetRow would also return early
    // for a bar already in a row of that number.
    SetVisible(false);
    SetDockRow(nullptr);
    SetCaption(Ini->ReadString(section, "Caption", FCaption));
    SetDockedDockControl(gxBarFindDockControl(FManager, Ini->ReadString(section, "DockedDockControl", String())));
    SetDockedDockingStyle(readOrdinal(Ini, section, "DockedDockingStyle", GetDockedDockingStyle(), dsBottom + 1));
    SetDockedLeft(Ini->ReadInteger(section, "DockedLeft", FDockedLeft));
    SetDockedTop(Ini->ReadInteger(section, "DockedTop", FDockedTop));
    SetOneOnRow(Ini->ReadBool(section, "OneOnRow", FOneOnRow));
    SetFloatLeft(Ini->ReadInteger(section, "FloatLeft", FFloatLeft));
    SetFloatTop(Ini->ReadInteger(section, "FloatTop", FFloatTop));
    SetFloatClientWidth(Ini->ReadInteger(section, "FloatClientWidth", FFloatClientWidth));
    SetFloatClientHeight(Ini->ReadInteger(section, "FloatClientHeight", FFloatClientHeight));
    // A path that no longer leads to a dock control leaves the toolbar in its present one, unless
    // that control's stored style is dsNone.
    if (TgxBarDockControl* dock = gxBarFindDockControl(FManager, Ini->ReadString(section, "DockControl", String())))
      SetDockControl(dock);
    else if (FDockControl != nullptr && FDockControl->GetStoredDockingStyle() == dsNone)
      SetDockControl(nullptr);
    // Must follow the dock control, which brings its own style along. An equal style changes
    // nothing here, while a different one makes the toolbar leave that control.
    SetDockingStyle(readOrdinal(Ini, section, "DockingStyle", GetDockingStyle(), dsBottom + 1));
    // More rows than toolbars can hold nothing.
    const Integer rows = GetBars() != nullptr ? GetBars()->GetCount() : 0;
    // With 3 toolbars a stored row of 50 becomes 3 and a negative one becomes 0. This bounds the
    // rows SetRow may add while updates are locked. The docking has to be settled first, because
    // SetRow looks for the row in the dock in use.
    SetRow(std::clamp(Ini->ReadInteger(section, "Row", GetRow()), 0, rows));
    SetVisible(Ini->ReadBool(section, "Visible", false));
    FMergeData->MergedWith = nullptr;
  } catch (const std::exception&) {
    // After a failure halfway the toolbar is shown with the values applied so far instead of
    // staying hidden. The exception ends here, so the remaining toolbars are still loaded.
    SetVisible(true);
  }
}

void TgxBar::ToolbarUsageRead(TCustomIniFile* Ini, const String& Base, Integer Index) {
  // Index is the section's number in the store, which need not be this toolbar's index.
  FItemLinks->LoadLinkRecentUse(Ini, Base + "Bar" + IntToStr(Index));
}

void TgxBar::Reset() {
  // Finds the toolbar's section in the snapshot by caption and reads it back. Without a manager, a
  // snapshot or a matching caption nothing happens, and neither event is raised.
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
    // The inner block ends the reset before OnBarAfterReset is raised: the flag is cleared first,
    // then the update lock is released.
    TUpdateGuard<TgxBarManager> update(manager);
    gResettingToolbar = true;
    TScopeExit clear([] { gResettingToolbar = false; });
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
