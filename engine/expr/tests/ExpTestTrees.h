/*
 * Builds expression nodes by hand, without a parser, for tests that need an exact tree. Each
 * helper returns a node made with new, which the caller must free alone or as part of a larger
 * tree. Operator puts its children in Left and Right, WithArgs in Arguments, and neither sets
 * Parent.
 */
#pragma once
// Small hand-built trees for the expression tests.
#include <initializer_list>

#include "engine/expr/ExpTree.h"

namespace exptest {

constexpr Byte kString = 1, kBoolean = 4, kInteger = 6, kFloat = 7;

inline TExpToken* Column(const String& name) {
  auto* t = new TExpToken();
  t->Kind = tkColumnName;
  t->Text = name;
  t->ColumnName = name;
  return t;
}

inline TExpToken* IntConst(Integer v, const String& text) {
  auto* t = new TExpToken();
  t->Kind = tkConstant;
  t->Text = text;
  t->DataType = kInteger;
  t->SetDataSize(4);
  t->SetValueInteger(v);
  return t;
}

inline TExpToken* StrConst(const String& s) {
  auto* t = new TExpToken();
  t->Kind = tkConstant;
  t->Text = "'" + s + "'";
  t->DataType = kString;
  t->SetValueText(s);
  return t;
}

inline TExpToken* Operator(TExpTokenKind kind, Byte code, const String& text, TExpToken* left, TExpToken* right) {
  auto* t = new TExpToken();
  t->Kind = kind;
  t->Code = code;
  t->Text = text;
  t->DataType = kBoolean;
  // Two bytes, since a Boolean result is held as a word.
  t->SetDataSize(2);
  t->Left = left;
  t->Right = right;
  return t;
}

inline TExpToken* WithArgs(TExpTokenKind kind, Byte code, const String& text, std::initializer_list<TExpToken*> args) {
  auto* t = new TExpToken();
  t->Kind = kind;
  t->Code = code;
  t->Text = text;
  t->Arguments.assign(args.begin(), args.end());
  return t;
}

}  // namespace exptest
