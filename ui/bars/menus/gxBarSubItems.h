#pragma once
// Items that open or expand into other items: the sub-item shows its own
// links as a sub-menu; container items do not open a menu of their own but
// are expanded in place by the bar or menu that shows them (the container
// into its links, the list item into one generated button per line, the
// extra-pane list item into its entries under a caption label).
#include <functional>
#include <memory>
#include <vector>

#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPopupMenu.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"

class TgxBar;

class TCustomgxBarSubItem : public TgxBarItem, public IgxBarLinksOwner, public IgxBarSubMenuOwner {
  RTL_CLASS(TCustomgxBarSubItem, TgxBarItem)

 public:
  explicit TCustomgxBarSubItem(TComponent* AOwner);
  ~TCustomgxBarSubItem() override;

  // ---- new virtual operations
  void DoPaintBar(TuiCanvas* Canvas, const TRect& R) override;
  virtual void CloseUp();
  virtual void Detaching();
  virtual void Popup();

  // ---- item overrides
  void BarManagerChanged() override;
  bool HandlesShortCutDirectly() const override { return false; }
  TgxBarItemLinks* GetItemLinks() const override { return FItemLinks.get(); }
  bool IsSubItem() const override { return true; }
  Word GetDesignOperations() const override;
  // The sub-menu's own section of a stored layout ("SubItem_" + Name).
  void SubMenuLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry) override;
  void SubMenuLayoutRead(TCustomIniFile* Ini, const String& Base, bool Registry) override;
  void SubMenuUsageRead(TCustomIniFile* Ini, const String& Base) override;
  void SubMenuLayoutReload(TCustomIniFile* Ini, const String& Base) override;

  // ---- links owner
  // A menu place, and no item whose own links contain this sub-item.
  bool CanContainItem(TgxBarItem* Item, String& Message) override;
  // The sub-menu window, owned by the manager.
  IgxBarLinksWindow* CreateBarControl() override;
  TComponent* GetOwnerComponent() override { return this; }
  TgxBarItemLinks* GetItemLinks() override { return FItemLinks.get(); }

  // ---- properties
  Integer GetBarSize() const override { return FBarSize; }
  void SetBarSize(Integer Value) { FBarSize = Value < 0 ? 0 : Value; }
  bool GetDetachable() const { return FDetachable; }
  void SetDetachable(bool Value) { FDetachable = Value; }
  // The index of the detaching bar in the manager's bars, -1 for none;
  // out-of-range values become -1.
  Integer GetDetachingBar() const;
  void SetDetachingBar(Integer Value);
  TgxBar* DetachingBarObject() const { return FDetachingBar; }
  // A bar going away stops being the detaching bar.
  void BarChanged(TgxBar* Bar, bool Destroying);
  void SetInternalChanges(bool Value);
  const TgxBarItemOptions& GetItemOptions() const { return FItemLinks->ItemOptions; }
  void SetItemOptions(const TgxBarItemOptions& Value) { FItemLinks->SetItemOptions(Value); }

  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDetaching;
  TgxBarPaintSubMenuBarEvent OnPaintBar;
  TNotifyEvent OnPopup;
  // Made by the customization's item editor: its menu is never customized,
  // and disabled it does not drop down.
  bool CreatedByItemEditor = false;
  bool IsMenuMadeByItemEditor() const override { return CreatedByItemEditor; }

 private:
  Integer FBarSize = 0;
  bool FDetachable = false;
  TgxBar* FDetachingBar = nullptr;
  bool FInternalChanges = false;
  std::unique_ptr<TgxBarItemLinks> FItemLinks;
};

class TgxBarSubItem : public TCustomgxBarSubItem {
  RTL_CLASS(TgxBarSubItem, TCustomgxBarSubItem)

 public:
  using TCustomgxBarSubItem::TCustomgxBarSubItem;
  bool IsSubMenuKindOf(TgxBarItem* Item) const override { return dynamic_cast<TgxBarSubItem*>(Item) != nullptr; }
  String GetDefaultCaption() const override;
  bool AllowCustomizing = true;
  bool AllowsMenuCustomizing() const override { return AllowCustomizing; }
};

class TCustomgxBarContainerItem : public TCustomgxBarSubItem, public IgxBarExpandingItem {
  RTL_CLASS(TCustomgxBarContainerItem, TCustomgxBarSubItem)

 public:
  using TCustomgxBarSubItem::TCustomgxBarSubItem;

  // Expands the item into Target from StartIndex on for ContainerLink;
  // FireGetData runs OnGetData first.
  void CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                   bool FireGetData) override;
  void DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) override {}
  virtual void ClearItemList() { FNeedClear = false; }
  virtual bool GroupsFirstLink() { return true; }
  // Every link is evaluated again; not inside OnGetData.
  virtual void ItemsChanged();

  bool HasContent() const override { return static_cast<bool>(OnGetData); }
  bool IsInGetData() const { return FInGetData; }
  // The item controls ask for the generated items to be made anew.
  void SetNeedClear() { FNeedClear = true; }

  TNotifyEvent OnGetData;

 protected:
  bool FInGetData = false;
  bool FNeedClear = false;
};

class TgxBarContainerItem : public TCustomgxBarContainerItem {
  RTL_CLASS(TgxBarContainerItem, TCustomgxBarContainerItem)

 public:
  explicit TgxBarContainerItem(TComponent* AOwner);
  void CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                   bool FireGetData) override;
  void DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) override;
  bool HasContent() const override;
  bool IsSubMenuKindOf(TgxBarItem* Item) const override {
    return dynamic_cast<TgxBarContainerItem*>(Item) != nullptr;
  }
  // Unresolved links count as content.
  virtual bool HasVisibleLinks() const;
};

class TgxBarListItem : public TCustomgxBarContainerItem {
  RTL_CLASS(TgxBarListItem, TCustomgxBarContainerItem)

 public:
  explicit TgxBarListItem(TComponent* AOwner);
  ~TgxBarListItem() override;

  virtual String GetEntryHint(const String& Text) const { return String(); }
  virtual String GetEntryCaption(const String& Text) const { return Text; }
  virtual String GetEntryDisplayText(Integer Index) const;

  void CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                   bool FireGetData) override;
  void DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) override;
  void ClearItemList() override;
  bool HasContent() const override;
  // The base click only without an active link (the entries click).
  void DoClick() override;

  TStringList* GetItems() const { return FItems.get(); }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  Integer GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer Value) { FItemIndex = Value; }
  // The position of ItemIndex among the lines that are not "-".
  Integer GetDataIndex() const;
  void SetDataIndex(Integer Value);
  bool GetShowCheck() const { return FShowCheck; }
  void SetShowCheck(bool Value) { FShowCheck = Value; }
  bool GetShowNumbers() const { return FShowNumbers; }
  void SetShowNumbers(bool Value) { FShowNumbers = Value; }
  Integer GeneratedItemCount() const { return FGeneratedItems.GetCount(); }
  TgxBarItem* GeneratedItem(Integer Index) const { return static_cast<TgxBarItem*>(FGeneratedItems.Get(Index)); }

 protected:
  // A new entry button owned by the manager's owner; Checked: the current
  // line with ShowCheck.
  TgxBarItem* CreateEntryItem(bool Checked);
  void AddGeneratedItem(TgxBarItem* Item) { FGeneratedItems.Add(Item); }
  void EntryClick(TObject* Sender);

 private:
  Integer FItemIndex = -1;
  TComponentList FGeneratedItems{true};
  std::unique_ptr<TStringList> FItems;
  bool FShowCheck = false;
  bool FShowNumbers = true;
};

// What the extra pane keeps per line of an extra-pane list item.
class TgxBarExtraPaneEntry : public TObject {
 public:
  String DisplayText;
  Integer ImageIndex = -1;
  String FileName;
};

class TgxBarExtraPaneListItem : public TgxBarListItem {
  RTL_CLASS(TgxBarExtraPaneListItem, TgxBarListItem)

 public:
  using TgxBarListItem::TgxBarListItem;
  String GetEntryHint(const String& Text) const override { return Text; }
  // The entry's display text, then OnGetEntryText, else the file name
  // without folder and extension.
  String GetEntryDisplayText(Integer Index) const override;
  void CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                   bool FireGetData) override;
  bool HasContent() const override { return TgxBarListItem::HasContent() && !GetCaption().empty(); }

  std::function<void(TObject* Sender, Integer Index, String& Text)> OnGetEntryText;

 protected:
  // The caption label before the entries.
  TgxBarItem* CreateCaptionItem();
};

// What a sub-item's layout operations do with its own links (section
// Base + "SubItem_" + its name; nothing for an item without a name).
String gxBarSubItemSection(TgxBarItem* Item, const String& Base);
void gxBarSubItemLayoutWrite(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base,
                             bool Registry);
// Only when the section holds "ItemLinkCount".
void gxBarSubItemLayoutRead(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base,
                            bool Registry);
void gxBarSubItemUsageRead(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base);
// Links and usage again, then every sub-menu below its links.
void gxBarSubItemLayoutReload(TgxBarItem* Item, TgxBarItemLinks* Links, TCustomIniFile* Ini, const String& Base);
