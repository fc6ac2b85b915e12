/*
 * Turns expression source into a tree that matches typed text one character at a time. The source
 * is split into lexems, the lexems are parsed into alternatives of quantified items, and each tree
 * item owns the state or states that represent it. The automaton takes over that tree and keeps a
 * set of current states plus earlier sets for stepping back. State sets and successor links are
 * plain pointers into the tree, so the tree has to outlive them. Errors are gathered in a list
 * that the raised exception refers to.
 */
#pragma once
// The mask editor's regular-expression engine: one expression compiled into an
// automaton over single-character items, followed one typed character at a time.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"
#include "uiEditErrors.h"

// ---------------------------------------------------------------- errors

class TuiRegExprError : public TObject {
 public:
  // The character position comes before the line here, the reverse of the order in which the full
  // message prints them; both are integers, so a swapped call still compiles.
  TuiRegExprError(Integer Char, Integer Line, String Message)
      : FChar(Char), FLine(Line), FMessage(std::move(Message)) {}
  Integer GetChar() const { return FChar; }
  Integer GetLine() const { return FLine; }
  const String& GetMessage() const { return FMessage; }
  // "Line<n>, Char<m>: message"; a line of 0 gives the bare message.
  String GetFullMessage() const;

 private:
  Integer FChar;
  Integer FLine;
  String FMessage;
};

// Owns its errors: Clear destroys them, so a pointer obtained from GetItem must not be kept across
// it.
class TuiRegExprErrors : public TObject {
 public:
  void Add(std::unique_ptr<TuiRegExprError> Error) { FItems.push_back(std::move(Error)); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TuiRegExprError* GetItem(Integer Index) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TuiRegExprError>> FItems;
};

class EuiRegExprError : public EuiEditError {
 public:
  // The base message is left empty, so a handler finds the actual texts only through the list.
  explicit EuiRegExprError(TuiRegExprErrors* Errors) : EuiEditError(""), FErrors(Errors) {}
  // The compiling expression's list, valid while the expression lives.
  TuiRegExprErrors* GetErrors() const { return FErrors; }

 private:
  // Not owned. Copying the exception copies just this pointer, so every copy refers to the same
  // list.
  TuiRegExprErrors* FErrors;
};

// ---------------------------------------------------------------- lexems

enum TuiLexemCode : Byte {
  // A symbol and an operator can carry the same character in Value; the code is what separates a
  // literal star from a quantifier.
  lcSymbol,
  lcOperator,
  lcInteger,
  lcAnyChar,
  lcWordChar,
  lcNonWordChar,
  lcDigit,
  lcNonDigit,
  lcSpace,
  lcNonSpace,
  lcReference,
  lcDateSeparator,
  lcTimeSeparator
};

struct TuiLexem {
  // The position travels with the lexem so that the parser can still report where an error lies
  // after the source has been split up.
  Integer Char = 0;
  TuiLexemCode Code = lcSymbol;
  Integer Line = 0;
  String Value;
};

class TuiLexems : public TObject {
 public:
  void Add(const TuiLexem& Lexem) { FItems.push_back(Lexem); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // The reference points into the vector's storage, so a later Add, which may reallocate, or a
  // Clear can leave it dangling.
  const TuiLexem& GetItem(Integer Index) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<TuiLexem> FItems;
};

// ---------------------------------------------------------------- character items

class TuiRegExprItem : public TObject {
 public:
  // C is passed by non-const reference, so an item may replace the character it is asked about. A
  // caller that tries several items on the same typed character needs a fresh copy for each try.
  virtual bool Accepts(char& C, bool CaseInsensitive) const = 0;
  // Items are owned through unique_ptr and can't be shared between states, so duplicating a part
  // of the tree needs a new item of the same dynamic type.
  virtual std::unique_ptr<TuiRegExprItem> Copy() const = 0;
};

class TuiRegExprSymbol : public TuiRegExprItem {
 public:
  explicit TuiRegExprSymbol(char Symbol) : FSymbol(Symbol) {}
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
  char GetSymbol() const { return FSymbol; }

 private:
  char FSymbol;
};

// Compared with the locale separator current at the moment of the test.
class TuiRegExprTimeSeparator : public TuiRegExprItem {
 public:
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

class TuiRegExprDateSeparator : public TuiRegExprItem {
 public:
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

class TuiRegExprSubrange : public TuiRegExprItem {
 public:
  // The bounds are stored as given, without being compared or put in order.
  TuiRegExprSubrange(char First, char Last) : FFirst(First), FLast(Last) {}
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;

 private:
  char FFirst;
  char FLast;
};

// Holds the negation flag but applies nothing itself: Accepts is still pure here, so each derived
// class has to take FNegated into account in its own test.
class TuiRegExprEnumeration : public TuiRegExprItem {
 public:
  explicit TuiRegExprEnumeration(bool Negated) : FNegated(Negated) {}
  bool GetNegated() const { return FNegated; }
  void SetNegated(bool Value) { FNegated = Value; }

 protected:
  bool FNegated;
};

class TuiRegExprUserEnumeration : public TuiRegExprEnumeration {
 public:
  explicit TuiRegExprUserEnumeration(bool Negated = false) : TuiRegExprEnumeration(Negated) {}
  // Takes over any kind of item, so symbols, ranges, separators and even further enumerations can
  // be mixed within one set.
  void Add(std::unique_ptr<TuiRegExprItem> Item) { FItems.push_back(std::move(Item)); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;

 private:
  std::vector<std::unique_ptr<TuiRegExprItem>> FItems;
};

// The inherited constructor has no default argument, so the negation must be stated on creation,
// unlike in the user enumeration, where it defaults to false.
class TuiRegExprDigit : public TuiRegExprEnumeration {
 public:
  using TuiRegExprEnumeration::TuiRegExprEnumeration;
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

class TuiRegExprIdLetter : public TuiRegExprEnumeration {
 public:
  using TuiRegExprEnumeration::TuiRegExprEnumeration;
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

class TuiRegExprSpace : public TuiRegExprEnumeration {
 public:
  using TuiRegExprEnumeration::TuiRegExprEnumeration;
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

// Derives directly from the item and not from the enumeration, so it has no negated form.
class TuiRegExprAll : public TuiRegExprItem {
 public:
  bool Accepts(char& C, bool CaseInsensitive) const override;
  std::unique_ptr<TuiRegExprItem> Copy() const override;
};

// ---------------------------------------------------------------- states

class TuiRegExprStates;

class TuiRegExprState : public TObject {
 public:
  // Constructor and destructor are defined out of line because the set type is only forward
  // declared at this point, and unique_ptr needs the complete type to delete it.
  TuiRegExprState();
  ~TuiRegExprState() override;

  // Enter is given a character and Expand none, which separates following typed input from asking
  // what could come next. Both return a new set that the caller owns, while the states in it still
  // belong to the tree.
  virtual std::unique_ptr<TuiRegExprStates> Enter(char& C, bool CaseInsensitive);
  virtual std::unique_ptr<TuiRegExprState> Copy() const = 0;
  virtual std::unique_ptr<TuiRegExprStates> Expand();

  void AddSuccessor(TuiRegExprState* State);
  // Consumes the set object passed in; the states it lists are not taken over.
  void AddSuccessors(std::unique_ptr<TuiRegExprStates> States);
  std::unique_ptr<TuiRegExprStates> Step(char& C, bool CaseInsensitive);
  std::unique_ptr<TuiRegExprStates> Candidates();
  TuiRegExprStates* GetSuccessors() const { return FSuccessors.get(); }

 private:
  // The set is owned, the states in it are not. A repetition can therefore lead back to an earlier
  // state, or to this same one, without creating a cycle of owners.
  std::unique_ptr<TuiRegExprStates> FSuccessors;
};

// A state that stands for one character: its item decides which characters fit, and the final flag
// says whether the match may end here.
class TuiRegExprSimpleState : public TuiRegExprState {
 public:
  explicit TuiRegExprSimpleState(std::unique_ptr<TuiRegExprItem> Item) : FItem(std::move(Item)) {}
  std::unique_ptr<TuiRegExprStates> Enter(char& C, bool CaseInsensitive) override;
  std::unique_ptr<TuiRegExprState> Copy() const override;
  std::unique_ptr<TuiRegExprStates> Expand() override;

  bool GetFinal() const { return FFinal; }
  void SetFinal(bool Value) { FFinal = Value; }
  TuiRegExprItem* GetItem() const { return FItem.get(); }

 private:
  // Stays false until SetFinal is called, which FlagFinal of the owning parser item does.
  bool FFinal = false;
  std::unique_ptr<TuiRegExprItem> FItem;
};

// The empty step at the entry or the exit of a group.
class TuiRegExprBlockState : public TuiRegExprState {
 public:
  std::unique_ptr<TuiRegExprStates> Enter(char& C, bool CaseInsensitive) override;
  std::unique_ptr<TuiRegExprState> Copy() const override;
  std::unique_ptr<TuiRegExprStates> Expand() override;
};

// An ordered set of states it does not own. Sets built by stepping hold each
// state once, in the order of its first occurrence.
class TuiRegExprStates : public TObject {
 public:
  // Appends without looking for duplicates, so a caller that needs each state once has to check
  // Contains first or go through AddStates.
  void Add(TuiRegExprState* State) { FItems.push_back(State); }
  // Appends the members not yet present.
  void AddStates(std::unique_ptr<TuiRegExprStates> States);
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TuiRegExprState* GetItem(Integer Index) const;
  bool Contains(const TuiRegExprState* State) const;

  bool HasFinal() const;
  std::unique_ptr<TuiRegExprStates> Step(char& C, bool CaseInsensitive);
  std::unique_ptr<TuiRegExprStates> Candidates();
  bool SingleLiteral(char& C) const;

 private:
  std::vector<TuiRegExprState*> FItems;
};

// ---------------------------------------------------------------- quantifiers

class TuiRegExprQuantifier : public TObject {
 public:
  // The two answers together describe all four quantifiers: no/no is exactly one, yes/no is "?",
  // yes/yes is "*" and no/yes is "+". Code that links states can ask these questions without
  // knowing the class.
  virtual bool AllowsNone() const = 0;
  virtual bool AllowsMany() const = 0;
  virtual std::unique_ptr<TuiRegExprQuantifier> Copy() const = 0;
  virtual void Dump(String& S) const = 0;
};

// Stands for "exactly once", so that an item without a written quantifier still has an object to
// ask. Dump adds nothing, which keeps the printed form free of a suffix.
class TuiRegExprSimpleQuantifier : public TuiRegExprQuantifier {
 public:
  bool AllowsNone() const override { return false; }
  bool AllowsMany() const override { return false; }
  std::unique_ptr<TuiRegExprQuantifier> Copy() const override;
  void Dump(String&) const override {}
};

class TuiRegExprQuestionQuantifier : public TuiRegExprQuantifier {
 public:
  bool AllowsNone() const override { return true; }
  bool AllowsMany() const override { return false; }
  std::unique_ptr<TuiRegExprQuantifier> Copy() const override;
  void Dump(String& S) const override { S += "?"; }
};

class TuiRegExprStarQuantifier : public TuiRegExprQuantifier {
 public:
  bool AllowsNone() const override { return true; }
  bool AllowsMany() const override { return true; }
  std::unique_ptr<TuiRegExprQuantifier> Copy() const override;
  void Dump(String& S) const override { S += "*"; }
};

class TuiRegExprPlusQuantifier : public TuiRegExprQuantifier {
 public:
  bool AllowsNone() const override { return false; }
  bool AllowsMany() const override { return true; }
  std::unique_ptr<TuiRegExprQuantifier> Copy() const override;
  void Dump(String& S) const override { S += "+"; }
};

// ---------------------------------------------------------------- parse tree

class TuiRegExprParserAlts;

class TuiRegExprParserItem : public TObject {
 public:
  explicit TuiRegExprParserItem(std::unique_ptr<TuiRegExprQuantifier> Quantifier = nullptr);

  // Dereferences FQuantifier without a test, as IsRepeatable does, so the pointer must never be
  // null once the item is constructed, even though the constructor's argument defaults to null.
  bool CanBeMissing() const { return FQuantifier->AllowsNone(); }
  bool IsRepeatable() const { return FQuantifier->AllowsMany(); }
  bool HasNoQuantifier() const;
  void AttachQuantifier(std::unique_ptr<TuiRegExprQuantifier> Quantifier);
  TuiRegExprQuantifier* GetQuantifier() const { return FQuantifier.get(); }

  // A separate question from CanBeMissing, which looks at the item's own quantifier alone: a group
  // such as (a?) can match nothing through its contents although the group itself is not optional.
  virtual bool MayBeEmpty() const = 0;
  virtual std::unique_ptr<TuiRegExprParserItem> Copy() const = 0;
  virtual void Dump(String& S) const = 0;
  virtual void FlagFinal() = 0;

  // The state that reads this item's first character, and the one that
  // leads on after it.
  virtual TuiRegExprState* Entry() const = 0;
  // A simple item returns the same state for both, whereas a group has two distinct ones. Linking
  // code that uses Entry and Exit can treat both kinds alike.
  virtual TuiRegExprState* Exit() const = 0;

 protected:
  std::unique_ptr<TuiRegExprQuantifier> FQuantifier;
};

class TuiRegExprParserSimpleItem : public TuiRegExprParserItem {
 public:
  TuiRegExprParserSimpleItem(std::unique_ptr<TuiRegExprItem> Item,
                             std::unique_ptr<TuiRegExprQuantifier> Quantifier = nullptr);
  bool MayBeEmpty() const override { return CanBeMissing(); }
  std::unique_ptr<TuiRegExprParserItem> Copy() const override;
  void Dump(String& S) const override;
  void FlagFinal() override { FState->SetFinal(true); }
  TuiRegExprState* Entry() const override { return FState.get(); }
  TuiRegExprState* Exit() const override { return FState.get(); }
  TuiRegExprSimpleState* GetState() const { return FState.get(); }

 private:
  // This is where a character state is owned. Successor sets and the automaton's sets point at it,
  // so replacing or destroying the item invalidates those pointers.
  std::unique_ptr<TuiRegExprSimpleState> FState;
};

// A sequence of items that must match one after another. In a?b*cd a match can begin at a, b or c,
// because the first two can be missing, so the entries of all three are needed as first states,
// but not that of d.
class TuiRegExprParserAlt : public TObject {
 public:
  void Add(std::unique_ptr<TuiRegExprParserItem> Item) { FItems.push_back(std::move(Item)); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // The index is not checked; it must lie between 0 and GetCount() - 1.
  TuiRegExprParserItem* GetItem(Integer Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // Hands the last item over and puts Item in its place.
  std::unique_ptr<TuiRegExprParserItem> ReplaceLast(std::unique_ptr<TuiRegExprParserItem> Item);
  std::unique_ptr<TuiRegExprParserAlt> Copy() const;
  void Dump(String& S) const;

  bool AllCanBeMissing() const;
  bool AllMayBeEmpty() const;
  // Entries of the items up to and including the first that cannot be missing.
  void AddFirstStates(TuiRegExprState* Target) const;
  // Gives Target as successor to the exits from the end backwards.
  void LinkLastTo(TuiRegExprState* Target) const;
  // Const covers only the list itself: flagging and linking change the states reached through the
  // owned pointers.
  void FlagFinal() const;
  void Link() const;

 private:
  std::vector<std::unique_ptr<TuiRegExprParserItem>> FItems;
};

class TuiRegExprParserAlts : public TObject {
 public:
  void Add(std::unique_ptr<TuiRegExprParserAlt> Alt) { FItems.push_back(std::move(Alt)); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TuiRegExprParserAlt* GetItem(Integer Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  std::unique_ptr<TuiRegExprParserAlts> Copy() const;
  void Dump(String& S) const;
  void Link() const;
  void FlagFinal() const;

 private:
  std::vector<std::unique_ptr<TuiRegExprParserAlt>> FItems;
};

// A parenthesised group. Its separate entry and exit states give the surrounding items two fixed
// points to link to, however many alternatives lie inside.
class TuiRegExprParserBlockItem : public TuiRegExprParserItem {
 public:
  explicit TuiRegExprParserBlockItem(std::unique_ptr<TuiRegExprQuantifier> Quantifier = nullptr);
  bool MayBeEmpty() const override;
  std::unique_ptr<TuiRegExprParserItem> Copy() const override;
  void Dump(String& S) const override;
  void FlagFinal() override { FAlts->FlagFinal(); }
  TuiRegExprState* Entry() const override { return FEntry.get(); }
  TuiRegExprState* Exit() const override { return FExit.get(); }
  // The group keeps ownership; the pointer gives access to the alternatives for filling or linking
  // them.
  TuiRegExprParserAlts* GetAlts() const { return FAlts.get(); }
  // Links the group's insides to its entry and exit states.
  void LinkBlock() const;

 private:
  std::unique_ptr<TuiRegExprParserAlts> FAlts;
  std::unique_ptr<TuiRegExprBlockState> FExit;
  std::unique_ptr<TuiRegExprBlockState> FEntry;
};

// ---------------------------------------------------------------- automaton

class TuiRegExpr;

// Owns the tree and, with it, the states being followed. Several states can be current at once,
// since one typed character may fit more than one path through the expression.
class TuiRegExprAutomat : public TObject {
 public:
  TuiRegExprAutomat(std::unique_ptr<TuiRegExprParserAlts> Tree, TuiRegExpr* Owner);
  ~TuiRegExprAutomat() override;

  TuiRegExprStates* GetCurrent() const { return FCurrent.get(); }
  TuiRegExprSimpleState* GetStartState() const { return FStartState.get(); }
  bool FeedChar(char& C, bool CaseInsensitive, bool AutoComplete);
  bool StepBack(bool AutoComplete);
  void Restart();
  void TakeForced();
  Integer GetHistoryCount() const { return static_cast<Integer>(FHistory.size()); }

 private:
  void UndoForced();

  // Holds pointers to states owned by FTree and FStartState. Destroying a set does not touch the
  // states it lists, so the order in which these members go away does not matter.
  std::unique_ptr<TuiRegExprStates> FCurrent;
  std::unique_ptr<TuiRegExprParserAlts> FTree;
  // Whole state sets are kept rather than characters, so an earlier position can be restored
  // without feeding the text again.
  std::vector<std::unique_ptr<TuiRegExprStates>> FHistory;
  // Back pointer without ownership; the expression holds the automaton in a unique_ptr and so
  // outlives it.
  TuiRegExpr* FOwner;
  std::unique_ptr<TuiRegExprSimpleState> FStartState;
};

// ---------------------------------------------------------------- expression

class TuiRegExpr : public TObject {
 public:
  TuiRegExpr();
  ~TuiRegExpr() override;

  // Raises EuiRegExprError after collecting every error of the source.
  void CompileFromStream(TStream* Stream);
  bool IsCompiled() const { return FCompiled; }
  TStream* GetSourceStream();
  TuiRegExprErrors* GetErrors() const { return FErrors.get(); }

  // C is passed by reference and may come back different from what was typed, so the caller should
  // insert the returned character.
  bool FeedChar(char& C);
  void FeedText(const String& Text, String& Output);
  bool StepBack();
  void Restart();
  bool IsComplete();
  bool IsAtStart();
  void SetAutoComplete(bool Value);
  bool GetAutoComplete() const { return FAutoComplete; }
  // Sets the flag without taking forced characters (for a caller that has just undone them).
  void SetAutoCompleteFlag(bool Value) { FAutoComplete = Value; }

  // A plain field: changing it has no immediate effect on the states already reached.
  bool CaseInsensitive = false;
  // Both callbacks may be unset, and calling an empty std::function throws, so they must be tested
  // before each call.
  std::function<void()> OnAutoSymbolRemove;
  std::function<void(char)> OnAutoSymbolAdd;

 private:
  // Lets the automaton reach the private members through its owner pointer.
  friend class TuiRegExprAutomat;
  void CheckCompiled() const;
  void Clear();
  void AddError(Integer Char, Integer Line, const String& Message);
  void AddError(const TuiLexem& Lexem, const String& Message);

  // lexer
  bool ReadChar(char& C);
  // Const, so unlike ReadChar it can't advance the read position or the line counter.
  bool PeekChar(char& C) const;
  void AddLexem(TuiLexemCode Code, const String& Value, Integer Char, Integer Line);
  void Lex();
  // The lexing helpers take no arguments and return nothing; they work together through the shared
  // read position, the position counters and the lexem list.
  void LexQuoted();
  void LexEscape();
  void LexBrackets();
  void LexBraces();
  // Handles quotes, escapes and separators inside brackets; False for other characters.
  bool LexBracketCommon(char C);

  // parser
  bool AtEnd() const { return FLexemIndex >= FLexems->GetCount(); }
  // Meaningful only while AtEnd is false, so test that first.
  const TuiLexem& Current() const { return FLexems->GetItem(FLexemIndex); }
  bool IsOperator(const TuiLexem& Lexem, char Op) const;
  std::unique_ptr<TuiRegExprParserAlts> Parse();
  void ParseAlternatives(TuiRegExprParserAlts* Alts, bool TopLevel);
  bool ParseAlternative(TuiRegExprParserAlt* Alt, bool TopLevel);
  std::unique_ptr<TuiRegExprParserItem> ParseGroup();
  std::unique_ptr<TuiRegExprParserItem> ParseEnumeration();
  // LastItem refers to the caller's own pointer so that it can be redirected when a repetition
  // replaces the last item of Alt; otherwise the caller would go on with an item no longer in the
  // list.
  void ParseCounts(TuiRegExprParserAlt* Alt, TuiRegExprParserItem*& LastItem);
  bool ReadCount(const TuiLexem& Lexem, Integer& Value);

  std::unique_ptr<TuiRegExprAutomat> FAutomat;
  // Unowned pointers to groups that live in the tree or in FRetiredGroups; they become invalid
  // when those owners are cleared.
  std::vector<TuiRegExprParserBlockItem*> FGroups;
  Integer FCharPos = 0;
  bool FCompiled = false;
  std::unique_ptr<TuiRegExprErrors> FErrors;
  bool FFirstCompilation = true;
  // Counts characters of the source text, while FLexemIndex counts lexems; the two advance in
  // different passes.
  Integer FReadIndex = 0;
  Integer FLexemIndex = 0;
  std::unique_ptr<TuiLexems> FLexems;
  // Lines count from 1, which leaves 0 free to mean an error without a position.
  Integer FLine = 1;
  std::unique_ptr<TStringStream> FSource;
  String FSourceText;
  bool FAutoComplete = false;
  // Groups replaced by a repetition: back references still copy them as written.
  std::vector<std::unique_ptr<TuiRegExprParserItem>> FRetiredGroups;
};
