#pragma once
// 16-byte message digest: stamps files, compressed sections and packets, and turns passwords into keys.
#include <array>
#include <cstddef>

#include "platform/rtl/Types.h"

using TMD5Digest = std::array<Byte, 16>;

TMD5Digest MD5DigestOfBuffer(const void* data, size_t count);
// The digests of count buffers of length bytes each, as MD5DigestOfBuffer gives them, several
// computed side by side.
void MD5DigestsOfBuffers(const Byte* const* buffers, size_t count, size_t length, TMD5Digest* digests);
TMD5Digest MD5DigestOfString(const String& text);
bool SameDigest(const TMD5Digest& a, const TMD5Digest& b);
// Lower-case hexadecimal text of a digest, for logs and tests.
String DigestToHex(const TMD5Digest& digest);
