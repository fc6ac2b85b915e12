/*
 * Builds ten buttons and turns each click into one call on the linked dataset. The data link
 * reports changes of activity, data and edit state, and UpdateButtons then recomputes which
 * buttons are enabled. Layout and hints are separate passes over the same button array, so the
 * constructor fills the array before it runs them.
 */
#include "DBNavigator.h"

#include "platform/rtl/DataSet.h"

namespace {

// Both tables are indexed by the value of TNavigateBtn, so their order must match the enumeration.
constexpr const char* kCaptions[10] = {"\xAB", "\x8B", "\x9B", "\xBB", "+", "-", "^", "\xD6", "x", "\xAE"};
constexpr const char* kHints[10] = {"First record", "Prior record", "Next record", "Last record", "Insert record",
                                    "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"};

}  // namespace

class TDBNavigator::TNavDataLink : public TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator* Navigator) : FNavigator(Navigator) {}

 protected:
  void ActiveChanged() override { FNavigator->UpdateButtons(); }
  void DataSetChanged() override { FNavigator->UpdateButtons(); }
  void EditingChanged() override { FNavigator->UpdateButtons(); }

 private:
  TDBNavigator* FNavigator;
};

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TCustomPanel(AOwner), FDataLink(std::make_unique<TNavDataLink>(this)),
      FVisibleButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh},
      FHints(std::make_unique<TStringList>()) {
  SetBevelOuter(bvNone);
  FWidth = 240;
  FHeight = 25;
  for (Integer i = 0; i < 10; ++i) {
    // The navigator is the owner of the buttons; FButtons holds plain pointers and deletes
    // nothing.
    auto* button = new TSpeedButton(this);
    button->SetParent(this);
    button->SetCaption(kCaptions[i]);
    button->SetShowHint(true);
    const auto kind = static_cast<TNavigateBtn>(i);
    // The kind is captured by value, so each button keeps its own action after the loop ends.
    button->OnClick = [this, kind](TObject*) { BtnClick(kind); };
    FButtons[i] = button;
  }
  FHints->OnChange = [this](TObject*) { UpdateHints(); };
  UpdateHints();
  LayoutButtons();
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() { FDataLink->SetDataSource(nullptr); }

TDataSource* TDBNavigator::GetDataSource() const { return FDataLink->GetDataSource(); }

void TDBNavigator::SetDataSource(TDataSource* Value) {
  if (Value) Value->FreeNotification(this);
  FDataLink->SetDataSource(Value);
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomPanel::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->GetDataSource()) FDataLink->SetDataSource(nullptr);
}

void TDBNavigator::SetVisibleButtons(TButtonSet Value) {
  FVisibleButtons = Value;
  LayoutButtons();
}

// An empty line counts as a missing one: with the lines "Top" and "", button 0 shows "Top" and
// button 1 keeps its built-in hint.
void TDBNavigator::UpdateHints() {
  for (Integer i = 0; i < 10; ++i)
    FButtons[i]->SetHint(i < FHints->GetCount() && !FHints->Get(i).empty() ? FHints->Get(i) : String(kHints[i]));
}

void TDBNavigator::Resize() {
  TCustomPanel::Resize();
  LayoutButtons();
}

void TDBNavigator::LayoutButtons() {
  Integer count = 0;
  for (Integer i = 0; i < 10; ++i) count += FVisibleButtons.Contains(static_cast<TNavigateBtn>(i)) ? 1 : 0;
  // Whole pixels only: ten buttons in a width of 245 get 24 each and leave 5 free at the right.
  // The test avoids dividing by zero when no button is visible.
  const Integer width = count ? GetWidth() / count : 0;
  Integer left = 0;
  for (Integer i = 0; i < 10; ++i) {
    const bool visible = FVisibleButtons.Contains(static_cast<TNavigateBtn>(i));
    FButtons[i]->SetVisible(visible);
    if (!visible) continue;
    FButtons[i]->SetBounds(left, 0, width, GetHeight());
    left += width;
  }
}

void TDBNavigator::UpdateButtons() {
  // An inactive link gives null, which makes every condition below false and disables all the
  // buttons.
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  const bool browsing = ds && ds->GetState() == dsBrowse;
  const bool editing = ds && (ds->GetState() == dsEdit || ds->GetState() == dsInsert);
  const bool up = ds && !ds->GetBof();
  const bool down = ds && !ds->GetEof();
  const bool canModify = ds && ds->CanModify();
  // In button order. While browsing a modifiable, non-empty dataset with GetBof true and GetEof
  // false, First, Prior, Post and Cancel are off and the other six are on.
  const bool enabled[10] = {up,         up,        down, down, canModify, canModify && !ds->IsEmpty(),
                            canModify && browsing, editing, editing, ds != nullptr};
  for (Integer i = 0; i < 10; ++i) FButtons[i]->SetEnabled(enabled[i]);
}

// Checks only for an active dataset, not whether the button is enabled, so a call from the program
// runs the action regardless. An exception from BeforeAction skips the action, and one from either
// skips OnClick.
void TDBNavigator::BtnClick(TNavigateBtn Button) {
  TDataSet* ds = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  if (!ds) return;
  if (BeforeAction) BeforeAction(this, Button);
  switch (Button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete: ds->Delete(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
  }
  if (OnClick) OnClick(this, Button);
}
