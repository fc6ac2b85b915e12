/*
 * Fills TRiradaOptions from two sources and words the usage text. The command line sets only Help
 * and Folder; the ini file sets the rest and leaves those two alone, so it can be read after the
 * program has moved to its folder. The defaults of the ports, timeouts, limits and cache size in
 * the usage text come from the constants that the options start with, so the two stay in step.
 */
#include "rirada/RiradaOptions.h"

#include <cstdint>

#include "platform/rtl/IniFile.h"
#include "platform/rtl/Strings.h"

namespace {

// A day: longer is no bound at all, and the milliseconds must fit.
constexpr Integer MaxTimeout = 86400;

// A value out of range gives the fallback, not the nearest limit: a Login Timeout of 100000
// becomes the default, not 86400.
Integer ReadBound(const TIniFile& ini, const char* key, Integer fallback, Integer most) {
  const Integer value = ini.ReadInteger(ServerParametersSection, key, fallback);
  return value < 1 || value > most ? fallback : value;
}

}  // namespace

String RiradaUsage(const String& programName) {
  return "Usage: " + programName +
         " [--folder DIR] [--help]\n"
         "Runs the database server in DIR (default: the program's own folder), where it reads\n"
         "\"" + programName + ".ini\", keeps its configuration in \"rirada.scf\" and its log in \"rirada.log\".\n"
         "The ini file's section \"[Server Parameters]\" may set:\n"
         "  Server Address           address of the data port (empty: all addresses)\n"
         "  Server Port              data port (default " + IntToStr(DefaultServerPort) + ")\n"
         "  Administration Address   address of the administration port (empty: all addresses)\n"
         "  Administration Port      administration port (default " + IntToStr(DefaultAdministrationPort) + ")\n"
         "  Login Timeout            seconds a connection has to log in (default " +
         IntToStr(DefaultLoginTimeoutMs / 1000) + ")\n"
         "  Max Pending Logins       connections of a port waiting for their login, at most (default " +
         IntToStr(DefaultMaxPendingLogins) + ")\n"
         "  Send Timeout             seconds a reply waits for its client to read (default " +
         IntToStr(DefaultSendTimeoutMs / 1000) + ")\n"
         "  Max Statement Tables     tables one SQL statement may name (default " +
         IntToStr(DefaultMaxStatementTables) + ")\n"
         "  Page Cache Size          MiB of table pages and records the sessions share (default " +
         IntToStr(DefaultPageCacheMb) + ")\n"
         "  Page Cache Records       1: records are kept there too, not only index pages (default 0)\n"
         "The server stops, saving its configuration, on SIGINT or SIGTERM (Ctrl-C or closing the\n"
         "console window on Windows). Exit codes: 0 stopped cleanly, 1 could not start, 2 bad arguments.\n";
}

// Help does not end the loop, so "--help" followed by an unknown argument is still an error. When
// --folder is repeated the last one wins. On failure, options may already hold what came before
// the bad argument.
bool ParseRiradaArguments(const std::vector<String>& arguments, TRiradaOptions& options, String& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const String& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      options.Help = true;
    } else if (argument == "--folder") {
      // The count is tested first, so that the next element is read only when there is one. An
      // empty folder is refused because an empty Folder means the program's own.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = "--folder needs a folder";
        return false;
      }
      // The increment skips the value, which is taken as it stands: "--folder --help" names a
      // folder called "--help".
      options.Folder = arguments[++i];
    } else {
      error = "unknown argument \"" + argument + "\"";
      return false;
    }
  }
  return true;
}

void ReadRiradaIni(const String& iniFileName, TRiradaOptions& options) {
  const TIniFile ini(iniFileName);
  // An address of blanks only is trimmed to empty and so means all addresses.
  options.ServerAddress = Trim(ini.ReadString(ServerParametersSection, "Server Address", ""));
  options.ServerPort = ini.ReadInteger(ServerParametersSection, "Server Port", DefaultServerPort);
  options.AdministrationAddress = Trim(ini.ReadString(ServerParametersSection, "Administration Address", ""));
  options.AdministrationPort =
      ini.ReadInteger(ServerParametersSection, "Administration Port", DefaultAdministrationPort);
  // A fresh object supplies the fallbacks, whatever the caller's options held before.
  const TRiradaOptions defaults;
  options.LoginTimeout = ReadBound(ini, "Login Timeout", defaults.LoginTimeout, MaxTimeout);
  options.MaxPendingLogins = ReadBound(ini, "Max Pending Logins", defaults.MaxPendingLogins, INT32_MAX);
  options.SendTimeout = ReadBound(ini, "Send Timeout", defaults.SendTimeout, MaxTimeout);
  options.MaxStatementTables = ReadBound(ini, "Max Statement Tables", defaults.MaxStatementTables, INT32_MAX);
  // The engine counts the cache's bytes in 32 bits.
  options.PageCacheSize = ReadBound(ini, "Page Cache Size", defaults.PageCacheSize, 4095);
  // Only 1 turns this on; any other number, 2 included, counts as no.
  options.PageCacheRecords = ini.ReadInteger(ServerParametersSection, "Page Cache Records", 0) == 1;
}
