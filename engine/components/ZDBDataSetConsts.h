/*
 * Holds the message texts as resource strings, loaded by address when a database error is raised,
 * as in LoadResString(&SZDBLocateNoFields); a text containing %s is a format string that takes one
 * field name.
 */
#pragma once
// Refusals of the engine datasets (plain database errors, not engine errors).
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(SZDBCreateCursorError, "Error creating table handle");
RESOURCESTRING(SZDBNotEditing, "Table is not in edit or insert mode");
RESOURCESTRING(SZDBNotIndexField, "Field '%s' is not in the current index");
RESOURCESTRING(SZDBFieldReadOnly, "Field '%s' cannot be modified");
RESOURCESTRING(SZDBIndexFieldMissing, "Cannot access index field '%s'");
RESOURCESTRING(SZDBLocateTooManyFields, "Too many fields for locate");
RESOURCESTRING(SZDBLocateNoFields, "No fields specified for locate");
RESOURCESTRING(SZDBLocateBlobField, "Blob field '%s' not allowed in locate or lookup");
