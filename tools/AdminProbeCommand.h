#pragma once
// zdb-admin-probe, callable from its tests:
//   zdb-admin-probe [--compress N] HOST PORT USER PASSWORD
// 0 on success, 1 when the server fails or refuses, 2 for a usage error.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

inline constexpr const char* AdminProbeUsage = "Usage: zdb-admin-probe [--compress N] HOST PORT USER PASSWORD\n";
// Sessions listed at most, whatever count the server claims.
inline constexpr int MaxProbedSessions = 65536;

int RunAdminProbe(const std::vector<String>& args, std::FILE* out, std::FILE* err);
