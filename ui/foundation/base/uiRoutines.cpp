/*
 * Holds small stateless helpers for events, owners, sizes, numbers and text.
 */
#include "uiRoutines.h"

void InvokeNotifyEvent(TObject* Sender, const TNotifyEvent& Event) {
  if (Event) Event(Sender);
}

bool SameMethod(const TMethod& A, const TMethod& B) { return A.Code == B.Code && A.Data == B.Data; }

TPersistent* GetPersistentOwner(TPersistent* Persistent) {
  return Persistent != nullptr ? Persistent->GetOwner() : nullptr;
}

TSize MakeSize(Integer cx, Integer cy) { return {cx, cy}; }

Integer MidpointOf(Integer A, Integer B) {
  Int64 sum = Int64{A} + B;
  // Division truncates toward zero, so sums up to zero are lowered by one first: -3 gives -4 / 2 =
  // -2, while -4 gives -5 / 2 = -2.
  return static_cast<Integer>(sum > 0 ? sum / 2 : (sum - 1) / 2);
}

Integer SignOfFloat(double Value) { return Value >= 0 ? 1 : -1; }

String GetDisplayPart(const String& Text) {
  auto bar = Text.find('|');
  return bar == String::npos ? Text : Text.substr(0, bar);
}

Integer CharByteLength(const String& Text, Integer Index) {
  return Index >= 1 && static_cast<size_t>(Index) <= Text.size() ? 1 : 0;
}
