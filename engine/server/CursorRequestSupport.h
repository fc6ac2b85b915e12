#pragma once
// The table information of a cursor as the data port sends it, for replies beside the cursor
// requests (a statement's live result).
#include "engine/cursor/DataCursor.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerThread.h"

namespace cursorrequests {

// The table's flags, headers and descriptors, as a remote cursor loads its layout.
void WriteTableInformation(TServerThread& thread, TDataCursor& cursor);

}  // namespace cursorrequests
