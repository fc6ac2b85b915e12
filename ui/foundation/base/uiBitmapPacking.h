#pragma once
// The run-length packed form of a bitmap's stored data ("XDBM"): a 10-byte
// header (Int32 size of what follows, the signature, UInt16 version), then
// packets over blocks of B bytes. Packets start with a control byte: bit 7
// set is a literal run of (control and 127) blocks, clear is one block that
// stands for (control and 127) copies.
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

inline constexpr char BitmapPackSignature[4] = {'X', 'D', 'B', 'M'};
inline constexpr Word BitmapPackVersion = 2;
inline constexpr Integer BitmapPackMaxRun = 125;

// Version 2 data: B, R (= Size mod B), the first R bytes raw, then packets.
// A block size of 0 counts as 1.
std::vector<Byte> PackBitmapBlocks(const Byte* Data, size_t Size, Byte BlockSize);
// Unpacks Size bytes of version 1 (single-byte packets, no B and R bytes) or
// version 2 data; any other version gives nothing. Raises EReadError
// "Stream read error" when a count or length runs past the data.
std::vector<Byte> UnpackBitmapBlocks(const Byte* Data, size_t Size, Word Version);

// Writes the header and the packed Data at the stream's position.
void WritePackedBitmapData(TStream* Stream, const Byte* Data, size_t Size, Byte BlockSize);
// At the stream's position: when the packed form's header is there, reads
// it whole and answers the unpacked bytes in Unpacked (positioned at 0);
// otherwise answers false with the position unchanged. A header whose size
// runs past the stream or a corrupt body raises EReadError.
bool ReadPackedBitmapData(TStream* Stream, TMemoryStream& Unpacked);
