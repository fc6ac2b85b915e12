#pragma once
// The program's main block: single instance, root folder, main and common
// forms, message loop.
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

// Steps 1 to 5 of the start; CreateForms makes the forms and runs the loop.
// Answers the exit code.
Integer RunMainBlock(const std::function<void()>& CreateForms);
// The whole program: unit start-ups, the main block, unit shut-downs.
Integer RunAdmin(const std::vector<String>& Args);
