#pragma once
// Builds a form's controls in code: owned by the form, placed on a parent.
#include "platform/gui/Controls.h"

template <typename T>
T* MakeControl(TComponent* Owner, TWinControl* Parent, const String& Name, Integer Left, Integer Top, Integer Width,
               Integer Height) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}
