#include "tools/ServerBenchOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

const char* const ServerBenchUsage =
    "usage: zdb-server-bench [--rirada PATH] [--mode sessions|cursor]\n"
    "  sessions mode: [--sessions N] [--requests N] [--round-trips N] [--after-seconds N]\n"
    "  cursor mode:   [--clients C1,C2,...] [--seconds T] [--rows N]\n";

namespace {

// Client threads beyond this only measure the machine's scheduler.
constexpr int MaxClients = 1000;

int ParseCount(const std::string& name, const std::string& text, int low, int high) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
    throw std::invalid_argument(name + " wants a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + text + "\"");
  return int(value);
}

std::vector<int> ParseClients(const std::string& text) {
  std::vector<int> counts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    counts.push_back(ParseCount("--clients", text.substr(start, comma - start), 1, MaxClients));
    if (comma == std::string::npos) return counts;
    start = comma + 1;
  }
}

}  // namespace

TServerBenchOptions ParseServerBenchOptions(const std::vector<std::string>& arguments) {
  TServerBenchOptions options;
  for (size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (i + 1 >= arguments.size()) throw std::invalid_argument(name + " wants a value");
    const std::string& value = arguments[i + 1];
    if (name == "--rirada")
      options.Rirada = value;
    else if (name == "--mode" && value == "sessions")
      options.Mode = TServerBenchMode::Sessions;
    else if (name == "--mode" && value == "cursor")
      options.Mode = TServerBenchMode::Cursor;
    else if (name == "--mode")
      throw std::invalid_argument("unknown mode \"" + value + "\"");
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
      options.Seconds = ParseCount(name, value, 1, 86400);
    else if (name == "--rows")
      options.Rows = ParseCount(name, value, 1, 100000000);
    else
      throw std::invalid_argument("unknown argument \"" + name + "\"");
  }
  return options;
}
