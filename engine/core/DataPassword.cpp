/*
 * Turns a password into an MD5 digest and a cipher keyed by that digest, and tests stored digests
 * against them.
 */
#include "engine/core/DataPassword.h"

#include <cstring>

#include "engine/core/DataEngine.h"

TDataPassword::TDataPassword(TDataEngine* engine) : FEngine(engine ? engine : Engine()) {}

void TDataPassword::SetPassword(const String& text) {
  Password = text.substr(0, 255);
  Digest = MD5DigestOfString(Password);
  Cipher = FEngine->InitCrypto(Digest.data(), static_cast<Integer>(Digest.size()));
}

bool TDataPassword::MatchesDigest(const Byte* encryptedDigest) {
  // Deciphering works on a local copy, so the caller's stored bytes stay intact for the next
  // password tried.
  TMD5Digest copy;
  std::memcpy(copy.data(), encryptedDigest, copy.size());
  FEngine->DecryptBuffer(Cipher, copy.data(), static_cast<Integer>(copy.size()));
  return SameDigest(copy, Digest);
}

void TDataPassword::Assign(const TDataPassword& other) {
  Password = other.Password;
  Digest = other.Digest;
  Cipher = other.Cipher;
}
