#pragma once
// The engine's numbered message table: one row per error code.
#include "platform/rtl/Types.h"

struct TEngineMessage {
  Word Code;
  const char* Name;       // constant name; "" where the code has none
  const char* Message;    // nullptr where the code has no message of its own
  const char* Fields;     // placeholder letters in order (see EngineMessages.cpp)
};

// The row of a code, or nullptr when the code is not in the table.
const TEngineMessage* FindEngineMessage(Word code);
const TEngineMessage* EngineMessagesBegin();
const TEngineMessage* EngineMessagesEnd();
