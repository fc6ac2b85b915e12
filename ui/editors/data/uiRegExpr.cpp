/*
 * Compiles a pattern from a stream into an automaton of linked states and runs text through it one
 * character at a time, with undo and optional insertion of literals that are the only possible
 * continuation. CompileFromStream drives it: the lexer fills FLexems, the parser builds a tree of
 * alternatives and items from them, the tree links its states, and TuiRegExprAutomat takes over
 * the tree. State sets hold plain pointers to states they do not own. Pattern mistakes are
 * collected in FErrors and thrown together after each stage; feeding, undoing and querying need a
 * successful compile first.
 */
#include "uiRegExpr.h"

#include <algorithm>

#include "platform/rtl/Assert.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "uiEditConsts.h"

namespace {

// Far above any edit mask; the optional chain of a repetition nests this deep.
constexpr Integer MaxRepetitionCopies = 1000;

// One set with two uses: Lex skips these characters between pattern elements, and TuiRegExprSpace
// matches them for \s. A change here alters both. A space meant literally needs quotes or an
// escape such as \x20.
bool IsBlank(char C) { return C == ' ' || C == 0 || C == 9 || C == 10 || C == 12 || C == 13; }

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

// Callers must check IsHexDigit first: the last return takes whatever is left for a to f, so 'g'
// would give 16.
Integer HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return C - 'a' + 10;
}

String Text(const TResString& Res) { return GetResourceStringText(&Res); }

String TextOf(const TResString& Res, const String& Arg) { return Format(GetResourceStringText(&Res), {Arg}); }

}  // namespace

// ---------------------------------------------------------------- errors

String TuiRegExprError::GetFullMessage() const {
  String Result;
  // Errors about the source as a whole are recorded at 0, 0 and show the bare message; a character
  // position is shown only along with a line.
  if (FLine > 0) {
    Result = Text(suiRegExprLine) + IntToStr(FLine);
    if (FChar > 0) Result += ", " + Text(suiRegExprChar) + IntToStr(FChar);
    Result += ": ";
  }
  return Result + FMessage;
}

TuiRegExprError* TuiRegExprErrors::GetItem(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  return FItems[static_cast<size_t>(Index)].get();
}

const TuiLexem& TuiLexems::GetItem(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  return FItems[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------- character items

bool TuiRegExprSymbol::Accepts(char& C, bool CaseInsensitive) const {
  // An exact match leaves C alone. A match that differs only in case rewrites C to the pattern's
  // spelling, so with A in the pattern a typed 'a' comes back as 'A'.
  if (C == FSymbol) return true;
  if (CaseInsensitive && AnsiUpperCase(String(1, C)) == AnsiUpperCase(String(1, FSymbol))) {
    C = FSymbol;
    return true;
  }
  return false;
}

std::unique_ptr<TuiRegExprItem> TuiRegExprSymbol::Copy() const { return std::make_unique<TuiRegExprSymbol>(FSymbol); }

// The separator is read at match time rather than stored, so a change of the format settings
// reaches expressions that are already compiled.
bool TuiRegExprTimeSeparator::Accepts(char& C, bool) const { return C == FormatSettings().TimeSeparator; }

std::unique_ptr<TuiRegExprItem> TuiRegExprTimeSeparator::Copy() const {
  return std::make_unique<TuiRegExprTimeSeparator>();
}

bool TuiRegExprDateSeparator::Accepts(char& C, bool) const { return C == FormatSettings().DateSeparator; }

std::unique_ptr<TuiRegExprItem> TuiRegExprDateSeparator::Copy() const {
  return std::make_unique<TuiRegExprDateSeparator>();
}

bool TuiRegExprSubrange::Accepts(char& C, bool) const {
  // Compared as unsigned bytes so that characters above 127 sort after ASCII even where char is
  // signed. ParseEnumeration checks the order of the bounds in the same way.
  const auto c = static_cast<unsigned char>(C);
  return c >= static_cast<unsigned char>(FFirst) && c <= static_cast<unsigned char>(FLast);
}

std::unique_ptr<TuiRegExprItem> TuiRegExprSubrange::Copy() const {
  return std::make_unique<TuiRegExprSubrange>(FFirst, FLast);
}

// The first member that accepts decides; if none does, the answer is FNegated. For [^ab], 'a' is
// accepted by a member and gives false, while 'c' passes both members and gives true.
bool TuiRegExprUserEnumeration::Accepts(char& C, bool CaseInsensitive) const {
  for (const auto& Item : FItems)
    if (Item->Accepts(C, CaseInsensitive)) return !FNegated;
  return FNegated;
}

std::unique_ptr<TuiRegExprItem> TuiRegExprUserEnumeration::Copy() const {
  auto Result = std::make_unique<TuiRegExprUserEnumeration>(FNegated);
  for (const auto& Item : FItems) Result->Add(Item->Copy());
  return Result;
}

// Comparing with != flips the result for the negated form: for \D, '5' gives true != true, which
// is false, and 'x' gives false != true, which is true.
bool TuiRegExprDigit::Accepts(char& C, bool) const { return (C >= '0' && C <= '9') != FNegated; }

std::unique_ptr<TuiRegExprItem> TuiRegExprDigit::Copy() const { return std::make_unique<TuiRegExprDigit>(FNegated); }

// The ranges are plain ASCII, so an accented letter counts as a non-word character and matches \W.
bool TuiRegExprIdLetter::Accepts(char& C, bool) const {
  const bool Letter = (C >= 'a' && C <= 'z') || C == '_' || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
  return Letter != FNegated;
}

std::unique_ptr<TuiRegExprItem> TuiRegExprIdLetter::Copy() const {
  return std::make_unique<TuiRegExprIdLetter>(FNegated);
}

bool TuiRegExprSpace::Accepts(char& C, bool) const { return IsBlank(C) != FNegated; }

std::unique_ptr<TuiRegExprItem> TuiRegExprSpace::Copy() const { return std::make_unique<TuiRegExprSpace>(FNegated); }

bool TuiRegExprAll::Accepts(char&, bool) const { return true; }

std::unique_ptr<TuiRegExprItem> TuiRegExprAll::Copy() const { return std::make_unique<TuiRegExprAll>(); }

// ---------------------------------------------------------------- states

TuiRegExprState::TuiRegExprState() : FSuccessors(std::make_unique<TuiRegExprStates>()) {}
TuiRegExprState::~TuiRegExprState() = default;

std::unique_ptr<TuiRegExprStates> TuiRegExprState::Enter(char&, bool) { return std::make_unique<TuiRegExprStates>(); }

// Expand answers which states could take a character from here. A plain state stands for itself; a
// block state overrides this to look through to its successors.
std::unique_ptr<TuiRegExprStates> TuiRegExprState::Expand() {
  auto Result = std::make_unique<TuiRegExprStates>();
  Result->Add(this);
  return Result;
}

void TuiRegExprState::AddSuccessor(TuiRegExprState* State) { FSuccessors->Add(State); }

// Only the pointers are taken over. The set itself is destroyed on return, while the states stay
// with their owners.
void TuiRegExprState::AddSuccessors(std::unique_ptr<TuiRegExprStates> States) {
  for (Integer i = 0; i < States->GetCount(); ++i) FSuccessors->Add(States->GetItem(i));
}

// Offers C to each successor and gathers the states that take it; an empty result means rejection.
// C is shared by reference, so once a successor has corrected its case, the later ones test the
// corrected character.
std::unique_ptr<TuiRegExprStates> TuiRegExprState::Step(char& C, bool CaseInsensitive) {
  auto Result = std::make_unique<TuiRegExprStates>();
  for (Integer i = 0; i < FSuccessors->GetCount(); ++i)
    Result->AddStates(FSuccessors->GetItem(i)->Enter(C, CaseInsensitive));
  return Result;
}

// The counterpart of Step without a character: it gathers the states that could come next,
// whatever they accept.
std::unique_ptr<TuiRegExprStates> TuiRegExprState::Candidates() {
  auto Result = std::make_unique<TuiRegExprStates>();
  for (Integer i = 0; i < FSuccessors->GetCount(); ++i) Result->AddStates(FSuccessors->GetItem(i)->Expand());
  return Result;
}

std::unique_ptr<TuiRegExprStates> TuiRegExprSimpleState::Enter(char& C, bool CaseInsensitive) {
  auto Result = std::make_unique<TuiRegExprStates>();
  // The automaton's start state is built without an item, so this test keeps it from being entered
  // by any character.
  if (FItem && FItem->Accepts(C, CaseInsensitive)) Result->Add(this);
  return Result;
}

std::unique_ptr<TuiRegExprState> TuiRegExprSimpleState::Copy() const {
  return std::make_unique<TuiRegExprSimpleState>(FItem ? FItem->Copy() : nullptr);
}

std::unique_ptr<TuiRegExprStates> TuiRegExprSimpleState::Expand() { return TuiRegExprState::Expand(); }

// A block state consumes nothing and passes the character straight on to its successors. This
// recursion must not run in a circle, which is why the parser refuses to repeat an item that may
// be empty.
std::unique_ptr<TuiRegExprStates> TuiRegExprBlockState::Enter(char& C, bool CaseInsensitive) {
  return Step(C, CaseInsensitive);
}

std::unique_ptr<TuiRegExprState> TuiRegExprBlockState::Copy() const { return std::make_unique<TuiRegExprBlockState>(); }

std::unique_ptr<TuiRegExprStates> TuiRegExprBlockState::Expand() { return Candidates(); }

void TuiRegExprStates::AddStates(std::unique_ptr<TuiRegExprStates> States) {
  // Keeping duplicates would double the set at every nested repetition.
  for (TuiRegExprState* State : States->FItems)
    if (!Contains(State)) FItems.push_back(State);
}

TuiRegExprState* TuiRegExprStates::GetItem(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  return FItems[static_cast<size_t>(Index)];
}

bool TuiRegExprStates::Contains(const TuiRegExprState* State) const {
  return std::find(FItems.begin(), FItems.end(), State) != FItems.end();
}

// Only simple states carry the final flag. One final state in the set is enough, even if others
// could still go on.
bool TuiRegExprStates::HasFinal() const {
  for (TuiRegExprState* State : FItems) {
    auto* Simple = dynamic_cast<TuiRegExprSimpleState*>(State);
    if (Simple && Simple->GetFinal()) return true;
  }
  return false;
}

std::unique_ptr<TuiRegExprStates> TuiRegExprStates::Step(char& C, bool CaseInsensitive) {
  auto Result = std::make_unique<TuiRegExprStates>();
  for (TuiRegExprState* State : FItems) Result->AddStates(State->Step(C, CaseInsensitive));
  return Result;
}

std::unique_ptr<TuiRegExprStates> TuiRegExprStates::Candidates() {
  auto Result = std::make_unique<TuiRegExprStates>();
  for (TuiRegExprState* State : FItems) Result->AddStates(State->Candidates());
  return Result;
}

bool TuiRegExprStates::SingleLiteral(char& C) const {
  // An empty set means the pattern has no continuation, so nothing can be forced.
  if (FItems.empty()) return false;
  char Literal = 0;
  bool First = true;
  // Several states still count as one literal when they agree. For ab|ac the first candidates are
  // two different states for 'a', so 'a' is forced; after it come 'b' and 'c', which differ, and
  // the result is false.
  for (TuiRegExprState* State : FItems) {
    auto* Simple = dynamic_cast<TuiRegExprSimpleState*>(State);
    // The start state has no item and ends up here, which also stops UndoForced at the beginning
    // of the text.
    if (!Simple || !Simple->GetItem()) return false;
    char Value;
    TuiRegExprItem* Item = Simple->GetItem();
    if (auto* Symbol = dynamic_cast<TuiRegExprSymbol*>(Item))
      Value = Symbol->GetSymbol();
    else if (dynamic_cast<TuiRegExprTimeSeparator*>(Item))
      Value = FormatSettings().TimeSeparator;
    else if (dynamic_cast<TuiRegExprDateSeparator*>(Item))
      Value = FormatSettings().DateSeparator;
    else
      return false;
    if (!First && Value != Literal) return false;
    Literal = Value;
    First = false;
  }
  C = Literal;
  return true;
}

// ---------------------------------------------------------------- quantifiers

std::unique_ptr<TuiRegExprQuantifier> TuiRegExprSimpleQuantifier::Copy() const {
  return std::make_unique<TuiRegExprSimpleQuantifier>();
}
std::unique_ptr<TuiRegExprQuantifier> TuiRegExprQuestionQuantifier::Copy() const {
  return std::make_unique<TuiRegExprQuestionQuantifier>();
}
std::unique_ptr<TuiRegExprQuantifier> TuiRegExprStarQuantifier::Copy() const {
  return std::make_unique<TuiRegExprStarQuantifier>();
}
std::unique_ptr<TuiRegExprQuantifier> TuiRegExprPlusQuantifier::Copy() const {
  return std::make_unique<TuiRegExprPlusQuantifier>();
}

// ---------------------------------------------------------------- parse tree

TuiRegExprParserItem::TuiRegExprParserItem(std::unique_ptr<TuiRegExprQuantifier> Quantifier)
    : FQuantifier(Quantifier ? std::move(Quantifier) : std::make_unique<TuiRegExprSimpleQuantifier>()) {}

// The simple quantifier stands for "none written". The constructor puts it in place of a null
// argument, so FQuantifier can be dereferenced without a test.
bool TuiRegExprParserItem::HasNoQuantifier() const {
  return dynamic_cast<TuiRegExprSimpleQuantifier*>(FQuantifier.get()) != nullptr;
}

void TuiRegExprParserItem::AttachQuantifier(std::unique_ptr<TuiRegExprQuantifier> Quantifier) {
  // A null argument keeps the present quantifier, so the member stays non-null.
  if (Quantifier) FQuantifier = std::move(Quantifier);
}

TuiRegExprParserSimpleItem::TuiRegExprParserSimpleItem(std::unique_ptr<TuiRegExprItem> Item,
                                                       std::unique_ptr<TuiRegExprQuantifier> Quantifier)
    : TuiRegExprParserItem(std::move(Quantifier)), FState(std::make_unique<TuiRegExprSimpleState>(std::move(Item))) {}

// The copy gets a state of its own with no successors. Copying therefore belongs to the parsing
// phase, before Link; back references and counted repetitions depend on it to give each occurrence
// a separate state.
std::unique_ptr<TuiRegExprParserItem> TuiRegExprParserSimpleItem::Copy() const {
  return std::make_unique<TuiRegExprParserSimpleItem>(FState->GetItem()->Copy(), FQuantifier->Copy());
}

void TuiRegExprParserSimpleItem::Dump(String& S) const {
  S += "item --> ";
  FQuantifier->Dump(S);
  S += "\r\n";
}

std::unique_ptr<TuiRegExprParserItem> TuiRegExprParserAlt::ReplaceLast(std::unique_ptr<TuiRegExprParserItem> Item) {
  ZDB_ASSERT(!FItems.empty());
  // The swap puts the new item in the last place and hands the old one back to the caller, who
  // becomes its owner. A pointer kept as "last item" must then be moved to the replacement.
  std::swap(FItems.back(), Item);
  return Item;
}

std::unique_ptr<TuiRegExprParserAlt> TuiRegExprParserAlt::Copy() const {
  auto Result = std::make_unique<TuiRegExprParserAlt>();
  for (const auto& Item : FItems) Result->Add(Item->Copy());
  return Result;
}

void TuiRegExprParserAlt::Dump(String& S) const {
  S += "<Start_Alt>\r\n";
  for (const auto& Item : FItems) Item->Dump(S);
  S += "<Finish_Alt>\r\n";
}

// True for an alternative without items as well, which is what a count of {0} produces.
bool TuiRegExprParserAlt::AllCanBeMissing() const {
  return std::all_of(FItems.begin(), FItems.end(), [](const auto& Item) { return Item->CanBeMissing(); });
}

// A wider test than AllCanBeMissing: a block without an optional quantifier counts too if one of
// its alternatives may be empty, as in (a?).
bool TuiRegExprParserAlt::AllMayBeEmpty() const {
  return std::all_of(FItems.begin(), FItems.end(), [](const auto& Item) { return Item->MayBeEmpty(); });
}

// Links Target to each item that can come first: the leading items that may be missing, and the
// first one that may not. For a?b?c these are a, b and c; for ab only a.
void TuiRegExprParserAlt::AddFirstStates(TuiRegExprState* Target) const {
  for (const auto& Item : FItems) {
    Target->AddSuccessor(Item->Entry());
    if (!Item->CanBeMissing()) break;
  }
}

// The mirror image of AddFirstStates, walking from the end. For ab? both b and a lead to Target,
// because b may be left out.
void TuiRegExprParserAlt::LinkLastTo(TuiRegExprState* Target) const {
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    (*It)->Exit()->AddSuccessor(Target);
    if (!(*It)->CanBeMissing()) break;
  }
}

// Uses the same backward walk as LinkLastTo, but marks the items as possible ends of the text
// instead of linking them.
void TuiRegExprParserAlt::FlagFinal() const {
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    (*It)->FlagFinal();
    if (!(*It)->CanBeMissing()) break;
  }
}

// Links each item to the items that may follow it, up to and including the first that cannot be
// missing. For ab?c, a leads to b and c, and b leads to c.
void TuiRegExprParserAlt::Link() const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    TuiRegExprParserItem* Item = FItems[i].get();
    for (size_t j = i + 1; j < FItems.size(); ++j) {
      Item->Exit()->AddSuccessor(FItems[j]->Entry());
      if (!FItems[j]->CanBeMissing()) break;
    }
    // The loop for repetition: after its end the item may start again.
    if (Item->IsRepeatable()) Item->Exit()->AddSuccessor(Item->Entry());
    // The contents of a block are linked from here, so one call on the top-level alternatives
    // reaches blocks nested at any depth.
    if (auto* Block = dynamic_cast<TuiRegExprParserBlockItem*>(Item)) Block->LinkBlock();
  }
}

std::unique_ptr<TuiRegExprParserAlts> TuiRegExprParserAlts::Copy() const {
  auto Result = std::make_unique<TuiRegExprParserAlts>();
  for (const auto& Alt : FItems) Result->Add(Alt->Copy());
  return Result;
}

void TuiRegExprParserAlts::Dump(String& S) const {
  for (const auto& Alt : FItems) Alt->Dump(S);
}

void TuiRegExprParserAlts::Link() const {
  for (const auto& Alt : FItems) Alt->Link();
}

void TuiRegExprParserAlts::FlagFinal() const {
  for (const auto& Alt : FItems) Alt->FlagFinal();
}

TuiRegExprParserBlockItem::TuiRegExprParserBlockItem(std::unique_ptr<TuiRegExprQuantifier> Quantifier)
    : TuiRegExprParserItem(std::move(Quantifier)),
      FAlts(std::make_unique<TuiRegExprParserAlts>()),
      FExit(std::make_unique<TuiRegExprBlockState>()),
      FEntry(std::make_unique<TuiRegExprBlockState>()) {}

bool TuiRegExprParserBlockItem::MayBeEmpty() const {
  // A block may be empty either because it can be skipped as a whole or because one of its
  // alternatives can match nothing.
  if (CanBeMissing()) return true;
  for (Integer i = 0; i < FAlts->GetCount(); ++i)
    if (FAlts->GetItem(i)->AllMayBeEmpty()) return true;
  return false;
}

std::unique_ptr<TuiRegExprParserItem> TuiRegExprParserBlockItem::Copy() const {
  // The constructor gives the copy fresh entry and exit states. Only the quantifier and the
  // alternatives are duplicated; links are not.
  auto Result = std::make_unique<TuiRegExprParserBlockItem>(FQuantifier->Copy());
  Result->FAlts = FAlts->Copy();
  return Result;
}

void TuiRegExprParserBlockItem::Dump(String& S) const {
  S += "<Start_Block>\r\n";
  FAlts->Dump(S);
  S += "<Finish_Block> --> ";
  FQuantifier->Dump(S);
  S += "\r\n";
}

// Fans out from the entry state to the possible first items of each alternative and gathers their
// possible last items at the exit state, so the rest of the tree deals with two states however
// many alternatives there are.
void TuiRegExprParserBlockItem::LinkBlock() const {
  bool Passable = false;
  for (Integer i = 0; i < FAlts->GetCount(); ++i) {
    FAlts->GetItem(i)->AddFirstStates(FEntry.get());
    if (FAlts->GetItem(i)->AllCanBeMissing()) Passable = true;
  }
  // When all items of some alternative can be missing, the block must be crossable without a
  // character, hence the direct link from entry to exit.
  if (Passable) FEntry->AddSuccessor(FExit.get());
  FAlts->Link();
  for (Integer i = 0; i < FAlts->GetCount(); ++i) FAlts->GetItem(i)->LinkLastTo(FExit.get());
}

// ---------------------------------------------------------------- automaton

TuiRegExprAutomat::TuiRegExprAutomat(std::unique_ptr<TuiRegExprParserAlts> Tree, TuiRegExpr* Owner)
    : FTree(std::move(Tree)), FOwner(Owner), FStartState(std::make_unique<TuiRegExprSimpleState>(nullptr)) {
  // The start state plays the part of an entry state for the top level. If an alternative can be
  // missing altogether, it is final too, so empty text already counts as complete.
  for (Integer i = 0; i < FTree->GetCount(); ++i) {
    FTree->GetItem(i)->AddFirstStates(FStartState.get());
    if (FTree->GetItem(i)->AllCanBeMissing()) FStartState->SetFinal(true);
  }
  Restart();
}

TuiRegExprAutomat::~TuiRegExprAutomat() = default;

// Tries C on all current states at once. If none leads on, it returns false and leaves the current
// set and the history as they were; otherwise the old set goes to the history so that StepBack can
// return to it.
bool TuiRegExprAutomat::FeedChar(char& C, bool CaseInsensitive, bool AutoComplete) {
  auto Next = FCurrent->Step(C, CaseInsensitive);
  if (Next->GetCount() == 0) return false;
  FHistory.push_back(std::move(FCurrent));
  FCurrent = std::move(Next);
  if (AutoComplete && !FCurrent->HasFinal()) TakeForced();
  return true;
}

// Moves on for as long as the text is incomplete and only one literal can follow. No Step is
// needed, since all candidates accept that literal, so the candidates themselves are the next
// current set. Each forced literal gets its own history entry, just like a typed one.
void TuiRegExprAutomat::TakeForced() {
  while (!FCurrent->HasFinal()) {
    auto Candidates = FCurrent->Candidates();
    char Literal;
    if (!Candidates->SingleLiteral(Literal)) break;
    if (FOwner->OnAutoSymbolAdd) FOwner->OnAutoSymbolAdd(Literal);
    FHistory.push_back(std::move(FCurrent));
    FCurrent = std::move(Candidates);
  }
}

// Takes back literals that TakeForced would have added. An earlier set qualifies if it was not
// final and had a single literal as continuation. For \d-\d, typing 5 forces '-'; here the '-' is
// removed, and the loop stops at the digit, which is no literal.
void TuiRegExprAutomat::UndoForced() {
  char Literal;
  while (FCurrent->SingleLiteral(Literal)) {
    if (FHistory.empty()) break;
    std::unique_ptr<TuiRegExprStates> Popped = std::move(FHistory.back());
    FHistory.pop_back();
    char Forced;
    if (!Popped->Candidates()->SingleLiteral(Forced) || Popped->HasFinal()) {
      // The step from this set was a real choice, so the set goes back for StepBack to use.
      FHistory.push_back(std::move(Popped));
      break;
    }
    if (FOwner->OnAutoSymbolRemove) FOwner->OnAutoSymbolRemove();
    FCurrent = std::move(Popped);
  }
}

bool TuiRegExprAutomat::StepBack(bool AutoComplete) {
  // Forced literals go first, then one typed character. For \d-\d after 5 and the forced '-', a
  // single call removes both and returns to the start.
  if (AutoComplete) UndoForced();
  if (FHistory.empty()) return false;
  FCurrent = std::move(FHistory.back());
  FHistory.pop_back();
  return true;
}

// Dropping the history means StepBack returns false until a character has been accepted again.
void TuiRegExprAutomat::Restart() {
  FHistory.clear();
  FCurrent = std::make_unique<TuiRegExprStates>();
  FCurrent->Add(FStartState.get());
}

// ---------------------------------------------------------------- expression

TuiRegExpr::TuiRegExpr()
    : FErrors(std::make_unique<TuiRegExprErrors>()),
      FLexems(std::make_unique<TuiLexems>()),
      FSource(std::make_unique<TStringStream>()) {}

TuiRegExpr::~TuiRegExpr() {
  // The automaton owns the tree that the group list points into.
  FGroups.clear();
  FAutomat.reset();
}

void TuiRegExpr::Clear() {
  FSource = std::make_unique<TStringStream>();
  FSourceText.clear();
  FErrors->Clear();
  FLexems->Clear();
  // The group list holds bare pointers into the tree and the retired groups, so it has to be
  // emptied whenever those go.
  FGroups.clear();
  FRetiredGroups.clear();
  FAutomat.reset();
  FReadIndex = 0;
  FLexemIndex = 0;
  FCharPos = 0;
  FLine = 1;
  FCompiled = false;
}

void TuiRegExpr::AddError(Integer Char, Integer Line, const String& Message) {
  FErrors->Add(std::make_unique<TuiRegExprError>(Char, Line, Message));
}

void TuiRegExpr::AddError(const TuiLexem& Lexem, const String& Message) { AddError(Lexem.Char, Lexem.Line, Message); }

void TuiRegExpr::CompileFromStream(TStream* Stream) {
  // Later compilations start by discarding the previous result. If the new pattern then fails, the
  // expression stays uncompiled and the earlier automaton is not restored.
  if (FFirstCompilation)
    FFirstCompilation = false;
  else
    Clear();
  if (!Stream) {
    AddError(0, 0, Text(suiRegExprNotAssignedSourceStream));
    throw EuiRegExprError(FErrors.get());
  }
  // Remembered so that the caller finds the stream at the position where it left it.
  const Int64 Position = Stream->GetPosition();
  FSource->CopyFrom(Stream, 0);
  Stream->SetPosition(Position);
  FSourceText = FSource->DataString();
  // Holds for zero-length source as well, since all_of is true for an empty range.
  if (std::all_of(FSourceText.begin(), FSourceText.end(), IsBlank)) {
    AddError(0, 0, Text(suiRegExprEmptySourceStream));
    throw EuiRegExprError(FErrors.get());
  }
  Lex();
  // The parser runs only on a source without lexical errors, so it can count on closed quotes,
  // brackets and braces.
  if (FErrors->GetCount() > 0) throw EuiRegExprError(FErrors.get());
  auto Tree = Parse();
  if (FErrors->GetCount() > 0) {
    // Tree is destroyed when the exception leaves this method, so the pointers into it are dropped
    // first.
    FGroups.clear();
    FRetiredGroups.clear();
    throw EuiRegExprError(FErrors.get());
  }
  // Linking waits until the tree is complete, because parsing still copies and replaces items and
  // copies carry no links. It also has to happen before the next statement moves the tree into the
  // automaton.
  Tree->Link();
  Tree->FlagFinal();
  FAutomat = std::make_unique<TuiRegExprAutomat>(std::move(Tree), this);
  // Set before TakeForced, whose OnAutoSymbolAdd handler may then already query this expression.
  FCompiled = true;
  if (FAutoComplete) FAutomat->TakeForced();
}

TStream* TuiRegExpr::GetSourceStream() {
  // The returned stream still belongs to the expression and is replaced by the next compilation.
  // It is rewound at each call, so it reads from the beginning.
  if (!FCompiled) return nullptr;
  FSource->SetPosition(0);
  return FSource.get();
}

void TuiRegExpr::CheckCompiled() const {
  if (!FCompiled) throw EuiEditError(Text(suiRegExprNotCompiled));
}

bool TuiRegExpr::FeedChar(char& C) {
  CheckCompiled();
  return FAutomat->FeedChar(C, CaseInsensitive, FAutoComplete);
}

// Filters Text through the automaton and appends what fits to Output. Rejected characters are
// skipped and matching goes on from the same place: for \d\d, "1x2" adds "12". Auto-completion is
// off here, so literals have to be present in Text.
void TuiRegExpr::FeedText(const String& Text, String& Output) {
  CheckCompiled();
  for (char Ch : Text) {
    char Copy = Ch;
    if (FAutomat->FeedChar(Copy, CaseInsensitive, false)) Output += Ch;
  }
}

bool TuiRegExpr::StepBack() {
  CheckCompiled();
  return FAutomat->StepBack(FAutoComplete);
}

void TuiRegExpr::Restart() {
  CheckCompiled();
  FAutomat->Restart();
}

bool TuiRegExpr::IsComplete() {
  CheckCompiled();
  return FAutomat->GetCurrent()->HasFinal();
}

bool TuiRegExpr::IsAtStart() {
  CheckCompiled();
  TuiRegExprStates* Current = FAutomat->GetCurrent();
  // No state leads back to the start state, so finding it in the current set means that nothing
  // has been accepted or forced yet, or that all of it has been undone.
  return Current->GetCount() > 0 && Current->GetItem(0) == FAutomat->GetStartState();
}

void TuiRegExpr::SetAutoComplete(bool Value) {
  const bool Was = FAutoComplete;
  FAutoComplete = Value;
  // Switching on acts at once, adding the literals that are forced at the present position.
  // Setting true again does nothing.
  if (Value && !Was && FCompiled) FAutomat->TakeForced();
}

// ---------------------------------------------------------------- lexer

bool TuiRegExpr::ReadChar(char& C) {
  if (FReadIndex >= static_cast<Integer>(FSourceText.size())) return false;
  C = FSourceText[static_cast<size_t>(FReadIndex++)];
  // Columns count from 1. The carriage return advances the line and the line feed resets the
  // column, so a CR LF pair moves on by exactly one line.
  if (C == 13) ++FLine;
  if (C == 10)
    FCharPos = 0;
  else
    ++FCharPos;
  return true;
}

bool TuiRegExpr::PeekChar(char& C) const {
  if (FReadIndex >= static_cast<Integer>(FSourceText.size())) return false;
  C = FSourceText[static_cast<size_t>(FReadIndex)];
  return true;
}

void TuiRegExpr::AddLexem(TuiLexemCode Code, const String& Value, Integer Char, Integer Line) {
  FLexems->Add(TuiLexem{Char, Code, Line, Value});
}

void TuiRegExpr::Lex() {
  // Counts open parentheses for a balance check at the end. Only the total matters here: ")("
  // comes out as zero and is left for the parser to report.
  Integer Depth = 0;
  char C;
  while (ReadChar(C)) {
    if (IsBlank(C)) continue;
    switch (C) {
      case '\'':
        LexQuoted();
        break;
      case '(':
        ++Depth;
        AddLexem(lcOperator, "(", FCharPos, FLine);
        break;
      case ')':
        --Depth;
        AddLexem(lcOperator, ")", FCharPos, FLine);
        break;
      case '*':
      case '+':
      case '?':
      case '|':
        AddLexem(lcOperator, String(1, C), FCharPos, FLine);
        break;
      case '.':
        AddLexem(lcAnyChar, ".", FCharPos, FLine);
        break;
      case '/':
        AddLexem(lcDateSeparator, "/", FCharPos, FLine);
        break;
      case ':':
        AddLexem(lcTimeSeparator, ":", FCharPos, FLine);
        break;
      case '\\':
        LexEscape();
        break;
      case '[':
        AddLexem(lcOperator, "[", FCharPos, FLine);
        LexBrackets();
        break;
      case '{':
        AddLexem(lcOperator, "{", FCharPos, FLine);
        LexBraces();
        break;
      default:
        // Outside brackets and braces the characters ] } - ^ and comma are ordinary symbols. They
        // become operators only through LexBrackets and LexBraces.
        AddLexem(lcSymbol, String(1, C), FCharPos, FLine);
    }
  }
  if (Depth > 0) AddError(0, 0, TextOf(suiRegExprMissing, ")"));
  if (Depth < 0) AddError(0, 0, TextOf(suiRegExprUnnecessary, ")"));
}

// Makes each character up to the closing quote a symbol, blanks and operators included. A doubled
// quote stands for one quote: 'it''s' gives i, t, ' and s. The opening quote has already been
// read.
void TuiRegExpr::LexQuoted() {
  char C;
  for (;;) {
    if (!ReadChar(C)) {
      // Errors at the end of the source point one column past the last character.
      AddError(FCharPos + 1, FLine, TextOf(suiRegExprMissing, " ' "));
      return;
    }
    if (C == '\'') {
      char Next;
      if (!PeekChar(Next) || Next != '\'') return;
      ReadChar(Next);
    }
    AddLexem(lcSymbol, String(1, C), FCharPos, FLine);
  }
}

void TuiRegExpr::LexEscape() {
  // Taken before reading on, so that the lexeme is reported at its backslash.
  const Integer Char = FCharPos;
  const Integer Line = FLine;
  char C;
  if (!ReadChar(C)) return;
  // Only 1 to 9 make a reference; \0 falls through to the default case and means the character 0.
  if (C >= '1' && C <= '9') {
    AddLexem(lcReference, String(1, C), Char, Line);
    return;
  }
  if (IsBlank(C)) {
    AddError(FCharPos, FLine, Text(suiRegExprIncorrectSpace));
    return;
  }
  const String Written = String("\\") + C;
  switch (C) {
    case 'w': AddLexem(lcWordChar, Written, Char, Line); return;
    case 'W': AddLexem(lcNonWordChar, Written, Char, Line); return;
    case 'd': AddLexem(lcDigit, Written, Char, Line); return;
    case 'D': AddLexem(lcNonDigit, Written, Char, Line); return;
    case 's': AddLexem(lcSpace, Written, Char, Line); return;
    case 'S': AddLexem(lcNonSpace, Written, Char, Line); return;
    case 't': AddLexem(lcSymbol, String(1, 9), Char, Line); return;
    case 'n': AddLexem(lcSymbol, String(1, 10), Char, Line); return;
    case 'r': AddLexem(lcSymbol, String(1, 13), Char, Line); return;
    case 'f': AddLexem(lcSymbol, String(1, 12), Char, Line); return;
    case 'a': AddLexem(lcSymbol, String(1, 7), Char, Line); return;
    case 'e': AddLexem(lcSymbol, String(1, 27), Char, Line); return;
    // The decimal separator is fixed at compile time as an ordinary symbol, unlike the date and
    // time separators, which are looked up on each match.
    case 'p': AddLexem(lcSymbol, String(1, FormatSettings().DecimalSeparator), Char, Line); return;
    case 'x': {
      Integer Code = 0;
      // Exactly two hex digits are required. For \x41 Code goes from 4 to 4 * 16 + 1 = 65, the
      // letter A.
      for (int i = 0; i < 2; ++i) {
        char H;
        if (!ReadChar(H)) {
          AddError(FCharPos + 1, FLine, Text(suiRegExprHexNumberExpected0));
          return;
        }
        if (!IsHexDigit(H)) {
          AddError(FCharPos, FLine, TextOf(suiRegExprHexNumberExpected, String(1, H)));
          return;
        }
        Code = Code * 16 + HexValue(H);
      }
      AddLexem(lcSymbol, String(1, static_cast<char>(Code)), Char, Line);
      return;
    }
    default:
      AddLexem(lcSymbol, String(1, C), Char, Line);
  }
}

// Handles what means the same inside brackets as outside. Characters such as . * and ( are not
// among these and become plain symbols in an enumeration.
bool TuiRegExpr::LexBracketCommon(char C) {
  switch (C) {
    case '\'': LexQuoted(); return true;
    case '\\': LexEscape(); return true;
    case '/': AddLexem(lcDateSeparator, "/", FCharPos, FLine); return true;
    case ':': AddLexem(lcTimeSeparator, ":", FCharPos, FLine); return true;
    default: return false;
  }
}

void TuiRegExpr::LexBrackets() {
  char C;
  bool First = true;
  for (;;) {
    if (!ReadChar(C)) {
      AddError(FCharPos + 1, FLine, TextOf(suiRegExprMissing, "]"));
      return;
    }
    if (IsBlank(C)) continue;
    if (LexBracketCommon(C)) {
      First = false;
      continue;
    }
    if (C == ']') {
      AddLexem(lcOperator, "]", FCharPos, FLine);
      return;
    }
    // The caret negates only as the first character after the bracket; anywhere else it is a
    // symbol.
    if (First && C == '^') {
      AddLexem(lcOperator, "^", FCharPos, FLine);
    } else if (!First && C == '-') {
      const Integer Char = FCharPos;
      const Integer Line = FLine;
      char Next;
      // A hyphen is a range operator unless the bracket closes right after it, so it is a literal
      // in [a-]. Blanks in between are skipped first, which makes [a- ] the same. The next
      // character is only peeked at, so the outer loop still gets to read it.
      for (;;) {
        if (!PeekChar(Next)) {
          AddLexem(lcOperator, "-", Char, Line);
          AddError(FCharPos + 1, FLine, TextOf(suiRegExprMissing, "]"));
          return;
        }
        if (!IsBlank(Next)) break;
        ReadChar(Next);
      }
      AddLexem(Next == ']' ? lcSymbol : lcOperator, "-", Char, Line);
    } else {
      AddLexem(lcSymbol, String(1, C), FCharPos, FLine);
    }
    First = false;
  }
}

void TuiRegExpr::LexBraces() {
  char C;
  for (;;) {
    if (!ReadChar(C)) {
      AddError(FCharPos + 1, FLine, TextOf(suiRegExprMissing, "}"));
      return;
    }
    if (IsBlank(C)) continue;
    if (C >= '0' && C <= '9') {
      const Integer Char = FCharPos;
      const Integer Line = FLine;
      String Digits(1, C);
      char Next;
      // Adjacent digits form one integer lexeme. Peeking leaves the first character that is not a
      // digit for the outer loop.
      while (PeekChar(Next) && Next >= '0' && Next <= '9') {
        ReadChar(Next);
        Digits += Next;
      }
      AddLexem(lcInteger, Digits, Char, Line);
    } else if (C == ',') {
      AddLexem(lcOperator, ",", FCharPos, FLine);
    } else if (C == '}') {
      AddLexem(lcOperator, "}", FCharPos, FLine);
      return;
    } else if (C == '\'') {
      AddError(FCharPos, FLine, TextOf(suiRegExprIllegalSymbol, " ' "));
    } else {
      // Scanning goes on after a wrong character, so several mistakes within one pair of braces
      // are reported together.
      AddError(FCharPos, FLine, TextOf(suiRegExprIllegalSymbol, String(1, C)));
    }
  }
}

// ---------------------------------------------------------------- parser

namespace {

std::unique_ptr<TuiRegExprItem> ItemForLexem(const TuiLexem& Lexem) {
  switch (Lexem.Code) {
    case lcAnyChar: return std::make_unique<TuiRegExprAll>();
    case lcWordChar: return std::make_unique<TuiRegExprIdLetter>(false);
    case lcNonWordChar: return std::make_unique<TuiRegExprIdLetter>(true);
    case lcDigit: return std::make_unique<TuiRegExprDigit>(false);
    case lcNonDigit: return std::make_unique<TuiRegExprDigit>(true);
    case lcSpace: return std::make_unique<TuiRegExprSpace>(false);
    case lcNonSpace: return std::make_unique<TuiRegExprSpace>(true);
    case lcDateSeparator: return std::make_unique<TuiRegExprDateSeparator>();
    case lcTimeSeparator: return std::make_unique<TuiRegExprTimeSeparator>();
    // The default covers more than symbols: a reference written in an enumeration arrives here
    // too, so [\1] matches the digit 1.
    default: return std::make_unique<TuiRegExprSymbol>(Lexem.Value.empty() ? '\0' : Lexem.Value[0]);
  }
}

}  // namespace

bool TuiRegExpr::IsOperator(const TuiLexem& Lexem, char Op) const {
  // The code has to be tested along with the text, since a quoted or escaped '*' has the same text
  // but is an lcSymbol.
  return Lexem.Code == lcOperator && Lexem.Value.size() == 1 && Lexem.Value[0] == Op;
}

std::unique_ptr<TuiRegExprParserAlts> TuiRegExpr::Parse() {
  auto Alts = std::make_unique<TuiRegExprParserAlts>();
  ParseAlternatives(Alts.get(), true);
  return Alts;
}

void TuiRegExpr::ParseAlternatives(TuiRegExprParserAlts* Alts, bool TopLevel) {
  bool More;
  do {
    auto Alt = std::make_unique<TuiRegExprParserAlt>();
    TuiRegExprParserAlt* AltPtr = Alt.get();
    // Added before it is filled; the raw pointer stays valid because the list owns the object on
    // the heap.
    Alts->Add(std::move(Alt));
    More = ParseAlternative(AltPtr, TopLevel);
  } while (More);
}

// Parses one alternative and returns true if it ended at '|', meaning that another must follow. A
// closing parenthesis or the end of the lexemes returns false. The checks up front report an
// alternative that would have no items.
bool TuiRegExpr::ParseAlternative(TuiRegExprParserAlt* Alt, bool TopLevel) {
  if (AtEnd()) {
    AddError(0, 0, Text(suiRegExprCantCreateEmptyAlt));
    return false;
  }
  if (IsOperator(Current(), '|')) {
    AddError(Current(), Text(suiRegExprCantCreateEmptyAlt));
    ++FLexemIndex;
    return true;
  }
  if (!TopLevel && IsOperator(Current(), ')')) {
    AddError(Current(), Text(suiRegExprCantCreateEmptyBlock));
    ++FLexemIndex;
    return false;
  }
  // The item the next quantifier applies to. It stays null until something has been added, which
  // is how a quantifier at the start is detected.
  TuiRegExprParserItem* LastItem = nullptr;
  auto Append = [&](std::unique_ptr<TuiRegExprParserItem> Item) {
    LastItem = Item.get();
    Alt->Add(std::move(Item));
  };
  while (!AtEnd()) {
    const TuiLexem Lexem = Current();
    ++FLexemIndex;
    switch (Lexem.Code) {
      case lcSymbol:
      case lcAnyChar:
      case lcWordChar:
      case lcNonWordChar:
      case lcDigit:
      case lcNonDigit:
      case lcSpace:
      case lcNonSpace:
      case lcDateSeparator:
      case lcTimeSeparator:
        Append(std::make_unique<TuiRegExprParserSimpleItem>(ItemForLexem(Lexem)));
        break;
      case lcInteger:
        // The lexer makes integers only inside braces, so one that arrives here was not taken up
        // by ParseCounts.
        AddError(Lexem, Text(suiRegExprIllegalIntegerValue));
        break;
      case lcReference: {
        // A reference repeats the group's pattern, not the text it matched: (\d)\1 accepts "12".
        // The lexer guarantees a digit from 1 to 9, so N - 1 cannot be negative. The copy is not
        // entered in FGroups and does not shift later group numbers.
        const Integer N = Lexem.Value[0] - '0';
        if (N <= static_cast<Integer>(FGroups.size()))
          Append(FGroups[static_cast<size_t>(N - 1)]->Copy());
        else
          AddError(Lexem, Text(suiRegExprTooBigReferenceNumber));
        break;
      }
      case lcOperator: {
        const char Op = Lexem.Value[0];
        switch (Op) {
          case '(':
            Append(ParseGroup());
            break;
          case '[':
            Append(ParseEnumeration());
            break;
          case ')':
            if (!TopLevel) return false;
            AddError(Lexem, TextOf(suiRegExprIllegalSymbol, ")"));
            break;
          case '|':
            return true;
          case '*':
          case '+':
          case '?': {
            if (!LastItem) {
              AddError(Lexem, TextOf(suiRegExprIllegalQuantifier, String(1, Op)));
              break;
            }
            // Repeating something that may be empty would link block states in a circle that takes
            // no character, and Enter and Expand would recurse without end. That is why (a?)* is
            // refused while (a?)? is allowed.
            if (Op != '?' && LastItem->MayBeEmpty()) {
              AddError(Lexem, Text(Op == '*' ? suiRegExprCantUseStarQuantifier : suiRegExprCantUsePlusQuantifier));
              break;
            }
            std::unique_ptr<TuiRegExprQuantifier> Quantifier;
            if (Op == '*')
              Quantifier = std::make_unique<TuiRegExprStarQuantifier>();
            else if (Op == '+')
              Quantifier = std::make_unique<TuiRegExprPlusQuantifier>();
            else
              Quantifier = std::make_unique<TuiRegExprQuestionQuantifier>();
            if (LastItem->HasNoQuantifier()) {
              LastItem->AttachQuantifier(std::move(Quantifier));
            } else {
              // An item holds one quantifier, so a second one needs a block around it: a+? is read
              // as (a+)?, not as a reluctant plus. ReplaceLast puts the block in the item's place
              // and returns the item, which becomes the block's only content.
              auto Wrapper = std::make_unique<TuiRegExprParserBlockItem>(std::move(Quantifier));
              TuiRegExprParserBlockItem* WrapperPtr = Wrapper.get();
              auto Inner = std::make_unique<TuiRegExprParserAlt>();
              Inner->Add(Alt->ReplaceLast(std::move(Wrapper)));
              WrapperPtr->GetAlts()->Add(std::move(Inner));
              LastItem = WrapperPtr;
            }
            break;
          }
          case '{':
            if (!LastItem)
              AddError(Lexem, Text(suiRegExprIncorrectParameterQuantifier));
            else
              ParseCounts(Alt, LastItem);
            break;
          case ']':
          case '}':
          case '-':
            AddError(Lexem, TextOf(suiRegExprIllegalSymbol, String(1, Op)));
            break;
          default:  // a stray ',' or '^'
            break;
        }
        break;
      }
    }
  }
  return false;
}

std::unique_ptr<TuiRegExprParserItem> TuiRegExpr::ParseGroup() {
  auto Group = std::make_unique<TuiRegExprParserBlockItem>();
  // Entered before its contents are parsed, so groups are numbered by their opening parenthesis:
  // in ((a)b) the outer group is 1 and the inner one 2.
  FGroups.push_back(Group.get());
  ParseAlternatives(Group->GetAlts(), false);
  return Group;
}

std::unique_ptr<TuiRegExprParserItem> TuiRegExpr::ParseEnumeration() {
  auto Enumeration = std::make_unique<TuiRegExprUserEnumeration>();
  TuiRegExprUserEnumeration* Enum = Enumeration.get();
  auto Result = std::make_unique<TuiRegExprParserSimpleItem>(std::move(Enumeration));
  auto Next = [&]() -> const TuiLexem* {
    if (AtEnd()) return nullptr;
    return &FLexems->GetItem(FLexemIndex++);
  };
  const TuiLexem* L = Next();
  if (L && IsOperator(*L, '^')) {
    Enum->SetNegated(true);
    L = Next();
  }
  if (L && IsOperator(*L, ']')) {
    AddError(*L, Text(suiRegExprCantCreateEmptyEnum));
    return Result;
  }
  // Looks one lexeme ahead: L is the pending member and N the one after it. If N is a hyphen, L
  // starts a range that ends at E; otherwise L is added alone and N becomes the pending member.
  while (L && !IsOperator(*L, ']')) {
    const TuiLexem* N = Next();
    if (N && IsOperator(*N, '-')) {
      const TuiLexem* E = Next();
      if (!E) break;
      const auto First = static_cast<unsigned char>(L->Value.empty() ? 0 : L->Value[0]);
      const auto Last = static_cast<unsigned char>(E->Value.empty() ? 0 : E->Value[0]);
      // The bounds must ascend strictly, so [z-a] and [a-a] are both reported.
      if (First < Last)
        Enum->Add(std::make_unique<TuiRegExprSubrange>(static_cast<char>(First), static_cast<char>(Last)));
      else
        AddError(*E, Text(suiRegExprSubrangeOrder));
      L = Next();
      // The end of one range cannot start another: in [a-c-e] the second hyphen is an error, and
      // parsing resumes at e.
      while (L && IsOperator(*L, '-')) {
        AddError(*L, TextOf(suiRegExprIllegalSymbol, "-"));
        L = Next();
      }
    } else {
      Enum->Add(ItemForLexem(*L));
      L = N;
    }
  }
  return Result;
}

bool TuiRegExpr::ReadCount(const TuiLexem& Lexem, Integer& Value) {
  // Counts come from the user; one that cannot fit or would expand beyond the
  // bound is a collected error, not a conversion failure.
  Int64 N = 0;
  for (char C : Lexem.Value) {
    // The bound is tested after each digit, so N never exceeds 1000 * 10 + 9 and cannot overflow,
    // however long the number is. Value is set only on success.
    N = N * 10 + (C - '0');
    if (N > MaxRepetitionCopies) {
      AddError(Lexem, Text(suiRegExprIllegalIntegerValue));
      return false;
    }
  }
  Value = static_cast<Integer>(N);
  return true;
}

// Handles {N}, {N,} and {N,M} by expanding the preceding item into copies inside a new block.
// LastItem is a reference because the item it points to is replaced here. The opening brace has
// already been consumed by the caller.
void TuiRegExpr::ParseCounts(TuiRegExprParserAlt* Alt, TuiRegExprParserItem*& LastItem) {
  const TuiLexem Brace = FLexems->GetItem(FLexemIndex - 1);
  Integer N = 0, M = 0;
  bool Open = false;
  bool Valid = false;
  bool CountError = false;
  // Follows the last lexeme read, so that a malformed count is reported where reading stopped.
  const TuiLexem* Last = &Brace;
  auto Next = [&]() -> const TuiLexem* {
    if (AtEnd()) return nullptr;
    Last = &FLexems->GetItem(FLexemIndex++);
    return Last;
  };
  bool Reported = false;
  const TuiLexem* L = Next();
  if (L && L->Code == lcInteger) {
    const TuiLexem* NLexem = L;
    if (!ReadCount(*NLexem, N)) CountError = true;
    L = Next();
    if (L && IsOperator(*L, '}')) {
      M = N;
      Valid = true;
    } else if (L && IsOperator(*L, ',')) {
      L = Next();
      if (L && IsOperator(*L, '}')) {
        Open = true;
        Valid = true;
        // The open form needs one extra copy for its star, so {999,} is the largest that stays
        // within the bound.
        if (!CountError && N + 1 > MaxRepetitionCopies) {
          AddError(*NLexem, Text(suiRegExprIllegalIntegerValue));
          CountError = true;
        }
      } else if (L && L->Code == lcInteger) {
        const TuiLexem* MLexem = L;
        if (!ReadCount(*MLexem, M)) CountError = true;
        if (!CountError && M < N) {
          AddError(*MLexem, Text(suiRegExprIncorrectParameterQuantifier));
          Reported = true;
          // Skips the closing brace so that the main loop does not report it as a second error.
          if (!AtEnd() && IsOperator(Current(), '}')) ++FLexemIndex;
        } else {
          L = Next();
          Valid = L && IsOperator(*L, '}');
        }
      }
    }
  }
  if (!Valid && !CountError && !Reported) AddError(*Last, Text(suiRegExprIncorrectParameterQuantifier));

  TuiRegExprParserItem* X = LastItem;
  if (X->CanBeMissing()) {
    AddError(Brace, Text(suiRegExprCantUseParameterQuantifier));
    return;
  }
  // The open form ends in a starred copy, so the rule against repeating something that may be
  // empty applies here as it does for '*'.
  if (Valid && Open && X->MayBeEmpty()) {
    AddError(Brace, Text(suiRegExprCantUseParameterQuantifier));
    return;
  }
  if (!Valid || CountError) return;

  auto G = std::make_unique<TuiRegExprParserBlockItem>();
  auto Body = std::make_unique<TuiRegExprParserAlt>();
  // The mandatory part. With {0} the body stays empty, and LinkBlock then joins the entry state
  // directly to the exit state.
  for (Integer i = 0; i < N; ++i) Body->Add(X->Copy());
  if (Open) {
    auto Star = X->Copy();
    Star->AttachQuantifier(std::make_unique<TuiRegExprStarQuantifier>());
    Body->Add(std::move(Star));
  } else if (M > N) {
    // Built from the innermost optional copy outwards.
    std::unique_ptr<TuiRegExprParserItem> Chain = X->Copy();
    Chain->AttachQuantifier(std::make_unique<TuiRegExprQuestionQuantifier>());
    // Each round wraps the chain so far in an optional block behind one more copy. For a{1,3}, M -
    // N is 2: the chain starts as a?, becomes (a a?)?, and the body is a (a a?)?. Placed side by
    // side, the optional copies would each have to be linked to all the later ones.
    for (Integer i = 1; i < M - N; ++i) {
      auto Link = std::make_unique<TuiRegExprParserBlockItem>(std::make_unique<TuiRegExprQuestionQuantifier>());
      auto LinkAlt = std::make_unique<TuiRegExprParserAlt>();
      LinkAlt->Add(X->Copy());
      LinkAlt->Add(std::move(Chain));
      Link->GetAlts()->Add(std::move(LinkAlt));
      Chain = std::move(Link);
    }
    Body->Add(std::move(Chain));
  }
  G->GetAlts()->Add(std::move(Body));
  TuiRegExprParserItem* GPtr = G.get();
  std::unique_ptr<TuiRegExprParserItem> Old = Alt->ReplaceLast(std::move(G));
  // A quantifier that follows now applies to the whole repetition: a{2}* repeats pairs of a.
  LastItem = GPtr;
  // A back reference to the replaced group copies it as it was written.
  if (std::find(FGroups.begin(), FGroups.end(), Old.get()) != FGroups.end())
    FRetiredGroups.push_back(std::move(Old));
}
