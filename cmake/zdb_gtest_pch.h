// GoogleTest as the test targets precompile it.
#pragma once
// The assertion macros guard their own 'else', but from a precompiled header GCC no longer sees
// them as a system header's and reports every `if (c) EXPECT_...;` as an ambiguous 'else'. The
// setting stays on for the file that includes this: that is where those statements are.
#pragma GCC diagnostic ignored "-Wdangling-else"
#include <gtest/gtest.h>
