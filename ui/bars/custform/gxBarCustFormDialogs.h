#pragma once
// What the customization form's dialogs share with the form: its window
// while it is open, the way to its commands page and the fonts they take.
// The form's unit answers these; the dialogs need not know the form.
#include <windows.h>

#include "platform/rtl/Types.h"

class TCustomForm;
class TFont;
class TgxBarManager;

// The open customization form; nil without one.
TCustomForm* OpenCustomizationForm();
// The open form shows its commands page (nothing without one).
void ShowCustomizationFormCommandsPage();
void AssignManagerFont(TCustomForm* AForm, TgxBarManager* AManager);
// The size of a text in a font, measured without a window.
SIZE TextExtentIn(TFont* Font, const String& Text);
