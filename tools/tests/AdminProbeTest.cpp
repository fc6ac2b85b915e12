// The probe against the project's scripted server set up as an administration port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/testsupport/FakeRemoteServer.h"
#include "tools/AdminProbeCommand.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

TToolRun RunProbe(const std::vector<String>& args) {
  return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunAdminProbe(args, out, err); });
}

// The engine is declared before the server that is built on it. The handler counts session info
// requests in infos, which lets a test see how often the probe asked.
struct AdminProbeFixture : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  std::atomic<int> infos{0};

  AdminProbeFixture() {
    server.RequireEncryption = true;
    // A server that claims 2^31 - 1 sessions and lists the same one again and again.
    server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
      switch (request.GetCode()) {
        case REQUEST_GETUPTIME: c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(42); }); return;
        case REQUEST_GETMEMORYUSAGE: c.Reply(0, [](TRemotePacket& p) { p.WriteDouble(1024); }); return;
        case REQUEST_GETMAINADDRESS:
        case REQUEST_GETADMINADDRESS: c.Reply(0, [](TRemotePacket& p) { p.WriteText(""); }); return;
        case REQUEST_GETMAINPORT: c.Reply(0, [](TRemotePacket& p) { p.WriteInteger(12005); }); return;
        case REQUEST_GETADMINPORT: c.Reply(0, [](TRemotePacket& p) { p.WriteInteger(12006); }); return;
        case REQUEST_GETSESSIONS:
        case REQUEST_GETCONNECTEDSESSIONS: c.Reply(0, [](TRemotePacket& p) { p.WriteInteger(0x7FFFFFFF); }); return;
        case REQUEST_GETSESSIONINFO: {
          const Integer index = request.ReadInteger();
          ++infos;
          c.Reply(0, [index](TRemotePacket& p) {
            p.WriteBool(true);
            // Indexes 1 and 2 get the ids 1 and 2, and every later index gets 2 again, so the
            // third answer is the first repeat.
            p.WriteCardinal(index <= 2 ? Cardinal(index) : 2);
            p.WriteDouble(0);
            p.WriteDouble(0);
            p.WriteText("admin");
            p.WriteText("127.0.0.1");
            p.WriteBool(true);
            p.WriteText("");
          });
          return;
        }
        case REQUEST_GETCONFIG:
          c.Reply(0, [](TRemotePacket& p) {
            p.WriteBool(false);
            for (Word w : {100, 300, 30, 43200, 64}) p.WriteWord(w);
            p.WriteText("");
            p.WriteTexts({"*"});
            p.WriteTexts({});
          });
          return;
        case REQUEST_GETUSERNAMES: c.Reply(0, [](TRemotePacket& p) { p.WriteTexts({"admin"}); }); return;
        // Requests without a case above get the scripted server's own answers.
        default: server.Answer(c, request);
      }
    });
  }
};

TEST_F(AdminProbeFixture, EncryptsAndStopsAtARepeatedSession) {
  const String port = std::to_string(server.Port());
  const TToolRun r = RunProbe({"--compress", "6", "127.0.0.1", port, "admin", "secret"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("Up-time: 42 seconds"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("#1 user admin"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("#2 user admin"), std::string::npos) << r.Out;
  // Two sessions are listed, but it takes a third request to see the repeat. More would mean that
  // the probe followed the claimed count.
  EXPECT_EQ(infos, 3);
  // The connect request says the session encrypts.
  const std::vector<TFakeRequest> requests = server.Requests();
  // Stops the test here if nothing was recorded, since the next line reads the first request.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Items.at(1), ItemB1(1));
}

// The listing on its own: 65,536 round trips to the scripted server would take half a minute.
TEST(AdminProbeListing, StopsAtTheCapARepeatedIdOrAMissingSession) {
  // One scripted listing: IdAt gives the id for an index counted from 1. Asked is one more than
  // Listed when the last answer ends the listing without being printed, and equal to it when the
  // cap or the count ends it.
  struct Case {
    const char* Name;
    Integer Count;
    std::function<Cardinal(Integer)> IdAt;
    Integer Answered;  // indexes past this one are not reported
    int Asked;
    int Listed;
    Cardinal LastId;
  };
  const Integer forged = 0x7FFFFFFF;
  // In the second case the ids are 10, 20, 30 and 20: the fourth matches an earlier id that is not
  // its direct neighbour, so comparing only with the previous one would miss it. In the last case
  // index 3 is not reported, which gives three questions and two lines.
  const Case cases[] = {
      {"fresh ids for ever", forged, [](Integer i) { return Cardinal(i) + 1000; }, forged, MaxProbedSessions,
       MaxProbedSessions, MaxProbedSessions + 1000},
      {"a repeat after others", forged, [](Integer i) { return Cardinal(i == 4 ? 20 : i * 10); }, forged, 4, 3, 30},
      {"the count is honoured", 5, [](Integer i) { return Cardinal(i); }, forged, 5, 5, 5},
      {"a session not reported", forged, [](Integer i) { return Cardinal(i); }, 2, 3, 2, 2},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const TToolRun r = CaptureToolRun([&](std::FILE* out, std::FILE*) {
      return ListProbedSessions(
          c.Count,
          [&](Integer index, TProbedSession& s) {
            // The id and the user are filled in even when the answer is false, so a listing that
            // ignored the result would print a line too many.
            ++asked;
            s.Id = c.IdAt(index);
            s.User = "admin";
            // A listing without a cap fails here instead of running for ever.
            return index <= c.Answered && asked <= MaxProbedSessions + 1;
          },
          out);
    });
    EXPECT_EQ(asked, c.Asked) << c.Name;
    // ListProbedSessions returns how many sessions it listed, and the capture hands that on as the
    // exit code.
    EXPECT_EQ(r.Code, c.Listed) << c.Name;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), c.Listed) << c.Name;
    // Together with the line count this shows that the listing ended at the right session and not
    // just after the right number.
    EXPECT_NE(r.Out.find("  #" + std::to_string(c.LastId) + " user admin"), std::string::npos) << c.Name;
  }
}

// None of these cases uses the scripted server's port; each must fail on its arguments alone with
// exit code 2. Level 10 and a missing level give the same message.
TEST_F(AdminProbeFixture, UsageErrors) {
  struct Case {
    std::vector<String> Args;
    const char* Err;
  };
  const Case cases[] = {
      {{}, "Usage: zdb-admin-probe"},
      {{"host", "1", "user"}, "Usage: zdb-admin-probe"},
      {{"host", "port", "user", "password"}, "is not a port number"},
      {{"--compress", "10", "host", "1", "user", "password"}, "--compress takes a level"},
      {{"--compress"}, "--compress takes a level"},
  };
  for (const Case& c : cases) {
    const TToolRun r = RunProbe(c.Args);
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
}

}  // namespace
