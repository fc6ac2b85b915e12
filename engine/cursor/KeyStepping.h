#pragma once
// Stepping a key prefix to the next key above or below it in the current
// index's order: the prefix is read as one number whose digits are the key
// bytes, with string bytes counting in the locale's character order.
#include "engine/cursor/Keys.h"
#include "platform/rtl/Types.h"

// Steps key upward. With a locale and lengthFlag 1 (length is a byte count)
// it steps at byte length - 1 until key compares above originalKey over the
// whole key size; otherwise it steps once, at byte length - 1 over length
// bytes when lengthFlag is 1, at byte length over length + 1 bytes when 0.
void NextKeyAbove(const TDataCursorKeys& keys, Byte* key, const Byte* originalKey, Integer length, Byte lengthFlag);
// The mirror: steps downward, until key compares below originalKey.
void NextKeyBelow(const TDataCursorKeys& keys, Byte* key, const Byte* originalKey, Integer length, Byte lengthFlag);

// One unit up / down in index order at position, carrying toward the front;
// length is the prefix that an overflow widens.
void StepKeyUp(const TDataCursorKeys& keys, Byte* key, Integer position, Integer length);
void StepKeyDown(const TDataCursorKeys& keys, Byte* key, Integer position, Integer length);

// The character after / before c in the locale's order that compares
// differently from c; c itself when there is none.
Byte NextOrderChar(const TDataCursorKeys& keys, Byte c);
Byte PriorOrderChar(const TDataCursorKeys& keys, Byte c);
// Whether c compares equal to the first / last character of the order.
bool IsLowestOrderChar(const TDataCursorKeys& keys, Byte c);
bool IsHighestOrderChar(const TDataCursorKeys& keys, Byte c);
