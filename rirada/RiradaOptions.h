#pragma once
// What the server program is told: its command line and the "Server Parameters" of its ini file.
#include <vector>

#include "engine/server/ServerBounds.h"
#include "platform/rtl/Types.h"

// The ports the console assumes when its server ini names none.
inline constexpr Integer DefaultServerPort = 12015;
inline constexpr Integer DefaultAdministrationPort = 12016;
inline constexpr Integer DefaultPageCacheMb = 32;
inline constexpr const char* ServerParametersSection = "Server Parameters";

struct TRiradaOptions {
  bool Help = false;
  // The folder the server works in: its configuration, log and ini; empty means the program's own.
  String Folder;
  String ServerAddress;
  Integer ServerPort = DefaultServerPort;
  String AdministrationAddress;
  Integer AdministrationPort = DefaultAdministrationPort;
  // Seconds from a connection's accept to its login, and how many may wait for theirs at once.
  Integer LoginTimeout = DefaultLoginTimeoutMs / 1000;
  Integer MaxPendingLogins = DefaultMaxPendingLogins;
  // Seconds a reply waits for its client to read; tables one statement may name.
  Integer SendTimeout = DefaultSendTimeoutMs / 1000;
  Integer MaxStatementTables = DefaultMaxStatementTables;
  // MiB the sessions share of the tables' pages and records they read.
  Integer PageCacheSize = DefaultPageCacheMb;
  // Whether records are kept there too; otherwise only index pages, and records come from the
  // system's file cache.
  bool PageCacheRecords = false;
};

// The usage text, naming the program as it was started.
String RiradaUsage(const String& programName);

// Reads the command line (without the program name); false with `error` set for a bad one.
bool ParseRiradaArguments(const std::vector<String>& arguments, TRiradaOptions& options, String& error);

// The keys of the ini file; a missing key, or a value that is not a number or (for the bounds)
// below 1, keeps the default.
void ReadRiradaIni(const String& iniFileName, TRiradaOptions& options);
