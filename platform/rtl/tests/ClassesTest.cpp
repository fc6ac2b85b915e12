/*
 * Covers the component base classes: ownership and freeing, notifications, names, loading,
 * interfaces, collections, class references and resource strings. Small subclasses record the
 * virtual calls they receive, in a log or a counter, and the tests compare the record with the
 * expected order. Objects given an owner are freed by it, so tests delete by hand just where the
 * freeing itself is under test. Hooks are set for a short stretch and then put back, because they
 * outlast a single test.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/RtlHooks.h"

namespace {

// Records what happens to it in a shared log.
class TProbe : public TComponent {
  RTL_CLASS(TProbe, TComponent)

 public:
  explicit TProbe(TComponent* AOwner, std::vector<String>* Log = nullptr) : TComponent(AOwner), FLog(Log) {}
  ~TProbe() override {
    // The log is optional. The name can still be read here because the base part of the object is
    // destroyed after this body.
    if (FLog) FLog->push_back("free " + GetName());
  }
  TComponent* Watched = nullptr;
  int LoadedCalls = 0;
  bool WasLoadingInLoaded = false;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Other components going away are reported here too, so the pointer is compared before it is
    // cleared. Clearing it keeps a probe from holding the address of a freed component.
    if (Operation == opRemove && AComponent == Watched) {
      Watched = nullptr;
      if (FLog) FLog->push_back(GetName() + " saw " + AComponent->GetName() + " go");
    }
  }
  void Loaded() override {
    // Sampled before the base call, so that it holds the state on entry.
    WasLoadingInLoaded = IsLoading();
    TComponent::Loaded();
    ++LoadedCalls;
  }

 private:
  std::vector<String>* FLog;
};

}  // namespace

TEST(Components, OwnerFreesItsComponentsLastFirst) {
  std::vector<String> log;
  auto* owner = new TProbe(nullptr, &log);
  owner->SetName("Owner");
  auto* a = new TProbe(owner, &log);
  a->SetName("A");
  auto* b = new TProbe(owner, &log);
  b->SetName("B");
  // Belongs to A, so it does not count among the owner's two components.
  new TProbe(a, &log);  // grandchild, unnamed
  EXPECT_EQ(owner->GetComponentCount(), 2);
  EXPECT_EQ(b->GetComponentIndex(), 1);
  // Lookup ignores case: "a" finds the component named "A".
  EXPECT_EQ(owner->FindComponent("a"), a);
  // The children go from the end of the list, B before A. The grandchild goes while A is being
  // freed and logs "free " with nothing after it, having no name.
  FreeObject(owner);
  // Each derived destructor runs before its base frees the components it owns.
  EXPECT_EQ(log, (std::vector<String>{"free Owner", "free B", "free A", "free "}));
}

namespace {
// Fails in its destroy step, as a component's destroy handler may.
class TFailingProbe : public TProbe {
 public:
  using TProbe::TProbe;
  // The base step runs first, so the failure comes after the normal preparation for destruction.
  void BeforeDestruction() override {
    TProbe::BeforeDestruction();
    throw Exception("cannot let go");
  }
};
}  // namespace

TEST(Components, AFailingChildNeitherStopsTheFreeingNorEscapes) {
  std::vector<String> log;
  std::vector<String> errors;
  {
    // The hook receives the sender but not the exception. The bare throw raises the current one
    // again to get at its text, which works because the hook is called while that exception is
    // being handled.
    TRtlHookScope hook(&TRtlHooks::DestroyError, [&](TObject* sender) {
      try {
        throw;
      } catch (const std::exception& e) {
        errors.push_back(static_cast<TComponent*>(sender)->GetName() + ": " + e.what());
      }
    });
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName("Owner");
    (new TProbe(owner, &log))->SetName("A");
    (new TFailingProbe(owner, &log))->SetName("Bad");
    (new TProbe(owner, &log))->SetName("C");
    // Freed inside the block, since the scope object takes the hook away at its end.
    FreeObject(owner);
  }
  // Bad is still destroyed although its preparation threw, and A, which comes after it in the
  // freeing order, is reached as well.
  EXPECT_EQ(log, (std::vector<String>{"free Owner", "free C", "free Bad", "free A"}));
  EXPECT_EQ(errors, (std::vector<String>{"Bad: cannot let go"}));
}

TEST(Components, FreedComponentNotifiesThoseThatAsked) {
  std::vector<String> log;
  // The log is declared before the forms so that it outlives them: their destructors write to it
  // when the test ends.
  TProbe form1(nullptr, &log), form2(nullptr, &log);
  auto* target = new TProbe(&form1, &log);
  target->SetName("Target");
  auto* watcher = new TProbe(&form2, &log);  // another owner: needs a free notification
  watcher->SetName("Watcher");
  auto* sibling = new TProbe(&form1, &log);  // same owner: told through the owner
  sibling->SetName("Sibling");
  watcher->Watched = target;
  sibling->Watched = target;
  // Only the watcher registers, because it does not share an owner with the target. The sibling
  // relies on form1 passing the removal on.
  target->FreeNotification(watcher);

  delete target;
  EXPECT_EQ(watcher->Watched, nullptr);
  EXPECT_EQ(sibling->Watched, nullptr);
  // The form held target and sibling, and the deleted target has taken itself out of the list.
  EXPECT_EQ(form1.GetComponentCount(), 1);
  // Each learned it once.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Watcher saw Target go"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Sibling saw Target go"), 1);

  // A withdrawn request is not honoured; the link is gone on both sides.
  auto* other = new TProbe(&form1, &log);
  other->SetName("Other");
  watcher->Watched = other;
  other->FreeNotification(watcher);
  other->RemoveFreeNotification(watcher);
  delete other;
  // The watcher was not told, so its pointer still has the old address. It is compared but not
  // followed, and cleared right after.
  EXPECT_EQ(watcher->Watched, other);
  watcher->Watched = nullptr;
}

TEST(Components, NamesAreValidatedAgainstSiblings) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Edit1");
  // The exception is caught by hand because its text is checked as well; FAIL covers the case
  // where nothing is thrown.
  try {
    b->SetName("EDIT1");
    FAIL();
  } catch (const EComponentError& e) {
    // The message carries the name that was asked for, not the spelling the sibling already uses.
    EXPECT_STREQ(e.what(), "A component named EDIT1 already exists");
  }
  try {
    b->SetName("1Edit");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "'1Edit' is not a valid component name");
  }
  a->SetName("edit1");  // its own name in another case is fine
  b->SetName("_Edit_2");
  b->SetName("");
  // An empty name is allowed and stands for no name, so a search for it must not return b.
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  // Inserting a component whose name a new sibling already has fails.
  TComponent loose(nullptr);
  loose.SetName("Edit1");
  EXPECT_THROW(owner.InsertComponent(&loose), EComponentError);
  // The name is checked before the link is made: a refused component stays without an owner.
  EXPECT_EQ(loose.GetOwner(), nullptr);
}

TEST(Components, LoadingBracketCallsLoadedOnceEach) {
  TProbe form(nullptr);
  form.BeginLoading();
  // A component created under a loading owner starts out loading too, and passes that on to its
  // own children.
  auto* a = new TProbe(&form);
  auto* inner = new TProbe(a);
  EXPECT_TRUE(a->IsLoading());
  EXPECT_TRUE(inner->IsLoading());
  // Brackets nest, and the outermost end is the one that counts. With two begins, the first end
  // leaves Loaded uncalled and the second calls it on the form, its child and its grandchild.
  form.BeginLoading();
  form.EndLoading();  // inner bracket: nothing yet
  EXPECT_EQ(a->LoadedCalls, 0);
  form.EndLoading();
  for (TProbe* p : {&form, a, inner}) {
    EXPECT_EQ(p->LoadedCalls, 1);
    // The loading state is still set while Loaded runs and is gone once the bracket has closed.
    EXPECT_TRUE(p->WasLoadingInLoaded);
    EXPECT_FALSE(p->IsLoading());
  }
  auto* late = new TProbe(&form);
  EXPECT_FALSE(late->IsLoading());
}

TEST(Components, DestroyingStateReachesChildrenFirst) {
  auto* owner = new TComponent(nullptr);
  auto* child = new TComponent(owner);
  // Called by hand so that the state can be read while both objects still exist. It marks the
  // child along with the owner.
  owner->BeforeDestruction();
  EXPECT_TRUE(owner->IsDestroying());
  EXPECT_TRUE(child->IsDestroying());
  delete owner;
}

TEST(Persistent, AssignWithoutSupportRaisesConversionError) {
  TComponent a(nullptr), b(nullptr);
  try {
    a.Assign(&b);
    FAIL();
  } catch (const EConvertError& e) {
    // The source is named first and the target second; a null source is written as nil.
    EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
  }
  try {
    a.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComponent");
  }
}

namespace {
struct IGreeter : virtual IInterface {
  static constexpr TGUID IID = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual String Greet() = 0;
};

class TGreeter : public TInterfacedObject, public IGreeter {
 public:
  explicit TGreeter(bool* Freed) : FFreed(Freed) {}
  ~TGreeter() override { *FFreed = true; }
  // The template argument lists the interface this class answers for, and other identifiers are
  // refused.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<IGreeter>(this, IID, Obj); }
  String Greet() override { return "hi"; }

 private:
  bool* FFreed;
};

// Counts references without freeing itself at zero, so it can live on the stack and show the calls
// that reach it.
class TOwnerWithCount : public TInterfacedPersistent {
 public:
  int Refs = 0;
  Integer _AddRef() override { return ++Refs; }
  Integer _Release() override { return --Refs; }
};

class TOwnedPart : public TInterfacedPersistent {
 public:
  explicit TOwnedPart(TPersistent* Owner) : FOwner(Owner) {}
  // This is the link by which a part finds the object that counts on its behalf.
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};
}  // namespace

TEST(Interfaces, QueryCountAndDelegation) {
  bool freed = false;
  auto* g = new TGreeter(&freed);
  void* obj = nullptr;
  EXPECT_EQ(g->QueryInterface(IGreeter::IID, &obj), hrOK);
  EXPECT_EQ(static_cast<IGreeter*>(obj)->Greet(), "hi");
  // The successful query took one reference for the caller, who must release it.
  EXPECT_EQ(g->GetRefCount(), 1);
  EXPECT_EQ(g->QueryInterface(StringToGUID("{00000000-0000-0000-0000-000000000001}"), &obj), hrNoInterface);
  // A failed query clears the result, so the earlier pointer does not survive in it. It takes no
  // reference either, which is why the single release below frees the object.
  EXPECT_EQ(obj, nullptr);
  g->_Release();
  EXPECT_TRUE(freed);

  TOwnerWithCount owner;
  TOwnedPart part(&owner);
  part._AddRef();
  EXPECT_EQ(owner.Refs, 1);
  part._Release();
  EXPECT_EQ(owner.Refs, 0);
  TOwnedPart loose(nullptr);
  // Without an owner there is nothing to count on, and the answer is -1.
  EXPECT_EQ(loose._AddRef(), -1);

  TGUID id = StringToGUID("{12345678-9ABC-DEF0-1122-334455667788}");
  EXPECT_EQ(GUIDToString(id), "{12345678-9ABC-DEF0-1122-334455667788}");
  EXPECT_EQ(id.D4[7], 0x88);
  // The last group is one hex digit short.
  EXPECT_THROW(StringToGUID("{12345678-9ABC-DEF0-1122-33445566778}"), EConvertError);
}

namespace {
class TNamedItem : public TCollectionItem {
  RTL_CLASS(TNamedItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String Text;
  void Assign(TPersistent* Source) override {
    // Text is copied from an item of the same class or one derived from it. Another source, or
    // null, goes to the base method.
    if (auto* s = dynamic_cast<TNamedItem*>(Source)) {
      Text = s->Text;
      // Reports a change to this one item; assigning Text directly, as the tests do, reports
      // nothing.
      Changed(false);
    } else {
      TCollectionItem::Assign(Source);
    }
  }
  void Touch() { Changed(false); }
};

class TCountingCollection : public TOwnedCollection {
 public:
  // Hands over the item class, from which Add and Insert create their items. This is why the tests
  // can cast the results to TNamedItem.
  explicit TCountingCollection(TPersistent* Owner = nullptr) : TOwnedCollection(Owner, TNamedItem::StaticClass()) {}
  std::vector<TCollectionItem*> Updates;
  std::vector<TCollectionNotification> Notes;

 protected:
  // Keeps the argument as it came: an item when one item changed, null when the collection as a
  // whole did.
  void Update(TCollectionItem* Item) override { Updates.push_back(Item); }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override { Notes.push_back(Action); }
};
}  // namespace

TEST(Collections, UpdateBracketGivesOneChange) {
  TCountingCollection c;
  // Adding three items, moving one and deleting one would each report by itself. Inside the
  // bracket they are held back and end as a single update with null.
  c.BeginUpdate();
  for (int i = 0; i < 3; ++i) static_cast<TNamedItem*>(c.Add())->Text = std::to_string(i);
  c.Items(1)->SetIndex(0);
  c.Delete(2);
  EXPECT_TRUE(c.Updates.empty());
  c.EndUpdate();
  EXPECT_EQ(c.Updates, (std::vector<TCollectionItem*>{nullptr}));

  c.Updates.clear();
  static_cast<TNamedItem*>(c.Items(0))->Touch();
  EXPECT_EQ(c.Updates, (std::vector<TCollectionItem*>{c.Items(0)}));
  c.Updates.clear();
  c.Clear();
  // The two remaining items are removed, yet a single update is sent.
  EXPECT_EQ(c.Updates.size(), 1u);
}

TEST(Collections, ItemsKeepIdsIndexesAndOrder) {
  TCountingCollection c;
  auto* a = static_cast<TNamedItem*>(c.Add());
  auto* b = static_cast<TNamedItem*>(c.Add());
  EXPECT_EQ(c.Notes, (std::vector<TCollectionNotification>{cnAdded, cnAdded}));
  // Outside a bracket each Add reports at once.
  EXPECT_EQ(c.Updates.size(), 2u);
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  c.Delete(0);
  EXPECT_EQ(c.Notes.back(), cnExtracting);
  // Deleting a left b alone with ID 1. The new item goes in front of it but takes ID 2, so
  // position and ID no longer agree.
  auto* d = static_cast<TNamedItem*>(c.Insert(0));
  EXPECT_EQ(d->GetID(), 2);  // IDs are never reused
  EXPECT_EQ(d->GetIndex(), 0);
  EXPECT_EQ(c.FindItemID(1), b);
  c.Updates.clear();
  b->SetIndex(1);  // already there: nothing
  EXPECT_TRUE(c.Updates.empty());
  // Two items allow the indexes 0 and 1.
  EXPECT_THROW(b->SetIndex(5), EListError);
  EXPECT_EQ(d->GetOwner(), &c);
  EXPECT_EQ(d->GetCollection(), &c);

  b->Text = "copy";
  TCountingCollection other;
  other.Assign(&c);
  ASSERT_EQ(other.Count(), 2);
  EXPECT_EQ(static_cast<TNamedItem*>(other.Items(1))->Text, "copy");
  // Copying two items counts as one change for the receiving collection.
  EXPECT_EQ(other.Updates.size(), 1u);
}

TEST(ClassRefs, MetaclassesCreateAndAreRegistered) {
  const TMetaClass* probe = TProbe::StaticClass();
  EXPECT_EQ(probe->ClassName(), "TProbe");
  EXPECT_TRUE(probe->InheritsFrom(TComponent::StaticClass()));
  EXPECT_TRUE(probe->InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(TComponent::StaticClass()->InheritsFrom(probe));
  EXPECT_EQ(probe->ClassParent(), TComponent::StaticClass());

  TComponent owner(nullptr);
  // The new probe belongs to owner and is freed with it. It is built without a log, so it is
  // destroyed silently.
  TObject* made = probe->Create(&owner);
  EXPECT_EQ(made->ClassType(), probe);
  EXPECT_EQ(made->ClassName(), "TProbe");
  EXPECT_EQ(static_cast<TComponent*>(made)->GetOwner(), &owner);
  EXPECT_TRUE(TComponent::StaticClass()->IsInstance(made));
  EXPECT_FALSE(TCollection::StaticClass()->IsInstance(made));
  // A collection item cannot be made for a component owner, and the class reference refuses with
  // an exception.
  EXPECT_THROW(TNamedItem::StaticClass()->Create(&owner), EAbstractError);

  RegisterClasses({probe, TNamedItem::StaticClass()});
  // Registering a class again is accepted and does not count up: one removal below is enough to
  // make it unknown.
  RegisterClass(probe);
  EXPECT_EQ(FindClass("tprobe"), probe);
  // GetClass answers null for an unknown name where FindClass throws.
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  EXPECT_THROW(FindClass("TNothing"), EClassNotFound);
  UnRegisterClass(probe);
  EXPECT_EQ(GetClass("TProbe"), nullptr);
}

namespace {
RESOURCESTRING(sTestCaption, "Caption");
bool Translate(const TResString* Res, String& Text) {
  // Strings are told apart by the address of their record, not by their text. False declines,
  // leaving Text untouched.
  if (Res != &sTestCaption) return false;
  Text = "Beschriftung";
  return true;
}
}  // namespace

TEST(ResourceStrings, HookReplacesTheBuiltInText) {
  EXPECT_EQ(LoadResString(&sTestCaption), "Caption");
  EXPECT_STREQ(sTestCaption.Identifier, "sTestCaption");
  TResStringHook old = SetLoadResStringHook(Translate);
  EXPECT_EQ(LoadResString(&sTestCaption), "Beschriftung");
  // The hook is global, so the previous one has to go back before other code loads strings.
  SetLoadResStringHook(old);
  EXPECT_EQ(LoadResString(&sTestCaption), "Caption");
}
