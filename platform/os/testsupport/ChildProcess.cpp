/*
 * Runs op in a fork of the test process and turns the child's wait status into an answer for the
 * test. Memory is not shared after the fork, so a variable set or a test failure recorded inside
 * op stays in the child.
 */
#include "platform/os/testsupport/ChildProcess.h"

#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace {

// The child's status once it ended.
int RunChild(const std::function<int()>& op) {
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit: the parent's static objects and test results are not the child's to end.
    try {
      _exit(op());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    } catch (...) {
    }
    _exit(100);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "no child process";
  return status;
}

}  // namespace

bool KilledInChild(const std::function<void()>& op) {
  const int status = RunChild([&] {
    op();
    return 0;
  });
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child failed: " << status;
  return killed;
}

int ExitCodeOfChild(const std::function<int()>& op) {
  const int status = RunChild(op);
  // The system keeps the low eight bits of an exit code: a result of 256 arrives as 0.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  ADD_FAILURE() << "the child ended with status " << status;
  return -1;
}

#endif
