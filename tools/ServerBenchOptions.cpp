/*
 * Turns the command line into a checked set of options. The main loop reads the names, and small
 * parsers check each value's form and range and throw std::invalid_argument with a message that
 * quotes the bad text. Lists are split at commas and always yield at least one entry, on which
 * code that takes the first mode or the largest client count relies. A repeated option simply
 * replaces the earlier value.
 */
#include "tools/ServerBenchOptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

const char* const ServerBenchUsage =
    "usage: zdb-server-bench [--rirada PATH] [--mode sessions | --mode cursor|sql|prepared[,...]]\n"
    "  sessions mode: [--sessions N] [--requests N] [--round-trips N] [--after-seconds N]\n"
    "  lookup modes:  [--clients C1,C2,...] [--seconds T] [--warm-up T] [--rows N] [--page-cache MB] [--cache-records]\n"
    "                 [--rounds N] [--pgbench]\n"
    "                 (T in seconds, fractions allowed)\n";

// Serves the parser as well as the printed headings, so a name changed here changes on the command
// line too, and the usage text above has to follow.
const char* ModeName(TServerBenchMode mode) {
  switch (mode) {
    case TServerBenchMode::Sessions:
      return "sessions";
    case TServerBenchMode::Cursor:
      return "cursor";
    case TServerBenchMode::Sql:
      return "sql";
    case TServerBenchMode::Prepared:
      return "prepared";
  }
  return "";
}

namespace {

// Client threads beyond this only measure the machine's scheduler.
constexpr int MaxClients = 1000;

// Accepts a decimal number that fills the whole text and lies within both bounds. Since the bounds
// are ints, the final cast loses nothing.
int ParseCount(const std::string& name, const std::string& text, int low, int high) {
  // strtol reports overflow through errno and does not reset it on success, so an old value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, as the parse then stops at the terminator just like a good
  // one. "12x" fails because the parse stops at the x.
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
    throw std::invalid_argument(name + " wants a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + text + "\"");
  return int(value);
}

// As ParseCount, with fractions. Zero is accepted for a warm-up but not for the measured time, by
// which rates are divided.
double ParseSeconds(const std::string& name, const std::string& text, bool zeroAllowed) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Written as what is allowed, not what is refused: "nan" fails either comparison and is
  // rejected, and "inf" falls to the upper limit.
  const bool inRange = zeroAllowed ? value >= 0 : value > 0;
  if (text.empty() || *end != '\0' || errno != 0 || !inRange || value > 86400)
    throw std::invalid_argument(name + " wants seconds from " + (zeroAllowed ? "0" : "above 0") +
                                " to 86400, not \"" + text + "\"");
  return value;
}

// Keeps empty parts: "1,,8" gives three and an empty text gives one. Both callers refuse an empty
// part, so a stray comma is an error.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // At the last part comma is npos, and the huge length that results makes substr take the rest
    // of the text.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

std::vector<int> ParseClients(const std::string& text) {
  std::vector<int> counts;
  for (const std::string& part : SplitCommas(text)) counts.push_back(ParseCount("--clients", part, 1, MaxClients));
  return counts;
}

// Keeps the order given and any repeats, so "sql,cursor,sql" runs the sql mode twice.
std::vector<TServerBenchMode> ParseModes(const std::string& text) {
  std::vector<TServerBenchMode> modes;
  for (const std::string& part : SplitCommas(text)) {
    bool known = false;
    for (const TServerBenchMode m : {TServerBenchMode::Sessions, TServerBenchMode::Cursor, TServerBenchMode::Sql,
                                     TServerBenchMode::Prepared})
      if (part == ModeName(m)) {
        modes.push_back(m);
        known = true;
      }
    if (!known) throw std::invalid_argument("unknown mode \"" + part + "\"");
  }
  const bool sessions =
      std::find(modes.begin(), modes.end(), TServerBenchMode::Sessions) != modes.end();
  // LookupModes judges by the first mode alone, so a list that mixed sessions with lookups would
  // be taken for the wrong kind. Naming sessions twice is refused too.
  if (sessions && modes.size() > 1) throw std::invalid_argument("the sessions mode runs alone, not in \"" + text + "\"");
  return modes;
}

}  // namespace

TServerBenchOptions ParseServerBenchOptions(const std::vector<std::string>& arguments) {
  TServerBenchOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // The two switches without a value are handled before the check below, or they would swallow
    // the next argument or fail at the end of the line.
    if (name == "--pgbench") {
      options.Pgbench = true;
      continue;
    }
    if (name == "--cache-records") {
      options.PageCacheRecords = true;
      continue;
    }
    if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " wants a value");
    // Moves past the value, so the loop goes on with the next name. The value is not checked for a
    // leading dash here.
    const std::string& value = arguments[++i];
    if (name == "--rirada")
      options.Rirada = value;
    else if (name == "--mode")
      options.Modes = ParseModes(value);
    else if (name == "--sessions")
      options.Sessions = ParseCount(name, value, 1, 65000);
    else if (name == "--requests")
      options.Requests = ParseCount(name, value, 0, INT_MAX);
    else if (name == "--round-trips")
      options.RoundTrips = ParseCount(name, value, 20, INT_MAX);
    else if (name == "--after-seconds")
      options.AfterSeconds = ParseCount(name, value, 0, 86400);
    else if (name == "--clients")
      options.Clients = ParseClients(value);
    else if (name == "--seconds")
      options.Seconds = ParseSeconds(name, value, false);
    else if (name == "--warm-up")
      options.WarmUpSeconds = ParseSeconds(name, value, true);
    else if (name == "--rows")
      options.Rows = ParseCount(name, value, 1, 100000000);
    else if (name == "--rounds")
      options.Rounds = ParseCount(name, value, 1, 100);
    else if (name == "--page-cache")
      options.PageCacheMb = ParseCount(name, value, 1, 4095);
    else
      throw std::invalid_argument("unknown argument \"" + name + "\"");
  }
  // Options are not checked against the mode: a lookup option given with the sessions mode is
  // accepted.
  return options;
}
