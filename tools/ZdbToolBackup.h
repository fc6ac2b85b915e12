#pragma once
// The archive commands of zdbtool:
//   FOLDER backup ARCHIVE [-level N] [-desc TEXT] [TABLE...]   (no TABLE: every table)
//   FOLDER restore ARCHIVE [TABLE...]                          (no TABLE: all in the archive)
//   FOLDER backupinfo ARCHIVE
// 0 on success, 1 when the engine refuses or the archive is not one, 2 for a usage error;
// -1 when the arguments are none of these commands.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbBackupCommand(const std::vector<String>& args, const std::vector<String>& passwords, std::FILE* out,
                        std::FILE* err);
