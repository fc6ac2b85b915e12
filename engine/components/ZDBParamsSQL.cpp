// Splitting SQL text into statements, parameter references becoming "?" markers.
#include "engine/components/ZDBParams.h"

#include <algorithm>

namespace detail {
namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 128 && c <= 254) || c == '!' || c == '$' || c == '@';
}

// Walks the text, copying into the statement and counting lines.
class TSQLScanner {
 public:
  TSQLScanner(const String& text, size_t pos, Integer line, size_t lineStart)
      : FText(text), FPos(pos), FLine(line), FLineStart(lineStart) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  char Peek(size_t ahead = 0) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0'; }
  size_t Pos() const { return FPos; }
  Integer Line() const { return FLine; }
  size_t LineStart() const { return FLineStart; }
  String& Out() { return FOut; }

  // One character to the statement; a line break (CR, LF or CR LF) counts one line.
  void Copy() {
    const char c = FText[FPos++];
    FOut += c;
    if (c == '\n' || (c == '\r' && Peek() != '\n')) {
      ++FLine;
      FLineStart = FPos;
    }
  }
  void Skip(size_t n = 1) { FPos += n; }

  // A run of blanks and control characters and the comments among them.
  bool CopyBlankOrComment() {
    if (static_cast<unsigned char>(Peek()) < 33 && !AtEnd()) {
      while (!AtEnd() && static_cast<unsigned char>(Peek()) < 33) Copy();
      return true;
    }
    if (Peek() == '-' && Peek(1) == '-') {
      while (!AtEnd() && Peek() != '\r' && Peek() != '\n') Copy();
      return true;
    }
    if (Peek() == '/' && Peek(1) == '*') {
      Copy();
      Copy();
      while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Copy();
      if (!AtEnd()) {
        Copy();
        Copy();
      }
      return true;
    }
    return false;
  }

  // A literal up to its closing quote; a doubled quote stays inside.
  void CopyQuoted(char quote) {
    Copy();
    while (!AtEnd()) {
      if (Peek() == quote) {
        Copy();
        if (Peek() != quote) return;
      }
      Copy();
    }
  }

  void CopyBracketed() {
    while (!AtEnd()) {
      const char c = Peek();
      Copy();
      if (c == ']') return;
    }
  }

  // The name after ":" (consumed, not copied).
  String ReadParamName() {
    String name;
    if (Peek() == '"') {
      Skip();
      while (!AtEnd()) {
        if (Peek() == '"') {
          Skip();
          if (Peek() != '"') break;
        }
        name += Peek();
        Skip();
      }
    } else if (Peek() == '[') {
      Skip();
      while (!AtEnd() && Peek() != ']') {
        name += Peek();
        Skip();
      }
      if (!AtEnd()) Skip();
    } else {
      while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Peek()))) {
        name += Peek();
        Skip();
      }
    }
    return name;
  }

 private:
  const String& FText;
  size_t FPos;
  Integer FLine;
  size_t FLineStart;
  String FOut;
};

}  // namespace
}  // namespace detail

void TZDBParams::ParseSQL(const String& Text, Integer& Position, Integer& Line, Integer& Column, bool Create,
                          TZDBSQLStatement& Statement) {
  if (Create) Clear();
  Statement.Line = Line;
  Statement.Column = Column;
  const size_t start = Position > 0 ? size_t(Position - 1) : 0;
  // The line began Column - 1 characters before the entry position.
  const size_t lineStart = start >= size_t(std::max<Integer>(Column, 1) - 1) ? start - size_t(std::max<Integer>(Column, 1) - 1) : 0;
  detail::TSQLScanner s(Text, start, Line, lineStart);
  while (!s.AtEnd()) {
    if (s.CopyBlankOrComment()) continue;
    const char c = s.Peek();
    if (c == '\'' || c == '"') {
      s.CopyQuoted(c);
    } else if (c == '[') {
      s.CopyBracketed();
    } else if (c == ':') {
      s.Skip();
      const String name = s.ReadParamName();
      if (Create && !name.empty()) AddParam()->SetName(name);
      s.Out() += '?';
    } else if (c == ';') {
      s.Skip();
      while (s.CopyBlankOrComment()) {
      }
      break;
    } else {
      s.Copy();
    }
  }
  Statement.Text = s.Out();
  Position = Integer(s.Pos()) + 1;
  Line = s.Line();
  Column = Integer(s.Pos() - s.LineStart()) + 1;
}
