#pragma once
// One readable line of text for an expression tree (query plans, messages).
#include "engine/expr/ExpTree.h"

// Rebuilt from the nodes' own texts; grouping parentheses are not restored, so the result is
// meant for reading, not for parsing again. A nil tree gives the empty text.
String ExpTreeToText(const TExpToken* tree);
