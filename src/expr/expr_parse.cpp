// From a formula's text to a tree: preparation (blanks, characters,
// parentheses, conditionals) and the recursive-descent parser.
#include <cmath>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/expr.h"
#include "platform/pc.h"

ExprFunctionEntry ExprFunctionTable[EXPR_MAX_FUNCTIONS];
int exprFunctionCount = 0;
ExprVariableRef* ExprVariableRefs = nullptr;

namespace {

ExprVariableRef* refsTail = nullptr;
int syntaxErrorFlag = 0;
char syntaxMessage[EXPR_MESSAGE_BYTES];

const char kOutOfMemory[] = "Out of memory";
const char kInDatastructure[] = "(in datastructure)";
const char kTooLong[] = "Expression too complex: conditionals nested too deeply";
const char kTooDeep[] = "Expression too complex: nested too deeply";

// Each nested conditional copies its condition once more, so a short
// formula can expand exponentially; and the parser's recursion, the folding
// and the evaluation all go as deep as the text nests. Both are bounded far
// above what a typed formula of 255 characters needs, well within the stack
// of a 1 MB thread.
constexpr size_t kMaxRewrittenBytes = 4096;
constexpr int kMaxParseDepth = 1024;  // Expression, Factor and Primary calls in progress

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ---- the conditional rewrite -------------------------------------------

// A growing text in the far heap; a failed allocation sticks.
struct TextBuffer {
  char* p = nullptr;
  size_t len = 0, cap = 0;
  bool failed = false;
  bool tooLong = false;

  bool Reserve(size_t extra) {
    if (failed) return false;
    if (len + extra > kMaxRewrittenBytes) {
      failed = tooLong = true;
      return false;
    }
    if (len + extra + 1 <= cap) return true;
    size_t want = cap * 2;
    if (want < len + extra + 1) want = len + extra + 1;
    char* q = static_cast<char*>(farmalloc(want));
    if (!q) {
      failed = true;
      return false;
    }
    if (p) {
      std::memcpy(q, p, len);
      farfree(p);
    }
    p = q;
    cap = want;
    return true;
  }
  void Append(const char* s, size_t n) {
    if (!Reserve(n)) return;
    std::memcpy(p + len, s, n);
    len += n;
  }
  void Append(const char* s) { Append(s, std::strlen(s)); }
  // Appends a piece of the buffer itself (which may move while growing).
  void AppendOwn(size_t from, size_t n) {
    if (!Reserve(n)) return;
    std::memmove(p + len, p + from, n);
    len += n;
  }
  char* Finish() {
    if (!Reserve(0)) return nullptr;
    p[len] = 0;
    return p;
  }
};

enum PassResult { PASS_UNCHANGED, PASS_CHANGED, PASS_FAILED };

// One pass over cur: every conditional met is rewritten, (c)?a:b becoming
// (c)*a+(!(c))*b; the scan skips a and goes on in b. The condition is taken
// from what the pass has already written, so conditionals inside it that
// this pass rewrote are copied rewritten.
PassResult RewritePass(const char* cur, const char* given, TextBuffer& out) {
  bool changed = false;
  for (size_t i = 0; cur[i];) {
    if (!(cur[i] == ')' && cur[i + 1] == '?')) {
      out.Append(cur + i, 1);
      ++i;
      continue;
    }
    // The "(" that this ")" closes, searched backwards in the output. Only the
    // final balance was checked, so there may be none: then the ")" is just a
    // character and the grammar decides.
    size_t open = 0;
    bool found = false;
    int depth = 0;
    for (size_t j = out.len; j-- > 0;) {
      if (out.p[j] == ')') {
        ++depth;
      } else if (out.p[j] == '(') {
        if (depth == 0) {
          open = j;
          found = true;
          break;
        }
        --depth;
      }
    }
    if (!found) {
      out.Append(cur + i, 1);
      ++i;
      continue;
    }
    // The ":" that ends the "yes" part: the first outside every parenthesis
    // opened after the "?".
    size_t colon = i + 2;
    depth = 0;
    for (; cur[colon]; ++colon) {
      if (cur[colon] == '(') ++depth;
      else if (cur[colon] == ')') { if (depth > 0) --depth; }
      else if (cur[colon] == ':' && depth == 0) break;
    }
    if (!cur[colon]) {
      ReportExprSyntaxError("Expression", cur + i + 1);
      return PASS_FAILED;
    }
    const size_t condAt = open + 1, condLen = out.len - condAt;
    out.Append(")*");
    out.Append(cur + i + 2, colon - (i + 2));
    out.Append("+(!(");
    out.AppendOwn(condAt, condLen);
    out.Append("))*");
    if (out.failed) break;
    changed = true;
    i = colon + 1;
  }
  if (out.tooLong) {
    ReportExprMessage(kTooLong);
    return PASS_FAILED;
  }
  if (out.failed) {
    ReportExprSyntaxError(kOutOfMemory, given);
    return PASS_FAILED;
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}

// Rewrites until a pass changes nothing. Every rewrite lengthens the text, so
// a formula that keeps producing conditionals ends at the size bound.
char* RewriteConditionals(char* cur, const char* given) {
  for (;;) {
    TextBuffer out;
    out.Reserve(std::strlen(cur) + 16);
    const PassResult r = RewritePass(cur, given, out);
    char* next = r == PASS_FAILED ? nullptr : out.Finish();
    farfree(cur);
    if (!next) {
      farfree(out.p);
      if (r != PASS_FAILED) ReportExprSyntaxError(kOutOfMemory, given);
      return nullptr;
    }
    cur = next;
    if (r == PASS_UNCHANGED) return cur;
  }
}

// ---- the grammar ---------------------------------------------------------

struct Parser {
  const char* text;
  const char* const* names;
  int count;
  size_t pos;
  int depth = 0;
};

// One level of the parser's recursion for as long as it lives; past the
// bound, ok() is false and the error is reported once.
class Nesting {
 public:
  explicit Nesting(Parser& ps) : ps_(ps) {
    if (++ps_.depth == kMaxParseDepth + 1) ReportExprMessage(kTooDeep);
  }
  ~Nesting() { --ps_.depth; }
  bool ok() const { return ps_.depth <= kMaxParseDepth; }

 private:
  Parser& ps_;
};

ExprNode* Expression(Parser& ps);

ExprNode* MakeNode(uint8_t kind, float value, ExprNode* left, ExprNode* right) {
  ExprNode* n = static_cast<ExprNode*>(farmalloc(sizeof(ExprNode)));
  if (!n) {
    FreeExprTree(left);
    FreeExprTree(right);
    ReportExprSyntaxError(kOutOfMemory, kInDatastructure);
    return nullptr;
  }
  n->left = left;
  n->kind = kind;
  n->value = value;
  n->right = right;
  return n;
}

ExprNode* MakeVariable(int index) {
  ExprNode* n = MakeNode(EXPR_VARIABLE, static_cast<float>(index), nullptr, nullptr);
  if (!n) return nullptr;
  ExprVariableRef* r = static_cast<ExprVariableRef*>(farmalloc(sizeof(ExprVariableRef)));
  if (!r) {
    farfree(n);
    ReportExprSyntaxError(kOutOfMemory, kInDatastructure);
    return nullptr;
  }
  r->node = n;
  r->index = static_cast<int16_t>(index);
  r->next = nullptr;
  if (refsTail) refsTail->next = r;
  else ExprVariableRefs = r;
  refsTail = r;
  return n;
}

// The length of the decimal number at s (sign, digits, fraction, exponent),
// 0 when there is none. "2e" is the number 2 followed by "e".
size_t ScanNumber(const char* s) {
  size_t i = 0, digits = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  while (IsDigit(s[i])) ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (IsDigit(s[i])) ++i, ++digits;
  }
  if (!digits) return 0;
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    if (IsDigit(s[j])) {
      while (IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

float NumberValue(const char* s) {
  // strtod knows more forms than the grammar; the only one that can start
  // inside a number of ours is a hexadecimal "0x", whose number is the 0.
  const char* d = (*s == '+' || *s == '-') ? s + 1 : s;
  double v;
  if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) v = *s == '-' ? -0.0 : 0.0;
  else v = std::strtod(s, nullptr);
  // A number beyond even a double overflows the conversion, as it would
  // overflow the FPU's load.
  if (std::isinf(v)) std::feraiseexcept(FE_OVERFLOW);
  return static_cast<float>(v);
}

struct FunctionName {
  const char* name;
  uint8_t kind;
};
// Tried in this order, by prefix: "log" before "ln", "sqrt" before a
// registered "s".
const FunctionName kFunctionNames[] = {
    {"sin", EXPR_SIN}, {"cos", EXPR_COS}, {"exp", EXPR_EXP},   {"log", EXPR_LOG}, {"ln", EXPR_LN},
    {"sqrt", EXPR_SQRT}, {"int", EXPR_INT}, {"rand", EXPR_RAND}, {"abs", EXPR_ABS},
};

bool StartsWith(const char* s, const char* prefix, size_t* len) {
  const size_t n = std::strlen(prefix);
  if (n == 0 || std::strncmp(s, prefix, n) != 0) return false;
  *len = n;
  return true;
}

// The character after a name or a parenthesised Expression is skipped
// without a look ("(" or ")"), but never the text's end.
void SkipOne(Parser& ps) {
  if (ps.text[ps.pos]) ++ps.pos;
}

// name "(" Expression ")" — the name already matched, len characters.
ExprNode* FunctionCall(Parser& ps, size_t len, uint8_t kind, float value) {
  ps.pos += len;
  SkipOne(ps);
  ExprNode* arg = Expression(ps);
  if (!arg) return nullptr;
  SkipOne(ps);
  return MakeNode(kind, value, arg, nullptr);
}

ExprNode* Primary(Parser& ps) {
  const Nesting level(ps);
  if (!level.ok()) return nullptr;
  const char* at = ps.text + ps.pos;
  size_t len = ScanNumber(at);
  if (len) {
    ps.pos += len;
    return MakeNode(EXPR_CONSTANT, NumberValue(at), nullptr, nullptr);
  }
  if (*at == '-') {
    ++ps.pos;
    ExprNode* p = Primary(ps);
    if (!p) return nullptr;
    ExprNode* zero = MakeNode(EXPR_CONSTANT, 0.0f, nullptr, nullptr);
    if (!zero) {
      FreeExprTree(p);
      return nullptr;
    }
    return MakeNode(EXPR_SUBTRACT, 0.0f, zero, p);
  }
  for (int i = 0; i < ps.count; ++i) {
    if (ps.names[i] && StartsWith(at, ps.names[i], &len)) {
      ps.pos += len;
      return MakeVariable(i);
    }
  }
  if (*at == '(') {
    ++ps.pos;
    ExprNode* e = Expression(ps);
    if (!e) return nullptr;
    SkipOne(ps);
    return e;
  }
  for (const FunctionName& f : kFunctionNames) {
    if (StartsWith(at, f.name, &len)) return FunctionCall(ps, len, f.kind, 0.0f);
  }
  if (*at == 'e') {
    ++ps.pos;
    return MakeNode(EXPR_CONSTANT, static_cast<float>(std::exp(1.0)), nullptr, nullptr);
  }
  if (at[0] == 'p' && at[1] == 'i') {
    ps.pos += 2;
    return MakeNode(EXPR_CONSTANT, static_cast<float>(4.0 * std::atan(1.0)), nullptr, nullptr);
  }
  for (int i = 0; i < exprFunctionCount; ++i) {
    if (StartsWith(at, ExprFunctionTable[i].name, &len)) {
      return FunctionCall(ps, len, EXPR_CALL, static_cast<float>(i));
    }
  }
  ReportExprSyntaxError("Variable", at);
  return nullptr;
}

struct Operator {
  const char* text;
  uint8_t kind;
};
// One level, tried in this order: "<=" before "<", ">=" before ">".
const Operator kFactorOperators[] = {
    {"*", EXPR_MULTIPLY}, {"/", EXPR_DIVIDE},        {"%", EXPR_MODULO},     {"^", EXPR_POWER},
    {"<=", EXPR_LESS_EQUAL}, {"<", EXPR_LESS},      {">=", EXPR_GREATER_EQUAL}, {">", EXPR_GREATER},
    {"==", EXPR_EQUAL},   {"!=", EXPR_NOT_EQUAL},  {"&&", EXPR_AND},       {"||", EXPR_OR},
};

ExprNode* Factor(Parser& ps) {
  const Nesting level(ps);
  if (!level.ok()) return nullptr;
  if (ps.text[ps.pos] == '!') {
    ++ps.pos;
    ExprNode* f = Factor(ps);
    if (!f) return nullptr;
    return MakeNode(EXPR_NOT, 0.0f, f, nullptr);
  }
  ExprNode* p = Primary(ps);
  if (!p) return nullptr;
  const char* at = ps.text + ps.pos;
  size_t len;
  for (const Operator& op : kFactorOperators) {
    if (StartsWith(at, op.text, &len)) {
      ps.pos += len;
      ExprNode* r = Factor(ps);
      if (!r) {
        FreeExprTree(p);
        return nullptr;
      }
      return MakeNode(op.kind, 0.0f, p, r);
    }
  }
  if (*at && *at != '+' && *at != '-' && *at != ')') {
    FreeExprTree(p);
    ReportExprSyntaxError("Factor", at);
    return nullptr;
  }
  return p;
}

// Factor [("+" | "-") Expression]: the right operand is a whole Expression,
// so "+" and "-" group to the right (1-2-3 is 1-(2-3)).
ExprNode* Expression(Parser& ps) {
  const Nesting level(ps);
  if (!level.ok()) return nullptr;
  ExprNode* f = Factor(ps);
  if (!f) return nullptr;
  const char c = ps.text[ps.pos];
  if (c == 0 || c == ')') return f;
  if (c != '+' && c != '-') {
    FreeExprTree(f);
    ReportExprSyntaxError("Expression", ps.text + ps.pos);
    return nullptr;
  }
  ++ps.pos;
  ExprNode* r = Expression(ps);
  if (!r) {
    FreeExprTree(f);
    return nullptr;
  }
  return MakeNode(c == '+' ? EXPR_ADD : EXPR_SUBTRACT, 0.0f, f, r);
}

}  // namespace

void ReportExprSyntaxError(const char* word, const char* rest) {
  syntaxErrorFlag = 1;
  const size_t max = EXPR_MESSAGE_BYTES - 2;  // 77 characters
  size_t n = std::strlen(word);
  if (n > max) n = max;
  std::memcpy(syntaxMessage, word, n);
  syntaxMessage[n] = 0;
  if (n < 66) {
    std::strcpy(syntaxMessage + n, " error at ->");
    n += 12;
  }
  const size_t restLen = std::strlen(rest);
  if (n + restLen < 78) std::memcpy(syntaxMessage + n, rest, restLen + 1);
}

void ReportExprMessage(const char* message) {
  syntaxErrorFlag = 1;
  std::snprintf(syntaxMessage, sizeof syntaxMessage, "%s", message);
}

void ClearExprErrors() {
  syntaxErrorFlag = 0;
  syntaxMessage[0] = 0;
}

const char* ExprSyntaxError() { return syntaxErrorFlag ? syntaxMessage : nullptr; }

void RegisterExprFunction(const char* name, ExprFunction fn) {
  if (exprFunctionCount >= EXPR_MAX_FUNCTIONS) return;
  ExprFunctionTable[exprFunctionCount].name = name;
  ExprFunctionTable[exprFunctionCount].fn = fn;
  ++exprFunctionCount;
}

char* PrepareExpressionText(const char* text) {
  const size_t len = std::strlen(text);
  char* out = static_cast<char*>(farmalloc(len + 1));
  if (!out) {
    ReportExprSyntaxError(kOutOfMemory, text);
    return nullptr;
  }
  static const char kForbidden[] = "#$'`,;@[]{";
  size_t n = 0;
  int depth = 0;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') continue;
    if (c < 0x21 || c > 0x7C || std::strchr(kForbidden, c)) {
      farfree(out);
      ReportExprSyntaxError("Illegal character", p);
      return nullptr;
    }
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  if (depth != 0) {
    farfree(out);
    ReportExprSyntaxError("Parenthesis", text);
    return nullptr;
  }
  if (std::strchr(out, '?')) return RewriteConditionals(out, text);
  return out;
}

void EmptyExprVariableRefs() {
  while (ExprVariableRefs) {
    ExprVariableRef* next = ExprVariableRefs->next;
    farfree(ExprVariableRefs);
    ExprVariableRefs = next;
  }
  refsTail = nullptr;
}

void FreeExprTree(ExprNode* node) {
  if (!node) return;
  FreeExprTree(node->left);
  FreeExprTree(node->right);
  farfree(node);
}

ExprNode* ParseExpression(const char* prepared, const char* const* names, int count) {
  Parser ps{prepared, names, count, 0};
  // At the top level a ")" ends the parse like the end of the text.
  ExprNode* root = Expression(ps);
  if (!root) {
    // The partial trees are gone; so must be the entries that pointed into them.
    EmptyExprVariableRefs();
  }
  return root;
}
