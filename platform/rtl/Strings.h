#pragma once
// Text helpers of the class library over Windows-1252 byte strings.
#include <cstdint>
#include <string_view>

#include "platform/rtl/Types.h"

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// Case mapping. UpCaseChar/LowCaseChar use the fixed Windows-1252 table;
// UpperCase/LowerCase touch ASCII letters only, the Ansi* forms the whole table.
char UpCaseChar(char c);
char LowCaseChar(char c);
// ASCII-only single-character forms.
char UpCase(char c);
char LoCase(char c);
String UpperCase(const String& s);
String LowerCase(const String& s);
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);

// Trimming removes bytes <= ' '.
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);

// Ordinal comparisons: < 0, 0 or > 0.
int CompareStr(const String& a, const String& b);
int CompareText(const String& a, const String& b);  // ASCII letters folded
int AnsiCompareStr(const String& a, const String& b);
int AnsiCompareText(const String& a, const String& b);  // 1252 letters folded
bool SameStr(const String& a, const String& b);
bool SameText(const String& a, const String& b);
bool AnsiSameText(const String& a, const String& b);
bool AnsiSameStr(const String& a, const String& b);

// Integers.
String IntToStr(int64_t value);
String IntToHex(uint64_t value, int digits);
int32_t StrToInt(const String& s);
int64_t StrToInt64(const String& s);
int32_t StrToIntDef(const String& s, int32_t def);
int64_t StrToInt64Def(const String& s, int64_t def);
bool TryStrToInt(const String& s, int32_t& value);
bool TryStrToInt64(const String& s, int64_t& value);

// Boolean words "True"/"False"; StrToBool also takes numbers (0 = false).
String BoolToStr(bool value, bool useBoolStrs = true);
bool TryStrToBool(const String& s, bool& value);
bool StrToBool(const String& s);

// Building and searching.
String StringOfChar(char c, int count);
String QuotedStr(const String& s);
String AnsiQuotedStr(const String& s, char quote);
// Strips the quotes of a quoted string, halving doubled quotes; text that
// does not start with the quote is returned unchanged.
String AnsiDequotedStr(const String& s, char quote);
String StringReplace(const String& s, const String& from, const String& to, bool all, bool ignoreCase);
int Pos(const String& sub, const String& s);  // 1-based, 0 = not found
int PosEx(const String& sub, const String& s, int offset);
String Copy(const String& s, int index1, int count);
void Delete(String& s, int index1, int count);
void Insert(const String& sub, String& s, int index1);
bool StartsText(const String& prefix, const String& s);
bool EndsText(const String& suffix, const String& s);
bool StartsStr(const String& prefix, const String& s);
bool EndsStr(const String& suffix, const String& s);

// Paths: both '\\' and '/' are delimiters.
bool IsPathDelimiter(const String& s, int index1);
String IncludeTrailingPathDelimiter(const String& s);
String ExcludeTrailingPathDelimiter(const String& s);
String ExtractFilePath(const String& s);  // with the trailing delimiter
String ExtractFileDir(const String& s);   // without it
String ExtractFileName(const String& s);
String ExtractFileExt(const String& s);   // with the dot
String ChangeFileExt(const String& s, const String& ext);
// A hint's short part (before the first "|") and long part (after it; the
// whole hint when there is no "|").
String GetShortHint(const String& Hint);
String GetLongHint(const String& Hint);
