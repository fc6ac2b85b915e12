#pragma once
// String lists: the abstract TStrings and the stored, optionally sorted
// TStringList with an object per entry.
#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Index errors raise EStringListError "List index out of bounds (N)".
class TStrings : public TPersistent {
 public:
  virtual Integer Add(const String& S);
  virtual Integer AddObject(const String& S, TObject* AObject);
  void Append(const String& S) { Add(S); }
  void AddStrings(TStrings* Strings);
  void Assign(TPersistent* Source) override;
  virtual void Clear() = 0;
  virtual void Delete(Integer Index) = 0;
  virtual void Insert(Integer Index, const String& S) = 0;
  void InsertObject(Integer Index, const String& S, TObject* AObject);
  virtual void Exchange(Integer Index1, Integer Index2);
  virtual void Move(Integer CurIndex, Integer NewIndex);
  virtual Integer IndexOf(const String& S) const;
  // First entry "Name=..." whose name matches (as CompareStrings says).
  virtual Integer IndexOfName(const String& Name) const;
  Integer IndexOfObject(TObject* AObject) const;
  bool Equals(const TStrings* Strings) const;

  virtual Integer GetCount() const = 0;
  Integer Count() const { return GetCount(); }
  virtual String Get(Integer Index) const = 0;
  virtual void Put(Integer Index, const String& S);
  String Strings(Integer Index) const { return Get(Index); }
  String operator[](Integer Index) const { return Get(Index); }
  // The object of an entry (property Objects; not "GetObject", which the
  // system headers turn into a macro).
  virtual TObject* GetObjects(Integer Index) const { return nullptr; }
  virtual void SetObjects(Integer Index, TObject* AObject) {}
  TObject* Objects(Integer Index) const { return GetObjects(Index); }

  // Name=value entries. A line without the separator has an empty name.
  String GetName(Integer Index) const;
  String GetValue(const String& Name) const;
  // An empty value deletes the entry; a missing entry is added.
  void SetValue(const String& Name, const String& Value);
  String GetValueFromIndex(Integer Index) const;
  char GetNameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }

  // Each line followed by CR LF; setting splits at CR LF, CR or LF.
  virtual String GetText() const;
  virtual void SetText(const String& Value);
  // Delimited form: entries containing the quote, the delimiter or (unless
  // StrictDelimiter) a control character or space are quoted.
  String GetDelimitedText() const;
  void SetDelimitedText(const String& Value);
  String GetCommaText() const;
  void SetCommaText(const String& Value);
  char GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(char Value) { FDelimiter = Value; }
  char GetQuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char Value) { FQuoteChar = Value; }
  bool GetStrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }

  // Changes between BeginUpdate and the matching EndUpdate report once.
  void BeginUpdate();
  void EndUpdate();
  Integer GetUpdateCount() const { return FUpdateCount; }

  // The remaining bytes of Stream / the file as text.
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName) const;

 protected:
  // Called with true by the first BeginUpdate and false by the last EndUpdate.
  virtual void SetUpdateState(bool Updating) {}
  // How entries compare; case-insensitive here.
  virtual int CompareStrings(const String& S1, const String& S2) const;
  [[noreturn]] static void IndexError(Integer Index);

 private:
  String DelimitedText(char Delim, char Quote, bool Strict) const;
  void SetDelimitedText(const String& Value, char Delim, char Quote, bool Strict);

  Integer FUpdateCount = 0;
  char FNameValueSeparator = '=';
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
};

class TStringList;
// < 0, 0, > 0 as entry Index1 sorts before, with or after entry Index2.
using TStringListSortCompare = std::function<int(TStringList* List, Integer Index1, Integer Index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
  ~TStringList() override;

  // On a sorted list Add places the entry in order and honours Duplicates:
  // dupIgnore answers the existing entry, dupError raises EStringListError
  // "String list does not allow duplicates".
  Integer Add(const String& S) override;
  Integer AddObject(const String& S, TObject* AObject) override;
  void Clear() override;
  void Delete(Integer Index) override;
  // Not allowed on a sorted list (EStringListError).
  void Insert(Integer Index, const String& S) override;
  void Exchange(Integer Index1, Integer Index2) override;
  Integer IndexOf(const String& S) const override;
  // Binary search of a sorted list: true when found; Index is the entry
  // found (the first of equal ones) or where S would be inserted.
  virtual bool Find(const String& S, Integer& Index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& Compare);

  Integer GetCount() const override { return static_cast<Integer>(FList.size()); }
  String Get(Integer Index) const override;
  void Put(Integer Index, const String& S) override;
  TObject* GetObjects(Integer Index) const override;
  void SetObjects(Integer Index, TObject* AObject) override;
  Integer GetCapacity() const { return static_cast<Integer>(FList.capacity()); }
  void SetCapacity(Integer Value);

  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // Owned objects are freed when their entry is deleted or the list cleared.
  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };

  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;
  // AnsiCompareStr or AnsiCompareText as CaseSensitive says.
  int CompareStrings(const String& S1, const String& S2) const override;
  virtual void InsertItem(Integer Index, const String& S, TObject* AObject);
  void ExchangeItems(Integer Index1, Integer Index2);

 private:
  void CheckIndex(Integer Index) const {
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
  }
  void QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare);

  std::vector<TStringItem> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};
