#pragma once
// A piece of a test run in a process of its own, for the faults that end a process: a kill, a
// power loss. POSIX only.
#include <functional>

// Runs op in a forked child; true when the child was killed (SIGKILL), false when op returned.
// A child that ended otherwise (an exception, another signal) adds a test failure.
bool KilledInChild(const std::function<void()>& op);

// Runs op in a forked child that ends with _exit(op's result); returns that code, or -1 (with a
// test failure) when the child ended otherwise.
int ExitCodeOfChild(const std::function<int()>& op);
