/*
 * Builds the items that open a sub-menu and those a menu shows as links made on the spot. A
 * sub-item owns a link collection and creates the menu window for it. Container items fill another
 * menu's collection instead: CreateLinks runs OnGetData, then inserts links from the given index,
 * and DeleteLinks takes them out from the same index later. A list item turns its text lines into
 * generated items once and reuses them until ClearItemList drops them; the extra-pane variant adds
 * a caption label. Free functions store a sub-item's links and usage in an ini section named after
 * it.
 */
#include "gxBarSubItems.h"

#include "gxBarButtons.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSeparatorLine = "-";

}  // namespace

// ---------------------------------------------------------------- sub-item

TCustomgxBarSubItem::TCustomgxBarSubItem(TComponent* AOwner) : TgxBarItem(AOwner) {
  FItemLinks = std::make_unique<TgxBarItemLinks>(FBarManager, this);
  SetShowCaption(true);
}

TCustomgxBarSubItem::~TCustomgxBarSubItem() {
  SetDetachingBar(-1);
  if (FItemLinks) FItemLinks->DestroyBarControl();
  FItemLinks.reset();
}

void TCustomgxBarSubItem::BarManagerChanged() {
  TgxBarItem::BarManagerChanged();
  FItemLinks->SetManager(FBarManager);
}

Word TCustomgxBarSubItem::GetDesignOperations() const {
  Word ops = TgxBarItem::GetDesignOperations();
  if (IsDesigning()) ops |= 0x0100;
  return ops;
}

bool TCustomgxBarSubItem::CanContainItem(TgxBarItem* Item, String& Message) {
  if (!Item->CanPlaceOnBar(pkMenu, nullptr, Message)) return false;
  TgxBarItemLinks* own = Item->GetItemLinks();
  if (Item == this || (own != nullptr && own->ContainsOwner(this))) {
    Message = GetResourceStringText(&gxSBAR_RECURSIVEMENUS);
    return false;
  }
  return true;
}

IgxBarLinksWindow* TCustomgxBarSubItem::CreateBarControl() {
  TgxBarItemLink* active = FindActiveLink();
  // The manager of the link in use wins over the item's own, so a menu opened from a bar of
  // another manager belongs to that manager; without an active link the item's manager is used.
  TgxBarManager* manager = active != nullptr && active->Manager() != nullptr ? active->Manager() : FBarManager;
  auto* menu = new TgxBarSubMenuControl(manager);
  if (active != nullptr)
    if (TCustomgxBarControl* bar = active->BarControl(); bar != nullptr && bar->HandleAllocated())
      menu->SetOwnerWindow(bar->GetHandle());
  return menu;
}

void TCustomgxBarSubItem::DoPaintBar(TuiCanvas* Canvas, const TRect& R) {
  if (OnPaintBar) OnPaintBar(this, Canvas, R);
}

void TCustomgxBarSubItem::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomgxBarSubItem::Detaching() {
  if (OnDetaching) OnDetaching(this);
}

void TCustomgxBarSubItem::Popup() {
  if (OnPopup) OnPopup(this);
}

Integer TCustomgxBarSubItem::GetDetachingBar() const {
  if (FDetachingBar == nullptr || FBarManager == nullptr || FBarManager->GetBars() == nullptr) return -1;
  return FDetachingBar->GetIndex();
}

// The bar is kept as a pointer, so GetDetachingBar answers its present index even after bars were
// moved. A value outside -1 to count - 1, or a missing bar list, is stored as none: with 3 bars, 3
// and -5 both become -1.
void TCustomgxBarSubItem::SetDetachingBar(Integer Value) {
  TgxBars* bars = FBarManager != nullptr ? FBarManager->GetBars() : nullptr;
  if (Value < -1 || bars == nullptr || Value >= bars->GetCount()) Value = -1;
  TgxBar* bar = Value >= 0 ? bars->GetBar(Value) : nullptr;
  FDetachingBar = bar;
}

void TCustomgxBarSubItem::BarChanged(TgxBar* Bar, bool Destroying) {
  if (Destroying && Bar == FDetachingBar) SetDetachingBar(-1);
}

void TCustomgxBarSubItem::SetInternalChanges(bool Value) {
  FInternalChanges = Value;
  FItemLinks->Internal = Value;
}

String TgxBarSubItem::GetDefaultCaption() const { return GetResourceStringText(&gxSBAR_NEWSUBITEMCAPTION); }

// ---------------------------------------------------------------- container items

void TCustomgxBarContainerItem::CreateLinks(TgxBarItemLinks*, Integer, TgxBarItemLink*, bool FireGetData) {
  if (FNeedClear) ClearItemList();
  if (!FireGetData || !OnGetData) return;
  // While OnGetData runs, ItemsChanged ignores the handler's edits; otherwise a line added there
  // would call VisibleChanged in the middle of building the menu. The scope exit clears the flag
  // even when the handler throws.
  FInGetData = true;
  TScopeExit done([this] { FInGetData = false; });
  OnGetData(this);
}

void TCustomgxBarContainerItem::ItemsChanged() {
  if (FInGetData || IsLoading()) return;
  VisibleChanged();
}

TgxBarContainerItem::TgxBarContainerItem(TComponent* AOwner) : TCustomgxBarContainerItem(AOwner) {
  GetItemLinks()->OnChange = [this](TObject*) { ItemsChanged(); };
}

void TgxBarContainerItem::CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                                      bool FireGetData) {
  TCustomgxBarContainerItem::CreateLinks(Target, StartIndex, ContainerLink, FireGetData);
  TgxBarItemLinks* own = GetItemLinks();
  if (Target == own) return;
  Target->BeginUpdate();
  TScopeExit end([Target] { Target->EndUpdate(); });
  own->RefreshVisibleLists();
  // Add appends and SetIndex then moves the link into place. With StartIndex 2 and three visible
  // links the new ones end at 2, 3 and 4, and what stood at 2 follows at 5. Recent-use data comes
  // last and from the container's link, not from the copied one.
  for (Integer i = 0; i < own->CanVisibleCount(); ++i) {
    auto* link = static_cast<TgxBarItemLink*>(Target->Add());
    link->SetMergeSource(ContainerLink);
    link->Assign(own->CanVisibleLinks(i));
    link->SetIndex(StartIndex + i);
    if (i == 0 && GroupsFirstLink()) link->SetBeginGroup(true);
    if (ContainerLink != nullptr) link->CopyRecentFrom(ContainerLink);
  }
}

// Each delete moves the following links down, so StartIndex stays the same. The number removed is
// the present count of visible own links, which has to equal the count CreateLinks inserted.
void TgxBarContainerItem::DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) {
  TgxBarItemLinks* own = GetItemLinks();
  if (Target == own) return;
  own->RefreshVisibleLists();
  for (Integer i = 0; i < own->CanVisibleCount() && StartIndex < Target->GetCount(); ++i)
    delete Target->GetLink(StartIndex);
}

bool TgxBarContainerItem::HasContent() const {
  return TCustomgxBarContainerItem::HasContent() || HasVisibleLinks();
}

// Links without an item don't count as hidden ones: a collection of nothing but such links answers
// true, while one such link beside a hidden item gives false. An empty collection is false.
bool TgxBarContainerItem::HasVisibleLinks() const {
  TgxBarItemLinks* own = GetItemLinks();
  if (own == nullptr || own->GetCount() == 0) return false;
  bool anyItem = false;
  for (Integer i = 0; i < own->GetCount(); ++i) {
    TgxBarItem* item = own->GetLink(i)->GetItem();
    if (item == nullptr) continue;
    anyItem = true;
    if (item->CanBeVisible()) return true;
  }
  return !anyItem;
}

// ---------------------------------------------------------------- list item

TgxBarListItem::TgxBarListItem(TComponent* AOwner) : TCustomgxBarContainerItem(AOwner) {
  FItems = std::make_unique<TStringList>();
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TgxBarListItem::~TgxBarListItem() {
  FItems->OnChange = nullptr;
  FGeneratedItems.Clear();
}

bool TgxBarListItem::HasContent() const {
  return TCustomgxBarContainerItem::HasContent() || FItems->GetCount() > 0;
}

void TgxBarListItem::DoClick() {
  if (FindActiveLink() == nullptr) TCustomgxBarContainerItem::DoClick();
}

String TgxBarListItem::GetEntryDisplayText(Integer Index) const { return GetEntryCaption(FItems->Get(Index)); }

// Counts lines without the separators. For the lines Open, -, Save an item index of 2 gives 1; an
// index outside the list gives -1.
Integer TgxBarListItem::GetDataIndex() const {
  if (FItemIndex < 0 || FItemIndex >= FItems->GetCount()) return -1;
  Integer n = 0;
  for (Integer i = 0; i < FItemIndex; ++i)
    if (FItems->Get(i) != kSeparatorLine) ++n;
  return n;
}

void TgxBarListItem::SetDataIndex(Integer Value) {
  if (FItems->GetCount() == 0) {
    SetItemIndex(-1);
    return;
  }
  Integer n = 0;
  for (Integer i = 0; i < FItems->GetCount(); ++i) {
    if (FItems->Get(i) == kSeparatorLine) continue;
    if (n == Value) {
      SetItemIndex(i);
      return;
    }
    ++n;
  }
  SetItemIndex(FItems->GetCount());
}

TgxBarItem* TgxBarListItem::CreateEntryItem(bool Checked) {
  auto* button = new TgxBarButton(FBarManager != nullptr ? FBarManager->GetOwner() : GetOwner());
  if (Checked) {
    button->SetButtonStyle(bsChecked);
    button->SetDown(true);
  }
  return button;
}

void TgxBarListItem::EntryClick(TObject* Sender) {
  // The tag holds the line number in the list, separators counted, so it is an item index as it
  // stands. It is set before DoClick so that click handlers already see the new choice.
  SetItemIndex(static_cast<Integer>(static_cast<TComponent*>(Sender)->GetTag()));
  DoClick();
}

void TgxBarListItem::CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                                 bool FireGetData) {
  TCustomgxBarContainerItem::CreateLinks(Target, StartIndex, ContainerLink, FireGetData);
  // Existing items are reused as they are, so changed lines show up only after the generated items
  // were cleared.
  const bool generate = FGeneratedItems.GetCount() == 0;
  Integer i = 0;
  bool pendingGroup = false;
  // For the lines Open, -, Save with numbers shown the captions are "&1 Open" and "&2 Save" and
  // the tags 0 and 2. Both links begin a group, the first because it is first, the second through
  // the separator. Separators in a row make one group and a trailing one makes none.
  for (Integer line = 0; line < FItems->GetCount(); ++line) {
    const String text = FItems->Get(line);
    if (text == kSeparatorLine) {
      pendingGroup = true;
      continue;
    }
    if (generate) {
      TgxBarItem* item = CreateEntryItem(FShowCheck && line == FItemIndex);
      AddGeneratedItem(item);
      item->SetAction(GetAction());
      String caption;
      if (FShowNumbers) {
        caption = "&";
        // i counts entries from 0: 8 gives '9', and 9 gives 9 + 56 = 65, the letter A.
        caption += i < 9 ? static_cast<char>('1' + i) : static_cast<char>(i + 56);
        caption += ' ';
      }
      // Caption, hint and enabled state come after SetAction, so the values set here win over
      // those the action brings.
      item->SetCaption(caption + GetEntryDisplayText(line));
      item->SetHint(GetEntryHint(text));
      item->SetTag(line);
      item->OnClick = [this](TObject* Sender) { EntryClick(Sender); };
      item->SetEnabled(GetEnabled());
    }
    if (i >= FGeneratedItems.GetCount()) break;
    auto* link = static_cast<TgxBarItemLink*>(Target->Add());
    link->SetMergeSource(ContainerLink);
    link->SetIndex(StartIndex + i);
    link->SetItem(GeneratedItem(i));
    link->SetBeginGroup(i == 0 || pendingGroup);
    if (ContainerLink != nullptr) link->CopyRecentFrom(ContainerLink);
    pendingGroup = false;
    ++i;
  }
}

void TgxBarListItem::DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) {
  for (Integer line = 0; line < FItems->GetCount() && StartIndex < Target->GetCount(); ++line)
    if (FItems->Get(line) != kSeparatorLine) delete Target->GetLink(StartIndex);
}

void TgxBarListItem::ClearItemList() {
  // Generated items stay as long as the first one still has links, since those links point at
  // them; the next CreateLinks then reuses the items.
  if (FGeneratedItems.GetCount() == 0 || GeneratedItem(0)->LinkCount() == 0) FGeneratedItems.Clear();
  TCustomgxBarContainerItem::ClearItemList();
}

// ---------------------------------------------------------------- extra-pane list item

String TgxBarExtraPaneListItem::GetEntryDisplayText(Integer Index) const {
  auto* entry = dynamic_cast<TgxBarExtraPaneEntry*>(GetItems()->Objects(Index));
  String text = entry != nullptr ? entry->DisplayText : String();
  // The event gets the entry's text and may replace it; only when it ends up empty is the file
  // name used, without folder and extension: docs\report.txt becomes report.
  if (OnGetEntryText) OnGetEntryText(const_cast<TgxBarExtraPaneListItem*>(this), Index, text);
  if (text.empty() && entry != nullptr) text = ChangeFileExt(ExtractFileName(entry->FileName), "");
  return text;
}

TgxBarItem* TgxBarExtraPaneListItem::CreateCaptionItem() {
  return new TgxBarLabel(FBarManager != nullptr ? FBarManager->GetOwner() : GetOwner());
}

void TgxBarExtraPaneListItem::CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                                          bool FireGetData) {
  TgxBarListItem::CreateLinks(Target, StartIndex, ContainerLink, FireGetData);
  // One entry with an image is enough to give all entries the caption-and-glyph style. The label
  // of an earlier run has tag -1 and is skipped below, as it stands for no line.
  bool anyImage = false;
  for (Integer line = 0; line < GetItems()->GetCount(); ++line)
    if (auto* entry = dynamic_cast<TgxBarExtraPaneEntry*>(GetItems()->Objects(line)); entry && entry->ImageIndex != -1)
      anyImage = true;
  for (Integer i = 0; i < GeneratedItemCount(); ++i) {
    TgxBarItem* item = GeneratedItem(i);
    if (item->GetTag() < 0) continue;
    auto* entry = dynamic_cast<TgxBarExtraPaneEntry*>(GetItems()->Objects(static_cast<Integer>(item->GetTag())));
    if (entry != nullptr && entry->ImageIndex != -1) item->SetImageIndex(entry->ImageIndex);
    item->SetPaintStyle(anyImage ? psCaptionGlyph : psStandard);
  }
  // The label follows the entries in the generated list and is made once.
  TgxBarItem* label = nullptr;
  if (GeneratedItemCount() > 0 && GeneratedItem(GeneratedItemCount() - 1)->GetTag() == -1) {
    label = GeneratedItem(GeneratedItemCount() - 1);
  } else {
    label = CreateCaptionItem();
    label->SetTag(-1);
    AddGeneratedItem(label);
  }
  label->SetCaption(GetCaption());
  auto* link = static_cast<TgxBarItemLink*>(Target->Add());
  link->SetMergeSource(ContainerLink);
  // Inserted last but at StartIndex, the label goes in front: entries placed at 4 and 5 move to 5
  // and 6.
  link->SetIndex(StartIndex);
  link->SetItem(label);
  if (ContainerLink != nullptr) link->CopyRecentFrom(ContainerLink);
}

// ---------------------------------------------------------------- sub-menu layout

void TCustomgxBarSubItem::SubMenuLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry) {
  gxBarSubItemLayoutWrite(this, FItemLinks.get(), Ini, Base, Registry);
}

void TCustomgxBarSubItem::SubMenuLayoutRead(TCustomIniFile* Ini, const String& Base, bool Registry) {
  gxBarSubItemLayoutRead(this, FItemLinks.get(), Ini, Base, Registry);
}

void TCustomgxBarSubItem::SubMenuUsageRead(TCustomIniFile* Ini, const String& Base) {
  gxBarSubItemUsageRead(this, FItemLinks.get(), Ini, Base);
}

void TCustomgxBarSubItem::SubMenuLayoutReload(TCustomIniFile* Ini, const String& Base) {
  gxBarSubItemLayoutReload(this, FItemLinks.get(), Ini, Base);
}

// ---------------------------------------------------------------- a sub-item's stored links

String gxBarSubItemSection(TgxBarItem* Item, const String& Base) { return Base + "SubItem_" + Item->GetName(); }

void gxBarSubItemLayoutWrite(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base,
                             bool Registry) {
  if (Links == nullptr || Item->GetName().empty()) return;
  Links->SaveLinks(Ini, gxBarSubItemSection(Item, Base), Registry);
}

void gxBarSubItemLayoutRead(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base,
                            bool Registry) {
  if (Links == nullptr || Item->GetName().empty()) return;
  const String section = gxBarSubItemSection(Item, Base);
  // A missing count reads as -1 and leaves the present links alone; a stored 0 means an empty menu
  // and is loaded as such.
  if (Ini->ReadInteger(section, "ItemLinkCount", -1) >= 0) Links->LoadLinks(Ini, section, Registry);
}

void gxBarSubItemUsageRead(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base) {
  if (Links == nullptr || Item->GetName().empty()) return;
  Links->LoadLinkRecentUse(Ini, gxBarSubItemSection(Item, Base));
}

void gxBarSubItemLayoutReload(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base) {
  if (Links == nullptr || Item->GetName().empty()) return;
  // Links come first: the usage data belongs to the links just loaded, and the nested menus are
  // reached through them.
  gxBarSubItemLayoutRead(Item, Links, Ini, Base, false);
  gxBarSubItemUsageRead(Item, Links, Ini, Base);
  Links->LoadSubMenusLayout(Ini, Base);
}
