#pragma once
// One client's lookup of a row by its key in each lookup mode: a remote cursor's FindKey, a new
// SQL statement each time, or a prepared SELECT executed with the key and its row read.
#include <memory>

#include "platform/rtl/Types.h"
#include "tools/ServerBenchOptions.h"

class TDataDirectory;

inline constexpr const char* LookupTableName = "items";

class TLookupClient {
 public:
  virtual ~TLookupClient() = default;
  // The Id of the row found, or -1 when none came back.
  virtual Integer Lookup(Integer key) = 0;
};

// Everything the mode opens or prepares on `database` is opened here, before the first lookup.
std::unique_ptr<TLookupClient> MakeLookupClient(TServerBenchMode mode, TDataDirectory* database);
