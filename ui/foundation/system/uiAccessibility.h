#pragma once
// Accessibility objects: a helper answers the accessibility interface for
// an owner object (a toolbar, an item, a control) through a few virtual
// questions. Children are other helpers or simple elements that exist only
// as child numbers. oleacc.dll is bound at start-up and optional.
#include <windows.h>
#include <oleacc.h>

#include "Menus.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Types.h"
#include "gxCore.h"

enum TuiAccessibleProperty { apDefaultAction, apDescription, apFocus, apLocation, apKeyboardShortcut, apValue };
using TuiAccessibleProperties = TSet<TuiAccessibleProperty>;

enum TuiAccessibleNavigation { anLeft, anUp, anRight, anDown, anPrevious, anNext };

// HitTestChild answers.
constexpr Integer uiahtNone = 0;
constexpr Integer uiahtSelf = 1;
constexpr Integer uiahtChild = 2;

class TuiAccessibilityHelper;

struct IuiAccessibilityHelper : public virtual IInterface {
  static constexpr TGUID IID = {0x2D7F4A61, 0x8C03, 0x4E95, {0xA6, 0x1B, 0x3F, 0x90, 0xD4, 0x52, 0xC8, 0x0E}};
  virtual TuiAccessibilityHelper* GetHelper() = 0;
  // The owner is gone: the helper answers empty from now on.
  virtual void NotifyOwnerDestroyed() = 0;

 protected:
  ~IuiAccessibilityHelper() = default;
};

// Reference counted through both the library's and the system's interface
// counts; freed when the last reference goes.
class TuiAccessibilityHelper : public TInterfacedObject,
                               public IuiAccessibilityHelper,
                               public IAccessible,
                               public IOleWindow {
 public:
  explicit TuiAccessibilityHelper(TObject* AOwnerObject);

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  TuiAccessibilityHelper* GetHelper() override { return this; }
  void NotifyOwnerDestroyed() override { SetOwnerDestroyed(); }

  TObject* GetOwnerObject() const { return FOwnerObject; }
  bool IsOwnerObjectLive() const { return FOwnerObjectLive; }
  IAccessible* GetIAccessible() { return this; }
  TuiAccessibilityHelper* GetRootHelper();
  // The object itself is not marked invisible.
  bool IsVisible();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID& riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(const ::IID& riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, const ::IID& riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** ppdispParent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* pcountChildren) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT varChildID, IDispatch** ppdispChild) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT varID, BSTR* pszName) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT varID, BSTR* pszValue) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT varID, BSTR* pszDescription) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT varID, VARIANT* pvarRole) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT varID, VARIANT* pvarState) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT varID, BSTR* pszHelp) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* pszHelpFile, VARIANT varID, LONG* pidTopic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT varID, BSTR* pszKeyboardShortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* pvarID) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* pvarID) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT varID, BSTR* pszDefaultAction) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG flagsSelect, VARIANT varID) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* pxLeft, LONG* pyTop, LONG* pcxWidth, LONG* pcyHeight,
                                        VARIANT varID) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG navDir, VARIANT varStart, VARIANT* pvarEnd) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG xLeft, LONG yTop, VARIANT* pvarID) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT varID) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT varID, BSTR pszName) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT varID, BSTR pszValue) override;
  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override;

  // The questions a descendant answers, in slot order. Index is a child id:
  // 0 (CHILDID_SELF) for the object itself, 1..N for its children, so the
  // object and its first child never share an index. The helper-list
  // operations (GetChildHelper, GetChildHelperIndex) count helpers from 0.
  virtual void SetOwnerDestroyed() { FOwnerObjectLive = false; }
  virtual bool IsChildSimpleElement(Integer Index);
  virtual void DoDefaultAction(Integer Index) {}
  virtual bool GetFocusedChild(bool& IsChild, Integer& Index);
  virtual TuiAccessibilityHelper* GetChildHelper(Integer Index) { return nullptr; }
  virtual Integer GetChildHelperCount() { return 0; }
  virtual Integer GetChildHelperIndex(TuiAccessibilityHelper* AChild);
  virtual String GetDefaultActionText(Integer Index) { return String(); }
  virtual String GetDescriptionText(Integer Index) { return String(); }
  // Screen coordinates; answers uiahtNone, uiahtSelf or uiahtChild (with the
  // child id in Index).
  virtual Integer HitTestChild(Integer X, Integer Y, Integer& Index);
  virtual void GetShortcutText(Integer Index, TShortCut& ShortCut, String& Caption);
  virtual String GetNameText(Integer Index) { return String(); }
  virtual HWND GetOwnerWindow() { return nullptr; }
  virtual TuiAccessibilityHelper* GetParentHelper() { return nullptr; }
  virtual Integer GetRoleValue(Integer Index) { return 0; }
  virtual TRect GetScreenRect(Integer Index) { return TRect{}; }
  virtual Integer GetSelectableFlag() { return 0; }
  virtual Integer GetStateValue(Integer Index) { return 0; }
  virtual TuiAccessibleProperties GetSupportedProperties(Integer Index) { return TuiAccessibleProperties{}; }
  virtual String GetValueText(Integer Index);
  virtual Integer NavigateToChild(Integer Index, TuiAccessibleNavigation Direction);
  virtual void SetValueText(Integer Index, const String& Value) {}

 protected:
  ~TuiAccessibilityHelper() override = default;

 private:
  // The child check: Index is the child id of the object or a simple child.
  HRESULT CheckChild(const VARIANT& Child, Integer& Index);
  bool HasProperty(Integer Index, TuiAccessibleProperty Property) {
    return GetSupportedProperties(Index).Contains(Property);
  }
  // A non-zero child id of a helper child becomes that helper's IDispatch.
  void ReplaceChildVariant(VARIANT& Child);

  bool FOwnerObjectLive = true;
  TObject* FOwnerObject;
};

// The navigation a NAVDIR_* value asks for; unknown values count as up.
TuiAccessibleNavigation NavDirToNavigation(LONG NavDir);

namespace detail {
// "&s" in a caption gives "S"; empty without an accelerator ("&&" is none).
String GetAccelText(const String& Caption);
// The menu text of a shortcut, e.g. "Ctrl+O"; empty for none.
String ShortCutToText(TShortCut ShortCut);
}  // namespace detail

// oleacc.dll, bound at start-up; the entries are nullptr while it is missing.
using TAccessibleObjectFromWindowProc = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
using TLresultFromObjectProc = LRESULT(WINAPI*)(const ::IID&, WPARAM, LPUNKNOWN);
HMODULE GetOleAccLibrary();
TAccessibleObjectFromWindowProc GetAccessibleObjectFromWindowProc();
TLresultFromObjectProc GetLresultFromObjectProc();
void LoadOleAcc();
void UnloadOleAcc();
// Test seam: the library file the next load uses.
void SetOleAccLibraryName(const String& Name);
