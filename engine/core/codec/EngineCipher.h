#pragma once
// The engine's cipher calls: an installed hook when there is one, the built-in Blowfish otherwise.
// The engine object keeps a TCipherHooks and forwards its InitCrypto ... DecryptBuffer to these.
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

// Opaque keyed state; whoever asked for it owns it and drops it with the key.
using TCryptoContext = std::vector<Byte>;

using TCryptoInitEvent = std::function<void(const Byte* key, Integer keyLength, TCryptoContext& context)>;
using TCryptoBlockEvent = std::function<void(TCryptoContext& context, Byte* block)>;
using TCryptoResetEvent = std::function<void(TCryptoContext& context)>;

struct TCipherHooks {
  TCryptoInitEvent OnCryptoInit;
  TCryptoBlockEvent OnEncryptBlock;
  TCryptoBlockEvent OnDecryptBlock;
  TCryptoResetEvent OnCryptoReset;
};

// The context size is context.size(). keyLength must be at least 1.
TCryptoContext InitCrypto(const TCipherHooks& hooks, const Byte* key, Integer keyLength);
void EncryptBlock(const TCipherHooks& hooks, TCryptoContext& context, Byte* block);
void DecryptBlock(const TCipherHooks& hooks, TCryptoContext& context, Byte* block);
void ResetCrypto(const TCipherHooks& hooks, TCryptoContext& context);
// Whole 8-byte blocks in place, the chain restarting afterwards whatever happens; a tail stays clear.
void EncryptBuffer(const TCipherHooks& hooks, TCryptoContext& context, Byte* buffer, Integer length);
void DecryptBuffer(const TCipherHooks& hooks, TCryptoContext& context, Byte* buffer, Integer length);
