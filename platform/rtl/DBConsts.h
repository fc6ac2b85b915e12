/*
 * Defines the message texts as named resource strings. DatabaseErrorFmt loads one, fills its
 * placeholders from the arguments in the order given and raises EDatabaseError; a text without
 * placeholders can go through LoadResString and DatabaseError instead. Changing the number, order
 * or type of placeholders here means changing the callers that pass the arguments.
 */
#pragma once
// Texts of the dataset framework's refusals.
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(SFieldNotFound, "Field '%s' not found");
RESOURCESTRING(SDataSetOpen, "Cannot perform this operation on an open dataset");
RESOURCESTRING(SDataSetClosed, "Cannot perform this operation on a closed dataset");
RESOURCESTRING(SDataSetEmpty, "Cannot perform this operation on an empty dataset");
RESOURCESTRING(SDataSetReadOnly, "Cannot modify a read-only dataset");
RESOURCESTRING(SNotEditing, "Dataset not in edit or insert mode");
RESOURCESTRING(SFieldReadOnly, "Field '%s' cannot be modified");
RESOURCESTRING(SFieldRequired, "Field '%s' must have a value");
RESOURCESTRING(SRecordNotFound, "Record not found");
RESOURCESTRING(SCircularDataLink, "Circular data links are not allowed");
RESOURCESTRING(SDuplicateFieldName, "Duplicate field name '%s'");
// The arguments are the field name, then the expected type, then the actual one; FieldTypeName
// supplies such type names.
RESOURCESTRING(SFieldTypeMismatch, "Type mismatch for field '%s', expecting: %s actual: %s");
RESOURCESTRING(SFieldSizeMismatch, "Size mismatch for field '%s', expecting: %d actual: %d");
RESOURCESTRING(SFieldAccessError, "Cannot access field '%s' as type %s");
// The offending value comes first and the field name second, followed by the lower and upper
// limits; the three numbers are floating point.
RESOURCESTRING(SFieldRangeError, "%g is not a valid value for field '%s'. The allowed range is %g to %g");
// In this and the next three texts the rejected input comes before the field name, the reverse of
// the mismatch texts above.
RESOURCESTRING(SInvalidIntegerValue, "'%s' is not a valid integer value for field '%s'");
RESOURCESTRING(SInvalidFloatValue, "'%s' is not a valid floating point value for field '%s'");
RESOURCESTRING(SInvalidBoolValue, "'%s' is not a valid boolean value for field '%s'");
RESOURCESTRING(SInvalidDateValue, "'%s' is not a valid date and time for field '%s'");
RESOURCESTRING(SNoDataSet, "Field '%s' has no dataset");
RESOURCESTRING(SFieldIndexError, "Field index out of range");
RESOURCESTRING(SFieldNameMissing, "Field name missing");
RESOURCESTRING(SInvalidFieldSize, "Invalid field size");
RESOURCESTRING(SIndexNotFound, "Index '%s' not found");
// Takes the whole field list that was searched for, not a single name.
RESOURCESTRING(SNoIndexForFields, "No index for fields '%s'");
RESOURCESTRING(SDuplicateIndexName, "Duplicate index name '%s'");
RESOURCESTRING(SParameterNotFound, "Parameter '%s' not found");
RESOURCESTRING(SLookupInfoError, "Lookup information for field '%s' is incomplete");
RESOURCESTRING(SDataSourceChange, "DataSource cannot be changed");
RESOURCESTRING(SNotBlobField, "Field '%s' is not a blob field");
RESOURCESTRING(SBlobFieldsNotSupported, "Cannot open a blob stream on field '%s'");
RESOURCESTRING(SLoginRefused, "Login refused: no login dialog is installed");
RESOURCESTRING(SFieldValueError, "Invalid value for field '%s'");
RESOURCESTRING(SUnknownFieldType, "Field '%s' is of an unknown type");
// This and the next are display words, not error messages.
RESOURCESTRING(STextTrue, "True");
RESOURCESTRING(STextFalse, "False");
