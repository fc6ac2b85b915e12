#pragma once
// Every zdbtool command that names a folder first starts the engine and
// refuses a folder that is not there, with the same message; its sessions follow the run's
// --flush.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Types.h"

// False, having written the message (naming the command) to err, when Folder does not exist.
inline bool StartEngineForFolder(const String& Folder, std::FILE* err, const String& command = String()) {
  TDataEngine* engine = Engine();
  if (!engine->Active) engine->Activate("zdb.lck");
  if (OsDirectoryExists(Folder)) return true;
  const String who = command.empty() ? String("zdbtool") : "zdbtool " + command;
  std::fprintf(err, "%s: no such folder: %s\n", who.c_str(), Folder.c_str());
  return false;
}

// --flush: every session of the run forces each flush (and the files written) to the disk.
inline bool ZdbToolFlush = false;

// Takes every "--flush" out of args; true when there was one.
inline bool TakeZdbToolFlush(std::vector<String>& args) {
  const auto end = std::remove(args.begin(), args.end(), String("--flush"));
  const bool found = end != args.end();
  args.erase(end, args.end());
  return found;
}

// Every session the tool opens goes through here.
inline void SetUpZdbToolSession(TDataSession& session) {
  if (ZdbToolFlush) session.SetForceBufferFlush(true);
}
