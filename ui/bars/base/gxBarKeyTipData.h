#pragma once
// What keyboard navigation keeps for each key tip it shows: a copy of the
// navigation object's key-tip information and the window shown for it.
#include <functional>

#include "GraphicsTypes.h"
#include "platform/rtl/Classes.h"

struct TgxBarKeyTipInfo {
  String KeyTip;
  TPoint BasePoint{};
  Byte HorzAlign = 0;
  Byte VertAlign = 0;
  bool Visible = true;
  bool Enabled = true;
  std::function<void()> OnExecute;
};

// The maker of key-tip windows (keyboard navigation supplies it).
struct IgxBarKeyTipWindowsManager {
  virtual ~IgxBarKeyTipWindowsManager() = default;
  virtual TObject* Add(const String& Caption, const TPoint& BasePoint, Byte HorzAlign, Byte VertAlign,
                       bool Enabled) = 0;
  virtual void Delete(TObject* Window) = 0;
  // A set of key tips is complete (shown together).
  virtual void EndSet() {}
};

class TgxBarKeyTipData : public TObject {
 public:
  explicit TgxBarKeyTipData(const TgxBarKeyTipInfo& Info) : FInfo(Info) {}
  const TgxBarKeyTipInfo& GetInfo() const { return FInfo; }
  TgxBarKeyTipInfo& Info() { return FInfo; }
  TObject* GetWindow() const { return FWindow; }
  // Nothing while a window is shown; the text goes up in upper case.
  void OpenKeyTipWindow(IgxBarKeyTipWindowsManager* Manager);
  void CloseKeyTipWindow(IgxBarKeyTipWindowsManager* Manager);

 private:
  TgxBarKeyTipInfo FInfo;
  TObject* FWindow = nullptr;
};
