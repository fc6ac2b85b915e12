/*
 * Sets DIB colour table entries and turns a failure into an exception carrying the system's error
 * text.
 */
#include "DIBColorTable.h"

namespace {

String SystemMessage(DWORD Code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, Code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  String s = n && text ? String(text, n) : String();
  // FormatMessageA allocated this buffer, so it is released once copied.
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  if (s.empty()) s = "Out of system resources";
  return s;
}

}  // namespace

void SetDIBColors(HDC DC, UINT Start, UINT Count, const RGBQUAD* Colors) {
  // Cleared so that an older error is not reported as this call's.
  SetLastError(0);
  if (SetDIBColorTable(DC, Start, Count, Colors) == 0 && Count > 0) throw EOutOfResources(SystemMessage(GetLastError()));
}
