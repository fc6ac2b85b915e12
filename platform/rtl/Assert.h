#pragma once
// Checks of programmer errors (never of data from a file or the wire): on in debug builds, which
// both trees are, and compiled out with NDEBUG. A failed check names the condition and the place
// and aborts the process.

namespace detail {
[[noreturn]] void AssertFailed(const char* condition, const char* file, int line) noexcept;
}  // namespace detail

#ifdef NDEBUG
#define ZDB_ASSERT(condition) ((void)0)
#else
#define ZDB_ASSERT(condition) ((condition) ? (void)0 : ::detail::AssertFailed(#condition, __FILE__, __LINE__))
#endif
