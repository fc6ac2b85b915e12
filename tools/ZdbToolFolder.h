#pragma once
// Every zdbtool command that names a folder first starts the engine and
// refuses a folder that is not there, with the same message.
#include <cstdio>

#include "engine/core/DataEngine.h"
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
