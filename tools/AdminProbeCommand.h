#pragma once
// zdb-admin-probe, callable from its tests:
//   zdb-admin-probe [--compress N] HOST PORT USER PASSWORD
// 0 on success, 1 when the server fails or refuses, 2 for a usage error.
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

inline constexpr const char* AdminProbeUsage = "Usage: zdb-admin-probe [--compress N] HOST PORT USER PASSWORD\n";
// Sessions listed at most, whatever count the server claims.
inline constexpr int MaxProbedSessions = 65536;

// One session as the server describes it.
struct TProbedSession {
  Cardinal Id = 0;
  TDateTime Created = 0;
  TDateTime LastActivity = 0;
  String User;
  String Address;
  bool Encrypted = false;
  String LastAddress;
};
using TProbedSessionInfo = std::function<bool(Integer index, TProbedSession& session)>;

// Lists sessions 1..count as `info` reports them, stopping where it reports none, at the first
// repeated id or after MaxProbedSessions; returns how many were listed.
int ListProbedSessions(Integer count, const TProbedSessionInfo& info, std::FILE* out);

int RunAdminProbe(const std::vector<String>& args, std::FILE* out, std::FILE* err);
