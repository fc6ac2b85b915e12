/*
 * Gives the base classes their metaclass objects and keeps a process-wide registry that finds a
 * metaclass by name. Each metaclass points to its parent's, so an inheritance test walks pointers
 * instead of comparing names. The registry holds bare pointers behind one mutex, and its list is
 * searched or changed only with that mutex held.
 */
#include "platform/rtl/ClassRef.h"

#include <mutex>
#include <vector>

#include "platform/rtl/Strings.h"

bool TMetaClass::InheritsFrom(const TMetaClass* AClass) const {
  // Comparing addresses is enough, as a class has one metaclass object. A null AClass gives false,
  // because the loop ends before null is compared.
  for (const TMetaClass* c = this; c != nullptr; c = c->FParent)
    if (c == AClass) return true;
  return false;
}

void detail::CannotCreate(const String& ClassName) {
  throw EAbstractError("Cannot create an instance of " + ClassName);
}

// The base classes' references, defined here rather than inline.
const TMetaClass* TObject::StaticClass() {
  static const TClassOf<TObject> meta("TObject", nullptr);
  return &meta;
}
const TMetaClass* TObject::ClassType() const { return TObject::StaticClass(); }

// Passing Parent::StaticClass() to the constructor builds ancestors first: a first request for
// TOwnedCollection makes TObject, TPersistent and TCollection, in that order.
#define RTL_CLASS_OUT_OF_LINE(Name, Parent)                         \
  const TMetaClass* Name::StaticClass() {                           \
    static const TClassOf<Name> meta(#Name, Parent::StaticClass()); \
    return &meta;                                                   \
  }                                                                 \
  const TMetaClass* Name::ClassType() const { return Name::StaticClass(); }

RTL_CLASS_OUT_OF_LINE(TPersistent, TObject)
RTL_CLASS_OUT_OF_LINE(TComponent, TPersistent)
RTL_CLASS_OUT_OF_LINE(TCollectionItem, TPersistent)
RTL_CLASS_OUT_OF_LINE(TCollection, TPersistent)
RTL_CLASS_OUT_OF_LINE(TOwnedCollection, TCollection)

namespace {
struct Registry {
  std::mutex Lock;
  std::vector<const TMetaClass*> Classes;
};
// Built on the first call, so static initializers in other files can register classes whatever
// order they run in.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
// The caller must hold r.Lock. RegisterMetaClass calls this rather than GetClass because a
// std::mutex must not be locked twice by one thread.
const TMetaClass* Lookup(Registry& r, const String& Name) {
  for (const TMetaClass* c : r.Classes)
    if (SameText(c->ClassName(), Name)) return c;
  return nullptr;
}
}  // namespace

void RegisterMetaClass(const TMetaClass* AClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  const TMetaClass* existing = Lookup(r, AClass->ClassName());
  if (existing == AClass) return;
  if (existing != nullptr) throw EComponentError("A class named " + AClass->ClassName() + " already exists");
  r.Classes.push_back(AClass);
}

// Stops at the first name clash; the classes before it stay registered.
void RegisterClasses(std::initializer_list<const TMetaClass*> Classes) {
  for (const TMetaClass* c : Classes) RegisterMetaClass(c);
}

void UnRegisterClass(const TMetaClass* AClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  std::erase(r.Classes, AClass);
}

const TMetaClass* GetClass(const String& ClassName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return Lookup(r, ClassName);
}

const TMetaClass* FindClass(const String& ClassName) {
  const TMetaClass* c = GetClass(ClassName);
  if (c == nullptr) throw EClassNotFound("Class " + ClassName + " not found");
  return c;
}
