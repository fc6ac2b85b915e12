#pragma once
// The cursor fixture's table served to a remote client through the loopback harness.
#include <memory>

#include "CursorFixture.h"
#include "engine/cursor/testsupport/CursorHarness.h"
#include "platform/rtl/ByteIO.h"

class RemoteCursorFixture : public CursorFixture {
 protected:
  // Rows with ids 1..count through the files, then a connected client.
  void Start(Integer rows, Int64 serverVersion = 42600) {
    TDataCursor* local = NewCursor();
    for (Integer i = 1; i <= rows; ++i) AddRow(*local, i, "n" + std::to_string(i));
    delete local;
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Connect(serverVersion);
  }

  TDataCursor* Remote(bool open = true) { return Harness->NewRemoteCursor("people", open); }

  static Integer IdOf(TDataCursor& c, const Byte* record) {
    bool isNull = false;
    Byte value[8] = {};
    c.GetFieldValue(1, record, isNull, value);
    return isNull ? -1 : LoadI32(value);
  }

  void TearDown() override {
    if (Harness) {
      EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
      for (TDataCursor* c : Owned) delete c;
      Owned.clear();
    }
  }

  // Freed before the harness goes.
  TDataCursor* Keep(TDataCursor* c) {
    Owned.push_back(c);
    return c;
  }

  std::unique_ptr<TCursorHarness> Harness;
  std::vector<TDataCursor*> Owned;
};
