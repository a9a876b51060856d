// The client types whose objects keep a secret, and the vector registers
// after the calls that make, copy or end such an object.  The C library's
// copies and compares leave a secret's last bytes in those registers, and
// the interpreter's next lazily bound call saves them onto the stack
// (platform_vector_registers.h).  The wrappers of such calls are generated
// to clear the registers as soon as the client function returns, on every
// path, before any code of the interpreter runs; a module only names the
// types.
#pragma once

#include <type_traits>

#include "platform_vector_registers.h"

namespace binding {

// Specialised by the module, for each type with BINDING_KEEPS_SECRET.
template <class T>
inline constexpr bool kKeepsSecret = false;

#define BINDING_KEEPS_SECRET(Type) \
    template <>                    \
    inline constexpr bool kKeepsSecret<Type> = true

// A client function's result of type R makes an object that keeps a secret
// (a copy of a connection) when the result kind owns it.
template <class R, bool Owned>
inline constexpr bool kMakesSecretKeeper =
    Owned && std::is_pointer_v<R> && kKeepsSecret<std::remove_cv_t<std::remove_pointer_t<R>>>;

// Clears the vector registers when it goes out of scope, if `Secret`.
template <bool Secret>
struct RegistersClearedOnExit {};
template <>
struct RegistersClearedOnExit<true> : platform::VectorRegistersClearedOnExit {};

// Runs `call`; if `Secret`, the vector registers are cleared as soon as it
// has returned.
template <bool Secret, class Call>
decltype(auto) callClearingRegisters(Call&& call) {
    [[maybe_unused]] const RegistersClearedOnExit<Secret> cleared;
    return call();
}

}  // namespace binding
