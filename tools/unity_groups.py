#!/usr/bin/env python3
"""Puts the sources of one library into unity batches whose files never share a file-scope name.

A unity batch compiles several .cpp files as one, so two files that each define a helper of the same
name in an anonymous namespace (or a static, a file-scope alias, a macro) cannot share a batch: at
best the batch fails to compile, at worst one file's call silently binds to the other's overload.
This reads every file's internal names and packs the files of each folder, in order, into batches
of at most --size files with no name in common.

Usage: unity_groups.py --size N --out FILE (--list LISTFILE | source...)
FILE receives a CMake list of "<group>|<source>|<renames>" entries; a file that fits no batch is
left out and compiled by itself.

With --rename, a file-scope name that no header spells (a kComponent, a Fixture, a textOf helper:
nearly every file has a few of its own, which left a third of the files compiled by themselves, each
instantiating and compiling the same header templates again) no longer keeps files apart.
<renames> lists the names a file shares with another file of its batch; the batch file renames
them for that file alone (#define name name_in_batch_<n> around its #include). A name that any
header of the --headers folders (the project's) or of the --outside-headers folders (Qt, the
standard library and the other packages) spells is never renamed: a header first read inside the
renamed stretch would otherwise declare it under the other name. The outside headers' names are
read once and kept in --outside-cache.
"""
import argparse
import os
import re

KEYWORDS = {
    'const', 'constexpr', 'static', 'inline', 'auto', 'return', 'if', 'for', 'while', 'switch',
    'struct', 'class', 'enum', 'union', 'using', 'typedef', 'template', 'typename', 'operator',
    'namespace', 'extern', 'volatile', 'unsigned', 'signed', 'int', 'long', 'short', 'char', 'bool',
    'double', 'float', 'void', 'noexcept', 'override', 'final', 'thread_local', 'mutable', 'decltype',
    'sizeof', 'alignas', 'consteval', 'constinit', 'explicit', 'default', 'delete', 'new', 'true',
    'false', 'nullptr', 'this', 'co_await', 'co_return', 'co_yield', 'public', 'private', 'protected',
}

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<pp>^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>[{}();=\[\]<>,:])
''', re.S | re.M | re.X)

MOC_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"[^"]*\.moc"', re.M)


MACRO_NAME = re.compile(r'[A-Z][A-Z0-9_]+$')
ATTRIBUTE = re.compile(r'\[\[[^\]]*\]\]')


def angle_depth(tokens):
    """How many template argument lists are open at the end of a statement's tokens (the symbol
    of an operator, operator< and the like, opens none)."""
    depth = 0
    after_operator = False
    for t in tokens:
        if t == 'operator':
            after_operator = True
            continue
        if after_operator and t in ('<', '>', '=', '[', ']', '(', ')'):
            continue
        after_operator = False
        if t == '<':
            depth += 1
        elif t == '>':
            depth = max(0, depth - 1)
    return depth


def internal_names(text, every_definition=False):
    """The names a file declares that another file of its batch must not: its internal names, or
    with every_definition also its unqualified namespace-scope definitions (two tests that each
    define a class of the same name would break one executable even without batches)."""
    names = set()
    macro_call = None   # [depth, text] while reading a macro call at namespace level
    stack = []          # one entry per open brace: 'ns', 'anon' or 'other'
    statement = []      # tokens of the statement being read at namespace level
    pending_ns = None   # after 'namespace': 'anon' or 'ns' until its brace opens

    # Open braces other than a namespace's, counted as they open and close: whether the scan is at
    # namespace level is asked at every token.
    others = [0]

    def push(kind):
        stack.append(kind)
        if kind == 'other':
            others[0] += 1

    def pop():
        if stack and stack.pop() == 'other':
            others[0] -= 1

    def at_namespace_level():
        return others[0] == 0

    # Two declarations of one metatype clash however the type is spelled: through an alias of the
    # file's own (using Lines = std::vector<X>;, which a batch may even rename) or with more or
    # fewer of the project's namespaces.
    aliases = {m.group(1): m.group(2) for m in re.finditer(r'^\s*using\s+(\w+)\s*=\s*([^;]+);', text, re.M)}

    def metatype_of(call):
        m = re.fullmatch(r'Q_DECLARE_METATYPE\((.*)\)', call, re.S)
        if not m:
            return None
        spelled = m.group(1).strip()
        spelled = aliases.get(spelled, spelled)
        spelled = re.sub(r'\s+', '', spelled)
        return 'Q_DECLARE_METATYPE:' + re.sub(r'(?<![\w:])(::)?velmora::(test::)?', '', spelled)

    def internal():
        # A const or constexpr variable at namespace scope has internal linkage too.
        return ('anon' in stack or (statement and statement[0] == 'static')
                or (statement and statement[0] in ('const', 'constexpr') and '(' not in statement))

    def name_of(tokens):
        # A class, struct, union or enum is named right after its keyword (what follows a colon is
        # its base or underlying type).
        depth = 0
        for i, t in enumerate(tokens):
            if t == '<':
                depth += 1
            elif t == '>':
                depth = max(0, depth - 1)
            elif depth == 0 and t in ('class', 'struct', 'union', 'enum'):
                for u in tokens[i + 1:]:
                    if u in ('class', 'struct', 'final', 'alignas') or u.startswith('['):
                        continue
                    if re.match(r'[A-Za-z_]\w*$', u) and u not in KEYWORDS:
                        return u
                    break
                break
        # Otherwise the declared name is the last identifier before the first of ( = { [ ;
        last = None
        depth = 0
        for t in tokens:
            if t == '<':
                depth += 1
            elif t == '>':
                depth = max(0, depth - 1)
            elif depth == 0 and t in ('(', '=', '{', '[', ';'):
                break
            elif t not in KEYWORDS and re.match(r'[A-Za-z_]\w*$', t):
                last = t
        return last

    # An attribute ([[maybe_unused]] const bool g_installed = ...) says nothing about the name.
    text = ATTRIBUTE.sub(' ', text)
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ('comment', 'string', 'raw'):
            continue
        tok = m.group()
        if kind == 'pp':
            d = re.match(r'\s*#\s*define\s+(\w+)', tok)
            if d:
                names.add('#' + d.group(1))
            continue
        if macro_call is not None:
            # A macro call such as Q_DECLARE_METATYPE(X) ends at its closing parenthesis, with or
            # without a semicolon; two files making the same declaration cannot share a batch.
            macro_call[1] += tok
            if tok == '(':
                macro_call[0] += 1
            elif tok == ')':
                macro_call[0] -= 1
                if macro_call[0] == 0:
                    names.add(macro_call[1])
                    metatype = metatype_of(macro_call[1])
                    if metatype:
                        names.add(metatype)
                    macro_call = None
                    statement = []
            continue
        if not at_namespace_level():
            if tok == '{':
                push('other')
            elif tok == '}':
                pop()
            continue
        if tok == 'namespace' and not statement:
            pending_ns = 'anon'
            statement.append(tok)
            continue
        if pending_ns is not None:
            if tok == '{':
                push(pending_ns)
                pending_ns = None
                statement = []
            elif tok == '=' or tok == ';':
                pending_ns = None       # a namespace alias
                statement = []
            elif kind == 'ident' or tok == ':':
                pending_ns = 'ns'
            continue
        if statement and statement[0] == '…decl':
            # The initialiser of a variable: a comma outside brackets starts the next declarator
            # (constexpr qreal kPadH = 10, kPadV = 3;).
            _, record, depth, expect = statement
            if tok in ('(', '{', '['):
                depth += 1
            elif tok in (')', '}', ']'):
                depth -= 1
            elif depth == 0 and tok == ';':
                statement = []
                continue
            elif depth == 0 and tok == ',':
                expect = True
            elif expect and kind == 'ident':
                if record:
                    names.add(tok)
                expect = False
            statement = ['…decl', record, depth, expect]
            continue
        if tok == '}':
            pop()
            statement = []
            continue
        if statement and statement[0] == '…':
            # The name of this statement is known; what follows (parameters, an initialiser) is not
            # a declaration at file scope.
            if tok == '{':
                push('other')
            if tok in ('{', ';'):
                statement = []
            continue
        statement.append(tok)
        if (tok == '(' and len(statement) == 2 and MACRO_NAME.match(statement[0])
                and statement[0] not in ('Q_GLOBAL_STATIC', 'Q_GLOBAL_STATIC_WITH_ARGS', 'Q_LOGGING_CATEGORY')):
            macro_call = [1, statement[0] + '(']
            continue
        if tok in ('=', '(', '[') and angle_depth(statement[:-1]) > 0:
            # Inside template arguments (std::function<Sheet()> &factory()) the declaration goes on.
            continue
        if tok in ('{', ';', '=', '(', '['):
            first = statement[0]
            name = name_of(statement)
            alias = (first == 'using' and '=' in statement) or first == 'typedef'
            macro_decl = first in ('Q_GLOBAL_STATIC', 'Q_GLOBAL_STATIC_WITH_ARGS', 'Q_LOGGING_CATEGORY')
            if macro_decl:
                statement = ['…', first]
                continue
            qualified = name is not None and name in statement and statement.index(name) > 0 \
                and statement[statement.index(name) - 1] == ':'
            if name and (internal() or alias or (every_definition and not qualified and first != 'using')) \
                    and not (first == 'using' and 'namespace' in statement):
                names.add(name)
            if tok == '{':
                push('other')
                statement = []
            elif tok == ';':
                statement = []
            elif tok == '=' and first not in ('using', 'typedef', 'template'):
                record = bool(name) and (internal() or every_definition)
                statement = ['…decl', record, 0, False]
            else:
                statement = ['…']
    return names


IDENT = re.compile(r'[A-Za-z_]\w*')


def header_identifiers(folders, suffixes=('.h',)):
    idents = set()
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in files:
                if suffixes and not name.endswith(suffixes):
                    continue
                try:
                    with open(os.path.join(dirpath, name), encoding='utf-8', errors='replace') as f:
                        idents.update(IDENT.findall(f.read()))
                except OSError:
                    pass
    return idents


def outside_identifiers(folders, cache):
    key = '\0'.join(folders)
    if cache and os.path.exists(cache):
        with open(cache, encoding='utf-8') as f:
            first, _, rest = f.read().partition('\n')
        if first == key:
            return set(rest.split())
    # Outside headers often have no suffix (<QString>, <vector>); a folder listed with a trailing
    # "/." is read without descending into its subfolders (/usr/include holds every package).
    idents = set()
    for folder in folders:
        if folder.endswith('/.'):
            base = folder[:-2]
            for name in os.listdir(base):
                path = os.path.join(base, name)
                if os.path.isfile(path):
                    with open(path, encoding='utf-8', errors='replace') as f:
                        idents.update(IDENT.findall(f.read()))
        else:
            idents |= header_identifiers([folder], suffixes=())
    if cache:
        with open(cache, 'w', encoding='utf-8') as f:
            f.write(key + '\n' + '\n'.join(sorted(idents)))
    return idents


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


class IncludeGraph:
    """What the project headers a file reads, directly or through other headers, spell (every
    identifier) and declare (the names they define or declare at namespace scope, and their macros).
    A header is looked for beside the including file, then in each of the roots (the include
    folders); one that is not found (generated, or outside the project) adds nothing."""

    def __init__(self, roots):
        self.roots = roots
        self.memo = {}

    def _resolve(self, name, base):
        for folder in [base] + self.roots:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def _header(self, path):
        if path in self.memo:
            return self.memo[path]
        self.memo[path] = (set(), set())     # an include cycle ends here
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        spelled, declared = self.visible(path, text)
        spelled |= set(IDENT.findall(text))
        declared |= {n.lstrip('#') for n in internal_names(text, every_definition=True)}
        self.memo[path] = (spelled, declared)
        return spelled, declared

    def visible(self, path, text):
        """What the headers that the text of the file at path includes spell and declare."""
        spelled, declared = set(), set()
        for name in INCLUDE.findall(text):
            inc = None if name.endswith('.moc') else self._resolve(name, os.path.dirname(path))
            if inc:
                s, d = self._header(inc)
                spelled |= s
                declared |= d
        return spelled, declared


def fits(g, names, idents, metatypes, visible):
    """Whether a file (or a batch of them) with these names may join batch g."""
    return not (g[1] & names) and not (g[4] & (idents - metatypes)) and not (metatypes & (g[3] - g[4])) \
        and not (names & g[5]) and not (g[1] & visible)


def group_of(attrs, files):
    """A batch of the given files, from each file's (folder, names, identifiers, metatypes, names
    its headers declare)."""
    g = (attrs[files[0]][0], set(), [], set(), set(), set())
    for f in files:
        _, names, idents, metatypes, visible = attrs[f]
        join(g, names, [f], idents, metatypes, visible)
    return g


def join(g, names, files, idents, metatypes, visible):
    g[1].update(names)
    g[2].extend(files)
    g[3].update(idents)
    g[4].update(metatypes)
    g[5].update(visible)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--size', type=int, default=8)
    ap.add_argument('--out', required=True)
    ap.add_argument('--list', help='a file naming one source a line')
    ap.add_argument('--across-folders', action='store_true',
                    help='batch files of different folders together')
    ap.add_argument('--with-moc', action='store_true',
                    help='files that include their own moc output may join a batch')
    ap.add_argument('--rename', action='store_true',
                    help='names no header spells are renamed per file instead of kept apart')
    ap.add_argument('--headers', action='append', default=[],
                    help="a folder of the project's headers, whose names are never renamed")
    ap.add_argument('--outside-headers', action='append', default=[],
                    help='a folder of outside headers, whose names are never renamed')
    ap.add_argument('--outside-cache', help='where the outside headers\' names are kept')
    ap.add_argument('sources', nargs='*')
    args = ap.parse_args()
    if args.list:
        with open(args.list, encoding='utf-8') as f:
            args.sources += [line.strip() for line in f if line.strip()]
    # A group: folder, fixed names, [files], identifiers, metatype names, names its headers spell.
    groups = []
    pairs = []
    outside = outside_identifiers(args.outside_headers, args.outside_cache) if args.rename else set()
    includes = IncludeGraph(args.headers)
    internal_of = {}
    attrs = {}
    renamable_of = {}
    visible_of = {}
    for src in sorted(args.sources):
        if not src.endswith('.cpp'):
            continue
        try:
            with open(src, encoding='utf-8', errors='replace') as f:
                text = f.read()
            # A file that includes its own moc output is compiled by itself: the moc step only
            # runs for sources that are compiled.
            if MOC_INCLUDE.search(text) and not args.with_moc:
                continue
            names = internal_names(text, every_definition=args.with_moc)
            visible = set()
            if args.rename:
                # A name of the file's own that no header it reads spells (nor any outside header)
                # is renamed in the batch when another file there has or declares it too: only the
                # headers this file reads can be first read inside its renamed stretch, so none can
                # declare the name under the other spelling. Any other name of its own is kept as
                # it is, and no file whose headers declare one of the kept names shares its batch
                # (an anonymous ReturnKind beside a header's ReturnKind is ambiguous). Macros and
                # macro calls (their entries hold "#" or "(") are never renamed.
                spelled, visible = includes.visible(src, text)
                internal_of[src] = names
                visible_of[src] = visible
                renamable = {n for n in names if IDENT.fullmatch(n) and n not in outside and n not in spelled}
                renamable_of[src] = renamable
                names = names - renamable
            # A metatype declared after another file of the batch used the type is refused: a file
            # declaring one shares no batch with a file naming its type.
            metatypes = set()
            for m in re.finditer(r'^\s*Q_DECLARE_METATYPE\(([^)]*)\)', text, re.M):
                last = re.findall(r'[A-Za-z_]\w*', m.group(1))
                if last:
                    metatypes.add(last[-1])
            idents = set(re.findall(r'[A-Za-z_]\w*', text)) if args.with_moc else set()
        except OSError:
            # A generated source (the table code) is not there before the first build; its
            # generator gives every name a table's own prefix.
            names = set()
            metatypes = set()
            idents = set()
            visible = set()
        folder = '' if args.across_folders else os.path.dirname(src)
        attrs[src] = (folder, names, idents, metatypes, visible)
        for g in groups:
            if g[0] == folder and len(g[2]) < args.size and fits(g, names, idents, metatypes, visible):
                join(g, names, [src], idents, metatypes, visible)
                break
        else:
            groups.append(group_of(attrs, [src]))
    # Packed in order, a file that clashed with the one batch still open when it came starts a batch
    # of its own, and the files after it fill the earlier batches first: it is then compiled by
    # itself, reading every header again, though most batches would take it. Such a file joins the
    # smallest batch it fits, even one already full (a file more does not matter there); failing
    # that, it takes the place of the one file of a batch it clashes with, which moves to another.
    for alone in [g for g in groups if len(g[2]) == 1]:
        if len(alone[2]) != 1:
            continue  # another file has joined it
        src = alone[2][0]
        _, names, idents, metatypes, visible = attrs[src]
        others = [g for g in groups if g is not alone and g[0] == alone[0]]
        fitting = [g for g in others if fits(g, names, idents, metatypes, visible)]
        if fitting:
            join(min(fitting, key=lambda g: len(g[2])), names, [src], idents, metatypes, visible)
            groups.remove(alone)
            continue
        for g in sorted((g for g in others if len(g[2]) > 1), key=lambda g: len(g[2])):
            clashing = [f for f in g[2] if not fits(group_of(attrs, [f]), names, idents, metatypes, visible)]
            if len(clashing) != 1:
                continue
            rest = group_of(attrs, [f for f in g[2] if f != clashing[0]])
            if not fits(rest, names, idents, metatypes, visible):
                continue
            _, n, i, m, v = attrs[clashing[0]]
            homes = [h for h in others if h is not g and fits(h, n, i, m, v)]
            if not homes:
                continue
            join(min(homes, key=lambda h: len(h[2])), n, [clashing[0]], i, m, v)
            join(rest, names, [src], idents, metatypes, visible)
            groups[groups.index(g)] = rest
            groups.remove(alone)
            break
    for i, g in enumerate(groups):
        if len(g[2]) < 2:
            continue
        for src in g[2]:
            others = set()
            for other in g[2]:
                if other != src:
                    others |= internal_of.get(other, set()) | visible_of.get(other, set())
            shared = sorted(renamable_of.get(src, set()) & others)
            pairs.append(f'{i}|{src}|{",".join(shared)}')
    text = ';'.join(pairs)
    old = None
    if os.path.exists(args.out):
        with open(args.out, encoding='utf-8') as f:
            old = f.read()
    if old != text:
        with open(args.out, 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
