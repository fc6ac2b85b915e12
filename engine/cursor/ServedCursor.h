#pragma once
// A cursor as a server serves it to its client: before a positional request the client's place is
// restored on it, and most replies end with its position.
#include "engine/core/codec/RemotePacket.h"

class TDataCursor;

class TServedCursor {
 public:
  explicit TServedCursor(TDataCursor& cursor) : FCursor(cursor) {}

  // The ten position items of a reply.
  void PutReplyPosition(TRemotePacket& packet) const;
  // The position items a positional request carries, restored on the cursor.
  void ReadRequestPosition(TRemotePacket& packet);

 private:
  TDataCursor& FCursor;
};
