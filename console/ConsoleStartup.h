#pragma once
// The start-up and shut-down steps of the console's units, run by the
// program's main before any window: language table, exception handler,
// fonts, beep table, cursor stack.
#include <functional>

#include "console/FormBase.h"

// Opens the language table through OpenLanguageTable (which raises the
// engine's error when the table is missing or unreadable). On a failure the
// error's message is shown in a plain message box and the answer is the
// exit code the program ends with; 0 when everything is set up.
Integer InitializeConsole(const std::function<TLanguageTable*()>& OpenLanguageTable);
void FinalizeConsole();
