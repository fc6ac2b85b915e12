#pragma once
// A cursor as a server serves it to its client: before a positional request the client's place is
// restored on it, and most replies end with its position. What only the request server asks of a
// cursor beyond its routines is its IServedCursor (TDataCursor::Served), not the face's.
#include "engine/core/codec/RemotePacket.h"
#include "platform/rtl/Types.h"

class TDataCursor;
class TExpToken;
class TFilter;
struct TFieldDesc;

class IServedCursor {
 public:
  // The cursor already stands where the client's next positional request expects.
  virtual bool GetInStep() const = 0;
  virtual void ClearInStep() = 0;
  // A handle from the wire: a live filter of this cursor, else 10050.
  virtual TFilter* GetFilterByHandle(Cardinal handle) const = 0;
  // A tree a client sent: every column names a field of this cursor with the field's type, and
  // the tree is no deeper than a stored one may be.
  virtual bool FitsReceivedFilterTree(const TExpToken* tree) const = 0;
  // Seconds of the last local filter activation.
  virtual Double GetFilterTime() const = 0;
  virtual Integer GetOpenBlobCount() const = 0;
  // Bytes of the field value entries of one record of a record block.
  virtual Integer GetFieldValuesSize() const = 0;
  // The compiled expression of a computed field (the cursor owns it); null for a stored one.
  virtual TExpToken* GetFieldExpression(const TFieldDesc& field) const = 0;

 protected:
  ~IServedCursor() = default;
};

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
