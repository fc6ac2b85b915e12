/*
 * Registers the page control's texts as one product with the resource string repository and takes
 * them out again. A use count pairs the calls: the first initialisation registers, and the
 * finalisation that brings the count back to zero unregisters.
 */
#include "uiPCConsts.h"

#include "gxCore.h"

namespace {

Integer unitCounter = 0;

// Handed to RegisterProduct as the callback that fills the product; a new text needs a line here
// to be listed under it.
void AddPageControlResourceStrings(TgxProductResourceStrings* Product) {
  Product->AddString("suiPCImageListIndexError", &suiPCImageListIndexError);
  Product->AddString("suiPCNoBaseImages", &suiPCNoBaseImages);
  Product->AddString("suiPCNoRegisteredStyles", &suiPCNoRegisteredStyles);
  Product->AddString("suiPCPageIndexError", &suiPCPageIndexError);
  Product->AddString("suiPCPainterClassError", &suiPCPainterClassError);
  Product->AddString("suiPCStandardStyleError", &suiPCStandardStyleError);
  Product->AddString("suiPCStyleNameError", &suiPCStyleNameError);
  Product->AddString("suiPCTabCountEqualsZero", &suiPCTabCountEqualsZero);
  Product->AddString("suiPCTabIndexError", &suiPCTabIndexError);
  Product->AddString("suiPCTabVisibleIndexOutsOfBounds", &suiPCTabVisibleIndexOutsOfBounds);
  Product->AddString("suiPCVisibleTabListEmpty", &suiPCVisibleTabListEmpty);
  Product->AddString("suiPCAllowRotateError", &suiPCAllowRotateError);
}

}  // namespace

void InitializePCConstsUnit() {
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiPCProductName, AddPageControlResourceStrings);
}

void FinalizePCConstsUnit() {
  // The zero test comes first so that a surplus finalisation cannot push the counter below zero.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiPCProductName);
}
