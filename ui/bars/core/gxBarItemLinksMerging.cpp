// Item links in a layout store (their keys, the collection's reading with
// the links of items that are newer than the layout, recent use) and the
// merging of one bar's or menu's links into another's.
#include <algorithm>

#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarLayoutStorage.h"
#include "gxBarManager.h"
#include "Bitmap.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Shared by the whole process and holding one bar at a time. SetMergingBar simply overwrites the
// former value, so code that nests merges has to save it and put it back.
TgxBar* gMergingBar = nullptr;

String delimiter(bool Registry) { return Registry ? "\\" : "."; }

// For section Bars and index 3 this gives Bars\ItemLink3 in the registry, a key nested under Bars,
// and Bars.ItemLink3 in an ini file, where sections cannot nest.
String linkSection(const String& Section, bool Registry, Integer Index) {
  return Section + delimiter(Registry) + "ItemLink" + IntToStr(Index);
}

// The first byte of a binary value; -1 when there is none.
Integer readByte(TCustomIniFile* Ini, const String& Section, const String& Key) {
  TMemoryStream stream;
  if (Ini->ReadBinaryStream(Section, Key, &stream) <= 0) return -1;
  return stream.Memory()[0];
}

void writeByte(TCustomIniFile* Ini, const String& Section, const String& Key, Byte Value) {
  TMemoryStream stream;
  stream.WriteBuffer(&Value, 1);
  // Writing left the position behind the byte; the stream has to be handed over from its start.
  stream.SetPosition(0);
  Ini->WriteBinaryStream(Section, Key, &stream);
}

bool isToolbarCollection(const TgxBarItemLinks* Links) {
  return Links->GetLinksOwner() != nullptr && Links->GetLinksOwner()->IsToolbarOwner();
}

// Asked when writing and again when reading, so stored counts are ignored while recent use is
// switched off.
bool writesRecentUse(TgxBarItemLinks* Links) {
  return Links->GetManager() != nullptr && Links->GetManager()->CanShowRecentItems() && Links->UsesRecentItems();
}

}  // namespace

TgxBar* GetMergingBar() { return gMergingBar; }
void SetMergingBar(TgxBar* Bar) { gMergingBar = Bar; }

// ---------------------------------------------------------------- link

TgxBarItem* TgxBarItemLink::ItemForAssign(TgxBarItem* Source) const {
  // The source item is taken as it is unless a toolbar reset or a component update is running. In
  // those two cases only its name counts: it is looked up under the manager's owner, or in the
  // manager itself. Either lookup may find nothing, so the result can be null for a source that is
  // not.
  TgxBarManager* manager = Manager();
  if (Source == nullptr || manager == nullptr) return Source;
  if (gxBarIsResettingToolbar()) {
    TComponent* owner = manager->GetOwner();
    return owner != nullptr ? dynamic_cast<TgxBarItem*>(owner->FindComponent(Source->GetName())) : nullptr;
  }
  TComponent* linksOwner = GetLinks()->OwnerComponent();
  if (manager->GetComponentState().Contains(csUpdating) ||
      (linksOwner != nullptr && linksOwner->GetComponentState().Contains(csUpdating)))
    return manager->GetItemByName(Source->GetName());
  return Source;
}

// LayoutRead finds items by name, so a nameless one could not be found again, and merged links
// belong to another bar's layout. LayoutWrite uses FItem unchecked and relies on this test having
// passed.
bool TgxBarItemLink::IsStorable() const {
  return FItem != nullptr && !FItem->GetName().empty() && FMergedFromBar == nullptr;
}

// A user value is written only when its bit in FUserDefine is set, and LayoutRead tests the same
// bits, so a change to a key or its condition has to be made on both sides.
void TgxBarItemLink::LayoutWrite(TCustomIniFile* Ini, const String& Section, bool Registry) {
  TgxBarItemLinks* links = GetLinks();
  Ini->WriteString(Section, "ItemName", FItem->GetName());
  Ini->WriteBool(Section, "BeginGroup", FBeginGroup);
  writeByte(Ini, Section, "UserDefine", static_cast<Byte>(FUserDefine.Bits()));
  if (FUserDefine.Contains(udCaption)) Ini->WriteString(Section, "UserCaption", FUserCaption);
  if (FUserDefine.Contains(udPaintStyle)) Ini->WriteInteger(Section, "UserPaintStyle", FUserPaintStyle);
  if (FUserDefine.Contains(udWidth)) Ini->WriteInteger(Section, "UserWidth", FUserWidth);
  if (Registry && FUserDefine.Contains(udGlyph)) {
    TMemoryStream stream;
    FUserGlyph->SaveToStream(&stream);
    stream.SetPosition(0);
    Ini->WriteBinaryStream(Section, "UserGlyph", &stream);
  }
  if (isToolbarCollection(links)) {
    Ini->WriteInteger(Section, "ButtonGroup", FButtonGroup);
    Ini->WriteInteger(Section, "Position", FPosition);
    writeByte(Ini, Section, "ViewLevels", static_cast<Byte>(FViewLevels.Bits()));
    Ini->WriteBool(Section, "Visible", FVisible);
  }
  if (writesRecentUse(links)) {
    Ini->WriteInteger(Section, "UseCount", static_cast<Integer>(FUseCount));
    Ini->WriteInteger(Section, "RecentIndex", RecentIndex());
  }
  TgxBarManager* manager = Manager();
  if (manager != nullptr && manager->HasInternalState(bmsWritingSavedState))
    Ini->WriteBool(Section, "MostRecentlyUsed", FMostRecentlyUsed);
}

// False means that the stored name matches no item of the manager; LoadLinks then deletes the
// link. A missing name returns true, and the link stays without an item.
bool TgxBarItemLink::LayoutRead(TCustomIniFile* Ini, const String& Section, bool Registry) {
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = Manager();
  const String name = Ini->ReadString(Section, "ItemName", String());
  if (name.empty()) return true;
  TgxBarItem* item = manager != nullptr ? manager->GetItemByName(name) : nullptr;
  if (item == nullptr) return false;
  SetItem(item);
  SetBeginGroup(Ini->ReadBool(Section, "BeginGroup", false));
  // Older ini files hold the set as one decimal digit.
  Integer defines = -1;
  if (!Registry) {
    const String text = Ini->ReadString(Section, "UserDefine", String());
    // The text "5" gives 5, that is bits 0 and 2. Longer text, or a single character that is no
    // digit, leaves -1 and falls through to the binary value.
    if (text.size() == 1) defines = StrToIntDef(text, -1);
  }
  if (defines < 0) defines = readByte(Ini, Section, "UserDefine");
  TgxBarUserDefines set;
  // Only the low four bits are taken, so a stored 0x13 counts as 0x03. Both 0 and -1 leave the set
  // empty.
  if (defines > 0) set = TgxBarUserDefines::FromBits(static_cast<uint32_t>(defines & 0x0F));
  if (set.Contains(udCaption)) FUserCaption = Ini->ReadString(Section, "UserCaption", String());
  if (set.Contains(udPaintStyle))
    FUserPaintStyle = gxBarReadOrdinal(Ini, Section, "UserPaintStyle", psStandard, psCaptionGlyph + 1);
  if (set.Contains(udWidth)) FUserWidth = Ini->ReadInteger(Section, "UserWidth", 100);
  if (set.Contains(udGlyph)) {
    bool loaded = false;
    if (Registry) {
      TMemoryStream stream;
      if (Ini->ReadBinaryStream(Section, "UserGlyph", &stream) > 0) {
        // A value that is no bitmap leaves the link without a user glyph.
        try {
          FUserGlyph->LoadFromStream(&stream);
          loaded = true;
        } catch (const std::exception&) {
          TBitmap empty;
          FUserGlyph->Assign(&empty);
        }
      }
    }
    if (Registry && !loaded) set.Exclude(udGlyph);
  }
  FUserDefine = set;
  if (isToolbarCollection(links)) {
    FButtonGroup = gxBarReadOrdinal(Ini, Section, "ButtonGroup", FButtonGroup, bgpMember + 1);
    FPosition = gxBarReadOrdinal(Ini, Section, "Position", FPosition, ipContinuesRow + 1);
    const Integer levels = readByte(Ini, Section, "ViewLevels");
    // A missing value (-1) keeps the present levels, whereas a stored 0 is valid and clears them.
    if (levels >= 0) FViewLevels = TgxBarItemViewLevels::FromBits(static_cast<uint32_t>(levels & 0x0F));
    // Only parked here, like the use count and recent index below; ApplyLoadedRecentUse carries
    // them over once the links are all in the collection.
    FLoadedVisible = Ini->ReadBool(Section, "Visible", true);
  }
  if (writesRecentUse(links)) {
    FLoadedUseCount = Ini->ReadInteger(Section, "UseCount", 0);
    FLoadedRecentIndex = Ini->ReadInteger(Section, "RecentIndex", -1);
  }
  return true;
}

// ---------------------------------------------------------------- collection: layout

void TgxBarItemLinks::LoadLinks(TCustomIniFile* Ini, const String& Section, bool Registry) {
  BeginUpdate();
  // Runs on every way out, exceptions included, and applies the parked values only after the
  // update has ended.
  TScopeExit finish([this] {
    EndUpdate();
    ApplyLoadedRecentUse(true);
  });
  const std::vector<TgxBarItem*>* newItems = FManager != nullptr ? FManager->GetNewItems() : nullptr;
  std::vector<TgxBarItemLink*> kept;
  // Backwards, so that a deletion does not shift the positions still to visit and link i - 1 is
  // still there when its name is needed.
  for (Integer i = GetCount() - 1; i >= 0; --i) {
    TgxBarItemLink* link = GetLink(i);
    TgxBarItem* item = link->GetItem();
    const bool isNew = newItems != nullptr && !newItems->empty() && item != nullptr &&
                       std::find(newItems->begin(), newItems->end(), item) != newItems->end();
    if (!isNew) {
      delete link;
      continue;
    }
    // Without its merge marks the kept link counts as the collection's own, so Unmerge leaves it
    // alone.
    link->FMergedFromBar = nullptr;
    link->FMergeSource = nullptr;
    TgxBarItem* before = i > 0 ? GetLink(i - 1)->GetItem() : nullptr;
    // The name is kept instead of the link, because the predecessor may be deleted in the next
    // round and made anew from the layout.
    link->FPredecessorName = before != nullptr ? before->GetName() : String();
    link->FLoadedVisible = link->FVisible;
    // Inserting at the front restores the original order. If two new links stood side by side, the
    // first must be back in place before the second looks for it.
    kept.insert(kept.begin(), link);
  }
  Integer count = Ini->ReadInteger(Section, "ItemLinkCount", 0);
  // A count beyond the link sections there are would only make empty links.
  count = std::min(count, gxBarCountIndexedSections(Ini, Section, delimiter(Registry) + "ItemLink", Registry, count));
  for (Integer i = count - 1; i >= 0; --i) {
    // Going from the last section to the first and always inserting at 0 leaves the sections in
    // stored order, ahead of the kept links.
    auto* link = static_cast<TgxBarItemLink*>(Insert(0));
    if (!link->LayoutRead(Ini, linkSection(Section, Registry, i), Registry)) delete link;
  }
  for (TgxBarItemLink* link : kept) {
    if (link->FPredecessorName.empty()) {
      link->SetIndex(0);
    } else if (const Integer at = IndexOfItemName(link->FPredecessorName); at >= 0) {
      // Taking the link out shifts what follows it. From index 5 with the predecessor at 1 the
      // target is 2; from index 1 with the predecessor at 4, the predecessor drops to 3 and the
      // target is 4.
      link->SetIndex(link->GetIndex() > at ? at + 1 : at);
    }
    link->FPredecessorName.clear();
  }
  RefreshVisibleLists();
}

void TgxBarItemLinks::ApplyLoadedRecentUse(bool WithVisibility) {
  for (Integer i = GetCount() - 1; i >= 0; --i)
    if (GetLink(i)->GetItem() != nullptr) GetLink(i)->ResetUseCount();
  if (WithVisibility)
    for (Integer i = 0; i < GetCount(); ++i) GetLink(i)->SetVisible(GetLink(i)->FLoadedVisible);
  // Positions are filled in rising order, so that a later move does not push aside one already
  // set. Loaded indexes 2, 0, 1 for A, B, C give the order B, C, A.
  for (Integer k = 0; k < GetCount(); ++k)
    for (Integer i = 0; i < GetCount(); ++i) {
      TgxBarItemLink* link = GetLink(i);
      if (link->FLoadedRecentIndex != k) continue;
      link->FUseCount = static_cast<Cardinal>(link->FLoadedUseCount);
      link->SetRecentIndex(k);
      link->FLoadedRecentIndex = -1;
    }
  // Indexes beyond the last position are not applied; they are forgotten.
  for (Integer i = 0; i < GetCount(); ++i) GetLink(i)->FLoadedRecentIndex = -1;
  if (FBarWindow != nullptr && !FBarWindow->IsWindowDestroying() && FBarWindow->AsWinControl()->HandleAllocated())
    FBarWindow->RecreateWindowControls();
}

void TgxBarItemLinks::LoadLinkRecentUse(TCustomIniFile* Ini, const String& Section) {
  const bool registry = !Section.empty() && Section[0] == '\\';
  const Integer count = std::min(Ini->ReadInteger(Section, "ItemLinkCount", 0), GetCount());
  // Sections are matched to links by position, so the links must still stand in the stored order.
  for (Integer i = 0; i < count; ++i)
    GetLink(i)->FMostRecentlyUsed = Ini->ReadBool(linkSection(Section, registry, i), "MostRecentlyUsed", true);
  ApplyLoadedRecentUse(false);
  CompactRecentOrder();
}

void TgxBarItemLinks::SaveLinks(TCustomIniFile* Ini, const String& Section, bool Registry) {
  Integer written = 0;
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarItemLink* link = GetLink(i);
    // A skipped link uses up no number: for A, a merged link and B the sections are 0 and 1 and
    // the count is 2, so the reader meets no gap.
    if (!link->IsStorable()) continue;
    link->LayoutWrite(Ini, linkSection(Section, Registry, written), Registry);
    ++written;
  }
  Ini->WriteInteger(Section, "ItemLinkCount", written);
}

void TgxBarItemLinks::LoadSubMenusLayout(TCustomIniFile* Ini, const String& Base) {
  for (Integer i = 0; i < GetCount(); ++i)
    if (TgxBarItem* item = GetLink(i)->GetItem()) item->SubMenuLayoutReload(Ini, Base);
}

void TgxBarItemLinks::ResolveLoadedItems() {
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarItemLink* link = GetLink(i);
    if (link->FItemName.empty()) continue;
    TgxBarItem* item = FManager != nullptr ? FManager->GetItemByName(link->FItemName) : nullptr;
    link->FItemName.clear();
    if (item != nullptr) link->SetItemRaw(item);
  }
  ApplyLoadedRecentUse(true);
}

// ---------------------------------------------------------------- collection: merging

void TgxBarItemLinks::Merge(TgxBarItemLinks* Source) {
  // Each source link either joins its submenu to a target's, is copied into this collection, or is
  // left out. The kind and index worked out first are only a proposal until the manager has been
  // asked.
  if (Source == nullptr) return;
  for (Integer s = 0; s < Source->GetCount(); ++s) {
    TgxBarItemLink* source = Source->GetLink(s);
    TgxBarItem* item = source->GetItem();
    if (item == nullptr) continue;
    TgxBarItemMergeKind kind = mkNone;
    Integer index = -1;
    if (item->GetMergeKind() != mkNone) {
      if (item->GetMergeKind() == mkMergeByCaption)
        for (Integer i = GetCount() - 1; i >= 0; --i) {
          TgxBarItem* target = GetLink(i)->GetItem();
          if (target != nullptr && target->GetMergeKind() == mkMergeByCaption &&
              GetLink(i)->GetCaption() == source->GetCaption() && TgxBarItem::AreMergeCompatible(target, item)) {
            kind = mkMergeByCaption;
            index = i;
            break;
          }
        }
      if (kind == mkNone) {
        Integer best = -1;
        for (Integer i = 0; i < GetCount(); ++i) {
          TgxBarItem* target = GetLink(i)->GetItem();
          if (target == nullptr || target->GetMergeOrder() > item->GetMergeOrder()) continue;
          // The place is behind the last of the targets with the highest merge order not above the
          // item's. With targets 0, 10, 20 and an item of 10, best is 1 and index 2. Equal orders
          // keep the source's sequence, and no fitting target gives index 0.
          if (best < 0 || target->GetMergeOrder() >= GetLink(best)->GetItem()->GetMergeOrder()) best = i;
        }
        kind = mkAdd;
        index = best + 1;
      }
    }
    // Also reached with mkNone and -1. Kind and index are checked afresh after the call, so an
    // index out of range drops the link.
    if (FManager != nullptr) FManager->DoMergeItemLink(this, Source, source, kind, index);
    if (kind == mkMergeByCaption) {
      TgxBarItem* target = index >= 0 && index < GetCount() ? GetLink(index)->GetItem() : nullptr;
      if (target == nullptr || !TgxBarItem::AreMergeCompatible(target, item)) continue;
      if (target->GetItemLinks() != nullptr) target->GetItemLinks()->Merge(item->GetItemLinks());
    } else if (kind == mkAdd) {
      if (index < 0 || index > GetCount()) continue;
      auto* link = static_cast<TgxBarItemLink*>(Insert(index));
      link->Assign(source);
      link->FMergeSource = source;
    }
  }
}

// A null Bar removes the links merged from any bar, otherwise only those of the given one go.
void TgxBarItemLinks::Unmerge(TgxBar* Bar) {
  for (Integer i = GetCount() - 1; i >= 0; --i) {
    TgxBarItemLink* link = GetLink(i);
    const bool merged = Bar != nullptr ? link->FMergedFromBar == Bar : link->FMergedFromBar != nullptr;
    if (merged) {
      delete link;
      continue;
    }
    // Merging by caption puts links into the submenus of items that stay, so those are searched
    // too. The test against this keeps a menu holding its own item from recursing into itself.
    if (TgxBarItem* item = link->GetItem())
      if (TgxBarItemLinks* inner = item->GetItemLinks(); inner != nullptr && inner != this) inner->Unmerge(Bar);
  }
}
