#pragma once
// Explicit-width little-endian encoding of stored and wire formats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "platform/rtl/Types.h"

// In-place access to little-endian fields of a byte buffer (no bounds check:
// the caller has checked the record size).
inline uint16_t LoadU16(const Byte* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const Byte* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint64_t LoadU64(const Byte* p) { return uint64_t{LoadU32(p)} | (uint64_t{LoadU32(p + 4)} << 32); }
inline int16_t LoadI16(const Byte* p) { return static_cast<int16_t>(LoadU16(p)); }
inline int32_t LoadI32(const Byte* p) { return static_cast<int32_t>(LoadU32(p)); }
inline int64_t LoadI64(const Byte* p) { return static_cast<int64_t>(LoadU64(p)); }
inline double LoadDouble(const Byte* p) {
  uint64_t bits = LoadU64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline float LoadSingle(const Byte* p) {
  uint32_t bits = LoadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline void StoreU16(Byte* p, uint16_t v) { p[0] = Byte(v); p[1] = Byte(v >> 8); }
inline void StoreU32(Byte* p, uint32_t v) {
  p[0] = Byte(v); p[1] = Byte(v >> 8); p[2] = Byte(v >> 16); p[3] = Byte(v >> 24);
}
inline void StoreU64(Byte* p, uint64_t v) { StoreU32(p, uint32_t(v)); StoreU32(p + 4, uint32_t(v >> 32)); }
inline void StoreI16(Byte* p, int16_t v) { StoreU16(p, static_cast<uint16_t>(v)); }
inline void StoreI32(Byte* p, int32_t v) { StoreU32(p, static_cast<uint32_t>(v)); }
inline void StoreI64(Byte* p, int64_t v) { StoreU64(p, static_cast<uint64_t>(v)); }
inline void StoreDouble(Byte* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreU64(p, bits);
}
inline void StoreSingle(Byte* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreU32(p, bits);
}

// Appends fields to a growing byte vector.
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(size_t ReserveBytes) { FData.reserve(ReserveBytes); }

  ByteWriter& U8(uint8_t v) { FData.push_back(v); return *this; }
  ByteWriter& I8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
  ByteWriter& U16(uint16_t v) { StoreU16(Grow(2), v); return *this; }
  ByteWriter& U32(uint32_t v) { StoreU32(Grow(4), v); return *this; }
  ByteWriter& U64(uint64_t v) { StoreU64(Grow(8), v); return *this; }
  ByteWriter& I16(int16_t v) { StoreI16(Grow(2), v); return *this; }
  ByteWriter& I32(int32_t v) { StoreI32(Grow(4), v); return *this; }
  ByteWriter& I64(int64_t v) { StoreI64(Grow(8), v); return *this; }
  ByteWriter& F64(double v) { StoreDouble(Grow(8), v); return *this; }
  ByteWriter& F32(float v) { StoreSingle(Grow(4), v); return *this; }
  ByteWriter& Bool(bool v) { return U8(v ? 1 : 0); }
  ByteWriter& Bytes(const void* Data, size_t Count);
  ByteWriter& Bytes(std::span<const Byte> Data) { return Bytes(Data.data(), Data.size()); }
  ByteWriter& Zeros(size_t Count);
  // Length byte then the text; raises EConvertError above 255 bytes.
  ByteWriter& ShortString(const String& s);
  // Exactly Width bytes: the text cut or padded with zero bytes.
  ByteWriter& FixedString(const String& s, size_t Width);

  // Overwrite an already written field (a length or count known only later).
  void PatchU16(size_t Offset, uint16_t v);
  void PatchU32(size_t Offset, uint32_t v);

  size_t Size() const { return FData.size(); }
  const std::vector<Byte>& Data() const { return FData; }
  std::vector<Byte> Take() { return std::move(FData); }
  void Clear() { FData.clear(); }

 private:
  Byte* Grow(size_t n) {
    size_t at = FData.size();
    FData.resize(at + n);
    return FData.data() + at;
  }
  std::vector<Byte> FData;
};

// Reads fields from a byte range without ever reading past its end.
//
// The throwing forms call the overrun handler given to the constructor, which
// should raise the caller's own error (a corrupt file, a bad packet); without
// one, or when it returns, EReadError "Stream read error" is raised. The Try
// forms answer false on an overrun and leave the position unchanged.
class ByteReader {
 public:
  using TOverrunHandler = std::function<void()>;

  explicit ByteReader(std::span<const Byte> Data, TOverrunHandler OnOverrun = nullptr)
      : FData(Data), FOnOverrun(std::move(OnOverrun)) {}
  ByteReader(const void* Data, size_t Size, TOverrunHandler OnOverrun = nullptr)
      : FData(static_cast<const Byte*>(Data), Size), FOnOverrun(std::move(OnOverrun)) {}

  uint8_t U8() { return *Take(1); }
  int8_t I8() { return static_cast<int8_t>(*Take(1)); }
  uint16_t U16() { return LoadU16(Take(2)); }
  uint32_t U32() { return LoadU32(Take(4)); }
  uint64_t U64() { return LoadU64(Take(8)); }
  int16_t I16() { return LoadI16(Take(2)); }
  int32_t I32() { return LoadI32(Take(4)); }
  int64_t I64() { return LoadI64(Take(8)); }
  double F64() { return LoadDouble(Take(8)); }
  float F32() { return LoadSingle(Take(4)); }
  bool Bool() { return *Take(1) != 0; }
  void Bytes(void* Dest, size_t Count) {
    const Byte* p = Take(Count);
    if (Count != 0) std::memcpy(Dest, p, Count);
  }
  // A view of the next Count bytes, valid as long as the underlying data.
  std::span<const Byte> View(size_t Count) { return {Take(Count), Count}; }
  String ShortString();
  // Width bytes; the text ends at the first zero byte.
  String FixedString(size_t Width);
  void Skip(size_t Count) { Take(Count); }

  bool TryU8(uint8_t& v) { return TryLoad(1, [&](const Byte* p) { v = *p; }); }
  bool TryU16(uint16_t& v) { return TryLoad(2, [&](const Byte* p) { v = LoadU16(p); }); }
  bool TryU32(uint32_t& v) { return TryLoad(4, [&](const Byte* p) { v = LoadU32(p); }); }
  bool TryU64(uint64_t& v) { return TryLoad(8, [&](const Byte* p) { v = LoadU64(p); }); }
  bool TryI16(int16_t& v) { return TryLoad(2, [&](const Byte* p) { v = LoadI16(p); }); }
  bool TryI32(int32_t& v) { return TryLoad(4, [&](const Byte* p) { v = LoadI32(p); }); }
  bool TryI64(int64_t& v) { return TryLoad(8, [&](const Byte* p) { v = LoadI64(p); }); }
  bool TryF64(double& v) { return TryLoad(8, [&](const Byte* p) { v = LoadDouble(p); }); }
  bool TryBytes(void* Dest, size_t Count) {
    return TryLoad(Count, [&](const Byte* p) { if (Count) std::memcpy(Dest, p, Count); });
  }
  bool TryShortString(String& s);
  bool TrySkip(size_t Count) { return TryLoad(Count, [](const Byte*) {}); }

  bool Has(size_t Count) const { return Count <= Remaining(); }
  size_t Position() const { return FPos; }
  // Moves to an absolute offset within the data (the end is allowed).
  void Seek(size_t Offset);
  size_t Size() const { return FData.size(); }
  size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos == FData.size(); }

 private:
  const Byte* Take(size_t n) {
    if (n > Remaining()) Overrun();
    const Byte* p = FData.data() + FPos;
    FPos += n;
    return p;
  }
  template <typename F>
  bool TryLoad(size_t n, F&& load) {
    if (n > Remaining()) return false;
    load(FData.data() + FPos);
    FPos += n;
    return true;
  }
  [[noreturn]] void Overrun();

  std::span<const Byte> FData;
  size_t FPos = 0;
  TOverrunHandler FOnOverrun;
};
