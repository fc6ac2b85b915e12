#pragma once
// A small set of enumeration values (ordinals 0..63), stored as a bit mask
// so that sets with given bit values can be written and read as integers.
#include <cstdint>
#include <initializer_list>
#include <type_traits>

template <typename E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds enumeration values");

 public:
  constexpr TSet() = default;
  constexpr TSet(E Element) : FBits(Bit(Element)) {}
  constexpr TSet(std::initializer_list<E> Elements) {
    for (E e : Elements) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t Bits) { TSet s; s.FBits = Bits; return s; }
  constexpr uint64_t Bits() const { return FBits; }

  constexpr bool Contains(E Element) const { return (FBits & Bit(Element)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E Element) { FBits |= Bit(Element); return *this; }
  constexpr TSet& Exclude(E Element) { FBits &= ~Bit(Element); return *this; }
  constexpr void Clear() { FBits = 0; }
  // True when every element of Other is in this set.
  constexpr bool ContainsAll(TSet Other) const { return (FBits & Other.FBits) == Other.FBits; }
  constexpr bool ContainsAny(TSet Other) const { return (FBits & Other.FBits) != 0; }

  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.FBits | b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.FBits & b.FBits); }
  constexpr TSet& operator+=(TSet b) { FBits |= b.FBits; return *this; }
  constexpr TSet& operator-=(TSet b) { FBits &= ~b.FBits; return *this; }
  constexpr TSet& operator*=(TSet b) { FBits &= b.FBits; return *this; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }

 private:
  static constexpr uint64_t Bit(E e) {
    return uint64_t{1} << static_cast<unsigned>(static_cast<std::underlying_type_t<E>>(e));
  }
  uint64_t FBits = 0;
};
