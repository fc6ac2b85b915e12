// The filters of a remote cursor: the server keeps them, their bitmaps and the view; the
// client holds each filter's server handle and answers the server's questions to a callback
// filter.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/expr/ExpTreeStream.h"
#include "platform/rtl/ByteIO.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/os/OsSystem.h"

void TRemoteCursorBackend::AddFilterRequest(TFilter& filter, bool estimate) {
  TDataCursor& c = FCursor;
  const Int64 version = c.GetServerVersion();
  std::vector<Byte> tree;
  if (!filter.IsCallback) {
    if (version <= LegacyTokenKindsVersion) {
      // Old servers number the node kinds their own way; our tree keeps ours.
      TExpTreePtr copy(CopyExpTree(filter.Tree));
      EncodeLegacyTokenKinds(copy.get());
      WriteExpTree(copy.get(), tree);
    } else {
      WriteExpTree(filter.Tree, tree);
    }
  }
  Cardinal handle = 0;
  Byte level = 0;
  RemoteCall(
      filter.IsCallback ? REQUEST_ADDCALLBACKFILTER : REQUEST_ADDEXPRFILTER, false,
      [&] {
        if (!filter.IsCallback) {
          PutIntegerItem(Integer(tree.size()));
          c.PutItem(tree.data(), Integer(tree.size()));
          PutByteItem(filter.OwnsTree ? 1 : 0);
        }
        PutByteItem(filter.Incremental ? 1 : 0);
        if (version < FilterSpareByteVersion) PutByteItem(0);
        PutByteItem(estimate ? 1 : 0);
      },
      [&](TRemotePacket& reply) {
        handle = reply.ReadCardinal();
        if (!filter.IsCallback) level = reply.ReadByte();
      });
  // Handle 0 means every filter on the wire: a server that hands it out (or a level no
  // optimiser gives) sent a bad reply.
  if (handle == 0 || level > 2) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  filter.RemoteHandle = handle;
  filter.OptimizationLevel = level;
}

void TRemoteCursorBackend::FilterChange(Word code, TFilter* filter, bool skipServer) {
  TDataCursor& c = FCursor;
  if (!(code == REQUEST_DROPFILTER && skipServer)) {
    const Cardinal handle = filter ? filter->RemoteHandle : 0;
    RemoteCall(
        code, true, [&] { PutIntegerItem(Integer(handle)); },
        [&](TRemotePacket& reply) {
          if (code == REQUEST_ACTIVATEFILTER && c.GetServerVersion() >= FilterTimeVersion)
            FState.FilterSet.FilterTime = reply.ReadDouble();
          c.ReadPosition();
        });
  }
  // Our list follows only what the server did.
  if (code == REQUEST_DROPFILTER) {
    if (filter)
      std::erase_if(FState.FilterSet.Filters, [&](const auto& f) { return f.get() == filter; });
    else
      FState.FilterSet.Filters.clear();
  } else {
    for (auto& f : FState.FilterSet.Filters) {
      if (filter && f.get() != filter) continue;
      if (code == REQUEST_ACTIVATEFILTER)
        f->Activate();
      else
        f->Deactivate();
    }
  }
  c.UpdateFiltersActive();
}

// The server keeps and evaluates it; here it only holds the server's handle and level.
void TRemoteCursorBackend::AddFilter(TFilter& filter, bool estimate) { AddFilterRequest(filter, estimate); }

void TRemoteCursorBackend::ChangeFilter(TFilter* filter, Byte change, bool skipServer) {
  constexpr Word codes[] = {REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER};
  FilterChange(codes[change], filter, skipServer);
}
