#pragma once
// The navigation side of the accessibility objects of bars: what keyboard
// navigation asks of every object it can reach (its manager, a default
// object, the next object in a direction or in Tab order, key handling,
// selection and key tips), on top of the foundation's accessibility tree.
#include <memory>
#include <vector>

#include "gxBarKeyTipData.h"
#include "Control.h"
#include "uiAccessibility.h"

class TgxBarManager;
class TgxBarAccessibilityHelper;

using TgxBarKeyTipList = std::vector<std::unique_ptr<TgxBarKeyTipData>>;

// A counted reference to a navigation object: the object lives while an
// owner or the navigation controller holds it.
class TgxBarHelperRef {
 public:
  TgxBarHelperRef() = default;
  TgxBarHelperRef(TgxBarAccessibilityHelper* P);  // NOLINT: a plain pointer converts
  TgxBarHelperRef(const TgxBarHelperRef& Other) : TgxBarHelperRef(Other.FPtr) {}
  TgxBarHelperRef& operator=(const TgxBarHelperRef& Other) { return Assign(Other.FPtr); }
  TgxBarHelperRef& operator=(TgxBarAccessibilityHelper* P) { return Assign(P); }
  ~TgxBarHelperRef();
  TgxBarAccessibilityHelper* Get() const { return FPtr; }
  TgxBarAccessibilityHelper* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  TgxBarHelperRef& Assign(TgxBarAccessibilityHelper* P);
  TgxBarAccessibilityHelper* FPtr = nullptr;
};

// What the objects ask of keyboard navigation: its selection and key tips.
// The navigation controller answers; the services hand it out.
struct IgxBarNavigator {
  virtual ~IgxBarNavigator() = default;
  virtual TgxBarAccessibilityHelper* GetSelectedObject() = 0;
  virtual void SetStoredSelection(TgxBarAccessibilityHelper* Object, TgxBarAccessibilityHelper* Parent) = 0;
  virtual void ObjectDestroyed(TgxBarAccessibilityHelper* Object) = 0;
  virtual TgxBarAccessibilityHelper* GetActiveContainer() const = 0;
  virtual void ShowKeyTips(TgxBarAccessibilityHelper* Container, const String& Text) = 0;
  virtual void ChangeSelection(bool ByTab, TgxBarAccessibilityHelper* New, TgxBarAccessibilityHelper* Old) = 0;
  virtual void LeaveKeyboardMode() = 0;
};

// Directions: 0 left, 1 up, 2 right, 3 down.
class TgxBarAccessibilityHelper : public TuiAccessibilityHelper {
 public:
  explicit TgxBarAccessibilityHelper(TObject* AOwnerObject) : TuiAccessibilityHelper(AOwnerObject) {}

  // ---- what the navigation controller asks
  // Whether the object supports key tips and who shows their windows.
  virtual bool GetKeyTipWindowsManager(IgxBarKeyTipWindowsManager*& Manager);
  virtual bool WantsNavigationKey(Word Key) { return true; }
  TgxBarAccessibilityHelper* GetHelperObject() { return this; }
  // Both raise EgxException with an empty message unless a class defines them.
  virtual TgxBarManager* GetOwningManager();
  virtual TgxBarAccessibilityHelper* GetDefaultObject();
  virtual TgxBarAccessibilityHelper* GetNextObject(Integer Direction);
  TgxBarAccessibilityHelper* GetNavigationRoot();
  // True when handled; a class may turn the key for the caller.
  virtual bool TryNavigationKey(Word& Key) { return false; }
  virtual bool TreatsAsNavigationKey(Word Key) { return false; }
  bool IsCurrentSelection();
  virtual TgxBarAccessibilityHelper* GetNextTabObject(TShiftState Shift);
  virtual void TakeSelection(bool ByTab);
  virtual void ReleaseSelection(TgxBarAccessibilityHelper* Next);

  // ---- key tips
  virtual String GetExplicitKeyTip();
  virtual String GetDefaultKeyTip();
  // At most three characters.
  virtual String GetKeyTipText();
  virtual TgxBarKeyTipData* CreateKeyTipData();
  virtual void GetKeyTipInfo(TgxBarKeyTipInfo& Info);
  virtual void AddKeyTipData(TgxBarKeyTipList& List);
  virtual void CollectKeyTipsData(TgxBarKeyTipList& List);
  virtual TgxBarAccessibilityHelper* GetKeyTipParent();
  virtual bool IsKeyTipContainer() { return GetSelectableFlag() != 0; }
  virtual void ExecuteKeyTip() {}
  // Escape while this object's key tips show.
  virtual void ReturnToParentKeyTips();
  void FillKeyTipsData(TgxBarKeyTipList& List);

  // ---- the tree as navigation sees it
  // A search over GetChildHelper; -1 for an object that is not a child.
  Integer GetChildHelperIndex(TuiAccessibilityHelper* AChild) override;
  virtual TgxBarAccessibilityHelper* GetNavigationChild(Integer Index);
  virtual Integer GetNavigationChildCount() { return GetChildHelperCount(); }
  virtual Integer GetNavigationChildIndex(TgxBarAccessibilityHelper* Child) { return GetChildHelperIndex(Child); }
  // The Tab walk from the child at Index; wraps at a parentless object.
  virtual TgxBarAccessibilityHelper* FindNextSelectable(Integer Index, TShiftState Shift);
  // Nil when not visible; the object itself when selectable; else the first
  // of its children's.
  TgxBarAccessibilityHelper* GetFirstSelectable();
  // The first (Forward) or last selectable object below this one.
  TgxBarAccessibilityHelper* FindSelectableDescendant(bool Forward);
  TgxBarAccessibilityHelper* GetBarParent();
  TgxBarAccessibilityHelper* GetBarChild(Integer Index);
  TRect GetOwnScreenRect() { return GetScreenRect(0); }

  // The controller forgets the object with its owner.
  void SetOwnerDestroyed() override;

  // Whether an object with screen rectangle Q may be reached from R.
  static bool IsCandidateInDirection(TgxBarAccessibilityHelper* Candidate, const TRect& R, Integer Direction);
  // The objects of this object's subtree (this object included unless
  // skipped) that qualify in a direction; Skip and invisible objects are
  // left out with their subtrees.
  void CollectCandidates(TgxBarAccessibilityHelper* Skip, const TRect& R, Integer Direction,
                         std::vector<TgxBarAccessibilityHelper*>& List);

 protected:
  ~TgxBarAccessibilityHelper() override = default;
  // The key tip's execute handler; the object stays alive while it runs.
  std::function<void()> KeyTipHandler(void (TgxBarAccessibilityHelper::*Method)());
};

// The nearest of Candidates from Own in a direction, with or without wrap.
TgxBarAccessibilityHelper* FindNearestHelperInDirection(const TRect& Own,
                                                        const std::vector<TgxBarAccessibilityHelper*>& Candidates,
                                                        Integer Direction, bool Wrap);

// F, F, FX become F1, F2, FX; a tip that starts another gets the suffix 1.
void MakeKeyTipsUnique(TgxBarKeyTipList& List);

// ---- access to the objects (made by the services, see MakeAccessibilityHelper)
// The object of a bar window, dock site, item control, caption buttons or
// caption button; nil for anything else.
TgxBarAccessibilityHelper* QueryAccessibilityHelper(TObject* Owner);
// The mark's object of a toolbar window (kept apart from the window's own).
TgxBarAccessibilityHelper* QueryMarkAccessibilityHelper(TObject* Control);
// From Helper's key-tip parent upward: the first key-tip container, or the
// last object when none is.
TgxBarAccessibilityHelper* FindKeyTipContainerParent(TgxBarAccessibilityHelper* Helper);
// Escape while key tips show: the active container's parent handling.
void EscapeFromKeyTips();
// The owner is going: its objects learn it and are let go.
void ReleaseAccessibilityHelper(TObject* Owner);
