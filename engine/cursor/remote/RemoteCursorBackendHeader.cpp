// The remote implementation's header.
#include <algorithm>
#include <cstring>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/ByteIO.h"

// Asks the server for the stored header of a table and for its password, naming the table by the
// name in the cursor's options. The header comes first in the reply and the password text after
// it. A byte count other than the size of the header image is reported as ZDB_HEADERCORRUPT.
void TRemoteCursorBackend::ReadClosedDataHeader(TTableHeaderImage& header, String& password) {
  RemoteCall(REQUEST_GETDATAHEADER, false, [&] { PutTextItem(FState.Options.TableName); },
               [&](TRemotePacket& reply) {
                 if (reply.ReadValue(header.data(), header.size()) != Integer(header.size())) FState.Steps.Fail(ZDB_HEADERCORRUPT);
                 password = reply.ReadText();
               });
}
