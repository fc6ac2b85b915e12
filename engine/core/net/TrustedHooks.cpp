// The hooks that run application code for a session: defined with the session because they
// mark it trusted for the call.
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"

namespace detail {
namespace {

// Flags the session as running application code for the hook's duration, unless it already was.
class TTrustedScope {
 public:
  explicit TTrustedScope(TDataSession* session) : FSession(session) {
    FWasTrusted = FSession == nullptr || FSession->Trusted;
    if (!FWasTrusted) FSession->SetInTrigger(true);
  }
  ~TTrustedScope() {
    if (!FWasTrusted) FSession->SetInTrigger(false);
  }
  TTrustedScope(const TTrustedScope&) = delete;
  TTrustedScope& operator=(const TTrustedScope&) = delete;

 private:
  TDataSession* FSession;
  bool FWasTrusted;
};

}  // namespace
}  // namespace detail

void TDataEngine::DoTrigger(Integer kind, TDataSession* session, Byte* oldRecord, Byte* newRecord, Integer recordNo,
                            TDataCursor* cursor, TDataDirectory* database) {
  if (!FHooks.OnTrigger) return;
  detail::TTrustedScope trusted(session);
  FHooks.OnTrigger(kind, session, oldRecord, newRecord, recordNo, cursor, database);
}

void TDataEngine::DoRecordError(Integer kind, TDataSession* session, Byte& action, const std::exception& error,
                                Byte* record, Integer recordNo, TDataCursor* cursor, TDataDirectory* database) {
  if (!FHooks.OnRecordError) return;
  detail::TTrustedScope trusted(session);
  FHooks.OnRecordError(kind, session, action, error, record, recordNo, cursor, database);
}

void TDataEngine::DoServerProcedure(TDataSession* session, const String& procedureName, const TParamBlock& params,
                                    TParamBlock& results) {
  results.Clear();
  if (!ServerEngine || !FHooks.OnServerProcedure) return;
  detail::TTrustedScope trusted(session);
  FHooks.OnServerProcedure(session, procedureName, params, results);
}
