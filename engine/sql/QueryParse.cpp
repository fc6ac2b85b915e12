// Statement dispatch, FROM lists and joins, and the clause parsers of SELECT.
#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/EngineError.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryParseSupport.h"
#include "engine/sql/QueryStatementServices.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/Strings.h"

namespace {

// Turns the token stream of one SQL statement into the fields of a TDataQuery. Parse settles the
// statement kind from the leading words and hands over to the parser for that kind, which calls
// the clause parsers in the order the grammar allows. What they share is the parser's current
// token: a clause parser looks at it, consumes its own clause and leaves the first token it does
// not own for the next one. Sub-queries and the partners of set operations come back into Parse
// through ParseNestedSelect, which saves and restores the state of the parser and verifier around
// them.
constexpr size_t kShortString = 255;

// A bare name after a table is its correlation name unless it is listed here. In FROM orders WHERE
// the word WHERE has to end the item instead of naming the table.
const char* const kSelectStops[] = {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP",
                                    "HAVING", "TOP", "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION",
                                    "INTERSECT", "EXCEPT", "FULL"};
// In the SELECT of an INSERT a COMMIT clause may follow the FROM list.
const char* const kInsertSelectStops[] = {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER",
                                          "GROUP", "HAVING", "TOP", "RANGE", "ENCRYPTED", "LOCALE",
                                          "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT", "FULL", "COMMIT"};
const char* const kChangeStops[] = {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT",
                                    "NOJOINOPTIMIZE", "FULL"};
const char* const kJoinStops[] = {"EXCLUSIVE", "ON"};

template <size_t N>
constexpr size_t Count(const char* const (&)[N]) {
  return N;
}

bool IsAnyKeyword(const TExpressionParser& p, const char* const* words, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (p.IsKeyword(words[i])) return true;
  return false;
}

// FULL is not counted as a join word here; ParseJoins tests for it separately in order to reject
// it.
bool IsJoinWord(const TExpressionParser& p) {
  return p.IsKeyword("JOIN") || p.IsKeyword("INNER") || p.IsKeyword("LEFT") || p.IsKeyword("RIGHT");
}

bool IsSetOperationWord(const TExpressionParser& p) {
  return p.IsKeyword("UNION") || p.IsKeyword("INTERSECT") || p.IsKeyword("EXCEPT");
}

// While a nested statement is parsed: its own query is the parser's current one, its own marks
// and context are in force, and it counts as one level of nesting.
class TNestedParse {
 public:
  // The members are initialised from the outer state before the body makes the nested query
  // current, so what is saved is what the destructor has to put back.
  TNestedParse(TDataQuery& outer, TDataQuery& nested)
      : FParser(outer.Parser()),
        FVerifier(outer.Verifier()),
        FQuery(FParser.CurrentQuery),
        FAnchors(FParser.GetTextAnchors()),
        FParserContext(FParser.Context),
        FVerifierContext(FVerifier.Context) {
    FParser.CurrentQuery = &nested;
  }
  // Runs on an exception from the nested Parse as well. That Parse sets its own statement anchor
  // and overwrites both contexts, so without the restore the outer query could end up with the
  // nested one's text and error context.
  ~TNestedParse() {
    FParser.CurrentQuery = FQuery;
    FParser.SetTextAnchors(FAnchors);
    FParser.Context = FParserContext;
    FVerifier.Context = FVerifierContext;
  }
  TNestedParse(const TNestedParse&) = delete;
  TNestedParse& operator=(const TNestedParse&) = delete;

 private:
  TExpressionParser& FParser;
  TExpressionVerifier& FVerifier;
  IExpQuery* FQuery;
  TExpressionParser::TTextAnchors FAnchors;
  String FParserContext;
  String FVerifierContext;
};

class TNestingLevel {
 public:
  explicit TNestingLevel(TExpressionParser& parser) : FParser(parser) {
    // The destructor does not run for an object whose constructor throws, so a refused level is
    // given back here before the error is raised.
    if (!FParser.EnterNesting()) {
      FParser.LeaveNesting();
      FParser.RaiseInvalidExpression(false);
    }
  }
  ~TNestingLevel() { FParser.LeaveNesting(); }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;

 private:
  TExpressionParser& FParser;
};

}  // namespace

// --- dispatch ----------------------------------------------------------------------------------

void TDataQuery::Parse(TDataQuery* outerQuery) {
  // The clause parsers append to SelectList, FromTables and other lists, so parsing an executed
  // query again would double its entries.
  if (Executed) return;
  OuterQuery = outerQuery;
  TExpressionParser& p = Parser();
  std::unique_ptr<TNestingLevel> nesting;
  if (outerQuery != nullptr) nesting = std::make_unique<TNestingLevel>(p);

  // Only a SELECT may stand in parentheses. The anchor is set past the opening one, and
  // ParseSelect takes the closing one when Parenthesised is set.
  if (p.IsTokenKind('(')) {
    p.NextToken();
    p.SetStatementAnchor();
    p.BeginTextSpan();
    Parenthesised = true;
    p.CheckKeyword("SELECT");
    Kind = skSelect;
  } else {
    p.SetStatementAnchor();
    p.BeginTextSpan();
    ParseStatementKind();
  }
  p.NextToken();
  const String context = (UpperCase(p.GetTextSpan()) + " SQL statement").substr(0, kShortString);
  p.Context = context;
  Verifier().Context = context;

  switch (Kind) {
    case skSelect:
      ParseSelect();
      break;
    case skInsert:
      ParseInsert();
      break;
    case skUpdate:
      ParseUpdate();
      break;
    case skDelete:
      ParseDelete();
      break;
    default:
      ParseDefinition();
      break;
  }
  // Has to be read before TNestedParse puts the outer query's anchors back.
  StatementText = p.GetStatementText();
}

namespace {

// The statements named by a word, or by a word and the one word that must follow it.
struct TStatementWords {
  const char* First;
  const char* Second;
  TStatementKind Kind;
};

// CREATE and DROP are handled in code, as the word after them decides the kind.
const TStatementWords kStatementWords[] = {
    {"SELECT", nullptr, skSelect},
    {"INSERT", nullptr, skInsert},
    {"UPDATE", nullptr, skUpdate},
    {"DELETE", nullptr, skDelete},
    {"ALTER", "TABLE", skAlterTable},
    {"EMPTY", "TABLE", skEmptyTable},
    {"OPTIMIZE", "TABLE", skOptimizeTable},
    {"EXPORT", "TABLE", skExportTable},
    {"IMPORT", "TABLE", skImportTable},
    {"VERIFY", "TABLE", skVerifyTable},
    {"REPAIR", "TABLE", skRepairTable},
    {"UPGRADE", "TABLE", skUpgradeTable},
    {"RENAME", "TABLE", skRenameTable},
    {"START", "TRANSACTION", skStartTransaction},
    {"ROLLBACK", nullptr, skRollback},
    {"COMMIT", nullptr, skCommit},
};

}  // namespace

// The statement's leading words; the parser is left on the last of them.
void TDataQuery::ParseStatementKind() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("CREATE")) {
    ParseCreateKind();
    return;
  }
  if (p.IsKeyword("DROP")) {
    p.NextToken();
    if (p.IsKeyword("TABLE"))
      Kind = skDropTable;
    else if (p.IsKeyword("INDEX"))
      Kind = skDropIndex;
    else
      p.RaiseExpected("TABLE or INDEX", false);
    return;
  }
  for (const TStatementWords& words : kStatementWords) {
    if (!p.IsKeyword(words.First)) continue;
    // Each first word has a single row, so a wrong second word is an error at once and no further
    // row is tried.
    if (words.Second != nullptr) {
      p.NextToken();
      p.CheckKeyword(words.Second);
    }
    Kind = words.Kind;
    return;
  }
  p.RaiseExpected(
      "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
      "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT",
      false);
}

void TDataQuery::ParseCreateKind() {
  TExpressionParser& p = Parser();
  p.NextToken();
  if (p.IsKeyword("TABLE")) {
    Kind = skCreateTable;
  } else if (p.IsKeyword("INDEX")) {
    Kind = skCreateIndex;
  } else if (p.IsKeyword("UNIQUE")) {
    Kind = skCreateIndex;
    UniqueIndex = true;
  } else if (p.IsKeyword("NOCASE")) {
    Kind = skCreateIndex;
    NoCaseIndex = true;
  } else {
    p.RaiseExpected("TABLE, INDEX, UNIQUE, or NOCASE", false);
  }
}

// Passing this as the outer query makes Parse count a nesting level and lets ParseSelect stop
// without an end-of-statement check. Parse itself would accept other statements, so ParseInsert
// and ParseSetOperations make sure of SELECT first.
void TDataQuery::ParseNestedSelect(TDataQuery* query) {
  TNestedParse nested(*this, *query);
  query->Parse(this);
}

void TDataQuery::CheckEndOfStatement() {
  TExpressionParser& p = Parser();
  // The ";" is not consumed: nothing after it is scanned.
  if (p.IsTokenKind(';') || p.IsTokenKind(etEnd)) return;
  p.RaiseExpected("end of statement", false);
}

// Accepts a name or two names joined by a backslash, which are returned as one string such as
// db\orders, cut at 255 characters.
String TDataQuery::ParseTableName() {
  TExpressionParser& p = Parser();
  if (!p.IsNameToken()) p.RaiseExpected("table name", false);
  String name = p.GetTokenValue();
  p.NextToken();
  if (p.IsTokenKind('\\')) {
    p.NextToken();
    if (!p.IsNameToken()) p.RaiseExpected("table name", false);
    name += "\\" + p.GetTokenValue();
    p.NextToken();
  }
  return name.substr(0, kShortString);
}

// --- FROM items ----------------------------------------------------------------------------------

void TDataQuery::ParseOptionalCorrelation(TSourceTable* table, const char* const* stopWords, size_t stopCount) {
  TExpressionParser& p = Parser();
  // After AS the stop words are not consulted; without it they end the item.
  if (p.IsKeyword("AS")) {
    p.NextToken();
    if (!p.IsNameToken()) p.RaiseExpected("table correlation name", false);
    table->SetCorrelationName(p.GetTokenValue());
    p.NextToken();
  } else if (p.IsNameToken() && !IsAnyKeyword(p, stopWords, stopCount)) {
    table->SetCorrelationName(p.GetTokenValue());
    p.NextToken();
  }
  // EXCLUSIVE is in each of the stop lists, so a table without a correlation name still gets its
  // flag.
  if (p.IsKeyword("EXCLUSIVE")) {
    table->Exclusive = true;
    p.NextToken();
  }
}

TSourceTable* TDataQuery::ParseFromItem(const char* const* stopWords, size_t stopCount) {
  TExpressionParser& p = Parser();
  Statement->CountTable(p);
  FromTables.push_back(std::make_unique<TSourceTable>(this));
  TSourceTable* table = FromTables.back().get();
  table->Number = Word(FromTables.size());
  table->Line = p.TokenLine();
  table->Column = p.TokenColumn();
  table->SetTableName(ParseTableName());
  ParseOptionalCorrelation(table, stopWords, stopCount);
  CheckDuplicateCorrelationName(table->CorrelationName, table);
  return table;
}

void TDataQuery::ParseFromList(TFromListMode mode) {
  TExpressionParser& p = Parser();
  const char* const* stops = kSelectStops;
  size_t stopCount = Count(kSelectStops);
  if (mode == fmSelect && SubQueryKind == sqInsertSelect) {
    stops = kInsertSelectStops;
    stopCount = Count(kInsertSelectStops);
  } else if (mode != fmSelect) {
    stops = kChangeStops;
    stopCount = Count(kChangeStops);
  }
  bool first = true;
  for (;;) {
    // Opening parentheses are only counted here; ParseJoins consumes the closing ones and brings
    // the count back to zero.
    Integer count = 0;
    while (p.TrySkipTokenKind('(')) ++count;
    if (mode == fmUpdate && first) {
      // The first table names the UPDATE table again and adds no table of its own.
      TSourceTable* target = FromTables.front().get();
      const Integer line = p.TokenLine(), column = p.TokenColumn();
      const String found = p.GetTokenText();
      const String name = ParseTableName();
      // Keeps what follows the last backslash or colon, so db\orders is compared as orders,
      // without the table file extension and regardless of case.
      const String file = name.substr(name.find_last_of("\\:") == String::npos ? 0 : name.find_last_of("\\:") + 1);
      if (!SameText(RemoveFileExt(file, GetSession()->GetEngine()->GetOptions().TableDataExtension), target->TableName))
        RaiseSqlExpected(p, "UPDATE table name", found, line, column);
      TSourceTable scratch(this);
      // Starting from the target's name leaves scratch equal to it when no name is written.
      // Scratch is not added to FromTables.
      scratch.CorrelationName = target->CorrelationName;
      const Integer corrLine = p.TokenLine(), corrColumn = p.TokenColumn();
      const String corrFound = p.GetTokenText();
      const bool given = p.IsKeyword("AS") || (p.IsNameToken() && !IsAnyKeyword(p, stops, stopCount));
      ParseOptionalCorrelation(&scratch, stops, stopCount);
      if (given && !SameText(scratch.CorrelationName, target->CorrelationName))
        RaiseSqlExpected(p, "UPDATE table correlation name", corrFound, corrLine, corrColumn);
      if (scratch.Exclusive) target->Exclusive = true;
    } else {
      ParseFromItem(stops, stopCount);
    }
    first = false;
    ParseJoins(count);
    if (!p.TrySkipTokenKind(',')) break;
    // A comma counts as a join although no JoinClauses entry is made for it.
    HasJoins = true;
  }
}

// Reads the chain of joins after a FROM item and closes its parentheses. For ((a JOIN b ON x) JOIN
// c ON y) count starts at 2, drops to 1 after the first condition and to 0 after the second.
void TDataQuery::ParseJoins(Integer& count) {
  TExpressionParser& p = Parser();
  if (count == 0 && !IsJoinWord(p) && !p.IsKeyword("FULL")) return;
  while (IsJoinWord(p)) {
    Byte kind = jkInner;
    if (p.IsKeyword("JOIN")) {
      p.NextToken();
    } else if (p.IsKeyword("INNER")) {
      p.NextToken();
      p.CheckKeyword("JOIN");
      p.NextToken();
    } else {
      kind = p.IsKeyword("LEFT") ? jkLeftOuter : jkRightOuter;
      p.NextToken();
      if (p.IsKeyword("OUTER")) p.NextToken();
      p.CheckKeyword("JOIN");
      p.NextToken();
    }
    HasJoins = true;
    TSourceTable* table = ParseFromItem(kJoinStops, Count(kJoinStops));
    p.CheckKeyword("ON");
    p.NextToken();
    TExpTreePtr condition(ParseWhereExpression(false));
    JoinClauses.push_back(std::make_unique<TJoinExpression>(this, table, condition.release(), kind));
    while (count > 0 && p.IsTokenKind(')')) {
      p.NextToken();
      --count;
    }
  }
  // FULL joins are refused; as a stop word FULL gets this far instead of becoming a correlation
  // name.
  if (p.IsKeyword("FULL")) RaiseSqlInvalid(p);
  // Closes parentheses that no join has closed, as in (a).
  while (count > 0) {
    if (!p.IsTokenKind(')')) p.RaiseExpected(")", false);
    p.NextToken();
    --count;
  }
}

// --- SELECT --------------------------------------------------------------------------------------

void TDataQuery::ParseSelect() {
  TExpressionParser& p = Parser();
  if (p.IsTokenKind('@')) {
    p.NextToken();
    p.SkipTokenKind('@');
    p.CheckKeyword("IDENTITY");
    p.NextToken();
    SelectIdentity = true;
    CheckEndOfStatement();
    return;
  }
  if (p.IsKeyword("ALL")) p.NextToken();
  if (p.IsKeyword("DISTINCT")) {
    Distinct = true;
    p.NextToken();
  }
  for (;;) {
    SelectList.push_back(std::make_unique<TResultField>(this));
    ParseSelectColumn(SelectList.back().get());
    if (!p.TrySkipTokenKind(',')) break;
  }
  SelectAll = SelectList.size() == 1 && SelectList.front()->Text == "*";
  if (p.IsKeyword("INTO")) {
    // INTO is for the outermost query; sub-queries and set operation partners have an outer query
    // and are refused.
    if (OuterQuery != nullptr) RaiseSqlInvalid(p);
    p.NextToken();
    LiveRequested = false;
    IntoTableName = ParseTableName();
  }
  p.CheckKeyword("FROM");
  p.NextToken();
  ParseFromList(fmSelect);
  if (p.IsKeyword("WHERE")) {
    p.NextToken();
    HasWhere = true;
    Where = ParseWhereExpression(true);
  }
  if (p.IsKeyword("GROUP")) {
    p.NextToken();
    p.CheckKeyword("BY");
    p.NextToken();
    HasGroupBy = true;
    for (;;) {
      GroupBy.push_back(std::make_unique<TGroupByField>(this));
      ParseGroupByItem(GroupBy.back().get());
      if (!p.TrySkipTokenKind(',')) break;
    }
  }
  if (p.IsKeyword("HAVING")) {
    p.NextToken();
    HasHaving = true;
    HavingForGroupBy = true;
    Having = ParseHavingExpression();
  }
  // A partner leaves ORDER BY and further set operations to the first query. In A UNION B EXCEPT C
  // the query A gathers both B and C, and an ORDER BY after C belongs to A.
  const bool partner = SetOperationKind != soNone;
  if (!partner) ParseOrderByClause();
  ParseSelectOptions();
  if (Parenthesised) p.SkipTokenKind(')');
  if (partner) return;
  // An ORDER BY written before the set operation closes the statement; the implicit one of an IN
  // sub-query does not.
  if (!HasOrderBy || OrderByImplicit) ParseSetOperations();
  // A sub-query ends where its enclosing expression goes on.
  if (OuterQuery == nullptr) CheckEndOfStatement();
}

void TDataQuery::ParseOrderByClause() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("ORDER")) {
    p.NextToken();
    p.CheckKeyword("BY");
    p.NextToken();
    // Drops the implicit item that an earlier call may have added.
    OrderBy.clear();
    HasOrderBy = true;
    OrderByImplicit = false;
    for (;;) {
      OrderBy.push_back(std::make_unique<TOrderByField>(this));
      ParseOrderByItem(OrderBy.back().get());
      if (!p.TrySkipTokenKind(',')) break;
    }
    if (p.IsKeyword("NOCASE")) {
      OrderByNoCase = true;
      p.NextToken();
    }
  } else if (SubQueryKind == sqInSubQuery && !OrderByImplicit) {
    // An IN sub-query without ORDER BY is ordered by its first column, as if ORDER BY 1 had been
    // written. The test of OrderByImplicit keeps the second call, made after set operations, from
    // adding another item.
    HasOrderBy = true;
    OrderByImplicit = true;
    OrderByNoCase = false;
    auto item = std::make_unique<TOrderByField>(this);
    item->ColumnNumber = 1;
    item->Text = "1";
    TExpToken* one = new TExpToken();
    item->Item = one;
    one->Kind = tkConstant;
    one->Text = "1";
    one->DataType = FIELD_TYPE_INTEGER;
    one->SetDataSize(4);
    one->SetValueInteger(1);
    one->Line = p.TokenLine();
    one->Column = p.TokenColumn();
    one->Query = this;
    OrderBy.push_back(std::move(item));
  }
}

void TDataQuery::ParseLocaleAndEncryption() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("LOCALE")) {
    p.NextToken();
    if (p.IsKeyword("CODE")) {
      p.NextToken();
      Integer id = 0;
      // The sign is tested before the cast, which would turn a negative code into a large positive
      // one.
      if (!p.IsTokenKind(etInteger) || !TryStrToInt(p.GetTokenText(), id) || id < 0 ||
          !Engine()->GetLocales().IsValidLocale(Cardinal(id)))
        p.RaiseExpected("locale code", false);
      LocaleId = Cardinal(id);
    } else {
      if (!p.IsNameToken()) p.RaiseExpected("locale constant", false);
      const String name = p.GetTokenValue();
      const Cardinal id = Engine()->GetLocaleId(name);
      // Zero stands for the ANSI standard as well as for an unknown name, so only these two
      // spellings may yield it.
      if (id == 0 && !SameText(name, "ANSI_STANDARD") && !SameText(name, "ANSI Standard"))
        p.RaiseExpected("locale constant", false);
      LocaleId = id;
    }
    LocaleGiven = true;
    p.NextToken();
  }
  if (p.IsKeyword("ENCRYPTED")) {
    p.NextToken();
    p.CheckKeyword("WITH");
    p.NextToken();
    if (!p.IsTokenKind(etString)) p.RaiseExpected("String", false);
    Password = p.GetTokenValue().substr(0, kShortString);
    // An empty password counts as no encryption, yet EncryptionGiven records that the clause was
    // there.
    Encrypted = !Password.empty();
    EncryptionGiven = true;
    p.NextToken();
  }
}

// The options are accepted in this order only. When set operations follow, a second call reads the
// options after them and overwrites what the first one set.
void TDataQuery::ParseSelectOptions() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("TOP")) {
    p.NextToken();
    TopCount = detail::ParseIntegerToken(p, "Integer");
  }
  ParseLocaleAndEncryption();
  if (p.IsKeyword("NOJOINOPTIMIZE")) {
    NoJoinOptimize = true;
    p.NextToken();
  }
  if (p.IsKeyword("JOINOPTIMIZECOSTS")) {
    JoinOptimizeCosts = true;
    p.NextToken();
  }
}

void TDataQuery::ParseSetOperations() {
  TExpressionParser& p = Parser();
  bool any = false;
  while (IsSetOperationWord(p)) {
    Byte kind = p.IsKeyword("UNION") ? soUnion : p.IsKeyword("INTERSECT") ? soIntersect : soExcept;
    p.NextToken();
    if (p.IsKeyword("ALL")) {
      // Relies on each ALL kind being one above its plain kind, as soUnionAll after soUnion.
      ++kind;
      p.NextToken();
    } else if (p.IsKeyword("DISTINCT")) {
      p.NextToken();
    }
    // A partner is a SELECT, nothing else.
    if (!p.IsTokenKind('(') && !p.IsKeyword("SELECT")) p.RaiseExpected("SELECT", false);
    TDataQuery* partner = AddPartner();
    // Must be set before the parse, since ParseSelect recognises a partner by it.
    partner->SetOperationKind = kind;
    ParseNestedSelect(partner);
    any = true;
  }
  if (any) {
    ParseOrderByClause();
    ParseSelectOptions();
  }
}
