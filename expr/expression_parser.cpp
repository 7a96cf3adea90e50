/*
 * Turns expression text into a tree of nodes by recursive descent, with one method per precedence
 * level from OR down to primaries; each level calls the next tighter level for its operands.
 * ParseChain builds the left-associative chains of OR, AND, sums and products in a loop.
 * Comparisons, NOT, IS NULL, LIKE, BETWEEN, IN and signs are read once per level. Every level
 * holds a TDepthGuard, and ParseChain also checks the height of the left-deep trees it builds. The
 * current query is swapped only around the owner's sub-query parse.
 */
#include "expr/expression_parser.h"

#include <algorithm>

#include "consts/data_types.h"
#include "expr/expression_owner.h"
#include "expr/function_parser.h"
#include "expr/primary_parser.h"

namespace tessil {
namespace {

// The size given to every boolean node when parsing sets its type fields.
constexpr uint32_t kBooleanSize = 2;

// Counts the nodes on the longest path down through left, right and args: null gives 0, a leaf
// gives 1, and "a + b" gives 2.
uint32_t TreeHeight(const TExpToken* tree) {
  if (tree == nullptr) return 0;
  uint32_t height = std::max(TreeHeight(tree->left.get()), TreeHeight(tree->right.get()));
  for (const auto& arg : tree->args)
    height = std::max(height, TreeHeight(arg.get()));
  return height + 1;
}

void MakeBoolean(TExpToken& node) {
  node.data_type = kTypeBoolean;
  node.size = kBooleanSize;
}

// Operators take the type of their (left) operand until checking settles it.
void CopyType(TExpToken& dest, const TExpToken& src) {
  dest.data_type = src.data_type;
  dest.sub_type = src.sub_type;
  dest.size = src.size;
  dest.scale = src.scale;
}

// Puts the current query back when a sub-query has been parsed or has failed.
struct TRestoreQuery {
  TDataQuery*& slot;
  TDataQuery* saved;
  // The destructor also runs when the owner's parse raises, so current_query_ never keeps pointing
  // at the sub-query.
  ~TRestoreQuery() { slot = saved; }
};

bool IsStar(const TExpToken& node) {
  return node.kind == TExpKind::Column && node.column_name == "*";
}

}  // namespace

// Counts one level of nesting for its lifetime; past kMaxParseDepth it raises
// "Expression nested too deeply" at the current token.
class TExpressionParser::TDepthGuard {
 public:
  explicit TDepthGuard(TExpressionParser& parser) : parser_(parser) {
    // The test comes before the increment, so at most kMaxParseDepth guards are alive at once; the
    // destructor returns the level both on return and on a raise.
    if (parser_.depth_ >= kMaxParseDepth) {
      parser_.RaiseAt("Expression nested too deeply", parser_.TokenPos());
    }
    ++parser_.depth_;
  }
  ~TDepthGuard() { --parser_.depth_; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  TExpressionParser& parser_;
};

void TExpressionParser::SetText(std::string_view text, uint32_t line, uint32_t column) {
  TExpLexer::SetText(text, line, column);
  // The limit on copied nodes applies per text, so each new text starts counting again.
  copied_nodes_ = 0;
}

std::unique_ptr<TExpToken> TExpressionParser::ParseText(std::string_view text,
                                                        TParseOptions options) {
  SetText(text, 1, 1);
  // Loads the first token, which every level expects to be the current one.
  NextToken();
  auto tree = ParseCondition(options);
  if (!TokenIs(TTokenKind::End)) RaiseExpected("end of expression");
  return tree;
}

std::unique_ptr<TExpToken> TExpressionParser::NewNode(TExpKind kind, TExpOp op) const {
  auto node = std::make_unique<TExpToken>(kind, op);
  // The text runs from the mark to the end of the previous token, so callers mark at an operator's
  // first token and make the node only after consuming the operator.
  node->text = std::string(SourceText(ExpressionMark().offset, PreviousEnd()));
  node->line = ExpressionMark().line;
  node->column = ExpressionMark().column;
  node->query = current_query_;
  return node;
}

void TExpressionParser::CountCopiedNodes(uint32_t count) {
  // Written as a subtraction so that copied_nodes_ + count cannot wrap; it cannot go below zero
  // because copied_nodes_ stays at most kMaxCopiedNodes. With 99990 already counted, a count of 20
  // is more than the 10 left, and it raises.
  if (count > kMaxCopiedNodes - copied_nodes_) RaiseAt("Expression too complex", TokenPos());
  copied_nodes_ += count;
}

// --- chains of left-associative operators ------------------------------------

std::unique_ptr<TExpToken> TExpressionParser::ParseChain(TLevel operand, TOperatorTest operator_at,
                                                         TParseOptions options) {
  TDepthGuard guard(*this);
  auto tree = (this->*operand)(options);
  uint32_t height = 0;
  // Each operator found makes a new node that takes the tree so far as its left operand, so "a - b
  // - c" becomes ((a - b) - c) without recursion.
  for (TExpOp op = (this->*operator_at)(); op != TExpOp::None; op = (this->*operator_at)()) {
    const bool logical = op == TExpOp::And || op == TExpOp::Or;
    // "*" may not be an operand of AND or OR; the error names the star's own text and place.
    if (logical && IsStar(*tree)) RaiseInvalid(tree->text, {0, tree->line, tree->column});
    // The loop builds left-deep trees without nesting further guards, so their height is tracked
    // here. It is measured once, then raised by one per operator; "a + b + c" gives 1, then 2,
    // then 3.
    if (height == 0) height = TreeHeight(tree.get());
    auto node = ReadChainOperator(op);
    node->right = (this->*operand)(options.ForOperand());
    height = std::max(height, TreeHeight(node->right.get())) + 1;
    // The chain's height plus the current depth must stay within kMaxParseDepth; this keeps the
    // header's first invariant for chains.
    if (height + depth_ > kMaxParseDepth) RaiseAt("Expression nested too deeply", TokenPos());
    if (logical) {
      MakeBoolean(*node);
    } else {
      CopyType(*node, *tree);
    }
    node->left = std::move(tree);
    tree = std::move(node);
  }
  return tree;
}

TExpOp TExpressionParser::OrAt() const {
  return TokenIsKeyword("OR") ? TExpOp::Or : TExpOp::None;
}

TExpOp TExpressionParser::AndAt() const {
  return TokenIsKeyword("AND") ? TExpOp::And : TExpOp::None;
}

TExpOp TExpressionParser::SumOperatorAt() const {
  // "|" begins the concatenation operator "||", which becomes an Add node.
  if (TokenIsSymbol('+') || TokenIsSymbol('|')) return TExpOp::Add;
  return TokenIsSymbol('-') ? TExpOp::Subtract : TExpOp::None;
}

TExpOp TExpressionParser::ProductOperatorAt() const {
  if (TokenIsSymbol('*')) return TExpOp::Multiply;
  if (TokenIsSymbol('/')) return TExpOp::Divide;
  return TokenIsKeyword("MOD") ? TExpOp::Mod : TExpOp::None;
}

// Reads the operator at the current token ("||" as two "|" symbols).
std::unique_ptr<TExpToken> TExpressionParser::ReadChainOperator(TExpOp op) {
  // The mark is set before the operator is consumed, so the node's text covers the operator.
  MarkExpression();
  const bool concatenation = TokenIsSymbol('|');
  NextToken();
  // The second bar is required; ReadChainOperator only reaches here after a first "|".
  if (concatenation) NeedSymbol('|');
  return NewNode(TExpKind::BinaryOp, op);
}

std::unique_ptr<TExpToken> TExpressionParser::ParseCondition(TParseOptions options) {
  return ParseChain(&TExpressionParser::ParseConjunction, &TExpressionParser::OrAt, options);
}

std::unique_ptr<TExpToken> TExpressionParser::ParseConjunction(TParseOptions options) {
  return ParseChain(&TExpressionParser::ParseNegation, &TExpressionParser::AndAt, options);
}

std::unique_ptr<TExpToken> TExpressionParser::ParseSum(TParseOptions options) {
  return ParseChain(&TExpressionParser::ParseProduct, &TExpressionParser::SumOperatorAt, options);
}

std::unique_ptr<TExpToken> TExpressionParser::ParseProduct(TParseOptions options) {
  return ParseChain(&TExpressionParser::ParseSigned, &TExpressionParser::ProductOperatorAt,
                    options);
}

// --- single operators ----------------------------------------------------------

std::unique_ptr<TExpToken> TExpressionParser::ParseNegation(TParseOptions options) {
  TDepthGuard guard(*this);
  // NOT binds looser than comparisons: "NOT a = b" negates the whole comparison.
  if (!TokenIsKeyword("NOT")) return ParseComparison(options);
  MarkExpression();
  NextToken();
  auto node = NewNode(TExpKind::UnaryOp, TExpOp::Not);
  MakeBoolean(*node);
  node->left = ParseComparison(options.ForOperand());
  return node;
}

std::unique_ptr<TExpToken> TExpressionParser::ParseComparison(TParseOptions options) {
  TDepthGuard guard(*this);
  auto left = ParseSum(options);
  const TParseOptions operand_options = options.ForOperand();
  // Comparisons do not chain: after "a = b", a following "= c" is left unread for the caller.
  if (TokenIsSymbol('=') || TokenIsSymbol('<') || TokenIsSymbol('>')) {
    auto node = ParseCompareOperator();
    node->left = std::move(left);
    node->right = ParseSum(operand_options);
    return node;
  }
  if (TokenIsKeyword("LIKE") || TokenIsKeyword("BETWEEN") || TokenIsKeyword("IN")) {
    MarkExpression();
    return ParseExtended(std::move(left), operand_options, false);
  }
  if (TokenIsKeyword("NOT")) {
    MarkExpression();
    NextToken();
    // After NOT at this point, only LIKE, BETWEEN or IN may follow, so "a NOT = b" raises
    // "Expected expression".
    if (!TokenIsKeyword("LIKE") && !TokenIsKeyword("BETWEEN") && !TokenIsKeyword("IN")) {
      RaiseExpected("expression");
    }
    return ParseExtended(std::move(left), operand_options, true);
  }
  if (TokenIsKeyword("IS")) return ParseIsNull(std::move(left), operand_options);
  return left;
}

// "<>" and "><" are not equal, "<=" and ">=" as written; blanks may stand
// between the two characters and stay in the node's text.
std::unique_ptr<TExpToken> TExpressionParser::ParseCompareOperator() {
  MarkExpression();
  const char first = TokenRaw().front();
  NextToken();
  TExpOp op = first == '=' ? TExpOp::Equal : first == '<' ? TExpOp::Less : TExpOp::Greater;
  // "<" followed by ">" gives NotEqual, and "<" followed by "=" gives LessEqual. A leading "="
  // always stays Equal, and any following symbol is left for the next step.
  if (first == '<' && SkipSymbol('>')) {
    op = TExpOp::NotEqual;
  } else if (first == '>' && SkipSymbol('<')) {
    op = TExpOp::NotEqual;
  } else if (first != '=' && SkipSymbol('=')) {
    op = first == '<' ? TExpOp::LessEqual : TExpOp::GreaterEqual;
  }
  auto node = NewNode(TExpKind::BinaryOp, op);
  MakeBoolean(*node);
  return node;
}

// At LIKE, BETWEEN or IN, the mark at NOT when `negated`, else at the word.
std::unique_ptr<TExpToken> TExpressionParser::ParseExtended(std::unique_ptr<TExpToken> value,
                                                            TParseOptions options, bool negated) {
  // Without poExtended, the negated form reports the text from NOT through the operator word, such
  // as "NOT LIKE", at the place of NOT.
  if (!options.Has(TParseOption::poExtended)) {
    if (!negated) RaiseInvalid();
    RaiseInvalid(SourceText(ExpressionMark().offset, TokenEnd()), ExpressionMark());
  }
  const bool like = TokenIsKeyword("LIKE");
  const bool between = TokenIsKeyword("BETWEEN");
  NextToken();
  TExpOp op = like ? TExpOp::Like : between ? TExpOp::Between : TExpOp::In;
  if (negated) op = like ? TExpOp::NotLike : between ? TExpOp::NotBetween : TExpOp::NotIn;
  auto node = NewNode(TExpKind::ExtendedOp, op);
  MakeBoolean(*node);
  node->args.push_back(std::move(value));
  if (like) {
    // The pattern may be a whole sum or concatenation, while the escape is read as a single
    // primary.
    node->args.push_back(ParseSum(options));
    if (SkipKeyword("ESCAPE")) node->args.push_back(ParsePrimary(options));
  } else if (between) {
    // The bounds are parsed at sum level, so the AND between them is read here rather than as a
    // conjunction: in "x BETWEEN 1 AND 2 AND y", the "AND y" is left for the caller.
    node->args.push_back(ParseSum(options));
    if (!SkipKeyword("AND")) RaiseExpected("AND");
    node->args.push_back(ParseSum(options));
  } else {
    ParseInList(*node, options);
  }
  return node;
}

void TExpressionParser::ParseInList(TExpToken& node, TParseOptions options) {
  NeedSymbol('(');
  if (TokenIsKeyword("SELECT")) {
    // A SELECT right after the parenthesis switches the node to its sub-query form, with the
    // sub-query node as its only argument after the value.
    node.op = node.op == TExpOp::In ? TExpOp::InSubQuery : TExpOp::NotInSubQuery;
    node.args.push_back(ParseSubQuery(options));
  } else {
    // A list needs at least one item, and its items are separated by commas.
    do {
      node.args.push_back(ParseSum(options));
    } while (SkipSymbol(','));
  }
  NeedSymbol(')');
}

std::unique_ptr<TExpToken> TExpressionParser::ParseSubQuery(TParseOptions options) {
  // A sub-query needs both the poSubQuery option and an owner that can parse it.
  if (!options.Has(TParseOption::poSubQuery) || owner_ == nullptr) RaiseInvalid();
  const TSourcePos start = TokenPos();
  TDataQuery* sub_query = nullptr;
  {
    // The block closes before the node is made, so the outer query is current again for everything
    // after the owner's parse.
    TRestoreQuery restore{current_query_, current_query_};
    sub_query = owner_->ParseSubQuery(*this);
  }
  // A null result from the owner means sub-queries are not possible here.
  if (sub_query == nullptr) RaiseInvalid();
  // The sub-query's own nodes have moved the expression mark: the node's
  // text and place are taken from where the sub-query began.
  auto node = NewNode(TExpKind::Column, TExpOp::None);
  node->text = std::string(SourceText(start.offset, PreviousEnd()));
  node->line = start.line;
  node->column = start.column;
  // A Column node carries the sub-query in its query field; EvaluateIn hands that node to the
  // host's SubQueryContains.
  node->query = sub_query;
  return node;
}

// IS NULL and IS NOT NULL become = and <> with a NULL constant on the right.
std::unique_ptr<TExpToken> TExpressionParser::ParseIsNull(std::unique_ptr<TExpToken> value,
                                                          TParseOptions options) {
  MarkExpression();
  NextToken();
  TExpOp op = TExpOp::Equal;
  if (TokenIsKeyword("NOT")) {
    op = TExpOp::NotEqual;
    NextToken();
    ExpectKeyword("NULL");
  } else if (!TokenIsKeyword("NULL")) {
    RaiseExpected("NULL or NOT");
  }
  // The option is checked only after the words are read, so the error text covers all of "IS NULL"
  // or "IS NOT NULL".
  if (!options.Has(TParseOption::poExtended)) {
    RaiseInvalid(SourceText(ExpressionMark().offset, TokenEnd()), ExpressionMark());
  }
  NextToken();
  auto node = NewNode(TExpKind::BinaryOp, op);
  MakeBoolean(*node);
  node->left = std::move(value);
  // The right operand is an untyped NULL constant placed at this node's position.
  node->right = NewNodeAt(*node, TExpKind::Constant, TExpOp::None);
  node->right->SetNull(kTypeUntyped, 0);
  return node;
}

std::unique_ptr<TExpToken> TExpressionParser::ParseSigned(TParseOptions options) {
  TDepthGuard guard(*this);
  // Signs bind tighter than * and /, so "-a * b" is (-a) * b, and a sign applies to a single
  // primary.
  if (!TokenIsSymbol('-') && !TokenIsSymbol('+')) return ParsePrimary(options);
  MarkExpression();
  const TExpOp op = TokenIsSymbol('-') ? TExpOp::Negate : TExpOp::Positive;
  const std::string sign(TokenRaw());
  NextToken();
  auto node = NewNode(TExpKind::UnaryOp, op);
  const size_t operand_start = TokenPos().offset;
  node->left = ParsePrimary(options.ForOperand());
  // The sign is joined directly to the operand's text, so blanks between them drop out: "- 5"
  // gives "-5".
  node->text = sign + std::string(SourceText(operand_start, PreviousEnd()));
  // The signed node takes its type from its operand until checking settles it.
  CopyType(*node, *node->left);
  return node;
}

std::unique_ptr<TExpToken> TExpressionParser::ParsePrimary(TParseOptions options) {
  TDepthGuard guard(*this);
  return TPrimaryParser(*this).Parse(options);
}

bool TExpressionParser::ParseDataType(TExpToken& node, TParseOptions options, bool soft) {
  return TFunctionParser(*this).ParseDataType(node, options, soft);
}

}  // namespace tessil
