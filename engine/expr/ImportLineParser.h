#pragma once
// Splits delimited text, as a table import reads it, into values and line ends. It works in
// place on the import's buffer and copies nothing until a value is asked for; it keeps the
// line and column of each token for the import's syntax errors.
#include "engine/expr/ExpOwner.h"
#include "platform/rtl/Types.h"

// Token kinds; any other kind is the code of the stop character itself (0 end of text, 10, 13,
// or the delimiter).
enum : Byte {
  itPlainValue = 1,
  itSingleQuoted = 3,
  itDoubleQuoted = 4,
};

class TImportParser {
 public:
  explicit TImportParser(IImportParserOwner* owner);
  virtual ~TImportParser();
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;

  IImportParserOwner* Owner = nullptr;  // the importing cursor, not owned
  char Delimiter = ',';
  Word ErrorCode = 0;
  String DatabaseName;
  String TableName;
  String Context;

  // The buffer is zero-terminated and must outlive the parsing.
  void SetText(const char* buffer);
  // The text is the first length bytes and a zero after them; a zero byte among them is refused.
  void SetText(const char* buffer, size_t length);
  Byte NextToken();
  // Called by the import after each line break.
  void NextLine();
  bool IsTokenKind(Byte kind) const { return FTokenKind == kind; }
  Byte GetTokenKind() const { return FTokenKind; }
  Integer GetLine() const { return FLine; }
  // Where the next token starts, and the line count carried over from an earlier block.
  const char* GetScanPosition() const { return FScan; }
  void SetLine(Integer line) { FLine = line; }
  // The characters as written.
  String GetTokenText() const;
  // Quoted values without their quotes, doubled quotes made single.
  String GetTokenValue() const;
  Integer TokenColumn() const;

  [[noreturn]] void RaiseMissingChar(char c);
  [[noreturn]] void RaiseInvalidValue();
  [[noreturn]] void RaiseMessage(const String& text);

 private:
  [[noreturn]] void Raise(const String& message);
  // A zero byte before the end of the text: the rest can't be read.
  [[noreturn]] void RaiseZeroByte(const char* at);
  bool IsStopChar(char c) const { return c == 0 || c == '\n' || c == '\r' || c == Delimiter; }

  const char* FTextStart = nullptr;
  const char* FTextEnd = nullptr;
  const char* FScan = nullptr;
  const char* FTokenStart = nullptr;
  Byte FTokenKind = 0;
  const char* FTokenEnd = nullptr;
  Integer FLine = 0;
  const char* FLineStart = nullptr;
};
