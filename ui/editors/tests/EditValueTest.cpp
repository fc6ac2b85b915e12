/*
 * Follows an editor's value from typing through validation and posting to leaving, reverting or
 * closing a form. Three flags carry the state: modified, changed since enter, and validated;
 * SetModified, ValidateValue, SetEditValue, HandleEnter, HandleExit and PostValue move them. The
 * tests also check which handlers run, how locked change events are held back and released, and
 * where in-place editors differ from standalone ones. Handlers mostly count their calls or force
 * an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Forms.h"
#include "TestSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditTestEditors.h"
#include "ui/editors/tests/EditorsTestSupport.h"

using namespace editors_test;

namespace {

// The three flags taken together, so that one comparison covers a whole transition.
struct TFlags {
  bool Modified, SinceEnter, Validated;
  bool operator==(const TFlags&) const = default;
};
TFlags FlagsOf(TuiCustomEdit& E) { return {E.GetValueModified(), E.GetChangedSinceEnter(), E.GetValueValidated()}; }

// Each transition starts from the flags of the row before it.
TEST(EditValueTest, FlagTransitions) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  struct TRow {
    const char* Name;
    std::function<void()> Step;
    TFlags Expected;
  };
  // A value from code clears all three flags. Entering clears only the modified flag: {true, true,
  // false} becomes {false, true, false}. Validating, leaving and posting all end in {false, true,
  // true}, since each of them validates and none forgets that the value changed since the enter.
  const TRow rows[] = {
      {"user change", [&] { edit->Type("a"); }, {true, true, false}},
      {"validate", [&] { EXPECT_TRUE(edit->ValidateValue(true)); }, {false, true, true}},
      {"user change again", [&] { edit->Type("b"); }, {true, true, false}},
      {"value from code", [&] { edit->SetEditValue(TVariant(String("c"))); }, {false, false, false}},
      {"user change before enter", [&] { edit->Type("d"); }, {true, true, false}},
      {"enter", [&] { edit->HandleEnter(); }, {false, true, false}},
      {"user change after enter", [&] { edit->Type("e"); }, {true, true, false}},
      {"exit", [&] { edit->HandleExit(false); }, {false, true, true}},
      {"user change, then post", [&] {
         edit->Type("f");
         edit->PostValue(true);
       }, {false, true, true}},
  };
  // The order of the rows matters, because all steps work on the same editor; a row that fails may
  // make later ones fail as well.
  for (const TRow& row : rows) {
    row.Step();
    EXPECT_EQ(FlagsOf(*edit), row.Expected) << row.Name;
  }
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "f");

  std::unique_ptr<TTestEdit> inplace(TuiCustomEdit::CreateInplaceEdit<TTestEdit>(nullptr));
  Integer posts = 0;
  // An in-place editor hands its value to its host through this event.
  inplace->OnPostEditValue = [&](TObject*) { ++posts; };
  inplace->Type("x");
  inplace->PostValue(true);
  EXPECT_EQ(posts, 1);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(FlagsOf(*inplace), (TFlags{false, false, true}));  // posting in place clears both
}

TEST(EditValueTest, ValidationHandlers) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  Integer calls = 0;
  edit->Props()->OnValidate = [&](TObject*, TVariant&, String&, bool&) { ++calls; };
  EXPECT_TRUE(edit->ValidateValue(true));  // nothing changed
  // An unmodified value counts as valid without the handler being asked.
  EXPECT_EQ(calls, 0);

  // An error without new text keeps what the user typed.
  edit->Props()->OnValidate = [&](TObject* Sender, TVariant&, String& ErrorText, bool& Error) {
    EXPECT_EQ(Sender, edit.get());
    // The handler receives the default message already filled in, so it may set only Error and
    // leave the text alone.
    EXPECT_EQ(ErrorText, "Invalid input value. Use escape key to abandon changes");
    Error = true;
  };
  edit->Type("typed");
  // With false a failed validation is only returned; with true, as below, it is raised as an
  // exception.
  EXPECT_FALSE(edit->ValidateValue(false));
  EXPECT_EQ(edit->InnerText, "typed");
  try {
    edit->ValidateValue(true);
    ADD_FAILURE() << "no error";
  } catch (const EuiEditValidationError& e) {
    EXPECT_STREQ(e.what(), "Invalid input value. Use escape key to abandon changes");
  }
  EXPECT_EQ(edit->InnerText, "typed");

  // A handler that changes the display value puts it into the editor, also
  // when the error is raised.
  edit->Props()->OnValidate = [](TObject*, TVariant& Value, String& ErrorText, bool& Error) {
    Value = TVariant(String("fixed"));
    ErrorText = "Bad";
    Error = true;
  };
  EXPECT_THROW(edit->ValidateValue(true), EuiEditValidationError);
  // The text typed before was "typed"; the handler's value has replaced it even though the call
  // ended in an exception.
  EXPECT_EQ(edit->InnerText, "fixed");
  EXPECT_FALSE(edit->GetValueValidated());

  // Properties that do not validate never ask the handler.
  std::unique_ptr<TuiCustomEdit> plain(new TuiCustomEdit(nullptr));
  plain->GetOwnProperties()->OnValidate = [&](TObject*, TVariant&, String&, bool& Error) {
    ++calls;
    Error = true;
  };
  plain->SetModified(true);
  EXPECT_TRUE(plain->ValidateValue(true));
  EXPECT_EQ(calls, 0);
}

TEST(EditValueTest, LeavingWithInvalidValueRaisesAfterHeldEvents) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  Integer changes = 0;
  edit->Props()->OnChange = [&](TObject*) { ++changes; };
  // The change fired inside the handler is held back while the exit runs, so the counter is still
  // 0 here. It has to be released even though the validation error leaves HandleExit, hence the
  // count of 1 afterwards.
  edit->Props()->OnValidate = [&](TObject*, TVariant&, String&, bool& Error) {
    edit->FireChange();  // held back by the exit
    EXPECT_EQ(changes, 0);
    Error = true;
  };
  edit->Type("bad");
  EXPECT_THROW(edit->HandleExit(true), EuiEditValidationError);
  EXPECT_EQ(changes, 1);
  // A lock left behind would silence all later change events of this editor.
  EXPECT_FALSE(edit->GetChangeEvents()->IsLocked());
  EXPECT_TRUE(edit->GetValueModified());  // the flags as they were
}

TEST(EditValueTest, ChangeEventsLock) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  Integer changes = 0, valueChanges = 0;
  edit->Props()->OnChange = [&](TObject*) { ++changes; };
  edit->Props()->OnEditValueChanged = [&](TObject*) { ++valueChanges; };
  edit->SetChangeEventsLock(true);
  edit->FireChange();
  edit->FireChange();
  EXPECT_EQ(changes, 0);
  // The second argument asks for the held events: two calls of FireChange under the lock come out
  // as one event of each kind.
  edit->SetChangeEventsLock(false, true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(valueChanges, 1);

  edit->SetChangeEventsLock(true);
  edit->FireChange();
  edit->FireChange();
  // With false the held events are dropped, so the count stays at 1.
  edit->SetChangeEventsLock(false, false);
  EXPECT_EQ(changes, 1);

  // A value from code raises events only through properties that track
  // changes, and only for a different value.
  edit->SetEditValue(TVariant(Integer(1)));
  // Tracks is still off, so the new value raises nothing. Once it is on, setting 1 again is no
  // change, and only the step from 1 to 2 raises the events.
  EXPECT_EQ(changes, 1);
  edit->Props()->Tracks = true;
  edit->SetEditValue(TVariant(Integer(1)));
  EXPECT_EQ(changes, 1);
  edit->SetEditValue(TVariant(Integer(2)));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(valueChanges, 2);
}

TEST(EditValueTest, InplaceChangeHandlersSeeForcedFlags) {
  std::unique_ptr<TTestEdit> edit(TuiCustomEdit::CreateInplaceEdit<TTestEdit>(nullptr));
  bool seen = false;
  // Nothing was typed, yet the handler sees both flags set: an in-place editor forces them for the
  // time of the event.
  edit->Props()->OnChange = [&](TObject*) { seen = edit->GetValueModified() && edit->GetChangedSinceEnter(); };
  edit->FireChange();
  EXPECT_TRUE(seen);
  // The forced flag is taken back once the handler has returned.
  EXPECT_FALSE(edit->GetValueModified());
}

TEST(EditValueTest, InplacePostingErrorIsSwallowed) {
  std::unique_ptr<TTestEdit> edit(TuiCustomEdit::CreateInplaceEdit<TTestEdit>(nullptr));
  // Stands for a host that fails while it takes the value. The error must not leave PostValue, and
  // the posting mark has to be reset all the same.
  edit->OnPostEditValue = [](TObject*) { throw std::runtime_error("host"); };
  edit->Type("x");
  EXPECT_NO_THROW(edit->PostValue(true));
  EXPECT_FALSE(edit->GetPosting());
}

TEST(EditValueTest, RevertRestoresSavedValue) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->SetEditValue(TVariant(String("old")));
  // Entering saves the current value, which is what RevertEditValue later goes back to.
  edit->HandleEnter();
  EXPECT_EQ(VarToStr(edit->GetSavedValue()), "old");
  edit->SetModified(true);
  edit->SetEditValue(TVariant(String("new")));
  // Needed again, because SetEditValue clears the modified flag and an unmodified value is not
  // reverted.
  edit->SetModified(true);
  Integer changes = 0;
  edit->Props()->OnChange = [&](TObject*) { ++changes; };
  edit->RevertEditValue();
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "old");
  EXPECT_FALSE(edit->GetValueModified());
  // Reverting takes back the modification but not the fact that something changed since the enter.
  EXPECT_TRUE(edit->GetChangedSinceEnter());

  // Without a modification there is nothing to revert.
  edit->SetEditValue(TVariant(String("kept")));
  // SetEditValue has just cleared the modified flag, so the saved "old" does not replace "kept".
  edit->RevertEditValue();
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "kept");
}

TEST(EditValueTest, ReadOnlyRefusesUserChanges) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  Integer asked = 0;
  edit->OnEditing = [&](TObject*, bool&) { ++asked; };
  edit->Props()->SetReadOnly(true);
  edit->SetUserAction(true);
  edit->SetEditValueByUser(TVariant(String("no")));
  EXPECT_TRUE(edit->GetEditValue().IsNull());
  // Read-only properties refuse the change before OnEditing is asked. Once they allow it, the
  // event is asked exactly once.
  EXPECT_EQ(asked, 0);
  edit->Props()->SetReadOnly(false);
  edit->SetEditValueByUser(TVariant(String("yes")));
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "yes");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(edit->GetValueModified());
}

TEST(EditValueTest, ModalCloseValidatesOnlyOnOk) {
  for (const TModalResult result : {mrOk, mrCancel}) {
    TShownForm form;
    // The form is the owner and frees the editor, so no smart pointer holds it.
    auto* edit = new TTestEdit(form.Form);
    edit->SetParent(form.Form);
    Integer calls = 0;
    edit->Props()->OnValidate = [&](TObject*, TVariant&, String&, bool& Error) {
      ++calls;
      Error = true;
    };
    // Runs in place of a user while the form is modal: it focuses the editor, types a value that
    // the handler rejects, and answers with the result under test.
    SetModalAnswerHook([&](TCustomForm*) {
      edit->SetFocus();
      edit->Type("x");
      return result;
    });
    // The hook holds references to locals of this round, so it has to be gone before they are.
    TScopeExit unhook([] { SetModalAnswerHook(nullptr); });
    // The handler always reports an error, but with mrOk that error must not escape from
    // ShowModal; with mrCancel the handler is not called at all.
    EXPECT_NO_THROW(form.Form->ShowModal());
    EXPECT_EQ(calls, result == mrOk ? 1 : 0) << result;
  }
}

}  // namespace

namespace {

TEST(EditValueTest, ConstructionDefaults) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  std::unique_ptr<TTestEdit> inplace(TuiCustomEdit::CreateInplaceEdit<TTestEdit>(nullptr));
  EXPECT_TRUE(edit->GetAutoSize());
  EXPECT_FALSE(inplace->GetAutoSize());
  EXPECT_TRUE(edit->GetEditValue().IsNull());
  EXPECT_EQ(edit->GetCapturedButton(), -1);
  EXPECT_EQ(edit->GetAnchorX(), 2147483647);
  EXPECT_FALSE(edit->GetDblClickTimer()->GetEnabled());
  EXPECT_TRUE(edit->GetControlStyle().Contains(csReplicatable));
  // Only a standalone editor's own properties take the binding's defaults.
  EXPECT_EQ(edit->GetOwnProperties()->GetDefaultValuesProvider(), edit->GetDataBinding()->GetProvider());
  EXPECT_EQ(inplace->GetOwnProperties()->GetDefaultValuesProvider(), nullptr);
}

TEST(EditValueTest, ButtonClicksReachBothPropertiesAndTheDefaultButton) {
  // Declared before the editor, so that it is still alive when the editor signs off from it.
  std::unique_ptr<TValidatingRepositoryItem> item(new TValidatingRepositoryItem(nullptr));
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->SetRepositoryItem(item.get());
  String calls;
  edit->Props()->OnEditButtonClick = [&](TObject*, Integer Index) { calls += "own" + std::to_string(Index) + " "; };
  item->GetProperties()->OnEditButtonClick = [&](TObject*, Integer Index) {
    calls += "item" + std::to_string(Index);
  };
  TuiEditButtons* buttons = item->GetProperties()->GetButtons();
  buttons->Add();
  // The second button, index 1, becomes the default one. The buttons belong to the item, yet the
  // handlers of both properties receive that index, the own one first.
  static_cast<TuiEditButton*>(buttons->Add())->SetDefault(true);
  edit->ClickDefaultButton();
  EXPECT_EQ(calls, "own1 item1");
}

}  // namespace
