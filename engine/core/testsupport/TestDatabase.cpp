#include "engine/core/testsupport/TestDatabase.h"

namespace {

TDataDirectory* OpenTestDatabase(TDataSession& session, const String& path, Byte lockRetries, Word lockWaitMs) {
  session.SetLockRetryCount(lockRetries);
  session.SetLockWaitTime(lockWaitMs);
  return session.OpenDataDirectory("db", path, false, false, false);
}

}  // namespace

TDataEngine* ActiveEngine() {
  TDataEngine* e = Engine();
  if (!e->Active) e->Activate("zdb.lck");
  return e;
}

TTestDatabase::TTestDatabase(const String& path, Byte lockRetries, Word lockWaitMs) : Session(ActiveEngine()) {
  Dir = OpenTestDatabase(Session, path, lockRetries, lockWaitMs);
}

EngineFixture::EngineFixture() : Session(std::make_unique<TDataSession>(ActiveEngine())) {
  Dir = OpenTestDatabase(*Session, Folder.Path(), 2, 10);
}
