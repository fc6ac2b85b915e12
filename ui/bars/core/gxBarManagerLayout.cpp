// A bar manager's layout in a store: the manager's options, its toolbars
// and sub-menus; its saved state and the reset of the usage data.
#include "gxBarManager.h"

#include "gxBarCategories.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "Forms.h"
#include "RegistryIniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

namespace {

// In the registry the base path is itself a key that can hold values, so the options go straight
// into it. An ini file needs a section of its own, for example "Form1.BarManager1.Main".
String mainSection(const String& Base, bool Registry) { return Registry ? Base : Base + "Main"; }

// Adds the leading and trailing backslash where they are missing, so "Software\App" becomes
// "\Software\App\" and sub-keys can be appended directly. An empty path stays empty, which the
// callers take as nothing to do.
String normalizedRegistryPath(const String& Path) {
  if (Path.empty()) return Path;
  String result = Path;
  if (result.front() != '\\') result.insert(result.begin(), '\\');
  if (result.back() != '\\') result += '\\';
  return result;
}

}  // namespace

// Prefixes the manager's name with the names of its owners, up to and including the first form,
// for example "Form1.BarManager1.". An owner without a name ends the walk and is left out. Section
// names are appended right after the trailing dot.
String TgxBarManager::GetIniBaseName() const {
  String base = GetName() + ".";
  for (TComponent* owner = GetOwner(); owner != nullptr && !owner->GetName().empty(); owner = owner->GetOwner()) {
    base = owner->GetName() + "." + base;
    if (dynamic_cast<TCustomForm*>(owner) != nullptr) break;
  }
  return base;
}

void TgxBarManager::SaveToIniFile(const String& AFileName) {
  if (AFileName.empty() && FIniStream == nullptr) return;
  // A stream takes precedence over the file name: the ini object then has no file behind it and
  // serves only as a buffer whose lines go to the stream.
  TMemIniFile ini(FIniStream != nullptr ? String() : AFileName);
  BarLayoutSave(&ini, GetIniBaseName(), false);
  if (FIniStream != nullptr) {
    TStringList lines;
    ini.GetStrings(&lines);
    lines.SaveToStream(FIniStream);
  } else {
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
  FIniStream = AStream;
  // The stream reaches SaveToIniFile through the member. Clearing it on every exit, exceptions
  // included, keeps a later save to a file from writing to this stream.
  TScopeExit clear([this] { FIniStream = nullptr; });
  SaveToIniFile(String());
}

void TgxBarManager::LoadFromStream(TStream* AStream) {
  FIniStream = AStream;
  TScopeExit clear([this] { FIniStream = nullptr; });
  LoadFromIniFile(String());
}

void TgxBarManager::SaveToRegistry(const String& APath) {
  const String path = normalizedRegistryPath(APath);
  if (path.empty()) return;
  TRegistryIniFile ini(path);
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
    // The dot at the end of the base belongs to the match: "Form1.BarManager1." does not match the
    // sections of "Form1.BarManager10.", so another manager's layout in the same file survives.
    if (name.compare(0, Base.size(), Base) == 0) Ini->EraseSection(name);
  }
  if (Registry) Ini->EraseSection(Base);
}

void TgxBarManager::CallIniHandlers(const std::vector<TgxBarIniFileHandler>& Handlers, TCustomIniFile* Ini,
                                    const String& Base, bool Registry) {
  const TgxBarIniFileHandlerData data{Ini, Base, Registry, Registry ? "\\" : "."};
  // Runs over a copy, so a handler may add or remove handlers while it is being called. Empty
  // handlers are skipped.
  for (const TgxBarIniFileHandler& handler : std::vector<TgxBarIniFileHandler>(Handlers))
    if (handler) handler(this, data);
}

void TgxBarManager::BarLayoutSave(TCustomIniFile* Ini, const String& Base, bool Registry) {
  // Erasing comes first; otherwise sections of bars or items that are gone would stay in the store
  // beside the new ones.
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
  Ini->WriteInteger(main, "BarCount", FToolbars->StoredCount());
  const String items = Base + "Items";
  // ItemCount also marks that the item list was stored at all. Each named item is written as true,
  // and loading treats the names it cannot find as new items.
  Ini->WriteInteger(items, "ItemCount", GetItemCount());
  for (TgxBarItem* item : FItems)
    if (!item->GetName().empty()) Ini->WriteBool(items, item->GetName(), true);
  FToolbars->WriteLayout(Ini, Base, Registry);
  for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems)) item->SubMenuLayoutWrite(Ini, Base, Registry);
  CallIniHandlers(IniFileWriteHandlers, Ini, Base, Registry);
}

void TgxBarManager::BarLayoutLoad(TCustomIniFile* Ini, const String& Base, bool Registry) {
  // Holds updates until the whole layout is in place, so the bars are not rebuilt after each
  // setting. Each option falls back to its current value when the store lacks it.
  TUpdateGuard<TgxBarManager> update(this);
  const String main = mainSection(Base, Registry);
  if (CanShowRecentItems()) {
    SetMenusShowRecentItemsFirst(Ini->ReadBool(main, "MenusShowRecentItemsFirst", FMenusShowRecentItemsFirst));
    SetShowFullMenusAfterDelay(Ini->ReadBool(main, "ShowFullMenusAfterDelay", FShowFullMenusAfterDelay));
  }
  FImageOptions->SetLargeIcons(Ini->ReadBool(main, "LargeIcons", FImageOptions->GetLargeIcons()));
  // The mask leaves 0 to 255, so a stored -1 becomes 255 and fails the range check instead of
  // passing it as a negative number. A value out of range keeps the current animation.
  const Integer animations = Ini->ReadInteger(main, "MenuAnimations", FMenuAnimations) & 0xFF;
  if (animations <= maFade) SetMenuAnimations(static_cast<TgxBarMenuAnimations>(animations));
  SetShowHint(Ini->ReadBool(main, "ShowHint", FShowHint));
  SetShowShortCutInHint(Ini->ReadBool(main, "ShowShortCutInHint", FShowShortCutInHint));
  const Integer barCount = Ini->ReadInteger(main, "BarCount", 0);
  const String items = Base + "Items";
  TScopeExit dropNewItems([this] { FNewItems.reset(); });
  // Without a stored item list FNewItems stays null, which differs from an empty list: null means
  // nothing is known about new items, empty means there are none.
  if (Ini->ReadInteger(items, "ItemCount", -1) >= 0) {
    FNewItems = std::make_unique<std::vector<TgxBarItem*>>();
    for (TgxBarItem* item : FItems)
      if (!Ini->ReadBool(items, item->GetName(), false)) FNewItems->push_back(item);
  }
  FToolbars->ReadLayout(Ini, Base, Registry, barCount);
  for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems)) item->SubMenuLayoutRead(Ini, Base, Registry);
  // The list is valid only while bars and sub-menus are read. It is dropped before the handlers
  // run; the scope guard covers an exception on the way.
  FNewItems.reset();
  CallIniHandlers(IniFileReadHandlers, Ini, Base, Registry);
}

void TgxBarManager::LoadedLayout() {
  for (TgxBarItemLinks* links : std::vector<TgxBarItemLinks*>(FLinkCollections)) links->ResolveLoadedItems();
}

void TgxBarManager::LoadedUserLayout() {
  if (IsDesigning()) return;
  // The snapshot must be taken before the user's layout is loaded, because ResetUsageData later
  // reads the original usage data from it. The state flag is set only while it is written.
  if (FSavedState) {
    FInternalState |= bmsWritingSavedState;
    TScopeExit clear([this] { FInternalState &= static_cast<Word>(~bmsWritingSavedState); });
    FSavedState->Clear();
    BarLayoutSave(FSavedState.get(), GetIniBaseName(), false);
  }
  if (StoreInRegistry) LoadFromRegistry(FRegistryPath);
  // With both stores enabled, the ini file is read after the registry, so its values are applied
  // last.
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
    // Reads under the same base name as the snapshot in LoadedUserLayout. Only usage data is read
    // back, not the layout.
    FToolbars->ReadUsage(FSavedState.get(), base, FSavedState->ReadInteger(base + "Main", "BarCount", 0));
  }
  if (OnResetUsageData) OnResetUsageData(this);
}
