// The calling thread's own instance of a type, found with one look-up.
// The module is loaded at run time, so every use of a thread_local costs a
// call into the loader, and the compiler repeats that call at every use
// rather than keep the address; hot per-pixel state is reached through the
// reference this returns instead.
#pragma once

#include <type_traits>

namespace umbrafold {

// T must be a type of its caller's own (one instance per type and thread),
// trivially destructible and constant-initialisable, so that the instance
// needs no guard.
template <class T> [[gnu::noinline]] T &threadInstance() {
  static_assert(std::is_trivially_destructible_v<T>);
  thread_local constinit T instance{};
  return instance;
}

} // namespace umbrafold
