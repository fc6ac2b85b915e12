#pragma once
// zdbtool's command line: [--password PASSWORD]... FOLDER COMMAND ..., or --help. Every command
// the tool accepts is one entry of the dispatch list; the usage text is made from that list.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

// A command's run: args are FOLDER COMMAND ... with the passwords taken out; 0 on success,
// 1 when the engine refuses, 2 for a usage error.
using TZdbToolRun = int (*)(const std::vector<String>& args, const std::vector<String>& passwords, std::FILE* out,
                            std::FILE* err);

struct TZdbToolCommand {
  const char* Name;
  // Its arguments and options as the usage line shows them.
  const char* Arguments;
  // The first argument names a table, whose name must be within the engine's limit.
  bool NamesTable;
  TZdbToolRun Run;
};

const std::vector<TZdbToolCommand>& ZdbToolCommands();
// One line for each command of the list, and the notes on values.
String ZdbToolUsage();
// The whole command line; exit code 2 for a usage error, with the usage text.
int RunZdbTool(const std::vector<String>& args, std::FILE* out, std::FILE* err);
