// A reference to something callable, for the callbacks of the record reader
// and writer: cheaper than std::function (nothing is copied or allocated),
// and it must not outlive what it refers to, which a call's argument never
// does.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace rt {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& f) noexcept  // NOLINT: converts like a callable argument
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, Args... a) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(o), std::forward<Args>(a)...);
          }) {}

    R operator()(Args... a) const { return call_(object_, std::forward<Args>(a)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

}  // namespace rt
