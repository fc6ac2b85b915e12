#pragma once
// Object model of the class library: the base object, persistent objects,
// interfaces and the owned component tree.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Types.h"

class TMetaClass;

// A virtual method a class was meant to override but did not.
class EAbstractError : public Exception {
 public:
  using Exception::Exception;
};

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The class's own name (without namespaces).
  virtual String ClassName() const;
  // The class reference of the object's class (see ClassRef.h); classes that
  // declare none answer their nearest ancestor's.
  static const TMetaClass* StaticClass();
  virtual const TMetaClass* ClassType() const;

  // Hooks around construction and destruction; FreeObject and the component
  // tree call BeforeDestruction before deleting.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Deletes an object after its BeforeDestruction; nullptr is ignored.
void FreeObject(TObject* Obj);

// A failure while a component tree is freed (a destroy handler, a child's destruction) must not
// stop the freeing: the code that frees catches it and calls HandleDestroyError from inside the
// catch block, which passes it to the installed hook (the GUI's Application->HandleException)
// or, without one, writes its message to standard error. Never throws.
using TDestroyErrorHook = std::function<void(TObject* Sender)>;
void SetDestroyErrorHook(TDestroyErrorHook hook);
void HandleDestroyError(TObject* Sender) noexcept;
template <typename T>
void FreeAndNil(T*& Obj) {
  T* p = Obj;
  Obj = nullptr;
  FreeObject(p);
}

// ---------------------------------------------------------------- interfaces

// A 128-bit interface identifier in the system's layout.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; StringToGUID raises EConvertError
// on anything else.
String GUIDToString(const TGUID& Guid);
TGUID StringToGUID(const String& Text);

#ifdef _WIN32
typedef long HRESULT;  // the system's own declaration, repeated identically
#else
using HRESULT = int32_t;
#endif
inline constexpr HRESULT hrOK = 0;
inline constexpr HRESULT hrNoInterface = static_cast<HRESULT>(static_cast<int32_t>(0x80004002u));

// Base of every interface. Interfaces derive from it virtually so that a
// class implementing several of them has one IInterface.
struct IInterface {
  static constexpr TGUID IID = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) = 0;
  virtual Integer _AddRef() = 0;
  virtual Integer _Release() = 0;

 protected:
  ~IInterface() = default;
};

// QueryInterface over a list of interfaces the class implements, e.g.
//   return InterfaceQuery<IFoo, IBar>(this, IID, Obj);
// IInterface itself is always answered. A found interface gets _AddRef.
template <typename... Interfaces, typename Self>
HRESULT InterfaceQuery(Self* Object, const TGUID& IID, void** Obj) {
  void* found = nullptr;
  ((found == nullptr && IID == Interfaces::IID ? (found = static_cast<Interfaces*>(Object), 0) : 0), ...);
  if (found == nullptr && IID == IInterface::IID) found = static_cast<IInterface*>(Object);
  if (Obj != nullptr) *Obj = found;
  if (found == nullptr) return hrNoInterface;
  static_cast<IInterface*>(Object)->_AddRef();
  return hrOK;
}

// The object's interface I, or nullptr (by the language's type check; no
// reference is added).
template <typename I, typename T>
I* Supports(T* Object) {
  return dynamic_cast<I*>(Object);
}

// Reference counted: freed when the count returns to 0.
class TInterfacedObject : public TObject, public virtual IInterface {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override;
  Integer _Release() override;
  Integer GetRefCount() const { return FRefCount.load(); }

 private:
  std::atomic<Integer> FRefCount{0};
};

// ---------------------------------------------------------------- persistent

class TPersistent : public TObject {
 public:
  static const TMetaClass* StaticClass();
  const TMetaClass* ClassType() const override;

  // Copies Source into this object; classes that know Source override it,
  // otherwise Source->AssignTo(this) is tried, which fails with EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(TPersistent* Source);
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual String GetNamePath() const;

 protected:
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

// Persistent implementing IInterface; the reference count is delegated to the
// owner's interface when the owner has one, otherwise nothing is counted.
class TInterfacedPersistent : public TPersistent, public virtual IInterface {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override;
  Integer _Release() override;

 protected:
  IInterface* OwnerInterface() const;
};

// ---------------------------------------------------------------- components

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

// A named object in an ownership tree. The owner deletes its components when
// it is deleted; a component that is deleted tells its owner's tree and every
// component that asked for a free notification (opRemove).
//
// Derived destructors run before this one: a class whose components depend on
// its own members calls DestroyComponents() (and Destroying()) first.
class TComponent : public TPersistent, public virtual IInterface {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  static const TMetaClass* StaticClass();
  const TMetaClass* ClassType() const override;

  void BeforeDestruction() override;

  // Component interfaces are not reference counted.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  TComponent* GetOwner() const override { return FOwner; }
  const String& GetName() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that a
  // sibling already has (compared without case).
  virtual void SetName(const String& NewName);
  String GetNamePath() const override { return FName; }
  intptr_t GetTag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }

  Integer GetComponentCount() const { return static_cast<Integer>(FComponents.size()); }
  TComponent* GetComponent(Integer Index) const;
  // Position in the owner's list (-1 without owner); setting it moves it.
  Integer GetComponentIndex() const;
  void SetComponentIndex(Integer Value);
  TComponent* FindComponent(const String& AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Marks this component and its components as being destroyed (the first
  // step of freeing it or its owner); descendants may act before anything goes.
  virtual void Destroying();

  TComponentState GetComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState.Contains(csLoading); }
  bool IsDestroying() const { return FComponentState.Contains(csDestroying); }
  bool IsDesigning() const { return FComponentState.Contains(csDesigning); }
  void SetDesigning(bool Value, bool SetChildren = true);

  // Loading bracket for trees built in code: BeginLoading marks this
  // component, its components and every component inserted meanwhile as
  // loading; the outermost EndLoading calls Loaded on each of them (this one
  // first, then its components in order, depth first).
  void BeginLoading();
  void EndLoading();

  // AComponent wants to know when this one is freed (and the reverse: links
  // are mutual). Components with the same owner learn it through the owner.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* Value) {}

 protected:
  virtual void Loaded();
  // Told of components inserted into or removed from the owner tree, and of
  // freed components that asked for it; the base passes it down to the
  // owned components. Overrides call it.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  virtual void ValidateInsert(TComponent* AComponent) {}
  virtual void ChangeName(const String& NewName) { FName = NewName; }
  void SetComponentState(TComponentState Value) { FComponentState = Value; }
  void IncludeState(TComponentStateItem Item) { FComponentState.Include(Item); }
  void ExcludeState(TComponentStateItem Item) { FComponentState.Exclude(Item); }

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications();
  void MarkLoading();
  void CollectLoading(std::vector<TComponent*>& List);

  TComponent* FOwner = nullptr;
  String FName;
  intptr_t FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
  Integer FLoadingCount = 0;
};

// True for an identifier: a letter or "_", then letters, digits or "_".
bool IsValidIdent(const String& Ident);
