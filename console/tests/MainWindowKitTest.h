#pragma once
// A fixture of the main window logged in to a kit of its own (each test may
// change the kit's users and data), with the connect command's whole road.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitServer.h"

namespace console_test {

class TMainWindowKitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The connect command (login and the checks after it); the window is made the first time.
  void Connect(const String& User = DefaultAdminUser);
  void Reconnect(const String& User = DefaultAdminUser);

  std::unique_ptr<TKitServer> Kit;
  TConsoleDriver Driver;
  TFormPrincipal* Form = nullptr;
  // Sessions a test opened; freed before the window.
  std::vector<TZDBSession*> Clients;
};

}  // namespace console_test
