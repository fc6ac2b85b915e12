// Variant arrays, the registered kinds, ordering and the conversion routines.
#include <cmath>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideStrings.h"

// Supplies the codes of the registered kinds, the storage and element access of Variant arrays,
// and the ordering of two values. General arrays live in a TVarArrayBox reached through
// VarArrayData, while byte arrays are a plain byte vector reached through VarByteArrayData, so the
// array routines handle the byte case first. VarCompareValue settles Empty and Null, then arrays,
// texts and Booleans, and only then compares numbers, exactly where both sides share an exact kind
// and otherwise as doubles.
TVarType VarFMTBcd() { return 0x0110; }
TVarType VarSQLTimeStamp() { return 0x0111; }

namespace detail {
TVarArrayBox::TVarArrayBox(std::unique_ptr<TVarArrayData> Data) : FData(std::move(Data)) {}
// Copies the elements too, so writing through one Variant leaves its copies unchanged. A box
// emptied by a move copies as empty.
TVarArrayBox::TVarArrayBox(const TVarArrayBox& Other)
    : FData(Other.FData ? std::make_unique<TVarArrayData>(*Other.FData) : nullptr) {}
TVarArrayBox& TVarArrayBox::operator=(const TVarArrayBox& Other) {
  // The copy is completed before the old elements are released, so if it throws the target keeps
  // its contents.
  if (this != &Other) FData = Other.FData ? std::make_unique<TVarArrayData>(*Other.FData) : nullptr;
  return *this;
}
TVarArrayBox::TVarArrayBox(TVarArrayBox&&) noexcept = default;
TVarArrayBox& TVarArrayBox::operator=(TVarArrayBox&&) noexcept = default;
TVarArrayBox::~TVarArrayBox() = default;
}  // namespace detail

namespace {

[[noreturn]] void NotAnArray() { throw EVariantError("Variant is not an array"); }
[[noreturn]] void OutOfBounds() { throw EVariantError("Variant or safe array index out of bounds"); }

bool IsIntKind(TVarType t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
         t == varLongWord || t == varInt64;
}

int Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

TVariantRelationship FromSign(int s) { return s < 0 ? vrLessThan : (s > 0 ? vrGreaterThan : vrEqual); }

}  // namespace

// Gives null for a non-array and also for a byte array. The pointer is to storage owned by V and
// allows changes even through a const V; it must not outlive V or an assignment to it.
detail::TVarArrayData* VarArrayData(const TVariant& V) {
  if (!(V.FType & varArray) || V.FType == varByteArray) return nullptr;
  return std::get<detail::TVarArrayBox>(V.FValue).Get();
}

std::vector<Byte>* VarByteArrayData(TVariant& V) {
  if (V.FType != varByteArray) return nullptr;
  return &std::get<std::vector<Byte>>(V.FValue);
}

// True for byte arrays as well, so a true result does not mean that VarArrayData returns a
// pointer.
bool VarIsArray(const TVariant& V) { return (V.VarType() & varArray) != 0; }
bool VarIsStr(const TVariant& V) { return V.VarType() == varString || V.VarType() == varOleStr; }
bool VarIsNumeric(const TVariant& V) { return V.IsNumeric(); }

TVariant VarArrayCreate(std::initializer_list<int> Bounds, TVarType ElementType) {
  if (Bounds.size() == 0 || Bounds.size() % 2 != 0) throw EVariantError("Invalid argument");
  auto data = std::make_unique<detail::TVarArrayData>();
  // Drops the array flag from the argument, leaving the bare element kind.
  data->ElementType = ElementType & varTypeMask;
  size_t count = 1;
  for (auto it = Bounds.begin(); it != Bounds.end(); it += 2) {
    const int low = it[0], high = it[1];
    // high == low - 1 is allowed and makes an empty dimension, as in {0, -1}; the total count is
    // then 0.
    if (high < low - 1) throw EVariantError("Invalid argument");
    data->Bounds.emplace_back(low, high);
    // The dimensions multiply: {0, 2, 1, 4} gives 3 * 4 = 12 elements.
    count *= static_cast<size_t>(high - low + 1);
  }
  TVariant zero;
  // The text kinds are set apart because converting the integer 0 would fill the array with "0"
  // instead of empty texts. For varVariant the filler stays Empty.
  if (data->ElementType == varString) zero = TVariant(String());
  else if (data->ElementType == varOleStr) zero = TVariant(WideString());
  else if (data->ElementType != varVariant) zero = TVariant(int32_t{0}).AsType(data->ElementType);
  data->Items.assign(count, zero);
  TVariant v;
  v.FType = static_cast<TVarType>(varArray | data->ElementType);
  v.FValue = detail::TVarArrayBox(std::move(data));
  return v;
}

int VarArrayDimCount(const TVariant& V) {
  if (V.VarType() == varByteArray) return 1;
  const detail::TVarArrayData* d = VarArrayData(V);
  return d ? static_cast<int>(d->Bounds.size()) : 0;
}

int VarArrayLowBound(const TVariant& V, int Dim) {
  if (V.VarType() == varByteArray) {
    if (Dim != 1) OutOfBounds();
    return 0;
  }
  const detail::TVarArrayData* d = VarArrayData(V);
  if (!d) NotAnArray();
  if (Dim < 1 || Dim > static_cast<int>(d->Bounds.size())) OutOfBounds();
  return d->Bounds[Dim - 1].first;
}

int VarArrayHighBound(const TVariant& V, int Dim) {
  if (V.VarType() == varByteArray) {
    if (Dim != 1) OutOfBounds();
    // An empty byte array gives -1, one below its low bound of 0.
    return static_cast<int>(V.AsBytes().size()) - 1;
  }
  const detail::TVarArrayData* d = VarArrayData(V);
  if (!d) NotAnArray();
  if (Dim < 1 || Dim > static_cast<int>(d->Bounds.size())) OutOfBounds();
  return d->Bounds[Dim - 1].second;
}

TVariant VarArrayGet(const TVariant& V, int Index) {
  if (V.VarType() == varByteArray) {
    // VarByteArrayData takes a modifiable Variant, so the const argument is copied first.
    TVariant copy = V;
    const std::vector<Byte>& bytes = *VarByteArrayData(copy);
    if (Index < 0 || Index >= static_cast<int>(bytes.size())) OutOfBounds();
    return TVariant(bytes[static_cast<size_t>(Index)]);
  }
  const detail::TVarArrayData* d = VarArrayData(V);
  if (!d) NotAnArray();
  if (d->Bounds.size() != 1) throw EVariantError("Invalid argument");
  const int low = d->Bounds[0].first, high = d->Bounds[0].second;
  if (Index < low || Index > high) OutOfBounds();
  // Items start at 0 whatever the low bound: with bounds 5 to 7, index 6 reads Items[1].
  return d->Items[static_cast<size_t>(Index - low)];
}

void VarArrayPut(TVariant& V, const TVariant& Value, int Index) {
  if (std::vector<Byte>* bytes = VarByteArrayData(V)) {
    if (Index < 0 || Index >= static_cast<int>(bytes->size())) OutOfBounds();
    (*bytes)[static_cast<size_t>(Index)] = static_cast<Byte>(Value.AsType(varByte).AsInteger());
    return;
  }
  detail::TVarArrayData* d = VarArrayData(V);
  if (!d) NotAnArray();
  if (d->Bounds.size() != 1) throw EVariantError("Invalid argument");
  const int low = d->Bounds[0].first, high = d->Bounds[0].second;
  if (Index < low || Index > high) OutOfBounds();
  // The conversion runs before the store, so a value that does not fit the element kind raises an
  // error and leaves the old element in place.
  d->Items[static_cast<size_t>(Index - low)] = d->ElementType == varVariant ? Value : Value.AsType(d->ElementType);
}

TVariant VarAsType(const TVariant& V, TVarType Type) { return V.AsType(Type); }

String VarToStr(const TVariant& V) { return V.IsNull() ? String() : V.AsString(); }

// Null raises an error here, whereas VarToStr turns it into "".
TDateTime VarToDateTime(const TVariant& V) { return V.AsType(varDate).AsDateTime(); }

TBcd VarToBcd(const TVariant& V) { return V.AsBcd(); }

TSQLTimeStamp VarToSQLTimeStamp(const TVariant& V) { return V.AsSQLTimeStamp(); }

TVariantRelationship VarCompareValue(const TVariant& A, const TVariant& B) {
  const TVarType ta = A.VarType(), tb = B.VarType();
  auto rank = [](TVarType t) { return t == varEmpty ? 0 : (t == varNull ? 1 : 2); };
  // If either side is Empty or Null the ranks alone decide: Empty against Null is 0 - 1, so less,
  // and two Nulls are equal.
  if (rank(ta) < 2 || rank(tb) < 2) return FromSign(rank(ta) - rank(tb));
  if ((ta & varArray) || (tb & varArray)) {
    // Equal arrays still compare as vrEqual; only unequal ones raise the error.
    if (A == B) return vrEqual;
    throw EVariantError("Variant arrays have no order");
  }
  if (VarIsStr(A) && VarIsStr(B)) {
    // One wide side is enough to compare both as wide text, so no character is lost by narrowing.
    if (ta == varOleStr || tb == varOleStr) {
      const WideString wa = A.AsWideString(), wb = B.AsWideString();
      return FromSign(wa < wb ? -1 : (wb < wa ? 1 : 0));
    }
    const int c = CompareStr(A.AsString(), B.AsString());
    return FromSign(c);
  }
  // Uses 1 and 0 because the numeric values -1 and 0 would put True before False.
  if (ta == varBoolean && tb == varBoolean) return FromSign(int(A.AsBoolean() ? 1 : 0) - int(B.AsBoolean() ? 1 : 0));
  if (VarIsStr(A) || VarIsStr(B)) {
    const TVariant& text = VarIsStr(A) ? A : B;
    const TVariant& other = VarIsStr(A) ? B : A;
    int s;
    if (other.VarType() == varBoolean) {
      s = CompareStr(text.AsString(), other.AsString());
    } else {
      double d;
      if (!TryStrToFloat(Trim(text.AsString()), d))
        throw EVariantError("Could not convert variant of type (String) into type (Double)");
      s = Sign(d, other.AsDouble());
    }
    // s is the sign of text against other, so it is flipped when the text is B. With A = 10 and B
    // = "9", s is -1 and the result is vrGreaterThan.
    return FromSign(VarIsStr(A) ? s : -s);
  }
  if (IsIntKind(ta) && IsIntKind(tb)) {
    // Kept as int64_t so that large values differing by one are not rounded to the same double.
    const int64_t a = A.AsInt64(), b = B.AsInt64();
    return FromSign(a < b ? -1 : (a > b ? 1 : 0));
  }
  if (ta == varCurrency && tb == varCurrency) return FromSign(A.AsCurrency() < B.AsCurrency() ? -1 : (A.AsCurrency() == B.AsCurrency() ? 0 : 1));
  if (ta == VarFMTBcd() && tb == VarFMTBcd()) return FromSign(BcdCompare(A.AsBcd(), B.AsBcd()));
  // Reached by mixed number kinds, floats, dates and SQL time stamps; a time stamp that is no
  // valid date raises EVariantError from AsDouble.
  return FromSign(Sign(A.AsDouble(), B.AsDouble()));
}
