#pragma once
// The system clipboard's text.
#include <windows.h>

#include "platform/rtl/Types.h"

class TClipboard {
 public:
  bool HasFormat(UINT Format) const { return ::IsClipboardFormatAvailable(Format) != FALSE; }
  // Empty when the clipboard holds no text or cannot be opened.
  String GetAsText() const;
  void SetAsText(const String& Value);
};

TClipboard* Clipboard();
