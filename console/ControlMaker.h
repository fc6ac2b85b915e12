#pragma once
// Builds a form's controls in code: owned by the form, placed on a parent.
#include <initializer_list>
#include <utility>

#include "Controls.h"
#include "Label.h"
#include "platform/rtl/Assert.h"

template <typename T>
T* MakeControl(TComponent* Owner, TWinControl* Parent, const String& Name, Integer Left, Integer Top, Integer Width,
               Integer Height) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// A label's mnemonic takes the keyboard to the control it names: each label of Owner named here
// gets its control.
inline void SetLabelTargets(TComponent* Owner, std::initializer_list<std::pair<const char*, TWinControl*>> Targets) {
  for (const auto& [name, control] : Targets) {
    auto* label = dynamic_cast<TCustomLabel*>(Owner->FindComponent(name));
    ZDB_ASSERT(label != nullptr && control != nullptr);
    label->SetFocusControl(control);
  }
}
