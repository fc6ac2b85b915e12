// The wire catalogue's matching of item lengths: widths, repeats and version gates.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorWire.h"

namespace {

struct TWireCase {
  Word Code;
  bool Reply;
  std::vector<Integer> Lengths;
  Int64 Version;
  bool Matches;
};

TEST(CursorWire, ItemsMatchByWidthRepeatAndGate) {
  constexpr Integer key = 9;
  constexpr Integer record = 40;
  const TWireCase cases[] = {
      // Next read: position key, BOF, EOF, read-ahead count.
      {REQUEST_GETNEXTRECORD, false, {key, 1, 1, 4}, 42600, true},
      {REQUEST_GETNEXTRECORD, false, {key + 1, 1, 1, 4}, 42600, false},
      {REQUEST_GETNEXTRECORD, false, {key, 1, 1}, 42600, false},
      // Adding an index: the data-lost flag only to servers from 42500.
      {REQUEST_ADDSECONDARYINDEX, false, {key, 1, 1, 768, 1, 1}, 42500, true},
      {REQUEST_ADDSECONDARYINDEX, false, {key, 1, 1, 768, 1}, 42500, false},
      {REQUEST_ADDSECONDARYINDEX, false, {key, 1, 1, 768, 1}, 42499, true},
      {REQUEST_ADDSECONDARYINDEX, false, {key, 1, 1, 768, 1, 1}, 42499, false},
      // Record blocks: any number of records, then as many keys.
      {REQUEST_REFRESHRECORDBLOCK, false, {4, record, record, key, key}, 42600, true},
      {REQUEST_REFRESHRECORDBLOCK, false, {4}, 42600, true},
      {REQUEST_READNEXTRECORDBLOCK, true, {2, 4, 4, 4, 4, 4, 8, 4, key, 1, 1, 4, record, key}, 42600, true},
      {REQUEST_READNEXTRECORDBLOCK, true, {2, 4, 4, 4, 4, 4, 4, 4, key, 1, 1, 4, record, key}, 42600, false},
      // Text-index parameters: the words give back the two sets at the end.
      {REQUEST_TEXTINDEXPARAMS, true, {4, 3, 5, 2, 7}, 42600, true},
      {REQUEST_TEXTINDEXPARAMS, true, {4, 2}, 42600, false},
  };
  for (const TWireCase& c : cases) {
    const TWireRequest* entry = FindCursorWireRequest(c.Code);
    ASSERT_NE(entry, nullptr) << c.Code;
    EXPECT_EQ(MatchesWireItems(c.Reply ? entry->Reply : entry->Request, c.Lengths, key, record, c.Version), c.Matches)
        << entry->Name << " at " << c.Version;
  }
}

TEST(CursorWire, OnlyThePositioningCodesMoveTheLastRequest) {
  for (Word code : {REQUEST_FLUSHBUFFERS, REQUEST_GETDATAHEADER, REQUEST_GETBLOBSIZE, REQUEST_CALLBACKRESPONSE})
    EXPECT_TRUE(IsNonPositioningRequest(code)) << code;
  for (Word code : {REQUEST_SETTOBEGIN, REQUEST_GETNEXTRECORD, REQUEST_REFRESH, REQUEST_TABLESIZE})
    EXPECT_FALSE(IsNonPositioningRequest(code)) << code;
  EXPECT_EQ(FindCursorWireRequest(REQUEST_LOGIN), nullptr);
}

// The server answers every request of the catalogue, and besides only those no client of ours
// sends.
TEST(CursorWire, EveryCatalogueRequestHasItsHandler) {
  std::vector<Word> catalogue;
  for (const TWireRequest& entry : CursorWireCatalogue()) catalogue.push_back(entry.Code);
  for (Word code : {REQUEST_TABLEEXISTS, REQUEST_GETBLOB, REQUEST_PUTBLOB, REQUEST_TRUNCATEBLOB, REQUEST_GETBLOBSIZE})
    catalogue.push_back(code);
  std::sort(catalogue.begin(), catalogue.end());
  EXPECT_EQ(TCursorRequestServer::Codes(), catalogue);
  EXPECT_FALSE(TCursorRequestServer::Serves(REQUEST_LOGIN));
  EXPECT_FALSE(TCursorRequestServer::Serves(REQUEST_CALLBACKRESPONSE));
}

}  // namespace
