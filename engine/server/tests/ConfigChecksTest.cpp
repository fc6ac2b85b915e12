// The configuration's answers to the connection threads, its operations' refusals,
// database folders and the bookkeeping of scheduled events.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/text/PathRoutines.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/server/CountedUser.h"
#include "engine/server/ServerPaths.h"
#include "engine/server/tests/ConfigTestSupport.h"
#include "platform/rtl/DateTime.h"

using namespace configtest;

namespace {

// Runs one TConfiguration per test through its public calls and checks both the answers and the
// state left behind. SetUp names a file in the fixture's folder and loads it, and each test then
// adds the users, databases, procedures and events it needs. The user Admin is expected to exist
// after that load, since no test adds it. Names are matched without regard to letter case, and
// lists of user patterns are searched in sorted order, which several tests depend on. The tests on
// event times replace the clock, and the last test calls the configuration from several threads.
class ConfigChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name has to be set before the load, because the load takes its file from it.
    Config.SetFileName(Folder / "checks");
    Config.LoadFromFile();
  }
  // Replaces both address lists and keeps the other server values, which are read first and
  // written back unchanged. Nothing from an earlier case stays in the lists, so the cases can run
  // in any order.
  void SetAddresses(std::vector<std::string> allowed, std::vector<std::string> blocked) {
    TServerConfigValues v;
    TStringList a, b;
    Config.GetServerConfig(v, nullptr, nullptr);
    for (const auto& s : allowed) a.Add(s);
    for (const auto& s : blocked) b.Add(s);
    Config.SetServerConfig(v, &a, &b);
  }

  // Members are destroyed in reverse order, so Config goes first, while the log behind its sink
  // and the folder of its file still exist. Config also takes its sink from Log when it is
  // constructed, so Log has to stay above it.
  ConfigFolder Folder;
  RecordingLog Log;
  TConfiguration Config{Log.Sink()};
  // Set by AddDatabase and ModifyDatabase when the folder could not be created. It tells that
  // refusal from one caused by a duplicate or unknown name, which leaves it false.
  bool Failed = false;
};

TEST_F(ConfigChecksTest, AddressAllowedThenNotBlocked) {
  struct Case {
    std::vector<std::string> Allowed, Blocked;
    const char* Address;
    bool Expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"10.0.0.*"}, {"10.0.0.7"}, "10.0.0.7", false},
           {{"10.0.0.*"}, {"10.0.0.7"}, "10.0.0.71", true},
           {{"10.0.0.*"}, {}, "10.0.1.1", false},
           {{}, {}, "127.0.0.1", false},
           {{"*"}, {"192.168.*"}, "192.168.1.1", false},
           {{"*"}, {"192.168.*"}, "10.1.1.1", true},
           {{"10.?.0.1"}, {}, "10.1.0.1", false},  // no single-character wildcard
           {{"1.1.1.1", "2.*"}, {}, "2.3.4.5", true},
       }) {
    SetAddresses(c.Allowed, c.Blocked);
    EXPECT_EQ(Config.IsAddressAllowed(c.Address), c.Expected) << c.Address;
  }
}

TEST_F(ConfigChecksTest, RightsComeFromTheFirstMatchingEntryInSortedOrder) {
  ASSERT_TRUE(Config.AddUser("anna", "", "", false, 9));
  ASSERT_TRUE(Config.AddDatabase("Db", "", "", Failed));
  ASSERT_TRUE(Config.AddDatabaseUser("Db", "b*", 2));
  ASSERT_TRUE(Config.AddDatabaseUser("Db", "a*", 1));
  EXPECT_FALSE(Config.AddDatabaseUser("db", "A*", 4));  // same entry, letter case ignored
  // Rights come from one entry and are not added up. anna matches a* and gets 1, bob matches b*
  // and gets 2, carl matches neither and gets 0. Admin has no entry here and still gets every
  // right.
  for (const auto& [user, rights] : std::vector<std::pair<std::string, Cardinal>>{
           {"anna", 1}, {"bob", 2}, {"carl", 0}, {"Admin", AllDatabaseRights}}) {
    EXPECT_EQ(Config.GetDatabaseRights(user, "DB"), rights) << user;
  }
  EXPECT_EQ(Config.GetDatabaseRights("anna", "unknown"), 0u);
  // For Admin the answer does not depend on the database existing, while anna gets 0 for the same
  // unknown name.
  EXPECT_EQ(Config.GetDatabaseRights("Admin", "unknown"), AllDatabaseRights);

  ASSERT_TRUE(Config.AddDatabaseUser("Db", "*", 8));  // sorts first, so it wins for everyone
  EXPECT_EQ(Config.GetDatabaseRights("anna", "Db"), 8u);

  // Only right 0 opens the folder and lists the database.
  String directory;
  // The value works as a mask. At this point anna has 8, which is bit 3 alone, so right 0 is
  // missing and the folder is refused. The change to 1 below sets bit 0.
  EXPECT_FALSE(Config.GetDatabaseDirectory("anna", "Db", directory));
  ASSERT_TRUE(Config.ModifyDatabaseUser("Db", "*", 1));
  EXPECT_TRUE(Config.GetDatabaseDirectory("anna", "Db", directory));
  TStringList names;
  Config.GetDatabaseNames("anna", true, &names);
  EXPECT_EQ(names.GetCommaText(), "Db");
  ASSERT_TRUE(Config.DeleteDatabaseUser("Db", "*"));
  names.Clear();
  // With the star entry gone, bob falls back to b* with value 2, which lacks bit 0, so the
  // filtered list is empty. Passing false skips the filter and lists Db for him as well.
  Config.GetDatabaseNames("bob", true, &names);
  EXPECT_EQ(names.GetCount(), 0);
  Config.GetDatabaseNames("bob", false, &names);
  EXPECT_EQ(names.GetCount(), 1);
}

TEST_F(ConfigChecksTest, UserConnectionsAndLogins) {
  ASSERT_TRUE(Config.AddUser("two", "Pass", "", false, 2));
  ASSERT_TRUE(Config.AddUser("none", "x", "", false, 0));
  // The limit is 2, and both spellings count for the same user, so the third call is refused. One
  // removal frees exactly one place.
  EXPECT_TRUE(Config.AddUserConnection("two"));
  EXPECT_TRUE(Config.AddUserConnection("TWO"));
  EXPECT_FALSE(Config.AddUserConnection("two"));
  Config.RemoveUserConnection("two");
  EXPECT_TRUE(Config.AddUserConnection("two"));
  // A limit of 0 admits nobody; it does not mean unlimited.
  EXPECT_FALSE(Config.AddUserConnection("none"));
  EXPECT_FALSE(Config.AddUserConnection("ghost"));
  Config.RemoveUserConnection("none");  // never below zero
  // A count of -1 would be below the limit of 0 and let this call through, so the refusal shows
  // that the removal stopped at zero.
  EXPECT_FALSE(Config.AddUserConnection("none"));

  // Login names ignore letter case, but passwords must match exactly, including case and trailing
  // blanks.
  EXPECT_TRUE(Config.CheckLogin("Two", "Pass"));
  EXPECT_FALSE(Config.CheckLogin("two", "pass"));
  EXPECT_FALSE(Config.CheckLogin("two", "Pass "));
  // An unknown name with an empty password must fail, and not be taken for a user whose password
  // is empty.
  EXPECT_FALSE(Config.CheckLogin("ghost", ""));
  EXPECT_TRUE(Config.IsAdministrator("admin"));
  EXPECT_FALSE(Config.IsAdministrator("two"));
  ASSERT_TRUE(Config.SetUserPassword("two", "new"));
  EXPECT_TRUE(Config.CheckLogin("two", "new"));
  EXPECT_FALSE(Config.SetUserPassword("ghost", "new"));
}

TEST_F(ConfigChecksTest, ASecondLoginRefusedKeepsTheFirstUsersConnection) {
  ASSERT_TRUE(Config.AddUser("one", "x", "", false, 1));
  ASSERT_TRUE(Config.AddUser("full", "x", "", false, 1));
  ASSERT_TRUE(Config.AddUserConnection("full"));
  TCountedUser counted(Config);
  ASSERT_TRUE(counted.Count("one"));
  EXPECT_EQ(Config.GetUserConnectionCount("one"), 1);
  // The new user is counted before the old one is given up. full has its single place taken, so
  // the call fails and one keeps its count of 1. Releasing first would leave the connection
  // counted for nobody.
  EXPECT_FALSE(counted.Recount("full"));
  EXPECT_EQ(Config.GetUserConnectionCount("one"), 1);
  EXPECT_EQ(Config.GetUserConnectionCount("full"), 1);
  // A successful Recount moves the count: admin gains a connection and one drops from 1 to 0.
  ASSERT_TRUE(counted.Recount("admin"));
  EXPECT_EQ(Config.GetUserConnectionCount("one"), 0);
  // Release may be called again after the count has been given back; admin ends at 0.
  counted.Release();
  counted.Release();
  EXPECT_EQ(Config.GetUserConnectionCount("admin"), 0);
}

TEST_F(ConfigChecksTest, OperationsOnUnknownOrDuplicateNamesChangeNothing) {
  ASSERT_TRUE(Config.AddProcedure("P", ""));
  ASSERT_TRUE(Config.AddProcedureUser("P", "u*", 1));
  ASSERT_TRUE(Config.AddEvent("E", TConfigEventData{}));
  ASSERT_TRUE(Config.AddDatabase("x", "", "", Failed));
  // Changes reach the file without a separate save call, so these bytes already hold the four
  // records above. The comparison at the end shows that none of the refused calls altered the
  // file.
  const std::vector<Byte> before = ReadFileBytes(Config.GetFileName());
  String s1, s2;
  bool b = false;
  Word w = 0;
  Cardinal r = 0;
  TDateTime t = 0;
  TConfigEventData e;
  TStringList list;
  EXPECT_FALSE(Config.AddUser("ADMIN", "", "", false, 1));
  EXPECT_FALSE(Config.ModifyUser("ghost", "", "", false, 1));
  EXPECT_FALSE(Config.DeleteUser("ghost"));
  EXPECT_FALSE(Config.GetUser("ghost", s1, s2, b, w));
  EXPECT_FALSE(Config.AddDatabase("X", "", "", Failed));
  // The name X is already taken, so the refusal has nothing to do with a folder and the flag stays
  // false.
  EXPECT_FALSE(Failed);
  EXPECT_FALSE(Config.ModifyDatabase("ghost", "", "", Failed));
  EXPECT_FALSE(Config.DeleteDatabase("ghost"));
  EXPECT_FALSE(Config.GetDatabase("ghost", s1, s2));
  EXPECT_FALSE(Config.GetDatabaseUserNames("ghost", &list));
  EXPECT_FALSE(Config.AddDatabaseUser("ghost", "u", 1));
  EXPECT_FALSE(Config.ModifyDatabaseUser("x", "ghost", 1));
  EXPECT_FALSE(Config.DeleteDatabaseUser("x", "ghost"));
  EXPECT_FALSE(Config.GetDatabaseUser("x", "ghost", r));
  EXPECT_FALSE(Config.AddProcedure("p", ""));
  EXPECT_FALSE(Config.ModifyProcedure("ghost", ""));
  EXPECT_FALSE(Config.DeleteProcedure("ghost"));
  EXPECT_FALSE(Config.GetProcedure("ghost", s1));
  EXPECT_FALSE(Config.AddProcedureUser("P", "U*", 1));
  EXPECT_FALSE(Config.ModifyProcedureUser("P", "ghost", 1));
  EXPECT_FALSE(Config.DeleteProcedureUser("ghost", "u*"));
  EXPECT_FALSE(Config.GetProcedureUser("P", "u", r));  // exact names, not patterns
  EXPECT_FALSE(Config.AddEvent("e", TConfigEventData{}));
  EXPECT_FALSE(Config.ModifyEvent("ghost", TConfigEventData{}));
  EXPECT_FALSE(Config.DeleteEvent("ghost"));
  EXPECT_FALSE(Config.GetEvent("ghost", e, t, b));
  EXPECT_FALSE(Config.SetEventRunning("ghost", true));
  EXPECT_FALSE(Config.EventCompleted("ghost"));
  EXPECT_FALSE(Config.CanExecuteProcedure("ghost", "ghost"));
  TStringList databases;
  // The file alone would not show a change made only in memory, so the list of databases is
  // checked too.
  Config.GetDatabaseNames("Admin", false, &databases);
  EXPECT_EQ(databases.GetCommaText(), "x");
  EXPECT_EQ(ReadFileBytes(Config.GetFileName()), before);
}

TEST_F(ConfigChecksTest, ProcedureRights) {
  ASSERT_TRUE(Config.AddProcedure("Report", "r"));
  ASSERT_TRUE(Config.AddProcedureUser("Report", "sam", 1));
  // Here too the first match decides, and a value of 0 denies. The star sorts before letters, so
  // this entry hides sam's own entry with 1 until it is modified.
  ASSERT_TRUE(Config.AddProcedureUser("Report", "s*", 0));
  EXPECT_FALSE(Config.CanExecuteProcedure("sue", "Report"));
  EXPECT_FALSE(Config.CanExecuteProcedure("sam", "Report"));  // "s*" sorts before "sam"
  ASSERT_TRUE(Config.ModifyProcedureUser("Report", "s*", 1));
  EXPECT_TRUE(Config.CanExecuteProcedure("sue", "report"));
  EXPECT_TRUE(Config.CanExecuteProcedure("Admin", "Report"));
  TStringList names;
  Config.GetProcedureNames("tom", true, &names);
  EXPECT_EQ(names.GetCount(), 0);
  Config.GetProcedureNames("sue", true, &names);
  EXPECT_EQ(names.GetCommaText(), "Report");
}

TEST_F(ConfigChecksTest, DatabaseFolderIsCreatedOrTheAddIsRefused) {
  // None of the three levels exists yet, so AddDatabase has to create the parents as well as the
  // last folder.
  const std::string deep = Folder / "a" + OS_PATH_DELIMITER + "b" + OS_PATH_DELIMITER + "c";
  ASSERT_TRUE(Config.AddDatabase("Deep", "d", deep, Failed));
  EXPECT_FALSE(Failed);
  EXPECT_TRUE(OsDirectoryExists(deep));
  String description, directory;
  ASSERT_TRUE(Config.GetDatabaseDirectory("Admin", "deep", directory));
  EXPECT_EQ(directory, deep);

  // A plain file stands where a folder would be needed, so no folder can be created below it.
  WriteFileBytes(Folder / "blocker", {1});
  const std::vector<Byte> before = ReadFileBytes(Config.GetFileName());
  EXPECT_FALSE(Config.AddDatabase("Blocked", "", Folder / "blocker" + OS_PATH_DELIMITER + "sub", Failed));
  EXPECT_TRUE(Failed);
  EXPECT_FALSE(Config.GetDatabase("Blocked", description, directory));
  EXPECT_EQ(ReadFileBytes(Config.GetFileName()), before);

  // The folder is settled before the record changes. Had the description been written first, the
  // refused call would leave "changed" behind instead of "d".
  EXPECT_FALSE(Config.ModifyDatabase("Deep", "changed", Folder / "blocker" + OS_PATH_DELIMITER + "sub", Failed));
  EXPECT_TRUE(Failed);
  ASSERT_TRUE(Config.GetDatabase("Deep", description, directory));
  EXPECT_EQ(description, "d");

  // An empty folder is taken as it is.
  ASSERT_TRUE(Config.ModifyDatabase("Deep", "empty", "", Failed));
  ASSERT_TRUE(Config.GetDatabase("Deep", description, directory));
  EXPECT_EQ(directory, "");
}

TEST_F(ConfigChecksTest, RelativeFoldersExpandAgainstTheCurrentFolder) {
  // Relative paths are resolved against the folder the test process runs in, so the expected
  // values are built at run time.
  const String base = AppendPathDelimiter(GetCurrentDir());
  const String d = PathDelimiter();
  // Backslashes count as delimiters on every platform. In ./data/../x/ the dot goes, data and the
  // two dots cancel out, and the trailing delimiter is dropped, which leaves x under the current
  // folder.
  for (const auto& [given, expected] : std::vector<std::pair<String, String>>{
           {"data", base + "data"},
           {"data\\sales", base + "data" + d + "sales"},
           {"./data/../x/", base + "x"},
       }) {
    EXPECT_EQ(ExpandServerPath(given), expected) << given;
  }
#ifndef _WIN32
  // An absolute path gets no base in front, but its dot parts are still resolved.
  EXPECT_EQ(ExpandServerPath("/srv/../data/./x"), "/data/x");
#else
  EXPECT_EQ(ExpandServerPath("C:\\srv\\..\\data\\.\\x"), "C:\\data\\x");
#endif
}

TEST_F(ConfigChecksTest, EventRunStampsTheDueStartOfItsWindow) {
  TConfigEventData daily;
  daily.RunKind = ekDaily;
  daily.StartTime = EncodeTime(23, 0, 0, 0);
  daily.EndTime = EncodeTime(23, 59, 0, 0);
  ASSERT_TRUE(Config.AddEvent("Daily", daily));
  TConfigEventData hourly = daily;
  hourly.RunKind = ekHourly;
  ASSERT_TRUE(Config.AddEvent("Hourly", hourly));

  const TDateTime day = EncodeDate(2026, 5, 10);
  TDateTime now = day + EncodeTime(0, 30, 0, 0);
  // The lambda holds a reference, so each assignment to now in the loop moves the configuration's
  // clock without setting it again.
  Config.SetClock([&now] { return now; });

  struct Case {
    const char* Event;
    TDateTime Now;
    TDateTime Stamp;
  };
  // A daily run is stamped with the latest window start that has passed. At 00:30 on 10 May the
  // 23:00 start of that day is still ahead, so the stamp is 23:00 on 9 May; TDateTime counts in
  // days, hence day - 1. A run exactly at 23:00 belongs to that start. The hourly event gets the
  // time of the run itself, 23:17.
  for (const Case& c : std::vector<Case>{
           {"Daily", day + EncodeTime(0, 30, 0, 0), day - 1 + EncodeTime(23, 0, 0, 0)},  // past midnight
           {"Daily", day + EncodeTime(23, 30, 0, 0), day + EncodeTime(23, 0, 0, 0)},
           {"Daily", day + EncodeTime(23, 0, 0, 0), day + EncodeTime(23, 0, 0, 0)},
           {"Hourly", day + EncodeTime(23, 17, 0, 0), day + EncodeTime(23, 17, 0, 0)},
       }) {
    now = c.Now;
    ASSERT_TRUE(Config.SetEventRunning(c.Event, true));
    TConfigEventData data;
    TDateTime lastRun = 0;
    bool running = false;
    ASSERT_TRUE(Config.GetEvent(c.Event, data, lastRun, running));
    EXPECT_TRUE(running);
    ASSERT_TRUE(Config.EventCompleted(c.Event));
    ASSERT_TRUE(Config.SetEventRunning(c.Event, false));
    ASSERT_TRUE(Config.GetEvent(c.Event, data, lastRun, running));
    EXPECT_FALSE(running);
    // Times are fractions of a day, so 1e-9 allows a difference of less than a tenth of a
    // millisecond.
    EXPECT_NEAR(lastRun, c.Stamp, 1e-9) << c.Event;
  }

  // A change of the event keeps its last run.
  daily.Description = "changed";
  ASSERT_TRUE(Config.ModifyEvent("Daily", daily));
  TConfigEventData data;
  TDateTime lastRun = 0;
  bool running = true;
  ASSERT_TRUE(Config.GetEvent("daily", data, lastRun, running));
  EXPECT_EQ(data.Description, "changed");
  EXPECT_NEAR(lastRun, day + EncodeTime(23, 0, 0, 0), 1e-9);
}

TEST_F(ConfigChecksTest, ServerValuesAreCopiedBothWays) {
  TServerConfigValues v;
  v.DenyLogins = true;
  v.SessionTimeout = 1;
  v.TempDirectory = "t";
  TStringList allowed, blocked, outAllowed, outBlocked;
  allowed.Add("b");
  allowed.Add("a");
  // Left in the list to show that GetServerConfig replaces the contents and does not append to
  // them.
  outAllowed.Add("stale");
  Config.SetServerConfig(v, &allowed, &blocked);
  allowed.Clear();  // the configuration holds its own copy
  TServerConfigValues out;
  Config.GetServerConfig(out, &outAllowed, &outBlocked);
  EXPECT_TRUE(out.DenyLogins);
  EXPECT_EQ(out.SessionTimeout, 1);
  EXPECT_EQ(Config.GetSessionTimeout(), 1);
  EXPECT_EQ(out.TempDirectory, "t");
  EXPECT_EQ(outAllowed.GetCommaText(), "b,a");  // the order given, not sorted
  EXPECT_EQ(outBlocked.GetCount(), 0);
}

// Connection counts change under the lock: parallel logins never exceed the limit.
TEST_F(ConfigChecksTest, ParallelConnectionsRespectTheLimit) {
  // Four threads make 100 attempts each, so 400 attempts meet a limit of 300 and exactly 100 must
  // be refused. Without the lock, two threads could both read 299 and both be accepted.
  ASSERT_TRUE(Config.AddUser("busy", "", "", false, 300));
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (Config.AddUserConnection("busy")) ++accepted;
    });
  // The threads use accepted and Config by reference, so they must end before the count is read
  // and before those objects go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(accepted.load(), 300);
}

}  // namespace
