/*
 * Encodes and decodes remote packets in one growable buffer that serves both directions. A sender
 * calls Clear, writes items, then calls Finish, which compresses, stamps the header, pads and
 * encrypts in place. A receiver fills the buffer through ReceiveRoom, calls Decode and reads the
 * items in the order they were written, since an item carries a length but no type. FPosition is
 * the cursor for both writing and reading, and FHeader.BodyLength marks where the items end. The
 * free functions lay failure and parameter bodies over these items.
 */
#include "engine/core/codec/RemotePacket.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/ByteIO.h"

namespace detail {
namespace {

[[noreturn]] void RaiseBadPacket() { RaiseEngineError(ZDB_UNCOMPRESS, TEngineErrorContext{}); }

// Deflate cannot expand more than about 1,032 to 1; a larger claim is a forged stream.
size_t MaxInflatedSize(Cardinal compressed) {
  // A 100-byte body may inflate to 105,024 bytes at most; the cap below also keeps header plus
  // body within MaxRemotePacketSize.
  const size_t bound = size_t(compressed) * 1040 + 1024;
  return std::min<size_t>(bound, MaxRemotePacketSize - RemoteHeaderSize);
}

const TCompressionHooks& CompressionOf(const TPacketCodecSettings& s) {
  // Static, because the function returns a reference that must outlive the call.
  static const TCompressionHooks none;
  return s.Compression ? *s.Compression : none;
}

const TCipherHooks& CipherOf(const TPacketCodecSettings& s) {
  static const TCipherHooks none;
  return s.CipherHooks ? *s.CipherHooks : none;
}

}  // namespace
}  // namespace detail

// --- header and levels ----------------------------------------------------------------

void WritePacketHeader(const TRemotePacketHeader& header, Byte* dest) {
  // Fields go to fixed offsets one by one: the code at 21 and the body length at 23 are unaligned,
  // so the struct's own layout does not match the wire.
  std::memcpy(dest, header.Digest.data(), 16);
  StoreU32(dest + 16, header.TotalLength);
  dest[20] = header.Compression;
  StoreU16(dest + 21, header.Code);
  StoreU32(dest + 23, header.BodyLength);
}

TRemotePacketHeader ReadPacketHeader(const Byte* source) {
  TRemotePacketHeader header;
  std::memcpy(header.Digest.data(), source, 16);
  header.TotalLength = LoadU32(source + 16);
  header.Compression = source[20];
  header.Code = LoadU16(source + 21);
  header.BodyLength = LoadU32(source + 23);
  return header;
}

Byte PacketCompressionByte(Byte used, Byte asked) {
  // Two decimal digits, asked then used: used 1 and asked 6 give 61, used 0 and asked 6 give 60.
  // Equal levels give the single digit, so 6 reads back as 6 for both. Levels must stay within 0
  // to 9.
  return used == asked ? used : static_cast<Byte>(used + 10 * asked);
}

Byte UsedCompressionLevel(Byte compressionByte) {
  return compressionByte <= 9 ? compressionByte : static_cast<Byte>(compressionByte % 10);
}

Byte AskedCompressionLevel(Byte compressionByte) {
  return compressionByte <= 9 ? compressionByte : static_cast<Byte>(compressionByte / 10);
}

Byte ChoosePacketCompression(Int64 peerVersion, Byte asked, Cardinal bodyLength) {
  // An unknown peer has version 0 and so gets the asked level whatever the body's length.
  if (peerVersion < AdaptiveCompressionVersion || asked == 0) return asked;
  if (bodyLength <= 16) return 0;
  if (bodyLength <= 1024) return 1;
  return asked;
}

// A body of 10 bytes gives 44 / 8 * 8 = 40; an empty one gives 32.
Cardinal PacketTotalLength(Cardinal bodyLength) { return (RemoteHeaderSize + bodyLength + 7) / 8 * 8; }

// --- the packet -------------------------------------------------------------------------

TRemotePacket::TRemotePacket() : FBuffer(RemoteBufferStart, 0) {}

void TRemotePacket::Resize(size_t size) {
  if (size > FBuffer.capacity()) FBuffer.reserve(size);
  FBuffer.resize(size, 0);
}

void TRemotePacket::Grow(size_t size) {
  // Doubling keeps a packet written item by item, or received piece by piece, linear.
  if (size > FBuffer.size()) Resize(std::max(size, std::min(FBuffer.size() * 2, size_t(MaxRemotePacketSize))));
}

void TRemotePacket::Shrink() {
  if (FBuffer.capacity() > RemoteBufferKeep) {
    // Swapping in a fresh vector is what releases the memory; resizing the old one would keep its
    // capacity.
    std::vector<Byte> small(RemoteBufferStart, 0);
    FBuffer.swap(small);
  }
  // What lay beyond the cut is gone: a decoded reply no longer reaches past the buffer.
  if (EndOfBody() > FBuffer.size()) {
    FHeader.BodyLength = 0;
    FHeader.TotalLength = 0;
    FPosition = RemoteHeaderSize;
  }
}

void TRemotePacket::Clear() {
  Grow(RemoteHeaderSize);
  // The code in FHeader survives, so SetCode may come before or after Clear.
  FPosition = RemoteHeaderSize;
  FHeader.BodyLength = 0;
}

void TRemotePacket::WriteValue(const void* data, Cardinal count) {
  // Computed in size_t so that a huge count cannot wrap past the check, which throws before
  // anything has changed. A 3-byte value at position 27 ends at 34 and adds 7 to the body length.
  // Data must not point into this packet's own buffer, because Grow may reallocate it.
  const size_t end = size_t(FPosition) + 4 + count;
  if (end > MaxRemotePacketSize) throw EStreamError("Remote packet too large");
  Grow(end);
  StoreU32(FBuffer.data() + FPosition, count);
  if (count) std::memcpy(FBuffer.data() + FPosition + 4, data, count);
  FPosition = static_cast<Cardinal>(end);
  FHeader.BodyLength += 4 + count;
}

void TRemotePacket::WriteWord(Word value) {
  Byte b[2];
  StoreU16(b, value);
  WriteValue(b, 2);
}

void TRemotePacket::WriteInteger(Integer value) { WriteCardinal(static_cast<Cardinal>(value)); }

void TRemotePacket::WriteCardinal(Cardinal value) {
  Byte b[4];
  StoreU32(b, value);
  WriteValue(b, 4);
}

void TRemotePacket::WriteInt64(Int64 value) {
  Byte b[8];
  StoreI64(b, value);
  WriteValue(b, 8);
}

void TRemotePacket::WriteDouble(double value) {
  Byte b[8];
  StoreDouble(b, value);
  WriteValue(b, 8);
}

void TRemotePacket::WriteText(const String& text) {
  // The cut matches ReadText's default capacity: a longer item would make the receiver raise an
  // error.
  WriteValue(text.data(), static_cast<Cardinal>(std::min<size_t>(text.size(), MaxRemoteTextLength)));
}

void TRemotePacket::WriteTexts(const std::vector<String>& texts) {
  WriteCardinal(static_cast<Cardinal>(texts.size()));
  for (const String& text : texts) WriteText(text);
}

void TRemotePacket::Finish(const TPacketCodecSettings& settings) {
  // A level above 9 would not fit the decimal digits of the compression byte.
  const Byte asked = std::min<Byte>(settings.AskedLevel, 9);
  Cardinal body = FHeader.BodyLength;
  const Byte used = ChoosePacketCompression(settings.PeerVersion, asked, body);
  if (used != 0) {
    std::vector<Byte> packed = EngineCompressBuffer(detail::CompressionOf(settings), FBuffer.data() + RemoteHeaderSize,
                                                    static_cast<Integer>(body), used);
    // The 8 bytes held back leave room for the padding, so the total length cannot pass
    // MaxRemotePacketSize.
    if (packed.size() > MaxRemotePacketSize - RemoteHeaderSize - 8)
      RaiseEngineError(ZDB_COMPRESS, TEngineErrorContext{});
    body = static_cast<Cardinal>(packed.size());
    // Data that does not compress can come out longer than it went in, so the buffer may have to
    // grow here.
    Grow(RemoteHeaderSize + body);
    std::memcpy(FBuffer.data() + RemoteHeaderSize, packed.data(), body);
  }
  FHeader.Digest = settings.Digest;
  FHeader.Compression = PacketCompressionByte(used, asked);
  FHeader.BodyLength = body;
  FHeader.TotalLength = PacketTotalLength(body);
  Grow(FHeader.TotalLength);
  // Padding is never read; zeros keep the packet free of stale bytes.
  std::fill(FBuffer.begin() + RemoteHeaderSize + body, FBuffer.begin() + FHeader.TotalLength, Byte{0});
  WritePacketHeader(FHeader, FBuffer.data());
  // Copied before encryption, which scrambles the header from offset 20 on.
  std::memcpy(FLastHeader.data(), FBuffer.data(), RemoteHeaderSize);
  // The digest and total length stay in clear, so the receiver knows the packet's size before
  // decrypting. The total is a multiple of 8, so starting at 20 always leaves a 4-byte tail: a
  // 40-byte packet has 20 bytes here, 16 encrypted and 4 clear.
  if (settings.Cipher)
    EncryptBuffer(detail::CipherOf(settings), *settings.Cipher, FBuffer.data() + 20,
                  static_cast<Integer>(FHeader.TotalLength - 20));
  // The position is now past the items and the body may be compressed, so Clear must come before
  // the next packet is written.
  FPosition = FHeader.TotalLength;
}

size_t TRemotePacket::ReceiveRoom(Cardinal received, Cardinal wanted) {
  if (wanted > MaxRemotePacketSize || received > FBuffer.size()) return 0;
  if (wanted > FBuffer.size()) {
    // With nothing received and 1,000,000 wanted, the buffer grows to 65,536; once those have
    // arrived, to 131,072. Growing may move the buffer, so callers must fetch Data() again after
    // this call.
    const size_t size = std::min<size_t>(wanted, size_t(received) + std::max<size_t>(received, RemoteBufferKeep));
    if (size > FBuffer.size()) Resize(size);
  }
  return FBuffer.size() - received;
}

void TRemotePacket::Assign(const Byte* data, size_t count) {
  Grow(count);
  if (count) std::memcpy(FBuffer.data(), data, count);
}

void TRemotePacket::Decode(const TPacketCodecSettings& settings) {
  // Readable before decryption because encryption starts at offset 20. The check below is against
  // the buffer's size, not the bytes received, so the whole packet must already be in place.
  const Cardinal total = LoadU32(FBuffer.data() + 16);
  if (total < RemoteHeaderSize || total > FBuffer.size()) detail::RaiseBadPacket();
  if (settings.Cipher)
    DecryptBuffer(detail::CipherOf(settings), *settings.Cipher, FBuffer.data() + 20, static_cast<Integer>(total - 20));
  // Only now are the compression byte, code and body length in clear.
  FHeader = ReadPacketHeader(FBuffer.data());
  if (FHeader.BodyLength > total - RemoteHeaderSize) detail::RaiseBadPacket();
  // A cap no larger than the header gives 0 here instead of wrapping around in the unsigned
  // subtraction.
  const Cardinal maxBody = settings.MaxDecodedSize > RemoteHeaderSize
                              ? std::min(settings.MaxDecodedSize, MaxRemotePacketSize) - RemoteHeaderSize
                              : 0;
  if (UsedCompressionLevel(FHeader.Compression) != 0) {
    // The compressed body moves out of the way and inflates straight into this buffer.
    const std::vector<Byte> compressed(FBuffer.begin() + RemoteHeaderSize,
                                       FBuffer.begin() + RemoteHeaderSize + FHeader.BodyLength);
    const size_t limit = std::min<size_t>(maxBody, detail::MaxInflatedSize(FHeader.BodyLength));
    size_t length = 0;
    if (settings.Compression && settings.Compression->OnDecompress) {
      std::vector<Byte> body = EngineDecompressBuffer(*settings.Compression, compressed.data(),
                                                      static_cast<Integer>(compressed.size()), limit);
      length = body.size();
      Grow(RemoteHeaderSize + length);
      if (length) std::memcpy(FBuffer.data() + RemoteHeaderSize, body.data(), length);
    } else {
      // A small cap is room enough at once, so that inflating never doubles past it.
      const size_t room = (RemoteHeaderSize + limit + RemoteBufferStart - 1) / RemoteBufferStart * RemoteBufferStart;
      // A limit of 3,000 gives a room of 3,072. Above RemoteBufferKeep nothing is reserved up
      // front, and the buffer is left to grow as data inflates.
      if (room <= RemoteBufferKeep && FBuffer.capacity() < room) FBuffer.reserve(room);
      try {
        length = DecompressInto(compressed.data(), static_cast<Integer>(compressed.size()), FBuffer, RemoteHeaderSize,
                                limit, RemoteBufferStart);
      } catch (...) {
        // Whatever the built-in inflater throws reaches the caller as the same engine error as a
        // bad length.
        detail::RaiseBadPacket();
      }
    }
    FHeader.BodyLength = static_cast<Cardinal>(length);
  } else if (FHeader.BodyLength > maxBody) {
    detail::RaiseBadPacket();
  }
  FHeader.TotalLength = RemoteHeaderSize + FHeader.BodyLength;
  // The buffer's header now gives the decoded lengths without padding, but the compression byte
  // stays as received. Decoding the same buffer twice would therefore try to inflate plain data.
  WritePacketHeader(FHeader, FBuffer.data());
  FPosition = RemoteHeaderSize;
}

Integer TRemotePacket::ReadValue(void* dest, size_t capacity) {
  const Cardinal end = EndOfBody();
  // The position is compared first because the subtraction is unsigned and would wrap if it lay
  // past the end.
  if (FPosition > end || end - FPosition < 4) detail::RaiseBadPacket();
  const Integer length = LoadI32(FBuffer.data() + FPosition);
  if (length < 0 || Cardinal(length) > end - FPosition - 4 || size_t(length) > capacity) detail::RaiseBadPacket();
  if (length) std::memcpy(dest, FBuffer.data() + FPosition + 4, size_t(length));
  // Moved only after all checks and the copy, so a failed read leaves the position on the same
  // item.
  FPosition += 4 + Cardinal(length);
  return length;
}

std::vector<Byte> TRemotePacket::ReadBytes(size_t capacity) {
  const Cardinal end = EndOfBody();
  if (FPosition > end || end - FPosition < 4) detail::RaiseBadPacket();
  // The length is checked here before memory is allocated for it; ReadValue then reads it again
  // and moves the position.
  const Integer length = LoadI32(FBuffer.data() + FPosition);
  if (length < 0 || Cardinal(length) > end - FPosition - 4 || size_t(length) > capacity) detail::RaiseBadPacket();
  std::vector<Byte> result(static_cast<size_t>(length));
  ReadValue(result.data(), result.size());
  return result;
}

Integer TRemotePacket::ReadFixed(void* dest, size_t width) {
  // With little-endian values, the zeroed rest widens a short item without a sign: a 2-byte item
  // of 0xFFFF read by ReadInteger gives 65,535, not -1. An item longer than the width raises an
  // error.
  std::memset(dest, 0, width);
  return ReadValue(dest, width);
}

Byte TRemotePacket::ReadByte() {
  Byte b[1];
  ReadFixed(b, 1);
  return b[0];
}

Word TRemotePacket::ReadWord() {
  Byte b[2];
  ReadFixed(b, 2);
  return LoadU16(b);
}

Integer TRemotePacket::ReadInteger() { return static_cast<Integer>(ReadCardinal()); }

Cardinal TRemotePacket::ReadCardinal() {
  Byte b[4];
  ReadFixed(b, 4);
  return LoadU32(b);
}

Int64 TRemotePacket::ReadInt64() {
  Byte b[8];
  ReadFixed(b, 8);
  return LoadI64(b);
}

double TRemotePacket::ReadDouble() {
  Byte b[8];
  ReadFixed(b, 8);
  return LoadDouble(b);
}

String TRemotePacket::ReadText(size_t capacity) {
  const std::vector<Byte> bytes = ReadBytes(capacity);
  return String(bytes.begin(), bytes.end());
}

std::vector<String> TRemotePacket::ReadTexts() {
  // A successful read leaves FPosition at or before the end of the body, so the subtraction below
  // cannot wrap.
  const Cardinal count = ReadCardinal();
  std::vector<String> texts;
  // Every entry needs at least its 4-byte length: a larger count is a forged one.
  if (count > (EndOfBody() - FPosition) / 4) detail::RaiseBadPacket();
  texts.reserve(count);
  for (Cardinal i = 0; i < count; ++i) texts.push_back(ReadText());
  return texts;
}

// --- failure body ---------------------------------------------------------------------------

void WriteFailureBody(TRemotePacket& packet, const TEngineErrorContext& context, Int64 clientVersion) {
  // This order is the wire format; ReadFailureBody must list the same texts in the same order.
  for (const String* text : {&context.User, &context.Database, &context.Table, &context.Field, &context.Index,
                             &context.Message, &context.Procedure, &context.Event})
    packet.WriteText(*text);
  if (clientVersion >= FailureNumbersVersion) {
    packet.WriteInteger(context.Line);
    packet.WriteInteger(context.Column);
  }
}

TEngineErrorContext ReadFailureBody(TRemotePacket& packet, Int64 serverVersion) {
  TEngineErrorContext context;
  for (String* text : {&context.User, &context.Database, &context.Table, &context.Field, &context.Index,
                       &context.Message, &context.Procedure, &context.Event})
    *text = packet.ReadText();
  // Older servers send no numbers, and reading them would run past the body and raise an error.
  if (serverVersion >= FailureNumbersVersion) {
    context.Line = packet.ReadInteger();
    context.Column = packet.ReadInteger();
  }
  return context;
}

// --- parameter block ----------------------------------------------------------------------------

namespace detail {
namespace {

// Parameter values that name bytes outside their record are the caller's fault, not the wire's.
void CheckParamValue(const TFieldDesc& desc, size_t recordSize) {
  // The extra byte is the not-null byte ahead of the value: offset 10 and size 4 occupy bytes 10
  // to 14 and need a record of 15.
  if (size_t(desc.Offset) + desc.PhysicalSize + 1 > recordSize)
    throw EListError("Parameter value lies outside the parameter record");
}

}  // namespace
}  // namespace detail

void WriteParamBlock(TRemotePacket& packet, const TParamBlock& params) {
  // The count travels as a word, so parameters past 65,535 are not sent.
  const Word count = static_cast<Word>(std::min<size_t>(params.Params.size(), 0xFFFF));
  packet.WriteWord(count);
  Byte desc[FieldDescSize];
  for (Word i = 0; i < count; ++i) {
    WriteFieldDesc(params.Params[i], desc);
    packet.WriteValue(desc, FieldDescSize);
  }
  // Values follow only after all descriptors, because the reader sizes its record from the
  // descriptors first. A value outside the record throws midway and leaves the packet partly
  // written.
  for (Word i = 0; i < count; ++i) {
    const TFieldDesc& d = params.Params[i];
    detail::CheckParamValue(d, params.Record.size());
    packet.WriteValue(params.Record.data() + d.Offset, Cardinal(d.PhysicalSize) + 1);
    if (d.DataType == FIELD_TYPE_BLOB) {
      static const std::vector<Byte> none;
      // A BLOB parameter without an entry still sends an empty item, since the reader expects one
      // after each BLOB value.
      const std::vector<Byte>& blob = i < params.Blobs.size() ? params.Blobs[i] : none;
      packet.WriteValue(blob.data(), static_cast<Cardinal>(blob.size()));
    }
  }
}

TParamBlock ReadParamBlock(TRemotePacket& packet) {
  TParamBlock block;
  const Word count = packet.ReadWord();
  Byte desc[FieldDescSize];
  size_t recordSize = 0;
  for (Word i = 0; i < count; ++i) {
    if (packet.ReadValue(desc, FieldDescSize) != FieldDescSize) detail::RaiseBadPacket();
    block.Params.push_back(ReadFieldDesc(desc));
    const TFieldDesc& d = block.Params.back();
    // The BLOB's length and number are stored over the first 8 value bytes below, so a narrower
    // field would be overrun.
    if (d.DataType == FIELD_TYPE_BLOB && d.PhysicalSize < 8) detail::RaiseBadPacket();
    // The record reaches to the furthest value's end: offset 0 with size 4 and offset 5 with size
    // 8 give max(5, 14) = 14.
    recordSize = std::max(recordSize, size_t(d.Offset) + d.PhysicalSize + 1);
  }
  block.Record.assign(recordSize, 0);
  // One entry per parameter keeps Blobs and Params on the same index; entries of other types stay
  // empty.
  block.Blobs.resize(count);
  for (Word i = 0; i < count; ++i) {
    const TFieldDesc& d = block.Params[i];
    const size_t width = size_t(d.PhysicalSize) + 1;
    if (size_t(packet.ReadValue(block.Record.data() + d.Offset, width)) != width) detail::RaiseBadPacket();
    if (d.DataType == FIELD_TYPE_BLOB) {
      block.Blobs[i] = packet.ReadBytes();
      // Skips the not-null byte. The sender's 8 bytes are replaced with the received length and
      // the parameter's index plus one, so the first parameter gets 1.
      Byte* value = block.Record.data() + d.Offset + 1;
      StoreU32(value, static_cast<Cardinal>(block.Blobs[i].size()));
      StoreU32(value + 4, Cardinal(i) + 1);
    }
  }
  return block;
}
