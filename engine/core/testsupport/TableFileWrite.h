#pragma once
// Changes made straight to a table's files the way a writer of them makes them: under the
// table's write lock, with every header written before the lock goes. Outside the lock a page
// read from disk meanwhile takes a read bracket, which reloads the data header and drops the
// unwritten record count and next record number: the next row would take the last one's place.
#include <type_traits>

#include "engine/core/storage/DataTable.h"
#include "platform/rtl/ScopeExit.h"

template <typename F>
auto WriteTableFiles(TDataTable& t, F&& change) {
  t.BeginWrite();
  TScopeExit abort([&] { t.AbortWrite(); });
  auto finish = [&] {
    t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    abort.Dismiss();
    t.EndWrite();
  };
  if constexpr (std::is_void_v<decltype(change())>) {
    change();
    finish();
  } else {
    auto result = change();
    finish();
    return result;
  }
}
