#!/usr/bin/env python3
"""Flags string concatenations that outlive their operands.

The tree builds with QT_USE_QSTRINGBUILDER, so `a + b` on Qt strings is a lazy QStringBuilder that
holds references to its operands. Where the type of such an expression is deduced, the builder
itself is kept instead of a QString, and a temporary operand (QStringLiteral("x"), a by-value
parameter, a local) is gone before the text is read. Debug builds usually get away with it;
optimised builds crash. This check finds the deduced places:

  - a lambda without a trailing return type that returns such a sum,
  - a function declared `auto name(...)` without a trailing return type that does,
  - an `auto` variable (also `const auto &`, `auto &&`) initialised from one,
  - std::make_pair / make_tuple / make_optional or qMakePair given one as an argument.

A sum counts when at least one operand is plainly a Qt string: QStringLiteral, QString(...),
QString::number(...), tr(...), QLatin1String/QLatin1Char/QChar, a name the same file (or its
header) declares as QString or QByteArray, or one of those followed by a string method such as
.arg(...). Arithmetic on numbers is never flagged. The fix is to say the type: `-> QString` on the
lambda or function, `QString` for the variable (QByteArray for bytes).

Usage: check_string_builder.py PATH...   (folders are searched for *.cpp and *.h)
Exit status 1 when something is found; each finding is printed as file:line: message.
Standard library only.
"""

import os
import re
import sys

STRING_TYPES = {"QString", "QByteArray", "QStringView", "QLatin1String", "QLatin1StringView",
                "QAnyStringView", "QUtf8StringView", "QByteArrayView"}
# Names that, called or constructed, give a Qt string.
STRING_MAKERS = STRING_TYPES | {"QStringLiteral", "QByteArrayLiteral", "QLatin1Char", "QChar",
                                "tr", "qtTrId", "translate", "QT_TR_NOOP"}
# Methods that give a Qt string when called on one.
STRING_METHODS = {"arg", "left", "right", "mid", "sliced", "chopped", "first", "last", "trimmed",
                  "simplified", "toUpper", "toLower", "toCaseFolded", "repeated", "leftJustified",
                  "rightJustified", "section", "toHtmlEscaped", "toUtf8", "toLatin1", "toLocal8Bit",
                  "toHex", "toBase64", "toPercentEncoding", "normalized"}
# Methods whose result is a Qt string whatever they are called on.
STRING_RESULT_METHODS = {"toString", "toUtf8", "toLatin1", "toHex", "toBase64", "fileName",
                         "toLocalFile", "readAll"}
NOT_SUBSCRIPT_KEYWORDS = {"return", "co_return", "co_yield", "co_await", "throw", "else", "do",
                          "case", "new", "delete"}
DEDUCING_CALLS = {"make_pair", "make_tuple", "make_optional", "qMakePair"}

TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<rawstr>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>->\*?|::|\+\+|--|&&|\|\||<<=?|>>=?|[-+*/%&|^!=<>]=|\.\.\.|[^\s])
""", re.VERBOSE | re.DOTALL)

OPEN = {"(": ")", "[": "]", "{": "}"}
CLOSE = {v: k for k, v in OPEN.items()}


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def strip_preprocessor(text):
    """Blanks preprocessor lines (keeping line numbers) so macros do not confuse the scan."""
    out, continued = [], False
    for line in text.split("\n"):
        if continued or line.lstrip().startswith("#"):
            continued = line.endswith("\\")
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


def tokenize(text):
    tokens, line = [], 1
    for m in TOKEN_RE.finditer(strip_preprocessor(text)):
        kind = m.lastgroup if m.lastgroup != "delim" else "rawstr"
        value = m.group(0)
        if kind not in ("ws", "comment"):
            if kind == "rawstr":
                kind = "str"
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
    return tokens


def match_brackets(tokens):
    """Index of the partner of every bracket token (unbalanced ones are left out)."""
    partner, stack = {}, []
    for i, t in enumerate(tokens):
        if t.kind != "punct":
            continue
        if t.text in OPEN:
            stack.append(i)
        elif t.text in CLOSE:
            while stack and tokens[stack[-1]].text != CLOSE[t.text]:
                stack.pop()
            if stack:
                j = stack.pop()
                partner[i], partner[j] = j, i
    return partner


def declared_string_names(tokens):
    """Names declared in the file with a Qt string type (not pointers)."""
    names = set()
    for i, t in enumerate(tokens):
        if t.kind != "ident" or t.text not in STRING_TYPES:
            continue
        if i > 0 and tokens[i - 1].text in ("::", "<"):
            continue
        j = i + 1
        while j < len(tokens) and tokens[j].text in ("const", "&", "&&"):
            j += 1
        if j + 1 < len(tokens) and tokens[j].kind == "ident" and \
                tokens[j + 1].text in ("=", ";", ",", ")", "{", "[", "("):
            names.add(tokens[j].text)
            # Further names of one declaration: QString a, b;
            j += 1
            while j + 2 < len(tokens) and tokens[j].text == "," and tokens[j + 1].kind == "ident" \
                    and tokens[j + 2].text in (",", ";"):
                names.add(tokens[j + 1].text)
                j += 2
    return names


class Checker:
    def __init__(self, tokens, string_names):
        self.t = tokens
        self.partner = match_brackets(tokens)
        self.names = string_names

    # --- expressions -------------------------------------------------------------------------

    def is_operand_end(self, i):
        t = self.t[i]
        return t.kind in ("ident", "num", "str", "chr") and t.text not in NOT_SUBSCRIPT_KEYWORDS \
            or t.text in (")", "]")

    def top_level(self, lo, hi):
        """Tokens of [lo, hi) with opaque groups collapsed; bare parentheses are looked into."""
        out, i = [], lo
        while i < hi:
            t = self.t[i]
            if t.text in OPEN and i in self.partner and self.partner[i] < hi:
                j = self.partner[i]
                bare = t.text == "(" and (i == lo or not self.is_operand_end(i - 1)
                                          and self.t[i - 1].text != ">")
                after = self.t[j + 1].text if j + 1 < hi else None
                if bare and after not in (".", "->", "(", "["):
                    out.extend(self.top_level(i + 1, j))
                else:
                    out.append(("group", i, j))
                i = j + 1
            else:
                out.append(("tok", i, i))
                i += 1
        return out

    def split_operands(self, items, ops):
        """Splits at binary operators in ops; returns the operands or None when there is none."""
        operands, current, found = [], [], False
        for k, item in enumerate(items):
            tok = self.t[item[1]] if item[0] == "tok" else None
            if tok is not None and tok.kind == "punct" and tok.text in ops and current and \
                    self.item_ends_operand(current[-1]):
                operands.append(current)
                current, found = [], True
            else:
                current.append(item)
        operands.append(current)
        return operands if found else None

    def item_ends_operand(self, item):
        if item[0] == "group":
            return True
        return self.is_operand_end(item[1])

    def is_qt_string(self, operand):
        """True when the operand plainly has a Qt string type."""
        if not operand:
            return False
        texts = [self.t[it[1]].text if it[0] == "tok" else self.t[it[1]].text + ".." for it in operand]
        k = 0
        while k < len(texts) and texts[k] in ("*", "this", "->"):
            k += 1
        head = None
        if k < len(texts):
            first = operand[k]
            tok = self.t[first[1]]
            if first[0] == "tok" and tok.kind == "ident":
                # Qualified names: QString::number(...), QCoreApplication::translate(...).
                m = k
                while m + 2 < len(operand) and texts[m + 1] == "::" and operand[m + 2][0] == "tok":
                    m += 2
                name = self.t[operand[m][1]].text
                qualifier = self.t[operand[k][1]].text
                rest = operand[m + 1:]
                if qualifier in STRING_TYPES and m > k:
                    head = rest[1:] if rest and rest[0][0] == "group" else None
                elif name in STRING_MAKERS and rest and rest[0][0] == "group":
                    head = rest[1:]
                elif name in self.names and m == k:
                    head = rest
        if head is None:
            # Anything ending in a call of a method that always gives a string.
            if len(operand) >= 3 and operand[-1][0] == "group" and \
                    self.t[operand[-1][1]].text == "(" and texts[-3] in (".", "->") and \
                    texts[-2] in STRING_RESULT_METHODS:
                return True
            return False
        # What follows the string must be calls of string methods only.
        n = 0
        while n < len(head):
            if n + 2 < len(head) and self.t[head[n][1]].text == "." and \
                    self.t[head[n + 1][1]].text in STRING_METHODS and head[n + 2][0] == "group":
                n += 3
            else:
                return False
        return True

    def is_builder(self, lo, hi):
        """True when tokens [lo, hi) form a string sum whose type stays a builder."""
        items = self.top_level(lo, hi)
        if not items:
            return False
        branches = self.split_ternary(items)
        if branches is not None:
            return all(self.items_are_builder(b) for b in branches)
        return self.items_are_builder(items)

    def split_ternary(self, items):
        depth_q = [k for k, it in enumerate(items) if it[0] == "tok" and self.t[it[1]].text == "?"]
        if not depth_q:
            return None
        q = depth_q[0]
        colon = next((k for k in range(len(items) - 1, q, -1)
                      if items[k][0] == "tok" and self.t[items[k][1]].text == ":"), None)
        if colon is None:
            return None
        return [items[q + 1:colon], items[colon + 1:]]

    def items_are_builder(self, items):
        if any(it[0] == "tok" and self.t[it[1]].text in ("=", "+=", ",", "&&", "||", "==", "!=",
                                                          "<", ">", "<=", ">=")
               for it in items):
            return False
        operands = self.split_operands(items, ("+", "%"))
        if operands is None:
            return False
        return any(self.is_qt_string(op) for op in operands)

    # --- places where the type is deduced ----------------------------------------------------

    def lambdas(self):
        """(introducer index, body open, body close, has trailing return type) per lambda."""
        found = []
        for i, t in enumerate(self.t):
            if t.text != "[" or i not in self.partner:
                continue
            if i > 0 and (self.is_operand_end(i - 1) or self.t[i - 1].text in ("[", "operator")):
                continue
            if i + 1 < len(self.t) and self.t[i + 1].text == "[":
                continue
            j = self.partner[i] + 1
            if j < len(self.t) and self.t[j].text == "<":
                depth = 0
                while j < len(self.t):
                    depth += {"<": 1, ">": -1, ">>": -2}.get(self.t[j].text, 0)
                    j += 1
                    if depth <= 0:
                        break
            if j < len(self.t) and self.t[j].text == "(" and j in self.partner:
                j = self.partner[j] + 1
            trailing = False
            while j < len(self.t) and self.t[j].text != "{":
                text = self.t[j].text
                if text == "->":
                    trailing = True
                elif text in ("(", "[") and j in self.partner:
                    j = self.partner[j]
                elif text not in ("mutable", "constexpr", "consteval", "noexcept", "static") \
                        and not trailing:
                    break
                elif text in (";", ")", "}", ",") and trailing:
                    break
                j += 1
            if j < len(self.t) and self.t[j].text == "{" and j in self.partner:
                found.append((i, j, self.partner[j], trailing))
        return found

    def auto_functions(self):
        found = []
        for i, t in enumerate(self.t):
            if t.text != "auto" or i + 2 >= len(self.t):
                continue
            j = i + 1
            while j < len(self.t) and (self.t[j].text == "::" or self.t[j].kind == "ident"
                                       and self.t[j].text not in ("const", "noexcept")):
                j += 1
            if j == i + 1 or j >= len(self.t) or self.t[j].text != "(" or j not in self.partner:
                continue
            k, trailing = self.partner[j] + 1, False
            while k < len(self.t) and self.t[k].text in ("const", "noexcept", "override", "final", "->"):
                trailing = trailing or self.t[k].text == "->"
                k += 1
            if not trailing and k < len(self.t) and self.t[k].text == "{" and k in self.partner:
                found.append((i, k, self.partner[k], False))
        return found

    def returns_in(self, body_open, body_close, nested):
        """Indices of `return` tokens of this body, not of lambdas nested in it."""
        result = []
        i = body_open + 1
        while i < body_close:
            inner = nested.get(i)
            if inner is not None:
                i = inner + 1
                continue
            if self.t[i].text == "return":
                result.append(i)
            i += 1
        return result

    def statement_end(self, i, stops=(";",)):
        while i < len(self.t):
            text = self.t[i].text
            if text in OPEN and i in self.partner:
                i = self.partner[i] + 1
                continue
            if text in stops or text in CLOSE:
                return i
            i += 1
        return i

    def findings(self):
        out = []
        lambdas = self.lambdas()
        functions = self.auto_functions()
        starts = {intro: close for intro, _, close, _ in lambdas}
        for intro, body_open, body_close, trailing in lambdas + functions:
            if trailing:
                continue
            nested = {k: v for k, v in starts.items() if body_open < k < body_close}
            for r in self.returns_in(body_open, body_close, nested):
                end = self.statement_end(r + 1)
                if self.is_builder(r + 1, end):
                    what = "lambda" if self.t[intro].text == "[" else "function"
                    out.append((self.t[r].line, f"{what} with a deduced return type returns a string "
                                                f"builder; give it '-> QString' (or '-> QByteArray')"))
        for i, t in enumerate(self.t):
            if t.text == "auto":
                j = i + 1
                while j < len(self.t) and self.t[j].text in ("const", "&", "&&"):
                    j += 1
                if j + 1 < len(self.t) and self.t[j].kind == "ident" and self.t[j + 1].text in ("=", "{"):
                    if self.t[j + 1].text == "=":
                        lo, hi = j + 2, self.statement_end(j + 2, (";", ","))
                    elif j + 1 in self.partner:
                        lo, hi = j + 2, self.partner[j + 1]
                    else:
                        continue
                    if self.is_builder(lo, hi):
                        out.append((t.line, f"'auto {self.t[j].text}' holds a string builder; "
                                            f"declare it QString (or QByteArray)"))
            elif t.text in DEDUCING_CALLS and i + 1 < len(self.t) and self.t[i + 1].text == "(" \
                    and i + 1 in self.partner:
                close, lo = self.partner[i + 1], i + 2
                while lo < close:
                    hi = self.statement_end(lo, (",",))
                    hi = min(hi, close)
                    if self.is_builder(lo, hi):
                        out.append((t.line, f"{t.text} deduces a string builder; convert the argument "
                                            f"to QString (or QByteArray)"))
                    lo = hi + 1
        return sorted(set(out))


def companion_header(path):
    stem, ext = os.path.splitext(path)
    if ext == ".cpp" and os.path.exists(stem + ".h"):
        return stem + ".h"
    return None


def check_tokens(tokens, header_tokens=()):
    """Findings (line, message) of one source's tokens; header_tokens are its companion header's."""
    names = declared_string_names(tokens) | declared_string_names(header_tokens)
    return Checker(tokens, names).findings()


def check_text(text, header_text=""):
    """Findings (line, message) of one source text; header_text is its companion header."""
    return check_tokens(tokenize(text), tokenize(header_text))


def read_tokens(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return tokenize(f.read())


# A companion header's tokens, read for its source file and kept until the header itself is
# checked: the files of a folder come in name order, so a header follows its source at once, and
# tokenizing is most of the check's time.
_kept_header = {}


def check_file(path):
    tokens = _kept_header.pop(path, None) or read_tokens(path)
    header = companion_header(path)
    header_tokens = []
    if header:
        header_tokens = read_tokens(header)
        _kept_header.clear()
        _kept_header[header] = header_tokens
    return check_tokens(tokens, header_tokens)


def sources(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for name in sorted(files):
                    if name.endswith((".cpp", ".h")):
                        yield os.path.join(root, name)
        elif os.path.exists(p):
            yield p


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().split("\n\n")[-2], file=sys.stderr)
        return 2
    count = 0
    for path in sources(argv[1:]):
        for line, message in check_file(path):
            print(f"{path}:{line}: {message}")
            count += 1
    if count:
        print(f"{count} deduced string builder(s) found", file=sys.stderr)
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
