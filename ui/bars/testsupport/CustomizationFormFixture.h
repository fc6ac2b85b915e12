/*
 * Puts a shown form with a bar manager under test and answers blocking calls through hooks, so a
 * run waits for nobody. The hooks record message boxes and count beeps, while the manager's
 * handlers log the start and end of customizing in Events. A test adds bars and buttons, opens the
 * customization form and compares its rows as plain strings.
 */
#pragma once
// The customization form's tests' set-up: a form with a manager, and the
// message boxes, beeps and modal dialogs answered while a test runs.
#include <functional>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarCustForm.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "TestSeams.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

namespace bars_test {

// Message boxes, beeps and modal dialogs answered while the object lives.
struct TSeams {
  std::vector<std::string> Boxes;
  std::vector<UINT> BoxFlags;
  Integer BoxAnswer = IDOK;
  Integer Beeps = 0;
  // Left empty, a modal dialog is answered with mrCancel.
  std::function<TModalResult(TCustomForm*)> Modal;

  // The hooks keep this object's address, so it must stay in place until the destructor clears
  // them. BoxAnswer and Modal are read at each call, so a test can change them between dialogs.
  TSeams() {
    SetMessageBoxHook([this](const String& Text, const String&, UINT Flags) {
      Boxes.push_back(Text);
      BoxFlags.push_back(Flags);
      return BoxAnswer;
    });
    SetBeepHook([this](UINT) { ++Beeps; });
    SetModalAnswerHook([this](TCustomForm* F) { return Modal ? Modal(F) : mrCancel; });
  }
  ~TSeams() {
    SetMessageBoxHook(nullptr);
    SetBeepHook(nullptr);
    SetModalAnswerHook(nullptr);
  }
};

// Unit and Seams are built before the form and destroyed after the destructor's body has freed it,
// so the hooks still answer during the teardown.
struct TFormFixture {
  TBarUnitUser Unit;
  TSeams Seams;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::vector<std::string> Events;

  TFormFixture() {
    ParkPointer();
    Form->SetBounds(100, 100, 500, 360);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
    Manager->OnShowCustomizingForm = [this](TObject*) { Events.push_back("show"); };
    Manager->OnHideCustomizingForm = [this](TObject*) { Events.push_back("hide"); };
  }
  ~TFormFixture() {
    // Customizing ends while manager and form both live; the manager then goes before the form it
    // was created with.
    Manager->SetCustomizing(false);
    Pump();
    FreeObject(Manager);
    FreeObject(Form);
  }

  TgxBar* AddBar(const String& Caption, bool Visible = true) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    bar->SetVisible(Visible);
    return bar;
  }
  TgxBarButton* AddButton(const String& Caption, Integer Category) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    b->SetCategory(Category);
    return b;
  }
  // Null when there is no customization form or it is of another class.
  TgxBarCustomizationForm* Open() {
    Manager->SetCustomizing(true);
    Pump();
    return dynamic_cast<TgxBarCustomizationForm*>(GetCustomizationForm());
  }
  static std::vector<std::string> Rows(TStrings* Items) {
    std::vector<std::string> rows;
    for (Integer i = 0; i < Items->GetCount(); ++i) rows.push_back(Items->Get(i));
    return rows;
  }
  static std::vector<std::string> Rows(TListBox* List) { return Rows(List->GetItems()); }
};

using SV = std::vector<std::string>;

}  // namespace bars_test
