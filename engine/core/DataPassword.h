#pragma once
// One table password with the key made from it. Below the session so that tables can hold
// one without knowing the session.
#include "engine/core/codec/EngineCipher.h"
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

class TDataEngine;

class TDataPassword {
 public:
  // No engine: the process's.
  explicit TDataPassword(TDataEngine* engine);

  String Password;  // case-sensitive
  TMD5Digest Digest{};
  TCryptoContext Cipher;

  // Stores the text, its digest and the cipher built from the digest.
  void SetPassword(const String& text);
  bool Matches(const String& text) const { return Password == text; }
  // Whether 16 stored bytes are this password's digest enciphered with its own key.
  bool MatchesDigest(const Byte* encryptedDigest);
  // Copies text, digest and cipher context.
  void Assign(const TDataPassword& other);

 private:
  TDataEngine* FEngine;
};
