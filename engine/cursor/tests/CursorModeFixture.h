#pragma once
// A test database whose cursors are local or, in a remote mode, made on a client directory
// served over the same folder. Tables made in a fixture's constructor are made locally first.
#include <memory>
#include <vector>

#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/testsupport/CursorTestMode.h"

class CursorModeFixture : public EngineFixture {
 protected:
  void SetUp() override {
    Mode = CurrentCursorTestMode();
    if (Mode == TCursorTestMode::Local) return;
    Remote = StartCursorTestServer(Mode, Folder.Path());
    LocalDir = Dir;
    Dir = Remote->ClientDir();
  }

  void TearDown() override {
    if (!Remote) return;
    EXPECT_EQ(Remote->Problems(), std::vector<String>{});
    Remote.reset();
    Dir = LocalDir;
  }

  bool RemoteMode() const { return Mode != TCursorTestMode::Local; }
  // Where rows are written through the files: the served tables in a remote mode.
  TDataDirectory* FileDir() { return Remote ? Remote->FileDir() : Dir; }

  // A local cursor on the table being served, for changes made through the files.
  TDataCursor* ServedCursor(const String& table) {
    auto* c = new TDataCursor(FileDir(), false);
    c->SetTableName(table);
    c->OpenCursor();
    return c;
  }

  TCursorTestMode Mode = TCursorTestMode::Local;
  std::unique_ptr<TCursorTestServer> Remote;
  TDataDirectory* LocalDir = nullptr;
};
