#pragma once
// TVariant: a value of one of the class library's variant kinds.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/SqlTimeStamp.h"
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
inline constexpr TVarType varError = 0x000A;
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
inline constexpr TVarType varByRef = 0x4000;
inline constexpr TVarType varTypeMask = 0x0FFF;

// The kinds the run time registers at start-up (binary-coded decimal and the
// SQL time stamp); callers ask for their codes instead of assuming them.
TVarType VarFMTBcd();
TVarType VarSQLTimeStamp();

class TVariant;
namespace detail {
struct TVarArrayData;
// Owns the elements of a Variant array; copies are deep, as arrays are values.
class TVarArrayBox {
 public:
  explicit TVarArrayBox(std::unique_ptr<TVarArrayData> Data);
  TVarArrayBox(const TVarArrayBox& Other);
  TVarArrayBox& operator=(const TVarArrayBox& Other);
  TVarArrayBox(TVarArrayBox&&) noexcept;
  TVarArrayBox& operator=(TVarArrayBox&&) noexcept;
  ~TVarArrayBox();
  TVarArrayData* Get() const { return FData.get(); }

 private:
  std::unique_ptr<TVarArrayData> FData;
};
}  // namespace detail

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
  TVariant(const WideString& v);  // varOleStr
  TVariant(const TBcd& v);        // VarFMTBcd()
  TVariant(const TSQLTimeStamp& v);  // VarSQLTimeStamp()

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
  WideString AsWideString() const;
  TBcd AsBcd() const;  // Empty gives zero
  TSQLTimeStamp AsSQLTimeStamp() const;

  // A copy converted to `type` (one of the kinds above); EVariantError when impossible.
  TVariant AsType(TVarType type) const;

  // Numbers of any kinds (and Booleans as -1/0) compare by value; text against
  // a number by the text's value when it is one; Null and Empty equal only themselves.
  friend bool operator==(const TVariant& a, const TVariant& b);
  friend bool operator!=(const TVariant& a, const TVariant& b) { return !(a == b); }

 private:
  friend TVariant VarArrayCreate(std::initializer_list<int> Bounds, TVarType ElementType);
  friend detail::TVarArrayData* VarArrayData(const TVariant& V);
  friend std::vector<Byte>* VarByteArrayData(TVariant& V);
  TVariant Narrowed() const;  // a wide string as a native one

  TVarType FType = varEmpty;
  std::variant<std::monostate, int64_t, double, String, bool, std::vector<Byte>, WideString, TBcd, TSQLTimeStamp,
               detail::TVarArrayBox>
      FValue;
};

namespace detail {
struct TVarArrayData {
  TVarType ElementType = varVariant;
  std::vector<std::pair<int, int>> Bounds;  // low and high, per dimension
  std::vector<TVariant> Items;
};
}  // namespace detail

// ---------------------------------------------------------------- rules
//
// Equality (operator==) and order (VarCompareValue) of two Variants, the one
// rule set every caller takes as it is:
// - Empty and Null equal only their own kind. In order Empty comes first,
//   then Null, then every other value.
// - Texts (native and wide) compare ordinally, case-sensitive, code unit by
//   code unit.
// - Numbers of any kinds (integers, floats, currency, dates, BCD, SQL time
//   stamps as their date) compare by value; Booleans count as -1 (True) and
//   0 (False) against numbers, and False < True against each other.
// - A text against a Boolean compares the texts ("True" = True). A text
//   against a number compares as the text's number; for equality a text that
//   is no number compares as text, for order it raises EVariantError.
// - Arrays are equal when their bounds and elements are; they have no order
//   (EVariantError).
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const TVariant& A, const TVariant& B);

// ---------------------------------------------------------------- routines

bool VarIsArray(const TVariant& V);
bool VarIsStr(const TVariant& V);      // a native or a wide string
bool VarIsNumeric(const TVariant& V);  // integers, floats, currency (not BCD)
// Bounds are pairs of low and high bound, one pair per dimension; elements
// start Empty (varVariant) or as the element kind's zero.
TVariant VarArrayCreate(std::initializer_list<int> Bounds, TVarType ElementType);
// 0 for a non-array.
int VarArrayDimCount(const TVariant& V);
// Dim counts from 1; EVariantError when it is not a dimension of V.
int VarArrayLowBound(const TVariant& V, int Dim);
int VarArrayHighBound(const TVariant& V, int Dim);
// Elements of a one-dimensional array (byte arrays included); EVariantError
// outside the bounds. A put converts the value to the element kind.
TVariant VarArrayGet(const TVariant& V, int Index);
void VarArrayPut(TVariant& V, const TVariant& Value, int Index);
TVariant VarAsType(const TVariant& V, TVarType Type);  // EVariantError when impossible
String VarToStr(const TVariant& V);                      // Null gives ""
TDateTime VarToDateTime(const TVariant& V);
TBcd VarToBcd(const TVariant& V);
TSQLTimeStamp VarToSQLTimeStamp(const TVariant& V);

// Name of a variant kind as the conversion error shows it ("Integer", "String" ...).
String VarTypeAsText(TVarType type);
