/*
 * Supplies both sides of key-tip navigation: objects to navigate and managers that receive the
 * tips. TTestNode objects form a tree without windows, while TKeyTipRootMaker gives real toolbars
 * a root object bound to a chosen manager. The managers hand out each tip as a TObject pointer
 * from Add and take it back in Delete; one only records the tips, the other puts them on the
 * screen. Tips left over are freed with their manager.
 */
#pragma once
// Navigation objects for the tests: a tree of fixed rectangles, and a key
// tip windows manager that records what it is asked to show.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gxBarAccessibility.h"
#include "gxBarAccessibilityBase.h"
#include "gxBarControlToolbar.h"
#include "gxBarSubMenu.h"

namespace bars_test {

// Records the key tip windows: each window is an object holding its text.
class TTestKeyTipManager : public IgxBarKeyTipWindowsManager {
 public:
  struct TWindow : TObject {
    String Caption;
    TPoint Point;
    Byte HorzAlign = 0, VertAlign = 0;
    bool Enabled = true;
  };
  ~TTestKeyTipManager() override {
    for (TWindow* w : FWindows) delete w;
  }
  // The manager keeps ownership of the returned object; the caller only hands it back to Delete.
  TObject* Add(const String& Caption, const TPoint& BasePoint, Byte HorzAlign, Byte VertAlign,
               bool Enabled) override {
    auto* w = new TWindow;
    w->Caption = Caption;
    w->Point = BasePoint;
    w->HorzAlign = HorzAlign;
    w->VertAlign = VertAlign;
    w->Enabled = Enabled;
    FWindows.push_back(w);
    return w;
  }
  // Window must come from this manager's Add and not have been deleted yet. It leaves the list
  // first, so the destructor can't free it a second time.
  void Delete(TObject* Window) override {
    FWindows.erase(std::remove(FWindows.begin(), FWindows.end(), Window), FWindows.end());
    delete Window;
  }
  void EndSet() override { ++EndSets; }
  // The captions of the windows shown now, in the order they came.
  std::vector<String> Shown() const {
    std::vector<String> r;
    for (TWindow* w : FWindows) r.push_back(w->Caption);
    return r;
  }
  // For checks beyond the captions, such as point or alignment; a pointer taken from here dies
  // with Delete.
  const std::vector<TWindow*>& Windows() const { return FWindows; }
  Integer EndSets = 0;

 private:
  std::vector<TWindow*> FWindows;
};

// Shows each key tip as a small framed window with its text, centred on its
// point (greyed when disabled), for a person to look at.
class TWindowKeyTipManager : public IgxBarKeyTipWindowsManager {
 public:
  struct TWindow : TObject {
    HWND Handle = nullptr;
  };
  ~TWindowKeyTipManager() override {
    // DestroyWindow works only on the thread that created the window, so this object must be
    // destroyed on the thread that called Add.
    for (TWindow* w : FWindows) {
      DestroyWindow(w->Handle);
      delete w;
    }
  }
  TObject* Add(const String& Caption, const TPoint& P, Byte, Byte, bool Enabled) override {
    auto* w = new TWindow;
    // A two-character caption gives a width of 10 + 8 * 2 = 26; at point (100, 50) the window's
    // top left is then (87, 41). The two alignments are ignored.
    const int width = 10 + 8 * static_cast<int>(Caption.size()), height = 18;
    const DWORD style = WS_POPUP | WS_BORDER | SS_CENTER | (Enabled ? 0 : WS_DISABLED);
    // The no-activate style, together with SW_SHOWNOACTIVATE below, keeps the activation where it
    // is: a tip that took it would disturb the keyboard navigation being watched.
    w->Handle = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "STATIC", Caption.c_str(), style,
                                P.X - width / 2, P.Y - height / 2, width, height, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w->Handle, SW_SHOWNOACTIVATE);
    FWindows.push_back(w);
    return w;
  }
  void Delete(TObject* Window) override {
    // The cast is unchecked, so Window must be one this manager's Add returned.
    auto* w = static_cast<TWindow*>(Window);
    FWindows.erase(std::remove(FWindows.begin(), FWindows.end(), w), FWindows.end());
    DestroyWindow(w->Handle);
    delete w;
  }
  size_t Count() const { return FWindows.size(); }

 private:
  std::vector<TWindow*> FWindows;
};

// A navigation object whose answers come from its public fields, which a test may change at any
// time. Nodes are linked by plain pointers and a parent frees no children, so the test owns every
// node and must keep them alive while the tree is used.
class TTestNode : public TgxBarAccessibilityHelper {
 public:
  TTestNode(TTestNode* AParent, TRect R, const String& Tip, bool ASelectable)
      : TgxBarAccessibilityHelper(nullptr), Parent(AParent), Rect(R), ExplicitTip(Tip), Selectable(ASelectable) {
    // Children are numbered in the order they are constructed, starting at 0.
    if (Parent != nullptr) Parent->Children.push_back(this);
  }
  // Index isn't checked; it must be from 0 to GetChildHelperCount() - 1.
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override { return Children[Index]; }
  Integer GetChildHelperCount() override { return static_cast<Integer>(Children.size()); }
  TuiAccessibilityHelper* GetParentHelper() override { return Parent; }
  // A hidden node gives an empty rectangle and, below, isn't selectable, whatever Rect and
  // Selectable hold.
  TRect GetScreenRect(Integer) override { return IsVisible() ? Rect : TRect{}; }
  Integer GetSelectableFlag() override { return Selectable && IsVisible() ? 1 : 0; }
  Integer GetStateValue(Integer) override {
    // A parent that isn't visible hides the node too, even when the node's own Visible is true.
    const bool shown = Visible && (Parent == nullptr || Parent->IsVisible());
    return shown ? 0 : STATE_SYSTEM_INVISIBLE;
  }
  TgxBarManager* GetOwningManager() override { return nullptr; }
  TgxBarAccessibilityHelper* GetDefaultObject() override { return DefaultObject; }
  bool GetKeyTipWindowsManager(IgxBarKeyTipWindowsManager*& Manager) override {
    // A node with its own KeyTipManager answers with it; the others leave the question to the base
    // class.
    if (KeyTipManager != nullptr) {
      Manager = KeyTipManager;
      return true;
    }
    return TgxBarAccessibilityHelper::GetKeyTipWindowsManager(Manager);
  }
  // Reports Escape as handled when HandlesEscape is set; Key itself is left unchanged.
  bool TryNavigationKey(Word& Key) override { return Key == VK_ESCAPE && HandlesEscape; }
  String GetExplicitKeyTip() override { return ExplicitTip; }
  String GetDefaultKeyTip() override { return DefaultTip; }
  // Container can only add to the base class's answer: false doesn't stop a node the base already
  // counts as a container.
  bool IsKeyTipContainer() override { return Container || TgxBarAccessibilityHelper::IsKeyTipContainer(); }
  void GetKeyTipInfo(TgxBarKeyTipInfo& Info) override {
    // The base class fills the record first; called afterwards, it could overwrite the Enabled set
    // here.
    TgxBarAccessibilityHelper::GetKeyTipInfo(Info);
    Info.Enabled = Enabled;
  }
  void ExecuteKeyTip() override {
    // An empty std::function throws when called, so a node without a handler does nothing.
    if (OnExecute) OnExecute();
  }

  TTestNode* Parent;
  std::vector<TTestNode*> Children;
  TRect Rect;
  String ExplicitTip;
  String DefaultTip = "Y";
  bool Selectable;
  bool Visible = true;
  bool Enabled = true;
  bool Container = false;
  bool HandlesEscape = false;
  TgxBarAccessibilityHelper* DefaultObject = nullptr;
  IgxBarKeyTipWindowsManager* KeyTipManager = nullptr;
  std::function<void()> OnExecute;
};

// A toolbar window's object that is a key-tip root with its own manager.
class TKeyTipToolbarRoot : public TgxBarControlAccessibilityHelper {
 public:
  TKeyTipToolbarRoot(TgxBarControl* Bar, IgxBarKeyTipWindowsManager* M) : TgxBarControlAccessibilityHelper(Bar), FM(M) {}
  bool GetKeyTipWindowsManager(IgxBarKeyTipWindowsManager*& Manager) override {
    Manager = FM;
    return true;
  }
  bool IsKeyTipContainer() override { return true; }
  // The root of the key tips: Escape at its level leaves them.
  TgxBarAccessibilityHelper* GetKeyTipParent() override { return nullptr; }

 private:
  IgxBarKeyTipWindowsManager* FM;
};

// Toolbar windows (not menus) get TKeyTipToolbarRoot objects while it lives.
class TKeyTipRootMaker {
 public:
  // M is captured as a plain pointer and passed on to every root made, so the key-tip manager must
  // outlive both this object and those roots.
  explicit TKeyTipRootMaker(IgxBarKeyTipWindowsManager* M) {
    FHandle = RegisterAccessibilityHelperMaker([M](TObject* Owner) -> TgxBarAccessibilityHelper* {
      auto* bar = dynamic_cast<TgxBarControl*>(Owner);
      // A submenu control is turned away even if it is a TgxBarControl as well; for it, and for
      // owners that are no toolbar, this maker supplies no object.
      if (bar == nullptr || dynamic_cast<TgxBarSubMenuControl*>(Owner) != nullptr) return nullptr;
      return new TKeyTipToolbarRoot(bar, M);
    });
  }
  ~TKeyTipRootMaker() { UnregisterAccessibilityHelperMaker(FHandle); }
  TKeyTipRootMaker(const TKeyTipRootMaker&) = delete;
  TKeyTipRootMaker& operator=(const TKeyTipRootMaker&) = delete;

 private:
  Integer FHandle = 0;
};

}  // namespace bars_test
