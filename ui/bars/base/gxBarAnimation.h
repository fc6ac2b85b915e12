#pragma once
// The opening animation of a menu window (unfold and slide): a thread grows
// the window from a small size to its final size in frames, each painted
// from an off-screen picture of the finished menu, and places it at its
// final bounds when it ends.
#include <windows.h>

#include <atomic>

#include "Controls.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Sync.h"
#include "platform/rtl/Types.h"

// The kinds of animation, numbered as the manager's menu animations.
constexpr Byte kBarAnimationUnfold = 2;
constexpr Byte kBarAnimationSlide = 3;

// A window that opens animated (a menu): the menus live above this room.
// The thread's last step reaches it only while it lives, so each one is
// listed from its construction to its destruction.
class TgxBarAnimatedWindow {
 public:
  TgxBarAnimatedWindow();
  TgxBarAnimatedWindow(const TgxBarAnimatedWindow&) = delete;
  TgxBarAnimatedWindow& operator=(const TgxBarAnimatedWindow&) = delete;
  virtual ~TgxBarAnimatedWindow();

  virtual TWinControl* GetAnimatedControl() = 0;
  // Closing or being destroyed: no final placement.
  virtual bool IsAnimatedWindowGoing() = 0;
  // Just before the window takes its final bounds.
  virtual void AnimationEnding() = 0;
};

bool IsAnimatedWindowAlive(const TgxBarAnimatedWindow* Window);

struct TgxBarAnimationInfo {
  TgxBarAnimatedWindow* Menu = nullptr;
  // kBarAnimationUnfold or kBarAnimationSlide.
  Byte AnimationType = 0;
  bool GrowsLeftward = false;
  bool GrowsUpward = false;
  Integer FinalLeft = 0, FinalTop = 0;
  Integer FinalClientWidth = 0, FinalClientHeight = 0;
  Integer BorderWidth = 0, BorderHeight = 0;
  // Extra extent of the longer side at the start (unfold), else 0.
  Integer FirstValue = 0;
  Integer Distance = 0;
  Integer Step = 0;
  TRect PreviousClientRect{};
};

// The record for a menu window at its final bounds.
TgxBarAnimationInfo MakeAnimationInfo(TgxBarAnimatedWindow* Menu, Byte AnimationType, bool GrowsLeftward,
                                      bool GrowsUpward);

class TgxBarAnimationThread : public TThread {
 public:
  // Created suspended; the picture of the finished menu is taken here.
  explicit TgxBarAnimationThread(const TgxBarAnimationInfo& Info);
  ~TgxBarAnimationThread() override;

  const TgxBarAnimationInfo& GetInfo() const { return FInfo; }
  // The menu is going: the final placement is skipped.
  void MenuGoing() { FMenuGoing = true; }

 protected:
  void Execute() override;
  void DoTerminate() override;

 private:
  void DrawFrame(Integer Index);
  TgxBarAnimationInfo FInfo;
  HWND FWindow = nullptr;
  HDC FMemoryDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FPreviousObject = nullptr;
  std::atomic<bool> FMenuGoing{false};
};

// Stops the thread (the frame loop ends within one frame), serving its
// synchronised calls and the messages its frames send meanwhile, and
// frees it.
void StopAnimationThread(TgxBarAnimationThread* Thread);

// ---- the menu window's animation (the sub-menu calls these)
// Starts the thread for a window just created at its final bounds and not
// yet shown; false when there is nothing to animate (no frame: the caller
// shows the window at once).
bool StartMenuAnimation(TgxBarAnimatedWindow* Menu, Byte AnimationType, bool GrowsLeftward, bool GrowsUpward);
// Stops and frees the menu's thread; with Going the final placement is
// skipped (the window goes).
void StopMenuAnimation(TgxBarAnimatedWindow* Menu, bool Going);
bool MenuAnimationRunning(TgxBarAnimatedWindow* Menu);
// A key, or a mouse move that really moved the cursor, ends the animation
// at once (the window takes its final bounds).
void MenuAnimationInput(TgxBarAnimatedWindow* Menu, UINT Msg);
