#pragma once
// The packet that carries every remote request and reply: a 27-byte header (signature digest,
// total length, compression byte, code, body length), a body of length-prefixed items, optional
// zlib compression of the body and encryption from offset 20. Client sessions and the server
// build and read packets with this one codec. All integers are little-endian.
#include <array>
#include <cstddef>
#include <vector>

#include "engine/core/codec/BufferCompression.h"
#include "engine/core/codec/EngineCipher.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/ParamBlock.h"
#include "platform/rtl/Types.h"

inline constexpr Cardinal RemoteHeaderSize = 27;
// A packet buffer starts this small and grows with what it holds.
inline constexpr size_t RemoteBufferStart = 1024;
// Between packets a buffer keeps up to this much; a larger one goes back to the start size.
inline constexpr size_t RemoteBufferKeep = 65536;
// From this peer version small bodies are sent uncompressed or at level 1.
inline constexpr Int64 AdaptiveCompressionVersion = 41100;
// From this server version failure replies carry the line and column.
inline constexpr Int64 FailureNumbersVersion = 40900;
// Largest packet we build or accept, compressed or decoded.
inline constexpr Cardinal MaxRemotePacketSize = 0x40000000;
// Bytes at the end of every packet that encryption leaves in clear. Peers rely on the total
// length being 27 + body rounded up to 8, so up to four body bytes may travel there.
inline constexpr Cardinal ClearPacketTail = 4;
// Longest text item.
inline constexpr Cardinal MaxRemoteTextLength = 255;

struct TRemotePacketHeader {
  TMD5Digest Digest{};
  Cardinal TotalLength = 0;
  Byte Compression = 0;
  Word Code = 0;
  Cardinal BodyLength = 0;
};

void WritePacketHeader(const TRemotePacketHeader& header, Byte* dest);
TRemotePacketHeader ReadPacketHeader(const Byte* source);

// The compression byte for used level L and asked level S, and its two readings.
Byte PacketCompressionByte(Byte used, Byte asked);
Byte UsedCompressionLevel(Byte compressionByte);
Byte AskedCompressionLevel(Byte compressionByte);
// The level a body of that length is compressed at, given the peer's version and the asked level.
Byte ChoosePacketCompression(Int64 peerVersion, Byte asked, Cardinal bodyLength);
// 27 + body length, rounded up to a multiple of 8.
Cardinal PacketTotalLength(Cardinal bodyLength);

// How one side finishes and decodes its packets.
struct TPacketCodecSettings {
  TMD5Digest Digest{};               // stamped into finished packets
  Byte AskedLevel = 0;               // the client's RemoteCompression, 0..9
  Int64 PeerVersion = 0;             // the other side's engine version; 0 while unknown
  const TCompressionHooks* Compression = nullptr;  // nullptr: built-in zlib
  const TCipherHooks* CipherHooks = nullptr;       // nullptr: built-in cipher
  TCryptoContext* Cipher = nullptr;  // nullptr: packets travel in clear
  Cardinal MaxDecodedSize = MaxRemotePacketSize;  // header included; larger fails with 15002
};

// One packet buffer with its write or read position. The buffer starts at RemoteBufferStart, at
// least doubles when it grows (zero-filled) and Shrink cuts one above RemoteBufferKeep back.
class TRemotePacket {
 public:
  TRemotePacket();

  // --- building ---------------------------------------------------------------
  void SetCode(Word code) { FHeader.Code = code; }
  Word GetCode() const { return FHeader.Code; }
  // Position 27, body length 0.
  void Clear();
  void WriteValue(const void* data, Cardinal count);
  void WriteByte(Byte value) { WriteValue(&value, 1); }
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WriteWord(Word value);
  void WriteInteger(Integer value);
  void WriteCardinal(Cardinal value);
  void WriteInt64(Int64 value);
  void WriteDouble(double value);
  // Without length byte or terminator; at most 255 characters are sent.
  void WriteText(const String& text);
  // A 4-byte count item, then one text item per entry.
  void WriteTexts(const std::vector<String>& texts);
  // Compresses, stamps the header, pads with zeros and encrypts; Length() is then the packet to send.
  void Finish(const TPacketCodecSettings& settings);
  // The clear 27-byte header of the last finished packet.
  const std::array<Byte, RemoteHeaderSize>& LastHeader() const { return FLastHeader; }

  // --- receiving --------------------------------------------------------------------
  // Room after `received` bytes towards a packet of `wanted` bytes in all. The buffer grows by what
  // is missing, but by no more than has arrived already (or RemoteBufferKeep while little has), so
  // that a length field alone never sizes it. Returns the bytes from `received` to the buffer's end,
  // which may reach past `wanted`; 0 when `wanted` cannot be a packet.
  size_t ReceiveRoom(Cardinal received, Cardinal wanted);
  // Puts received bytes in place (for tests and loop-back use).
  void Assign(const Byte* data, size_t count);
  // Decrypts, decompresses and sets the read position to 27. A packet whose lengths do not fit
  // raises engine error 15002.
  void Decode(const TPacketCodecSettings& settings);

  // --- reading items ---------------------------------------------------------------
  // Reads the next item into dest and returns its length. Raises 15002, reading nothing, when
  // the length field or the item runs past the body, or the length is negative or above capacity.
  Integer ReadValue(void* dest, size_t capacity);
  std::vector<Byte> ReadBytes(size_t capacity = MaxRemotePacketSize);
  // Fixed-width readers: a shorter item leaves the rest zero.
  Byte ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  Word ReadWord();
  Integer ReadInteger();
  Cardinal ReadCardinal();
  Int64 ReadInt64();
  double ReadDouble();
  String ReadText(size_t capacity = MaxRemoteTextLength);
  std::vector<String> ReadTexts();
  bool AtEnd() const { return FPosition >= EndOfBody(); }

  // --- state -------------------------------------------------------------------------
  const TRemotePacketHeader& Header() const { return FHeader; }
  Byte* Data() { return FBuffer.data(); }
  const Byte* Data() const { return FBuffer.data(); }
  // Bytes allocated for the buffer.
  size_t Capacity() const { return FBuffer.capacity(); }
  // The finished packet's total length, or the decoded packet's 27 + body length.
  Cardinal Length() const { return FHeader.TotalLength; }
  Cardinal Position() const { return FPosition; }
  void Shrink();

 private:
  void Grow(size_t size);
  // Reallocates to exactly that size: the vector's own growth could overshoot a cap.
  void Resize(size_t size);
  Cardinal EndOfBody() const { return RemoteHeaderSize + FHeader.BodyLength; }
  Integer ReadFixed(void* dest, size_t width);

  std::vector<Byte> FBuffer;
  TRemotePacketHeader FHeader;
  Cardinal FPosition = RemoteHeaderSize;
  std::array<Byte, RemoteHeaderSize> FLastHeader{};
};

// The failure body: eight texts (user, database, table, field, index, message, procedure,
// event), then the line and column for peers from version 40900. The server text is the
// receiver's own and does not travel.
void WriteFailureBody(TRemotePacket& packet, const TEngineErrorContext& context, Int64 clientVersion);
TEngineErrorContext ReadFailureBody(TRemotePacket& packet, Int64 serverVersion);

// The parameter block: a 2-byte count item, one 768-byte descriptor item per parameter, one item
// per parameter with its not-null byte and value bytes, and after a BLOB parameter's value an item
// with the BLOB's bytes.
void WriteParamBlock(TRemotePacket& packet, const TParamBlock& params);
TParamBlock ReadParamBlock(TRemotePacket& packet);
