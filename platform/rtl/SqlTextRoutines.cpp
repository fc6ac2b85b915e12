#include "platform/rtl/SqlTextRoutines.h"

#include <cctype>
#include <vector>

#include "platform/rtl/DataDefs.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Strings.h"

namespace {

struct TSqlToken {
  enum TKind { Word, Name, Number, Symbol, Text } Kind = Symbol;
  String Value;  // a quoted name without its quotes
  Integer Depth = 0;  // parentheses around it
};

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@' || u >= 0x80;
}

// Tokens of the text; a dotted name ("t.x", "db.t") is one token.
std::vector<TSqlToken> Tokenize(const String& sql) {
  std::vector<TSqlToken> tokens;
  Integer depth = 0;
  size_t i = 0;
  const size_t n = sql.size();
  auto closing = [&](char open) { return open == '[' ? ']' : open; };
  while (i < n) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == String::npos ? n : end + 2;
    } else if (c == '\'') {
      size_t j = i + 1;
      while (j < n && !(sql[j] == '\'' && (j + 1 >= n || sql[j + 1] != '\''))) j += sql[j] == '\'' ? 2 : 1;
      tokens.push_back({TSqlToken::Text, sql.substr(i, j - i + 1), depth});
      i = j + 1;
    } else if (c == '"' || c == '[' || IsWordChar(c)) {
      // A name of quoted and plain parts joined by dots.
      String value;
      bool number = std::isdigit(static_cast<unsigned char>(c)) != 0;
      bool quoted = false;
      for (;;) {
        if (i < n && (sql[i] == '"' || sql[i] == '[')) {
          const char close = closing(sql[i]);
          const size_t end = sql.find(close, i + 1);
          value += sql.substr(i + 1, (end == String::npos ? n : end) - i - 1);
          i = end == String::npos ? n : end + 1;
          quoted = true;
        } else {
          while (i < n && IsWordChar(sql[i])) value += sql[i++];
        }
        if (i < n && sql[i] == '.' && !number) {
          value += sql[i++];
          continue;
        }
        break;
      }
      for (char ch : value)
        if (!std::isdigit(static_cast<unsigned char>(ch))) number = false;
      tokens.push_back({number ? TSqlToken::Number : (quoted ? TSqlToken::Name : TSqlToken::Word), value, depth});
    } else {
      // A parenthesis belongs to the level outside it.
      if (c == ')' && depth > 0) --depth;
      tokens.push_back({TSqlToken::Symbol, String(1, c), depth});
      if (c == '(') ++depth;
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const TSqlToken& t, const char* word) { return t.Kind == TSqlToken::Word && SameText(t.Value, word); }

bool IsName(const TSqlToken& t) { return t.Kind == TSqlToken::Word || t.Kind == TSqlToken::Name; }

// The first top-level token that is the word, from position from; tokens.size() when none.
size_t FindWord(const std::vector<TSqlToken>& tokens, const char* word, size_t from = 0) {
  for (size_t i = from; i < tokens.size(); ++i)
    if (tokens[i].Depth == 0 && IsWord(tokens[i], word)) return i;
  return tokens.size();
}

bool EndsTableList(const TSqlToken& t) {
  static const char* const words[] = {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "TOP",
                                      "SET", "VALUES", "SELECT", "LOCALE", "ENCRYPTED", "NOJOINOPTIMIZE",
                                      "JOINOPTIMIZECOSTS", "COMMIT", "PLAN", "FOR"};
  if (t.Kind == TSqlToken::Symbol) return t.Value == ";";
  for (const char* w : words)
    if (IsWord(t, w)) return true;
  return false;
}

// The table at position at, when it is the only one in the list that starts there.
String SingleTable(const std::vector<TSqlToken>& tokens, size_t at) {
  if (at >= tokens.size() || !IsName(tokens[at]) || tokens[at].Depth != 0) return String();
  const String name = tokens[at].Value;
  size_t next = at + 1;
  // An optional correlation name, with or without AS; EXCLUSIVE marks the table.
  if (next < tokens.size() && IsWord(tokens[next], "EXCLUSIVE")) ++next;
  if (next < tokens.size() && IsWord(tokens[next], "AS")) ++next;
  if (next < tokens.size() && IsName(tokens[next]) && !EndsTableList(tokens[next]) && !IsWord(tokens[next], "JOIN") &&
      !IsWord(tokens[next], "INNER") && !IsWord(tokens[next], "LEFT") && !IsWord(tokens[next], "RIGHT") &&
      !IsWord(tokens[next], "FULL") && !IsWord(tokens[next], "CROSS") && !IsWord(tokens[next], "OUTER"))
    ++next;
  if (next < tokens.size() && IsWord(tokens[next], "EXCLUSIVE")) ++next;
  if (next >= tokens.size() || EndsTableList(tokens[next])) return name;
  // Anything else (a comma, a join, an opening parenthesis) names more than one source.
  if (tokens[next].Kind == TSqlToken::Symbol && tokens[next].Value == "(") return name;  // INSERT's column list
  return String();
}

}  // namespace

String GetTableNameFromSQL(const String& SQL) {
  const std::vector<TSqlToken> tokens = Tokenize(SQL);
  if (tokens.empty()) return String();
  const TSqlToken& first = tokens.front();
  if (IsWord(first, "SELECT")) {
    const size_t from = FindWord(tokens, "FROM");
    if (from + 1 >= tokens.size()) return String();
    // A column list that itself opens a derived table is not one table.
    if (tokens[from + 1].Kind == TSqlToken::Symbol) return String();
    String name = SingleTable(tokens, from + 1);
    // A SELECT's table is followed by nothing that opens another source.
    const size_t at = from + 1;
    if (!name.empty() && at + 1 < tokens.size() && tokens[at + 1].Kind == TSqlToken::Symbol &&
        tokens[at + 1].Value == "(")
      return String();
    // Set operations read more than one table.
    for (const char* w : {"UNION", "INTERSECT", "EXCEPT"})
      if (FindWord(tokens, w) < tokens.size()) return String();
    return name;
  }
  if (IsWord(first, "INSERT")) {
    const size_t into = FindWord(tokens, "INTO");
    return into + 1 < tokens.size() ? SingleTable(tokens, into + 1) : String();
  }
  if (IsWord(first, "UPDATE")) {
    // UPDATE ... FROM lists the sources again: one table only without it.
    if (FindWord(tokens, "FROM") < tokens.size()) return String();
    return SingleTable(tokens, 1);
  }
  if (IsWord(first, "DELETE")) {
    const size_t from = FindWord(tokens, "FROM");
    return from + 1 < tokens.size() ? SingleTable(tokens, from + 1) : String();
  }
  return String();
}

std::unique_ptr<TIndexDef> GetIndexForOrderBy(const String& SQL, TDataSet* DataSet) {
  const std::vector<TSqlToken> tokens = Tokenize(SQL);
  size_t at = FindWord(tokens, "ORDER");
  if (at + 1 >= tokens.size() || !IsWord(tokens[at + 1], "BY")) return nullptr;
  at += 2;
  String fields;
  String descending;
  while (at < tokens.size()) {
    const TSqlToken& column = tokens[at];
    String name;
    if (column.Kind == TSqlToken::Number) {
      const Integer number = StrToIntDef(column.Value, 0);
      if (DataSet == nullptr || number < 1 || number > DataSet->GetFieldCount()) return nullptr;
      name = DataSet->GetFields()->GetField(number - 1)->GetFieldName();
    } else if (IsName(column) && !EndsTableList(column)) {
      // A qualified column is the field of its own name in the result.
      name = column.Value;
      const size_t dot = name.rfind('.');
      if (dot != String::npos) name = name.substr(dot + 1);
    } else {
      return nullptr;
    }
    ++at;
    bool desc = false;
    while (at < tokens.size() && (IsWord(tokens[at], "ASC") || IsWord(tokens[at], "ASCENDING") ||
                                  IsWord(tokens[at], "DESC") || IsWord(tokens[at], "DESCENDING") ||
                                  IsWord(tokens[at], "NOCASE"))) {
      if (IsWord(tokens[at], "DESC") || IsWord(tokens[at], "DESCENDING")) desc = true;
      ++at;
    }
    fields += (fields.empty() ? "" : ";") + name;
    if (desc) descending += (descending.empty() ? "" : ";") + name;
    if (at < tokens.size() && tokens[at].Kind == TSqlToken::Symbol && tokens[at].Value == ",") {
      ++at;
      continue;
    }
    // Anything but the end or a clause of its own makes the ORDER BY an expression.
    if (at < tokens.size() && !EndsTableList(tokens[at])) return nullptr;
    break;
  }
  if (fields.empty()) return nullptr;
  auto index = std::make_unique<TIndexDef>(nullptr);
  index->SetFields(fields);
  if (!descending.empty()) index->SetDescFields(descending);
  return index;
}
