// Items of the definition and transfer statements: column definitions and their attributes,
// index columns, and constant options evaluated at parse time.
#include <algorithm>
#include <vector>

#include "engine/core/storage/FieldTypes.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/Strings.h"

bool TDataQuery::ParseColumnType(TCreateField* column, bool typeRequired) {
  TExpressionParser& p = Parser();
  p.BeginTextSpan();
  TExpTreePtr name(p.ParsePrimary(0));
  Verifier().RequireColumnName(name.get());
  const bool second = !column->Name.empty();
  if (second) {
    column->NewName = name->ColumnName;
    FreeExpTree(column->NewNameTree);
    column->NewNameTree = name.release();
  } else {
    column->Name = name->ColumnName;
    FreeExpTree(column->NameTree);
    column->NameTree = name.release();
  }
  TExpTreePtr type(new TExpToken());
  type->Kind = tkFunction;
  type->Code = fnCast;
  type->Line = p.TokenLine();
  type->Column = p.TokenColumn();
  type->Query = this;
  const bool typed = p.ParseDataType(type.get(), 0, !typeRequired);
  column->Text = p.GetTextSpan();
  if (!typed) return false;
  Verifier().SetCastSize(type.get());
  column->DataType = type->DataType;
  column->SubType = type->SubType;
  column->Scale = type->Scale;
  switch (type->DataType) {
    case FIELD_TYPE_STRING:
      column->Size = type->Size - 1;
      break;
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      column->Size = type->Size;
      break;
    case FIELD_TYPE_BCD:
      column->Size = type->Scale;
      break;
    default:
      column->Size = 0;
      break;
  }
  return true;
}

void TDataQuery::ParseColumnAttributes(TCreateField* column) {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("DESCRIPTION")) {
    p.NextToken();
    ParseConstantText(column->Description);
    column->DescriptionGiven = true;
  }
  if (p.IsKeyword("NOT")) {
    p.NextToken();
    p.CheckKeyword("NULL");
    p.NextToken();
    column->Required = true;
    column->RequiredGiven = true;
  } else if (p.IsKeyword("NULLABLE")) {
    p.NextToken();
    column->Required = false;
    column->RequiredGiven = true;
  }
  if (p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE")) {
    const bool primary = p.IsKeyword("PRIMARY");
    auto index = std::make_unique<TCreateIndex>(this);
    index->Line = p.TokenLine();
    index->Column = p.TokenColumn();
    p.NextToken();
    if (primary) {
      p.CheckKeyword("KEY");
      p.NextToken();
      index->Primary = true;
      index->Unique = true;
      for (const auto& other : IndexDefinitions)
        if (other->Primary) RaiseSqlError(p, "Duplicate PRIMARY KEY not allowed in " + p.Context, index->Line, index->Column);
    } else {
      index->Unique = true;
      index->Name = column->Name;
    }
    auto field = std::make_unique<TCreateIndexField>(this);
    field->ColumnName = column->Name;
    field->Text = column->Name;
    field->Token = CopyExpTree(column->NameTree);
    index->Columns.push_back(std::move(field));
    IndexDefinitions.push_back(std::move(index));
  }
  if (p.IsKeyword("DEFAULT")) {
    p.NextToken();
    ParseDefaultLiteral(column->DefaultValue, 0);
    column->DefaultGiven = true;
  }
  if (p.IsKeyword("MIN") || p.IsKeyword("MINIMUM")) {
    p.NextToken();
    ParseDefaultLiteral(column->MinValue, 1);
    column->MinGiven = true;
  }
  if (p.IsKeyword("MAX") || p.IsKeyword("MAXIMUM")) {
    p.NextToken();
    ParseDefaultLiteral(column->MaxValue, 2);
    column->MaxGiven = true;
  }
  if (p.IsKeyword("CHARCASE")) {
    p.NextToken();
    if (p.IsKeyword("UPPER"))
      column->CharCase = 2;
    else if (p.IsKeyword("LOWER"))
      column->CharCase = 1;
    else if (p.IsKeyword("NOCHANGE"))
      column->CharCase = 0;
    else
      p.RaiseExpected("UPPER, LOWER, or NOCHANGE", false);
    p.NextToken();
    column->CharCaseGiven = true;
  }
  if (p.IsKeyword("COMPRESS")) {
    p.NextToken();
    Integer level = 0;
    if (!p.IsTokenKind(etInteger) || !TryStrToInt(p.GetTokenText(), level) || level < 0 || level > 255)
      p.RaiseExpected("Integer", false);
    column->Compression = Byte(level);
    column->CompressionGiven = true;
    p.NextToken();
  }
}

void TDataQuery::ParseIndexColumn(TCreateIndexField* column) {
  TExpressionParser& p = Parser();
  p.BeginTextSpan();
  column->Token = p.ParsePrimary(0);
  Verifier().RequireColumnName(column->Token);
  column->ColumnName = column->Token->ColumnName;
  column->Text = p.GetTextSpan();
  if (p.IsKeyword("ASC") || p.IsKeyword("ASCENDING")) {
    p.NextToken();
  } else if (p.IsKeyword("DESC") || p.IsKeyword("DESCENDING")) {
    column->Descending = true;
    p.NextToken();
  }
}

TExpToken* TDataQuery::ParseConstant() {
  TExpTreePtr tree(Parser().ParseAdditive(0));
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(nullptr, nullptr);
  v.Verify(tree.get(), true, false);
  // A column cannot be read without a row.
  if (ReferencesColumn(tree.get())) v.RaiseExpectedKind(tree.get(), ExpKindBit(tkConstant));
  EvaluateConstant(tree.get());
  return tree.release();
}

void TDataQuery::EvaluateConstant(TExpToken* tree) const { EvaluateExpression(tree, nullptr, nullptr, LocaleId, nullptr); }

void TDataQuery::ParseConstantText(String& text) {
  TExpTreePtr tree(ParseConstant());
  text.clear();
  if (tree->IsNull) return;
  if (tree->DataType == FIELD_TYPE_STRING) {
    text = tree->GetValueText();
    return;
  }
  std::vector<Byte> buffer(size_t(ExpConvertBufferSize), 0);
  const Integer size = std::min(tree->Size, ExpConvertBufferSize);
  if (tree->GetValue() != nullptr && size > 0) std::copy_n(tree->GetValue(), size_t(size), buffer.begin());
  if (ConvertFieldValue(tree->DataType, Word(tree->Size), tree->Scale, FIELD_TYPE_STRING, Word(ExpConvertBufferSize - 1), 0,
                        buffer.data(), ExpConvertBufferSize))
    text = String(reinterpret_cast<const char*>(buffer.data()));
}

Byte TDataQuery::ParseConstantChar() {
  TExpTreePtr tree(ParseConstant());
  Verifier().CheckArgumentType(tree.get(), TExpTypeSetId::String, false);
  const String text = tree->IsNull ? String() : tree->GetValueText();
  return text.empty() ? Byte(0) : Byte(text[0]);
}

Byte TDataQuery::ParseDelimiterChar() { return ParseConstantChar(); }

Byte TDataQuery::ParseDecimalSeparator() { return ParseConstantChar(); }
