#pragma once
// Resource strings: user-visible texts with a built-in value that a text
// repository can replace at run time.
#include "platform/rtl/Types.h"

struct TResString {
  const char* Identifier;  // the name the repository knows it by
  const char* Text;        // the built-in text
};

// Declares a resource string: RESOURCESTRING(sCaption, "Caption");
#define RESOURCESTRING(Name, Text) inline constexpr TResString Name{#Name, Text}

// A replacement lookup: answers true and sets Text to use another text.
using TResStringHook = bool (*)(const TResString* Res, String& Text);

// Installs Hook (nullptr: none) and answers the one it replaces.
TResStringHook SetLoadResStringHook(TResStringHook Hook);

// The hook's text when a hook is installed and answers, else the built-in one.
String LoadResString(const TResString* Res);
