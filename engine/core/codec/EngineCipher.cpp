/*
 * Runs an 8-byte block cipher over blocks and buffers, sending each operation to its hook if
 * installed and otherwise to the built-in Blowfish. InitCrypto makes the context that the other
 * calls need, block calls advance its chain, and ResetCrypto restarts it. The hook is chosen anew
 * for each operation, so a set of hooks must agree on one context format.
 */
#include "engine/core/codec/EngineCipher.h"

#include "engine/core/codec/Blowfish.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

// A context made by a hook that has since been removed must not be read as a built-in one.
Byte* BuiltInContext(TCryptoContext& context) {
  // The built-in cipher reaches its tables by fixed offsets, so a shorter context raises instead
  // of being read past its end.
  if (context.size() < size_t(BlowfishContextSize)) throw Exception("Invalid cipher context");
  return context.data();
}

template <typename Step>
void ProcessBuffer(const TCipherHooks& hooks, TCryptoContext& context, Byte* buffer, Integer length, Step step) {
  // A reset failure reaches the caller unless another error is already on its way.
  TScopeExit reset([&] { ResetCrypto(hooks, context); });
  // Only whole blocks are processed: a length of 20 gives 2 blocks, and the last 4 bytes stay as
  // they were.
  const Integer blocks = length < 8 ? 0 : length / 8;
  for (Integer i = 0; i < blocks; ++i) step(hooks, context, buffer + i * 8);
}

}  // namespace
}  // namespace detail

TCryptoContext InitCrypto(const TCipherHooks& hooks, const Byte* key, Integer keyLength) {
  // Checked before the hook is chosen, so hooks also never receive an empty key.
  if (key == nullptr || keyLength < 1) throw Exception("A cipher key must have at least one byte");
  TCryptoContext context;
  if (hooks.OnCryptoInit) {
    hooks.OnCryptoInit(key, keyLength, context);
    return context;
  }
  context.assign(BlowfishContextSize, 0);
  BlowfishInit(context.data(), key, keyLength);
  return context;
}

void EncryptBlock(const TCipherHooks& hooks, TCryptoContext& context, Byte* block) {
  if (hooks.OnEncryptBlock)
    hooks.OnEncryptBlock(context, block);
  else
    BlowfishEncryptBlock(detail::BuiltInContext(context), block);
}

void DecryptBlock(const TCipherHooks& hooks, TCryptoContext& context, Byte* block) {
  if (hooks.OnDecryptBlock)
    hooks.OnDecryptBlock(context, block);
  else
    BlowfishDecryptBlock(detail::BuiltInContext(context), block);
}

void ResetCrypto(const TCipherHooks& hooks, TCryptoContext& context) {
  if (hooks.OnCryptoReset)
    hooks.OnCryptoReset(context);
  else
    BlowfishReset(detail::BuiltInContext(context));
}

void EncryptBuffer(const TCipherHooks& hooks, TCryptoContext& context, Byte* buffer, Integer length) {
  // The reset that follows the last block lets the next buffer start from a fresh chain,
  // independent of this one.
  detail::ProcessBuffer(hooks, context, buffer, length, EncryptBlock);
}

void DecryptBuffer(const TCipherHooks& hooks, TCryptoContext& context, Byte* buffer, Integer length) {
  detail::ProcessBuffer(hooks, context, buffer, length, DecryptBlock);
}
