#pragma once

#include <exception>

namespace qzpl {

// Logs "<function> failed: <what>" at error level; never throws.
void reportFailure(const char* function, const char* what) noexcept;

// Runs the body of an exported function; an exception becomes an error line and the fallback
// result, so it never reaches the caller's process.
template <typename Result, typename Body>
Result guarded(const char* function, Result fallback, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        reportFailure(function, e.what());
    } catch (...) {
        reportFailure(function, "unknown exception");
    }
    return fallback;
}

// The same for a body without a result.
template <typename Body>
void guarded(const char* function, Body&& body) noexcept
{
    guarded(function, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace qzpl
