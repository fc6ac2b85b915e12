#pragma once
// The popups of customizing: the item-link popup a right click on a link
// opens (its entries change the link or delete it and, at design time, add
// new items through the bar-control editors), and the toolbars popup of a
// dock site or toolbar. The design helpers decide per kind of bar window
// which entries appear.
#include <functional>
#include <vector>

#include "gxBarPopupMenu.h"
#include "gxBarSubMenu.h"
#include "platform/rtl/ClassRef.h"

class TCustomgxBarControl;
class TgxBarItem;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarManager;
struct IgxBarPainter;

// Item-link popup commands; an entry's Tag holds the code in its high word
// and an index in its low word.
enum TgxBarPopupCommand : Integer {
  pcReset,
  pcDelete,
  pcDeleteItem,
  pcDeleteLink,
  pcCaption,
  pcPaintStyle,
  pcPosition,
  pcViewLevels,
  pcButtonGroup,
  pcDistributed,
  pcBeginGroup,
  pcVisible,
  pcMostRecentlyUsed,
};
inline intptr_t PopupCommandTag(Integer Code, Integer Index) { return (Code << 16) | (Index & 0xFFFF); }

// The menu window of the library's own popups: never customizing (its
// entries run while the bars are customized) and always inside a
// quick-customization control.
class TgxBarInternalSubMenuControl : public TgxBarSubMenuControl {
  RTL_CLASS(TgxBarInternalSubMenuControl, TgxBarSubMenuControl)

 public:
  using TgxBarSubMenuControl::TgxBarSubMenuControl;
  bool IsCustomizing() override { return false; }
  bool IsInQuickControl() override { return true; }
};

class TgxBarCustomizingPopup : public TgxBarPopupMenu {
  RTL_CLASS(TgxBarCustomizingPopup, TgxBarPopupMenu)

 public:
  using TgxBarPopupMenu::TgxBarPopupMenu;
  ~TgxBarCustomizingPopup() override;
  const TMetaClass* GetSubMenuControlClass() override { return TgxBarInternalSubMenuControl::StaticClass(); }
};

class TgxBarToolbarsPopup : public TgxBarPopupMenu {
  RTL_CLASS(TgxBarToolbarsPopup, TgxBarPopupMenu)

 public:
  using TgxBarPopupMenu::TgxBarPopupMenu;
  const TMetaClass* GetSubMenuControlClass() override { return TgxBarInternalSubMenuControl::StaticClass(); }
};

// ---------------------------------------------------------------- bar-control editors

// The entries that add new items. One instance per kind.
class TgxBarControlEditor {
 public:
  virtual ~TgxBarControlEditor() = default;
  // The item class an entry creates (the entry's caption tells it for the
  // class list); nil: none.
  virtual const TMetaClass* GetItemClass(const String& EntryCaption) const { return nullptr; }
  virtual String GetEntryCaption() const { return String(); }
  virtual void InitializeEntry(TgxBarItemLink* Link) const {}
  virtual const TMetaClass* GetEntryClass() const { return nullptr; }
  virtual void ItemAdded(TgxBarItemLink* Link, const String& EntryCaption) const {}
  void AddEntry(TgxBarItemLinks* Links) const;
};

class TgxAddSubItemEditor : public TgxBarControlEditor {
 public:
  const TMetaClass* GetItemClass(const String&) const override;
  String GetEntryCaption() const override;
  void InitializeEntry(TgxBarItemLink* Link) const override;
  const TMetaClass* GetEntryClass() const override;
};

class TgxAddButtonEditor : public TgxAddSubItemEditor {
 public:
  const TMetaClass* GetItemClass(const String&) const override;
  String GetEntryCaption() const override;
};

class TgxAddLargeButtonEditor : public TgxAddSubItemEditor {
 public:
  const TMetaClass* GetItemClass(const String&) const override;
  String GetEntryCaption() const override;
};

class TgxAddSeparatorEditor : public TgxAddSubItemEditor {
 public:
  const TMetaClass* GetItemClass(const String&) const override;
  String GetEntryCaption() const override;
};

class TgxItemsEditorEx : public TgxBarControlEditor {
 public:
  const TMetaClass* GetItemClass(const String& EntryCaption) const override;
  String GetEntryCaption() const override;
  void InitializeEntry(TgxBarItemLink* Link) const override;
  const TMetaClass* GetEntryClass() const override;
  // One entry per item class offered for customization, in registry order.
  void FillItemClasses(TgxBarItemLinks* Links) const;
};

const TgxBarControlEditor* gxAddSubItemEditor();
const TgxBarControlEditor* gxAddButtonEditor();
const TgxBarControlEditor* gxAddLargeButtonEditor();
const TgxBarControlEditor* gxAddSeparatorEditor();
const TgxBarControlEditor* gxItemsEditorEx();

// ---------------------------------------------------------------- design helpers

class TCustomgxBarControlDesignHelper {
 public:
  virtual ~TCustomgxBarControlDesignHelper() = default;
  virtual bool HasIndependentViewLevels() const { return false; }
  void RemoveExcludedOperations(Word& Operations) const {
    Operations = static_cast<Word>(Operations & ~GetExcludedOperations());
  }
  virtual void GetEditorClasses(std::vector<const TgxBarControlEditor*>& List) const;
  virtual Word GetExcludedOperations() const { return 0x13E0; }
};

class TgxBarControlDesignHelper : public TCustomgxBarControlDesignHelper {
 public:
  Word GetExcludedOperations() const override { return 0x13C0; }
};

class TgxBarSubMenuControlDesignHelper : public TCustomgxBarControlDesignHelper {
 public:
  void GetEditorClasses(std::vector<const TgxBarControlEditor*>& List) const override;
  Word GetExcludedOperations() const override { return 0x03E0; }
};

class TgxBarApplicationMenuControlDesignHelper : public TCustomgxBarControlDesignHelper {};

// Registration (the unit's start-up registers the library's own).
void RegisterBarControlDesignHelper(const TMetaClass* BarControlClass, const TCustomgxBarControlDesignHelper* Helper);
void RegisterBarControlEditor(const TgxBarControlEditor* Editor);
void RegisterCustomizingPopupClasses();
void UnregisterCustomizingPopupClasses();
const std::vector<const TgxBarControlEditor*>& RegisteredBarControlEditors();
// The helper of the nearest registered class of a bar window.
const TCustomgxBarControlDesignHelper* DesignHelperOf(TCustomgxBarControl* AControl);

// ---------------------------------------------------------------- popups

using TgxBarFillPopupProc = std::function<void(TgxBarItemLinks* Links)>;

// Opens the customizing popup of a link at the cursor; an empty one is
// never shown.
void ShowCustomizingPopup(TgxBarManager* Manager, IgxBarPainter* Painter, TgxBarItemLink* Link,
                          TCustomgxBarControl* BarControl, const TgxBarFillPopupProc& Fill);
void ShowItemLinkPopup(TCustomgxBarControl* BarControl, TgxBarItemLink* Link);
void FillItemLinkPopup(TgxBarItemLinks* Links);
// Runs the command of a popup entry (its Tag).
void PopupCommandClick(TgxBarItem* Entry);
// The caption entry's text changed.
void CaptionEditChanged(const String& Text);
void ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter);
void FillToolbarsPopup(TgxBarItemLinks* Links);
// The popup and the chain of bars it was opened from become topmost (True)
// or not (False).
void SetPopupStayOnTop(bool Value);
