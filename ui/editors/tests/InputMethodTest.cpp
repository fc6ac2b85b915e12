// The input-method settings of the text and popup editors reach the window of
// their inner edit. Where the system gives that window an input context the
// tests read the context; where it gives none (no input method installed) they
// read the calls the edit made instead, and say so.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "StdCtrls.h"
#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiInputMethod.h"
#include "uiPopupEdit.h"
#include "uiTextEdit.h"

using namespace editors_test;

namespace {

// The replacement functions capture nothing and reach the recorder through this pointer. It is
// null when no recorder is alive, and calls are then dropped.
std::vector<std::string>* gCalls = nullptr;
// These two handles are just compared with each other's uses and never handed to the system, so no
// such layouts need be installed.
const HKL kTestLayout = reinterpret_cast<HKL>(static_cast<INT_PTR>(0xE0120411));
const HKL kPreviousLayout = reinterpret_cast<HKL>(static_cast<INT_PTR>(0x04090409));

void Record(const std::string& Call) {
  if (gCalls != nullptr) gCalls->push_back(Call);
}

// Records every call and passes the context calls on to the system; the
// layouts are the test's own, so the thread's real layout never changes.
struct TRecordedImeCalls {
  std::vector<std::string> Calls;
  // Copied before the constructor's body replaces the entries, so the destructor can put the
  // former table back. Recorders must not be nested: the inner one's end would clear gCalls for
  // the outer one as well.
  TuiImeCalls Saved = ImeCalls();

  TRecordedImeCalls() {
    gCalls = &Calls;
    TuiImeCalls& c = ImeCalls();
    c.AssociateContextEx = [](HWND W, HIMC C, DWORD F) -> BOOL {
      // Any flag other than the default one is recorded as taking the context away.
      Record(F == IACE_DEFAULT ? "associate default" : "associate none");
      return DefaultImeCalls().AssociateContextEx(W, C, F);
    };
    c.SetOpenStatus = [](HIMC C, BOOL Open) -> BOOL {
      Record(Open ? "open" : "close");
      return DefaultImeCalls().SetOpenStatus(C, Open);
    };
    c.SetConversionStatus = [](HIMC C, DWORD Conversion, DWORD Sentence) -> BOOL {
      Record("conversion " + std::to_string(Conversion));
      return DefaultImeCalls().SetConversionStatus(C, Conversion, Sentence);
    };
    c.FindLayout = [](const String& Name) -> HKL {
      Record("find " + Name);
      // One name is known; any other gives null, which plays the part of an input method that is
      // not installed.
      return Name == "Test IME" ? kTestLayout : nullptr;
    };
    c.ActivateLayout = [](HKL Layout) -> HKL {
      Record(Layout == kTestLayout ? "activate test" : Layout == kPreviousLayout ? "activate previous" : "activate other");
      // Reports the layout that was active before, as the system's call does. The edit hands this
      // value back when it loses the focus, which shows up as "activate previous".
      return kPreviousLayout;
    };
  }
  ~TRecordedImeCalls() {
    ImeCalls() = Saved;
    gCalls = nullptr;
  }
  // The calls since the last look.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // The swap leaves the recorder empty, so each look sees just the calls made since the one
    // before.
    taken.swap(Calls);
    return taken;
  }
};

using TStrings = std::vector<std::string>;

// Lets one test body run for several editor classes: the factory gets the form as owner and
// returns the common base type.
struct TEditorCase {
  const char* Name;
  std::function<TuiCustomTextEdit*(TForm*)> Create;
};

TuiCustomTextEditProperties* PropertiesOf(TuiCustomTextEdit* Edit) { return Edit->Properties(); }

HWND InnerWindow(TuiCustomTextEdit* Edit) { return Edit->GetInnerEdit()->GetControl()->GetHandle(); }

// What the context of the inner edit's window says, when it has one.
struct TContextState {
  bool Exists = false;
  bool Open = false;
  DWORD Conversion = 0;
};

// A context that was obtained must be released for the same window; without one the function
// returns early and Exists stays false.
TContextState ContextOf(HWND Wnd) {
  TContextState s;
  HIMC c = ImmGetContext(Wnd);
  if (c == nullptr) return s;
  s.Exists = true;
  s.Open = ImmGetOpenStatus(c) != FALSE;
  DWORD sentence = 0;
  ImmGetConversionStatus(c, &s.Conversion, &sentence);
  ImmReleaseContext(Wnd, c);
  return s;
}

const TEditorCase kEditors[] = {
    {"text edit", [](TForm* F) -> TuiCustomTextEdit* { return new TuiTextEdit(F); }},
    {"popup edit", [](TForm* F) -> TuiCustomTextEdit* { return new TuiPopupEdit(F); }},
};

TEST(InputMethod, TheModeReachesTheInnerEditOnFocusAndFollowsChanges) {
  for (const TEditorCase& e : kEditors) {
    SCOPED_TRACE(e.Name);
    TDefaultController controller;
    // Declared before the form, so the recorder is still in place while the form and its windows
    // are destroyed.
    TRecordedImeCalls calls;
    TShownForm f(300, 120);
    TuiCustomTextEdit* edit = e.Create(f.Form);
    edit->SetParent(f.Form);
    edit->SetBounds(10, 10, 150, 21);
    auto* other = new TEdit(f.Form);
    other->SetParent(f.Form);
    other->SetBounds(10, 50, 150, 21);
    PropertiesOf(edit)->SetImeMode(imHira);
    EXPECT_EQ(edit->GetImeMode(), imHira);
    EXPECT_EQ(edit->GetInnerTextEdit()->GetImeMode(), imHira);
    f.Show();
    other->SetFocus();
    Pump(10);
    // Throws away what was recorded while the form was shown and the other edit took the focus.
    calls.Take();
    // Nothing is asked of the window before it has the focus.
    edit->SetFocus();
    Pump(10);
    const HWND inner = InnerWindow(edit);
    ASSERT_EQ(GetFocus(), inner);
    // The two flags are 1 and 8, so the call expected below reads "conversion 9".
    const DWORD hira = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE;
    const TContextState focused = ContextOf(inner);
    if (focused.Exists) {
      EXPECT_TRUE(focused.Open);
      EXPECT_EQ(focused.Conversion, hira);
    } else {
      std::cout << "[ note ] " << e.Name << ": no input context on this system; checked the calls the edit made\n";
    }
    // The calls are compared with or without a context, since the edit makes them either way.
    EXPECT_EQ(calls.Take(), (TStrings{"open", "conversion " + std::to_string(hira)}));

    // Changes at run time reach the focused window at once.
    PropertiesOf(edit)->SetImeMode(imClose);
    if (focused.Exists) {
      EXPECT_FALSE(ContextOf(inner).Open);
    }
    EXPECT_EQ(calls.Take(), TStrings{"close"});
    PropertiesOf(edit)->SetImeMode(imDisable);
    // Needs no test of focused.Exists: after imDisable there is no context on either kind of
    // system.
    EXPECT_FALSE(ContextOf(inner).Exists);
    EXPECT_EQ(calls.Take(), TStrings{"associate none"});
    PropertiesOf(edit)->SetImeMode(imSAlpha);
    if (focused.Exists) {
      const TContextState back = ContextOf(inner);
      EXPECT_TRUE(back.Exists);
      EXPECT_TRUE(back.Open);
      EXPECT_EQ(back.Conversion, static_cast<DWORD>(IME_CMODE_ALPHANUMERIC));
    }
    // The order matters when leaving imDisable: the default context has to be back before it can
    // be opened and given a conversion. Alphanumeric is the value 0.
    EXPECT_EQ(calls.Take(), (TStrings{"associate default", "open", "conversion 0"}));
    PropertiesOf(edit)->SetImeMode(imDontCare);
    // imDontCare makes no calls at all, so the input method stays as the last mode left it.
    EXPECT_EQ(calls.Take(), TStrings{});

    // The named input method is the thread's layout while the edit has the
    // focus only; an unknown name changes nothing.
    PropertiesOf(edit)->SetImeName("Test IME");
    EXPECT_EQ(edit->GetInnerTextEdit()->GetImeName(), "Test IME");
    EXPECT_EQ(calls.Take(), (TStrings{"find Test IME", "activate test"}));
    other->SetFocus();
    Pump(10);
    EXPECT_EQ(calls.Take(), TStrings{"activate previous"});
    edit->SetFocus();
    Pump(10);
    EXPECT_EQ(calls.Take(), (TStrings{"find Test IME", "activate test"}));
    PropertiesOf(edit)->SetImeName("Missing IME");
    // The old layout is given up before the new name is looked up. As that name is not found,
    // nothing is activated, and losing the focus afterwards has nothing to put back.
    EXPECT_EQ(calls.Take(), (TStrings{"activate previous", "find Missing IME"}));
    other->SetFocus();
    Pump(10);
    EXPECT_EQ(calls.Take(), TStrings{});
  }
}

TEST(InputMethod, ModesAskForTheirConversion) {
  struct TCase {
    TImeMode Mode;
    bool Converts;
    DWORD Conversion;
  };
  const TCase cases[] = {
      {imDisable, false, 0},
      {imClose, false, 0},
      {imOpen, false, 0},
      {imDontCare, false, 0},
      {imSAlpha, true, IME_CMODE_ALPHANUMERIC},
      {imAlpha, true, IME_CMODE_ALPHANUMERIC | IME_CMODE_FULLSHAPE},
      {imHira, true, IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE},
      {imSKata, true, IME_CMODE_NATIVE | IME_CMODE_KATAKANA},
      {imKata, true, IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE},
      {imChinese, true, IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE},
      {imSHanguel, true, IME_CMODE_NATIVE},
      {imHanguel, true, IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    // A starting value that no case expects, so a function that returned true without writing the
    // conversion would be caught. For modes that do not convert, the value is not looked at.
    DWORD conversion = 0xFFFF;
    EXPECT_EQ(ImeConversionOf(c.Mode, conversion), c.Converts);
    if (c.Converts) {
      EXPECT_EQ(conversion, c.Conversion);
    }
  }
}

TEST(InputMethod, PropertiesCopyAndSignalTheSettings) {
  const auto make = [] {
    // The cast down fits because the class passed in is the very one cast to; the pointer then
    // owns the object.
    return std::unique_ptr<TuiTextEditProperties>(
        static_cast<TuiTextEditProperties*>(CreateProperties(TuiTextEditProperties::StaticClass(), nullptr)));
  };
  auto a = make(), b = make();
  Integer changes = 0;
  a->OwnerChangedHandler = [&](TObject*) { ++changes; };
  a->SetImeMode(imKata);
  a->SetImeMode(imKata);
  a->SetImeName("Name");
  // Setting the same mode twice signals once, so the mode and the name make two changes.
  EXPECT_EQ(changes, 2);
  b->Assign(a.get());
  EXPECT_EQ(b->GetImeMode(), imKata);
  EXPECT_EQ(b->GetImeName(), "Name");
}

}  // namespace
