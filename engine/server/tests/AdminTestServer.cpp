/*
 * Runs a live data server inside a test harness and passes each question of a test on to it:
 * ports, log, configuration, folders and session counts. The only state is the harness, which is
 * created with the object and goes with it.
 */
#include "AdminTestServer.h"

#include "DataServerTestSupport.h"

TAdminTestServer::TAdminTestServer() : FHarness(std::make_unique<dataservertest::TServerHarness>()) {}

// Defined here because unique_ptr needs the complete TServerHarness to delete it; the header only
// declares that type.
TAdminTestServer::~TAdminTestServer() = default;

uint16_t TAdminTestServer::AdminPort() const { return FHarness->Server->GetAdminBoundPort(); }

uint16_t TAdminTestServer::DataPort() const { return FHarness->Port(); }

std::vector<String> TAdminTestServer::LogMessages(Byte eventType) const {
  std::vector<String> messages;
  for (const dataservertest::TLogView& entry : FHarness->Log(eventType)) messages.push_back(entry.Message);
  return messages;
}

void TAdminTestServer::AddDatabase(const String& name, const String& directory) {
  bool failed = false;
  FHarness->Config().AddDatabase(name, "", directory, failed);
}

String TAdminTestServer::FolderPath(const String& name) const { return FHarness->Folder / name; }

Cardinal TAdminTestServer::DeadSessionTimerMs() const { return FHarness->Server->GetDeadSessionTimer().GetInterval(); }

bool TAdminTestServer::WaitCounts(Integer sessions, Integer connected) const {
  return FHarness->WaitCounts(sessions, connected);
}

Integer TAdminTestServer::AdminSessionCount() const { return FHarness->Server->GetAdminSessionCount(); }
