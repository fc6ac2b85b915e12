#pragma once
// Turns a verified tree into the prepared copy that filters and the SQL engine evaluate for
// many records, and the small tree routines they share: predicates, finders and rewrites.
#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

// A new tree: column-free operands become constants (evaluated once, here), string equality
// with trailing "*" and LIKE with only trailing "%" become prefix comparisons (kind 3). The
// input keeps its shape (its nodes hold the values of the folding); the caller owns the result.
// Nil for a compare-operator node or a kind that is not listed.
TExpToken* PrepareExpTree(TExpToken* tree, Cardinal locale, TExpColumnValueCallback callback, void* owner,
                          bool caseInsensitive, bool noPartialCompare);
// The same prepared tree, made of the tree's own nodes (the operands folded away are freed) for a
// caller that has no further use of the input; nil frees the whole tree, and so does an error.
TExpToken* PrepareExpTreeInPlace(TExpTreePtr tree, Cardinal locale, TExpColumnValueCallback callback, void* owner,
                                 bool caseInsensitive, bool noPartialCompare);

// A new constant holding the expression's value. The value takes the type source's data type,
// subtype, size and scale only when it converts there exactly; otherwise (out of range, a
// fraction for an integer, a pair with no numeric rule) it keeps its own type, so a comparison
// keeps its meaning. Nil for a nil expression.
TExpToken* FoldConstantOperand(const TExpToken* typeSource, TExpToken* expression, const Byte* recordBuffer,
                               void* owner, Cardinal locale, TExpColumnValueCallback callback);

// False when a folded constant kept its own type against the operand it is compared with: an
// index over the operand cannot answer that comparison, which must be evaluated record by
// record (optimisation level 0). Texts match any text.
bool ConstantMatchesOperandType(const TExpToken* operand, const TExpToken* constant);

// True when every unescaped wildcard of the text stands at its end (a text of wildcards only
// included). Escape 0 is none.
bool HasOnlyTrailingWildcards(const String& text, char wildcard, char escape);

bool ContainsNot(const TExpToken* tree);
bool ReferencesColumn(const TExpToken* tree);
// Columns inside SUM, COUNT, MIN ... do not count.
bool ReferencesColumnOutsideAggregate(const TExpToken* tree);
bool ContainsConstant(const TExpToken* tree);
bool ContainsTextSearch(const TExpToken* tree);
bool ContainsAggregate(const TExpToken* tree);

TExpToken* FindFirstColumn(TExpToken* tree);
// The node whose source position comes last.
TExpToken* LastSourceToken(TExpToken* tree);

// > and <, >= and <= exchange; other codes stay.
void MirrorOperatorCode(TExpToken* node);
TExpToken* SwapOperands(TExpToken* node);
// a < 5 becomes 5 > a.
void MirrorComparison(TExpToken* node);
// Exchanges the places of two operands under their parents; siblings stay as they are.
void SwapSubtrees(TExpToken* a, TExpToken* b);
// tree becomes condition when empty, else (tree AND condition).
void AndExpTree(TExpToken*& tree, TExpToken* condition);

// SUM 21, RUNSUM 22, COUNT 23, MIN 24, MAX 25, AVG 26, STDDEV 27, ignoring case; else 0.
Byte AggregateCode(const String& name);
