#pragma once
// Folder helpers of the server: configured database folders may be relative to the
// server's current folder and are created on demand.
#include "platform/rtl/Types.h"

// The path made absolute against the current folder, with native delimiters and
// "." and ".." steps resolved. An empty path stays empty.
String ExpandServerPath(const String& path);
bool ServerDirectoryExists(const String& path);
// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceServerDirectories(const String& path);
