/*
 * Implements what keyboard navigation needs from the accessibility objects of bars: finding the
 * next object by direction or Tab, taking and releasing the selection, and collecting key tips.
 * Searches walk the helper tree through its child and parent calls, while selection and key-tip
 * display go to the navigator from BarServices, which may be null and is tested at each use.
 * Objects are made on first query, kept in a registry by owner and kind, and counted through
 * TgxBarHelperRef. The registry's keys are raw owner pointers, so ReleaseAccessibilityHelper has
 * to run before an owner's address can be reused.
 */
#include "gxBarAccessibilityBase.h"

#include <map>
#include <utility>

#include "gxBarServices.h"
#include "gxBarToolkit.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

// ---------------------------------------------------------------- references

TgxBarHelperRef::TgxBarHelperRef(TgxBarAccessibilityHelper* P) : FPtr(P) {
  if (FPtr != nullptr) FPtr->_AddRef();
}

TgxBarHelperRef::~TgxBarHelperRef() {
  if (FPtr != nullptr) FPtr->_Release();
}

TgxBarHelperRef& TgxBarHelperRef::Assign(TgxBarAccessibilityHelper* P) {
  // The new object is counted before the old one is released. Assigning the same pointer at a
  // count of 1 thus goes to 2 and back to 1; the other order would destroy the object first.
  if (P != nullptr) P->_AddRef();
  TgxBarAccessibilityHelper* old = FPtr;
  FPtr = P;
  if (old != nullptr) old->_Release();
  return *this;
}

// ---------------------------------------------------------------- the helper

namespace {

// Gives null both for a null helper and for one of another class, so callers need a single test.
TgxBarAccessibilityHelper* AsBar(TuiAccessibilityHelper* H) { return dynamic_cast<TgxBarAccessibilityHelper*>(H); }

}  // namespace

bool TgxBarAccessibilityHelper::GetKeyTipWindowsManager(IgxBarKeyTipWindowsManager*& Manager) {
  Manager = nullptr;
  // The question climbs the key-tip parents until a class that overrides this method answers; at
  // the top it ends with false and a null manager.
  if (TgxBarAccessibilityHelper* parent = GetKeyTipParent()) return parent->GetKeyTipWindowsManager(Manager);
  return false;
}

TgxBarManager* TgxBarAccessibilityHelper::GetOwningManager() { throw EgxException(String()); }

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetDefaultObject() { throw EgxException(String()); }

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetBarParent() { return AsBar(GetParentHelper()); }

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetBarChild(Integer Index) {
  return AsBar(GetChildHelper(Index));
}

// Moving sideways requires that the two rectangles share some height, moving up or down that they
// share some width. Touching edges do not count: spans 0 to 20 and 20 to 40 do not overlap.
bool TgxBarAccessibilityHelper::IsCandidateInDirection(TgxBarAccessibilityHelper* Candidate, const TRect& R,
                                                       Integer Direction) {
  if (Candidate->GetSelectableFlag() == 0) return false;
  const TRect q = Candidate->GetOwnScreenRect();
  if (Direction == 0 || Direction == 2) {
    if (!(R.Top < q.Bottom && q.Top < R.Bottom)) return false;
  } else if (!(R.Left < q.Right && q.Left < R.Right)) {
    return false;
  }
  switch (Direction) {
    // Up and down accept only objects wholly beyond the edge: with R.Top at 100, a candidate whose
    // bottom is 100 qualifies for up, one at 101 does not.
    case 1: return q.Bottom <= R.Top;
    case 3: return q.Top >= R.Bottom;
    case 0:
    // Left and right accept objects on both sides, which leaves the wrapping search something to
    // wrap to. Only one with the same left and right edges is refused.
    case 2: return !(q.Left == R.Left && q.Right == R.Right);
    default: return true;
  }
}

void TgxBarAccessibilityHelper::CollectCandidates(TgxBarAccessibilityHelper* Skip, const TRect& R, Integer Direction,
                                                  std::vector<TgxBarAccessibilityHelper*>& List) {
  if (this == Skip || !IsVisible()) return;
  // An object that does not qualify is still searched below, because its children are judged by
  // their own rectangles.
  if (IsCandidateInDirection(this, R, Direction)) List.push_back(this);
  const Integer n = GetChildHelperCount();
  for (Integer i = 0; i < n; ++i)
    if (TgxBarAccessibilityHelper* child = GetBarChild(i)) child->CollectCandidates(Skip, R, Direction, List);
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetNextObject(Integer Direction) {
  const TRect r = GetOwnScreenRect();
  std::vector<TgxBarAccessibilityHelper*> candidates;
  // The search covers the whole tree from the root but leaves out this object and its subtree.
  // Without a usable root the candidate list stays empty.
  if (TgxBarAccessibilityHelper* root = AsBar(GetRootHelper())) root->CollectCandidates(this, r, Direction, candidates);
  return FindNearestHelperInDirection(r, candidates, Direction, true);
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetNavigationRoot() { return AsBar(GetRootHelper()); }

bool TgxBarAccessibilityHelper::IsCurrentSelection() {
  IgxBarNavigator* c = BarServices().Navigator();
  return c != nullptr && c->GetSelectedObject() == this;
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetNextTabObject(TShiftState Shift) {
  TgxBarAccessibilityHelper* parent = GetBarParent();
  if (parent == nullptr) return nullptr;
  // The walk belongs to the parent and starts beside this object's place among the parent's
  // navigation children.
  return parent->FindNextSelectable(parent->GetNavigationChildIndex(this), Shift);
}

void TgxBarAccessibilityHelper::TakeSelection(bool ByTab) {
  if (IgxBarNavigator* c = BarServices().Navigator()) c->SetStoredSelection(this, GetBarParent());
}

void TgxBarAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  if (IgxBarNavigator* c = BarServices().Navigator()) c->SetStoredSelection(nullptr, nullptr);
}

// A class that can be asked for key tips defines both.
String TgxBarAccessibilityHelper::GetExplicitKeyTip() {
  ZDB_ASSERT(false);
  return String();
}

String TgxBarAccessibilityHelper::GetDefaultKeyTip() {
  ZDB_ASSERT(false);
  return String();
}

// The default tip is asked for only when the explicit one is empty, so a class whose explicit tip
// is never empty does not reach the default's assertion. A tip such as ABCD is cut to ABC;
// MakeKeyTipsUnique may lengthen it again later.
String TgxBarAccessibilityHelper::GetKeyTipText() {
  String text = GetExplicitKeyTip();
  if (text.empty()) text = GetDefaultKeyTip();
  return text.substr(0, 3);
}

std::function<void()> TgxBarAccessibilityHelper::KeyTipHandler(void (TgxBarAccessibilityHelper::*Method)()) {
  // The handler captures a counted reference, so the object lives at least as long as a copy of
  // the handler does. A virtual Method still reaches the override of the object's class.
  TgxBarHelperRef self(this);
  return [self, Method] { (self.Get()->*Method)(); };
}

// Enabled stays false here, in line with an ExecuteKeyTip that does nothing in this class. The
// text comes from GetKeyTipText, so both tip methods must be defined before this is called.
void TgxBarAccessibilityHelper::GetKeyTipInfo(TgxBarKeyTipInfo& Info) {
  Info = TgxBarKeyTipInfo{};
  Info.Visible = false;
  Info.Enabled = false;
  Info.KeyTip = GetKeyTipText();
  Info.Visible = IsVisible();
  Info.OnExecute = KeyTipHandler(&TgxBarAccessibilityHelper::ExecuteKeyTip);
}

TgxBarKeyTipData* TgxBarAccessibilityHelper::CreateKeyTipData() {
  TgxBarKeyTipInfo info;
  GetKeyTipInfo(info);
  return new TgxBarKeyTipData(info);
}

void TgxBarAccessibilityHelper::AddKeyTipData(TgxBarKeyTipList& List) {
  // CreateKeyTipData hands over a newly allocated object, which the list's unique_ptr then owns.
  List.emplace_back(CreateKeyTipData());
}

void TgxBarAccessibilityHelper::CollectKeyTipsData(TgxBarKeyTipList& List) {
  if (!IsVisible()) return;
  const Integer n = GetChildHelperCount();
  for (Integer i = 0; i < n; ++i) {
    TgxBarAccessibilityHelper* child = GetBarChild(i);
    if (child == nullptr) continue;
    // A selectable child adds its own tip and is not entered; others are passed through to what
    // lies below them. A selectable child that is invisible still gets an entry, with Visible
    // false.
    if (child->GetSelectableFlag() != 0)
      child->AddKeyTipData(List);
    else
      child->CollectKeyTipsData(List);
  }
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetKeyTipParent() { return GetBarParent(); }

void TgxBarAccessibilityHelper::ReturnToParentKeyTips() {
  IgxBarNavigator* c = BarServices().Navigator();
  if (c == nullptr) return;
  // Keeps this object alive through the navigator calls, which may drop other references to it.
  TgxBarHelperRef self(this);
  if (TgxBarAccessibilityHelper* parent = FindKeyTipContainerParent(this)) {
    c->ShowKeyTips(parent, String());
    // The selection goes to this object, whose key tips were just left, while the tips now shown
    // are those of the container above.
    c->ChangeSelection(true, this, nullptr);
  } else {
    c->LeaveKeyboardMode();
  }
}

void TgxBarAccessibilityHelper::FillKeyTipsData(TgxBarKeyTipList& List) {
  // Tips are made unique only after the collection, since each has to be compared with the whole
  // list.
  CollectKeyTipsData(List);
  MakeKeyTipsUnique(List);
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetNavigationChild(Integer Index) { return GetBarChild(Index); }

Integer TgxBarAccessibilityHelper::GetChildHelperIndex(TuiAccessibilityHelper* AChild) {
  const Integer n = GetChildHelperCount();
  for (Integer i = 0; i < n; ++i)
    if (GetChildHelper(i) == AChild) return i;
  return -1;
}

// Depth first: each child is tested before its own descendants, in both directions, and a
// selectable child is returned without looking inside it. Null means nothing below is selectable.
TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::FindSelectableDescendant(bool Forward) {
  const Integer n = GetNavigationChildCount();
  for (Integer k = 0; k < n; ++k) {
    TgxBarAccessibilityHelper* child = GetNavigationChild(Forward ? k : n - 1 - k);
    if (child == nullptr) continue;
    if (child->GetSelectableFlag() != 0) return child;
    if (TgxBarAccessibilityHelper* found = child->FindSelectableDescendant(Forward)) return found;
  }
  return nullptr;
}

// The child at Index is where the walk starts and is not itself tested at first. With three
// children and Index 1, a forward walk tries child 2, then runs out at 3, climbs, and goes on with
// the sibling after this object. Shift walks the same way backwards.
TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::FindNextSelectable(Integer Index, TShiftState Shift) {
  const bool forward = !Shift.Contains(ssShift);
  const Integer step = forward ? 1 : -1;
  TgxBarAccessibilityHelper* object = this;
  Integer index = Index;
  for (;;) {
    index += step;
    if (index < 0 || index >= object->GetNavigationChildCount()) {
      TgxBarAccessibilityHelper* parent = object->GetBarParent();
      // At the top the walk starts over from the first object, or from the last when going
      // backwards. It may come back to the object it started from, or to null when nothing is
      // selectable.
      if (parent == nullptr) return object->FindSelectableDescendant(forward);
      // The index becomes the place of the exhausted object in its parent, so the next step moves
      // past it instead of entering it again.
      index = parent->GetNavigationChildIndex(object);
      object = parent;
      continue;
    }
    TgxBarAccessibilityHelper* child = object->GetNavigationChild(index);
    if (child == nullptr) continue;
    if (child->GetSelectableFlag() != 0) return child;
    if (TgxBarAccessibilityHelper* found = child->FindSelectableDescendant(forward)) return found;
  }
}

TgxBarAccessibilityHelper* TgxBarAccessibilityHelper::GetFirstSelectable() {
  // An invisible object hides its whole subtree from this search, unlike FindSelectableDescendant,
  // which looks at the selectable flag alone.
  if (!IsVisible()) return nullptr;
  if (GetSelectableFlag() != 0) return this;
  const Integer n = GetChildHelperCount();
  for (Integer i = 0; i < n; ++i)
    if (TgxBarAccessibilityHelper* child = GetBarChild(i))
      if (TgxBarAccessibilityHelper* found = child->GetFirstSelectable()) return found;
  return nullptr;
}

void TgxBarAccessibilityHelper::SetOwnerDestroyed() {
  TuiAccessibilityHelper::SetOwnerDestroyed();
  // The navigator may still hold this object as its selection or container, so it is told as well.
  if (IgxBarNavigator* c = BarServices().Navigator()) c->ObjectDestroyed(this);
}

// ---------------------------------------------------------------- routines

TgxBarAccessibilityHelper* FindNearestHelperInDirection(const TRect& Own,
                                                        const std::vector<TgxBarAccessibilityHelper*>& Candidates,
                                                        Integer Direction, bool Wrap) {
  std::vector<TgxNavigationCandidate> list;
  list.reserve(Candidates.size());
  for (TgxBarAccessibilityHelper* c : Candidates) list.push_back(TgxNavigationCandidate{c, c->GetOwnScreenRect()});
  // The downcast relies on the search returning null or one of the entries put in above.
  return static_cast<TgxBarAccessibilityHelper*>(FindNearestInDirection(Own, list, Direction, Wrap));
}

// Passes repeat until one changes nothing, because a new suffix can cause a new clash. From A and
// A1, the first becomes A1 as it starts the second; the two are then equal and turn into A11 and
// A12, and the next pass finds nothing to do.
void MakeKeyTipsUnique(TgxBarKeyTipList& List) {
  auto tip = [&List](size_t i) -> String& { return List[i]->Info().KeyTip; };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < List.size(); ++i) {
      const String key = tip(i);
      std::vector<size_t> group;
      for (size_t j = 0; j < List.size(); ++j)
        if (tip(j) == key) group.push_back(j);
      if (group.size() >= 2) {
        // Numbers are padded to the same width: ten equal tips get 01 to 10. Unpadded, the one
        // ending in 1 would start the one ending in 10.
        const size_t digits = std::to_string(group.size()).size();
        for (size_t n = 0; n < group.size(); ++n) {
          String suffix = std::to_string(n + 1);
          if (suffix.size() < digits) suffix.insert(0, digits - suffix.size(), '0');
          tip(group[n]) += suffix;
        }
        changed = true;
        continue;
      }
      for (size_t j = 0; j < List.size(); ++j)
        if (j != i && tip(j).compare(0, key.size(), key) == 0) {
          tip(i) += "1";
          changed = true;
          break;
        }
    }
  }
}

TgxBarAccessibilityHelper* FindKeyTipContainerParent(TgxBarAccessibilityHelper* Helper) {
  // The search begins above Helper, so a Helper that is itself a container is not returned. The
  // result is null only for a null Helper or one without a key-tip parent.
  TgxBarAccessibilityHelper* object = Helper != nullptr ? Helper->GetKeyTipParent() : nullptr;
  while (object != nullptr && !object->IsKeyTipContainer()) {
    TgxBarAccessibilityHelper* next = object->GetKeyTipParent();
    if (next == nullptr) break;
    object = next;
  }
  return object;
}

void EscapeFromKeyTips() {
  IgxBarNavigator* c = BarServices().Navigator();
  if (c == nullptr || c->GetActiveContainer() == nullptr) return;
  // Holds the container during the call, since going back to the parent's tips can make the
  // navigator let go of it.
  TgxBarHelperRef container(c->GetActiveContainer());
  container->ReturnToParentKeyTips();
}

// ---------------------------------------------------------------- the objects of the owners

namespace {

// Kind 0 the owner's own object, 1 a toolbar window's mark.
using TRegistryKey = std::pair<TObject*, Integer>;

// Built on first use. Each entry holds a counted reference, so an object stays alive until its
// owner is released, even when nobody else refers to it.
std::map<TRegistryKey, TgxBarHelperRef>& Registry() {
  static std::map<TRegistryKey, TgxBarHelperRef> registry;
  return registry;
}

TgxBarAccessibilityHelper* Lookup(TObject* Owner, Integer Kind) {
  if (Owner == nullptr) return nullptr;
  auto& registry = Registry();
  auto it = registry.find({Owner, Kind});
  if (it != registry.end()) return it->second.Get();
  TgxBarAccessibilityHelper* helper = BarServices().MakeAccessibilityHelper(Owner, Kind);
  // A failed creation is not remembered, so the next query for the same owner asks the services
  // again.
  if (helper == nullptr) return nullptr;
  registry[{Owner, Kind}] = helper;
  return helper;
}

}  // namespace

TgxBarAccessibilityHelper* QueryAccessibilityHelper(TObject* Owner) { return Lookup(Owner, 0); }

TgxBarAccessibilityHelper* QueryMarkAccessibilityHelper(TObject* Control) { return Lookup(Control, 1); }

void ReleaseAccessibilityHelper(TObject* Owner) {
  auto& registry = Registry();
  for (Integer kind = 0; kind < 2; ++kind) {
    auto it = registry.find({Owner, kind});
    if (it == registry.end()) continue;
    // The copy keeps the object alive once its entry is erased. Erasing comes before the
    // notification, so a query made meanwhile does not find the old object. An owner that was
    // never queried has no entries and is passed over.
    TgxBarHelperRef helper = it->second;
    registry.erase(it);
    helper->NotifyOwnerDestroyed();
  }
}
