#!/usr/bin/env python3
"""Puts the sources of one library into unity batches whose files never share a file-scope name.

A unity batch compiles several .cpp files as one, so two files that each define a helper of the same
name in an anonymous namespace (or a static, a file-scope alias, a macro) cannot share a batch: at
best the batch fails to compile, at worst one file's call silently binds to the other's overload.
This reads every file's internal names and packs the files of each folder, in order, into batches
of at most --size files with no name in common.

Usage: unity_groups.py --size N --out FILE (--list LISTFILE | source...)
FILE receives a CMake list of "<group>|<source>" pairs; a file that fits no batch is left out and
compiled by itself.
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


def internal_names(text):
    names = set()
    stack = []          # one entry per open brace: 'ns', 'anon' or 'other'
    statement = []      # tokens of the statement being read at namespace level
    pending_ns = None   # after 'namespace': 'anon' or 'ns' until its brace opens

    def at_namespace_level():
        return all(kind in ('ns', 'anon') for kind in stack)

    def internal():
        return 'anon' in stack or (statement and statement[0] == 'static')

    def name_of(tokens):
        # The declared name is the last identifier before the first of ( = { [ ;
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
        if not at_namespace_level():
            if tok == '{':
                stack.append('other')
            elif tok == '}':
                stack.pop()
            continue
        if tok == 'namespace' and not statement:
            pending_ns = 'anon'
            statement.append(tok)
            continue
        if pending_ns is not None:
            if tok == '{':
                stack.append(pending_ns)
                pending_ns = None
                statement = []
            elif tok == '=' or tok == ';':
                pending_ns = None       # a namespace alias
                statement = []
            elif kind == 'ident' or tok == ':':
                pending_ns = 'ns'
            continue
        if tok == '}':
            if stack:
                stack.pop()
            statement = []
            continue
        if statement and statement[0] == '…':
            # The name of this statement is known; what follows (parameters, an initialiser) is not
            # a declaration at file scope.
            if tok == '{':
                stack.append('other')
            if tok in ('{', ';'):
                statement = []
            continue
        statement.append(tok)
        if tok in ('{', ';', '=', '(', '['):
            first = statement[0]
            name = name_of(statement)
            alias = (first == 'using' and '=' in statement) or first == 'typedef'
            macro_decl = first in ('Q_GLOBAL_STATIC', 'Q_GLOBAL_STATIC_WITH_ARGS', 'Q_LOGGING_CATEGORY')
            if macro_decl:
                statement = ['…', first]
                continue
            if name and (internal() or alias) and not (first == 'using' and 'namespace' in statement):
                names.add(name)
            if tok == '{':
                stack.append('other')
                statement = []
            elif tok == ';':
                statement = []
            else:
                statement = ['…']
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--size', type=int, default=8)
    ap.add_argument('--out', required=True)
    ap.add_argument('--list', help='a file naming one source a line')
    ap.add_argument('sources', nargs='*')
    args = ap.parse_args()
    if args.list:
        with open(args.list, encoding='utf-8') as f:
            args.sources += [line.strip() for line in f if line.strip()]
    groups = []   # (folder, set of names, [files])
    pairs = []
    for src in sorted(args.sources):
        if not src.endswith('.cpp'):
            continue
        try:
            with open(src, encoding='utf-8', errors='replace') as f:
                text = f.read()
            # A file that includes its own moc output is compiled by itself: the moc step only
            # runs for sources that are compiled.
            if MOC_INCLUDE.search(text):
                continue
            names = internal_names(text)
        except OSError:
            # A generated source (the table code) is not there before the first build; its
            # generator gives every name a table's own prefix.
            names = set()
        folder = os.path.dirname(src)
        placed = False
        for g in groups:
            if g[0] == folder and len(g[2]) < args.size and not (g[1] & names):
                g[1].update(names)
                g[2].append(src)
                placed = True
                break
        if not placed:
            groups.append((folder, set(names), [src]))
    for i, g in enumerate(groups):
        if len(g[2]) < 2:
            continue
        for src in g[2]:
            pairs.append(f'{i}|{src}')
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
