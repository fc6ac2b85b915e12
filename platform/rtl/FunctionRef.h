#pragma once
// A callable handed down a call and not kept past it. std::function puts captures of more than
// two words on the heap at every call; this holds only the callable's address.
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class TFunctionRef;

template <typename R, typename... Args>
class TFunctionRef<R(Args...)> {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TFunctionRef> &&
                                                    std::is_invocable_r_v<R, F&, Args...>>>
  // Converts implicitly, as std::function does: callers pass lambdas in place.
  TFunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor)
      : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        FCall([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return FCall(FObject, std::forward<Args>(args)...); }

 private:
  void* FObject;
  R (*FCall)(void*, Args...);
};
