#include "engine/server/ServerThread.h"

// Statement requests are not served yet.
void TServerThread::HandleStatementRequest(Word) { SendInvalidRequestReply(); }
