#pragma once
// Class references: one immutable metaclass object per class, for classes
// passed as values (item classes, registered component classes).
//
// A class declares its own with RTL_CLASS(Name, Parent) in its body:
//   class TMyButton : public TComponent {
//     RTL_CLASS(TMyButton, TComponent)
//    public: ...
//   };
// and is referred to as TMyButton::StaticClass().
#include <initializer_list>
#include <type_traits>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Collections.h"

class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

class TMetaClass {
 public:
  TMetaClass(const char* Name, const TMetaClass* Parent) : FName(Name), FParent(Parent) {}
  virtual ~TMetaClass() = default;
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;

  const String& ClassName() const { return FName; }
  const TMetaClass* ClassParent() const { return FParent; }
  // True for this class and its descendants' references to it.
  bool InheritsFrom(const TMetaClass* AClass) const;
  // True when Obj is an instance of this class or of a descendant.
  virtual bool IsInstance(const TObject* Obj) const = 0;

  // Virtual constructors. Create: a component with its owner (or, for other
  // classes, a persistent with an owner or a plain object when AOwner is
  // nil). CreateItem: a collection item joining Collection. A class that
  // has no such constructor, or is abstract, raises EAbstractError.
  virtual TObject* Create(TComponent* AOwner) const = 0;
  virtual TCollectionItem* CreateItem(TCollection* Collection) const = 0;

 private:
  String FName;
  const TMetaClass* FParent;
};

namespace detail {
[[noreturn]] void CannotCreate(const String& ClassName);
}

template <typename T>
class TClassOf final : public TMetaClass {
 public:
  using TMetaClass::TMetaClass;

  bool IsInstance(const TObject* Obj) const override { return dynamic_cast<const T*>(Obj) != nullptr; }

  TObject* Create(TComponent* AOwner) const override {
    if constexpr (std::is_abstract_v<T>) {
      detail::CannotCreate(ClassName());
    } else if constexpr (std::is_constructible_v<T, TComponent*>) {
      return new T(AOwner);
    } else if constexpr (std::is_constructible_v<T, TPersistent*>) {
      return new T(static_cast<TPersistent*>(AOwner));
    } else if constexpr (std::is_default_constructible_v<T>) {
      if (AOwner != nullptr) detail::CannotCreate(ClassName());
      return new T();
    } else {
      detail::CannotCreate(ClassName());
    }
  }

  TCollectionItem* CreateItem(TCollection* Collection) const override {
    if constexpr (std::is_abstract_v<T> || !std::is_base_of_v<TCollectionItem, T> ||
                  !std::is_constructible_v<T, TCollection*>) {
      detail::CannotCreate(ClassName());
    } else {
      return new T(Collection);
    }
  }
};

#define RTL_CLASS(Name, Parent)                                                        \
 public:                                                                               \
  static const TMetaClass* StaticClass() {                                             \
    static const TClassOf<Name> meta(#Name, Parent::StaticClass());                    \
    return &meta;                                                                      \
  }                                                                                    \
  const TMetaClass* ClassType() const override { return Name::StaticClass(); }         \
                                                                                       \
 private:

// Registry by class name (compared without case), for classes looked up by
// name. Registering another class under a taken name raises EComponentError
// "A class named <name> already exists"; registering the same one again is ignored.
void RegisterMetaClass(const TMetaClass* AClass);
#ifdef _WIN32
// The system headers make RegisterClass a macro for RegisterClassA/W; these
// overloads keep RegisterClass(SomeClass) working on either side of them.
inline void RegisterClassA(const TMetaClass* AClass) { RegisterMetaClass(AClass); }
inline void RegisterClassW(const TMetaClass* AClass) { RegisterMetaClass(AClass); }
#pragma push_macro("RegisterClass")
#undef RegisterClass
inline void RegisterClass(const TMetaClass* AClass) { RegisterMetaClass(AClass); }
#pragma pop_macro("RegisterClass")
#else
inline void RegisterClass(const TMetaClass* AClass) { RegisterMetaClass(AClass); }
#endif
void RegisterClasses(std::initializer_list<const TMetaClass*> Classes);
void UnRegisterClass(const TMetaClass* AClass);
// nullptr when unknown.
const TMetaClass* GetClass(const String& ClassName);
// Raises EClassNotFound "Class <name> not found" when unknown.
const TMetaClass* FindClass(const String& ClassName);
