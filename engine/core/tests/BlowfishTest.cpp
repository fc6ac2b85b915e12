/*
 * Checks the Blowfish block cipher against known vectors, then the buffer encryption that chains
 * it. The chained result is compared both with bytes made by another tool and with a chain
 * computed here from single blocks. The context returned by InitCrypto holds the key state and the
 * running chain value, and is shared by successive calls, so several tests check that the chain is
 * back at zero after a buffer, even when a hook throws. The rest covers replaced hooks, lengths
 * below one block, an empty key and a context of the wrong size.
 */
#include "engine/core/codec/Blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/codec/EngineCipher.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Turns each pair of hex digits into one byte; an odd last digit is dropped.
std::vector<Byte> Hex(const char* text) {
  std::vector<Byte> bytes;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2) bytes.push_back(Byte(std::stoi(String(text + i, 2), nullptr, 16)));
  return bytes;
}

const std::vector<Byte> kKey = Hex("0123456789ABCDEFF0E1D2C3B4A59687");

std::vector<Byte> Counting(size_t n) {
  std::vector<Byte> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = Byte(i);
  return bytes;
}

}  // namespace

TEST(Blowfish, PublishedVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  for (const auto& c : cases) {
    // Each case has its own context, so no key state carries over from the case before.
    std::vector<Byte> context(BlowfishContextSize, 0);
    std::vector<Byte> key = Hex(c.key);
    BlowfishInit(context.data(), key.data(), Integer(key.size()));
    std::vector<Byte> block = Hex(c.plain);
    BlowfishEncipher(context.data(), block.data());
    EXPECT_EQ(block, Hex(c.cipher)) << c.key << " " << c.plain;
    // Deciphering works in place on the same context, with no new key setup in between.
    BlowfishDecipher(context.data(), block.data());
    EXPECT_EQ(block, Hex(c.plain));
  }
}

// Independent chained encryption of bytes 0..39 with kKey and a zero initial value, made once with
// a general-purpose command-line cipher tool.
const char* const kExternalCbc40 =
    "2D8AE6282EAF8F0A12E88441FD4805D1CEB4BCF4F73ED1A3CAAAF6A60D5A698D44F1DCE0F6B31E4F";

TEST(EngineCipher, BufferMatchesIndependentChainAndLeavesTailClear) {
  TCipherHooks none;
  TCryptoContext context = InitCrypto(none, kKey.data(), Integer(kKey.size()));
  EXPECT_EQ(context.size(), size_t(BlowfishContextSize));

  // 20 bytes are two whole blocks of 8 and a tail of 4. Only whole blocks are enciphered, so the
  // bytes 16 to 19 stay as they were.
  std::vector<Byte> buffer = Counting(20);
  EncryptBuffer(none, context, buffer.data(), 20);
  std::vector<Byte> expected = Hex(kExternalCbc40);
  // A chained block depends only on itself and the blocks before it, so the first 16 bytes equal
  // the start of the 40-byte result.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 16, expected.begin()));
  EXPECT_EQ(std::vector<Byte>(buffer.begin() + 16, buffer.end()), std::vector<Byte>({16, 17, 18, 19}));

  // The chain restarts: the same buffer enciphers the same way again, and 40 bytes give the whole chain.
  std::vector<Byte> again = Counting(20);
  EncryptBuffer(none, context, again.data(), 20);
  EXPECT_EQ(again, buffer);
  std::vector<Byte> forty = Counting(40);
  EncryptBuffer(none, context, forty.data(), 40);
  EXPECT_EQ(forty, expected);

  DecryptBuffer(none, context, buffer.data(), 20);
  EXPECT_EQ(buffer, Counting(20));
  DecryptBuffer(none, context, forty.data(), 40);
  EXPECT_EQ(forty, Counting(40));
}

TEST(EngineCipher, ChainFromEcbPrimitive) {
  // CBC computed here from the single-block primitive, block by block.
  TCipherHooks none;
  TCryptoContext context = InitCrypto(none, kKey.data(), Integer(kKey.size()));
  std::vector<Byte> plain(64, 0x5A);  // identical blocks inside one buffer
  std::vector<Byte> expected = plain;
  Byte chain[8] = {};
  for (size_t i = 0; i < expected.size(); i += 8) {
    // Each block is mixed with the enciphered block before it, and the first with zeros. The copy
    // after enciphering must come last, as it feeds the next round.
    for (int j = 0; j < 8; ++j) expected[i + j] ^= chain[j];
    BlowfishEncipher(context.data(), &expected[i]);
    std::memcpy(chain, &expected[i], 8);
  }
  std::vector<Byte> buffer = plain;
  EncryptBuffer(none, context, buffer.data(), Integer(buffer.size()));
  EXPECT_EQ(buffer, expected);
  // Equal plain blocks must give different output; enciphering each block on its own would make
  // them the same.
  EXPECT_NE(std::vector<Byte>(buffer.begin(), buffer.begin() + 8), std::vector<Byte>(buffer.begin() + 8, buffer.begin() + 16));
}

TEST(EngineCipher, ShortAndNegativeLengthsLeaveBufferAlone) {
  TCipherHooks none;
  TCryptoContext context = InitCrypto(none, kKey.data(), Integer(kKey.size()));
  // None of these lengths holds a whole block. The buffer still has 8 bytes, so a block enciphered
  // by mistake would show.
  for (Integer length : {-8, 0, 1, 7}) {
    std::vector<Byte> buffer = Counting(8);
    EncryptBuffer(none, context, buffer.data(), length);
    EXPECT_EQ(buffer, Counting(8)) << length;
  }
}

TEST(EngineCipher, EmptyKeyIsRejected) {
  TCipherHooks none;
  EXPECT_THROW(InitCrypto(none, kKey.data(), 0), Exception);
}

TEST(EngineCipher, HooksReplaceBuiltInAndChainRestartsWhenHookFails) {
  int resets = 0, blocks = 0;
  TCipherHooks hooks;
  // The hook chooses its own context layout, here 12 bytes, and InitCrypto must return it
  // unchanged.
  hooks.OnCryptoInit = [](const Byte* key, Integer length, TCryptoContext& context) {
    context.assign(12, key[0]);
  };
  hooks.OnEncryptBlock = [&blocks](TCryptoContext&, Byte* block) {
    // The second block throws before it is touched. Byte 0 is therefore flipped to 0xFF, byte 8 is
    // still 0, and the third block is never reached.
    if (++blocks == 2) throw Exception("hook failed");
    for (int i = 0; i < 8; ++i) block[i] ^= 0xFF;
  };
  hooks.OnCryptoReset = [&resets](TCryptoContext&) { ++resets; };
  TCryptoContext context = InitCrypto(hooks, kKey.data(), 16);
  EXPECT_EQ(context.size(), 12u);
  std::vector<Byte> buffer(24, 0);
  EXPECT_THROW(EncryptBuffer(hooks, context, buffer.data(), 24), Exception);
  // The reset hook runs once although the encryption ended in an exception.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[8], 0);

  // The built-in chain restarts too when a block fails half-way.
  TCipherHooks failing;
  int calls = 0;
  // This hook passes the first block to the built-in cipher, which leaves a chain value in the
  // context. The failure on the second block must clear those 8 bytes.
  failing.OnEncryptBlock = [&calls](TCryptoContext& c, Byte* block) {
    if (++calls == 2) throw Exception("hook failed");
    BlowfishEncryptBlock(c.data(), block);
  };
  TCryptoContext builtIn = InitCrypto(failing, kKey.data(), Integer(kKey.size()));
  std::vector<Byte> first = Counting(16);
  EXPECT_THROW(EncryptBuffer(failing, builtIn, first.data(), 16), Exception);
  EXPECT_TRUE(std::all_of(builtIn.begin() + BlowfishChainOffset, builtIn.begin() + BlowfishChainOffset + 8,
                          [](Byte b) { return b == 0; }));
  std::vector<Byte> buffer2 = Counting(20);
  // With empty hooks the same context now goes through the built-in path. A chain value left over
  // from the failed call would change the very first block.
  EncryptBuffer(TCipherHooks{}, builtIn, buffer2.data(), 20);
  std::vector<Byte> expected = Hex(kExternalCbc40);
  EXPECT_TRUE(std::equal(buffer2.begin(), buffer2.begin() + 16, expected.begin()));
}

TEST(EngineCipher, ForeignContextIsNotReadAsBuiltIn) {
  // 12 bytes are fewer than BlowfishContextSize, so the built-in cipher must throw instead of
  // reading past the end of the context.
  TCryptoContext small(12, 0);
  Byte block[8] = {};
  EXPECT_THROW(EncryptBlock(TCipherHooks{}, small, block), Exception);
}
