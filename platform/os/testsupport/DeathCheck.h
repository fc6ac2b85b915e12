#pragma once
// Expects a statement to end the process, having printed `text` (a part of its last words, such as
// the failed assertion's condition) on the error stream.
//
// On POSIX this is GoogleTest's death test, forked. On Windows the test runs again in a process of
// its own, started here: when anything in starting the child or hearing from it goes wrong,
// GoogleTest's own spawn aborts the whole test program while its error stream is captured, so
// without a word (seen under Wine under load); this one tries the start again, and a failure is
// a failure of the one check.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <string>

namespace deathcheck {

// True in the process started for the check at `line` of the running test; its error stream
// then goes where the check that started it reads it.
bool IsChildFor(int line);
// The statement returned: the process ends as a success, which the check reports.
[[noreturn]] void ChildLived();
// Runs the running test in a child process up to the check at `line`, and expects that process to
// end abnormally having printed `text`. Does nothing in such a child.
void ExpectDies(const char* file, int line, const char* statement, const std::string& text);

}  // namespace deathcheck

#define ZDB_EXPECT_DEATH(statement, text)                                 \
  do {                                                                    \
    if (::deathcheck::IsChildFor(__LINE__)) {                             \
      statement;                                                          \
      ::deathcheck::ChildLived();                                         \
    }                                                                     \
    ::deathcheck::ExpectDies(__FILE__, __LINE__, #statement, text);       \
  } while (false)
#else
#define ZDB_EXPECT_DEATH(statement, text)                  \
  do {                                                     \
    GTEST_FLAG_SET(death_test_style, "threadsafe");        \
    EXPECT_DEATH(statement, text);                         \
  } while (false)
#endif
