/*
 * Reads and writes plain text on the system clipboard, opening and closing it within each call;
 * when it cannot be opened, reading gives an empty string and writing does nothing.
 */
#include "Clipboard.h"

#include <cstring>

String TClipboard::GetAsText() const {
  String result;
  if (!::OpenClipboard(nullptr)) return result;
  if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* text = static_cast<const char*>(::GlobalLock(data))) {
      result = text;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return result;
}

void TClipboard::SetAsText(const String& Value) {
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  if (HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, Value.size() + 1)) {
    if (char* text = static_cast<char*>(::GlobalLock(data))) {
      std::memcpy(text, Value.c_str(), Value.size() + 1);
      ::GlobalUnlock(data);
      // On success the system owns the memory, so it is freed here only on failure.
      if (::SetClipboardData(CF_TEXT, data) == nullptr) ::GlobalFree(data);
    } else {
      ::GlobalFree(data);
    }
  }
  ::CloseClipboard();
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
