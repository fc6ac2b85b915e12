#pragma once
// The drop source of drags that start in a shell view.
#include <atomic>

#include "Controls.h"
#include "uiShellTypes.h"

class TuiDropSource : public IDropSource {
 public:
  explicit TuiDropSource(TControl* AOwner) : FOwner(AOwner) {}
  virtual ~TuiDropSource() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefCount; }
  ULONG STDMETHODCALLTYPE Release() override;

  // Escape cancels, a held mouse button goes on, released buttons drop.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;

  TControl* GetOwner() const { return FOwner; }

 private:
  std::atomic<ULONG> FRefCount{0};
  TControl* FOwner;
};
