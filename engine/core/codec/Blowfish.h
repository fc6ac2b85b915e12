#pragma once
// The built-in block cipher: 64-bit blocks, 16 rounds, chained blocks with a restartable chain.
#include "platform/rtl/Types.h"

// Layout of a built-in context (opaque to callers): initial value, chain, S-boxes, P-array.
constexpr Integer BlowfishContextSize = 4184;
constexpr Integer BlowfishIVOffset = 0;
constexpr Integer BlowfishChainOffset = 8;
constexpr Integer BlowfishSBoxOffset = 16;
constexpr Integer BlowfishPArrayOffset = 16 + 4096;

// Keys a zero-filled context of BlowfishContextSize bytes; the key is used cyclically (keyLength >= 1).
void BlowfishInit(Byte* context, const Byte* key, Integer keyLength);
// One block without chaining.
void BlowfishEncipher(const Byte* context, Byte* block);
void BlowfishDecipher(const Byte* context, Byte* block);
// One block in the chain of the context.
void BlowfishEncryptBlock(Byte* context, Byte* block);
void BlowfishDecryptBlock(Byte* context, Byte* block);
// Restarts the chain from the initial value.
void BlowfishReset(Byte* context);
