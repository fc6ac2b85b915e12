#pragma once
// Small shared routines of the class utilities.
#include "platform/rtl/Classes.h"
#include "uiTypes.h"

// A method pointer as the code and data addresses that make it up.
struct TMethod {
  const void* Code = nullptr;
  const void* Data = nullptr;
};

// Calls Event with Sender when it is assigned.
void InvokeNotifyEvent(TObject* Sender, const TNotifyEvent& Event);
// Code and data both equal.
bool SameMethod(const TMethod& A, const TMethod& B);
// Persistent's owner; nullptr for nullptr.
TPersistent* GetPersistentOwner(TPersistent* Persistent);
TSize MakeSize(Integer cx, Integer cy);
// The middle of A and B rounded down, also for negative sums.
Integer MidpointOf(Integer A, Integer B);
// 1 for Value >= 0 (zero included), else -1.
Integer SignOfFloat(double Value);
// The text before the first "|", the whole text when there is none.
String GetDisplayPart(const String& Text);
// Byte length of the character at the 1-based Index: 1 in the single-byte
// code page, 0 outside the text.
Integer CharByteLength(const String& Text, Integer Index);
