/*
 * Message texts, each a format string whose %s takes the name of a function, parameter or field.
 * The two limit messages also take a number through %d, so arguments go in that order: name first,
 * limit second.
 */
#pragma once
// Refusals of the engine's parameters and custom function definitions.
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(SZDBFunctionNotFound, "Function '%s' not found");
RESOURCESTRING(SZDBNoFunctionResultType, "No function result type for function '%s'");
RESOURCESTRING(SZDBNoFunctionParamType, "Function parameter data type missing for function '%s'");
RESOURCESTRING(SZDBTooManyFunctions, "Too many custom functions: function '%s' exceeds the limit of %d");
RESOURCESTRING(SZDBTooManyFunctionParams, "Function '%s' has more than %d parameters");
RESOURCESTRING(SZDBNoParamType, "No parameter type for parameter '%s'");
RESOURCESTRING(SZDBUnsupportedParamType, "Field '%s' is of an unsupported type");
