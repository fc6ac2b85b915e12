#pragma once
// Base of the engine objects whose references leave the engine and come back (directories, cursors,
// BLOB buffers, statements, server sessions). Each live object has a 32-bit handle from a
// process-wide registry; handles go out instead of pointers, and a handle is never given to
// another object while its object lives.
#include <atomic>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TSafeObjectRef;

class TSafeObject : public TObject {
 public:
  static constexpr const char* SafeSignature = "HDPEDL_TOX";

  TSafeObject();
  ~TSafeObject() override;

  String Signature;

  // Always in 1..0x7FFFFFFF, so that a negated handle fits a signed 32-bit slot.
  Cardinal GetHandle() const {
    const Cardinal handle = FHandle.load(std::memory_order_acquire);
    return handle != 0 ? handle : Register();
  }

  // The session (or other owner) a handle belongs to; nullptr when not tied to one.
  const void* GetOwner() const;
  void SetOwner(const void* owner);

  // True when the object is a live engine object; nullptr or a freed or foreign pointer gives false.
  // Decided from the registry alone: the object's memory is never read.
  static bool IsValid(const TSafeObject* object);
  // True when the handle denotes a live object and, when owner is given, one that belongs to it.
  static bool IsValid(Cardinal handle, const void* owner = nullptr);
  // The live object of the handle (checked as IsValid), else nullptr. Only for a thread that no
  // other thread frees objects under; threads that share objects use Acquire.
  static TSafeObject* Find(Cardinal handle, const void* owner = nullptr);
  template <typename T>
  static T* FindAs(Cardinal handle, const void* owner = nullptr) {
    return dynamic_cast<T*>(Find(handle, owner));
  }
  // The live object of the handle, kept alive while the reference lives: its Retire (and so its
  // destruction) waits for the reference to go. Empty when the handle is not valid.
  static TSafeObjectRef Acquire(Cardinal handle, const void* owner = nullptr);
  // Takes the handle out of the registry and waits until no reference holds the object. Called
  // first thing by the destructor of a class whose objects other threads acquire; the base
  // destructor calls it too (idempotent). A thread must not retire an object it holds itself.
  void Retire();
  // Number of live objects, for leak checks in tests.
  static size_t LiveCount();

 protected:
  struct TOnFirstHandle {};
  // Registered when its handle is first asked for: objects made and freed by the thousand whose
  // handles seldom leave the engine. Until then IsValid(pointer) does not know them.
  explicit TSafeObject(TOnFirstHandle) : Signature(SafeSignature) {}

 private:
  Cardinal Register() const;

  mutable std::atomic<Cardinal> FHandle{0};
  bool FRetired = false;
};

// A counted hold on a live safe object (see TSafeObject::Acquire).
class TSafeObjectRef {
 public:
  TSafeObjectRef() = default;
  ~TSafeObjectRef() { Reset(); }
  TSafeObjectRef(const TSafeObjectRef&) = delete;
  TSafeObjectRef& operator=(const TSafeObjectRef&) = delete;
  TSafeObjectRef(TSafeObjectRef&& other) noexcept : FObject(other.FObject), FHandle(other.FHandle) {
    other.FObject = nullptr;
  }
  TSafeObjectRef& operator=(TSafeObjectRef&& other) noexcept;

  TSafeObject* Get() const { return FObject; }
  template <typename T>
  T* As() const {
    return dynamic_cast<T*>(FObject);
  }
  explicit operator bool() const { return FObject != nullptr; }
  void Reset();

 private:
  friend class TSafeObject;
  TSafeObjectRef(TSafeObject* object, Cardinal handle) : FObject(object), FHandle(handle) {}
  TSafeObject* FObject = nullptr;
  Cardinal FHandle = 0;
};
