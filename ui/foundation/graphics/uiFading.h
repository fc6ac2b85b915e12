#pragma once
// Fading between an element's normal and hot (mouse-over) look: one
// process-wide fader runs every fade on one 10 ms timer; each fade blends
// the two pictures over a few frames and has the faded object repaint
// itself from the current frame.
#include <windows.h>

#include <memory>
#include <optional>

#include "Bitmap.h"
#include "Timer.h"
#include "platform/rtl/Lists.h"
#include "uiClasses.h"
#include "uiGdiPlus.h"

class TgxFader;

enum TgxFadingState { fsFadeIn, fsFadeOut };

// A running fade as its object sees it.
struct IgxFadingElementData : public virtual IInterface {
  static constexpr TGUID IID = {0x6C1E90A3, 0x3B7D, 0x4E55, {0x8F, 0x02, 0xA4, 0x19, 0x5D, 0xC7, 0x2E, 0x8B}};
  // Draws the current frame into R; false when there is none.
  virtual bool DrawFadeFrame(HDC DC, const TRect& R) = 0;
  // The current frame (still owned by the fade); false when there is none.
  virtual bool GetFadeFrame(TgxGPImage*& AImage) = 0;

 protected:
  ~IgxFadingElementData() = default;
};

// An object that can fade.
struct IgxFadingObject : public virtual IInterface {
  static constexpr TGUID IID = {0xA7F3B2C4, 0x1D58, 0x4B0E, {0x93, 0x6A, 0x5C, 0x21, 0xE8, 0x4F, 0x07, 0xD3}};
  virtual bool CanFade() = 0;
  // A new frame is ready: repaint.
  virtual void FadingFrameChanged() = 0;
  virtual void SetFadingElementData(IgxFadingElementData* AData) = 0;
  virtual void ClearFadingElementData() = 0;
  // The two pictures (the fader frees them afterwards) and the timings; the
  // timings come in with the defaults filled in.
  virtual void GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap, std::unique_ptr<TBitmap>& AHotBitmap,
                               Integer& AFadeOutFrameDelay, Integer& AFadeOutFrameCount,
                               Integer& AFadeInFrameDelay, Integer& AFadeInFrameCount) = 0;

 protected:
  ~IgxFadingObject() = default;
};

inline constexpr Integer gxFadeInFrameCount = 4;
inline constexpr Integer gxFadeInFrameDelay = 15;
inline constexpr Integer gxFadeOutFrameCount = 12;
inline constexpr Integer gxFadeOutFrameDelay = 20;
inline constexpr Integer gxMaxFadeFrameCount = 32;
inline constexpr Integer gxMaxFadeFrameDelay = 300;
inline constexpr Integer gxFaderTimerInterval = 10;
inline constexpr Integer gxMaxSimultaneousFades = 10;

// One running fade; freeing it shows the target picture and ends it.
class TgxFadingElement : public TuiIUnknownObject, public IgxFadingElementData {
 public:
  TgxFadingElement(TgxFader* AFader, TObject* AObject, IgxFadingObject* AFadingObject, TBitmap* ANormalBitmap,
                   TBitmap* AHotBitmap, Integer AFadeInFrameCount, Integer AFadeInFrameDelay,
                   Integer AFadeOutFrameCount, Integer AFadeOutFrameDelay, TgxFadingState AState);
  ~TgxFadingElement() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxFadingElementData>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  bool DrawFadeFrame(HDC DC, const TRect& R) override;
  bool GetFadeFrame(TgxGPImage*& AImage) override;

  // One timer tick; false when the fade has run its course (the caller frees it).
  bool Tick();
  // Turns the fade round, starting the other direction from the matching frame.
  void SetState(TgxFadingState Value);

  TObject* GetObject() const { return FObject; }
  TgxFadingState GetState() const { return FState; }
  Integer GetStage() const { return FStage; }
  Integer GetFrameCount() const { return FState == fsFadeIn ? FFadeInFrameCount : FFadeOutFrameCount; }
  Integer GetFrameDelay() const { return FState == fsFadeIn ? FFadeInFrameDelay : FFadeOutFrameDelay; }
  Integer GetDelayCount() const { return FDelayCount; }
  TgxGPImage* GetCurrentImage() const { return FCurrentImage.get(); }

  // The hot picture's opacity at a stage (0 shows the normal picture, 255 the hot one).
  static Byte FrameAlpha(TgxFadingState State, Integer Stage, Integer FrameCount);

 private:
  void setCurrentImage(std::unique_ptr<TgxGPImage> Value);
  void calculateDelayCount();

  TgxFader* FFader;
  TObject* FObject;
  Integer FFadeInFrameCount;
  Integer FFadeInFrameDelay;
  Integer FDelayCount = 1;
  Integer FDelayIndex = 0;
  Integer FFadeOutFrameCount;
  Integer FFadeOutFrameDelay;
  Integer FStage = 0;
  TgxFadingState FState;
  std::unique_ptr<TgxGPImage> FHotImage;
  std::unique_ptr<TgxGPImage> FNormalImage;
  std::unique_ptr<TgxGPImage> FCurrentImage;
  IgxFadingObject* FFadingObject;
};

// The running fades; Clear frees them first.
class TgxFadingList : public TList {
 public:
  ~TgxFadingList() override { Clear(); }
  void Clear() override;
  TgxFadingElement* GetItem(Integer Index) const { return static_cast<TgxFadingElement*>(Get(Index)); }
};

class TgxFader : public TObject {
 public:
  TgxFader();
  ~TgxFader() override;

  // 0 follows the system's menu animation setting, 1 always fades, any
  // other value never does.
  Byte GetFadeMode() const { return FFadeMode; }
  void SetFadeMode(Byte Value) { FFadeMode = Value; }
  Integer GetMaxFadingElementCount() const { return FMaxFadingElementCount; }

  bool CanFade() const;
  void FadeIn(TObject* AObject) { Fade(AObject, fsFadeIn); }
  void FadeOut(TObject* AObject) { Fade(AObject, fsFadeOut); }
  void Fade(TObject* AObject, TgxFadingState AState);
  // Ends the object's fade, showing its target picture. AImmediately is
  // kept for callers: either way the fade ends at once.
  void StopFade(TObject* AObject, bool AImmediately = true);
  // Ends every fade.
  void Clear();

  TgxFadingElement* Find(TObject* AObject) const;
  Integer GetCount() const { return FList.GetCount(); }
  TgxFadingElement* GetItem(Integer Index) const { return FList.GetItem(Index); }
  bool IsTimerEnabled() const { return FTimer->GetEnabled(); }
  // What the timer does every 10 ms.
  void TimerHandler();

 private:
  friend class TgxFadingElement;
  void addElement(TgxFadingElement* Element);
  void removeElement(TgxFadingElement* Element);
  void updateTimer();

  Byte FFadeMode = 0;
  TgxFadingList FList;
  std::unique_ptr<TTimer> FTimer;
  Integer FMaxFadingElementCount = gxMaxSimultaneousFades;
};

// Implements IgxFadingObject for an object that aggregates it; descendants
// supply the pictures.
class TgxFadingObjectHelper : public TuiIUnknownObject, public IgxFadingObject {
 public:
  ~TgxFadingObjectHelper() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxFadingObject>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  bool CanFade() override { return IsFadingAvailable(); }
  void FadingFrameChanged() override {}
  void SetFadingElementData(IgxFadingElementData* AData) override { FFadingElementData = AData; }
  void ClearFadingElementData() override { FFadingElementData = nullptr; }
  void GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap, std::unique_ptr<TBitmap>& AHotBitmap,
                       Integer& AFadeOutFrameDelay, Integer& AFadeOutFrameCount, Integer& AFadeInFrameDelay,
                       Integer& AFadeInFrameCount) override {}

  virtual bool IsFadingAvailable() { return false; }
  bool IsIdle() const { return FFadingElementData == nullptr; }
  // Draws the running fade's frame; false when there is none.
  bool DrawFadeFrame(HDC DC, const TRect& R) {
    return FFadingElementData != nullptr && FFadingElementData->DrawFadeFrame(DC, R);
  }
  IgxFadingElementData* GetFadingElementData() const { return FFadingElementData; }

 private:
  IgxFadingElementData* FFadingElementData = nullptr;
};

// The process-wide fader, made on first use and freed at shut-down.
TgxFader* GetFader();
void FinalizeFadingUnit();

// Test seams: the screen depth and menu-animation setting the fader sees
// (std::nullopt: the system's).
void ForceFadingScreenBitsPerPixel(std::optional<Integer> Value);
void ForceFadingMenuAnimation(std::optional<bool> Value);
