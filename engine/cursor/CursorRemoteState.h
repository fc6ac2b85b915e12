#pragma once
// What a remote cursor keeps of its exchange with the server between requests.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/codec/RemotePacket.h"
#include "platform/rtl/Types.h"

struct TCursorRemoteState {
  // The server's cursor; 0 until the server made it.
  Cardinal Handle = 0;
  std::vector<Byte> PositionKey;
  // The header of the last request that moved the server's cursor.
  std::array<Byte, RemoteHeaderSize> LastPositioning{};
  // The reply a block read left to be taken item by item.
  std::unique_ptr<TRemotePacket> ReadAhead;
  // An execution's reply left the server's cursor before the first row and nothing was read or
  // asked since: the client stands where a go-to-beginning would put it.
  bool AtExecutedBegin = false;
  // The fewest rows the first step forward from there asks for: a small result comes with its end.
  Integer ExecutedReadAhead = 0;
  // A first read went out behind an execution; its reply is still due.
  bool ReadPosted = false;
  std::array<Byte, RemoteHeaderSize> PostedReadHeader{};
  // The execution's reply left the result before its first row, where the posted read began.
  bool PostedReadMatches = false;
  // That read moved the server's cursor while the client still stands at the executed begin.
  bool ServerAhead = false;
  // Set when the client's own callback handler failed during the exchange: no resend then.
  bool HandlerFailed = false;
  // The visible count as the last positional reply gave it.
  Integer RecordCount = 0;
};
