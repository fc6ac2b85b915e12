/*
 * Reads, writes, compares and streams typed values that sit in untyped record memory, all through
 * one virtual interface. The owner of a record picks a handler for a slot, sets aside ValueSize()
 * bytes and passes the address of those bytes to each operation; the handlers declare no fields,
 * so all state stays in the caller's memory. Values go in and out as Variants or in binary form
 * through a TStream, while texts take a second path through a separate heap string pointer.
 * DereferenceBuffer turns a slot address into the data reference that CompareData and
 * VariantFromData expect. ReleaseValue has to run before the memory of a slot is dropped.
 */
#pragma once
// Value types: handlers, made only of class operations, that know how one
// kind of value lies in a raw record buffer, and the list of them.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

// A stream over another one that says whether texts travel in the wide
// form. Value types read the setting from any stream of this class; other
// streams carry texts in the single-byte form.
class TuiUnicodeTextStream : public TStream {
 public:
  // The wrapped stream is borrowed: this class declares no destructor to free it, so the caller
  // keeps it alive for as long as the wrapper is used and disposes of it afterwards.
  TuiUnicodeTextStream(TStream* AStream, bool AUnicodeText) : UnicodeText(AUnicodeText), FStream(AStream) {}
  Int64 Read(void* Buffer, Int64 Count) override { return FStream->Read(Buffer, Count); }
  Int64 Write(const void* Buffer, Int64 Count) override { return FStream->Write(Buffer, Count); }
  // The position belongs to the wrapped stream alone. Reading or seeking directly on that stream
  // therefore also moves the point at which this wrapper continues.
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override { return FStream->Seek(Offset, Origin); }
  Int64 GetSize() override { return FStream->GetSize(); }

  // Set it to the same value for loading as was used for saving; the flag itself is not written to
  // the stream by this class, so a reader cannot discover it from the data.
  bool UnicodeText;

 private:
  TStream* FStream;
};

// The value types are never instantiated by callers: each class has one
// immutable instance, reached through Instance(), and its operations are
// the class operations. A value buffer holds the value itself (inline kinds)
// or a pointer to a heap value, nil until the first store (pointer kinds).
// A data reference is the buffer's address for an inline kind and the held
// pointer for a pointer kind. A text buffer is a pointer to a heap string.
class TuiValueType : public TObject {
  RTL_CLASS(TuiValueType, TObject)

 public:
  // Static, hence not dispatched: each derived class declares its own Instance that hides this
  // one. A new value type without its own would silently hand out its parent's instance, and with
  // it the parent's operations.
  static const TuiValueType* Instance();

  // Takes two slot addresses, whereas CompareData takes two data references. The difference
  // vanishes for inline kinds, but a string slot address given to CompareData would have its
  // pointer bytes taken for the string itself.
  virtual Integer CompareBuffers(const void* Buffer1, const void* Buffer2) const;
  // Empty because an inline value owns nothing outside its own bytes. Kinds that hold a heap value
  // or own an object override it, and dropping their slot without this call leaks what it points
  // to.
  virtual void ReleaseValue(void* Buffer) const {}
  virtual void ReleaseTextValue(String*& TextBuffer) const;
  // Zero here, so every concrete kind has to override it; a record laid out from these sizes would
  // otherwise give the value no room and let it overlap its neighbour.
  virtual Integer ValueSize() const { return 0; }
  virtual void LoadVariant(const void* Buffer, TVariant& Value) const { Value = TVariant::Null(); }
  // Never raises for an unconvertible value: the empty text.
  virtual String DisplayTextOf(const void* Buffer) const;
  // A nil text buffer reads as the empty text, so through this call a text that was never stored
  // looks the same as one stored empty.
  virtual String LoadText(const String* TextBuffer) const { return TextBuffer ? *TextBuffer : String(); }
  virtual void LoadValueFromStream(void* Buffer, TStream* Stream) const;
  virtual void LoadTextFromStream(String*& TextBuffer, TStream* Stream) const;
  virtual void StoreVariant(void* Buffer, const TVariant& Value) const {}
  // The pointer is passed by reference because the first store starts from nil and has to leave a
  // new heap string in the caller's variable.
  virtual void StoreText(String*& TextBuffer, const String& Text) const;
  virtual void SaveValueToStream(const void* Buffer, TStream* Stream) const;
  virtual void SaveTextToStream(const String* TextBuffer, TStream* Stream) const;
  // The class name without "Tui" and without "ValueType": "String", "DateTime".
  virtual String ShortTypeName() const;
  virtual Integer CompareData(const void* Data1, const void* Data2) const;
  // Passing Data on as a buffer is right only where the data reference is the slot address.
  // Pointer kinds must override this, as strings and Variants do, or LoadVariant would follow one
  // pointer too many.
  virtual void VariantFromData(const void* Data, TVariant& Value) const { LoadVariant(Data, Value); }
  virtual TVarType NativeVarType() const { return varVariant; }
  // Casts Value to the native kind in place; False (Value unchanged) when
  // the cast is impossible.
  virtual bool ConformVariant(TVariant& Value) const;
  virtual bool IsStringType() const { return false; }
  // The identity suits inline kinds. A pointer kind returns the pointer held in the slot, which is
  // nil before the first store, so code using the result has to expect nil.
  virtual const void* DereferenceBuffer(const void* Buffer) const { return Buffer; }

  TuiValueType() = default;
};

// A class reference of the value types.
using TuiValueTypeClass = const TuiValueType*;

// The slot holds just a pointer, so text of any length takes the same room in the record. A fresh
// slot must be zeroed before its first use, since nil is what marks a missing value.
class TuiStringValueType : public TuiValueType {
  RTL_CLASS(TuiStringValueType, TuiValueType)

 public:
  static const TuiStringValueType* Instance();
  Integer ValueSize() const override { return static_cast<Integer>(sizeof(void*)); }
  Integer CompareBuffers(const void* Buffer1, const void* Buffer2) const override;
  void VariantFromData(const void* Data, TVariant& Value) const override;
  const void* DereferenceBuffer(const void* Buffer) const override;
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void ReleaseValue(void* Buffer) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varString; }
  bool IsStringType() const override { return true; }
};

// Slot size, dereferencing and buffer comparison come from the parent. Load, store, release and
// streaming are replaced as a set: the slot does not record which string kind filled it, so a
// value must be released by the same kind that stored it.
class TuiWideStringValueType : public TuiStringValueType {
  RTL_CLASS(TuiWideStringValueType, TuiStringValueType)

 public:
  static const TuiWideStringValueType* Instance();
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void ReleaseValue(void* Buffer) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varOleStr; }
};

// Signed 16-bit values, from -32768 to 32767. The bytes FF FF mean -1 here but 65535 for the Word
// kind, so the two handlers cannot stand in for each other despite their equal size.
class TuiSmallintValueType : public TuiValueType {
  RTL_CLASS(TuiSmallintValueType, TuiValueType)

 public:
  static const TuiSmallintValueType* Instance();
  Integer ValueSize() const override { return 2; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varSmallint; }
};

class TuiIntegerValueType : public TuiValueType {
  RTL_CLASS(TuiIntegerValueType, TuiValueType)

 public:
  static const TuiIntegerValueType* Instance();
  Integer ValueSize() const override { return 4; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varInteger; }
};

// Unsigned 16-bit values, from 0 to 65535. It needs its own CompareData because a signed
// comparison would place 40000, which reads as -25536, below 1.
class TuiWordValueType : public TuiValueType {
  RTL_CLASS(TuiWordValueType, TuiValueType)

 public:
  static const TuiWordValueType* Instance();
  Integer ValueSize() const override { return 2; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varWord; }
};

class TuiBooleanValueType : public TuiValueType {
  RTL_CLASS(TuiBooleanValueType, TuiValueType)

 public:
  static const TuiBooleanValueType* Instance();
  Integer ValueSize() const override { return 1; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  String DisplayTextOf(const void* Buffer) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varBoolean; }
};

// Double-precision values. Integers are exact only up to 2 to the power 53, which is why 64-bit
// integers have a kind of their own.
class TuiFloatValueType : public TuiValueType {
  RTL_CLASS(TuiFloatValueType, TuiValueType)

 public:
  static const TuiFloatValueType* Instance();
  Integer ValueSize() const override { return 8; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varDouble; }
};

// As wide as the Float kind but not interchangeable with it: a Currency is a 64-bit integer scaled
// by 10000, so 1.5 is held as 15000.
class TuiCurrencyValueType : public TuiValueType {
  RTL_CLASS(TuiCurrencyValueType, TuiValueType)

 public:
  static const TuiCurrencyValueType* Instance();
  Integer ValueSize() const override { return 8; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varCurrency; }
};

// A date is a double counting days, with the time as the fraction: 1.5 is noon on 31 December
// 1899. The separate kind keeps the varDate type and its own display text, which a plain Float
// would lose.
class TuiDateTimeValueType : public TuiValueType {
  RTL_CLASS(TuiDateTimeValueType, TuiValueType)

 public:
  static const TuiDateTimeValueType* Instance();
  Integer ValueSize() const override { return 8; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  String DisplayTextOf(const void* Buffer) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varDate; }
};

// Keeps all 64 bits exact. For example, 9007199254740993 would become 9007199254740992 if it
// passed through a double.
class TuiLargeIntValueType : public TuiValueType {
  RTL_CLASS(TuiLargeIntValueType, TuiValueType)

 public:
  static const TuiLargeIntValueType* Instance();
  Integer ValueSize() const override { return 8; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override;
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override;
  TVarType NativeVarType() const override { return varInt64; }
};

// The value lies inline in BcdSize bytes, so there is nothing to release. Streaming is not
// overridden and follows the base class.
class TuiFMTBcdValueType : public TuiValueType {
  RTL_CLASS(TuiFMTBcdValueType, TuiValueType)

 public:
  static const TuiFMTBcdValueType* Instance();
  Integer ValueSize() const override { return BcdSize; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  String DisplayTextOf(const void* Buffer) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  // The type code comes from a call, not a constant, because custom Variant types receive their
  // codes at run time; it cannot serve as a case label.
  TVarType NativeVarType() const override { return VarFMTBcd(); }
};

class TuiSQLTimeStampValueType : public TuiValueType {
  RTL_CLASS(TuiSQLTimeStampValueType, TuiValueType)

 public:
  static const TuiSQLTimeStampValueType* Instance();
  Integer ValueSize() const override { return 16; }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  TVarType NativeVarType() const override { return VarSQLTimeStamp(); }
};

// A pointer kind like the strings: the slot points to a heap Variant, so values of differing types
// can share one column of fixed width. NativeVarType stays varVariant, inherited from the base, as
// no single type applies.
class TuiVariantValueType : public TuiValueType {
  RTL_CLASS(TuiVariantValueType, TuiValueType)

 public:
  static const TuiVariantValueType* Instance();
  Integer ValueSize() const override { return static_cast<Integer>(sizeof(void*)); }
  Integer CompareBuffers(const void* Buffer1, const void* Buffer2) const override;
  void VariantFromData(const void* Data, TVariant& Value) const override;
  const void* DereferenceBuffer(const void* Buffer) const override;
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  void ReleaseValue(void* Buffer) const override;
};

// The buffer holds an object reference (pointer-sized), handed out as a
// 64-bit integer Variant; releasing the value frees the object.
class TuiObjectValueType : public TuiIntegerValueType {
  RTL_CLASS(TuiObjectValueType, TuiIntegerValueType)

 public:
  static const TuiObjectValueType* Instance();
  // Must replace the inherited 4: on a 64-bit target a reference takes 8 bytes and would spill
  // into the next slot. DereferenceBuffer is not overridden, so the data reference is the slot
  // address, not the object.
  Integer ValueSize() const override { return static_cast<Integer>(sizeof(void*)); }
  Integer CompareData(const void* Data1, const void* Data2) const override;
  void LoadVariant(const void* Buffer, TVariant& Value) const override;
  void StoreVariant(void* Buffer, const TVariant& Value) const override;
  // The slot owns its object. A Variant loaded from it carries only the address as a number, which
  // becomes stale once this has run.
  void ReleaseValue(void* Buffer) const override;
  // An address means nothing once reloaded, so nothing is read or written. Both bodies must stay
  // empty together, or the values that follow in the stream would be read from the wrong position;
  // removing them would bring back the inherited integer versions.
  void LoadValueFromStream(void* Buffer, TStream* Stream) const override {}
  void SaveValueToStream(const void* Buffer, TStream* Stream) const override {}
  TVarType NativeVarType() const override { return varInt64; }
};

class TuiValueTypeClassList : public TObject {
 public:
  // Appends the class unless it is listed already.
  void Register(TuiValueTypeClass ValueTypeClass);
  // Since Register lists a class at most once, a single call undoes any number of registrations of
  // it.
  void Unregister(TuiValueTypeClass ValueTypeClass);
  Integer GetCount() const { return Items.GetCount(); }
  // Index runs from 0 to GetCount() - 1. The cast from an untyped pointer holds only while every
  // entry was added as a TuiValueTypeClass, as Register's parameter ensures.
  TuiValueTypeClass GetItem(Integer Index) const { return static_cast<TuiValueTypeClass>(Items.Get(Index)); }

  TList Items;
};

// The process-wide list, created on first use; nullptr-safe after the unit's
// finalization (a new list is made).
TuiValueTypeClassList* GetValueTypeClassList();

// Registers the fourteen classes (once); the finalization unregisters them
// in reverse order and frees the list.
void InitializeDataStorageUnit();
// Pointers obtained earlier from GetValueTypeClassList are invalid after this call, so fetch the
// list anew instead of keeping it across finalization.
void FinalizeDataStorageUnit();
