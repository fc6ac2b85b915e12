#pragma once
// Types the shell browser's units share: item id list pointers, a COM
// reference holder, wide-text bridges and the views' private messages.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>

#include "platform/rtl/Types.h"

using PItemIDList = ITEMIDLIST*;
using PCItemIDList = const ITEMIDLIST*;

// The private messages of the inner shell views.
inline constexpr UINT UI_SHELL_ITEMS_READY = 0xB13B;
inline constexpr UINT UI_SHELL_ITEM_INFO_READY = 0xB13C;
inline constexpr UINT UI_SHELL_ITEM_REMOVED = 0xB13E;
inline constexpr UINT UI_SHELL_ITEM_ADDED = 0xB13F;
inline constexpr UINT UI_SHELL_OPTIONS_CHANGED = 0xB140;
inline constexpr UINT UI_SHELL_DROP_REFRESH = 0xB141;
inline constexpr UINT UI_SHELL_SELECT_ITEM_ID_LIST = 0xB142;
inline constexpr UINT UI_SHELL_ROOT_SYNCHRONIZE = 0xB143;
inline constexpr UINT UI_SHELL_CHANGE = 0xB144;
inline constexpr UINT UI_SHELL_NAVIGATE = 0xB145;
inline constexpr UINT UI_SHELL_CHANGE_NOTIFY = 0xB146;

// Holds one COM reference.
template <typename T>
class TuiComPtr {
 public:
  TuiComPtr() = default;
  // Takes a reference the caller already owns.
  explicit TuiComPtr(T* Owned) : FPtr(Owned) {}
  TuiComPtr(const TuiComPtr& Other) : FPtr(Other.FPtr) {
    if (FPtr) FPtr->AddRef();
  }
  TuiComPtr(TuiComPtr&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  TuiComPtr& operator=(TuiComPtr Other) noexcept {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }
  ~TuiComPtr() { Reset(); }

  // Adds a reference of its own.
  static TuiComPtr Share(T* Ptr) {
    if (Ptr) Ptr->AddRef();
    return TuiComPtr(Ptr);
  }
  void Reset() {
    if (FPtr) std::exchange(FPtr, nullptr)->Release();
  }
  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  // Releases the held reference and answers the slot for an out parameter.
  T** Put() {
    Reset();
    return &FPtr;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  T* FPtr = nullptr;
};

inline const wchar_t* AsWide(const WideString& S) { return reinterpret_cast<const wchar_t*>(S.c_str()); }
inline WideString ToWideString(const wchar_t* S) {
  return S ? WideString(reinterpret_cast<const char16_t*>(S)) : WideString();
}
inline WideString ToWideString(const wchar_t* S, size_t Length) {
  return WideString(reinterpret_cast<const char16_t*>(S), Length);
}
// ASCII and single-byte text of the system code page (the runtime's AnsiToWide is Windows-1252
// in both builds).
WideString SystemAnsiToWide(const String& S);
String WideToSystemAnsi(const WideString& S);
