#pragma once
// A row of buttons that moves through a data source's dataset and edits
// it; a button is enabled only when its action makes sense in the
// dataset's state and position.
#include <array>
#include <functional>
#include <memory>

#include "ExtCtrls.h"
#include "SpeedButton.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/StringList.h"

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TButtonSet = TSet<TNavigateBtn>;
using TNavClick = std::function<void(TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator : public TCustomPanel {
 public:
  explicit TDBNavigator(TComponent* AOwner);
  ~TDBNavigator() override;

  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TButtonSet GetVisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TButtonSet Value);
  // One hint per button in button order; a missing line keeps the built-in hint.
  TStrings* GetHints() const { return FHints.get(); }
  TSpeedButton* GetButton(TNavigateBtn Button) const { return FButtons[Button]; }
  // Runs the button's action as a click would.
  void BtnClick(TNavigateBtn Button);

  TNavClick BeforeAction, OnClick;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Resize() override;

 private:
  class TNavDataLink;
  void LayoutButtons();
  void UpdateHints();
  void UpdateButtons();

  std::unique_ptr<TNavDataLink> FDataLink;
  std::array<TSpeedButton*, 10> FButtons{};
  TButtonSet FVisibleButtons;
  std::unique_ptr<TStringList> FHints;
};
