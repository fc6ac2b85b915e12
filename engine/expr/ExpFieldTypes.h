/*
 * Gives the engine's field type codes short compile-time names, each taking its value from the
 * FIELD_TYPE constant, so both spellings are interchangeable in comparisons and switch labels, and
 * being inline they can be included from many source files without duplicate definitions.
 */
#pragma once
// Short names of the engine's field types for the verifier's type tables and rules.
#include "engine/core/FieldDescriptor.h"

inline constexpr Byte tyString = FIELD_TYPE_STRING;
inline constexpr Byte tyDate = FIELD_TYPE_DATE;
inline constexpr Byte tyBlob = FIELD_TYPE_BLOB;
inline constexpr Byte tyBoolean = FIELD_TYPE_BOOLEAN;
inline constexpr Byte tySmallInt = FIELD_TYPE_SMALLINT;
inline constexpr Byte tyInteger = FIELD_TYPE_INTEGER;
inline constexpr Byte tyFloat = FIELD_TYPE_FLOAT;
inline constexpr Byte tyBcd = FIELD_TYPE_BCD;
inline constexpr Byte tyBytes = FIELD_TYPE_BYTES;
inline constexpr Byte tyTime = FIELD_TYPE_TIME;
inline constexpr Byte tyTimestamp = FIELD_TYPE_TIMESTAMP;
inline constexpr Byte tyWord = FIELD_TYPE_WORD;
inline constexpr Byte tyVarBytes = FIELD_TYPE_VARBYTES;
inline constexpr Byte tyLargeInt = FIELD_TYPE_LARGEINT;
