/*
 * Answers the system's accessibility interface for an owner object by turning IAccessible calls
 * into the virtual questions that descendants of TuiAccessibilityHelper override. A call that
 * reaches those questions checks its output pointers, blanks the outputs, answers S_OK with
 * nothing once the owner is gone, and runs the rest inside Guarded so that an exception becomes
 * E_FAIL. Child ids from the caller usually pass CheckChild, which admits the object itself and
 * simple children; ReplaceChildVariant turns the ids of helper children into their own interfaces
 * on the way out. The entries of oleacc.dll sit in one shared state, loaded at start-up, and
 * get_accParent does without them when they are missing.
 */
#include "uiAccessibility.h"

#include <oleauto.h>

#include "platform/rtl/Strings.h"

namespace {

// The binding of the accessibility library. The two entry pointers are valid only while Library is
// loaded, so loading and unloading change them together with it.
struct TOleAccState {
  String LibraryName = "oleacc.dll";
  HMODULE Library = nullptr;
  TAccessibleObjectFromWindowProc AccessibleObjectFromWindow = nullptr;
  TLresultFromObjectProc LresultFromObject = nullptr;
};

// A function-local static, so it is built on first use and can be reached from the start-up code
// of other units whatever their order.
TOleAccState& OleAcc() {
  static TOleAccState state;
  return state;
}

// Starts and finishes the unit with the program.
struct TAccessibilityUnitLifetime {
  TAccessibilityUnitLifetime() { LoadOleAcc(); }
  // The constructor above has already built the state returned by OleAcc, so that state is
  // destroyed after this object and is still there for the unload.
  ~TAccessibilityUnitLifetime() { UnloadOleAcc(); }
} gLifetime;

// Converts Windows-1252 text in two passes, first to measure and then to fill. The caller owns the
// result. Empty text gives nullptr, which counts as an empty string for a BSTR, and a failed
// allocation gives nullptr as well.
BSTR ToBSTR(const String& Text) {
  if (Text.empty()) return nullptr;
  const int n = MultiByteToWideChar(1252, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  // The length leaves out the terminator, because the source size was passed explicitly;
  // SysAllocStringLen adds room for the terminator and writes it itself.
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (result) MultiByteToWideChar(1252, 0, Text.data(), static_cast<int>(Text.size()), result, n);
  return result;
}

// The reverse of ToBSTR. The length comes from the BSTR and not from a terminator, so embedded
// zeros survive, and a null BSTR has length 0. Characters that Windows-1252 lacks can't be kept.
String FromBSTR(BSTR Text) {
  const int len = static_cast<int>(SysStringLen(Text));
  if (len == 0) return String();
  const int n = WideCharToMultiByte(1252, 0, Text, len, nullptr, 0, nullptr, nullptr);
  String result(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(1252, 0, Text, len, result.data(), n, nullptr, nullptr);
  return result;
}

// The child id a variant holds; false for a variant that holds none.
bool ChildId(const VARIANT& V, LONG& Id) {
  switch (V.vt) {
    case VT_I4: Id = V.lVal; return true;
    case VT_INT: Id = V.intVal; return true;
    case VT_I2: Id = V.iVal; return true;
    default: return false;
  }
}

// Writes over the variant without clearing it, so it must not hold anything that needs releasing.
// Callers pass a freshly initialized variant or a local one.
void SetI4(VARIANT* V, LONG Value) {
  V->vt = VT_I4;
  V->lVal = Value;
}

// No failure of a descendant's answer may cross into the caller's process
// machinery; it becomes a failed call.
template <typename F>
HRESULT Guarded(F&& Body) {
  // Body runs virtual methods of descendants, and some of the base answers throw EgxException on
  // purpose. COM callers expect an HRESULT, so the exception has to stop here.
  try {
    return Body();
  } catch (...) {
    return E_FAIL;  // nothing may unwind into the caller's COM machinery
  }
}

}  // namespace

// ---------------------------------------------------------------- oleacc

HMODULE GetOleAccLibrary() { return OleAcc().Library; }
TAccessibleObjectFromWindowProc GetAccessibleObjectFromWindowProc() { return OleAcc().AccessibleObjectFromWindow; }
TLresultFromObjectProc GetLresultFromObjectProc() { return OleAcc().LresultFromObject; }

// Does nothing while a library is loaded, so a new name from SetOleAccLibraryName takes effect
// only after UnloadOleAcc. A missing library or entry is no error: the pointers stay nullptr and
// users must test them.
void LoadOleAcc() {
  TOleAccState& s = OleAcc();
  if (s.Library) return;
  // Keeps the system from showing a message box when the file is not found. The error mode belongs
  // to the whole process, so the old one is put back right after the load.
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  s.Library = LoadLibraryA(s.LibraryName.c_str());
  SetErrorMode(oldMode);
  if (!s.Library) return;
  s.AccessibleObjectFromWindow = reinterpret_cast<TAccessibleObjectFromWindowProc>(
      reinterpret_cast<void*>(GetProcAddress(s.Library, "AccessibleObjectFromWindow")));
  s.LresultFromObject = reinterpret_cast<TLresultFromObjectProc>(
      reinterpret_cast<void*>(GetProcAddress(s.Library, "LresultFromObject")));
}

void UnloadOleAcc() {
  TOleAccState& s = OleAcc();
  if (s.Library) FreeLibrary(s.Library);
  // The pointers are cleared with the handle, since they would otherwise lead into unmapped code.
  // It also lets LoadOleAcc run again and makes a second unload harmless.
  s.Library = nullptr;
  s.AccessibleObjectFromWindow = nullptr;
  s.LresultFromObject = nullptr;
}

void SetOleAccLibraryName(const String& Name) { OleAcc().LibraryName = Name; }

// ---------------------------------------------------------------- routines

TuiAccessibleNavigation NavDirToNavigation(LONG NavDir) {
  // The first-child and last-child directions don't get here from accNavigate, which answers them
  // itself.
  switch (NavDir) {
    case NAVDIR_LEFT: return anLeft;
    case NAVDIR_RIGHT: return anRight;
    case NAVDIR_DOWN: return anDown;
    case NAVDIR_PREVIOUS: return anPrevious;
    case NAVDIR_NEXT: return anNext;
    default: return anUp;
  }
}

namespace detail {

// Takes the first accelerator only. In "Save && E&xit" the pair "&&" is stepped over as a literal
// ampersand, then "&x" gives "X".
String GetAccelText(const String& Caption) {
  // The bound is written as i + 1 so that an empty caption doesn't wrap the unsigned size, and a
  // lone "&" at the end, with no character after it, is ignored.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      // Together with the loop's own step this passes both ampersands, so in "&&&s" the third one
      // still marks the "s".
      ++i;
      continue;
    }
    return AnsiUpperCase(Caption.substr(i + 1, 1));
  }
  return String();
}

// The leading :: is needed; without it the name would find this function and call itself without
// end.
String ShortCutToText(TShortCut ShortCut) { return ::ShortCutToText(ShortCut); }

}  // namespace detail

// ---------------------------------------------------------------- helper

TuiAccessibilityHelper::TuiAccessibilityHelper(TObject* AOwnerObject) : FOwnerObject(AOwnerObject) {}

// The library's own interface query. The overload taking a system IID, further down, serves COM
// callers; both hand out the same object.
HRESULT TuiAccessibilityHelper::QueryInterface(const TGUID& IID, void** Obj) {
  return InterfaceQuery<IuiAccessibilityHelper>(this, IID, Obj);
}

// Follows GetParentHelper until it answers nullptr, so a helper without a parent is its own root.
// The chain of parents must not form a ring, or the walk would not end.
TuiAccessibilityHelper* TuiAccessibilityHelper::GetRootHelper() {
  TuiAccessibilityHelper* result = this;
  while (TuiAccessibilityHelper* parent = result->GetParentHelper()) result = parent;
  return result;
}

bool TuiAccessibilityHelper::IsVisible() { return (GetStateValue(0) & STATE_SYSTEM_INVISIBLE) == 0; }

// Must be overridden by a helper that reports children, because CheckChild and ReplaceChildVariant
// ask it for child ids. With the default count of 0 CheckChild refuses those ids first and this is
// not reached.
bool TuiAccessibilityHelper::IsChildSimpleElement(Integer Index) {
  throw EgxException("IsChildSimpleElement is not answered");
}

bool TuiAccessibilityHelper::GetFocusedChild(bool& IsChild, Integer& Index) {
  IsChild = false;
  Index = 0;
  return false;
}

// Needed from a parent that supports apLocation: accNavigate of a child asks it for the child's
// place among its siblings, counted from 0.
Integer TuiAccessibilityHelper::GetChildHelperIndex(TuiAccessibilityHelper* AChild) {
  throw EgxException("GetChildHelperIndex is not answered");
}

Integer TuiAccessibilityHelper::HitTestChild(Integer X, Integer Y, Integer& Index) {
  Index = 0;
  return uiahtNone;
}

void TuiAccessibilityHelper::GetShortcutText(Integer Index, TShortCut& ShortCut, String& Caption) {
  ShortCut = 0;
  Caption.clear();
}

// Needed as soon as GetSupportedProperties includes apValue; until then get_accValue answers
// before asking for the text.
String TuiAccessibilityHelper::GetValueText(Integer Index) { throw EgxException("GetValueText is not answered"); }

Integer TuiAccessibilityHelper::NavigateToChild(Integer Index, TuiAccessibleNavigation Direction) {
  throw EgxException("NavigateToChild is not answered");
}

// Gives S_OK with Index 0 for the object itself, or with Index 1..N for a simple child. With three
// children, id 3 passes the range test and id 4 fails. A child that has a helper of its own is
// refused too: the caller must fetch it through get_accChild and ask it directly.
HRESULT TuiAccessibilityHelper::CheckChild(const VARIANT& Child, Integer& Index) {
  Index = 0;
  LONG id = 0;
  if (!ChildId(Child, id)) return E_INVALIDARG;
  if (id == CHILDID_SELF) return S_OK;
  // A negative id names no child.
  if (id < 0 || id > GetChildHelperCount()) return E_INVALIDARG;
  Index = id;
  return IsChildSimpleElement(Index) ? S_OK : E_INVALIDARG;
}

// Leaves the variant as it is for the object itself, for a simple element and for a child without
// a helper. Otherwise id 3 becomes the interface of GetChildHelper(2), since ids start at 1 and
// helpers at 0.
void TuiAccessibilityHelper::ReplaceChildVariant(VARIANT& Child) {
  if (Child.vt != VT_I4 || Child.lVal == 0) return;
  if (IsChildSimpleElement(Child.lVal)) return;
  TuiAccessibilityHelper* helper = GetChildHelper(Child.lVal - 1);
  if (!helper) return;
  IDispatch* dispatch = helper->GetIAccessible();
  // The variant carries a reference of its own, which its receiver gives back by clearing it.
  dispatch->AddRef();
  Child.vt = VT_DISPATCH;
  Child.pdispVal = dispatch;
}

// ---------------------------------------------------------------- IUnknown, IDispatch, IOleWindow

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::QueryInterface(const ::IID& riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // IUnknown is answered through the IAccessible base. The object has more than one IUnknown base,
  // and COM needs the same pointer for each IUnknown query to tell that two interfaces belong to
  // one object.
  if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) || IsEqualIID(riid, __uuidof(IAccessible)))
    *ppvObject = static_cast<IAccessible*>(this);
  else if (IsEqualIID(riid, __uuidof(IOleWindow)))
    *ppvObject = static_cast<IOleWindow*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Both system counts forward to the library's count, so COM clients and library references keep
// the same object alive and either side may drop the last one.
ULONG STDMETHODCALLTYPE TuiAccessibilityHelper::AddRef() { return static_cast<ULONG>(_AddRef()); }
ULONG STDMETHODCALLTYPE TuiAccessibilityHelper::Release() { return static_cast<ULONG>(_Release()); }

// The IDispatch part exists only because IAccessible derives from it. There is no type information
// and no call by name; clients must use the IAccessible methods directly.
HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo) *pctinfo = 0;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::GetIDsOfNames(const ::IID&, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::Invoke(DISPID, const ::IID&, LCID, WORD, DISPPARAMS*, VARIANT*,
                                                         EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::GetWindow(HWND* phwnd) {
  if (!phwnd) return E_POINTER;
  return Guarded([&] {
    *phwnd = GetOwnerWindow();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::ContextSensitiveHelp(BOOL) { return S_OK; }

// ---------------------------------------------------------------- IAccessible

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accParent(IDispatch** ppdispParent) {
  if (!ppdispParent) return E_POINTER;
  *ppdispParent = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    // A parent helper is preferred. Only a helper without one but with a window goes to the system
    // for the surrounding window's object.
    if (TuiAccessibilityHelper* parent = GetParentHelper()) {
      *ppdispParent = parent->GetIAccessible();
      (*ppdispParent)->AddRef();
    } else if (HWND wnd = GetOwnerWindow()) {
      TAccessibleObjectFromWindowProc fromWindow = GetAccessibleObjectFromWindowProc();
      if (fromWindow) {
        // A child window hangs under its parent window; a top-level window hangs under the
        // desktop.
        HWND target = (GetWindowLongPtrA(wnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(wnd) : GetDesktopWindow();
        void* object = nullptr;
        // AccessibleObjectFromWindow returns an object that already carries a reference for the
        // caller, so unlike the helper branch this one must not call AddRef.
        if (SUCCEEDED(fromWindow(target, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IAccessible), &object)))
          *ppdispParent = static_cast<IDispatch*>(static_cast<IAccessible*>(object));
      }
    }
    return *ppdispParent ? S_OK : S_FALSE;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accChildCount(LONG* pcountChildren) {
  if (!pcountChildren) return E_POINTER;
  *pcountChildren = 0;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    *pcountChildren = GetChildHelperCount();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accChild(VARIANT varChildID, IDispatch** ppdispChild) {
  if (!ppdispChild) return E_POINTER;
  *ppdispChild = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    LONG id = 0;
    // CheckChild is not used here, because it refuses the very children this call is for. The
    // object itself, id 0, is not a child and is refused.
    if (!ChildId(varChildID, id) || id < 1 || id > GetChildHelperCount()) return E_INVALIDARG;
    // S_FALSE with no object tells the caller to go on asking this helper, passing the child id.
    if (IsChildSimpleElement(id)) return S_FALSE;
    TuiAccessibilityHelper* child = GetChildHelper(id - 1);
    if (!child) return S_FALSE;
    *ppdispChild = child->GetIAccessible();
    (*ppdispChild)->AddRef();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accName(VARIANT varID, BSTR* pszName) {
  if (!pszName) return E_POINTER;
  *pszName = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    // Name, role and state are asked without a HasProperty test, unlike value, description,
    // shortcut and default action.
    const String text = GetNameText(index);
    if (text.empty()) return S_FALSE;
    *pszName = ToBSTR(text);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accValue(VARIANT varID, BSTR* pszValue) {
  if (!pszValue) return E_POINTER;
  *pszValue = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    // The property is tested first because the base GetValueText throws. An empty value still
    // gives S_OK with a null string, where an empty name gives S_FALSE.
    if (!HasProperty(index, apValue)) return DISP_E_MEMBERNOTFOUND;
    *pszValue = ToBSTR(GetValueText(index));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accDescription(VARIANT varID, BSTR* pszDescription) {
  if (!pszDescription) return E_POINTER;
  *pszDescription = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    if (!HasProperty(index, apDescription)) return DISP_E_MEMBERNOTFOUND;
    const String text = GetDescriptionText(index);
    if (text.empty()) return S_FALSE;
    *pszDescription = ToBSTR(text);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accRole(VARIANT varID, VARIANT* pvarRole) {
  if (!pvarRole) return E_POINTER;
  // Sets the variant to VT_EMPTY without reading it, as an output argument may hold garbage, so a
  // failure further on leaves the caller something it can clear.
  VariantInit(pvarRole);
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    SetI4(pvarRole, GetRoleValue(index));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accState(VARIANT varID, VARIANT* pvarState) {
  if (!pvarState) return E_POINTER;
  VariantInit(pvarState);
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    SetI4(pvarState, GetStateValue(index));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accHelp(VARIANT, BSTR* pszHelp) {
  if (pszHelp) *pszHelp = nullptr;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accHelpTopic(BSTR* pszHelpFile, VARIANT, LONG* pidTopic) {
  if (pszHelpFile) *pszHelpFile = nullptr;
  if (pidTopic) *pidTopic = 0;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accKeyboardShortcut(VARIANT varID, BSTR* pszKeyboardShortcut) {
  if (!pszKeyboardShortcut) return E_POINTER;
  *pszKeyboardShortcut = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    if (!HasProperty(index, apKeyboardShortcut)) return DISP_E_MEMBERNOTFOUND;
    TShortCut shortCut = 0;
    String caption;
    GetShortcutText(index, shortCut, caption);
    // The accelerator in the caption wins over the shortcut: "&Open" with Ctrl+O is announced as
    // "O", and "Open" with Ctrl+O as "Ctrl+O".
    String text = detail::GetAccelText(caption);
    if (text.empty()) text = detail::ShortCutToText(shortCut);
    if (text.empty()) return S_FALSE;
    *pszKeyboardShortcut = ToBSTR(text);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accFocus(VARIANT* pvarID) {
  if (!pvarID) return E_POINTER;
  VariantInit(pvarID);
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    // Focus support is a property of the object as a whole, so index 0 is asked.
    if (!HasProperty(0, apFocus)) return DISP_E_MEMBERNOTFOUND;
    bool isChild = false;
    Integer index = 0;
    if (!GetFocusedChild(isChild, index)) return S_FALSE;
    // The child id is written first and then exchanged for an interface if that child has a
    // helper. CHILDID_SELF passes through the exchange unchanged.
    SetI4(pvarID, isChild ? index : CHILDID_SELF);
    ReplaceChildVariant(*pvarID);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accSelection(VARIANT* pvarID) {
  if (pvarID) VariantInit(pvarID);
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::get_accDefaultAction(VARIANT varID, BSTR* pszDefaultAction) {
  if (!pszDefaultAction) return E_POINTER;
  *pszDefaultAction = nullptr;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    if (!HasProperty(index, apDefaultAction)) return DISP_E_MEMBERNOTFOUND;
    *pszDefaultAction = ToBSTR(GetDefaultActionText(index));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::accSelect(LONG, VARIANT) { return DISP_E_MEMBERNOTFOUND; }

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::accLocation(LONG* pxLeft, LONG* pyTop, LONG* pcxWidth,
                                                              LONG* pcyHeight, VARIANT varID) {
  if (!pxLeft || !pyTop || !pcxWidth || !pcyHeight) return E_POINTER;
  *pxLeft = *pyTop = *pcxWidth = *pcyHeight = 0;
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    // Asked of the object even when the location of a child is wanted, so a descendant declares
    // apLocation for index 0. It also opens hit testing and navigation.
    if (!HasProperty(0, apLocation)) return DISP_E_MEMBERNOTFOUND;
    // IAccessible wants a size instead of the far corner: Left 10 and Right 50 are answered as
    // left 10 and width 40.
    const TRect r = GetScreenRect(index);
    *pxLeft = r.Left;
    *pyTop = r.Top;
    *pcxWidth = r.Right - r.Left;
    *pcyHeight = r.Bottom - r.Top;
    return S_OK;
  });
}

// First and last child are answered from the count, a move from the object itself is handed to its
// parent, and a move from a child goes to NavigateToChild. S_FALSE means there is nothing in that
// direction.
HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::accNavigate(LONG navDir, VARIANT varStart, VARIANT* pvarEnd) {
  if (!pvarEnd) return E_POINTER;
  VariantInit(pvarEnd);
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&]() -> HRESULT {
    LONG start = 0;
    if (!ChildId(varStart, start)) return E_INVALIDARG;
    if (navDir == NAVDIR_FIRSTCHILD || navDir == NAVDIR_LASTCHILD) {
      if (start != CHILDID_SELF) return E_INVALIDARG;
      if (!HasProperty(0, apLocation)) return DISP_E_MEMBERNOTFOUND;
      const Integer count = GetChildHelperCount();
      if (count <= 0) return S_FALSE;
      SetI4(pvarEnd, navDir == NAVDIR_FIRSTCHILD ? 1 : count);
      ReplaceChildVariant(*pvarEnd);
      return S_OK;
    }
    if (start == CHILDID_SELF) {
      // Among siblings: the parent knows them.
      TuiAccessibilityHelper* parent = GetParentHelper();
      // The parent's state is checked before the call, since a parent whose owner is gone would
      // answer S_OK with an empty variant, and that would pass for a found sibling.
      if (!parent || !parent->IsOwnerObjectLive() || !parent->HasProperty(0, apLocation)) return S_FALSE;
      VARIANT self;
      // From a 0-based helper index to a 1-based child id. For the second of three helpers the
      // index is 1 and the id 2; if the parent's NavigateToChild answers 3 for "next", the caller
      // receives the interface of GetChildHelper(2).
      SetI4(&self, parent->GetChildHelperIndex(this) + 1);
      const HRESULT hr = parent->accNavigate(navDir, self, pvarEnd);
      if (hr == S_OK) return S_OK;
      // A parent's refusal or error is not passed on; for the caller it only means that there is
      // no sibling that way.
      VariantClear(pvarEnd);
      return S_FALSE;
    }
    // Checks the range only and not through CheckChild, because helper children must be accepted
    // as a start: their own accNavigate arrives here with their id.
    if (start < 0 || start > GetChildHelperCount()) return E_INVALIDARG;
    if (!HasProperty(0, apLocation)) return DISP_E_MEMBERNOTFOUND;
    const Integer target = NavigateToChild(start, NavDirToNavigation(navDir));
    // NavigateToChild answers the id it was given when there is no neighbour.
    if (target == start) return S_FALSE;
    SetI4(pvarEnd, target);
    ReplaceChildVariant(*pvarEnd);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::accHitTest(LONG xLeft, LONG yTop, VARIANT* pvarID) {
  if (!pvarID) return E_POINTER;
  VariantInit(pvarID);
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    if (!HasProperty(0, apLocation)) return DISP_E_MEMBERNOTFOUND;
    const TRect r = GetScreenRect(0);
    // Right and bottom are exclusive: with Left 10 and Right 50, x = 49 is inside and x = 50 is
    // not. Points outside never reach HitTestChild.
    if (xLeft < r.Left || xLeft >= r.Right || yTop < r.Top || yTop >= r.Bottom) return S_FALSE;
    Integer index = 0;
    switch (HitTestChild(xLeft, yTop, index)) {
      case uiahtSelf: SetI4(pvarID, CHILDID_SELF); return S_OK;
      case uiahtChild:
        // HitTestChild must give a child id from 1 here, not a helper index; ReplaceChildVariant
        // subtracts the 1 when it fetches the helper.
        SetI4(pvarID, index);
        ReplaceChildVariant(*pvarID);
        return S_OK;
      default: return S_FALSE;
    }
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::accDoDefaultAction(VARIANT varID) {
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    // Asked for the child itself, so simple children of one helper may differ in whether they have
    // an action.
    if (!HasProperty(index, apDefaultAction)) return DISP_E_MEMBERNOTFOUND;
    DoDefaultAction(index);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::put_accName(VARIANT, BSTR) { return DISP_E_MEMBERNOTFOUND; }

HRESULT STDMETHODCALLTYPE TuiAccessibilityHelper::put_accValue(VARIANT varID, BSTR pszValue) {
  if (!FOwnerObjectLive) return S_OK;
  return Guarded([&] {
    Integer index;
    if (HRESULT hr = CheckChild(varID, index); hr != S_OK) return hr;
    // Writing depends on the same property as reading. A descendant that declares apValue but
    // doesn't override SetValueText still answers S_OK, and the text is dropped.
    if (!HasProperty(index, apValue)) return DISP_E_MEMBERNOTFOUND;
    SetValueText(index, FromBSTR(pszValue));
    return S_OK;
  });
}
