#pragma once
// Serves the cursor requests from one handler table keyed by the wire catalogue: the request's
// cursor (or database) is looked up, the user's right checked, and the code's handler reads the
// items and writes the reply. What differs between servers (handles, rights, callbacks, the
// client's version) is the host's. The data server and the tests' loopback server both serve
// through it.
//
// The handlers: CursorRequestServerRecords.cpp the cursor, navigation, record, search, range and
// lock requests; CursorRequestServerBlocks.cpp the record blocks; CursorRequestServerTables.cpp a
// table's definition and indexes; CursorRequestServerMaintenance.cpp the operations on a whole
// table; CursorRequestServerBlobsFilters.cpp BLOB fields and filters. Each file lists its rows.
#include <vector>

#include "engine/core/codec/RemotePacket.h"
#include "engine/cursor/CursorRequest.h"
#include "engine/cursor/CursorRequestHost.h"

class TDataCursor;
class TDataTable;

class TCursorRequestServer {
 public:
  TCursorRequestServer(TCursorRequestHost& host, TRemotePacket& request, TRemotePacket& reply)
      : FHost(host), FRequest(request), FReply(reply) {}

  // True for the codes Serve answers.
  static bool Serves(Word code);
  static std::vector<Word> Codes();
  // Answers the request; failures raise the engine's error.
  void Serve(Word code);
  // The table's flags, headers and descriptors, as a remote cursor loads its layout.
  static void WriteTableInformation(TCursorRequestHost& host, TRemotePacket& reply, TDataCursor& cursor);
  // The same items for a table as it is: `readOnly` is the first flag, the password goes when
  // given (clients from 41600).
  static void WriteTableLayout(TRemotePacket& p, TDataTable& t, bool readOnly, const String* password);

 private:
  TCursorRequestHost& FHost;
  TRemotePacket& FRequest;
  TRemotePacket& FReply;
};

// The rows of each handler file.
const std::vector<TCursorHandlerRow>& CursorRecordHandlers();
const std::vector<TCursorHandlerRow>& CursorBlockHandlers();
const std::vector<TCursorHandlerRow>& CursorTableHandlers();
const std::vector<TCursorHandlerRow>& CursorMaintenanceHandlers();
const std::vector<TCursorHandlerRow>& CursorBlobFilterHandlers();
