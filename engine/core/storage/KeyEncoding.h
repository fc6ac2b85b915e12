#pragma once
// Order-preserving byte encodings of numbers for index keys: the bytes compare with
// memcmp exactly as the values do. Each writes its fixed number of bytes to key.
#include "platform/rtl/Types.h"

void IntegerToKey(Integer value, Byte* key);    // 4 bytes
void SmallIntToKey(SmallInt value, Byte* key);  // 2 bytes
void WordToKey(Word value, Byte* key);          // 2 bytes
void LargeIntToKey(Int64 value, Byte* key);     // 8 bytes
void CurrencyToKey(Currency value, Byte* key);  // 8 bytes
void FloatToKey(Double value, Byte* key);       // 8 bytes; -0.0 encodes as 0.0

// Equal leading bytes of two keys, at most count and at most 254.
Integer CommonPrefixLength(const Byte* key1, const Byte* key2, Integer count);
// Zero bytes walking back from lastByte (included), at most count and at most 254.
Integer TrailingZeroLength(const Byte* lastByte, Integer count);
void ZeroBytes(void* buffer, Byte count);
