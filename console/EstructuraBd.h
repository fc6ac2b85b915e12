#pragma once
// The database structure upgrade: the engine's leftover files of a data
// folder.
#include "platform/rtl/Types.h"

// Deletes Mask with each leftover extension of the engine in Folder; a
// failure goes to the exception handler and is not raised.
void DeleteObsoleteEngineFiles(const String& Folder, const String& Mask, bool SecureWipe);
