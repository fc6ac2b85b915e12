#pragma once
// Shared set-up of the component tests: the process has one engine component, so every test
// leaves it stopped, with its defaults and with only the default session registered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBSession.h"
#include "platform/rtl/DBErrors.h"
#include "engine/core/testsupport/EngineErrorCode.h"

struct ComponentsTest : ::testing::Test {
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    TZDBEngine* engine = GetEngine();
    engine->SetActive(false);
    engine->OnStartup = nullptr;
    engine->OnShutdown = nullptr;
    engine->SetEngineDefaults();
  }
};

// The message of the database error that f raises; "" when it raises none.
inline String DatabaseErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return String();
}

// A remote session component set up for the scripted server (not yet open).
inline std::unique_ptr<TZDBSession> RemoteSessionFor(TFakeRemoteServer& server, const String& name) {
  auto session = std::make_unique<TZDBSession>(nullptr);
  session->SetSessionName(name);
  session->SetSessionType(stRemote);
  session->SetRemoteAddress("127.0.0.1");
  session->SetRemotePort(server.Port());
  session->SetRemoteUser("admin");
  session->SetRemotePassword("secret");
  return session;
}
