#pragma once
// TVariant: a value of one of the class library's variant kinds.
#include <cstdint>
#include <variant>
#include <vector>

#include "platform/rtl/Types.h"

using TVarType = uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByteArray = varArray | varByte;

class TVariant {
 public:
  TVariant() = default;  // Empty
  static TVariant Null();
  static TVariant FromDate(TDateTime value);

  TVariant(int16_t v);
  TVariant(int32_t v);
  TVariant(int64_t v);
  TVariant(int8_t v);
  TVariant(uint8_t v);
  TVariant(uint16_t v);
  TVariant(uint32_t v);
  TVariant(float v);
  TVariant(double v);
  TVariant(Currency v);
  TVariant(const String& v);
  TVariant(String&& v);
  TVariant(const char* v);
  TVariant(bool v);
  TVariant(std::vector<Byte> v);

  TVarType VarType() const { return FType; }
  bool IsNull() const { return FType == varNull; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNumeric() const;  // integer kinds, floats and currency
  bool IsOrdinal() const;  // integer kinds only

  // Conversions; EVariantError when impossible (Null, Empty where not allowed,
  // text that is not a number, out-of-range values).
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  String AsString() const;  // Null and Empty give ""
  bool AsBoolean() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  std::vector<Byte> AsBytes() const;

  // A copy converted to `type` (one of the kinds above); EVariantError when impossible.
  TVariant AsType(TVarType type) const;

  // Numbers of any kinds (and Booleans as -1/0) compare by value; text against
  // a number by the text's value when it is one; Null and Empty equal only themselves.
  friend bool operator==(const TVariant& a, const TVariant& b);
  friend bool operator!=(const TVariant& a, const TVariant& b) { return !(a == b); }

 private:
  TVarType FType = varEmpty;
  std::variant<std::monostate, int64_t, double, String, bool, std::vector<Byte>> FValue;
};

// Name of a variant kind as the conversion error shows it ("Integer", "String" ...).
String VarTypeAsText(TVarType type);
