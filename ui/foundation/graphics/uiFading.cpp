/*
 * Fades an object's picture between its normal and hot image. TgxFader keeps a list of elements,
 * one to an object, and a timer that runs while the list has entries; each due tick blends the
 * next frame and notifies the object. A fade ends by deleting its element: the destructor sets the
 * final picture, leaves the list and updates the timer. Code that walks the list must therefore
 * expect it to shrink under a delete.
 */
#include "uiFading.h"

#include <algorithm>
#include <cmath>

#include "uiCanvas.h"

namespace {

std::optional<Integer> gForcedBitsPerPixel;
std::optional<bool> gForcedMenuAnimation;

Integer normalizedCount(Integer Value, Integer Default) {
  return Value > 0 ? std::min(Value, gxMaxFadeFrameCount) : Default;
}

// A delay below 10 falls back to the default, and a large one is cut to the maximum.
Integer normalizedDelay(Integer Value, Integer Default) {
  return Value > 9 ? std::min(Value, gxMaxFadeFrameDelay) : Default;
}

// The bitmap's pixels as an image. A pixel with alpha 0 but a colour was
// drawn without alpha and counts as opaque.
std::unique_ptr<TgxGPImage> imageOf(TBitmap* Bitmap) {
  auto bits = std::make_shared<TgxRGBColors>(TgxGPImage::GetBitmapBits(Bitmap));
  for (RGBQUAD& pixel : *bits)
    if (pixel.rgbReserved == 0 && (pixel.rgbRed != 0 || pixel.rgbGreen != 0 || pixel.rgbBlue != 0))
      pixel.rgbReserved = 255;
  return GetGdiPlusImageClass()->CreateFromBits(Bitmap->GetWidth(), Bitmap->GetHeight(), bits,
                                                Bitmap->GetPixelFormat() == pf32bit);
}

bool menuAnimationOn() {
  if (gForcedMenuAnimation) return *gForcedMenuAnimation;
  BOOL value = FALSE;
  return SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &value, 0) && value;
}

Integer screenBitsPerPixel() {
  if (gForcedBitsPerPixel) return *gForcedBitsPerPixel;
  TuiScreenCanvas* canvas = GetScreenCanvas();
  if (canvas == nullptr) return 0;
  return GetDeviceCaps(canvas->GetDeviceContext(), BITSPIXEL);
}

TgxFader*& faderSlot() {
  static TgxFader* fader = nullptr;
  return fader;
}

struct FadingUnitLifetime {
  ~FadingUnitLifetime() { FinalizeFadingUnit(); }
} gFadingUnit;

}  // namespace

// ---------------------------------------------------------------- TgxFadingElement

TgxFadingElement::TgxFadingElement(TgxFader* AFader, TObject* AObject, IgxFadingObject* AFadingObject,
                                   TBitmap* ANormalBitmap, TBitmap* AHotBitmap, Integer AFadeInFrameCount,
                                   Integer AFadeInFrameDelay, Integer AFadeOutFrameCount,
                                   Integer AFadeOutFrameDelay, TgxFadingState AState)
    : FFader(AFader),
      FObject(AObject),
      FFadeInFrameCount(normalizedCount(AFadeInFrameCount, gxFadeInFrameCount)),
      FFadeInFrameDelay(normalizedDelay(AFadeInFrameDelay, gxFadeInFrameDelay)),
      FFadeOutFrameCount(normalizedCount(AFadeOutFrameCount, gxFadeOutFrameCount)),
      FFadeOutFrameDelay(normalizedDelay(AFadeOutFrameDelay, gxFadeOutFrameDelay)),
      FState(AState),
      FFadingObject(AFadingObject) {
  FNormalImage = imageOf(ANormalBitmap);
  FHotImage = imageOf(AHotBitmap);
  calculateDelayCount();
  // The object gets its element before setCurrentImage below announces the first frame.
  FFadingObject->SetFadingElementData(this);
  // A clone, because the current image is replaced with every frame while the two source images
  // stay for later blending.
  setCurrentImage((FState == fsFadeIn ? FNormalImage : FHotImage)->Clone());
}

TgxFadingElement::~TgxFadingElement() {
  // Jumps to the end picture, hot for a fade-in, even when the fade is cut short. The fader is
  // called next, so it must outlive its elements.
  setCurrentImage((FState == fsFadeIn ? FHotImage : FNormalImage)->Clone());
  FFader->removeElement(this);
  FFadingObject->ClearFadingElementData();
}

void TgxFadingElement::calculateDelayCount() {
  // A delay of three timer intervals gives 3, a frame on every third tick; one shorter than the
  // interval gives 1.
  FDelayCount = std::max(GetFrameDelay() / gxFaderTimerInterval, 1);
  FDelayIndex = 0;
}

void TgxFadingElement::setCurrentImage(std::unique_ptr<TgxGPImage> Value) {
  FCurrentImage = std::move(Value);
  FFadingObject->FadingFrameChanged();
}

Byte TgxFadingElement::FrameAlpha(TgxFadingState State, Integer Stage, Integer FrameCount) {
  // With 10 frames the step is 25: fading in runs from 25 to 250, fading out from 230 to 5, and
  // the destructor's final picture closes the gap. A single frame gives step 256, which is limited
  // to 255 or 0.
  const Integer step = 256 / std::max(FrameCount, 1);
  if (State == fsFadeIn) return static_cast<Byte>(std::min(255, step * Stage));
  return static_cast<Byte>(std::max(0, 255 - step * Stage));
}

bool TgxFadingElement::Tick() {
  FDelayIndex = (FDelayIndex + 1) % FDelayCount;
  if (FDelayIndex != 0) return true;
  // Checked before advancing, so the last frame stays for its full delay. False tells the timer
  // handler to delete the element.
  if (FStage >= GetFrameCount()) return false;
  ++FStage;
  setCurrentImage(FNormalImage->Blend(FHotImage.get(), FrameAlpha(FState, FStage, GetFrameCount())));
  return true;
}

void TgxFadingElement::SetState(TgxFadingState Value) {
  if (Value == FState) return;
  // Mirrors the progress so that the picture does not jump. At stage 4 of 10 fading in, alpha is
  // 100; with 20 fade-out frames the new stage is (1 - 4/11) x 20, rounded to 13, where alpha is
  // 99.
  const double stage = FStage;
  if (FState == fsFadeOut)
    FStage = static_cast<Integer>(std::lround((1.0 - stage / (FFadeOutFrameCount + 1)) * FFadeInFrameCount));
  else
    FStage = static_cast<Integer>(std::lround((1.0 - stage / (FFadeInFrameCount + 1)) * FFadeOutFrameCount));
  FState = Value;
  calculateDelayCount();
}

bool TgxFadingElement::DrawFadeFrame(HDC DC, const TRect& R) {
  if (!FCurrentImage) return false;
  FCurrentImage->DrawToDC(DC, R);
  return true;
}

bool TgxFadingElement::GetFadeFrame(TgxGPImage*& AImage) {
  // The element still owns the image, and the next frame replaces it, so the pointer must not be
  // kept.
  AImage = FCurrentImage.get();
  return AImage != nullptr;
}

// ---------------------------------------------------------------- TgxFadingList

void TgxFadingList::Clear() {
  // Each element takes itself out of the list as it ends.
  while (GetCount() > 0) {
    const Integer count = GetCount();
    delete GetItem(count - 1);
    // Drops the entry by hand if the delete did not shorten the list, so that the loop ends.
    if (GetCount() == count) Delete(count - 1);
  }
  TList::Clear();
}

// ---------------------------------------------------------------- TgxFader

TgxFader::TgxFader() : FTimer(std::make_unique<TTimer>(nullptr)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(gxFaderTimerInterval);
  FTimer->SetOnTimer([this](TObject*) { TimerHandler(); });
}

TgxFader::~TgxFader() {
  // The list goes first: elements that end call back into updateTimer, which still uses the timer.
  FList.Clear();
  FTimer.reset();
}

bool TgxFader::CanFade() const {
  // Mode 1 ignores the system setting, mode 0 follows menu animation, and any other value turns
  // fading off.
  if (FFadeMode != 1 && !(FFadeMode == 0 && menuAnimationOn())) return false;
  return IsGdiPlusAvailable() && screenBitsPerPixel() > 16;
}

TgxFadingElement* TgxFader::Find(TObject* AObject) const {
  for (Integer i = 0; i < FList.GetCount(); ++i)
    if (FList.GetItem(i)->GetObject() == AObject) return FList.GetItem(i);
  return nullptr;
}

void TgxFader::Fade(TObject* AObject, TgxFadingState AState) {
  if (!CanFade()) return;
  auto* fadingObject = dynamic_cast<IgxFadingObject*>(AObject);
  if (fadingObject == nullptr || !fadingObject->CanFade()) return;
  // A running fade is turned round from where it stands; its images are not fetched again.
  if (TgxFadingElement* element = Find(AObject)) {
    element->SetState(AState);
    return;
  }
  std::unique_ptr<TBitmap> normal, hot;
  Integer fadeOutDelay = gxFadeOutFrameDelay, fadeOutCount = gxFadeOutFrameCount;
  Integer fadeInDelay = gxFadeInFrameDelay, fadeInCount = gxFadeInFrameCount;
  fadingObject->GetFadingImages(normal, hot, fadeOutDelay, fadeOutCount, fadeInDelay, fadeInCount);
  if (!normal || !hot || normal->GetEmpty() || hot->GetEmpty()) return;
  addElement(new TgxFadingElement(this, AObject, fadingObject, normal.get(), hot.get(), fadeInCount, fadeInDelay,
                                  fadeOutCount, fadeOutDelay, AState));
}

void TgxFader::StopFade(TObject* AObject, bool AImmediately) {
  if (TgxFadingElement* element = Find(AObject)) delete element;
}

void TgxFader::Clear() { FList.Clear(); }

void TgxFader::TimerHandler() {
  // Runs backwards, since deleting an element shifts those after it. The check below covers a
  // notification that removed several.
  for (Integer i = FList.GetCount(); i-- > 0;) {
    if (i >= FList.GetCount()) continue;
    TgxFadingElement* element = FList.GetItem(i);
    if (!element->Tick()) delete element;
  }
}

void TgxFader::addElement(TgxFadingElement* Element) {
  FList.Add(Element);
  updateTimer();
}

void TgxFader::removeElement(TgxFadingElement* Element) {
  if (FList.Remove(Element) >= 0) updateTimer();
}

// Drops the oldest entries above the limit. Each delete comes back here through removeElement,
// with a shorter list.
void TgxFader::updateTimer() {
  while (FList.GetCount() > FMaxFadingElementCount) delete FList.GetItem(0);
  if (FTimer) FTimer->SetEnabled(FList.GetCount() > 0);
}

// ---------------------------------------------------------------- TgxFadingObjectHelper

TgxFadingObjectHelper::~TgxFadingObjectHelper() {
  // A fade must not outlive the object it repaints.
  if (auto* element = dynamic_cast<TgxFadingElement*>(FFadingElementData)) delete element;
  FFadingElementData = nullptr;
}

// ---------------------------------------------------------------- unit

TgxFader* GetFader() {
  if (faderSlot() == nullptr) faderSlot() = new TgxFader();
  return faderSlot();
}

void FinalizeFadingUnit() {
  delete faderSlot();
  // Cleared so that a second call deletes null, which does nothing, and GetFader can tell that it
  // has to make a new one.
  faderSlot() = nullptr;
}

void ForceFadingScreenBitsPerPixel(std::optional<Integer> Value) { gForcedBitsPerPixel = Value; }

void ForceFadingMenuAnimation(std::optional<bool> Value) { gForcedMenuAnimation = Value; }
