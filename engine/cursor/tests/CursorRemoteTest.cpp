// Remote cursors through the loopback harness: the exchange, read-ahead, callbacks and
// failures.
#include <gtest/gtest.h>

#include <thread>

#include "RemoteCursorFixture.h"
#include "engine/core/RequestCodes.h"

namespace {

class CursorRemoteTest : public RemoteCursorFixture {};

TEST_F(CursorRemoteTest, OpensAndReadsEveryRecordInOrder) {
  Start(5);
  TDataCursor* c = Keep(Remote());
  EXPECT_EQ(c->GetCursorFieldCount(), 6);
  EXPECT_EQ(c->GetRecordCount(), 5);
  std::vector<Byte> r(c->GetRecordSize());
  std::vector<Integer> ids;
  while (c->GetNextRecord(r.data()) == 0) ids.push_back(IdOf(*c, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(c->GetEOF());
}

}  // namespace
