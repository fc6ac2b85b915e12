/*
 * Covers the callbacks an application can install on the engine. Each test sets handlers on an
 * engine of its own, calls the engine method that consults them, and checks what happens around
 * the call: the result without a handler, the state prepared before it and restored after it, and
 * the fate of an exception it throws. That last point differs by hook: compression failures become
 * engine errors, text filter failures are swallowed, and a record error handler's exception
 * reaches the caller.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/text/LocaleStringList.h"
#include "engine/core/net/Session.h"

namespace {

TEST(EngineHooks, CipherFallbackIsChosenAtEachCall) {
  TDataEngine engine;
  const Byte key[4] = {1, 2, 3, 4};
  TCryptoContext builtIn = engine.InitCrypto(key, 4);
  EXPECT_GT(builtIn.size(), 8u);
  int hookCalls = 0;
  // The hook replaces the whole context with the single byte 0x5A. The encrypt hook XORs that into
  // a zeroed block, so 0x5A in block[0] proves that both hooks worked on the same context.
  engine.SetOnCryptoInit([&](const Byte*, Integer, TCryptoContext& c) { ++hookCalls, c.assign(1, 0x5A); });
  engine.SetOnEncryptBlock([&](TCryptoContext& c, Byte* b) { ++hookCalls, b[0] ^= c[0]; });
  TCryptoContext hooked = engine.InitCrypto(key, 4);
  EXPECT_EQ(hooked, TCryptoContext{0x5A});
  Byte block[8] = {};
  engine.EncryptBlock(hooked, block);
  EXPECT_EQ(block[0], 0x5A);
  EXPECT_EQ(hookCalls, 2);
  engine.SetOnCryptoInit(nullptr);
  engine.SetOnEncryptBlock(nullptr);
  // Clearing the hooks brings the built-in cipher back at the next call, and the same key gives
  // the same context as before.
  EXPECT_EQ(engine.InitCrypto(key, 4), builtIn);
}

TEST(EngineHooks, CompressionHookFailuresAreEngineErrors) {
  TDataEngine engine;
  const char text[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  // Compressed before any hook is set, so the decompression failure further down can't be blamed
  // on the data.
  const std::vector<Byte> zlib = engine.CompressBuffer(text, sizeof text, 6);
  // The engine returns what the hook produced as it is, even though these bytes have nothing to do
  // with the input.
  engine.SetOnCompress([](const Byte*, Integer, std::vector<Byte>& out, Integer) { out = {1, 2, 3}; });
  EXPECT_EQ(engine.CompressBuffer(text, sizeof text, 6), (std::vector<Byte>{1, 2, 3}));
  engine.SetOnCompress([](const Byte*, Integer, std::vector<Byte>&, Integer) { throw Exception("no"); });
  try {
    engine.CompressBuffer(text, sizeof text, 6);
    FAIL();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_COMPRESS);
  }
  engine.SetOnDecompress([](const Byte*, Integer, std::vector<Byte>&) { throw Exception("no"); });
  try {
    engine.DecompressBuffer(zlib.data(), Integer(zlib.size()));
    FAIL();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_UNCOMPRESS);
  }
  engine.SetOnCompress(nullptr);
  engine.SetOnDecompress(nullptr);
  EXPECT_EQ(engine.CompressBuffer(text, sizeof text, 6), zlib);
  EXPECT_EQ(engine.DecompressBuffer(zlib.data(), Integer(zlib.size())).size(), sizeof text);
}

TEST(EngineHooks, TextIndexFilter) {
  TDataEngine engine;
  const char text[] = "Hello";
  Integer length = -1;
  String filtered;
  // This compares addresses, not characters: without a hook the caller gets its own buffer back
  // and only length is filled in.
  EXPECT_EQ(engine.DoTextIndexFilter("T", "F", text, 5, length, filtered), text);
  EXPECT_EQ(length, 5);

  String seenTable;
  engine.SetOnTextIndexFilter([&](const String& t, const String&, String& s) {
    seenTable = t;
    s += " world";
  });
  const char* out = engine.DoTextIndexFilter("T", "F", text, 5, length, filtered);
  EXPECT_EQ(String(out, size_t(length)), "Hello world");
  EXPECT_EQ(seenTable, "T");

  engine.SetOnTextIndexFilter([](const String&, const String&, String&) { throw Exception("bad"); });
  // The exception is swallowed and the original buffer returned. Length must go back to 5 as well,
  // since the previous call left it at 11.
  EXPECT_EQ(engine.DoTextIndexFilter("T", "F", text, 5, length, filtered), text);
  EXPECT_EQ(length, 5);
}

TEST(EngineHooks, TokenFilterDecidesAndARaisingOneLetsTheWordIn) {
  TDataEngine engine;
  EXPECT_TRUE(engine.DoTextIndexTokenFilter("T", "F", "word"));
  // The include flag arrives as true, so a hook only has to act in order to reject a word. When it
  // throws for "boom", the word stays in.
  engine.SetOnTextIndexTokenFilter([](const String&, const String&, bool& include, const String& w) {
    if (w == "skip") include = false;
    if (w == "boom") throw Exception("bad");
  });
  EXPECT_FALSE(engine.DoTextIndexTokenFilter("T", "F", "skip"));
  EXPECT_TRUE(engine.DoTextIndexTokenFilter("T", "F", "boom"));

  // The engine's word splitter asks the same hook.
  TStringList stop;
  TTextCharSet spaces, includes;
  engine.GetTextIndexDefaults(&stop, spaces, includes);
  EXPECT_EQ(stop.Count(), 22);
  TLocaleStringList words;
  const String text = "keep skip boom";
  engine.SplitTextIndexWords("T", "F", false, false, includes, spaces, &words, Integer(text.size()), text.data());
  // "skip" is rejected by the hook and "boom" kept in spite of the exception, which leaves "keep"
  // and "boom".
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words.IndexOf("skip"), -1);
}

TEST(EngineHooks, TriggerRestoresTheTrustedFlag) {
  TDataEngine engine;
  TDataSession session(&engine);
  bool seen = false;
  engine.DoTrigger(0, &session, nullptr, nullptr, -1, nullptr, nullptr);  // empty slot: nothing
  engine.SetTriggerHandler([&](Integer, TDataSession* s, Byte*, Byte*, Integer, TDataCursor*, TDataDirectory*) {
    seen = s->Trusted;
  });
  // Both starting values are tried because the flag must return to what it was, not simply to
  // false, when a trigger runs inside another.
  for (bool before : {false, true}) {
    session.SetInTrigger(before);
    seen = false;
    engine.DoTrigger(2, &session, nullptr, nullptr, 7, nullptr, nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(session.Trusted, before);
  }
  // Also when the hook raises; the exception reaches the caller.
  session.SetInTrigger(false);
  engine.SetRecordErrorHandler([](Integer, TDataSession*, Byte& action, const std::exception&, Byte*, Integer,
                                  TDataCursor*, TDataDirectory*) {
    // Set before the throw to show that the caller still receives the action chosen by a handler
    // that then fails.
    action = 2;
    throw Exception("hook failed");
  });
  Byte action = 0;
  EXPECT_THROW(engine.DoRecordError(1, &session, action, Exception("x"), nullptr, 3, nullptr, nullptr), Exception);
  EXPECT_EQ(action, 2);
  EXPECT_FALSE(session.Trusted);
}

TEST(EngineHooks, ServerHooksRunOnlyOnAServerEngine) {
  TDataEngine engine;
  TObject user;
  int calls = 0;
  engine.SetOnServerLogCount([&](Integer& n) { ++calls, n = 12; });
  engine.SetOnServerConnect([&](bool, const String&, TObject*& data) { ++calls, data = &user; });
  engine.SetOnServerStart([&] { ++calls; });
  engine.SetOnServerLogRecord([&](Integer n, TServerLogRecord& r) {
    ++calls;
    EXPECT_EQ(r[0], 0);  // cleared before the call
    r[0] = Byte(n);
  });
  // Only the address is kept, for comparison. It is never dereferenced, as the copy it points to
  // need not outlive the call.
  const TServerLogRecord* passed = nullptr;
  engine.SetOnServerLogEvent([&](const TServerLogRecord& r) { ++calls, passed = &r; });
  bool completed = false;
  engine.SetOnServerScheduledEvent([&](const String&, bool& done) { ++calls, done = true; });

  TServerLogRecord record{};
  // Filled with 0xFF so that clearing is visible: the record must stay untouched while the engine
  // is not a server, and byte 5, which the hook never writes, must be 0 afterwards.
  record.fill(0xFF);
  // The hooks are already installed, yet none may run before SetServerEngine(true). The calls
  // return neutral values and leave their arguments alone.
  EXPECT_EQ(engine.DoServerLogCount(), 0);
  EXPECT_EQ(engine.DoServerConnect(true, "10.0.0.1"), nullptr);
  engine.DoServerStart();
  engine.DoServerLogRecord(3, record);
  engine.DoServerScheduledEvent("nightly", completed);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(record[0], 0xFF);
  EXPECT_FALSE(completed);

  engine.SetServerEngine(true);
  EXPECT_EQ(engine.DoServerLogCount(), 12);
  EXPECT_EQ(engine.DoServerConnect(true, "10.0.0.1"), &user);
  engine.DoServerStart();
  engine.DoServerLogRecord(3, record);
  EXPECT_EQ(record[0], 3);
  EXPECT_EQ(record[5], 0);
  TServerLogRecord mine{};
  mine[1] = 9;
  engine.DoServerLogEvent(mine);
  ASSERT_NE(passed, nullptr);
  EXPECT_NE(passed, &mine);  // the hook saw a copy
  engine.DoServerScheduledEvent("nightly", completed);
  EXPECT_TRUE(completed);
  // One call for each of the six hooks, all made after the engine became a server.
  EXPECT_EQ(calls, 6);
}

TEST(EngineHooks, ServerProcedureClearsResultsAndTrustsTheSession) {
  TDataEngine engine;
  engine.SetServerEngine(true);
  TDataSession session(&engine);
  TParamBlock params, results;
  // Old content is put in so that the first run, which has no hook, shows that the results are
  // cleared anyway.
  results.Record = {1, 2, 3};
  RunServerProcedure(&session, "p", params, results);
  EXPECT_TRUE(results.Record.empty());
  bool trusted = false;
  engine.SetOnServerProcedure([&](TDataSession* s, const String& name, const TParamBlock&, TParamBlock& out) {
    trusted = s->Trusted;
    // The length of the name is returned as data, so "proc" must come back as the single byte 4.
    out.Record = {Byte(name.size())};
  });
  RunServerProcedure(&session, "proc", params, results);
  EXPECT_TRUE(trusted);
  // The session is trusted only while the hook runs and must not keep that right afterwards.
  EXPECT_FALSE(session.Trusted);
  EXPECT_EQ(results.Record, std::vector<Byte>{4});
}

TEST(EngineHooks, CustomFunctionClearsTheResultAndPassesValuesOn) {
  TDataEngine engine;
  // Starts with a value so that the call without a hook can be seen to reset the result to none.
  std::optional<std::vector<Byte>> result = std::vector<Byte>{9};
  Integer size = 0;
  engine.DoCustomFunction("F", 0, nullptr, CustomFunctionParamHighIndex, nullptr, 6, size, result);
  EXPECT_FALSE(result);
  // The constant is the highest index, not a count, so the array needs one element more: 1024 for
  // a high index of 1023.
  const Byte* descs[CustomFunctionParamHighIndex + 1] = {};
  const Byte data[] = {1, 42, 0, 0, 0};
  engine.SetOnCustomFunction([&](const String& name, Integer count, const Byte* const* d, Integer high,
                                 const Byte* block, Byte type, Integer& outSize,
                                 std::optional<std::vector<Byte>>& out) {
    EXPECT_EQ(name, "TWICE");
    EXPECT_EQ(count, 1);
    // Compares pointers, so the hook must receive the caller's own descriptor array and not a
    // copy.
    EXPECT_EQ(d, descs);
    EXPECT_EQ(high, 1023);
    EXPECT_EQ(type, 6);
    // Byte 1 of the data block is 42, which gives the 84 expected below.
    out = std::vector<Byte>{Byte(block[1] * 2), 0, 0, 0};
    outSize = 4;
  });
  engine.DoCustomFunction("TWICE", 1, descs, CustomFunctionParamHighIndex, data, 6, size, result);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)[0], 84);
  EXPECT_EQ(size, 4);
}

}  // namespace
