#pragma once
// The record commands of zdbtool, which open a folder as a database and write:
//   FOLDER create TABLE NAME:TYPE[:SIZE]... [--index NAME:FIELD[,FIELD]...] [--unique NAME:FIELD[,FIELD]...]
//   FOLDER append TABLE VALUE...
//   FOLDER list TABLE [INDEX]
// 0 on success, 1 when the engine refuses, 2 for a usage error or a bad definition or value;
// -1 when the arguments are none of these commands.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

class TDataCursor;

int RunZdbRecordCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err);
// A field value of the cursor's record in the engine's text forms, as the tools print it: empty for NULL,
// memo text with \n and \t escaped, bytes in hexadecimal.
String ZdbToolValueText(TDataCursor& c, Integer n, const Byte* stored);
