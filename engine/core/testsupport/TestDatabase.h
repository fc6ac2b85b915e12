#pragma once
// A database over a folder on disk for the engine tests: the process's engine, active, and a
// session of its own that gives up on a held lock quickly.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "platform/os/testsupport/TestFolder.h"

// The process's engine, activated on first use.
TDataEngine* ActiveEngine();

// The database "db" over path, open in a session of its own.
class TTestDatabase {
 public:
  explicit TTestDatabase(const String& path, Byte lockRetries = 2, Word lockWaitMs = 10);
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  TDataSession Session;
  TDataDirectory* Dir = nullptr;
};

// The same as a test fixture, over a private folder; the session can be ended early.
class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();

  TestFolder Folder;
  std::unique_ptr<TDataSession> Session;
  TDataDirectory* Dir = nullptr;
};
