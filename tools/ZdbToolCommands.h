#pragma once
// The file commands of zdbtool:
//   FOLDER tables | lockfile | info TABLE
// An encrypted table shows its clear data header only, unless a password given fits it.
// Reads the files without opening them for writing; 0 on success, 1 for a missing or
// corrupt file or folder, 2 for a usage error; -1 when the arguments are none of these.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

// Takes every "--password PASSWORD" out of args; false when one lacks its value.
bool TakeZdbToolPasswords(std::vector<String>& args, std::vector<String>& passwords);
int RunZdbInfoCommand(const std::vector<String>& args, const std::vector<String>& passwords, std::FILE* out,
                      std::FILE* err);
