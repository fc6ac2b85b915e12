// The string cipher against an independent Twofish (native tree only).
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>

#include "console/CryptoTwofish.h"

namespace {

// Twofish-128 in 8-bit cipher feedback with IV = E_K(FF x 16), one byte per call.
String OracleCfb8(const String& text, const String& key, bool encrypt) {
  // A shorter key is filled up with zero bytes. Keys over 16 bytes would run past the array; the
  // caller makes none longer.
  Byte k[16] = {};
  std::copy(key.begin(), key.end(), k);
  gcry_cipher_hd_t ecb;
  EXPECT_EQ(gcry_cipher_open(&ecb, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0), 0u);
  EXPECT_EQ(gcry_cipher_setkey(ecb, k, 16), 0u);
  Byte reg[16], enc[16];
  std::fill(reg, reg + 16, 0xFF);
  gcry_cipher_encrypt(ecb, enc, 16, reg, 16);
  std::copy(enc, enc + 16, reg);
  String out;
  for (char c : text) {
    // Both directions encrypt the register, and the first byte of the result is combined with the
    // text byte by XOR.
    gcry_cipher_encrypt(ecb, enc, 16, reg, 16);
    Byte in = static_cast<Byte>(c), o = in ^ enc[0];
    // The register moves one byte to the left, and the ciphertext byte enters at its end: the
    // output when encrypting, the input when decrypting.
    std::copy(reg + 1, reg + 16, reg);
    reg[15] = encrypt ? o : in;
    out += static_cast<char>(o);
  }
  gcry_cipher_close(ecb);
  return out;
}

TEST(CryptoTwofishOracle, StringCipherMatchesIndependentTwofish) {
  // This call also initialises libgcrypt, so it comes before any cipher is opened.
  ASSERT_NE(gcry_check_version(nullptr), nullptr);
  Byte zero[16] = {}, out[16];
  TwofishEncryptBlock(String(), zero, out);
  gcry_cipher_hd_t ecb;
  ASSERT_EQ(gcry_cipher_open(&ecb, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0), 0u);
  gcry_cipher_setkey(ecb, zero, 16);
  Byte expected[16];
  gcry_cipher_encrypt(ecb, expected, 16, zero, 16);
  gcry_cipher_close(ecb);
  // The explicit length of 16 keeps zero bytes from ending the comparison early.
  EXPECT_EQ(String(reinterpret_cast<char*>(out), 16), String(reinterpret_cast<char*>(expected), 16));

  // A fixed seed repeats the same 200 rounds on each run, so a reported round number can be
  // reproduced.
  std::mt19937 rng(134);
  for (int round = 0; round < 200; ++round) {
    // Keys get 2 to 16 bytes and texts 0 to 299, so an empty text can occur.
    String key(2 + rng() % 15, '\0'), text(rng() % 300, '\0');
    for (char& c : key) c = static_cast<char>(rng());
    for (char& c : text) c = static_cast<char>(rng());
    String cipher = TwofishEncryptString(text, key);
    ASSERT_EQ(cipher, OracleCfb8(text, key, true)) << round;
    ASSERT_EQ(TwofishDecryptString(cipher, key), text) << round;
    // The independent code must also read the ciphertext, so an error shared by the tested pair
    // would not pass as a good round trip.
    ASSERT_EQ(OracleCfb8(cipher, key, false), text) << round;
  }
}

}  // namespace
