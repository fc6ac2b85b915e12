#pragma once
// Window pictures that two runs take alike: what differs from run to run
// though the window does not (a temporary folder's name, a loopback port, a
// memory figure, an up time, a date or a clock time) is pinned, another
// process's window is taken with the pointer off it, and the picture is taken
// once the window has stopped painting.
#include <windows.h>

#include <memory>

#include "Bitmap.h"
#include "Controls.h"

namespace console_test {

// Whether Text holds such a piece.
bool IsRunDependent(const String& Text);
// Text with each such piece replaced by a fixed one.
String PinnedText(const String& Text);

// Wnd's screen area, frame included: its caption shows its pinned text while
// the picture is taken, and each control whose text or items depend on the
// run is filled with one colour. Root, when given, is Wnd's control, whose
// windowless controls are looked at too.
std::unique_ptr<TBitmap> PinnedPicture(HWND Wnd, TWinControl* Root);
// The same over a picture Root painted itself (its top left at 0, 0).
void MaskRunDependent(TWinControl* Root, TBitmap& Picture);

}  // namespace console_test
