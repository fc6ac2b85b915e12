#pragma once
// The pictures of the customization form's actions and of its category and
// command buttons, drawn rather than loaded.
#include <memory>

#include "Bitmap.h"
#include "ImageList.h"

// In the order of the form's image list.
enum TgxBarCustFormGlyph { cfgAdd, cfgDelete, cfgMoveUp, cfgMoveDown, cfgAddItem, cfgDeleteItem, cfgCount };

// A 16 x 16 picture on clFuchsia, the transparent colour.
std::unique_ptr<TBitmap> MakeCustomizationFormGlyph(TgxBarCustFormGlyph Glyph);
// Every picture, in order, into a 16 x 16 list.
void FillCustomizationFormImages(TCustomImageList* Images);
