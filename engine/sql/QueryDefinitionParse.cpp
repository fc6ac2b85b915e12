// The clauses of the definition, maintenance and transaction statements.
#include <initializer_list>

#include "engine/expr/ExpTokenizer.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr size_t kShortString = 255;

bool IsAnyWord(const TExpressionParser& p, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (p.IsKeyword(w)) return true;
  return false;
}

void Require(TExpressionParser& p, const char* word) {
  p.CheckKeyword(word);
  p.NextToken();
}

Integer ParseInteger(TExpressionParser& p) {
  Integer value = 0;
  if (!p.IsTokenKind(etInteger) || !TryStrToInt(p.GetTokenText(), value)) p.RaiseExpected("Integer", false);
  p.NextToken();
  return value;
}

String ParseName(TExpressionParser& p, const char* what) {
  if (!p.IsNameToken()) p.RaiseExpected(what, false);
  String name = p.GetTokenValue().substr(0, kShortString);
  p.NextToken();
  return name;
}

String ParseStringLiteral(TExpressionParser& p, const char* what) {
  if (!p.IsTokenKind(etString)) p.RaiseExpected(what, false);
  String text = p.GetTokenValue().substr(0, kShortString);
  p.NextToken();
  return text;
}

TTextCharSet256 CharSetOf(const String& text) {
  TTextCharSet256 set;
  for (char c : text) set.set(Byte(c));
  return set;
}

}  // namespace

void TDataQuery::ParseIfExists() {
  TExpressionParser& p = Parser();
  if (!p.IsKeyword("IF")) return;
  p.NextToken();
  Require(p, "EXISTS");
  IfExists = true;
}

void TDataQuery::ParseIfNotExists() {
  TExpressionParser& p = Parser();
  if (!p.IsKeyword("IF")) return;
  p.NextToken();
  Require(p, "NOT");
  Require(p, "EXISTS");
  IfNotExists = true;
}

void TDataQuery::ParseDefinition() {
  TExpressionParser& p = Parser();
  switch (Kind) {
    case skCreateTable:
      ParseCreateTable();
      break;
    case skAlterTable:
      ParseAlterTable();
      break;
    case skEmptyTable:
    case skVerifyTable:
    case skUpgradeTable:
    case skDropTable:
      ParseIfExists();
      ParseTargetTable();
      break;
    case skOptimizeTable:
      ParseOptimizeTable();
      break;
    case skExportTable:
    case skImportTable:
      ParseTransferTable();
      break;
    case skRepairTable:
      ParseIfExists();
      ParseTargetTable();
      if (p.IsKeyword("FORCEINDEXREBUILD")) {
        p.NextToken();
        ForceIndexRebuild = true;
      }
      break;
    case skRenameTable:
      ParseIfExists();
      ParseTargetTable();
      Require(p, "TO");
      NewTableName = ParseTableName();
      break;
    case skCreateIndex:
      ParseCreateIndex();
      break;
    case skDropIndex:
      ParseIfExists();
      ParseTargetTable();
      if (p.TrySkipTokenKind('.')) IndexName = ParseName(p, "index name");
      break;
    case skStartTransaction:
      ParseTransactionTables();
      break;
    case skRollback:
      if (p.IsKeyword("WORK")) p.NextToken();
      break;
    case skCommit:
      if (p.IsKeyword("WORK")) p.NextToken();
      if (p.IsKeyword("FLUSH")) {
        p.NextToken();
        CommitFlush = true;
      }
      break;
    default:
      break;
  }
  CheckEndOfStatement();
}

void TDataQuery::ParseTargetTable() {
  IntoTableName = ParseTableName();
  PrepareResultTable();
}

void TDataQuery::ParseOptimizeTable() {
  TExpressionParser& p = Parser();
  ParseIfExists();
  ParseTargetTable();
  if (p.IsKeyword("ON")) {
    p.NextToken();
    IndexName = ParseName(p, "index name");
  }
  if (p.IsKeyword("NOBACKUP")) {
    p.NextToken();
    NoBackup = true;
  }
}

// EXPORT TABLE ... TO and IMPORT TABLE ... FROM.
void TDataQuery::ParseTransferTable() {
  TExpressionParser& p = Parser();
  ParseIfExists();
  ParseTargetTable();
  if (p.IsKeyword("EXCLUSIVE")) {
    p.NextToken();
    ExclusiveTransfer = true;
  }
  Require(p, Kind == skExportTable ? "TO" : "FROM");
  FileName = ParseName(p, "file name");
  ParseTransferOptions();
}

void TDataQuery::ParseCreateIndex() {
  TExpressionParser& p = Parser();
  auto index = std::make_unique<TCreateIndex>(this);
  index->Unique = UniqueIndex;
  index->CaseInsensitive = NoCaseIndex;
  ParseIndexFlags(index.get());
  UniqueIndex = index->Unique;
  NoCaseIndex = index->CaseInsensitive;
  if (UniqueIndex || NoCaseIndex) Require(p, "INDEX");
  ParseIfNotExists();
  index->Line = p.TokenLine();
  index->Column = p.TokenColumn();
  IndexName = ParseName(p, "index name");
  index->Name = IndexName;
  Require(p, "ON");
  ParseTargetTable();
  ParseIndexColumns(index.get());
  ParseIndexCompression(index.get());
  IndexDefinitions.push_back(std::move(index));
}

// START TRANSACTION [WITH table, ...].
void TDataQuery::ParseTransactionTables() {
  TExpressionParser& p = Parser();
  if (!TransactionTables) TransactionTables = std::make_unique<TStringList>();
  TransactionTables->Clear();
  if (!p.IsKeyword("WITH")) return;
  p.NextToken();
  do {
    TransactionTables->Add(ParseTableName());
  } while (p.TrySkipTokenKind(','));
}

void TDataQuery::ParseIndexFlags(TCreateIndex* index) {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("UNIQUE")) {
    p.NextToken();
    index->Unique = true;
  }
  if (p.IsKeyword("NOCASE")) {
    p.NextToken();
    index->CaseInsensitive = true;
  }
}

void TDataQuery::ParseIndexColumns(TCreateIndex* index) {
  TExpressionParser& p = Parser();
  p.SkipTokenKind('(');
  do {
    auto column = std::make_unique<TCreateIndexField>(this);
    ParseIndexColumn(column.get());
    index->Columns.push_back(std::move(column));
  } while (p.TrySkipTokenKind(','));
  p.SkipTokenKind(')');
}

void TDataQuery::ParseIndexCompression(TCreateIndex* index) {
  TExpressionParser& p = Parser();
  index->Compression = 0;
  if (!p.IsKeyword("COMPRESS")) return;
  p.NextToken();
  if (p.IsKeyword("FULL"))
    index->Compression = 3;
  else if (p.IsKeyword("DUPBYTE"))
    index->Compression = 1;
  else if (p.IsKeyword("TRAILBYTE"))
    index->Compression = 2;
  else if (p.IsKeyword("NONE"))
    index->Compression = 0;
  else
    p.RaiseExpected("FULL, DUPBYTE, TRAILBYTE, or NONE", false);
  p.NextToken();
}

void TDataQuery::ParsePrimaryKey(TCreateIndex* index) {
  TExpressionParser& p = Parser();
  index->Line = p.TokenLine();
  index->Column = p.TokenColumn();
  for (const auto& other : IndexDefinitions)
    if (other->Primary && !other->Drop)
      RaiseSqlError(p, "Duplicate PRIMARY KEY not allowed in " + p.Context, index->Line, index->Column);
  if (p.IsKeyword("CONSTRAINT")) {
    p.NextToken();
    p.NextToken();
  }
  ParseIndexFlags(index);
  Require(p, "PRIMARY");
  Require(p, "KEY");
  index->Primary = true;
  index->Unique = true;
  ParseIndexColumns(index);
  ParseIndexCompression(index);
}

void TDataQuery::ParseCreateTable() {
  TExpressionParser& p = Parser();
  ParseIfNotExists();
  IntoTableName = ParseTableName();
  PrepareResultTable();
  p.SkipTokenKind('(');
  while (!IsAnyWord(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT", "DESCRIPTION", "BLOB", "LOCALE",
                        "ENCRYPTED", "USER"}) &&
         !p.IsTokenKind(')')) {
    ColumnDefinitions.push_back(std::make_unique<TCreateField>(this));
    TCreateField* column = ColumnDefinitions.back().get();
    ParseColumnType(column, true);
    if (!p.IsTokenKind(',')) ParseColumnAttributes(column);
    if (!p.TrySkipTokenKind(',')) break;
  }
  if (IsAnyWord(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
    auto index = std::make_unique<TCreateIndex>(this);
    ParsePrimaryKey(index.get());
    IndexDefinitions.push_back(std::move(index));
  }
  ParseTableOptions(false);
  p.SkipTokenKind(')');
}

void TDataQuery::ParseTableOptions(bool alter) {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("TEXT")) ParseTextIndexOptions();
  if (p.IsKeyword("DESCRIPTION")) {
    p.NextToken();
    Description = p.GetTokenValue().substr(0, kShortString);
    DescriptionGiven = true;
    p.NextToken();
  }
  if (p.IsKeyword("INDEX")) {
    p.NextToken();
    Require(p, "PAGE");
    Require(p, "SIZE");
    IndexPageSize = ParseInteger(p);
    IndexPageSizeGiven = true;
  }
  if (p.IsKeyword("BLOB")) {
    p.NextToken();
    Require(p, "BLOCK");
    Require(p, "SIZE");
    BlobBlockSize = ParseInteger(p);
    BlobBlockSizeGiven = true;
  }
  ParseLocaleAndEncryption();
  for (int round = 0; round < 2 && p.IsKeyword("USER"); ++round) ParseUserVersion();
  if (p.IsKeyword("LAST")) {
    p.NextToken();
    Require(p, "AUTOINC");
    LastAutoIncValue = ParseInteger(p);
    StructureChange = true;
  }
  if (alter && p.IsKeyword("NOBACKUP")) {
    p.NextToken();
    NoBackup = true;
  }
}

// TEXT INDEX (columns) [STOP WORDS 'text'] [SPACE CHARS 'text'] [INCLUDE CHARS 'text'].
void TDataQuery::ParseTextIndexOptions() {
  TExpressionParser& p = Parser();
  p.NextToken();
  Require(p, "INDEX");
  TextIndexDefinition = std::make_unique<TCreateIndex>(this);
  TextIndexDefinition->Line = p.TokenLine();
  TextIndexDefinition->Column = p.TokenColumn();
  p.SkipTokenKind('(');
  if (!p.TrySkipTokenKind(')')) {
    do {
      auto column = std::make_unique<TCreateIndexField>(this);
      ParseIndexColumn(column.get());
      TextIndexDefinition->Columns.push_back(std::move(column));
    } while (p.TrySkipTokenKind(','));
    p.SkipTokenKind(')');
  }
  if (p.IsKeyword("STOP")) ParseStopWords();
  if (p.IsKeyword("SPACE")) {
    p.NextToken();
    Require(p, "CHARS");
    String text;
    ParseConstantText(text);
    SpaceChars = CharSetOf(text);
    SpaceCharsGiven = true;
  }
  if (p.IsKeyword("INCLUDE")) {
    p.NextToken();
    Require(p, "CHARS");
    String text;
    ParseConstantText(text);
    IncludeChars = CharSetOf(text);
    IncludeCharsGiven = true;
  }
}

// The words of STOP WORDS are separated by single blanks.
void TDataQuery::ParseStopWords() {
  TExpressionParser& p = Parser();
  p.NextToken();
  Require(p, "WORDS");
  String text;
  ParseConstantText(text);
  if (!StopWords) StopWords = std::make_unique<TStringList>();
  StopWords->Clear();
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(' ', start);
    const String word = text.substr(start, end == String::npos ? String::npos : end - start);
    if (!word.empty()) StopWords->Add(word);
    if (end == String::npos) break;
    start = end + 1;
  }
  StopWordsGiven = true;
}

// USER MAJOR VERSION n or USER MINOR VERSION n.
void TDataQuery::ParseUserVersion() {
  TExpressionParser& p = Parser();
  p.NextToken();
  const bool major = p.IsKeyword("MAJOR");
  if (!major && !p.IsKeyword("MINOR")) p.RaiseExpected("MAJOR or MINOR", false);
  p.NextToken();
  Require(p, "VERSION");
  const Integer version = ParseInteger(p);
  if (major) {
    UserMajorVersion = Word(version);
    UserMajorVersionGiven = true;
  } else {
    UserMinorVersion = Word(version);
    UserMinorVersionGiven = true;
  }
}

void TDataQuery::ParseAlterTable() {
  TExpressionParser& p = Parser();
  ParseIfExists();
  IntoTableName = ParseTableName();
  PrepareResultTable();
  while (IsAnyWord(p, {"ADD", "REDEFINE", "DROP"})) {
    const bool add = p.IsKeyword("ADD");
    const bool redefine = p.IsKeyword("REDEFINE");
    p.NextToken();
    if (!add && !redefine) {
      // DROP
      if (IsAnyWord(p, {"CONSTRAINT", "PRIMARY"})) {
        auto index = std::make_unique<TCreateIndex>(this);
        index->Line = p.TokenLine();
        index->Column = p.TokenColumn();
        index->Drop = true;
        index->Primary = true;
        if (p.IsKeyword("CONSTRAINT")) {
          p.NextToken();
          p.NextToken();
        }
        Require(p, "PRIMARY");
        Require(p, "KEY");
        IndexDefinitions.push_back(std::move(index));
      } else {
        if (p.IsKeyword("COLUMN")) p.NextToken();
        auto column = std::make_unique<TCreateField>(this);
        column->Drop = true;
        if (p.IsKeyword("IF")) {
          p.NextToken();
          Require(p, "EXISTS");
          column->IfExists = true;
        }
        ParseColumnType(column.get(), false);
        ColumnDefinitions.push_back(std::move(column));
      }
    } else if (IsAnyWord(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
      auto index = std::make_unique<TCreateIndex>(this);
      index->Add = add;
      index->Redefine = redefine;
      ParsePrimaryKey(index.get());
      IndexDefinitions.push_back(std::move(index));
    } else {
      if (p.IsKeyword("COLUMN")) p.NextToken();
      auto column = std::make_unique<TCreateField>(this);
      column->Add = add;
      column->Redefine = redefine;
      if (p.IsKeyword("IF")) {
        p.NextToken();
        if (add) {
          Require(p, "NOT");
          Require(p, "EXISTS");
          column->IfNotExists = true;
        } else {
          Require(p, "EXISTS");
          column->IfExists = true;
        }
      }
      if (add) {
        ParseColumnType(column.get(), true);
      } else {
        ParseColumnType(column.get(), false);
        if (!IsAnyWord(p, {"AT", "DESCRIPTION", "NOT", "NULLABLE", "DEFAULT", "MIN", "MINIMUM", "MAX", "MAXIMUM",
                           "CHARCASE", "COMPRESS", "TEXT", "STOP", "SPACE", "INCLUDE", "INDEX", "BLOB", "LOCALE",
                           "ENCRYPTED", "USER", "LAST", "NOBACKUP"}) &&
            !p.IsTokenKind(';') && !p.IsTokenKind(',') && !p.IsTokenKind(etEnd))
          ParseColumnType(column.get(), false);
      }
      if (!p.IsTokenKind(',')) {
        if (p.IsKeyword("AT")) {
          p.NextToken();
          column->AtPosition = ParseInteger(p);
        }
        ParseColumnAttributes(column.get());
      }
      ColumnDefinitions.push_back(std::move(column));
    }
    if (!p.TrySkipTokenKind(',')) break;
  }
  ParseTableOptions(true);
}

void TDataQuery::ParseTransferOptions() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("DELIMITER")) {
    p.NextToken();
    Delimiter = String(1, char(ParseDelimiterChar()));
  }
  if (p.IsKeyword("WITH")) {
    p.NextToken();
    Require(p, "HEADERS");
    WithHeaders = true;
  }
  if (p.IsKeyword("COLUMNS")) {
    p.NextToken();
    p.SkipTokenKind('(');
    if (!ExportColumns) ExportColumns = std::make_unique<TStringList>();
    do {
      ExportColumns->Add(ParseName(p, "column name"));
    } while (p.TrySkipTokenKind(','));
    p.SkipTokenKind(')');
  }
  if (p.IsKeyword("DATE")) {
    p.NextToken();
    DateFormat = ParseStringLiteral(p, "date format string");
  }
  if (p.IsKeyword("TIME")) {
    p.NextToken();
    TimeFormat = ParseStringLiteral(p, "time format string");
  }
  if (p.IsKeyword("DECIMAL")) {
    p.NextToken();
    DecimalSeparator = String(1, char(ParseDecimalSeparator()));
  }
}

void TDataQuery::ParseDefaultLiteral(String& text, Byte purpose) {
  TExpressionParser& p = Parser();
  String sign;
  if (p.IsTokenKind('-') || p.IsTokenKind('+')) {
    sign = p.IsTokenKind('-') ? "-" : "+";
    p.NextToken();
    if (!p.IsTokenKind(etInteger) && !p.IsTokenKind(etDecimal)) sign = "?";
  }
  const bool word = sign.empty() && IsAnyWord(p, {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID",
                                                  "TRUE", "FALSE"});
  const bool literal = sign.empty() && p.IsTokenKind(etString);
  const bool number = sign != "?" && (p.IsTokenKind(etInteger) || p.IsTokenKind(etDecimal));
  if (!word && !literal && !number) {
    static const char* const kWhat[] = {"default expression", "minimum expression", "maximum expression"};
    p.RaiseExpected(kWhat[purpose < 3 ? purpose : 0], false);
  }
  text = (sign + (word ? UpperCase(p.GetTokenValue()) : p.GetTokenValue())).substr(0, kShortString);
  p.NextToken();
}
