/*
 * Runs a modal dialog that creates a bar item of a chosen registered class and hands it to the
 * caller. ShowItemAddEditor fills both combo boxes by position, so a combo index doubles as an
 * index into the class registry or the category list. BOkClick builds the item and stores it in
 * the dialog, and the function returns it once the modal loop ends with OK.
 */
#include "gxBarItemEd.h"

#include <exception>

#include "gxBarCategories.h"
#include "gxBarCustFormDialogs.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "platform/rtl/ScopeExit.h"

namespace {

struct TControlRow {
  const char* Name;
  const char* Caption;
  Integer Left, Top, Width, Height;
};

// Labels and edits of the dialog: name, caption, bounds.
constexpr TControlRow kLabels[] = {{"LType", "Type:", 8, 12, 60, 13},
                                   {"LCategory", "Category:", 8, 40, 60, 13},
                                   {"LName", "Name:", 8, 68, 60, 13},
                                   {"LCaption", "Caption:", 8, 96, 60, 13}};

// Relies on ComboBox1 being filled in registry order and left unsorted. No selection (index -1)
// gives null.
const TMetaClass* SelectedClass(TComboBox* Combo) {
  const Integer index = Combo->GetItemIndex();
  return index >= 0 ? GetItemClassRegistry()->GetOfferedItemClass(index) : nullptr;
}

}  // namespace

TgxBarItemAddEditor::TgxBarItemAddEditor() : TForm(nullptr) {
  SetCaption("Add New Halvory Item");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientWidth(263);
  SetClientHeight(150);
  TLabel** labels[] = {&LType, &LCategory, &LName, &LCaption};
  // Row i of kLabels configures the member at position i of labels, so both arrays must keep the
  // same order.
  for (size_t i = 0; i < 4; ++i) {
    const TControlRow& r = kLabels[i];
    auto* l = new TLabel(this);
    l->SetName(r.Name);
    l->SetParent(this);
    l->SetBounds(r.Left, r.Top, r.Width, r.Height);
    l->SetCaption(r.Caption);
    *labels[i] = l;
  }
  ComboBox1 = new TComboBox(this);
  ComboBox1->SetName("ComboBox1");
  ComboBox1->SetParent(this);
  ComboBox1->SetBounds(72, 8, 183, 21);
  ComboBox1->SetStyle(csDropDownList);
  ComboBox1->SetDropDownCount(100);
  ComboBox1->OnChange = [this](TObject*) { ComboBox1Click(); };
  ComboBox2 = new TComboBox(this);
  ComboBox2->SetName("ComboBox2");
  ComboBox2->SetParent(this);
  ComboBox2->SetBounds(72, 36, 183, 21);
  ComboBox2->SetStyle(csDropDownList);
  Edit1 = new TEdit(this);
  Edit1->SetName("Edit1");
  Edit1->SetParent(this);
  Edit1->SetBounds(72, 64, 183, 21);
  Edit2 = new TEdit(this);
  Edit2->SetName("Edit2");
  Edit2->SetParent(this);
  Edit2->SetBounds(72, 92, 183, 21);
  Edit2->SetText("New Item");
  BOk = new TButton(this);
  BOk->SetName("BOk");
  BOk->SetParent(this);
  BOk->SetBounds(99, 120, 75, 23);
  BOk->SetCaption("OK");
  BOk->SetDefault(true);
  BOk->SetModalResult(mrOk);
  BOk->OnClick = [this](TObject*) { BOkClick(); };
  BCancel = new TButton(this);
  BCancel->SetName("BCancel");
  BCancel->SetParent(this);
  BCancel->SetBounds(180, 120, 75, 23);
  BCancel->SetCaption("Cancel");
  BCancel->SetModalResult(mrCancel);
}

void TgxBarItemAddEditor::DoShow() {
  TForm::DoShow();
  if (Edit1->CanFocus()) Edit1->SetFocus();
}

void TgxBarItemAddEditor::ComboBox1Click() {
  if (const TMetaClass* cls = SelectedClass(ComboBox1)) Edit1->SetText(BarManager->GetUniqueItemName(cls));
}

// The button's mrOk is already set on the form when this handler runs, so resetting it to mrNone
// keeps the dialog open. With no class selected, Item stays null and the dialog still closes.
void TgxBarItemAddEditor::BOkClick() {
  const TMetaClass* cls = SelectedClass(ComboBox1);
  if (cls == nullptr) return;
  auto* item = dynamic_cast<TgxBarItem*>(cls->Create(BarManager->GetOwner()));
  if (item == nullptr) return;
  try {
    item->SetName(Edit1->GetText());
    item->SetCategory(ComboBox2->GetItemIndex());
    item->SetCaption(Edit2->GetText());
    // Stored last, so a setter that throws cannot leave Item pointing at the freed object.
    Item = item;
  } catch (const std::exception&) {
    // A bad or taken name: the half-made item goes and the dialog stays open.
    FreeObject(item);
    // Replaces the rejected name with a fresh unique one for the next try.
    ComboBox1Click();
    SetModalResult(mrNone);
  }
}

TgxBarItem* ShowItemAddEditor(TgxBarManager* AManager, Integer ACategoryIndex) {
  TgxBarItemAddEditor* dialog = NewForm<TgxBarItemAddEditor>();
  // Frees the dialog on every return path; the return value is read from it before that happens.
  TScopeExit free([dialog] { FreeObject(dialog); });
  dialog->BarManager = AManager;
  if (TCustomForm* form = OpenCustomizationForm()) dialog->GetFont()->Assign(form->GetFont());
  TgxBarManagerCategories* categories = AManager->GetCategories();
  for (Integer i = 0; i < categories->GetCount(); ++i) dialog->ComboBox2->GetItems()->Add(categories->Get(i));
  // An index outside the list falls back to the first category: with 3 categories, both -1 and 3
  // select 0.
  dialog->ComboBox2->SetItemIndex(ACategoryIndex >= 0 && ACategoryIndex < categories->GetCount() ? ACategoryIndex : 0);
  TgxBarItemList* registry = GetItemClassRegistry();
  for (Integer i = 0; i < registry->GetOfferedItemClassCount(); ++i)
    dialog->ComboBox1->GetItems()->Add(registry->GetOfferedItemClass(i)->ClassName());
  dialog->ComboBox1->SetItemIndex(0);
  // Setting the index from code raises no OnChange, so the first suggested name is requested by
  // hand.
  dialog->ComboBox1Click();
  dialog->HandleNeeded();
  dialog->SetClientWidth(263);
  dialog->SetClientHeight(150);
  if (dialog->ShowModal() != mrOk) {
    // No caller receives the item on this path, so it has to be freed here.
    if (dialog->Item != nullptr) FreeObject(dialog->Item);
    return nullptr;
  }
  return dialog->Item;
}
