#pragma once
// What lets the global fader cross-fade a toolbar window's mark and its
// MDI child buttons between their normal and hot looks. Only a painter
// offering the skin interface can draw the two pictures; no look of this
// library does, so these never fade here.
#include "gxBarPainterViews.h"
#include "uiFading.h"

class TgxBarControlMarkFadingHelper : public TgxFadingObjectHelper {
 public:
  explicit TgxBarControlMarkFadingHelper(IgxBarToolbarWindow* AWindow) : FWindow(AWindow) {}
  // Stops a running fade of this helper at once.
  ~TgxBarControlMarkFadingHelper() override;

  // The window can fade, shows its mark and the mark is not pressed.
  bool IsFadingAvailable() override;
  void FadingFinished();
  void GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap, std::unique_ptr<TBitmap>& AHotBitmap,
                       Integer& AFadeOutFrameDelay, Integer& AFadeOutFrameCount, Integer& AFadeInFrameDelay,
                       Integer& AFadeInFrameCount) override;
  IgxBarToolbarWindow* GetWindow() const { return FWindow; }

 private:
  IgxBarToolbarWindow* FWindow;
};

class TgxBarControlMDIButtonFadingHelper : public TgxFadingObjectHelper {
 public:
  // Index: 0 minimize, 1 restore, 2 close.
  TgxBarControlMDIButtonFadingHelper(IgxBarToolbarWindow* AWindow, Integer AIndex)
      : FWindow(AWindow), FIndex(AIndex) {}
  ~TgxBarControlMDIButtonFadingHelper() override;

  // The window can fade and shows MDI or close buttons.
  bool IsFadingAvailable() override;
  void FadingFinished();
  void GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap, std::unique_ptr<TBitmap>& AHotBitmap,
                       Integer& AFadeOutFrameDelay, Integer& AFadeOutFrameCount, Integer& AFadeInFrameDelay,
                       Integer& AFadeInFrameCount) override;
  void FadeIn();
  void FadeOut();
  Integer GetIndex() const { return FIndex; }

 private:
  IgxBarToolbarWindow* FWindow;
  Integer FIndex;
};

// The window's painter offers the skin interface and a fader exists.
bool CanToolbarWindowFade(IgxBarToolbarWindow* AWindow);
