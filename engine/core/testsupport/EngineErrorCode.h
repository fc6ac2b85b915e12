#pragma once
// The engine error an action raises, for tests that expect one.
#include <functional>

#include "engine/core/EngineError.h"

// The engine error code the action raises, or 0 when it raises none; copy, when given,
// receives the whole error.
Word EngineErrorCodeOf(const std::function<void()>& action, EZDBEngineError* copy = nullptr);
