// The configuration file: what a save writes, what a load reads, old versions, and
// bodies that lie about their sizes.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/text/PathRoutines.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/server/tests/ConfigTestSupport.h"
#include "platform/rtl/DateTime.h"

using namespace configtest;

namespace {

// Checks the stored form of a configuration from both sides. Fill builds one with every kind of
// record, and the tests read its file back through a second TConfiguration or item by item with a
// reader of their own. Other tests go the opposite way and write bodies by hand, as older versions
// or with damage, and then load them. SetUp only sets the file name, so a test can put its own
// file in place before anything is loaded.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Config.SetFileName(Folder / "server"); }
  // SetFileName is given the name without an extension; the configuration adds .scf itself.
  std::string FileName() { return Folder / "server.scf"; }

  // A configuration of the same file, loaded.
  std::unique_ptr<TConfiguration> Reload() {
    // The second configuration logs to OtherLog, so messages from this load are not mixed with
    // those of Config.
    auto other = std::make_unique<TConfiguration>(OtherLog.Sink());
    other->SetFileName(Folder / "server");
    other->LoadFromFile();
    return other;
  }

  // The server numbers all differ, so two fields swapped in the save or the load would show. A
  // failed ASSERT in here leaves only Fill, and the calling test goes on.
  void Fill(TConfiguration& c) {
    // Loading first brings in the default user Admin, which the tests later expect next to zoe.
    c.LoadFromFile();
    TStringList allowed, blocked;
    allowed.Add("10.0.0.*");
    allowed.Add("192.168.*");
    blocked.Add("10.0.0.7");
    TServerConfigValues v;
    v.DenyLogins = true;
    v.MaxConnections = 7;
    v.SessionTimeout = 61;
    v.DeadSessionInterval = 12;
    v.DeadSessionExpiry = 999;
    v.MaxDeadSessions = 3;
    v.TempDirectory = Folder / "tmp";
    c.SetServerConfig(v, &allowed, &blocked);
    ASSERT_TRUE(c.AddUser("zoe", "Pw", "reader", false, 2));
    ASSERT_TRUE(c.AddDatabase("Sales", "the sales", Folder / "sales", Failed));
    // The star entry is added second but sorts first, so the stored order differs from the order
    // of these calls.
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "z*", 5));
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "*", 1));
    ASSERT_TRUE(c.AddProcedure("Nightly", "clean up"));
    ASSERT_TRUE(c.AddProcedureUser("Nightly", "zoe", 1));
    Event.Description = "weekly run";
    Event.RunKind = ekWeekly;
    Event.StartDate = EncodeDate(2026, 1, 1);
    Event.EndDate = EncodeDate(2026, 12, 31);
    Event.StartTime = EncodeTime(2, 0, 0, 0);
    Event.EndTime = EncodeTime(3, 0, 0, 0);
    Event.Interval = 5;
    Event.Days = {true, true, false, false, false, false, true};
    // No month has a day 33. The value is expected back as given, so neither the save nor the load
    // may correct it.
    Event.DayOfMonth = 33;
    Event.Weekday = 2;
    Event.Months[0] = Event.Months[11] = true;
    ASSERT_TRUE(c.AddEvent("Backup", Event));
    // 02:30 lies inside the window from 02:00 to 03:00, so the completed run is stamped 02:00 on 4
    // March.
    c.SetClock([] { return EncodeDate(2026, 3, 4) + EncodeTime(2, 30, 0, 0); });
    // The event is never set back to not running, which lets the reload show that this flag is not
    // kept in the file.
    ASSERT_TRUE(c.SetEventRunning("Backup", true));
    ASSERT_TRUE(c.EventCompleted("Backup"));
  }

  ConfigFolder Folder;
  RecordingLog Log, OtherLog;
  TConfiguration Config{Log.Sink()};
  // Filled in by Fill and then used as the expected value for whatever is read back.
  TConfigEventData Event;
  bool Failed = false;
};

TEST_F(ConfigFileTest, EveryRecordKindSurvivesASaveAndALoad) {
  Fill(Config);
  auto loaded = Reload();
  // A good file loads without a log entry, and loading does not mark the configuration as changed.
  EXPECT_TRUE(OtherLog.Entries.empty());
  EXPECT_FALSE(loaded->GetChanged());

  TServerConfigValues v;
  TStringList allowed, blocked;
  loaded->GetServerConfig(v, &allowed, &blocked);
  EXPECT_TRUE(v.DenyLogins);
  EXPECT_EQ(std::make_tuple(v.MaxConnections, v.SessionTimeout, v.DeadSessionInterval, v.DeadSessionExpiry,
                            v.MaxDeadSessions),
            std::make_tuple(7, 61, 12, 999, 3));
  EXPECT_EQ(v.TempDirectory, Folder / "tmp");
  EXPECT_EQ(allowed.GetCommaText(), "10.0.0.*,192.168.*");
  EXPECT_EQ(blocked.GetCommaText(), "10.0.0.7");

  TStringList users;
  loaded->GetUserNames(&users);
  EXPECT_EQ(users.GetCommaText(), "Admin,zoe");
  String password, description;
  // Starts as true, the opposite of the expected answer, so a call that left it untouched would
  // fail the check. running below does the same.
  bool admin = true;
  Word maxConnections = 0;
  ASSERT_TRUE(loaded->GetUser("ZOE", password, description, admin, maxConnections));
  EXPECT_EQ(std::make_tuple(password, description, admin, maxConnections),
            std::make_tuple(String("Pw"), String("reader"), false, Word(2)));

  String directory;
  ASSERT_TRUE(loaded->GetDatabase("sales", description, directory));
  EXPECT_EQ(description, "the sales");
  EXPECT_EQ(directory, Folder / "sales");
  TStringList dbUsers;
  ASSERT_TRUE(loaded->GetDatabaseUserNames("Sales", &dbUsers));
  EXPECT_EQ(dbUsers.GetCommaText(), "*,z*");
  Cardinal rights = 0;
  ASSERT_TRUE(loaded->GetDatabaseUser("Sales", "z*", rights));
  EXPECT_EQ(rights, 5u);

  ASSERT_TRUE(loaded->GetProcedure("nightly", description));
  EXPECT_EQ(description, "clean up");
  ASSERT_TRUE(loaded->GetProcedureUser("Nightly", "zoe", rights));
  EXPECT_EQ(rights, 1u);

  TConfigEventData event;
  TDateTime lastRun = 0;
  bool running = true;
  ASSERT_TRUE(loaded->GetEvent("backup", event, lastRun, running));
  EXPECT_EQ(event, Event);
  EXPECT_FALSE(running);
  EXPECT_DOUBLE_EQ(lastRun, EncodeDate(2026, 3, 4) + EncodeTime(2, 0, 0, 0));
}

// The file read back with zlib and the cipher alone, item by item as the layout gives.
TEST_F(ConfigFileTest, FileIsVersionThenZlibLevel9ThenCipheredWholeBlocks) {
  Fill(Config);
  const std::vector<Byte> file = ReadFileBytes(FileName());
  const Decoded d = UnpackFile(file);
  EXPECT_EQ(d.Version, 42600);

  // Level 9 and whole blocks: re-packing the body gives the stored bytes, tail clear.
  std::vector<Byte> repacked = PackFile(42600, d.Body);
  EXPECT_EQ(repacked, file);
  // On entry size is the room in the buffer, and compress2 sets it to the length actually used,
  // hence the resize afterwards.
  uLongf size = compressBound(uLong(d.Body.size()));
  std::vector<Byte> plain(size);
  compress2(plain.data(), &size, d.Body.data(), uLong(d.Body.size()), 9);
  plain.resize(size);
  ASSERT_EQ(plain.size(), d.Packed.size());
  // The cipher works on blocks of 8 bytes and leaves the rest as it is. With 203 packed bytes, 200
  // would be ciphered and the last 3 stored in clear.
  const size_t whole = plain.size() / 8 * 8;
  EXPECT_TRUE(std::equal(plain.begin() + whole, plain.end(), d.Packed.begin() + whole));
  ASSERT_GE(whole, 8u);
  // The comparison of the tail would also hold if nothing were ciphered, so the first block has to
  // differ from the plain zlib output.
  EXPECT_NE(std::vector<Byte>(plain.begin(), plain.begin() + 8),
            std::vector<Byte>(d.Packed.begin(), d.Packed.begin() + 8));

  // Each read moves on through the body, so the checks must follow the stored order. Counts use
  // ASSERT because after a wrong count every later read would land on the wrong item.
  BodyReader b(d.Body);
  ASSERT_EQ(b.R.I32(), 2);
  EXPECT_EQ(b.Text(), "10.0.0.*");
  EXPECT_EQ(b.Text(), "192.168.*");
  ASSERT_EQ(b.R.I32(), 1);
  EXPECT_EQ(b.Text(), "10.0.0.7");
  EXPECT_EQ(b.R.U8(), 1);
  for (int value : {7, 61, 12, 999, 3}) EXPECT_EQ(b.R.U16(), value);
  EXPECT_EQ(b.Text(), Folder / "tmp");

  ASSERT_EQ(b.R.I32(), 2);  // users, sorted
  EXPECT_EQ(b.Text(), "Admin");
  EXPECT_EQ(b.Text(), "Server Administrator");
  EXPECT_EQ(b.Text(), "KRVetno");
  // The description is not compared, but it has to be read so that the next two reads land on the
  // administrator flag and the connection limit.
  b.Text();
  EXPECT_EQ(b.R.U8(), 1);
  EXPECT_EQ(b.R.U16(), 100);
  EXPECT_EQ(b.Text(), "zoe");
  // AddUser has no parameter for this text, so it is stored empty for zoe.
  EXPECT_EQ(b.Text(), "");
  EXPECT_EQ(b.Text(), "Pw");
  EXPECT_EQ(b.Text(), "reader");
  EXPECT_EQ(b.R.U8(), 0);
  EXPECT_EQ(b.R.U16(), 2);

  ASSERT_EQ(b.R.I32(), 1);  // databases
  EXPECT_EQ(b.Text(), "Sales");
  EXPECT_EQ(b.Text(), "the sales");
  EXPECT_EQ(b.Text(), Folder / "sales");
  ASSERT_EQ(b.R.I32(), 2);
  EXPECT_EQ(b.Text(), "*");
  EXPECT_EQ(b.R.U32(), 1u);
  EXPECT_EQ(b.Text(), "z*");
  EXPECT_EQ(b.R.U32(), 5u);

  ASSERT_EQ(b.R.I32(), 1);  // procedures
  EXPECT_EQ(b.Text(), "Nightly");
  EXPECT_EQ(b.Text(), "clean up");
  ASSERT_EQ(b.R.I32(), 1);
  EXPECT_EQ(b.Text(), "zoe");
  EXPECT_EQ(b.R.U32(), 1u);

  ASSERT_EQ(b.R.I32(), 1);  // events
  EXPECT_EQ(b.Text(), "Backup");
  EXPECT_EQ(b.Text(), "weekly run");
  EXPECT_EQ(b.R.U8(), ekWeekly);
  EXPECT_DOUBLE_EQ(b.R.F64(), Event.StartDate);
  EXPECT_DOUBLE_EQ(b.R.F64(), Event.EndDate);
  EXPECT_DOUBLE_EQ(b.R.F64(), Event.StartTime);
  EXPECT_DOUBLE_EQ(b.R.F64(), Event.EndTime);
  Byte interval[4];
  b.R.Bytes(interval, 4);
  // The interval of 5 is not stored as a 32-bit number, which would be 05 00 00 00 in
  // little-endian order. All four bytes are compared so that a change in the last two is noticed.
  EXPECT_EQ(std::vector<Byte>(interval, interval + 4), (std::vector<Byte>{0x05, 0x00, 0x01, 0x01}));
  Byte days[7];
  b.R.Bytes(days, 7);
  EXPECT_EQ(std::vector<Byte>(days, days + 7), (std::vector<Byte>{1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(b.R.U8(), 33);
  EXPECT_EQ(b.R.U8(), 2);
  Byte months[12];
  b.R.Bytes(months, 12);
  EXPECT_EQ(months[0] + months[11], 2);
  EXPECT_DOUBLE_EQ(b.R.F64(), EncodeDate(2026, 3, 4) + EncodeTime(2, 0, 0, 0));
  // Nothing follows the last run, so the body holds no running flag.
  EXPECT_TRUE(b.R.AtEnd());
}

// Files of earlier versions, made by hand: each version drops items of the current one.
struct OldVersionCase {
  int64_t Version;
  // The flags decide both what the test writes into the body and what it expects after the load.
  bool Procedures;
  bool UserMax;
  bool DatabaseDescription;
  bool ProcedureDescription;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ConfigFileTest.
class OldVersionTest : public ConfigFileTest, public ::testing::WithParamInterface<OldVersionCase> {};

TEST_P(OldVersionTest, Loads) {
  const OldVersionCase c = GetParam();
  BodyWriter w;
  w.ServerValues("10.*");
  w.Count(1).Text("ann").Text("Ann A").Text("pw").Text("d").U8(0);
  if (c.UserMax) w.U16(7);
  w.Count(1).Text("Stock");
  if (c.DatabaseDescription) w.Text("goods");
  w.Text("stock").Count(1).Text("a*").U32(3);
  // Without procedures the section is missing altogether, not written with a count of 0. A loader
  // that still expected it would take the event count for the procedure count and then run out of
  // body.
  if (c.Procedures) {
    w.Count(1).Text("Proc");
    if (c.ProcedureDescription) w.Text("pd");
    w.Count(1).Text("ann").U32(1);
  }
  w.Count(0);  // events
  WriteFileBytes(FileName(), PackFile(c.Version, w.Take()));

  Config.LoadFromFile();
  EXPECT_TRUE(Log.Entries.empty());
  String password, description, directory;
  bool admin = true;
  Word maxConnections = 0;
  ASSERT_TRUE(Config.GetUser("ann", password, description, admin, maxConnections));
  // A user from a file without the limit gets 100.
  EXPECT_EQ(maxConnections, c.UserMax ? 7 : 100);
  ASSERT_TRUE(Config.GetDatabase("Stock", description, directory));
  EXPECT_EQ(description, c.DatabaseDescription ? "goods" : "");
  // There is no user anna in the file; the lookup only matches the name against the pattern a*.
  EXPECT_EQ(Config.GetDatabaseRights("anna", "Stock"), 3u);
  TStringList procedures;
  Config.GetProcedureNames("ann", false, &procedures);
  EXPECT_EQ(procedures.GetCount(), c.Procedures ? 1 : 0);
  EXPECT_EQ(Config.CanExecuteProcedure("ann", "Proc"), c.Procedures);
  EXPECT_TRUE(Config.IsAddressAllowed("10.1.2.3"));
  EXPECT_FALSE(Config.IsAddressAllowed("11.1.2.3"));
}

// The versions stand on both sides of each change: 40400 and 40500 for procedures, 40800 and 40900
// for the connection limit, 42100 and 42200 for database descriptions, 42200 and 42300 for
// procedure descriptions. A wrong bound in the loader fails at one of these pairs.
INSTANTIATE_TEST_SUITE_P(Versions, OldVersionTest,
                         ::testing::Values(OldVersionCase{40400, false, false, false, false},
                                           OldVersionCase{40500, true, false, false, false},
                                           OldVersionCase{40800, true, false, false, false},
                                           OldVersionCase{40900, true, true, false, false},
                                           OldVersionCase{42100, true, true, false, false},
                                           OldVersionCase{42200, true, true, true, false},
                                           OldVersionCase{42300, true, true, true, true}),
                         [](const auto& info) { return std::to_string(info.param.Version); });

TEST_F(ConfigFileTest, OldPlainLayoutWithScrambledTextsLoads) {
  // ScrambleBuffer works in place, so a copy is scrambled. Each text starts again from the same
  // two seeds, and its length is written unscrambled.
  auto text = [](const std::string& s) {
    std::string scrambled = s;
    ScrambleBuffer(scrambled.data(), Word(scrambled.size()), ConfigLegacySeedLow, ConfigLegacySeedHigh);
    return scrambled;
  };
  BodyWriter w;
  // The version is followed directly by the items, with neither compression nor a cipher over the
  // whole, so PackFile is not used.
  w.W.I64(30000);
  w.Count(1).Text(text("*")).Count(1).Text(text("1.2.3.4"));
  w.U8(1).U16(5).U16(60).U16(30).U16(0).U16(8).Text(text("tmp"));
  w.Count(1).Text(text("old")).Text(text("Old User")).Text(text("secret")).Text(text("")).U8(1);
  // This layout has no database description, keeps rights in one byte instead of four, and ends
  // after the databases, without procedures or events.
  w.Count(1).Text(text("Legacy")).Text(text("legacy\\dir")).Count(1).Text(text("*")).U8(9);
  WriteFileBytes(FileName(), w.Take());

  Config.LoadFromFile();
  EXPECT_TRUE(Log.Entries.empty());
  EXPECT_TRUE(Config.CheckLogin("OLD", "secret"));
  EXPECT_TRUE(Config.IsAdministrator("old"));
  EXPECT_FALSE(Config.IsAddressAllowed("1.2.3.4"));
  EXPECT_TRUE(Config.GetDenyLogins());
  EXPECT_EQ(Config.GetMaxConnections(), 5);
  String description, directory;
  ASSERT_TRUE(Config.GetDatabase("legacy", description, directory));
  // The stored backslash becomes the platform's delimiter, and the folder stays relative.
  EXPECT_EQ(directory, NormalizePathDelimiters("legacy\\dir"));
  Cardinal rights = 0;
  ASSERT_TRUE(Config.GetDatabaseUser("Legacy", "*", rights));
  EXPECT_EQ(rights, 9u);
  EXPECT_EQ(Config.GetTempDirectory(), "tmp");
}

// A body whose sizes lie: every prefix, a text over 255, counts beyond the body.
TEST_F(ConfigFileTest, BodiesThatLieAboutTheirSizesAreCorrupt) {
  Fill(Config);
  const std::vector<Byte> body = UnpackFile(ReadFileBytes(FileName())).Body;
  // The complete body decodes, so each failure in the loop below comes from the cut alone.
  EXPECT_NO_THROW(DecodeConfigBody(body, 42600));
  for (size_t n = 0; n < body.size(); ++n)
    EXPECT_THROW(DecodeConfigBody(std::span<const Byte>(body.data(), n), 42600), EConfigFileCorrupt) << n;

  struct Lie {
    const char* What;
    std::vector<Byte> Body;
  };
  // All 256 bytes are present, so only the limit of 255 can refuse this text, not a lack of data.
  BodyWriter longText;
  longText.Count(1).U32(256);
  longText.W.Zeros(256);
  BodyWriter hugeCount;
  hugeCount.Count(0x7FFFFFFF).Text("*");
  BodyWriter hugeUsers;
  hugeUsers.ServerValues().Count(1000000).Text("a");
  // As a signed number this length is -16, which would pass a plain check against the upper limit
  // of 255.
  BodyWriter negativeLength;
  negativeLength.Count(1).U32(0xFFFFFFF0u);
  for (Lie& lie : std::vector<Lie>{{"text of 256", longText.Take()},
                                   {"address count", hugeCount.Take()},
                                   {"user count", hugeUsers.Take()},
                                   {"negative length", negativeLength.Take()}}) {
    EXPECT_THROW(DecodeConfigBody(lie.Body, 42600), EConfigFileCorrupt) << lie.What;
    // The bad body is packed properly, so the load gets through the cipher and zlib and fails only
    // when it decodes the items.
    WriteFileBytes(FileName(), PackFile(42600, lie.Body));
    // Removed so that nothing saved by Fill is left to load. The result must then be the defaults,
    // with Admin as the only user and no zoe.
    OsDeleteFile(Folder / "server.scb");
    auto loaded = Reload();
    TStringList users;
    loaded->GetUserNames(&users);
    EXPECT_EQ(users.GetCommaText(), "Admin") << lie.What;
  }
}

// Random damage to a real file never crashes a load; it gives a configuration or the defaults.
TEST_F(ConfigFileTest, RandomDamageNeverCrashesALoad) {
  Fill(Config);
  const std::vector<Byte> good = ReadFileBytes(FileName());
  const std::vector<Byte> body = UnpackFile(good).Body;
  // The fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 random(4711);
  for (int round = 0; round < 400; ++round) {
    std::vector<Byte> damaged = body;
    const int flips = 1 + int(random() % 4);
    for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = Byte(random());
    // Both outcomes are accepted, since a changed byte may still make a valid body. Any other
    // exception leaves the loop and fails the test.
    try {
      DecodeConfigBody(damaged, 42600);
    } catch (const EConfigFileCorrupt&) {
    }
  }
  for (int round = 0; round < 40; ++round) {
    std::vector<Byte> damaged = good;
    // The first 8 bytes hold the version and stay intact, so the load always takes the current
    // layout. The value for the XOR runs from 1 to 255 and is never 0, so the byte really changes.
    damaged[8 + random() % (damaged.size() - 8)] ^= Byte(1 + random() % 255);
    WriteFileBytes(FileName(), damaged);
    auto loaded = Reload();
    TStringList users;
    loaded->GetUserNames(&users);
    EXPECT_GE(users.GetCount(), 1);
  }
}

}  // namespace
