/*
 * Shows one key-tip window per record through the given manager and keeps its pointer, so repeated
 * opens or closes do nothing.
 */
#include "gxBarKeyTipData.h"

#include "platform/rtl/Strings.h"

void TgxBarKeyTipData::OpenKeyTipWindow(IgxBarKeyTipWindowsManager* Manager) {
  if (FWindow != nullptr) return;
  FWindow = Manager->Add(AnsiUpperCase(FInfo.KeyTip), FInfo.BasePoint, FInfo.HorzAlign, FInfo.VertAlign, FInfo.Enabled);
}

void TgxBarKeyTipData::CloseKeyTipWindow(IgxBarKeyTipWindowsManager* Manager) {
  if (FWindow == nullptr) return;
  Manager->Delete(FWindow);
  FWindow = nullptr;
}
