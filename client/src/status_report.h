// Reporting a status into an object's last-error text, typed by its code:
// a StatusCode (qor_status.h) takes exactly the arguments its text reads,
// each of exactly the type the text's conversion reads, so that nothing is
// cut or widened on its way to the kernel's formatter.  A status known only
// at run time (a kernel code passed through) is reported without arguments.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "qor/object.h"
#include "qor/status.h"

// One message argument of type T: a value of exactly that type (a text also
// from a char*), or an integer constant that T holds.  An integer of another
// width is refused when it is compiled, so a 64-bit index can never reach a
// 32-bit conversion, nor a 32-bit one a 64-bit conversion.
template <class T>
class StatusArgument {
public:
    template <class U>
        requires std::same_as<U, T> || (std::is_pointer_v<T> && std::is_pointer_v<U> && std::convertible_to<U, T>)
    constexpr StatusArgument(U value) : value_(value) {}

    // The literal bounds of a range (the 0 of "index, 0, upper bound").
    consteval StatusArgument(int constant)
        requires(std::integral<T> && !std::same_as<T, int>)
        : value_(static_cast<T>(constant)) {
        if (!std::in_range<T>(constant)) theConstantDoesNotFit();
    }

    // As the formatter reads it: a 64-bit integer as a long long.
    auto passed() const {
        if constexpr (std::same_as<T, int64_t>) return static_cast<long long>(value_);
        else return value_;
    }

private:
    static void theConstantDoesNotFit() {}

    T value_;
};

// The parameters for a code's arguments: their types come from the code
// alone, never from what a caller passes.
template <class T>
using StatusArgumentOf = std::type_identity_t<StatusArgument<T>>;

namespace status_detail {

// Formats `code` with the arguments, as they were checked, through the
// object's journal into its error text (at most 199 bytes and a NUL).
void formatIntoErrorText(QORObjectHeader* object, uint32_t code, ...);

// Prints the text of `code` with the arguments through `journal` at `level`.
void printThroughJournal(ZRJournal* journal, int32_t level, uint32_t code, ...);

}  // namespace status_detail

template <class... Args>
void reportStatus(QORObjectHeader* object, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    status_detail::formatIntoErrorText(object, code, args.passed()...);
}

// A code whose text takes arguments cannot be reported as a bare status.
template <class... Args>
    requires(sizeof...(Args) > 0)
void reportStatus(QORObjectHeader* object, StatusCode<Args...> code) = delete;

// A status known only at run time: a kernel code passed through, or a client
// code chosen earlier whose text takes no arguments.
void reportStatus(QORObjectHeader* object, uint32_t status);

// The text of `code` as a line of the journal, for a failure that has no
// object to hold its text.
template <class... Args>
void printStatus(ZRJournal* journal, int32_t level, StatusCode<Args...> code, StatusArgumentOf<Args>... args) {
    status_detail::printThroughJournal(journal, level, code, args.passed()...);
}

// A typed code goes through printStatus, which checks its arguments, never
// through the unchecked forwarder of the bridge.
template <class... Args>
ZRStatus journalMessage(ZRJournal* journal, int32_t level, StatusCode<Args...> code, ...) = delete;
