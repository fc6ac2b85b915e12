/*
 * Drives accessibility helpers through their COM interfaces and checks the result codes and out
 * parameters. TItemHelper answers the helper's questions from plain fields, so a test sets a
 * field, makes an interface call and compares the answer. TTree links two such helpers as parent
 * and child and holds a reference on each until the test ends. The last test rebinds the
 * process-wide oleacc library and has to put it back.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "uiAccessibility.h"

namespace {

// Wraps a number as the VT_I4 variant by which IAccessible methods take a child id; 0
// (CHILDID_SELF) means the object itself.
VARIANT Id(LONG Value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = Value;
  return v;
}

// Three children: ids 1 and 2 simple elements, 3 a helper of its own.
class TItemHelper : public TuiAccessibilityHelper {
 public:
  using TuiAccessibilityHelper::TuiAccessibilityHelper;
  // The set that decides which calls are answered; emptying it turns them into
  // DISP_E_MEMBERNOTFOUND.
  TuiAccessibleProperties Props{apDefaultAction, apDescription, apFocus, apLocation, apKeyboardShortcut, apValue};
  // Slot i stands for child id i + 1; nullptr marks a simple element, which has no object of its
  // own.
  std::vector<TuiAccessibilityHelper*> Children{nullptr, nullptr, nullptr};
  TuiAccessibilityHelper* Parent = nullptr;
  HWND Window = nullptr;
  String Caption, Value;
  TShortCut Key = 0;
  // Focused is -2 for no focus, -1 for the object itself, and from 0 up the id reported as the
  // focused child.
  Integer HitTests = 0, Focused = -2;
  // Left, top, right, bottom: 100 wide and 50 high, with the right edge outside.
  TRect Rect{10, 20, 110, 70};

  // Takes an id, which counts from 1, so id 3 looks at Children[2]. The caller must already have
  // checked the range.
  bool IsChildSimpleElement(Integer Id) override {
    EXPECT_GE(Id, 1) << "the object itself is never asked";
    return Children[Id - 1] == nullptr;
  }
  // Takes a zero-based index, not an id: the child with id 3 is index 2.
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override { return Children[Index]; }
  Integer GetChildHelperCount() override { return static_cast<Integer>(Children.size()); }
  Integer GetChildHelperIndex(TuiAccessibilityHelper* AChild) override {
    for (size_t i = 0; i < Children.size(); ++i)
      if (Children[i] == AChild) return static_cast<Integer>(i);
    // Not one of the children.
    return -1;
  }
  TuiAccessibilityHelper* GetParentHelper() override { return Parent; }
  HWND GetOwnerWindow() override { return Window; }
  // Id 2 is left without a name to reach the empty-text answer; id 0 gives "Item0", the object
  // itself.
  String GetNameText(Integer Id) override { return Id == 2 ? String() : "Item" + std::to_string(Id); }
  // One value serves all ids, so text put through id 1 can be read back through id 0.
  String GetValueText(Integer Index) override { return Value; }
  void SetValueText(Integer Index, const String& AValue) override { Value = AValue; }
  void GetShortcutText(Integer Index, TShortCut& ShortCut, String& ACaption) override {
    ShortCut = Key;
    ACaption = Caption;
  }
  TuiAccessibleProperties GetSupportedProperties(Integer Index) override { return Props; }
  TRect GetScreenRect(Integer Index) override { return Rect; }
  // Counts its calls so a test can prove that points outside the rectangle are turned away
  // earlier. Inside, x = 20 answers the object itself and x = 60 answers child 3.
  Integer HitTestChild(Integer X, Integer Y, Integer& Index) override {
    ++HitTests;
    Index = 3;
    return X < 50 ? uiahtSelf : uiahtChild;
  }
  // The result tells whether there is a focus at all; IsChild then separates a child from the
  // object itself.
  bool GetFocusedChild(bool& IsChild, Integer& Index) override {
    IsChild = Focused >= 0;
    Index = Focused;
    return Focused != -2;
  }
  // Answering the same id means there is nowhere to go, which accNavigate reports as S_FALSE. With
  // three children, next from 3 stays 3 and previous from 1 stays 1.
  Integer NavigateToChild(Integer Id, TuiAccessibleNavigation Direction) override {
    if (Direction == anNext) return Id < GetChildHelperCount() ? Id + 1 : Id;
    if (Direction == anPrevious) return Id > 1 ? Id - 1 : Id;
    return Id;
  }
  // State 0 for the object itself keeps Root visible; other ids are invisible.
  Integer GetStateValue(Integer Index) override { return Index == 0 ? 0 : STATE_SYSTEM_INVISIBLE; }
  Integer GetRoleValue(Integer Index) override { return Index == 0 ? ROLE_SYSTEM_TOOLBAR : ROLE_SYSTEM_PUSHBUTTON; }
};

// A parent with its helper child, both held for the test's duration.
struct TTree {
  TItemHelper* Root = new TItemHelper(nullptr);
  TItemHelper* Child = new TItemHelper(nullptr);
  TTree() {
    // A new helper starts with a count of zero, so the tree takes one reference on each.
    Root->AddRef();
    Child->AddRef();
    // Slot 2 makes Child id 3. Both links are plain pointers that add no reference, so they form
    // no cycle that would keep the pair alive.
    Root->Children[2] = Child;
    Child->Parent = Root;
  }
  ~TTree() {
    // Gives back the references taken in the constructor.
    Child->Release();
    Root->Release();
  }
};

TEST(UiAccessibility, InterfacesAndLifetime) {
  auto* h = new TItemHelper(nullptr);
  IAccessible* acc = nullptr;
  ASSERT_EQ(h->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&acc)), S_OK);
  IOleWindow* ole = nullptr;
  ASSERT_EQ(acc->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&ole)), S_OK);
  // The handle is only handed back and compared here, so it need not name a real window.
  h->Window = reinterpret_cast<HWND>(0x1234);
  HWND wnd = nullptr;
  EXPECT_EQ(ole->GetWindow(&wnd), S_OK);
  EXPECT_EQ(wnd, h->Window);
  EXPECT_EQ(ole->ContextSensitiveHelp(TRUE), S_OK);
  IuiAccessibilityHelper* own = nullptr;
  ASSERT_EQ(h->QueryInterface(IuiAccessibilityHelper::IID, reinterpret_cast<void**>(&own)), hrOK);
  EXPECT_EQ(own->GetHelper(), h);
  UINT count = 7;
  EXPECT_EQ(acc->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(acc->Invoke(0, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(acc->QueryInterface(IID_IStream, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  // Each of the three successful queries added one reference; the refused IID_IStream added none.
  EXPECT_EQ(h->GetRefCount(), 3);
  own->_Release();
  ole->Release();
  // Has to come after the other two releases, as the expected count is 0.
  EXPECT_EQ(acc->Release(), 0u) << "the last reference frees the helper";
}

TEST(UiAccessibility, OwnerDestroyedAnswersEmpty) {
  TTree t;
  t.Root->NotifyOwnerDestroyed();
  EXPECT_FALSE(t.Root->IsOwnerObjectLive());
  // Starts at a value other than the expected one, to prove that the call writes its result.
  LONG count = 5;
  EXPECT_EQ(t.Root->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  // A non-null start shows that the call itself clears the pointer.
  BSTR name = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(t.Root->get_accName(Id(99), &name), S_OK) << "no child check once the owner is gone";
  EXPECT_EQ(name, nullptr);
  VARIANT v;
  // With a live owner, asking for the first child from id 1 is E_INVALIDARG; here it succeeds with
  // an empty result.
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_FIRSTCHILD, Id(1), &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(UiAccessibility, ChildCheckAndChildren) {
  TTree t;
  // Id 2 is valid but unnamed, hence S_FALSE. Id 3 is refused because a child with its own helper
  // must be asked through that helper; 4 and -1 lie outside the three children.
  struct Case {
    LONG Id;
    HRESULT Expected;
  } cases[] = {{CHILDID_SELF, S_OK}, {1, S_OK}, {2, S_FALSE}, {3, E_INVALIDARG}, {4, E_INVALIDARG}, {-1, E_INVALIDARG}};
  for (const Case& c : cases) {
    BSTR name = nullptr;
    EXPECT_EQ(t.Root->get_accName(Id(c.Id), &name), c.Expected) << c.Id;
    // A returned BSTR belongs to the caller.
    if (name) SysFreeString(name);
  }
  BSTR name = nullptr;
  ASSERT_EQ(t.Root->get_accName(Id(1), &name), S_OK);
  EXPECT_STREQ(name, L"Item1");
  SysFreeString(name);
  // The object itself and its first child are told apart.
  ASSERT_EQ(t.Root->get_accName(Id(CHILDID_SELF), &name), S_OK);
  EXPECT_STREQ(name, L"Item0");
  SysFreeString(name);
  // A VT_EMPTY variant is not taken as id 0 but refused.
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(t.Root->get_accName(empty, &name), E_INVALIDARG);

  // A non-null start, so the next check proves that a refused call clears it.
  IDispatch* child = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(t.Root->get_accChild(empty, &child), E_INVALIDARG);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(t.Root->get_accChild(Id(4), &child), E_INVALIDARG);
  // A simple element is a valid child without an object, so this is S_FALSE and not an error.
  EXPECT_EQ(t.Root->get_accChild(Id(1), &child), S_FALSE);
  ASSERT_EQ(t.Root->get_accChild(Id(3), &child), S_OK);
  EXPECT_EQ(child, static_cast<IDispatch*>(t.Child->GetIAccessible()));
  // get_accChild hands out a counted reference.
  child->Release();

  LONG count = 0;
  EXPECT_EQ(t.Root->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  VARIANT role;
  ASSERT_EQ(t.Root->get_accRole(Id(2), &role), S_OK);
  EXPECT_EQ(role.vt, VT_I4);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(t.Child->GetRootHelper(), t.Root);
  EXPECT_TRUE(t.Root->IsVisible());
}

TEST(UiAccessibility, UnsupportedPropertiesAreNotMembers) {
  TTree t;
  // Only the property set differs from the other tests, where first-child navigation and hit
  // testing from this same tree succeed. Both therefore depend on the set, though none of the
  // default properties is named after them.
  t.Root->Props = TuiAccessibleProperties{};
  BSTR text = nullptr;
  VARIANT v;
  LONG l, tp, w, h;
  EXPECT_EQ(t.Root->get_accValue(Id(0), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accDescription(Id(0), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accKeyboardShortcut(Id(0), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accDefaultAction(Id(0), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accFocus(&v), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->accLocation(&l, &tp, &w, &h, Id(0)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->accHitTest(20, 30, &v), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_FIRSTCHILD, Id(0), &v), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->accDoDefaultAction(Id(0)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->put_accValue(Id(0), nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accHelp(Id(0), &text), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->get_accSelection(&v), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->accSelect(SELFLAG_TAKEFOCUS, Id(0)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(t.Root->put_accName(Id(0), nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST(UiAccessibility, KeyboardShortcutTexts) {
  // Without a key the letter marked by & is used in upper case; a set key is spelled out with its
  // modifiers. A doubled && is a literal ampersand and a trailing & marks nothing, so neither
  // yields a shortcut, and a null Expected stands for S_FALSE.
  struct Case {
    const char* Caption;
    TShortCut Key;
    const wchar_t* Expected;
  } cases[] = {
      {"&save", 0, L"S"},
      {"Open", static_cast<TShortCut>(scCtrl | 'O'), L"Ctrl+O"},
      {"A&&B", static_cast<TShortCut>(scShift | scCtrl | VK_F2), L"Shift+Ctrl+F2"},
      {"A&&B", 0, nullptr},
      {"Tail&", 0, nullptr},
  };
  TTree t;
  for (const Case& c : cases) {
    t.Root->Caption = c.Caption;
    t.Root->Key = c.Key;
    BSTR text = nullptr;
    const HRESULT hr = t.Root->get_accKeyboardShortcut(Id(0), &text);
    if (c.Expected) {
      EXPECT_EQ(hr, S_OK) << c.Caption;
      EXPECT_STREQ(text, c.Expected) << c.Caption;
    } else {
      EXPECT_EQ(hr, S_FALSE) << c.Caption;
      EXPECT_EQ(text, nullptr);
    }
    // SysFreeString accepts null, so the cases without text need no check.
    SysFreeString(text);
  }
}

TEST(UiAccessibility, NavigationAmongChildrenAndSiblings) {
  TTree t;
  VARIANT v;
  // First and last child may be asked only of the object itself, not of a simple element.
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_FIRSTCHILD, Id(1), &v), E_INVALIDARG);
  ASSERT_EQ(t.Root->accNavigate(NAVDIR_FIRSTCHILD, Id(CHILDID_SELF), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 1);
  ASSERT_EQ(t.Root->accNavigate(NAVDIR_LASTCHILD, Id(CHILDID_SELF), &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH) << "a helper child comes as its object";
  EXPECT_EQ(v.pdispVal, static_cast<IDispatch*>(t.Child->GetIAccessible()));
  // Releases the object reference that the variant carries.
  VariantClear(&v);

  ASSERT_EQ(t.Root->accNavigate(NAVDIR_NEXT, Id(1), &v), S_OK);
  EXPECT_EQ(v.lVal, 2);
  // NavigateToChild answers 1 for 1, meaning no move.
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_PREVIOUS, Id(1), &v), S_FALSE);
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_UP, Id(2), &v), S_FALSE) << "unknown directions count as up";
  EXPECT_EQ(t.Root->accNavigate(NAVDIR_NEXT, Id(4), &v), E_INVALIDARG);

  // The helper child moves among its siblings through its parent.
  ASSERT_EQ(t.Child->accNavigate(NAVDIR_PREVIOUS, Id(CHILDID_SELF), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  // Child sits at index 2 of Root, so it is id 3 there; the previous id is 2, a simple element,
  // and comes back as a number.
  EXPECT_EQ(v.lVal, 2);
  EXPECT_EQ(t.Child->accNavigate(NAVDIR_NEXT, Id(CHILDID_SELF), &v), S_FALSE);
  // Once the parent's owner is gone, the child can no longer reach its siblings.
  t.Root->SetOwnerDestroyed();
  EXPECT_EQ(t.Child->accNavigate(NAVDIR_PREVIOUS, Id(CHILDID_SELF), &v), S_FALSE);

  TItemHelper* lonely = new TItemHelper(nullptr);
  lonely->AddRef();
  // With no children left, the first child is merely absent: S_FALSE and not an error.
  lonely->Children.clear();
  EXPECT_EQ(lonely->accNavigate(NAVDIR_FIRSTCHILD, Id(CHILDID_SELF), &v), S_FALSE);
  lonely->Release();

  struct {
    LONG Dir;
    TuiAccessibleNavigation Nav;
  } map[] = {{NAVDIR_LEFT, anLeft},         {NAVDIR_UP, anUp},     {NAVDIR_RIGHT, anRight}, {NAVDIR_DOWN, anDown},
             {NAVDIR_PREVIOUS, anPrevious}, {NAVDIR_NEXT, anNext}, {0, anUp},               {42, anUp}};
  for (auto& m : map) EXPECT_EQ(NavDirToNavigation(m.Dir), m.Nav) << m.Dir;
}

TEST(UiAccessibility, HitTestFocusAndLocation) {
  TTree t;
  VARIANT v;
  // x = 5 lies left of the rectangle, which starts at 10.
  EXPECT_EQ(t.Root->accHitTest(5, 30, &v), S_FALSE);
  EXPECT_EQ(t.Root->accHitTest(110, 30, &v), S_FALSE) << "the right edge is outside";
  EXPECT_EQ(t.Root->HitTests, 0) << "points outside never reach HitTestChild";
  ASSERT_EQ(t.Root->accHitTest(20, 30, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, CHILDID_SELF);
  ASSERT_EQ(t.Root->accHitTest(60, 30, &v), S_OK);
  // Child 3 has its own helper, so the hit comes back as an object and not as an id.
  EXPECT_EQ(v.vt, VT_DISPATCH);
  VariantClear(&v);

  // Focused still has its starting value -2, so there is no focus.
  EXPECT_EQ(t.Root->get_accFocus(&v), S_FALSE);
  t.Root->Focused = -1;
  ASSERT_EQ(t.Root->get_accFocus(&v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, CHILDID_SELF);
  t.Root->Focused = 2;
  ASSERT_EQ(t.Root->get_accFocus(&v), S_OK);
  EXPECT_EQ(v.lVal, 2);
  t.Root->Focused = 3;
  ASSERT_EQ(t.Root->get_accFocus(&v), S_OK);
  // The focused child 3 is a helper, so its object is returned where id 2 gave a number.
  EXPECT_EQ(v.vt, VT_DISPATCH);
  VariantClear(&v);

  LONG l, tp, w, h;
  ASSERT_EQ(t.Root->accLocation(&l, &tp, &w, &h, Id(2)), S_OK);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(tp, 20);
  // The last two results are a size, not the far corner: 110 - 10 = 100 and 70 - 20 = 50.
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
}

TEST(UiAccessibility, ValueTextsAndActions) {
  TTree t;
  BSTR text = SysAllocString(L"Gr\u00F6\u00DFe \u20AC");
  ASSERT_EQ(t.Root->put_accValue(Id(1), text), S_OK);
  SysFreeString(text);
  // The literal is split because the e would otherwise be read as another hex digit of \xDF. The
  // euro sign at 0x80 presumes a code page such as Windows-1252.
  EXPECT_EQ(t.Root->Value, "Gr\xF6\xDF" "e \x80") << "stored in the single-byte code page";
  ASSERT_EQ(t.Root->get_accValue(Id(0), &text), S_OK);
  EXPECT_STREQ(text, L"Gr\u00F6\u00DFe \u20AC");
  SysFreeString(text);
  // An empty description gives S_FALSE, unlike the empty default action below.
  EXPECT_EQ(t.Root->get_accDescription(Id(0), &text), S_FALSE);
  EXPECT_EQ(t.Root->get_accDefaultAction(Id(0), &text), S_OK) << "S_OK even when empty";
  EXPECT_EQ(t.Root->accDoDefaultAction(Id(2)), S_OK);
}

TEST(UiAccessibility, BaseQuestionsRaiseAndNeverCrossTheInterface) {
  // The base class itself, with no answers supplied: direct calls raise, while the interface
  // methods below return result codes.
  auto* h = new TuiAccessibilityHelper(nullptr);
  h->AddRef();
  EXPECT_THROW(h->IsChildSimpleElement(0), EgxException);
  EXPECT_THROW(h->GetChildHelperIndex(nullptr), EgxException);
  EXPECT_THROW(h->GetValueText(0), EgxException);
  EXPECT_THROW(h->NavigateToChild(0, anNext), EgxException);
  LONG count = -1;
  EXPECT_EQ(h->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  BSTR name = nullptr;
  EXPECT_EQ(h->get_accName(Id(CHILDID_SELF), &name), S_FALSE);
  h->Release();

  // Children stated but not answered: a failed call, not an exception.
  class TBroken : public TuiAccessibilityHelper {
   public:
    using TuiAccessibilityHelper::TuiAccessibilityHelper;
    // Two children make id 1 pass as in range, but the questions about it are left to the base
    // class, which raises; the interface turns that into E_FAIL.
    Integer GetChildHelperCount() override { return 2; }
  };
  auto* b = new TBroken(nullptr);
  b->AddRef();
  EXPECT_EQ(b->get_accName(Id(1), &name), E_FAIL);
  b->Release();
}

TEST(UiAccessibility, ParentFromWindowNeedsOleAcc) {
  TForm* form = NewForm<TForm>(nullptr);
  form->HandleNeeded();
  TTree t;
  IDispatch* parent = nullptr;
  // A parent helper is enough for an answer; Child has no window.
  ASSERT_EQ(t.Child->get_accParent(&parent), S_OK);
  EXPECT_EQ(parent, static_cast<IDispatch*>(t.Root->GetIAccessible()));
  parent->Release();
  EXPECT_EQ(t.Root->get_accParent(&parent), S_FALSE) << "no parent helper and no window";

  t.Root->Window = form->GetHandle();
  ASSERT_NE(GetAccessibleObjectFromWindowProc(), nullptr) << "oleacc is bound at start-up";
  ASSERT_NE(GetLresultFromObjectProc(), nullptr);
  // What the system answers for the window may vary, so only a success is checked further.
  if (t.Root->get_accParent(&parent) == S_OK) {
    ASSERT_NE(parent, nullptr);
    parent->Release();
  }

  // The old binding has to go before the next load can use another file name.
  UnloadOleAcc();
  SetOleAccLibraryName("no-such-oleacc.dll");
  LoadOleAcc();
  EXPECT_EQ(GetOleAccLibrary(), nullptr);
  EXPECT_EQ(GetAccessibleObjectFromWindowProc(), nullptr);
  // Root still has its window, but without the bound function there is no way to an object.
  EXPECT_EQ(t.Root->get_accParent(&parent), S_FALSE);
  EXPECT_EQ(parent, nullptr);
  // The binding is shared by the whole process, so the real library is restored for later tests.
  SetOleAccLibraryName("oleacc.dll");
  LoadOleAcc();
  EXPECT_NE(GetAccessibleObjectFromWindowProc(), nullptr);
  FreeObject(form);
}

}  // namespace
