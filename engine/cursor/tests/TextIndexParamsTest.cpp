// Text-index parameters on real index files: defaults, the page chain with its
// no-straddle rule, rewriting a chain, damaged chains, and the wire form.
#include "engine/cursor/TextIndexParams.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/testsupport/IndexFileFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "engine/core/testsupport/EngineErrorCode.h"

namespace {

// Writes stop words and two character sets into a real index file, drops the cache and reads them
// back, so what is compared has been through the disk format. The stored form is a word count, the
// words each behind a 4-byte length, then the two sets, spread over a chain of linked pages. Tests
// damage single pages of that chain to see what the reader refuses and which pages the writer
// reuses. The last tests cover loading on demand and the packet form, which need no index file.
std::vector<String> Words(const TStrings& list) {
  std::vector<String> words;
  for (Integer i = 0; i < list.GetCount(); ++i) words.push_back(list.Get(i));
  return words;
}

// Stops at the terminating zero, so byte 0 cannot be put in this way and an empty string gives an
// empty set. The cast to Byte keeps characters above 127 from turning negative.
TTextCharSet CharSet(const char* chars) {
  TTextCharSet set;
  for (const char* c = chars; *c != '\0'; ++c) set.Include(Byte(*c));
  return set;
}

// Uses 1024-byte pages so that about a hundred short words already need a second page. Write and
// Patch both end in Reload, so a later Read or Chain sees what is in the file and not a page left
// in memory.
class TTextParamsFixture {
 public:
  TTextParamsFixture() : Files(1024) {}

  Integer Usable() { return Files.Index.GetBufferDataSize(); }

  // Goes through Set and WritePages as a caller would, and reuses whatever chain the file already
  // has. A second Write in the same test is therefore a rewrite, not a fresh start.
  void Write(const std::vector<String>& words, const TTextCharSet& space = CharSet(" ,"),
             const TTextCharSet& include = CharSet("-")) {
    TStringList list;
    for (const String& w : words) list.Add(w);
    TTextIndexParams params;
    params.Set(&list, space, include);
    params.WritePages(Files.Index, nullptr);
    Reload();
  }

  // Writes every page and drops the cache, so reads decode the disk bytes.
  void Reload() {
    // The flush has to come before the buffers are freed, or changes held only in the cache would
    // be lost. The header goes out too.
    Files.Index.FlushBuffers(false);
    Files.Index.WriteHeader(false);
    Files.Index.FreeAllBuffers();
  }

  void Read(TTextIndexParams& params) { params.ReadPages(Files.Index, 0, nullptr); }

  // Changes a page through the cache, as a damaged file would present it.
  void Patch(Integer number, const std::function<void(TPage&)>& change) {
    // The callback may also just look at the page; some tests use it to check a value. The ASSERT
    // leaves only this function, so the calling test goes on after a failed fetch.
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(Files.Index.GetBuffer(nullptr, TextIndexSlot, number, false, BufferDirectionNone, buffer));
    change(static_cast<TPage&>(*buffer));
    // Marks the page as changed so that the flush in Reload writes it; without this the damage
    // would vanish with the cache.
    buffer->SetModified(true);
    Files.Index.ReleaseBuffer(buffer);
    Reload();
  }

  // The page numbers of the chain, in order.
  std::vector<Integer> Chain() {
    std::vector<Integer> pages;
    // A link of 0 ends the chain. The limit of 100 pages ends the walk even if the links run in a
    // circle.
    for (Integer n = Files.Index.GetTextParamPage(TextIndexSlot); n != 0 && pages.size() < 100;) {
      pages.push_back(n);
      TBuffer* buffer = nullptr;
      EXPECT_TRUE(Files.Index.GetBuffer(nullptr, TextIndexSlot, n, false, BufferDirectionNone, buffer));
      n = static_cast<TPage*>(buffer)->GetNextPage();
      Files.Index.ReleaseBuffer(buffer);
    }
    return pages;
  }

  TIndexFileFixture Files;
};

// Writes the index i in base 26, lowest digit first, over a word of all 'a'. For length 12, i = 27
// gives "bb" and ten 'a', and i = 26 gives "ab" and ten 'a'. The words differ as long as count is
// at most 26 to the power of length, but they do not come in sorted order.
std::vector<String> ManyWords(Integer count, Integer length) {
  std::vector<String> words;
  for (Integer i = 0; i < count; ++i) {
    String w(size_t(length), 'a');
    for (Integer k = i, p = 0; k > 0 && p < length; k /= 26, ++p) w[size_t(p)] = char('a' + k % 26);
    words.push_back(w);
  }
  return words;
}

TEST(TextIndexParamsTest, TableWithoutPagesGivesTheDefaultsAndWritesThem) {
  TTextParamsFixture f;
  TTextIndexParams params;
  // No chain start is recorded, so the read takes the engine defaults. That must not count as a
  // change, or merely opening a table would lead to a write.
  f.Read(params);
  TStringList defaults;
  TTextCharSet space, include;
  Engine()->GetTextIndexDefaults(&defaults, space, include);
  ASSERT_EQ(defaults.GetCount(), 22);
  EXPECT_EQ(params.GetStopWords().GetCount(), 22);
  for (Integer i = 0; i < defaults.GetCount(); ++i) EXPECT_GE(params.GetStopWords().IndexOf(defaults.Get(i)), 0);
  EXPECT_TRUE(params.GetSpaceChars() == space);
  EXPECT_TRUE(params.GetIncludeChars() == include);
  EXPECT_FALSE(params.GetChanged());
  EXPECT_EQ(f.Files.Index.GetTextParamPage(TextIndexSlot), 0);

  // What a creating cursor does with them: set, then write when it closes.
  TTextIndexParams creating;
  // Set marks the parameters as changed even though the values equal the defaults, and WritePages
  // clears the mark once they are stored.
  creating.Set(&params.GetStopWords(), space, include);
  EXPECT_TRUE(creating.GetChanged());
  creating.WritePages(f.Files.Index, nullptr);
  EXPECT_FALSE(creating.GetChanged());
  f.Reload();
  ASSERT_EQ(f.Chain().size(), 1u);

  TTextIndexParams again;
  f.Read(again);
  EXPECT_EQ(Words(again.GetStopWords()), Words(params.GetStopWords()));
  EXPECT_TRUE(again.GetSpaceChars() == space);
  EXPECT_TRUE(again.GetIncludeChars() == include);
}

TEST(TextIndexParamsTest, LongListSpansPagesInOrder) {
  TTextParamsFixture f;
  const std::vector<String> words = ManyWords(300, 12);  // about 4,800 bytes
  f.Write(words, CharSet(" \t;"), CharSet("_#"));
  // Each word takes 4 + 12 = 16 bytes, so 300 words need 4,800 bytes, more than four pages of 1024
  // can hold.
  EXPECT_GE(f.Chain().size(), 5u);
  TTextIndexParams params;
  f.Read(params);
  // The words come back sorted and ManyWords does not make them in order, so the expected list is
  // sorted the same way before comparing.
  TStringList expected;
  for (const String& w : words) expected.Add(w);
  expected.Sort();
  EXPECT_EQ(Words(params.GetStopWords()), Words(expected));
  EXPECT_TRUE(params.GetSpaceChars() == CharSet(" \t;"));
  EXPECT_TRUE(params.GetIncludeChars() == CharSet("_#"));
}

TEST(TextIndexParamsTest, ValueThatWouldStraddleStartsTheNextPage) {
  TTextParamsFixture f;
  // With 1000 usable bytes, fourth is 1000 - 2 - 4 - 777 - 4 = 213. Count and four words then fill
  // 4 + 777 + 4 + 213 = 998 bytes. The 2 bytes left cannot hold the 4-byte length of the fifth
  // word, so that length must move to the next page whole.
  const Integer usable = f.Usable();
  // count, three 255-byte words and one sized to leave 2 bytes on the page
  const Integer fourth = usable - 2 - 4 - 3 * (4 + 255) - 4;
  ASSERT_GT(fourth, 0);
  ASSERT_LE(fourth, 255);
  const std::vector<String> words{String(255, 'a'), String(255, 'b'), String(255, 'c'), String(size_t(fourth), 'd'),
                                  "eeeee"};
  f.Write(words);
  const std::vector<Integer> chain = f.Chain();
  ASSERT_EQ(chain.size(), 2u);
  // Page two opens with the length of "eeeee". It is 5, the same number as the word count at the
  // start of page one, so the two checks look alike but read different things.
  f.Patch(chain[1], [](TPage& page) { EXPECT_EQ(LoadI32(page.GetDataPtr()), 5); });
  f.Patch(chain[0], [](TPage& page) { EXPECT_EQ(LoadI32(page.GetDataPtr()), 5); });  // the count
  TTextIndexParams params;
  f.Read(params);
  EXPECT_EQ(Words(params.GetStopWords()), words);
}

TEST(TextIndexParamsTest, WordsAreCutTo255Characters) {
  TTextParamsFixture f;
  // An overlong word is shortened and not dropped, so the list still has one entry.
  f.Write({String(300, 'x')});
  TTextIndexParams params;
  f.Read(params);
  EXPECT_EQ(Words(params.GetStopWords()), std::vector<String>{String(255, 'x')});
}

TEST(TextIndexParamsTest, RewriteReusesTheChainAndLeavesTheTailUnread) {
  TTextParamsFixture f;
  f.Write(ManyWords(300, 12));
  const std::vector<Integer> longChain = f.Chain();
  const Integer pages = f.Files.Index.GetPhysicalCount();

  // Two words and the sets fit on the first page. The reader stops once it has the counted words
  // and both sets, so old words on the later pages do not show up.
  f.Write({"alpha", "beta"});
  EXPECT_EQ(f.Chain(), longChain);  // the old tail stays linked
  TTextIndexParams params;
  f.Read(params);
  EXPECT_EQ(Words(params.GetStopWords()), (std::vector<String>{"alpha", "beta"}));

  // The kept tail is used again, so growing back to 300 words adds no page to the file.
  f.Write(ManyWords(300, 12));
  EXPECT_EQ(f.Chain(), longChain);
  EXPECT_EQ(f.Files.Index.GetPhysicalCount(), pages);
}

TEST(TextIndexParamsTest, DamagedChainStartOrLinkGetsNewPagesOnWrite) {
  TTextParamsFixture f;
  f.Write(ManyWords(100, 12));
  const std::vector<Integer> chain = f.Chain();
  ASSERT_GE(chain.size(), 2u);
  // A link into a page that is not ours: the write must not overwrite it.
  f.Patch(chain[1], [](TPage& page) { page.SetPageType(PAGE_LEAF); });
  // The writer checks the type of each page before reusing it. The first page passes; the second
  // is now a leaf, so a new page is linked in its place.
  f.Write(ManyWords(100, 12));
  const std::vector<Integer> rewritten = f.Chain();
  EXPECT_EQ(rewritten[0], chain[0]);
  EXPECT_NE(rewritten[1], chain[1]);
  // Reads the type only. It shows that the rewrite left the foreign page as it was.
  f.Patch(chain[1], [](TPage& page) { EXPECT_EQ(page.GetPageType(), PAGE_LEAF); });
  TTextIndexParams params;
  f.Read(params);
  EXPECT_EQ(params.GetStopWords().GetCount(), 100);

  // A chain start beyond the file.
  f.Files.Index.SetTextParamPage(TextIndexSlot, 9999);
  // The recorded start cannot be followed, so the writer begins a new chain and stores its first
  // page number in the header.
  f.Write({"solo"});
  EXPECT_NE(f.Files.Index.GetTextParamPage(TextIndexSlot), 9999);
  // params still holds the 100 words of the earlier read, so this also shows that ReadPages
  // replaces the list and does not add to it.
  f.Read(params);
  EXPECT_EQ(Words(params.GetStopWords()), std::vector<String>{"solo"});
}

TEST(TextIndexParamsTest, CorruptChainsRaise8965) {
  // A null damage marks the control case, which must read without an error. It shows that the
  // errors in the other cases come from the damage and not from the setup.
  struct Case {
    const char* name;
    std::function<void(TTextParamsFixture&, const std::vector<Integer>&)> damage;
  };
  const std::vector<Case> cases{
      {"undamaged (control)", nullptr},
      {"first page of another kind",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         f.Patch(c[0], [](TPage& p) { p.SetPageType(PAGE_LEAF); });
       }},
      {"negative count",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         f.Patch(c[0], [](TPage& p) { StoreI32(p.GetDataPtr(), -1); });
       }},
      {"chain ends early",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         // The count still asks for 100 words, and at 16 bytes each they need 1,600 bytes, so the
         // reader runs out of pages before it has them.
         f.Patch(c[0], [](TPage& p) { p.SetNextPage(0); });
       }},
      {"link beyond the file",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         f.Patch(c[0], [](TPage& p) { p.SetNextPage(5000); });
       }},
      {"link into a page of another kind",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         f.Patch(c[1], [](TPage& p) { p.SetPageType(PAGE_INNER); });
       }},
      {"word longer than a page",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         // Offset 4 is just behind the count, where the length of the first word lies.
         f.Patch(c[0], [](TPage& p) { StoreI32(p.GetDataPtr() + 4, 5000); });
       }},
      {"set length other than 32",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         // A count of 0 makes the reader go straight to the first character set, so offset 4 now
         // holds a set length. A set is 32 bytes, one bit for each of the 256 byte values.
         f.Patch(c[0], [](TPage& p) { StoreI32(p.GetDataPtr(), 0), StoreI32(p.GetDataPtr() + 4, 40); });
       }},
      {"chain running in a circle",
       [](TTextParamsFixture& f, const std::vector<Integer>& c) {
         // The link back alone would do no harm, since the reader has its 100 words and both sets
         // before it gets to the end of the last page. The huge count keeps it asking for more, so
         // it does follow the link.
         f.Patch(c.back(), [&](TPage& p) { p.SetNextPage(c[0]); });
         f.Patch(c[0], [](TPage& p) { StoreI32(p.GetDataPtr(), 0x7FFFFFFF); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, so no damage carries over to the next.
    TTextParamsFixture f;
    f.Write(ManyWords(100, 12));
    const std::vector<Integer> chain = f.Chain();
    ASSERT_GE(chain.size(), 2u);
    if (c.damage) c.damage(f, chain);
    TTextIndexParams params;
    EXPECT_EQ(EngineErrorCodeOf([&] { f.Read(params); }), c.damage ? ZDB_INDEXCORRUPT : 0);
  }
}

TEST(TextIndexParamsTest, LoadRunsOnceAndSetCountsAsLoaded) {
  TTextIndexParams params;
  Integer loads = 0;
  // Load calls its function only while nothing is loaded, so the second call leaves the counter at
  // 1.
  params.Load([&] { ++loads; });
  params.Load([&] { ++loads; });
  EXPECT_EQ(loads, 1);

  TTextIndexParams fresh;
  TStringList list;
  list.Add("kept");
  fresh.Set(&list, CharSet(" "), CharSet(""));
  // Set already counts as loading. If Load ran here, stored values could replace the ones just
  // set.
  fresh.Load([&] { ++loads; });
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(Words(fresh.GetStopWords()), std::vector<String>{"kept"});

  // A null list is a valid way to say no stop words: it empties the list and still counts as a
  // change.
  fresh.Set(nullptr, CharSet(" "), CharSet(""));
  EXPECT_EQ(fresh.GetStopWords().GetCount(), 0);
  EXPECT_TRUE(fresh.GetChanged());
}

// Takes a packet through the whole wire form: finish, copy the raw bytes into a new packet,
// decode. Both ends share one settings object because the digest must match. The packet passed in
// is finished here, so nothing more can be added to it.
TRemotePacket Received(TRemotePacket& sent) {
  TPacketCodecSettings s;
  s.Digest = Engine()->GetOptions().SignatureDigest;
  sent.Finish(s);
  TRemotePacket r;
  r.Assign(sent.Data(), sent.Length());
  r.Decode(s);
  return r;
}

TEST(TextIndexParamsTest, WireFormRoundTrips) {
  TRemotePacket request;
  TStringList list;
  list.Add("und");
  list.Add("oder");
  TTextCharSet space = CharSet(" ,.");
  // A byte above 127 checks that the upper half of the set survives the trip as text.
  space.Include(0xA0);
  PutTextIndexParams(request, &list, space, CharSet("-'"));
  TRemotePacket reply = Received(request);
  TTextIndexParams params;
  // These words must be gone after ReadReply, which replaces the contents. The new ones come back
  // sorted, "oder" before "und", though they were sent the other way round.
  TStringList stale;
  stale.Add("stale");
  params.Set(&stale, {}, {});
  params.ReadReply(reply);
  EXPECT_EQ(Words(params.GetStopWords()), (std::vector<String>{"oder", "und"}));
  EXPECT_TRUE(params.GetSpaceChars() == space);
  EXPECT_TRUE(params.GetIncludeChars() == CharSet("-'"));
  EXPECT_TRUE(reply.AtEnd());
}

TEST(TextIndexParamsTest, NoListSendsMinusOneAndNoWords) {
  TRemotePacket request;
  PutTextIndexParams(request, nullptr, CharSet(" "), CharSet("_"));
  TRemotePacket reply = Received(request);
  // Reading moves a packet's position, so the raw values are taken from a copy and reply stays at
  // its start for ReadReply.
  TRemotePacket copy = reply;
  EXPECT_EQ(copy.ReadInteger(), -1);
  EXPECT_EQ(copy.ReadText(), " ");
  EXPECT_EQ(copy.ReadText(), "_");
  EXPECT_TRUE(copy.AtEnd());
  TTextIndexParams params;
  params.ReadReply(reply);
  EXPECT_EQ(params.GetStopWords().GetCount(), 0);
  EXPECT_TRUE(params.GetIncludeChars() == CharSet("_"));
}

TEST(TextIndexParamsTest, ForgedWordCountInReplyRaisesBadPacket) {
  TRemotePacket request;
  // Claims a million words but carries one. ReadReply must end in an engine error, not run past
  // the data; which code it gives is left open.
  request.WriteInteger(1000000);
  request.WriteText("one");
  TRemotePacket reply = Received(request);
  TTextIndexParams params;
  EXPECT_NE(EngineErrorCodeOf([&] { params.ReadReply(reply); }), 0);
}

}  // namespace

TEST(TextIndexParamsTest, SettingItsOwnWordsKeepsThem) {
  TTextIndexParams params;
  TStringList own;
  own.Add("und");
  params.Set(&own, {}, {});
  // The list passed in is the object's own. Set has to take the words over before it empties its
  // list, or nothing would be left to copy.
  params.Set(&params.GetStopWords(), CharSet(" "), {});
  EXPECT_EQ(Words(params.GetStopWords()), std::vector<String>{"und"});
}
