#pragma once
// The items of every remote cursor request and reply, in wire order. The client writes and
// reads its items through these tables and the server's dispatch reads and answers through
// them, so the two ends cannot drift apart.
#include <vector>

#include "platform/rtl/Types.h"

// How an item's width is known.
enum class TWireWidth : Byte {
  Fixed,      // Width bytes
  Text,       // characters without a length byte
  Key,        // the current index's key size
  Record,     // the cursor's record size
  Bytes,      // any length (a BLOB's bytes, a serialised list)
};

struct TWireItem {
  const char* Name;
  TWireWidth Kind;
  Integer Width = 0;
  // Items a peer below this version neither sends nor expects.
  Int64 FromVersion = 0;
  // The item may follow itself any number of times (one per record, field or slot).
  bool Repeated = false;
  // Items a peer at or above this version neither sends nor expects (0: no limit).
  Int64 BeforeVersion = 0;
};

struct TWireRequest {
  Word Code;
  const char* Name;
  std::vector<TWireItem> Request;  // after the cursor handle (none for 140 and 780)
  std::vector<TWireItem> Reply;
};

// Shared item groups.
// The position a positional request sends: key, BOF, EOF.
extern const std::vector<TWireItem> WirePositionSent;
// The ten items of a position received.
extern const std::vector<TWireItem> WirePositionReceived;

// The catalogue entry of a cursor request; null for a code that is not a cursor request.
const TWireRequest* FindCursorWireRequest(Word code);
// Every entry, in code order.
const std::vector<TWireRequest>& CursorWireCatalogue();
// The table maintenance requests (part of the catalogue).
const std::vector<TWireRequest>& MaintenanceWireRequests();
// Codes that leave the cursor's last positioning request alone.
bool IsNonPositioningRequest(Word code);

// Whether a peer of that version sends or expects the item: the one place the catalogue's
// version ranges are read.
inline bool WireItemApplies(const TWireItem& item, Int64 peerVersion) {
  return item.FromVersion <= peerVersion && (item.BeforeVersion == 0 || peerVersion < item.BeforeVersion);
}
// The item of that name in the list; null when it has none.
const TWireItem* FindWireItem(const std::vector<TWireItem>& items, const char* name);

// Whether items of these lengths are what the list asks for from a peer of that version: each
// fixed item exactly its width, a key the key size, a record the record size, a text at most
// 255 characters; a repeated item any number of times (also none).
bool MatchesWireItems(const std::vector<TWireItem>& items, const std::vector<Integer>& lengths, Integer keySize,
                      Integer recordSize, Int64 peerVersion);
// The lengths of the items of a packet body (read from after the header up to `end`);
// false when an item runs past it.
bool SplitWireItems(const Byte* packet, Cardinal end, std::vector<Integer>& lengths);

// Server-version gates of the cursor exchange.
inline constexpr Int64 ErrorActionRetryVersion = 41900;
// Filter requests: the activation's filter time from this version, the spare zero byte below that one.
inline constexpr Int64 FilterTimeVersion = 40600;
inline constexpr Int64 FilterSpareByteVersion = 41100;
inline constexpr Int64 LegacyTokenKindsVersion = 40500;
inline constexpr Int64 DataLostFlagVersion = 42500;
// Stream requests carry their mode and error-handler flag from this version.
inline constexpr Int64 StreamModeVersion = 41700;
