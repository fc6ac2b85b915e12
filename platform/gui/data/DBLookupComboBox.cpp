/*
 * Keeps two parallel lists, texts and keys, read from a list dataset, and shows them in a system
 * drop-down list whose selection follows one key value. A data change in the list source only
 * marks the rows stale; FillList reads them again when they are next needed and then calls
 * ListChanged. The key value comes from the data field through DataChange or from SetKeyValue, and
 * both end in KeyValueChanged, which selects the matching row. A user's choice runs the other way:
 * the row index finds the key, and SelectKeyValue writes it to the field or passes it to
 * SetKeyValue.
 */
#include "DBLookupComboBox.h"

#include "ComboBox.h"

#include <algorithm>

#include "platform/rtl/DataSet.h"
#include "platform/rtl/ScopeExit.h"

// The list source's events: the rows are read again lazily after a change;
// a scroll changes no row.
class TDBLookupControl::TListLink : public TDataLink {
 public:
  explicit TListLink(TDBLookupControl* Control) : FControl(Control) {}

 protected:
  void ActiveChanged() override { FControl->ListActiveChanged(); }
  void DataSetChanged() override {
    // FillList itself moves the dataset, so a notice that arrives while it reads must not mark the
    // fresh rows stale.
    if (!FControl->FFilling) FControl->FListDirty = true;
  }
  void DataSetScrolled(Integer) override {}
  void LayoutChanged() override { DataSetChanged(); }

 private:
  TDBLookupControl* FControl;
};

TDBLookupControl::TDBLookupControl(TComponent* AOwner)
    : TWinControl(AOwner), FDataLink(std::make_unique<TFieldDataLink>(this)),
      FListLink(std::make_unique<TListLink>(this)) {
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnActiveChange = [this](TObject*) { DataChange(); };
}

TDBLookupControl::~TDBLookupControl() {
  // Callbacks raised from here on reach this class's empty ListChanged and KeyValueChanged,
  // because the derived part is already destroyed.
  FDataLink->SetDataSource(nullptr);
  FListLink->SetDataSource(nullptr);
}

TDataSource* TDBLookupControl::GetListSource() const { return FListLink->GetDataSource(); }

void TDBLookupControl::SetListSource(TDataSource* Value) {
  // The source will report its destruction, which lets Notification clear the link before the
  // pointer dangles.
  if (Value) Value->FreeNotification(this);
  FListLink->SetDataSource(Value);
  ListActiveChanged();
}

void TDBLookupControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (FDataLink) FDataLink->SourceRemoved(AComponent, Operation);
  if (Operation == opRemove && FListLink && AComponent == FListLink->GetDataSource()) FListLink->SetDataSource(nullptr);
}

void TDBLookupControl::SetListField(const String& Value) {
  FListField = Value;
  ListActiveChanged();
}

void TDBLookupControl::SetKeyField(const String& Value) {
  FKeyField = Value;
  ListActiveChanged();
}

// A new source, field name or active state is read at once, not lazily as a data change is.
void TDBLookupControl::ListActiveChanged() {
  FListDirty = true;
  FillList();
}

void TDBLookupControl::FillList() {
  if (!FListDirty || FFilling) return;
  TDataSet* ds = FListLink->GetDataSet();
  // Reading would move a dataset that is being edited, so the old rows stay and remain marked
  // stale for a later call.
  if (ds && ds->GetActive() && ds->GetState() != dsBrowse) return;
  FTexts.clear();
  FKeys.clear();
  // Cleared even when a field is not found: the lists then stay empty until the next change marks
  // them stale.
  FListDirty = false;
  TField* listField = ds && ds->GetActive() ? ds->FindField(FListField) : nullptr;
  TField* keyField = ds && ds->GetActive() ? ds->FindField(FKeyField) : nullptr;
  if (listField && keyField) {
    // Reading the rows moves the list's dataset: nobody hears of it.
    FFilling = true;
    const TBookmark mark = ds->GetBookmark();
    const TDataSetNotifyEvent before = ds->BeforeScroll, after = ds->AfterScroll;
    ds->BeforeScroll = nullptr;
    ds->AfterScroll = nullptr;
    ds->DisableControls();
    // Runs on an exception too. The position is restored while the scroll events are still
    // detached, and FFilling falls last so that notices from EnableControls are still ignored.
    TScopeExit restore([&] {
      if (!mark.empty()) ds->GotoBookmark(mark);
      ds->EnableControls();
      ds->BeforeScroll = before;
      ds->AfterScroll = after;
      FFilling = false;
    });
    // Each pass adds one text and one key, so an index means the same row in both lists.
    for (ds->First(); !ds->GetEof(); ds->Next()) {
      FTexts.push_back(listField->GetDisplayText());
      FKeys.push_back(keyField->GetAsVariant());
    }
  }
  ListChanged();
}

// Returns the first match, or -1 for a null, empty or unknown key. With keys 10, 20, 20 the key 20
// gives 1.
Integer TDBLookupControl::IndexOfKey(const TVariant& Key) {
  if (Key.IsNull() || Key.IsEmpty()) return -1;
  for (size_t i = 0; i < FKeys.size(); ++i)
    if (FKeys[i] == Key) return static_cast<Integer>(i);
  return -1;
}

Integer TDBLookupControl::GetListCount() {
  FillList();
  return static_cast<Integer>(FTexts.size());
}

String TDBLookupControl::GetListText(Integer Index) {
  FillList();
  // A negative or too large index makes at() throw.
  return FTexts.at(static_cast<size_t>(Index));
}

String TDBLookupControl::GetDisplayText() {
  FillList();
  const Integer index = IndexOfKey(FKeyValue);
  return index < 0 ? String() : FTexts[static_cast<size_t>(index)];
}

void TDBLookupControl::DataChange() {
  TField* field = FDataLink->GetField();
  FKeyValue = field ? field->GetAsVariant() : TVariant();
  // FillList announces only rows it has read again, so KeyValueChanged is still called below for a
  // new key over unchanged rows.
  FillList();
  KeyValueChanged();
}

// Does not write to the data field. The key is kept even when no row has it; the display text is
// then empty.
void TDBLookupControl::SetKeyValue(const TVariant& Value) {
  FKeyValue = Value;
  if (!FDataLink->GetField()) {
    TDataSet* ds = FListLink->GetDataSet();
    // A list dataset in the middle of an edit stays there: moving would end it.
    if (ds && ds->GetState() == dsBrowse && !FKeyField.empty() && !Value.IsNull() && !Value.IsEmpty())
      ds->Locate(FKeyField, Value, TLocateOptions{});
  }
  FillList();
  KeyValueChanged();
}

void TDBLookupControl::SelectKeyValue(const TVariant& Key) {
  if (TField* field = FDataLink->GetField()) {
    // FKeyValue is not set here: it follows through DataChange when the link reports the field's
    // change. Edit can refuse, and then the field keeps its value.
    if (FDataLink->Edit()) field->SetAsVariant(Key);
  } else {
    SetKeyValue(Key);
  }
  Click();
}

// ---------------------------------------------------------------- combo box

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner) : TDBLookupControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 145;
  FHeight = 21;
}

void TDBLookupComboBox::CreateParams(TCreateParams& Params) {
  TDBLookupControl::CreateParams(Params);
  // No sorting style is added here: the box must keep the rows in insertion order because its row
  // index is used directly in FKeys.
  CreateSubClass(Params, "COMBOBOX");
  Params.Style |= CBS_DROPDOWNLIST | WS_VSCROLL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TDBLookupComboBox::CreateWnd() {
  TDBLookupControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  // Rows read before the window existed were not sent to it, since ListChanged does nothing
  // without a handle.
  ListChanged();
}

void TDBLookupComboBox::ListChanged() {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, CB_RESETCONTENT, 0, 0);
  for (const String& text : FTexts) SendMessageA(FHandle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // Resetting the content also dropped the selection, so it is set again.
  KeyValueChanged();
}

void TDBLookupComboBox::KeyValueChanged() {
  // An index of -1 clears the selection. Selecting by this message sends no CBN_SELCHANGE, so it
  // is not taken for a user's choice.
  if (HandleAllocated()) SendMessageA(FHandle, CB_SETCURSEL, IndexOfKey(GetKeyValue()), 0);
}

bool TDBLookupComboBox::GetListVisible() {
  return HandleAllocated() && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TDBLookupComboBox::ShowList() {
  FillList();
  SetDroppedRows(FHandle, FDropDownRows, static_cast<Integer>(FTexts.size()));
  if (OnDropDown) OnDropDown(this);
}

void TDBLookupComboBox::DropDown() {
  if (!GetListVisible()) SendMessageA(GetHandle(), CB_SHOWDROPDOWN, TRUE, 0);
}

void TDBLookupComboBox::CloseUp(bool Accept) {
  if (!HandleAllocated()) return;
  // Hiding the list sends CBN_CLOSEUP back to WndProc, which would call CloseUp(true) inside this
  // call and accept even a cancelled choice.
  FClosing = true;
  if (GetListVisible()) SendMessageA(FHandle, CB_SHOWDROPDOWN, FALSE, 0);
  FClosing = false;
  // Gives -1 when no row is selected. Choosing the row of the current key starts no edit; a
  // refused choice moves the selection back.
  const Integer index = static_cast<Integer>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
  if (Accept && index >= 0 && index < static_cast<Integer>(FKeys.size()) && !(FKeys[index] == GetKeyValue()))
    SelectKeyValue(FKeys[static_cast<size_t>(index)]);
  else
    KeyValueChanged();
  if (OnCloseUp) OnCloseUp(this);
}

void TDBLookupComboBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      switch (HIWORD(Message.WParam)) {
        case CBN_DROPDOWN: ShowList(); return;
        case CBN_CLOSEUP:
          if (!FClosing) CloseUp(true);
          return;
        case CBN_SELCHANGE:
          // The keyboard chooses at once; the dropped list chooses when it closes.
          if (!GetListVisible()) {
            const Integer index = static_cast<Integer>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
            if (index >= 0 && index < static_cast<Integer>(FKeys.size()) && !(FKeys[index] == GetKeyValue()))
              SelectKeyValue(FKeys[static_cast<size_t>(index)]);
          }
          return;
        // Comes before CBN_CLOSEUP, so by then the selection is back on the current key and
        // CloseUp(true) finds nothing new to write.
        case CBN_SELENDCANCEL: KeyValueChanged(); return;
      }
      break;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX: {
      // The system paints with the colours set on this device context and with the brush returned
      // as the result.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(GetColor()));
      Message.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
      return;
    }
  }
  TDBLookupControl::WndProc(Message);
}
