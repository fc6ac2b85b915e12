/*
 * Heading texts that TuiShellDetails::Prepare loads when the shell supplies no columns.
 */
#pragma once
// The shell browser's texts.
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(suiShellNameColumn, "Name");
RESOURCESTRING(suiShellSizeColumn, "Size");
RESOURCESTRING(suiShellTypeColumn, "Type");
RESOURCESTRING(suiShellModifiedColumn, "Modified");
