#include "engine/server/ServerThread.h"

// The data requests of a logged-in session; until they are served, each gets the invalid-request
// reply.
void TServerThread::DispatchDataRequest(Word) { SendInvalidRequestReply(); }
