#pragma once
// The console's first-run kit: a program root folder with the language table,
// the product's data tables, the server program's ini and configuration and a
// readme, as a new installation holds them.
#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

struct TConsoleKitOptions {
  String ExeName = "Admin";  // without extension
  uint16_t DataPort = 12005;
  uint16_t AdminPort = 12006;
};

struct TLanguageTextRow {
  String Form, Control, Field, Translation;
};
// The rows of the checked-in language text, in their order; raises Exception
// on a line without four columns.
std::vector<TLanguageTextRow> ParseLanguageText(const String& Text);
// The text as built into the kit.
const String& BuiltInLanguageText();

// Makes (or rewrites) "<exe>_eng" in Folder from the built-in text.
void WriteLanguageTable(const String& Folder, const String& ExeName);
// A complete first-run root in Folder (created when missing); raises on failure.
void MakeConsoleKit(const String& Folder, const TConsoleKitOptions& Options);
