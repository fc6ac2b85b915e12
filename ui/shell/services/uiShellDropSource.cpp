/*
 * Tells OLE whether a drag goes on, is cancelled or drops, and leaves the cursors to the system.
 * The object is reference counted from 0, so its creator has to take the first reference.
 */
#include "uiShellDropSource.h"

HRESULT STDMETHODCALLTYPE TuiDropSource::QueryInterface(REFIID IID, void** Object) {
  if (!Object) return E_POINTER;
  if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropSource)) {
    *Object = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TuiDropSource::Release() {
  // Kept in a local because FRefCount is gone after the delete.
  const ULONG count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

HRESULT STDMETHODCALLTYPE TuiDropSource::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  if (EscapePressed) return DRAGDROP_S_CANCEL;
  if (KeyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  return DRAGDROP_S_DROP;
}

HRESULT STDMETHODCALLTYPE TuiDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }
