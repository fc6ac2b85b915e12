/*
 * Builds and runs the popups shown while bars are customized: the one for an item link and the one
 * that shows or hides toolbars. The design controller carries the shared state: the Show functions
 * store manager, link and bar control there, the fill functions read it back and add entries, and
 * a click finds the link to change through it. A command entry packs its code and an index into
 * its tag, which PopupCommandClick unpacks to change the customizing link and then has the rest of
 * the selection copy that setting. What can be added to a bar comes from registered editors,
 * chosen by a design helper looked up by the bar control's class, so
 * RegisterCustomizingPopupClasses has to run before a popup can offer them.
 */
#include "gxBarCustomizingPopups.h"

#include <algorithm>
#include <utility>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarCustFormPainters.h"
#include "gxBarDesignController.h"
#include "gxBarDragDrop.h"
#include "gxBarEditItems.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "uiWindowUtils.h"

namespace {

// Neither pointer is owned; a registered helper has to live as long as its record.
struct THelperRecord {
  const TMetaClass* BarControlClass;
  const TCustomgxBarControlDesignHelper* Helper;
};

// A function-local static is built on the first call, so registration works however early it runs.
std::vector<THelperRecord>& helpers() {
  static std::vector<THelperRecord> list;
  return list;
}

// The order here is the order in which the add entries appear in the popup.
std::vector<const TgxBarControlEditor*>& editors() {
  static std::vector<const TgxBarControlEditor*> list;
  return list;
}

// The fallback of DesignHelperOf for a null control or a class without a registered relative.
const TCustomgxBarControlDesignHelper* baseHelper() {
  static const TCustomgxBarControlDesignHelper helper;
  return &helper;
}

TgxBarDesignController* controller() { return BarDesignController(); }

// The code sits above the low 16 bits of the tag and the index within them: a tag of 0x30007 reads
// as code 3, index 7. An index above 0xFFFF would spill into the code.
Integer codeOf(TgxBarItem* Entry) { return static_cast<Integer>(Entry->GetTag() >> 16); }
Integer indexOf(TgxBarItem* Entry) { return static_cast<Integer>(Entry->GetTag() & 0xFFFF); }

IgxBarDesigner* selectionDesigner(TgxBarManager* Manager) {
  return Manager != nullptr ? Manager->GetDesigner() : nullptr;
}

bool isDesigning(TgxBarManager* Manager) { return Manager != nullptr && Manager->IsDesigning(); }

// The answer is a bit mask in which bit n stands for command code n. A link answers for its item;
// a link without an item, or an object of another kind, answers 0, which wipes out every command
// once FillItemLinkPopup intersects the masks.
Word operationsOf(TObject* Object) {
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object))
    return link->GetItem() != nullptr ? link->GetItem()->GetDesignOperations() : 0;
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) return component->GetDesignOperations();
  return 0;
}

// A popup entry; the command click is its OnClick.
TgxBarItemLink* addEntry(TgxBarItemLinks* Links, const TMetaClass* Class, bool BeginGroup, Integer Code,
                         Integer Index, const String& Caption) {
  return controller()->AddInternalItem(Links, Class, BeginGroup, PopupCommandTag(Code, Index),
                                       [](TObject* Sender) { PopupCommandClick(static_cast<TgxBarItem*>(Sender)); },
                                       Caption);
}

// A nonzero GroupIndex makes the entries exclusive among themselves. AllowAllUp goes with it
// because a group may have no entry down, as the paint styles do for an item that has none.
TgxBarButton* addCheck(TgxBarItemLinks* Links, bool BeginGroup, Integer Code, Integer Index, const String& Caption,
                       bool Down, Integer GroupIndex = 0) {
  auto* button = static_cast<TgxBarButton*>(
      addEntry(Links, TgxBarButton::StaticClass(), BeginGroup, Code, Index, Caption)->GetItem());
  button->SetButtonStyle(bsChecked);
  if (GroupIndex != 0) {
    button->SetGroupIndex(GroupIndex);
    button->SetAllowAllUp(true);
  }
  button->SetDown(Down);
  return button;
}

// The sub menu gets no click handler of its own; its children carry the same code with their own
// indexes and do the work.
TgxBarSubItem* addSubMenu(TgxBarItemLinks* Links, bool BeginGroup, Integer Code, const String& Caption) {
  auto* sub = static_cast<TgxBarSubItem*>(
      controller()->AddInternalItem(Links, TgxBarSubItem::StaticClass(), BeginGroup, PopupCommandTag(Code, 0),
                                    nullptr, Caption)
          ->GetItem());
  sub->GetItemLinks()->Internal = true;
  return sub;
}

// Indexed by the value of TgxBarItemViewLevel, since the entries cast their position straight to
// it; a change in the enum's order has to be made here too.
const char* const kViewLevelNames[4] = {"ivlLargeIconWithText", "ivlSmallIconWithText", "ivlSmallIcon",
                                        "ivlControlOnly"};
// The index is compared with GetPosition and cast back to TgxBarItemPosition on a click, so the
// order has to follow that enum.
const char* const kPositionNames[3] = {"ipBeginsNewRow", "ipBeginsNewColumn", "ipContinuesRow"};
const char* const kButtonGroupNames[3] = {"bgpNone", "bgpStart", "bgpMember"};

// The down states of the view-level entries beside Entry.
void refreshViewLevelChecks(TgxBarItem* Entry, TgxBarItemLink* Link) {
  // The siblings are reached through the entry's own first link, so an entry without a link has
  // none to refresh.
  if (Entry->LinkCount() == 0 || Link == nullptr) return;
  TgxBarItemLinks* entries = Entry->Links(0)->GetLinks();
  for (Integer i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
    auto* b = dynamic_cast<TgxBarButton*>(entries->GetLink(i)->GetItem());
    if (b == nullptr) continue;
    const Integer index = indexOf(b);
    // Indexes 5 to 8 stand for exactly one level, 0 to 3. An entry is down when the link's set
    // holds that level and nothing else, so a link with two levels leaves all four up.
    if (index >= 5 && index <= 8)
      b->SetDown(Link->GetViewLevels() == TgxBarItemViewLevels{static_cast<TgxBarItemViewLevel>(index - 5)});
  }
}

// Every selected object copies the customizing link's setting of a code.
void applyCommandToSelection(Integer Code) {
  // The customizing link is the source and must already hold the new value when this runs. Without
  // one nothing happens, which is why PopupCommandClick may come here with a null link.
  TgxBarDesignController* c = controller();
  TgxBarItemLink* source = c->GetCustomizingLink();
  TgxBarManager* manager = c->GetCustomizingManager();
  if (source == nullptr) return;
  for (TObject* o : c->GetSelectableSelection(manager)) {
    if (auto* link = dynamic_cast<TgxBarItemLink*>(o)) {
      if (link != source) link->ApplyCustomization(Code, source);
    } else if (auto* item = dynamic_cast<TgxBarItem*>(o)) {
      // A selected item stands for its link only when it has exactly one. Items with none or
      // several are passed over, and so is a link that is the source or the last selected object.
      if (item->LinkCount() == 1) {
        TgxBarItemLink* only = item->Links(0);
        if (only != source && !c->IsLastSelected(only)) only->ApplyCustomization(Code, source);
      }
    }
  }
}

// A link counts as selected when it is in the designer's list or when the designer itself says so;
// without a designer nothing is selected.
bool isDesignSelected(TgxBarManager* Manager, TgxBarItemLink* Link) {
  IgxBarDesigner* designer = selectionDesigner(Manager);
  if (designer == nullptr) return false;
  const std::vector<TObject*> selection = designer->GetSelection();
  return std::find(selection.begin(), selection.end(), Link) != selection.end() || designer->IsLinkSelected(Link);
}

void addItemClick(const TgxBarControlEditor* Editor, TgxBarItem* Entry) {
  TgxBarDesignController* c = controller();
  // The caption is copied first and Entry is not read again, so the rest does not depend on the
  // popup entry staying alive while the item is added.
  const String caption = Entry->GetCaption();
  // The class-list editor looks the class up by this caption; the plain add editors ignore it and
  // return a fixed class.
  const TMetaClass* cls = Editor->GetItemClass(caption);
  if (cls == nullptr) return;
  TgxBarItemLink* link = c->AddItemAfterCustomizingLink(cls);
  if (link == nullptr) return;
  Editor->ItemAdded(link, caption);
  TCustomgxBarControl* bar = link->BarControl();
  // Passes on a right click on the new control, as if the user had made it, so that customizing
  // goes on with the added link. It is skipped when the bar has not built a control for the link.
  if (bar != nullptr && link->GetControl() != nullptr) bar->ControlClicked(link->GetControl(), mbRight, TShiftState{});
}

}  // namespace

// ---------------------------------------------------------------- popups' lifetime

TgxBarCustomizingPopup::~TgxBarCustomizingPopup() {
  // The controller is cleared only if it still points to this popup; a newer popup that has taken
  // its place keeps its state. The lookup may yield null, in which case there is nothing to clear.
  if (TgxBarDesignController* c = ExistingBarDesignController(); c != nullptr && c->GetCustomizingPopup() == this) {
    c->SetCustomizingPopup(nullptr);
    c->SetCustomizingBarControl(nullptr);
  }
}

// ---------------------------------------------------------------- editors

void TgxBarControlEditor::AddEntry(TgxBarItemLinks* Links) const {
  // The entry starts with tag 0 and no click handler, so it never reaches PopupCommandClick;
  // InitializeEntry has to give it its behaviour.
  TgxBarItemLink* link = controller()->AddInternalItem(Links, GetEntryClass(), false, 0, nullptr, GetEntryCaption());
  InitializeEntry(link);
}

const TMetaClass* TgxAddSubItemEditor::GetItemClass(const String&) const { return TgxBarSubItem::StaticClass(); }
String TgxAddSubItemEditor::GetEntryCaption() const { return LoadResString(&gxSBAR_CP_ADDSUBITEM); }
const TMetaClass* TgxAddSubItemEditor::GetEntryClass() const { return TgxBarButton::StaticClass(); }
void TgxAddSubItemEditor::InitializeEntry(TgxBarItemLink* Link) const {
  TgxBarItem* entry = Link->GetItem();
  // The handler keeps a pointer to the editor, so the editor must outlive the entry. The ones
  // created here are function-local statics.
  entry->OnClick = [this](TObject* Sender) { addItemClick(this, static_cast<TgxBarItem*>(Sender)); };
  entry->SetEnabled(true);
}

const TMetaClass* TgxAddButtonEditor::GetItemClass(const String&) const { return TgxBarButton::StaticClass(); }
String TgxAddButtonEditor::GetEntryCaption() const { return LoadResString(&gxSBAR_CP_ADDBUTTON); }

const TMetaClass* TgxAddLargeButtonEditor::GetItemClass(const String&) const {
  return TgxBarLargeButton::StaticClass();
}
String TgxAddLargeButtonEditor::GetEntryCaption() const { return LoadResString(&gxSBAR_CP_ADDLARGEBUTTON); }

const TMetaClass* TgxAddSeparatorEditor::GetItemClass(const String&) const { return TgxBarSeparator::StaticClass(); }
String TgxAddSeparatorEditor::GetEntryCaption() const { return LoadResString(&gxSBAR_CP_ADDSEPARATOR); }

// Turns an entry's caption back into a class, which works because FillItemClasses uses the bare
// class name as the caption. An unknown name gives null, and addItemClick then adds nothing.
const TMetaClass* TgxItemsEditorEx::GetItemClass(const String& EntryCaption) const {
  TgxBarItemList* registry = GetItemClassRegistry();
  for (Integer i = 0; registry != nullptr && i < registry->GetCount(); ++i)
    if (registry->Get(i)->ItemClass->ClassName() == EntryCaption) return registry->Get(i)->ItemClass;
  return nullptr;
}
String TgxItemsEditorEx::GetEntryCaption() const { return LoadResString(&gxSBAR_CP_ADDGXITEM); }
const TMetaClass* TgxItemsEditorEx::GetEntryClass() const { return TgxBarSubItem::StaticClass(); }

void TgxItemsEditorEx::InitializeEntry(TgxBarItemLink* Link) const {
  // The cast relies on GetEntryClass returning the sub item class; the two have to change
  // together.
  auto* sub = static_cast<TgxBarSubItem*>(Link->GetItem());
  sub->SetEnabled(true);
  sub->GetItemLinks()->Internal = true;
  FillItemClasses(sub->GetItemLinks());
}

// Lists the classes the registry offers, one button each. The caption is more than a label:
// addItemClick passes it to GetItemClass, so translating or decorating it would break the lookup.
void TgxItemsEditorEx::FillItemClasses(TgxBarItemLinks* Links) const {
  TgxBarItemList* registry = GetItemClassRegistry();
  if (registry == nullptr) return;
  Links->BeginUpdate();
  TScopeExit endUpdate([Links] { Links->EndUpdate(); });
  for (Integer i = 0; i < registry->GetOfferedItemClassCount(); ++i) {
    const TMetaClass* cls = registry->GetOfferedItemClass(i);
    controller()->AddInternalItem(
        Links, TgxBarButton::StaticClass(), false, 0,
        [this](TObject* Sender) { addItemClick(this, static_cast<TgxBarItem*>(Sender)); }, cls->ClassName());
  }
}

// One instance for the whole run. Its address is its identity: RegisterBarControlEditor compares
// pointers to keep out duplicates.
const TgxBarControlEditor* gxAddSubItemEditor() {
  static const TgxAddSubItemEditor e;
  return &e;
}
const TgxBarControlEditor* gxAddButtonEditor() {
  static const TgxAddButtonEditor e;
  return &e;
}
const TgxBarControlEditor* gxAddLargeButtonEditor() {
  static const TgxAddLargeButtonEditor e;
  return &e;
}
const TgxBarControlEditor* gxAddSeparatorEditor() {
  static const TgxAddSeparatorEditor e;
  return &e;
}
const TgxBarControlEditor* gxItemsEditorEx() {
  static const TgxItemsEditorEx e;
  return &e;
}

// ---------------------------------------------------------------- design helpers

void TCustomgxBarControlDesignHelper::GetEditorClasses(std::vector<const TgxBarControlEditor*>& List) const {
  // This assignment replaces whatever List held, so an override has to call the base first and
  // append afterwards.
  List = RegisteredBarControlEditors();
}

void TgxBarSubMenuControlDesignHelper::GetEditorClasses(std::vector<const TgxBarControlEditor*>& List) const {
  TCustomgxBarControlDesignHelper::GetEditorClasses(List);
  // The separator editor is not among those RegisterCustomizingPopupClasses registers; sub menus
  // get it from here, as the last add entry.
  List.push_back(gxAddSeparatorEditor());
}

// A second registration for the same class replaces the helper in place instead of adding a
// record.
void RegisterBarControlDesignHelper(const TMetaClass* BarControlClass, const TCustomgxBarControlDesignHelper* Helper) {
  auto& list = helpers();
  for (THelperRecord& r : list)
    if (r.BarControlClass == BarControlClass) {
      r.Helper = Helper;
      return;
    }
  list.push_back({BarControlClass, Helper});
}

void RegisterBarControlEditor(const TgxBarControlEditor* Editor) {
  if (std::find(editors().begin(), editors().end(), Editor) == editors().end()) editors().push_back(Editor);
}

const std::vector<const TgxBarControlEditor*>& RegisteredBarControlEditors() { return editors(); }

// Calling this again is harmless to the lists: known editors are skipped and the helpers are
// overwritten with the same objects. The order in the braces becomes the order of the add entries.
void RegisterCustomizingPopupClasses() {
  for (const TgxBarControlEditor* e : {gxAddSubItemEditor(), gxAddButtonEditor(), gxAddLargeButtonEditor(),
                                       gxItemsEditorEx()})
    RegisterBarControlEditor(e);
  static const TgxBarControlDesignHelper toolbar;
  static const TgxBarSubMenuControlDesignHelper subMenu;
  RegisterBarControlDesignHelper(TgxBarControl::StaticClass(), &toolbar);
  RegisterBarControlDesignHelper(TgxBarSubMenuControl::StaticClass(), &subMenu);
}

// Empties both lists, including what other code registered. The editor and helper objects
// themselves stay, so registering again works.
void UnregisterCustomizingPopupClasses() {
  editors().clear();
  helpers().clear();
}

// Picks the helper of the most derived registered class, whatever the order of registration. With
// records for a base and a class derived from it, a control of the derived class matches both: if
// the base comes first the derived record replaces it, and if the derived one comes first the base
// does not inherit from it and is passed over.
const TCustomgxBarControlDesignHelper* DesignHelperOf(TCustomgxBarControl* AControl) {
  const TCustomgxBarControlDesignHelper* best = nullptr;
  const TMetaClass* bestClass = nullptr;
  if (AControl != nullptr)
    for (const THelperRecord& r : helpers())
      if (AControl->ClassType()->InheritsFrom(r.BarControlClass) &&
          (bestClass == nullptr || r.BarControlClass->InheritsFrom(bestClass))) {
        best = r.Helper;
        bestClass = r.BarControlClass;
      }
  return best != nullptr ? best : baseHelper();
}

// ---------------------------------------------------------------- item-link popup

void ShowCustomizingPopup(TgxBarManager* Manager, IgxBarPainter* Painter, TgxBarItemLink* Link,
                          TCustomgxBarControl* BarControl, const TgxBarFillPopupProc& Fill) {
  TgxBarDesignController* c = controller();
  if (c == nullptr || Manager == nullptr) return;
  // The leftovers of the previous popup go first, before the controller is given the new context.
  c->ClearInternalItems();
  c->SetCustomizingBarControl(BarControl);
  c->SetCustomizingLink(Link);
  c->SetCustomizingManager(Manager);
  auto* popup = new TgxBarCustomizingPopup(Manager);
  c->SetCustomizingPopup(popup);
  // Fill receives nothing but the links, so bar control, link and manager must already be set on
  // the controller by now.
  if (Fill) Fill(popup->GetItemLinks());
  if (popup->GetItemLinks()->GetCount() == 0) {
    FreeObject(popup);
    c->SetCustomizingBarControl(nullptr);
    return;
  }
  // The control selected on the bar is deactivated before the popup opens over it.
  if (BarControl != nullptr)
    if (TgxBarItemControl* selected = BarControl->DesignSelectedControl()) selected->Deactivate(true);
  // The handler may change the entries, but it runs after the test for an empty popup, so it is
  // not called when Fill added nothing.
  if (Manager->OnShowCustomizingPopup) Manager->OnShowCustomizingPopup(Manager, popup->GetItemLinks());
  (void)Painter;
  const TPoint p = GetSafeCursorPos();
  popup->PopupEx(p.X, p.Y, nullptr, false, nullptr, false, 0, 0);
}

void ShowItemLinkPopup(TCustomgxBarControl* BarControl, TgxBarItemLink* Link) {
  if (BarControl == nullptr) return;
  controller()->SetCustomizingItemLinks(BarControl->GetItemLinks());
  ShowCustomizingPopup(BarControl->GetBarManager(), BarControl->GetPainter(), Link, BarControl, FillItemLinkPopup);
}

// Puts the add entries first, then one entry or sub menu for each permitted command. Takes its
// context from the controller, so it has to run between the setup in ShowCustomizingPopup and the
// display.
void FillItemLinkPopup(TgxBarItemLinks* Links) {
  TgxBarDesignController* c = controller();
  TgxBarManager* manager = c->GetCustomizingManager();
  TgxBarItemLink* link = c->GetCustomizingLink();
  TCustomgxBarControl* bar = c->GetCustomizingBarControl();
  const TCustomgxBarControlDesignHelper* helper = DesignHelperOf(bar);
  const bool designing = isDesigning(manager);
  Links->BeginUpdate();
  TScopeExit endUpdate([Links] { Links->EndUpdate(); });
  // Adding needs one clear place to insert after, so these entries appear in design mode with a
  // single selection and not otherwise.
  if (designing && c->IsSingleSelection(manager)) {
    std::vector<const TgxBarControlEditor*> list;
    helper->GetEditorClasses(list);
    for (const TgxBarControlEditor* e : list) e->AddEntry(Links);
  }
  // Starts from the last selected object, or from the link when there is none. In design mode the
  // masks of the whole selection are then intersected: 0x6 and 0x3 leave 0x2, so just the command
  // with code 1 would remain.
  Word allowed = operationsOf(c->GetLastSelected() != nullptr ? c->GetLastSelected() : link);
  if (designing)
    for (TObject* o : c->GetSelectableSelection(manager)) allowed = static_cast<Word>(allowed & operationsOf(o));
  helper->RemoveExcludedOperations(allowed);
  // Without a link the popup keeps its add entries but gets no commands, since the states below
  // are read from the link.
  if (link == nullptr) return;
  TgxBarItem* item = link->GetItem();
  auto has = [allowed](Integer code) { return (allowed & (1 << code)) != 0; };
  // The numeric order of the codes is the order of the entries. A code has to stay below 16 to
  // have a bit in the Word mask.
  for (Integer code = pcReset; code <= pcMostRecentlyUsed; ++code) {
    if (!has(code)) continue;
    switch (code) {
      case pcReset:
        addEntry(Links, TgxBarButton::StaticClass(), true, code, 0, GetResourceStringText(&gxSBAR_CP_RESET));
        break;
      case pcDelete: {
        TgxBarItemLink* e =
            addEntry(Links, TgxBarButton::StaticClass(), true, code, 0, GetResourceStringText(&gxSBAR_CP_DELETE));
        e->GetItem()->SetShortCut(VK_DELETE);
        // Worked out once, while the popup is filled; the entry does not follow later changes of
        // the selection.
        e->GetItem()->SetEnabled(c->CanDeleteSomething());
        break;
      }
      case pcDeleteItem: {
        TgxBarItemLink* e = addEntry(Links, TgxBarButton::StaticClass(), false, code, 0,
                                     GetResourceStringText(&gxSBAR_CP_DELETEITEM));
        e->GetItem()->SetShortCut(static_cast<Word>(scCtrl | VK_DELETE));
        e->GetItem()->SetEnabled(item != nullptr && item->CanDeleteInDesigner(true));
        break;
      }
      // In design mode the caption names the link, to set it apart from deleting the item; at run
      // time it reads as a plain delete.
      case pcDeleteLink:
        addEntry(Links, TgxBarButton::StaticClass(), false, code, 0,
                 GetResourceStringText(designing ? &gxSBAR_CP_DELETELINK : &gxSBAR_CP_DELETE));
        break;
      case pcCaption: {
        auto* edit = static_cast<TgxBarEdit*>(
            controller()
                ->AddInternalItem(Links, TgxBarEdit::StaticClass(), true, PopupCommandTag(code, 0), nullptr,
                                  GetResourceStringText(designing ? &gxSBAR_CP_CAPTION : &gxSBAR_CP_NAME))
                ->GetItem());
        // The text is set before OnChange is attached, so filling in the current caption does not
        // count as an edit by the user.
        edit->SetText(link->GetCaption());
        edit->OnChange = [](TObject* Sender) { CaptionEditChanged(static_cast<TgxBarEdit*>(Sender)->GetText()); };
        break;
      }
      case pcPaintStyle: {
        // An item without a paint style still shows the four entries, all up and disabled.
        const bool hasStyle = item != nullptr && item->HasPaintStyle();
        for (Integer i = 0; i < 4; ++i) {
          TgxBarButton* b = addCheck(Links, i == 0, code, i, GetResourceStringText(gxBarButtonPaintStyleNames[i]),
                                     hasStyle && link->GetPaintStyle() == static_cast<TgxBarPaintStyle>(i), 1);
          b->SetEnabled(hasStyle);
        }
        break;
      }
      case pcPosition: {
        TgxBarSubItem* sub = addSubMenu(Links, true, code, GetResourceStringText(&gxSBAR_CP_POSITIONMENU));
        for (Integer i = 0; i < 3; ++i)
          addCheck(sub->GetItemLinks(), false, code, i, kPositionNames[i], link->GetPosition() == i, 2);
        break;
      }
      case pcViewLevels: {
        TgxBarSubItem* sub = addSubMenu(Links, false, code, GetResourceStringText(&gxSBAR_CP_VIEWLEVELSMENU));
        const String suffix = GetResourceStringText(&gxSBAR_CP_SINGLEVIEWLEVELITEMSUFFIX);
        // The index is shifted by 5 to say "this level alone": the third entry gets 7, which the
        // click turns back into level 2. These checks have no group, so refreshViewLevelChecks
        // keeps them in step.
        for (Integer i = 0; i < 4; ++i)
          addCheck(sub->GetItemLinks(), false, code, i + 5, String(kViewLevelNames[i]) + suffix,
                   link->GetViewLevels() == TgxBarItemViewLevels{static_cast<TgxBarItemViewLevel>(i)});
        break;
      }
      case pcButtonGroup: {
        TgxBarSubItem* sub = addSubMenu(Links, false, code, GetResourceStringText(&gxSBAR_CP_BUTTONGROUPMENU));
        // Indexes 0 to 2 set a group position directly; 3 and 4 below group and ungroup the
        // selected links.
        for (Integer i = 0; i < 3; ++i)
          addCheck(sub->GetItemLinks(), false, code, i, kButtonGroupNames[i], link->GetButtonGroup() == i, 3);
        addEntry(sub->GetItemLinks(), TgxBarButton::StaticClass(), true, code, 3,
                 GetResourceStringText(&gxSBAR_CP_BUTTONGROUP));
        addEntry(sub->GetItemLinks(), TgxBarButton::StaticClass(), false, code, 4,
                 GetResourceStringText(&gxSBAR_CP_BUTTONUNGROUP));
        break;
      }
      case pcDistributed:
        addCheck(Links, false, code, 0, GetResourceStringText(&gxSBAR_CP_DISTRIBUTED), link->GetDistributed());
        break;
      case pcBeginGroup: {
        TgxBarButton* b =
            addCheck(Links, true, code, 0, GetResourceStringText(&gxSBAR_CP_BEGINAGROUP), link->GetBeginGroup());
        // The first link of a bar has nothing before it to be separated from, so the entry is
        // disabled at index 0.
        b->SetEnabled(link->GetIndex() > 0);
        break;
      }
      case pcVisible:
        // The begin-group entry normally opens this section; when it is not permitted, this entry
        // opens it instead.
        addCheck(Links, !has(pcBeginGroup), code, 0, GetResourceStringText(&gxSBAR_CP_VISIBLE), link->GetVisible());
        break;
      case pcMostRecentlyUsed:
        addCheck(Links, false, code, 0, GetResourceStringText(&gxSBAR_CP_MOSTRECENTLYUSED),
                 link->GetMostRecentlyUsed());
        break;
      default:
        break;
    }
  }
}

// Cases that end in break let the selection copy the link's new setting at the bottom; those that
// return have dealt with the selection themselves or have nothing to copy.
void PopupCommandClick(TgxBarItem* Entry) {
  TgxBarDesignController* c = controller();
  TgxBarItemLink* link = c->GetCustomizingLink();
  TgxBarManager* manager = c->GetCustomizingManager();
  const Integer code = codeOf(Entry), index = indexOf(Entry);
  switch (code) {
    case pcReset:
      if (link != nullptr) link->SetUserDefine({});
      break;
    // The deletions return at once: there is no setting to pass on, and the link read above may be
    // gone.
    case pcDelete: c->DeleteSelection(false, false); return;
    case pcDeleteItem: c->DeleteSelection(true, false); return;
    case pcDeleteLink: c->DeleteCustomizingLink(); return;
    case pcPaintStyle:
      if (link != nullptr) link->SetUserPaintStyle(static_cast<TgxBarPaintStyle>(index));
      break;
    case pcPosition:
      if (link != nullptr) link->SetPosition(static_cast<TgxBarItemPosition>(index));
      break;
    case pcViewLevels: {
      if (link == nullptr) break;
      TgxBarItemViewLevels levels = link->GetViewLevels();
      // Index 4 selects all levels, 5 to 8 exactly one, and 0 to 3 toggle a level in the current
      // set: with levels 0 and 1 set, index 1 leaves just level 0.
      if (index == 4)
        levels = TgxBarItemViewLevels{ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly};
      else if (index >= 5 && index <= 8)
        levels = TgxBarItemViewLevels{static_cast<TgxBarItemViewLevel>(index - 5)};
      else if (levels.Contains(static_cast<TgxBarItemViewLevel>(index)))
        levels.Exclude(static_cast<TgxBarItemViewLevel>(index));
      else
        levels.Include(static_cast<TgxBarItemViewLevel>(index));
      link->SetViewLevels(levels);
      // The sibling entries do not release one another, so their down states are recomputed from
      // the link.
      refreshViewLevelChecks(Entry, link);
      break;
    }
    case pcButtonGroup: {
      if (link == nullptr) break;
      // A direct position goes to the customizing link and is copied to the selection; grouping,
      // below, gives its links different values and so cannot be done by copying.
      if (index <= 2) {
        link->SetButtonGroup(static_cast<TgxBarButtonGroupPosition>(index));
        applyCommandToSelection(code);
        return;
      }
      // Grouping works within the list that holds the customizing link; selected links in other
      // lists keep their setting.
      TgxBarItemLinks* links = link->GetLinks();
      links->BeginUpdate();
      TScopeExit endUpdate([links] { links->EndUpdate(); });
      TgxBarItemLink* lowest = nullptr;
      // Going from the end leaves the selected link with the smallest index in lowest. With links
      // 2, 4 and 5 selected, index 3 makes all of them members and then turns link 2 into the
      // start; index 4 sets them to bgpNone.
      for (Integer i = links->GetCount() - 1; i >= 0; --i) {
        TgxBarItemLink* l = links->GetLink(i);
        if (!isDesignSelected(manager, l)) continue;
        l->SetButtonGroup(index == 3 ? bgpMember : bgpNone);
        lowest = l;
      }
      if (index == 3 && lowest != nullptr) lowest->SetButtonGroup(bgpStart);
      return;
    }
    case pcDistributed:
      // The customizing link is toggled and the others take over its result, so a mixed selection
      // ends up uniform instead of each link flipping its own value.
      if (link != nullptr) link->SetDistributed(!link->GetDistributed());
      break;
    case pcBeginGroup:
      if (link != nullptr) link->SetBeginGroup(!link->GetStoredBeginGroup());
      break;
    case pcVisible:
      if (link != nullptr) link->SetVisible(!link->GetVisible());
      break;
    case pcMostRecentlyUsed:
      if (link != nullptr) link->SetMostRecentlyUsed(!link->GetMostRecentlyUsed());
      break;
    default:
      return;
  }
  applyCommandToSelection(code);
}

void CaptionEditChanged(const String& Text) {
  TgxBarDesignController* c = controller();
  TgxBarItemLink* link = c->GetCustomizingLink();
  TgxBarManager* manager = c->GetCustomizingManager();
  if (link == nullptr) return;
  // An empty caption is refused: the popup is closed, the message appears, and the last caption
  // written stays in place.
  if (Text.empty()) {
    if (TgxBarPopupMenu* popup = c->GetCustomizingPopup()) FreeObject(popup);
    ShowBarMessage(GetResourceStringText(&gxSBAR_COMMANDNAMECANNOTBEBLANK), MB_ICONSTOP);
    return;
  }
  // In design mode the text goes to the item itself and the designer is told of the change; at run
  // time it becomes the user caption of this one link.
  if (isDesigning(manager)) {
    if (link->GetItem() != nullptr) link->GetItem()->SetCaption(Text);
    applyCommandToSelection(pcCaption);
    c->NotifyDesignerModified();
  } else {
    link->SetUserCaption(Text);
  }
}

// ---------------------------------------------------------------- toolbars popup

void ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter) {
  TgxBarDesignController* c = controller();
  if (c == nullptr || Manager == nullptr) return;
  c->ClearInternalItems();
  c->SetCustomizingManager(Manager);
  auto* popup = new TgxBarToolbarsPopup(Manager);
  (void)Painter;
  FillToolbarsPopup(popup->GetItemLinks());
  // The handler comes before the test for an empty popup here, so it can supply the entries or
  // remove them all and so prevent the display.
  if (Manager->OnShowToolbarsPopup) Manager->OnShowToolbarsPopup(Manager, popup->GetItemLinks());
  if (popup->GetItemLinks()->GetCount() == 0) {
    FreeObject(popup);
    return;
  }
  // The active bar control gives up the focus before the popup opens.
  if (TCustomgxBarControl* active = TopActiveBarControl()) active->HandleKillFocus();
  const TPoint p = GetSafeCursorPos();
  popup->PopupEx(p.X, p.Y, nullptr, false, nullptr, true, 0, 0);
}

void FillToolbarsPopup(TgxBarItemLinks* Links) {
  // Frees the entries of an earlier fill, so the same links can be filled again without
  // duplicates.
  TgxBarDesignController::FreeLinkItems(Links);
  TgxBarManager* manager = Links->GetManager();
  TgxBars* bars = manager != nullptr ? manager->GetBars() : nullptr;
  for (Integer i = 0; bars != nullptr && i < bars->GetCount(); ++i) {
    TgxBar* bar = bars->GetBar(i);
    // Bars that cannot be closed, are hidden from the user's choice or are merged into another bar
    // get no entry.
    if (!bar->CanClose() || bar->GetHidden() || bar->GetMergedWith() != nullptr) continue;
    // The tag holds the bar's address here, not a packed code and index, so codeOf and indexOf do
    // not apply. The handler also keeps the bar pointer, so the bar must outlive its entry.
    auto* button = static_cast<TgxBarButton*>(
        controller()
            ->AddInternalItem(Links, TgxBarButton::StaticClass(), false, reinterpret_cast<intptr_t>(bar),
                              [bar](TObject*) { bar->SetVisible(!bar->GetVisible()); }, bar->GetCaption())
            ->GetItem());
    button->SetButtonStyle(bsChecked);
    button->SetDown(bar->GetVisible());
  }
  // Added even when there is no manager or no bar qualified.
  controller()->AddCustomizeCommand(Links, TgxBarButton::StaticClass(), true);
}

// ---------------------------------------------------------------- stay on top

void SetPopupStayOnTop(bool Value) {
  // Raises the customizing popup together with the bars it was opened from, or lowers them again,
  // keeping the popup in front. Nothing happens until the popup has a window.
  TgxBarDesignController* c = controller();
  TgxBarPopupMenu* popup = c != nullptr ? c->GetCustomizingPopup() : nullptr;
  TCustomgxBarControl* menu = popup != nullptr ? popup->BarControl() : nullptr;
  if (menu == nullptr || !menu->HandleAllocated()) return;
  TgxBarItemLink* link = c->GetCustomizingLink();
  // The bars are moved too only while the link still has a control; otherwise the popup moves
  // alone.
  TCustomgxBarControl* bar = link != nullptr && link->GetControl() != nullptr ? c->GetCustomizingBarControl() : nullptr;
  // Position, size and activation stay as they are, so the zero coordinates in the calls are
  // ignored and just the stacking order changes.
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  if (Value) {
    SetWindowPos(menu->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
    HWND after = menu->GetHandle();
    // Each bar goes directly below the window placed before it. For a sub menu opened from a
    // toolbar the order becomes popup, sub menu, toolbar. A bar without a window is skipped and
    // the next one takes its place.
    for (TCustomgxBarControl* b = bar; b != nullptr; b = b->GetParentBar()) {
      if (!b->HandleAllocated()) continue;
      SetWindowPos(b->GetHandle(), after, 0, 0, 0, 0, flags);
      after = b->GetHandle();
    }
    return;
  }
  // HWND_NOTOPMOST puts a window in front of the other ordinary ones, so the last one moved ends
  // up in front. The chain is therefore collected from the inside out and walked backwards:
  // outermost bar first, popup last.
  std::vector<TCustomgxBarControl*> chain;
  for (TCustomgxBarControl* b = bar; b != nullptr; b = b->GetParentBar()) chain.push_back(b);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->HandleAllocated()) SetWindowPos((*it)->GetHandle(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  SetWindowPos(menu->GetHandle(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}
