#!/usr/bin/env python3
"""Generates the typed table layer from table descriptions (*.table files).

For each description file NAME.table it writes NAME_table.h and NAME_table.cpp holding, per table,
the row type, the partial-row type with its insert form, and the descriptor. With --database-base
it also writes app_database_base.h and .cpp, the base of the database object with one accessor per table.

The format is documented in src/core/db/tables/README.md. Errors name the file and line.
Standard library only; run by CMake at build time.
"""

import argparse
import os
import re
import sys

TYPES = {
    # description type: (C++ field type, StorageType enumerator)
    "text": ("QString", "Text"),
    "integer": ("qint64", "Integer"),
    "real": ("double", "Real"),
    "bool": ("bool", "Boolean"),
    "datetime": ("QDateTime", "DateTime"),
}
FIELD_INIT = {"qint64": " = 0", "double": " = 0.0", "bool": " = false"}
NOW_SQL = "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)"

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
class compl concept const consteval constexpr constinit const_cast continue co_await co_return
co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float
for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())
# Members the generated types and their bases already have.
RESERVED_FIELDS = {
    "toJson", "toString", "hash", "toColumns", "insert", "rowid", "rest", "tableSchema", "schema",
    "tableName", "columnList", "primaryKey", "createTableStatement", "attachedDatabase", "map",
    "mapRow", "validateIntegrity", "Row", "Companion", "other",
}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
SQL_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
HEADER_KEYS = {"table", "row", "position", "companion", "descriptor", "accessor", "insert-form"}
INSERT_FORMS = {"required", "none"}
SECTIONS = {"columns", "sql-only columns", "sql-only indexes"}


class DescriptionError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


class Column:
    def __init__(self, sql, kind, line):
        self.sql = sql
        self.kind = kind
        self.line = line
        self.field = lower_camel(sql)
        self.member = None
        self.nullable = False
        self.default_sql = None
        self.default_is_expression = False
        self.autoincrement = False

    @property
    def cpp_name(self):
        # The C++ member; the field name stays the JSON key and the name in failures and texts.
        return self.member or self.field

    @property
    def base_type(self):
        return TYPES[self.kind][0]

    @property
    def cpp_type(self):
        return f"std::optional<{self.base_type}>" if self.nullable else self.base_type

    @property
    def required(self):
        return not self.nullable and self.default_sql is None and not self.autoincrement


class Table:
    def __init__(self, sql, line, path):
        self.sql = sql
        self.line = line
        self.path = path
        self.keys = {}
        self.columns = []
        self.sql_only_columns = []
        self.sql_only_indexes = []

    @property
    def plural(self):
        return upper_camel(self.sql)

    @property
    def row(self):
        return self.keys["row"]

    @property
    def companion(self):
        return self.keys.get("companion", self.plural + "Companion")

    @property
    def descriptor(self):
        return self.keys.get("descriptor", self.plural + "Table")

    @property
    def accessor(self):
        return self.keys.get("accessor", lower_camel(self.sql))

    @property
    def position(self):
        return int(self.keys["position"])

    @property
    def has_insert_form(self):
        return self.keys.get("insert-form", "required") != "none"

    @property
    def has_rowid(self):
        return not any(c.autoincrement for c in self.columns)


def lower_camel(snake):
    parts = snake.split("_")
    return parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def upper_camel(snake):
    return "".join(p[:1].upper() + p[1:] for p in snake.split("_"))


def strip_comment(text):
    quoted = False
    for i, ch in enumerate(text):
        if ch == "'":
            quoted = not quoted
        elif ch == "#" and not quoted:
            return text[:i]
    return text


def tokenize(text, path, line):
    tokens = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch.isspace():
            i += 1
        elif ch == "'":
            j = i + 1
            while True:
                if j >= len(text):
                    raise DescriptionError(path, line, "unterminated text literal")
                if text[j] == "'":
                    if j + 1 < len(text) and text[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            tokens.append(text[i:j + 1])
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace():
                j += 1
            tokens.append(text[i:j])
            i = j
    return tokens


def default_literal(column, token, path, line):
    kind = column.kind
    if token == "now":
        if kind != "datetime":
            raise DescriptionError(path, line, f"'now' is a default of datetime columns only")
        return NOW_SQL, True
    if kind == "datetime":
        raise DescriptionError(path, line, "a datetime default is 'now'")
    if kind == "bool":
        value = {"true": "1", "false": "0", "1": "1", "0": "0"}.get(token)
        if value is None:
            raise DescriptionError(path, line, f"boolean default '{token}' is not true or false")
        return value, False
    if kind == "integer":
        if not re.fullmatch(r"-?\d+", token):
            raise DescriptionError(path, line, f"integer default '{token}' is not a whole number")
        return token, False
    if kind == "real":
        if not re.fullmatch(r"-?\d+(\.\d+)?", token):
            raise DescriptionError(path, line, f"real default '{token}' is not a number")
        return token if "." in token else token + ".0", False
    if not (len(token) >= 2 and token[0] == "'" and token[-1] == "'"):
        raise DescriptionError(path, line, f"text default {token} must be quoted: 'like this'")
    return token, False


def parse_column(table, text, path, line):
    tokens = tokenize(text, path, line)
    if len(tokens) < 2:
        raise DescriptionError(path, line, "a column needs a name and a type")
    name, kind = tokens[0], tokens[1]
    if not SQL_NAME.match(name):
        raise DescriptionError(path, line, f"column name '{name}' is not snake case")
    if kind not in TYPES:
        raise DescriptionError(path, line, f"unknown type '{kind}' (text, integer, real, bool, datetime)")
    column = Column(name, kind, line)
    rest = tokens[2:]
    i = 0
    while i < len(rest):
        word = rest[i]
        if word == "nullable":
            column.nullable = True
        elif word == "autoincrement":
            column.autoincrement = True
        elif word in ("default", "field", "member"):
            if i + 1 >= len(rest):
                raise DescriptionError(path, line, f"'{word}' needs a value")
            i += 1
            if word == "default":
                column.default_sql, column.default_is_expression = default_literal(column, rest[i], path, line)
            elif word == "field":
                column.field = rest[i]
            else:
                column.member = rest[i]
        else:
            raise DescriptionError(path, line, f"unknown column option '{word}'")
        i += 1
    return column


class SqlOnlyColumn:
    """A column that only migration SQL adds; the descriptor gets a typed handle for it."""

    # The storage class the definition starts with, and the handle's type for it.
    AFFINITY = {"TEXT": "text", "INTEGER": "integer", "REAL": "real"}
    HANDLE_TYPES = ("text", "integer", "real", "bool")

    def __init__(self, name, definition, kind, line):
        self.sql = name
        self.definition = definition
        self.kind = kind
        self.line = line
        self.field = lower_camel(name)
        self.nullable = "NOT NULL" not in definition.upper()

    @property
    def cpp_name(self):
        return self.field

    @property
    def base_type(self):
        return TYPES[self.kind][0]


def parse_sql_only(text, path, line):
    parts = text.split(None, 1)
    if len(parts) != 2:
        raise DescriptionError(path, line, "expected a name and its SQL definition")
    return parts[0], parts[1].strip()


def parse_sql_only_column(text, path, line):
    name, definition = parse_sql_only(text, path, line)
    if not SQL_NAME.match(name):
        raise DescriptionError(path, line, f"column name '{name}' is not snake case")
    # An optional handle type in lower case before the definition: "bool INTEGER NOT NULL DEFAULT 0".
    words = definition.split(None, 1)
    kind = None
    if words[0] in SqlOnlyColumn.HANDLE_TYPES:
        if len(words) < 2:
            raise DescriptionError(path, line, f"'{words[0]}' must be followed by the SQL definition")
        kind, definition = words[0], words[1].strip()
    affinity = SqlOnlyColumn.AFFINITY.get(definition.split(None, 1)[0].upper())
    if affinity is None:
        raise DescriptionError(path, line, "an SQL-only column's definition starts with TEXT, INTEGER or REAL")
    if kind == "bool" and affinity != "integer":
        raise DescriptionError(path, line, "a bool SQL-only column is stored as INTEGER")
    if kind not in (None, "bool") and kind != affinity:
        raise DescriptionError(path, line, f"'{kind}' does not match the definition's {definition.split()[0]}")
    return SqlOnlyColumn(name, definition, kind or affinity, line)


def parse_file(path):
    tables = []
    table = None
    section = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = strip_comment(raw.rstrip("\n"))
            if not text.strip():
                continue
            indented = text[0].isspace()
            stripped = text.strip()
            if not indented:
                if stripped.endswith(":"):
                    section = stripped[:-1].strip()
                    if section not in SECTIONS:
                        raise DescriptionError(path, number, f"unknown section '{section}:'")
                    if table is None:
                        raise DescriptionError(path, number, "a section before any 'table' line")
                    continue
                section = None
                parts = stripped.split(None, 1)
                key = parts[0]
                value = parts[1].strip() if len(parts) > 1 else ""
                if key not in HEADER_KEYS:
                    raise DescriptionError(path, number, f"unknown key '{key}'")
                if not value:
                    raise DescriptionError(path, number, f"'{key}' needs a value")
                if key == "table":
                    if not SQL_NAME.match(value):
                        raise DescriptionError(path, number, f"table name '{value}' is not snake case")
                    table = Table(value, number, path)
                    tables.append(table)
                    continue
                if table is None:
                    raise DescriptionError(path, number, f"'{key}' before any 'table' line")
                if key in table.keys:
                    raise DescriptionError(path, number, f"'{key}' given twice")
                table.keys[key] = value
                continue
            if section is None:
                raise DescriptionError(path, number, "an indented line outside a section")
            if section == "columns":
                table.columns.append(parse_column(table, stripped, path, number))
            elif section == "sql-only columns":
                table.sql_only_columns.append(parse_sql_only_column(stripped, path, number))
            else:
                table.sql_only_indexes.append(parse_sql_only(stripped, path, number))
    if not tables:
        raise DescriptionError(path, 1, "no 'table' line")
    for t in tables:
        check_table(t)
    return tables


def check_table(t):
    path = t.path
    for key in ("row", "position"):
        if key not in t.keys:
            raise DescriptionError(path, t.line, f"table {t.sql} has no '{key}'")
    if not re.fullmatch(r"-?\d+", t.keys["position"]):
        raise DescriptionError(path, t.line, "position must be a whole number")
    if t.keys.get("insert-form", "required") not in INSERT_FORMS:
        raise DescriptionError(path, t.line, "insert-form is 'required' or 'none'")
    for name in (t.row, t.companion, t.descriptor, t.accessor):
        if not IDENT.match(name) or name in CPP_KEYWORDS:
            raise DescriptionError(path, t.line, f"'{name}' is not a usable C++ name")
    if not t.columns:
        raise DescriptionError(path, t.line, f"table {t.sql} has no columns")
    if len(t.columns) > 64:
        raise DescriptionError(path, t.line, "more than 64 columns")
    if t.columns[0].sql != "id":
        raise DescriptionError(path, t.columns[0].line, "the first column must be the primary key 'id'")
    seen_sql, seen_field, seen_member = set(), set(), set()
    for c in t.columns:
        if c.sql in seen_sql:
            raise DescriptionError(path, c.line, f"column {c.sql} declared twice")
        if c.field in seen_field:
            raise DescriptionError(path, c.line, f"field name {c.field} used twice")
        if c.cpp_name in seen_member:
            raise DescriptionError(path, c.line, f"member name {c.cpp_name} used twice")
        seen_sql.add(c.sql)
        seen_field.add(c.field)
        seen_member.add(c.cpp_name)
        if not IDENT.match(c.field):
            raise DescriptionError(path, c.line, f"field name '{c.field}' is not an identifier")
        if not IDENT.match(c.cpp_name) or c.cpp_name in CPP_KEYWORDS or c.cpp_name in RESERVED_FIELDS:
            raise DescriptionError(path, c.line,
                                   f"field name '{c.cpp_name}' clashes with C++; give the member another name with 'member'")
        if c.autoincrement and (c.sql != "id" or c.kind != "integer" or c.nullable or c.default_sql):
            raise DescriptionError(path, c.line, "only an integer 'id' without default can be autoincrement")
    if t.columns[0].nullable:
        raise DescriptionError(path, t.columns[0].line, "the primary key cannot be nullable")
    for c in t.sql_only_columns:
        if c.sql in seen_sql:
            raise DescriptionError(path, c.line, f"column {c.sql} declared twice")
        if c.cpp_name in seen_member or c.cpp_name in CPP_KEYWORDS or c.cpp_name in RESERVED_FIELDS:
            raise DescriptionError(path, c.line, f"the handle name {c.cpp_name} clashes with another member")
        seen_sql.add(c.sql)
        seen_member.add(c.cpp_name)


# ---- output ----

def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header_name(stem):
    return f"{stem}_table.h"


def emit_header(stem, tables, prefix, source):
    out = []
    w = out.append
    w(f"// Generated from {source} by tools/generate_tables.py. Do not edit: change the description.")
    w("#pragma once")
    w("")
    for inc in ("core/db/expression.h", "core/db/query_row.h", "core/db/row_support.h", "core/db/table_info.h",
                "core/db/table_schema.h"):
        w(f'#include "{inc}"')
    w("")
    w("#include <QDateTime>")
    w("#include <QString>")
    w("")
    w("#include <cstddef>")
    w("#include <functional>")
    w("#include <optional>")
    w("")
    w("namespace velmora {")
    w("")
    w("class Database;")
    for t in tables:
        w(f"struct {t.companion};")
    for t in tables:
        w("")
        w(f"// A row of {t.sql}.")
        w(f"struct {t.row} {{")
        for c in t.columns:
            init = "" if c.nullable else FIELD_INIT.get(c.base_type, "")
            w(f"    {c.cpp_type} {c.cpp_name}{init};")
        w("")
        w("    Json toJson() const;")
        w("    QString toString() const;")
        w(f"    bool operator==(const {t.row} &other) const;")
        w("    size_t hash(size_t seed = 0) const;")
        w("};")
        w(f"inline size_t qHash(const {t.row} &row, size_t seed = 0) {{ return row.hash(seed); }}")
        w("")
        w(f"// A partial row of {t.sql}: each column present or absent.")
        w(f"struct {t.companion} {{")
        for c in t.columns:
            w(f"    Value<{c.cpp_type}> {c.cpp_name};")
        if t.has_rowid:
            w("    Value<qint64> rowid; // SQLite's own row id; never set by the program")
        w("")
        required = [c for c in t.columns if c.required]
        params = ", ".join(f"{c.base_type} {c.cpp_name}" for c in required)
        sep = ", " if params else ""
        if t.has_insert_form:
            w("    // The insert form: the required columns as arguments, any other column from rest.")
            w(f"    static {t.companion} insert({params}{sep}{t.companion} rest = {{}});")
        else:
            w("    // No insert form: an insert sets every required column itself.")
        w("    ColumnMap toColumns() const;")
        w("    QString toString() const;")
        w(f"    bool operator==(const {t.companion} &other) const {{ return toColumns() == other.toColumns(); }}")
        w("    size_t hash(size_t seed = 0) const { return toColumns().hash(seed); }")
        w("};")
        w("")
        w(f"// The descriptor of {t.sql}.")
        w(f"class {t.descriptor} final : public TableInfo {{")
        w("public:")
        w(f"    using Row = {t.row};")
        w(f"    using Companion = {t.companion};")
        w("")
        w(f"    explicit {t.descriptor}(Database *attachedDatabase);")
        w("    static const TableSchema &tableSchema();")
        w("")
        for c in t.columns:
            w(f"    const Column<{c.base_type}> {c.cpp_name};")
        if t.sql_only_columns:
            w("    // Columns that only the SQL text adds: in no row or partial row, written beside one.")
        for c in t.sql_only_columns:
            w(f"    const SqlOnlyColumn<{c.base_type}> {c.cpp_name};")
        w("")
        w("    // Reads a row by SQL column name, or by tablePrefix + \".\" + name in a join.")
        w(f"    static {t.row} mapRow(const QueryRow &row, QStringView tablePrefix = {{}});")
        w(f"    {t.row} map(const QueryRow &row, QStringView tablePrefix = {{}}) const {{ return mapRow(row, tablePrefix); }}")
        w(f"    VerificationResult validateIntegrity(const {t.companion} &row, bool isInserting = false) const")
        w("    {")
        w("        return tableSchema().validateIntegrity(row.toColumns(), isInserting);")
        w("    }")
        w("};")
    w("")
    w("} // namespace velmora")
    for t in tables:
        w("")
        w(f"template <> struct std::hash<velmora::{t.row}> {{")
        w(f"    size_t operator()(const velmora::{t.row} &row) const {{ return row.hash(); }}")
        w("};")
        w(f"template <> struct std::hash<velmora::{t.companion}> {{")
        w(f"    size_t operator()(const velmora::{t.companion} &row) const {{ return row.hash(); }}")
        w("};")
    return "\n".join(out) + "\n"


def emit_source(stem, tables, prefix, source):
    out = []
    w = out.append
    w(f"// Generated from {source} by tools/generate_tables.py. Do not edit: change the description.")
    w(f'#include "{prefix}/{header_name(stem)}"' if prefix else f'#include "{header_name(stem)}"')
    w("")
    w("namespace velmora {")
    for t in tables:
        k = t.plural
        w("")
        w(f"// ---- {t.sql} ----")
        w("")
        w("namespace {")
        w(f"constexpr ColumnSchema k{k}Columns[] = {{")
        for c in t.columns:
            default = cpp_string(c.default_sql) if c.default_sql is not None else "nullptr"
            w(f"    {{{cpp_string(c.sql)}, {cpp_string(c.field)}, StorageType::{TYPES[c.kind][1]}, "
              f"{str(c.nullable).lower()}, {default}, {str(c.default_is_expression).lower()}, "
              f"{str(c.autoincrement).lower()}}},")
        w("};")
        if t.sql_only_columns:
            w(f"constexpr SqlOnlyPart k{k}SqlOnlyColumns[] = {{")
            for c in t.sql_only_columns:
                w(f"    {{{cpp_string(c.sql)}, {cpp_string(c.definition)}, {cpp_string(c.field)}, "
                  f"StorageType::{TYPES[c.kind][1]}, {str(c.nullable).lower()}}},")
            w("};")
        if t.sql_only_indexes:
            w(f"constexpr SqlOnlyPart k{k}SqlOnlyIndexes[] = {{")
            for n, d in t.sql_only_indexes:
                w(f"    {{{cpp_string(n)}, {cpp_string(d)}}},")
            w("};")
        sql_cols = f"k{k}SqlOnlyColumns" if t.sql_only_columns else "{}"
        sql_idx = f"k{k}SqlOnlyIndexes" if t.sql_only_indexes else "{}"
        w(f"constexpr TableSchema k{k}Schema{{{cpp_string(t.sql)}, {cpp_string(t.row)}, {cpp_string(t.companion)}, "
          f"{cpp_string(t.descriptor)}, {t.position}, k{k}Columns, {sql_cols}, {sql_idx}}};")
        w(f"[[maybe_unused]] const bool k{k}Registered = SchemaRegistry::add(&k{k}Schema);")
        w("} // namespace")
        w("")
        w(f"const TableSchema &{t.descriptor}::tableSchema()")
        w("{")
        w(f"    return k{k}Schema;")
        w("}")
        w("")
        w(f"{t.descriptor}::{t.descriptor}(Database *attachedDatabase)")
        w(f"    : TableInfo(attachedDatabase, k{k}Schema)")
        for i, c in enumerate(t.columns):
            w(f"    , {c.cpp_name}(k{k}Schema, {i})")
        for i, c in enumerate(t.sql_only_columns):
            w(f"    , {c.cpp_name}(k{k}Schema, {i})")
        w("{")
        w("}")
        w("")
        w(f"{t.row} {t.descriptor}::mapRow(const QueryRow &row, QStringView tablePrefix)")
        w("{")
        w(f"    const RowReader r(row, k{k}Schema, tablePrefix);")
        w(f"    return {t.row}{{")
        for i, c in enumerate(t.columns):
            getter = "getOptional" if c.nullable else "get"
            w(f"        r.{getter}<{c.base_type}>({i}),")
        w("    };")
        w("}")
        w("")
        w(f"Json {t.row}::toJson() const")
        w("{")
        w("    Json j = Json::object();")
        for c in t.columns:
            w(f"    j[{cpp_string(c.field)}] = dbJson({c.cpp_name});")
        w("    return j;")
        w("}")
        w("")
        w(f"QString {t.row}::toString() const")
        w("{")
        w(f"    RowTextBuilder b({cpp_string(t.row)});")
        for c in t.columns:
            w(f"    b.field({cpp_string(c.field)}, dbText({c.cpp_name}));")
        w("    return b.finish();")
        w("}")
        w("")
        w(f"bool {t.row}::operator==(const {t.row} &other) const")
        w("{")
        w("    if (this == &other)")
        w("        return true;")
        w("    return " + "\n        && ".join(f"dbEquals({c.cpp_name}, other.{c.cpp_name})" for c in t.columns) + ";")
        w("}")
        w("")
        w(f"size_t {t.row}::hash(size_t seed) const")
        w("{")
        w("    size_t h = seed;")
        for c in t.columns:
            w(f"    h = dbHashCombine(h, dbHash({c.cpp_name}, 0));")
        w("    return dbHashFinish(h);")
        w("}")
        w("")
        if t.has_insert_form:
            required = [c for c in t.columns if c.required]
            params = ", ".join(f"{c.base_type} {c.cpp_name}" for c in required)
            sep = ", " if params else ""
            w(f"{t.companion} {t.companion}::insert({params}{sep}{t.companion} rest)")
            w("{")
            for c in required:
                w(f"    rest.{c.cpp_name} = std::move({c.cpp_name});")
            w("    return rest;")
            w("}")
            w("")
        w(f"ColumnMap {t.companion}::toColumns() const")
        w("{")
        w(f"    ColumnMap m(&k{k}Schema);")
        for i, c in enumerate(t.columns):
            w(f"    if ({c.cpp_name}.present())")
            w(f"        m.add({i}, SqlValue({c.cpp_name}.value()));")
        w("    return m;")
        w("}")
        w("")
        w(f"QString {t.companion}::toString() const")
        w("{")
        w(f"    RowTextBuilder b({cpp_string(t.companion)});")
        for c in t.columns:
            w(f"    b.field({cpp_string(c.field)}, {c.cpp_name}.toString());")
        if t.has_rowid:
            w('    b.field("rowid", rowid.toString());')
        w("    return b.finish();")
        w("}")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"


def emit_base(all_tables, prefix, stems):
    out = []
    w = out.append
    w("// Generated by tools/generate_tables.py from the table descriptions. Do not edit.")
    w("#pragma once")
    w("")
    w('#include "core/db/database.h"')
    for stem in stems:
        w(f'#include "{prefix}/{header_name(stem)}"' if prefix else f'#include "{header_name(stem)}"')
    w("")
    w("namespace velmora {")
    w("")
    w("// One accessor per typed table, in creation order; each descriptor is made on first use.")
    w("// Defined in app_database_base.cpp: nearly every file includes this header, and an accessor")
    w("// written here made each of them instantiate every table's descriptor.")
    w("class AppDatabaseBase : public Database {")
    w("public:")
    w("    using Database::Database;")
    if all_tables:
        w("")
    for t in all_tables:
        w(f"    {t.descriptor} &{t.accessor}();")
    w("};")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"


def emit_base_source(all_tables, prefix):
    out = []
    w = out.append
    w("// Generated by tools/generate_tables.py from the table descriptions. Do not edit.")
    w(f'#include "{prefix}/app_database_base.h"' if prefix else '#include "app_database_base.h"')
    w("")
    w("namespace velmora {")
    w("")
    for t in all_tables:
        w(f"{t.descriptor} &AppDatabaseBase::{t.accessor}() {{ return table<{t.descriptor}>(); }}")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"



# ---- synced entities ----
#
# A .sync file describes one entity the device exchanges with the tenant's server: the names the
# server gives it, the local table, where it stands in the full pull, what a deletion removes, and
# per queue type how the push sends it and what an accepted entry writes back. The format is
# documented in src/core/sync/entities/README.md.

SYNC_TOP_KEYS = {"entity", "table", "unified", "names", "pulls", "targets", "phase", "deletes", "queue",
                 "phase-group", "pull", "fields"}
SYNC_QUEUE_KEYS = {"bucket", "label", "update", "write-back", "write-back-source", "write-back-column",
                   "write-back-skip-empty", "synced", "synced-lines", "no-local-flag", "hard-delete", "version",
                   "own-id", "placeholder", "rejectable"}
DELETION_KINDS = {"rows", "with-lines", "with-lines-of-one", "no-mirror"}
HTTP_METHODS = {"GET", "POST", "PUT", "PATCH", "DELETE"}
DEFAULT_BUCKET = 4
UNRANKED = 9


def sync_tokens(text, path, line):
    """Words and double-quoted texts (no escapes: a text holds no double quote)."""
    tokens = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch.isspace():
            i += 1
        elif ch == '"':
            j = text.find('"', i + 1)
            if j < 0:
                raise DescriptionError(path, line, "unterminated text")
            tokens.append(("text", text[i + 1:j]))
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace() and text[j] != '"':
                j += 1
            tokens.append(("word", text[i:j]))
            i = j
    return tokens


def strip_sync_comment(text):
    quoted = False
    for i, ch in enumerate(text):
        if ch == '"':
            quoted = not quoted
        elif ch == "#" and not quoted:
            return text[:i]
    return text


class QueueType:
    def __init__(self, name, entity, line):
        self.name = name
        self.entity = entity
        self.line = line
        self.bucket = None
        self.label = None              # (icon, en, ar)
        self.update = None             # (method, path)
        self.write_back = None         # {"synced": bool, "table": str}
        self.write_back_source = None
        self.write_back_columns = []   # (column, source keys, answer keys, condition, local-of table)
        self.write_back_skip_empty = False
        self.synced = None             # table
        self.synced_lines = None       # (table, column)
        self.no_local_flag = False
        self.hard_delete = None
        self.version = None
        self.own_id = None
        self.placeholder = None
        self.rejectable = None


class SyncEntity:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.line = 1
        self.table = None
        self.unified = None
        self.names = []                # (name, rank or None)
        self.pulls = []
        self.targets = None
        self.phase = None              # (group, position, label)
        self.deletes = []              # (types, kind, line table, line column)
        self.queues = []
        self.pull_spec = None          # a MasterDataPull, or None for a pull written in C++
        self.record_fields = []        # RecordFields: the fields of the records it sends
        self.phase_groups = []         # (name, progress, step, stop text) for the schedule file


class SqlOnlyTable:
    """A table made by migration SQL alone: its name and the accessor name the push's maps use."""

    def __init__(self, sql):
        self.sql = sql
        self.accessor = lower_camel(sql)
        self.columns = None


def word(tokens, i, path, line, what):
    if i >= len(tokens) or tokens[i][0] != "word":
        raise DescriptionError(path, line, f"expected {what}")
    return tokens[i][1]


def text_token(tokens, i, path, line, what):
    if i >= len(tokens) or tokens[i][0] != "text":
        raise DescriptionError(path, line, f'expected {what} in double quotes')
    return tokens[i][1]


def parse_sync_file(path, tables_by_name):
    entity = SyncEntity(path)
    queue = None
    block = None  # "queue" or "pull"
    with open(path, encoding="utf-8") as f:
        raw_lines = list(enumerate(f, 1))
    i = 0
    while i < len(raw_lines):
        number, raw = raw_lines[i]
        i += 1
        text = strip_sync_comment(raw.rstrip("\n"))
        if not text.strip():
            continue
        indented = text[0].isspace()
        tokens = sync_tokens(text.strip(), path, number)
        key = tokens[0][1]
        if indented:
            if block == "queue":
                parse_queue_line(queue, key, tokens, path, number)
            elif block == "fields":
                parse_field_line(entity.record_fields[-1], tokens, path, number)
            elif block == "pull":
                i = parse_pull_line(entity.pull_spec, key, tokens, path, number, raw_lines, i)
            else:
                raise DescriptionError(path, number, "an indented line outside a 'queue', 'fields' or 'pull' block")
            continue
        block = None
        if key not in SYNC_TOP_KEYS:
            raise DescriptionError(path, number, f"unknown key '{key}'")
        if key == "phase-group":
            if len(tokens) != 5:
                raise DescriptionError(path, number, 'phase-group NAME PROGRESS STEP "stop text"')
            entity.phase_groups.append((word(tokens, 1, path, number, "a name"),
                                        int(word(tokens, 2, path, number, "a progress")),
                                        word(tokens, 3, path, number, "a step name"),
                                        text_token(tokens, 4, path, number, "the stop text")))
            continue
        if key == "entity":
            if entity.name is not None:
                raise DescriptionError(path, number, "one entity per file")
            entity.name = word(tokens, 1, path, number, "the entity's name")
            entity.line = number
            if not SQL_NAME.match(entity.name):
                raise DescriptionError(path, number, f"entity name '{entity.name}' is not snake case")
            if os.path.splitext(os.path.basename(path))[0] != entity.name:
                raise DescriptionError(path, number, f"the file of entity {entity.name} is {entity.name}.sync")
            continue
        if entity.name is None:
            raise DescriptionError(path, number, f"'{key}' before the 'entity' line")
        args = [t[1] for t in tokens[1:]]
        if key == "table":
            if entity.table is not None:
                raise DescriptionError(path, number, "'table' given twice")
            entity.table = word(tokens, 1, path, number, "a table")
            # A table that only migration SQL makes has no description; the entity says so.
            if len(args) == 2 and args[1] == "sql-only":
                tables_by_name.setdefault(entity.table, SqlOnlyTable(entity.table))
            elif len(args) != 1:
                raise DescriptionError(path, number, "table TABLE [sql-only]")
            if entity.table not in tables_by_name:
                raise DescriptionError(path, number, f"no table description declares {entity.table}")
        elif key == "unified":
            entity.unified = int(word(tokens, 1, path, number, "a position"))
        elif key == "names":
            for a in args:
                name, _, rank = a.partition(":")
                if not SQL_NAME.match(name):
                    raise DescriptionError(path, number, f"name '{name}' is not snake case")
                entity.names.append((name, int(rank) if rank else None))
        elif key == "pulls":
            entity.pulls = args
        elif key == "targets":
            entity.targets = args
        elif key == "phase":
            if len(args) != 3:
                raise DescriptionError(path, number, "phase GROUP POSITION LABEL")
            entity.phase = (args[0], int(args[1]), args[2])
        elif key == "deletes":
            joined = " ".join(args)
            types, sep, rule = joined.partition(":")
            if not sep:
                raise DescriptionError(path, number, "deletes TYPE...: RULE")
            rule = rule.split()
            if not rule or rule[0] not in DELETION_KINDS:
                raise DescriptionError(path, number, f"a deletion rule is one of {', '.join(sorted(DELETION_KINDS))}")
            kind = rule[0]
            if kind.startswith("with-lines") and len(rule) != 3:
                raise DescriptionError(path, number, f"{kind} LINE_TABLE LINE_COLUMN")
            if kind != "no-mirror" and entity.table is None:
                raise DescriptionError(path, number, "a deletion of rows needs the entity's table")
            entity.deletes.append((types.split(), kind, rule[1] if len(rule) > 1 else None,
                                   rule[2] if len(rule) > 2 else None))
        elif key == "queue":
            queue = QueueType(word(tokens, 1, path, number, "a queue type"), entity, number)
            entity.queues.append(queue)
            block = "queue"
        elif key == "fields":
            record = RecordFields(entity, word(tokens, 1, path, number, "the record's queue type"), number)
            if len(args) in (3, 4) and args[1] == "table":
                record.table = args[2]
                record.lines = True
                if len(args) == 4:
                    if args[3] != "sql-only":
                        raise DescriptionError(path, number, "fields TYPE [table TABLE [sql-only]]")
                    tables_by_name.setdefault(record.table, SqlOnlyTable(record.table))
            elif len(args) != 1:
                raise DescriptionError(path, number, "fields TYPE [table TABLE [sql-only]]")
            if record.table is None:
                raise DescriptionError(path, number, "a record's fields need a table")
            entity.record_fields.append(record)
            block = "fields"
        elif key == "pull":
            if entity.pull_spec is not None:
                raise DescriptionError(path, number, "one 'pull' block per entity")
            entity.pull_spec = MasterDataPull(entity, word(tokens, 1, path, number, "the pull's name"), number)
            block = "pull"
    if entity.name is None and not entity.phase_groups:
        raise DescriptionError(path, 1, "no 'entity' line")
    return entity


def parse_queue_line(q, key, tokens, path, line):
    if key not in SYNC_QUEUE_KEYS:
        raise DescriptionError(path, line, f"unknown queue key '{key}'")
    args = [t[1] for t in tokens[1:]]
    table_or_own = lambda: args[0] if args else q.entity.table
    if key == "bucket":
        q.bucket = int(args[0])
    elif key == "label":
        if len(tokens) != 4 or any(t[0] != "text" for t in tokens[1:]):
            raise DescriptionError(path, line, 'label "ICON" "English" "Arabic"')
        q.label = tuple(args)
    elif key == "update":
        if len(args) != 2 or args[0] not in HTTP_METHODS or not args[1].startswith("/"):
            raise DescriptionError(path, line, "update METHOD /path (with {id} where the path names the record)")
        q.update = (args[0], args[1])
    elif key == "write-back":
        wb = {"synced": False, "table": q.entity.table}
        rest = list(args)
        while rest:
            a = rest.pop(0)
            if a == "synced":
                wb["synced"] = True
            elif a == "table" and rest:
                wb["table"] = rest.pop(0)
            else:
                raise DescriptionError(path, line, "write-back [synced] [table TABLE]")
        q.write_back = wb
    elif key == "write-back-source":
        q.write_back_source = args[0]
    elif key == "write-back-column":
        condition = None
        local_of = None
        words = []
        rest = tokens[1:]
        i = 0
        while i < len(rest):
            kind, value = rest[i]
            if kind == "text":
                condition = value
            elif value == "local-of":
                if i + 1 >= len(rest):
                    raise DescriptionError(path, line, "write-back-column ... local-of TABLE")
                local_of = rest[i + 1][1]
                i += 1
            elif value != "when":
                words.append(value)
            i += 1
        joined = " ".join(words)
        column, sep, keys = joined.partition(":")
        source, slash, answer = keys.partition("/")
        if not sep or not slash:
            raise DescriptionError(path, line, 'write-back-column COLUMN: SOURCE KEYS / ANSWER KEYS [local-of TABLE] [when "SQL"]')
        q.write_back_columns.append((column.strip(), source.split(), answer.split(), condition, local_of))
    elif key == "write-back-skip-empty":
        q.write_back_skip_empty = True
    elif key == "synced":
        q.synced = table_or_own()
    elif key == "synced-lines":
        q.synced_lines = (args[0], args[1])
    elif key == "no-local-flag":
        q.no_local_flag = True
    elif key == "hard-delete":
        q.hard_delete = table_or_own()
    elif key == "version":
        q.version = table_or_own()
    elif key == "own-id":
        q.own_id = table_or_own()
    elif key == "placeholder":
        q.placeholder = table_or_own()
    elif key == "rejectable":
        q.rejectable = table_or_own()
    for attr in ("synced", "hard_delete", "version", "own_id", "placeholder", "rejectable"):
        if getattr(q, attr, None) is None and key.replace("-", "_") == attr:
            raise DescriptionError(path, line, f"'{key}' names no table and the entity has none")


# ---- the fields of a record ----

# Field kind: (the table column types it is stored in, WireKind enumerator).
FIELD_KINDS = {
    "money": (("real",), "Money"),
    "quantity": (("real",), "Quantity"),
    "number": (("real",), "Number"),
    "whole": (("integer", "real"), "Whole"),
    "code": (("text",), "Code"),
    "text": (("text",), "Text"),
    "flag": (("bool", "integer"), "Flag"),
    "date": (("datetime",), "Date"),
    "moment": (("datetime",), "Moment"),
    "link": (("text",), "Link"),
}
FIELD_OPTIONS = {"answer", "read", "also", "pull-default", "blank-as", "also-status", "carried-by"}


class RecordField:
    def __init__(self, column, kind, line):
        self.column = column
        self.kind = kind
        self.line = line
        self.link_table = None
        self.wire = None
        self.also = []
        self.extra_reads = []
        self.answer = None
        self.in_create = True
        self.in_update = True
        self.when_changed = False
        self.omit_null = False
        self.omit_blank = False        # left out of every payload while it holds no value
        self.as_text = False
        self.create_blank = False
        self.pull = "Read"
        self.default = None
        self.blank_as = None           # the column whose value goes when this one holds none or ""
        self.also_status = []          # a flag also sent as "active" / "inactive" under these names
        self.carried_by = []           # a line's other keys that carry it too (a held line keeps it only without them)
        self.held = False              # a field the pull's own code writes that a document pull keeps all the same
        self.not_held = False          # a field the document pull works out itself: never taken from the held line
        self.as_json = False           # a text column holding JSON, sent as that JSON
        self.sql_only = False          # a column only migration SQL makes: described for the run time, no typed code

    @property
    def reads(self):
        out = []
        for name in ([self.answer] if self.answer else []) + ([self.wire] if self.wire else []) + self.also + self.extra_reads:
            if name not in out:
                out.append(name)
        return out


class RecordFields:
    def __init__(self, entity, type_name, line):
        self.entity = entity
        self.type = type_name
        self.table = entity.table
        self.line = line
        self.fields = []
        self.lines = False             # the lines of a record, in a table of their own
        self.registry_only = False     # a table only migration SQL makes: described for the run time, no typed code


def parse_field_line(record, tokens, path, line):
    words = [t[1] for t in tokens]
    if len(words) < 3:
        raise DescriptionError(path, line, "COLUMN KIND [TABLE] WIRE [OPTIONS]")
    column, kind = words[0], words[1]
    if kind not in FIELD_KINDS:
        raise DescriptionError(path, line, f"field kind is one of {', '.join(sorted(FIELD_KINDS))}")
    f = RecordField(column, kind, line)
    rest = words[2:]
    if kind == "link":
        f.link_table = rest.pop(0)
        if not rest:
            raise DescriptionError(path, line, "link TABLE WIRE")
    wire = rest.pop(0)
    if wire == "-":
        f.in_create = f.in_update = False
    else:
        f.wire = wire
    while rest:
        option = rest.pop(0)
        if option in FIELD_OPTIONS:
            if not rest:
                raise DescriptionError(path, line, f"'{option}' takes a name")
            value = rest.pop(0)
            if option == "answer":
                f.answer = value
            elif option == "read":
                f.extra_reads.append(value)
            elif option == "also":
                f.also.append(value)
            elif option == "blank-as":
                f.blank_as = value
            elif option == "also-status":
                f.also_status.append(value)
            elif option == "carried-by":
                f.carried_by.append(value)
            else:
                f.default = value
        elif option == "create-only":
            f.in_update = False
        elif option == "update-only":
            f.in_create = False
        elif option == "update-changed":
            f.in_update = False
            f.when_changed = True
        elif option == "not-sent":
            f.in_create = f.in_update = False
        elif option == "omit-null":
            f.omit_null = True
        elif option == "omit-blank":
            f.omit_blank = True
        elif option == "as-text":
            f.as_text = True
        elif option == "create-blank":
            f.create_blank = True
        elif option == "as-json":
            f.as_json = True
        elif option == "pull-hook":
            f.pull = "Hook"
        elif option == "not-pulled":
            f.pull = "Never"
        elif option == "held":
            f.held = True
        elif option == "not-held":
            f.not_held = True
        else:
            raise DescriptionError(path, line, f"unknown field option '{option}'")
    if any(x.column == column for x in record.fields):
        raise DescriptionError(path, line, f"column {column} is described twice")
    if f.wire is None and (f.in_create or f.in_update or f.when_changed):
        raise DescriptionError(path, line, "a field sent needs its wire name")
    if f.pull == "Read" and not f.reads:
        raise DescriptionError(path, line, "a field the pull reads needs a name to read")
    if f.create_blank and kind not in ("code", "text"):
        raise DescriptionError(path, line, "'create-blank' is for texts")
    if f.as_text and kind != "link":
        raise DescriptionError(path, line, "'as-text' is for links")
    if f.as_json and kind != "text":
        raise DescriptionError(path, line, "'as-json' is for texts")
    if f.also_status and kind != "flag":
        raise DescriptionError(path, line, "'also-status' is for flags")
    if f.blank_as is not None and kind in ("link", "flag"):
        raise DescriptionError(path, line, "'blank-as' is for values")
    if (f.held or f.not_held or f.carried_by) and not record.lines:
        raise DescriptionError(path, line, "'held', 'not-held' and 'carried-by' are for the lines of a record")
    if f.held and f.not_held:
        raise DescriptionError(path, line, "a field is 'held' or 'not-held', not both")
    if f.held and f.pull != "Hook":
        raise DescriptionError(path, line, "'held' is for a 'pull-hook' field (the others are held already)")
    if f.not_held and (f.pull == "Hook" or f.default is not None):
        raise DescriptionError(path, line, "'not-held' is for a field held otherwise")
    if f.held and not (f.reads or f.carried_by):
        raise DescriptionError(path, line, "a 'held' field needs the names the server's line carries it under")
    record.fields.append(f)


def check_record_fields(entities, tables_by_name):
    types = {}
    tables = {}
    queue_types = {q.name for e in entities for q in e.queues}
    for e in entities:
        for r in e.record_fields:
            if r.type in types:
                raise DescriptionError(e.path, r.line, f"the fields of {r.type} are also described in {types[r.type]}")
            types[r.type] = e.path
            if r.type not in queue_types and not r.lines:
                raise DescriptionError(e.path, r.line, f"no queue type {r.type} (the lines of a record name their table)")
            table = tables_by_name.get(r.table)
            if table is None:
                raise DescriptionError(e.path, r.line, f"the fields of {r.type} need a declared table, not {r.table}")
            if r.table in tables:
                raise DescriptionError(e.path, r.line, f"table {r.table} is also described by {tables[r.table]}")
            tables[r.table] = r.type
            if isinstance(table, SqlOnlyTable):
                # Its columns are the migration's: the fields are described for the run time only.
                r.registry_only = True
                for f in r.fields:
                    if f.link_table is not None and f.link_table not in tables_by_name:
                        raise DescriptionError(e.path, f.line, f"no table description declares {f.link_table}")
                continue
            by_name = {c.sql: c for c in table.columns}
            sql_only = {c.sql: c for c in table.sql_only_columns}
            for f in r.fields:
                c = by_name.get(f.column)
                if c is None and f.column in sql_only:
                    f.sql_only = True
                    # Migration SQL keeps a time as Unix seconds and a day also as "yyyy-MM-dd" text.
                    kinds = tuple("integer" if k == "datetime" else k for k in FIELD_KINDS[f.kind][0])
                    if f.kind == "date":
                        kinds += ("text",)
                    if sql_only[f.column].kind not in kinds:
                        raise DescriptionError(e.path, f.line, f"a {f.kind} field is kept in a {' or '.join(kinds)} column; {f.column} is {sql_only[f.column].kind}")
                    if f.blank_as is not None:
                        raise DescriptionError(e.path, f.line, "'blank-as' needs a typed column")
                    continue
                if c is None:
                    raise DescriptionError(e.path, f.line, f"table {r.table} has no column {f.column}")
                if c.kind not in FIELD_KINDS[f.kind][0]:
                    raise DescriptionError(e.path, f.line, f"a {f.kind} field is kept in a {' or '.join(FIELD_KINDS[f.kind][0])} column; {f.column} is {c.kind}")
                if f.link_table is not None and f.link_table not in tables_by_name:
                    raise DescriptionError(e.path, f.line, f"no table description declares {f.link_table}")
                if f.default is not None and f.pull != "Read":
                    raise DescriptionError(e.path, f.line, "a default is for a field the description reads")
                if f.blank_as is not None and f.blank_as not in by_name:
                    raise DescriptionError(e.path, f.line, f"table {r.table} has no column {f.blank_as}")
        # The pull of the same table reads each described field by the description's names.
        spec = e.pull_spec
        if not spec:
            continue
        record = next((r for r in e.record_fields if r.table == e.table), None)
        for column, kind, rest, default, line in spec.columns:
            if kind == "described":
                if record is None or record.fields is None or not any(f.column == column and f.pull == "Read" for f in record.fields):
                    raise DescriptionError(e.path, line, f"column {column} is read as described, but no field describes it")
                if record.registry_only or any(f.column == column and f.sql_only for f in record.fields):
                    raise DescriptionError(e.path, line, f"column {column} is read as described, but only migration SQL makes it")
                continue
            if record is None or kind in ("hook", "true", "false", "now", "now-on-update", "version"):
                continue
            f = next((f for f in record.fields if f.column == column), None)
            if f is None or f.pull == "Never":
                continue
            if kind == "ref-or-empty":
                keys = [rest[1]]
            elif COLUMN_KINDS[kind][1] in ("keys", "key"):
                keys = rest[0].split("|")
            else:
                continue
            for k in keys:
                if k not in f.reads:
                    raise DescriptionError(e.path, line, f"column {column} is read as {k}, but its field is sent as {f.wire} and read as {'|'.join(f.reads)}")


def record_field_table(r, tables_by_name):
    return tables_by_name[r.table]


def typed_records(entities):
    """The records whose fields have typed code: those of a described table."""
    return [r for e in entities for r in e.record_fields if not r.registry_only]


def typed_fields(r):
    return [f for f in r.fields if not f.sql_only]


def emit_record_fields_header(entities, tables_by_name):
    records = typed_records(entities)
    out = []
    w = out.append
    w("// Generated from the synced-entity descriptions (core/sync/entities/*.sync) by tools/generate_tables.py.")
    w("// Do not edit: change the descriptions (a fields block).")
    w("#pragma once")
    w("")
    w('#include "core/sync/fields/wire_fields.h"')
    w("")
    w("namespace velmora {")
    w("")
    for r in records:
        t = tables_by_name[r.table]
        w(f"struct {t.row};")
        w(f"struct {t.companion};")
    w("")
    w("namespace recordFields {")
    for r in records:
        t = tables_by_name[r.table]
        w("")
        w(f"// The described fields of a record of {r.type} ({r.table}).")
        w(f"void read(const WireRow &row, {t.companion} &c);")
        w(f"void links(const {t.row} &row, WireLinks &links);")
        w(f"void write(const {t.row} &row, const {t.row} *before, RecordUse use, const WireLinks &links, Json &out);")
    w("")
    w("} // namespace recordFields")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"


def names_list(names):
    return "{" + ", ".join(cpp_string(n) for n in names) + "}"


def zero_of(c):
    return {"QString": "QString()", "qint64": "qint64(0)", "double": "0.0", "bool": "false", "QDateTime": "QDateTime()"}[c.base_type]


def default_value(f, c, path):
    d = f.default
    if d.startswith("'") and d.endswith("'"):
        return f"QStringLiteral({cpp_string(d[1:-1])})"
    if d in ("true", "false"):
        return d
    try:
        number = float(d)
    except ValueError:
        raise DescriptionError(path, f.line, f"default {d} is no value")
    if c.base_type == "qint64":
        return f"qint64({int(number)})"
    if c.base_type == "bool":
        return "true" if number else "false"
    return repr(number)


def field_read_lines(f, c, path, row="row", indent="    "):
    """The statements that read one described field of `row` (a WireRow) into the partial row c."""
    kind = FIELD_KINDS[f.kind][1]
    lines = []
    if f.kind == "link":
        lines.append(f"{indent}readWireLink({row}, {names_list(f.reads)}, {cpp_string(f.link_table)}, c.{c.cpp_name});")
    else:
        lines.append(f"{indent}readWire({row}, {names_list(f.reads)}, WireKind::{kind}, c.{c.cpp_name});")
    if f.default is not None:
        lines.append(f"{indent}if (!c.{c.cpp_name}.present())")
        lines.append(f"{indent}    c.{c.cpp_name} = {default_value(f, c, path)};")
    elif c.required:
        lines.append(f"{indent}if ({row}.inserting() && !c.{c.cpp_name}.present())")
        lines.append(f"{indent}    c.{c.cpp_name} = {zero_of(c)};")
    return lines


def emit_record_fields_source(entities, tables_by_name, prefix):
    records = typed_records(entities)
    out = []
    w = out.append
    w("// Generated from the synced-entity descriptions (core/sync/entities/*.sync) by tools/generate_tables.py.")
    w("// Do not edit: change the descriptions (a fields block).")
    w('#include "core/sync/entities/record_fields.h"')
    w("")
    for stem in sorted({os.path.splitext(os.path.basename(tables_by_name[r.table].path))[0] for r in records}):
        w(f'#include "{prefix}/{header_name(stem)}"' if prefix else f'#include "{header_name(stem)}"')
    w("")
    w("namespace velmora::recordFields {")
    for r in records:
        t = tables_by_name[r.table]
        by_name = {c.sql: c for c in t.columns}
        path = r.entity.path
        w("")
        w(f"void read(const WireRow &row, {t.companion} &c)")
        w("{")
        body = 0
        for f in typed_fields(r):
            if f.pull != "Read":
                continue
            out.extend(field_read_lines(f, by_name[f.column], path))
            body += 1
        if not body:
            w("    (void)row;")
            w("    (void)c;")
        w("}")
        w("")
        w(f"void links(const {t.row} &row, WireLinks &links)")
        w("{")
        linked = [f for f in typed_fields(r) if f.kind == "link" and (f.in_create or f.in_update or f.when_changed)]
        for f in linked:
            c = by_name[f.column]
            value = f"row.{c.cpp_name}" if c.nullable else f"std::optional<QString>(row.{c.cpp_name})"
            w(f"    links.add({cpp_string(f.link_table)}, {value});")
        if not linked:
            w("    (void)row;")
            w("    (void)links;")
        w("}")
        w("")
        w(f"void write(const {t.row} &row, const {t.row} *before, RecordUse use, const WireLinks &links, Json &out)")
        w("{")
        sent = [f for f in typed_fields(r) if f.in_create or f.in_update or f.when_changed]
        for f in sent:
            c = by_name[f.column]
            kind = FIELD_KINDS[f.kind][1]
            before = f"before ? &before->{c.cpp_name} : nullptr"
            w(f"    if (wireSends(use, {str(f.in_create).lower()}, {str(f.in_update).lower()}, {str(f.when_changed).lower()}, row.{c.cpp_name}, {before})) {{")
            constant = "" if f.blank_as else "const "
            if f.kind == "link":
                value = f"row.{c.cpp_name}" if c.nullable else f"std::optional<QString>(row.{c.cpp_name})"
                w(f"        {constant}Json v = links.id({cpp_string(f.link_table)}, {value}, {str(f.as_text).lower()});")
            elif f.as_json:
                w(f"        {constant}Json v = wireJson(row.{c.cpp_name});")
            else:
                w(f"        {constant}Json v = wireValue(row.{c.cpp_name}, WireKind::{kind});")
            if f.blank_as:
                other = by_name[f.blank_as]
                w("        if (wireBlank(v))")
                w(f"            v = wireValue(row.{other.cpp_name}, WireKind::{kind});")
            indent = "        "
            if f.omit_blank:
                w("        if (!wireBlank(v)) {")
                indent = "            "
            elif f.omit_null:
                w("        if (use != RecordUse::Create || !wireBlank(v)) {")
                indent = "            "
            for name in [f.wire] + f.also:
                if f.create_blank and name == f.wire:
                    w(f"{indent}out[{cpp_string(name)}] = use == RecordUse::Create && v.is_null() ? Json(\"\") : v;")
                else:
                    w(f"{indent}out[{cpp_string(name)}] = v;")
            for name in f.also_status:
                w(f"{indent}out[{cpp_string(name)}] = wireStatus(v);")
            if f.omit_null or f.omit_blank:
                w("        }")
            w("    }")
        if not sent:
            w("    (void)row;")
            w("    (void)before;")
            w("    (void)use;")
            w("    (void)links;")
            w("    (void)out;")
        if sent and not any(f.kind == "link" for f in sent):
            w("    (void)links;")
        w("}")
    w("")
    w("} // namespace velmora::recordFields")
    return "\n".join(out) + "\n"


def emit_record_fields_registry(entities):
    records = [r for e in entities for r in e.record_fields]
    out = []
    w = out.append
    w("const std::vector<SyncRecordFields> &recordFieldList()")
    w("{")
    w("    static const std::vector<SyncRecordFields> list{")
    for r in records:
        w(f"        {{{cpp_string(r.type)}, {cpp_string(r.table)}, {{")
        for f in r.fields:
            parts = [f".column = {cpp_string(f.column)}", f".kind = WireKind::{FIELD_KINDS[f.kind][1]}"]
            if f.wire:
                parts.append(f".wire = {cpp_string(f.wire)}")
            if f.also:
                parts.append(f".sentAlso = {names_list(f.also)}")
            parts.append(f".reads = {names_list(f.reads)}")
            if f.answer:
                parts.append(f".answer = {cpp_string(f.answer)}")
            if f.link_table:
                parts.append(f".linkTable = {cpp_string(f.link_table)}")
            if not f.in_create:
                parts.append(".inCreate = false")
            if not f.in_update:
                parts.append(".inUpdate = false")
            if f.when_changed:
                parts.append(".updateWhenChanged = true")
            if f.omit_null or f.omit_blank:
                parts.append(".omitNull = true")
            if f.as_text:
                parts.append(".linkAsText = true")
            if f.pull != "Read":
                parts.append(f".pull = SyncRecordField::{f.pull}")
            if f.default is not None:
                parts.append(f".pullDefault = {cpp_string(f.default)}")
            if f.also_status:
                parts.append(f".sentAsStatus = {names_list(f.also_status)}")
            if f.carried_by:
                parts.append(f".carriedBy = {names_list(f.carried_by)}")
            if f.held:
                parts.append(".heldOnLine = true")
            if f.not_held:
                parts.append(".notHeldOnLine = true")
            w("            {" + ", ".join(parts) + "},")
        w("        }},")
    w("    };")
    w("    return list;")
    w("}")
    return out


def pull_enumerator(name):
    if not name.startswith("sync") or not IDENT.match(name):
        raise ValueError(name)
    return name[4:]


def check_sync(entities, tables_by_name):
    groups = []
    for e in entities:
        groups.extend(e.phase_groups)
    group_names = [g[0] for g in groups]
    seen = {}
    queue_types = {}
    unified = {}
    deletion_types = {}
    pulls = {}
    for e in entities:
        if e.name is None:
            continue
        for name, _ in e.names:
            if name in seen:
                raise DescriptionError(e.path, e.line, f"name {name} is also given in {seen[name]}")
            seen[name] = e.path
        for q in e.queues:
            if q.name in queue_types:
                raise DescriptionError(e.path, q.line, f"queue type {q.name} is also declared in {queue_types[q.name].entity.path}")
            queue_types[q.name] = q
            for table in (q.synced, q.hard_delete, q.version, q.own_id, q.placeholder, q.rejectable,
                          q.write_back["table"] if q.write_back else None, q.synced_lines[0] if q.synced_lines else None):
                if table is not None and table not in tables_by_name:
                    raise DescriptionError(e.path, q.line, f"no table description declares {table}")
            if q.update and "{id}" in q.update[1] and not q.update[1].endswith("{id}"):
                raise DescriptionError(e.path, q.line, "{id} ends the update path")
        if e.unified is not None:
            if e.unified in unified:
                raise DescriptionError(e.path, e.line, f"unified position {e.unified} is also {unified[e.unified]}'s")
            unified[e.unified] = e.name
        for types, _, _, _ in e.deletes:
            for t in types:
                if t in deletion_types:
                    raise DescriptionError(e.path, e.line, f"deletion type {t} is also described in {deletion_types[t]}")
                deletion_types[t] = e.path
        if e.pulls:
            if e.phase is None:
                raise DescriptionError(e.path, e.line, "an entity with pulls needs its 'phase'")
            if e.phase[0] not in group_names:
                raise DescriptionError(e.path, e.line, f"unknown phase group {e.phase[0]}")
        for p in e.pulls:
            try:
                pull_enumerator(p)
            except ValueError:
                raise DescriptionError(e.path, e.line, f"a pull's name is sync + its enumerator: {p}")
            if p in pulls:
                raise DescriptionError(e.path, e.line, f"pull {p} is also {pulls[p]}'s")
            pulls[p] = e.name
        if e.pull_spec and e.pull_spec.name not in e.pulls:
            raise DescriptionError(e.path, e.pull_spec.line, f"pull {e.pull_spec.name} is not among the entity's pulls")
        if e.pull_spec:
            check_pull_spec(e.pull_spec, tables_by_name)
    for e in entities:
        for p in (e.targets or []):
            if p not in pulls:
                raise DescriptionError(e.path, e.line, f"target {p} is no entity's pull")
    if sorted(unified) != list(range(1, len(unified) + 1)):
        raise DescriptionError(entities[0].path, 1, "the unified positions run from 1 without a gap")
    return groups


def ordered_pulls(entities, groups):
    order = {g[0]: i for i, g in enumerate(groups)}
    with_pulls = [e for e in entities if e.name and e.pulls]
    with_pulls.sort(key=lambda e: (order[e.phase[0]], e.phase[1], e.name))
    return with_pulls


def cpp_u16(text):
    out = []
    for ch in text:
        cp = ord(ch)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif 32 <= cp < 127:
            out.append(ch)
        elif cp > 0xFFFF:
            out.append(f"\\U{cp:08X}")
        else:
            out.append(f"\\u{cp:04X}")
    return 'u"' + "".join(out) + '"'


def c_or_null(text):
    return cpp_string(text) if text is not None else "nullptr"


def emit_sync_header(entities, groups, prefix):
    pulls = ordered_pulls(entities, groups)
    out = []
    w = out.append
    w("// Generated from the synced-entity descriptions (core/sync/entities/*.sync) by tools/generate_tables.py.")
    w("// Do not edit: change the descriptions.")
    w("#pragma once")
    w("")
    w('#include "core/sync/fields/wire_fields.h"')
    w("")
    w("#include <QHash>")
    w("#include <QSet>")
    w("#include <QString>")
    w("#include <QStringList>")
    w("")
    w("#include <vector>")
    w("")
    w("namespace velmora {")
    w("")
    w("// Every entity pull, in the order the phased full pull runs them.")
    w("enum class EntityPull {")
    enumerators = [pull_enumerator(p) for e in pulls for p in e.pulls]
    for name in enumerators:
        w(f"    {name},")
    w("};")
    w(f"inline constexpr int kEntityPullCount = {len(enumerators)};")
    w("")
    w("// X(enumerator, member) for every entity pull, in the same order.")
    w("#define VELMORA_ENTITY_PULLS(X) \\")
    items = [f"    X({pull_enumerator(p)}, {p})" for e in pulls for p in e.pulls]
    w(" \\\n".join(items))
    w("")
    w("""// What a deletion of a server record of one type removes here.
struct SyncDeletionRule {
    enum Kind {
        Rows,           // the rows holding the server id
        WithLines,      // their lines first, by a sub-select on the server id
        WithLinesOfOne, // the one row looked up first (two rows with the id fail), its lines, the row
        NoMirror,       // nothing: the device keeps no copy, the next full pull reconciles
    };
    Kind kind = Rows;
    const char *table = nullptr;
    const char *lineTable = nullptr;
    const char *lineColumn = nullptr;
};

// A column an accepted create takes from the server's answer besides the server id.
struct SyncWriteBackColumn {
    const char *column;
    std::vector<const char *> sourceKeys; // looked up in the answer's source member first
    std::vector<const char *> answerKeys; // then in the answer itself
    // Fixed SQL, its one `?` the local id: the answer's value is taken only where it holds.
    const char *onlyWhen = nullptr;
    // The table whose rows the value names by server id: the local id of the row holding it is
    // written, the server's id while no row does.
    const char *localOf = nullptr;
};

// Everything the queue and the push know of one queue entity type ("product").
struct SyncQueueType {
    const char *type;
    int bucket = 4; // the sending order: a record goes after the records it refers to
    const char16_t *icon = nullptr;
    const char16_t *nameEn = nullptr;
    const char16_t *nameAr = nullptr;
    // Where a newer payload of a create overtaken on the wire goes as an update; a path that ends
    // in the record's id is given without it (pathNamesRecord).
    const char *updateMethod = nullptr;
    const char *updatePath = nullptr;
    bool pathNamesRecord = false;
    // The table an accepted create writes the server id to; null: nothing to write back.
    const char *writeBackTable = nullptr;
    bool writeBackSynced = false;
    const char *writeBackSource = nullptr;
    std::vector<SyncWriteBackColumn> writeBackColumns;
    bool writeBackSkipEmpty = false;
    const char *syncedTable = nullptr;
    const char *syncedLineTable = nullptr;
    const char *syncedLineColumn = nullptr;
    bool noLocalFlag = false; // accepted without any row to mark
    const char *hardDeleteTable = nullptr;
    const char *versionTable = nullptr;
    const char *ownIdTable = nullptr;
    const char *placeholderTable = nullptr;
    const char *rejectionTable = nullptr;
};

// The list a described pull reads: its path and the keys the answer may carry the rows under.
struct SyncPullList {
    const char *pull;  // "syncBrands"
    const char *table; // the local table it fills
    const char *path;
    std::vector<const char *> listKeys; // tried in order
};

struct SyncPhasedTask {
    const char *label; // the activity log's entity type
    std::vector<EntityPull> pulls; // each runs only when the one before it succeeded
};

struct SyncPhasedGroup {
    const char *phase;
    int progress;
    const char *name;
    const char *stopText;
    std::vector<SyncPhasedTask> tasks;
};

class SyncEntityRegistry {
public:
    SyncEntityRegistry() = delete;

    // "syncBrands".
    static const char *pullName(EntityPull pull);
    // The pulls a targeted pull of that name runs, in order; empty for a name that is none (the
    // match is exact).
    static std::vector<EntityPull> pullsForName(const QString &name);
    // The pulling rank of a changed entity's name: what others refer to comes first; 9 unranked.
    static int dependencyRank(const QString &name);
    static const std::vector<SyncPhasedGroup> &phasedGroups();
    // The entities the unified pull asks about, in the order they are sent.
    static const QStringList &unifiedEntities();
    // Null for a type no description names.
    static const SyncDeletionRule *deletionRule(const QString &serverType);
    // Null for a type no description names (the match is exact).
    static const SyncQueueType *queueType(const QString &type);
    // Table key (the database object's accessor name, "openingInventories") to table.
    static const QHash<QString, QString> &tablesByKey();
    // The document tables that carry the rejection columns.
    static const QSet<QString> &rejectionTables();
    // The list each described pull reads, in the descriptions' order (the unified ones, which read
    // no list of their own, left out); the pulls written in C++ are not among them.
    static const std::vector<SyncPullList> &describedPullLists();
    // The described fields of the records of a queue type ("product"); null for a type whose
    // fields no description gives.
    static const SyncRecordFields *recordFields(const QString &type);
    // The same for the records of a table ("products").
    static const SyncRecordFields *recordFieldsOfTable(const QString &table);
    static const std::vector<SyncRecordFields> &allRecordFields();
};

} // namespace velmora""")
    return "\n".join(out) + "\n"


def emit_sync_source(entities, groups, prefix, tables_by_name):
    pulls = ordered_pulls(entities, groups)
    out = []
    w = out.append
    w("// Generated from the synced-entity descriptions (core/sync/entities/*.sync) by tools/generate_tables.py.")
    w("// Do not edit: change the descriptions.")
    w(f'#include "{prefix}/sync_entity_registry.h"' if prefix else '#include "sync_entity_registry.h"')
    w("")
    w("#include <array>")
    w("")
    w("namespace velmora {")
    w("")
    w("namespace {")
    w("")
    enumerators = [(pull_enumerator(p), p) for e in pulls for p in e.pulls]
    w(f"constexpr std::array<const char *, {len(enumerators)}> kPullNames{{{{")
    for _, p in enumerators:
        w(f"    {cpp_string(p)},")
    w("}};")
    w("")
    w("struct NameEntry {")
    w("    const char *name;")
    w("    int rank;")
    w("    std::vector<EntityPull> pulls;")
    w("};")
    w("")
    w("const std::vector<NameEntry> &nameEntries()")
    w("{")
    w("    static const std::vector<NameEntry> entries{")
    for e in sorted((e for e in entities if e.name), key=lambda e: e.name):
        targets = e.targets if e.targets is not None else e.pulls
        pulls_text = ", ".join(f"EntityPull::{pull_enumerator(p)}" for p in targets)
        for name, rank in e.names:
            w(f"        {{{cpp_string(name)}, {rank if rank is not None else UNRANKED}, {{{pulls_text}}}}},")
    w("    };")
    w("    return entries;")
    w("}")
    w("")
    w("const QHash<QString, const NameEntry *> &nameIndex()")
    w("{")
    w("    static const QHash<QString, const NameEntry *> index = [] {")
    w("        QHash<QString, const NameEntry *> m;")
    w("        for (const NameEntry &e : nameEntries())")
    w("            m.insert(QString::fromLatin1(e.name), &e);")
    w("        return m;")
    w("    }();")
    w("    return index;")
    w("}")
    w("")
    w("const QHash<QString, SyncDeletionRule> &deletionRules()")
    w("{")
    w("    static const QHash<QString, SyncDeletionRule> rules{")
    kinds = {"rows": "Rows", "with-lines": "WithLines", "with-lines-of-one": "WithLinesOfOne", "no-mirror": "NoMirror"}
    for e in sorted((e for e in entities if e.name), key=lambda e: e.name):
        for types, kind, line_table, line_column in e.deletes:
            table = c_or_null(e.table) if kind != "no-mirror" else "nullptr"
            for t in types:
                w(f"        {{QStringLiteral({cpp_string(t)}), {{SyncDeletionRule::{kinds[kind]}, {table}, "
                  f"{c_or_null(line_table)}, {c_or_null(line_column)}}}}},")
    w("    };")
    w("    return rules;")
    w("}")
    w("")
    w("const QHash<QString, SyncQueueType> &queueTypes()")
    w("{")
    w("    static const QHash<QString, SyncQueueType> types = [] {")
    w("        QHash<QString, SyncQueueType> m;")
    for e in sorted((e for e in entities if e.name), key=lambda e: e.name):
        for q in e.queues:
            w("        {")
            w(f"            SyncQueueType t{{{cpp_string(q.name)}}};")
            if q.bucket is not None:
                w(f"            t.bucket = {q.bucket};")
            if q.label:
                w(f"            t.icon = {cpp_u16(q.label[0])};")
                w(f"            t.nameEn = {cpp_u16(q.label[1])};")
                w(f"            t.nameAr = {cpp_u16(q.label[2])};")
            if q.update:
                method, path = q.update
                names_record = path.endswith("{id}")
                w(f"            t.updateMethod = {cpp_string(method)};")
                w(f"            t.updatePath = {cpp_string(path[:-4] if names_record else path)};")
                if names_record:
                    w("            t.pathNamesRecord = true;")
            if q.write_back:
                w(f"            t.writeBackTable = {cpp_string(q.write_back['table'])};")
                if q.write_back["synced"]:
                    w("            t.writeBackSynced = true;")
            if q.write_back_source:
                w(f"            t.writeBackSource = {cpp_string(q.write_back_source)};")
            for column, source, answer, condition, local_of in q.write_back_columns:
                src = ", ".join(cpp_string(k) for k in source)
                ans = ", ".join(cpp_string(k) for k in answer)
                w(f"            t.writeBackColumns.push_back({{{cpp_string(column)}, {{{src}}}, {{{ans}}}, {c_or_null(condition)}, {c_or_null(local_of)}}});")
            if q.write_back_skip_empty:
                w("            t.writeBackSkipEmpty = true;")
            for attr, field in (("synced", "syncedTable"), ("hard_delete", "hardDeleteTable"), ("version", "versionTable"),
                                ("own_id", "ownIdTable"), ("placeholder", "placeholderTable"), ("rejectable", "rejectionTable")):
                if getattr(q, attr):
                    w(f"            t.{field} = {cpp_string(getattr(q, attr))};")
            if q.synced_lines:
                w(f"            t.syncedLineTable = {cpp_string(q.synced_lines[0])};")
                w(f"            t.syncedLineColumn = {cpp_string(q.synced_lines[1])};")
            if q.no_local_flag:
                w("            t.noLocalFlag = true;")
            w(f"            m.insert(QStringLiteral({cpp_string(q.name)}), std::move(t));")
            w("        }")
    w("        return m;")
    w("    }();")
    w("    return types;")
    w("}")
    w("")
    out.extend(emit_record_fields_registry(entities))
    w("")
    w("} // namespace")
    w("")
    w("const SyncRecordFields *SyncEntityRegistry::recordFields(const QString &type)")
    w("{")
    w("    for (const SyncRecordFields &r : recordFieldList()) {")
    w("        if (type == QLatin1String(r.type))")
    w("            return &r;")
    w("    }")
    w("    return nullptr;")
    w("}")
    w("")
    w("const SyncRecordFields *SyncEntityRegistry::recordFieldsOfTable(const QString &table)")
    w("{")
    w("    for (const SyncRecordFields &r : recordFieldList()) {")
    w("        if (table == QLatin1String(r.table))")
    w("            return &r;")
    w("    }")
    w("    return nullptr;")
    w("}")
    w("")
    w("const std::vector<SyncRecordFields> &SyncEntityRegistry::allRecordFields()")
    w("{")
    w("    return recordFieldList();")
    w("}")
    w("")
    w("const char *SyncEntityRegistry::pullName(EntityPull pull)")
    w("{")
    w("    return kPullNames[size_t(pull)];")
    w("}")
    w("")
    w("std::vector<EntityPull> SyncEntityRegistry::pullsForName(const QString &name)")
    w("{")
    w("    const NameEntry *entry = nameIndex().value(name);")
    w("    return entry ? entry->pulls : std::vector<EntityPull>{};")
    w("}")
    w("")
    w("int SyncEntityRegistry::dependencyRank(const QString &name)")
    w("{")
    w("    const NameEntry *entry = nameIndex().value(name);")
    w(f"    return entry ? entry->rank : {UNRANKED};")
    w("}")
    w("")
    w("const std::vector<SyncPhasedGroup> &SyncEntityRegistry::phasedGroups()")
    w("{")
    w("    static const std::vector<SyncPhasedGroup> groups{")
    for name, progress, step, stop in groups:
        tasks = [e for e in pulls if e.phase[0] == name]
        w(f"        {{{cpp_string(name)}, {progress}, {cpp_string(step)}, {cpp_string(stop)},")
        w("         {")
        for e in tasks:
            ps = ", ".join(f"EntityPull::{pull_enumerator(p)}" for p in e.pulls)
            w(f"             {{{cpp_string(e.phase[2])}, {{{ps}}}}},")
        w("         }},")
    w("    };")
    w("    return groups;")
    w("}")
    w("")
    w("const QStringList &SyncEntityRegistry::unifiedEntities()")
    w("{")
    w("    static const QStringList names{")
    for e in sorted((e for e in entities if e.name and e.unified is not None), key=lambda e: e.unified):
        w(f"        QStringLiteral({cpp_string(e.name)}),")
    w("    };")
    w("    return names;")
    w("}")
    w("")
    w("const SyncDeletionRule *SyncEntityRegistry::deletionRule(const QString &serverType)")
    w("{")
    w("    const auto it = deletionRules().constFind(serverType);")
    w("    return it == deletionRules().constEnd() ? nullptr : &*it;")
    w("}")
    w("")
    w("const SyncQueueType *SyncEntityRegistry::queueType(const QString &type)")
    w("{")
    w("    const auto it = queueTypes().constFind(type);")
    w("    return it == queueTypes().constEnd() ? nullptr : &*it;")
    w("}")
    w("")
    w("const QHash<QString, QString> &SyncEntityRegistry::tablesByKey()")
    w("{")
    w("    static const QHash<QString, QString> tables{")
    named = set()
    for e in entities:
        if e.table:
            named.add(e.table)
        for q in e.queues:
            for t in (q.own_id, q.placeholder):
                if t:
                    named.add(t)
    for t in sorted(named):
        w(f"        {{QStringLiteral({cpp_string(tables_by_name[t].accessor)}), QStringLiteral({cpp_string(t)})}},")
    w("    };")
    w("    return tables;")
    w("}")
    w("")
    w("const QSet<QString> &SyncEntityRegistry::rejectionTables()")
    w("{")
    w("    static const QSet<QString> tables{")
    rejected = sorted({q.rejectable for e in entities for q in e.queues if q.rejectable})
    for t in rejected:
        w(f"        QStringLiteral({cpp_string(t)}),")
    w("    };")
    w("    return tables;")
    w("}")
    w("")
    w("const std::vector<SyncPullList> &SyncEntityRegistry::describedPullLists()")
    w("{")
    w("    static const std::vector<SyncPullList> lists{")
    for e in entities:
        spec = e.pull_spec
        if not spec or spec.unified:
            continue
        keys = ", ".join(cpp_string(k) for k in spec.lists)
        w(f"        {{{cpp_string(spec.name)}, {cpp_string(e.table)}, {cpp_string(spec.path)}, {{{keys}}}}},")
    w("    };")
    w("    return lists;")
    w("}")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"


def generate_sync(paths, out_dir, prefix, all_tables, table_prefix):
    tables_by_name = {t.sql: t for t in all_tables}
    entities = [parse_sync_file(p, tables_by_name) for p in sorted(paths)]
    groups = check_sync(entities, tables_by_name)
    check_record_fields(entities, tables_by_name)
    write_if_changed(os.path.join(out_dir, "record_fields.h"), emit_record_fields_header(entities, tables_by_name))
    write_if_changed(os.path.join(out_dir, "record_fields.cpp"), emit_record_fields_source(entities, tables_by_name, table_prefix))
    write_if_changed(os.path.join(out_dir, "sync_entity_registry.h"), emit_sync_header(entities, groups, prefix))
    write_if_changed(os.path.join(out_dir, "sync_entity_registry.cpp"), emit_sync_source(entities, groups, prefix, tables_by_name))
    write_if_changed(os.path.join(out_dir, "master_data_pulls.cpp"), emit_master_data_pulls(entities, tables_by_name))


class MasterDataPull:
    """The pull of an entity the master-data frame runs from its description."""

    def __init__(self, entity, name, line):
        self.entity = entity
        self.name = name
        self.line = line
        self.limit = 0
        self.offset = False
        self.pages = 0
        self.unified = 0
        self.path = None
        self.lists = []
        self.expect = []
        self.contained = None
        self.cursor = None             # (key, policy)
        self.purge = None              # None, "transaction" or "each"
        self.cache = None
        self.also_cache = None
        self.needs = []
        self.empty_list_stores = False
        self.summary = None
        self.summary_always = False
        self.hold_back = False
        self.failed_insert = None
        self.unavailable = None
        self.failures = None
        self.strict_lists = False
        self.each_row_alone = False
        self.created_at_default = False
        self.hooked = False
        self.in_columns = False
        self.columns = []              # (column, kind, arguments, default, line)


PULL_KEYS = {"request", "path", "lists", "expect", "contained", "cursor", "purge", "match", "empty-list", "summary",
             "failed-insert", "needs", "unavailable", "failures", "rows", "created-at", "hook", "columns:"}
CURSOR_POLICIES = {"newest": "Newest", "newest-or-now": "NewestOrNow", "written": "Written", "written-or-now": "WrittenOrNow",
                   "none": "None"}
ID_CACHES = {"Category", "Brand", "Unit", "Contact", "Account", "Product", "Role", "SubscriptionType", "Subscription",
             "Currency", "Warehouse", "Variant"}
# Column kind: (table column type, arguments it takes, whether "default" may follow).
COLUMN_KINDS = {
    "text": ("text", "keys", True),
    "real": ("real", "keys", True),
    "integer": ("integer", "key", True),
    "whole": ("integer", "key", True),
    "flag": ("bool", "key", False),
    "date": ("datetime", "key", True),
    "local-date": ("datetime", "key", False),
    "strict-real": ("real", "key", True),
    "strict-integer": ("integer", "key", True),
    "json": ("text", "key", False),
    "now-on-update": ("datetime", "none", False),
    "name-en": ("text", "fallback", False),
    "name-ar": ("text", "none", False),
    "status-active": ("bool", "none", False),
    "version": ("integer", "none", False),
    "ref-or-empty": ("text", "cache key", False),
    "true": ("bool", "none", False),
    "false": ("bool", "none", False),
    "now": ("datetime", "none", False),
    "hook": (None, "none", False),
    "described": (None, "none", False),
}
FRAME_COLUMNS = {"id", "server_id", "created_at"}


def parse_pull_line(spec, key, tokens, path, line, raw_lines, i):
    args = [t[1] for t in tokens[1:]]
    if spec.in_columns:
        parse_pull_column(spec, tokens, path, line)
        return i
    if key not in PULL_KEYS:
        raise DescriptionError(path, line, f"unknown pull key '{key}'")
    if key == "request":
        j = 0
        while j < len(args):
            if args[j] == "limit" and j + 1 < len(args) and args[j + 1].isdigit():
                spec.limit = int(args[j + 1])
                j += 2
            elif args[j] == "offset":
                spec.offset = True
                j += 1
            elif args[j] in ("pages", "unified") and j + 1 < len(args) and args[j + 1].isdigit() and int(args[j + 1]) > 0:
                setattr(spec, args[j], int(args[j + 1]))
                j += 2
            else:
                raise DescriptionError(path, line, "request [limit N] [offset] | request pages N | request unified N")
        if (spec.pages or spec.unified) and (spec.limit or spec.offset):
            raise DescriptionError(path, line, "a paged or unified request sends its own limit and offset")
        if spec.pages and spec.unified:
            raise DescriptionError(path, line, "request pages N | request unified N")
        if spec.unified:
            spec.path, spec.lists = "/sync/unified-pull", ["items"]
    elif key == "path":
        spec.path = word(tokens, 1, path, line, "the list's path")
        if not spec.path.startswith("/"):
            raise DescriptionError(path, line, "a path starts with /")
    elif key == "lists":
        if args[-1:] == ["strict"]:
            spec.strict_lists = True
            args = args[:-1]
        if not args:
            raise DescriptionError(path, line, "lists KEY... [strict]")
        spec.lists = args
    elif key in ("unavailable", "failures"):
        setattr(spec, key, text_token(tokens, 1, path, line, "the line's text"))
    elif key == "rows":
        if args != ["each-alone"]:
            raise DescriptionError(path, line, "rows each-alone")
        spec.each_row_alone = True
    elif key == "created-at":
        if args != ["column-default"]:
            raise DescriptionError(path, line, "created-at column-default")
        spec.created_at_default = True
    elif key == "expect":
        if not args or not all(a.isdigit() for a in args):
            raise DescriptionError(path, line, "expect STATUS...")
        spec.expect = [int(a) for a in args]
    elif key == "contained":
        spec.contained = text_token(tokens, 1, path, line, "the failure's text")
    elif key == "cursor":
        if args == ["none"]:
            spec.cursor = ("", "None")
        elif len(args) != 2 or args[1] not in CURSOR_POLICIES or args[1] == "none":
            raise DescriptionError(path, line, f"cursor none | cursor KEY {'|'.join(sorted(set(CURSOR_POLICIES) - {'none'}))}")
        else:
            spec.cursor = (args[0], CURSOR_POLICIES[args[1]])
    elif key == "purge":
        if args == ["whole-list"]:
            spec.purge = "transaction"
        elif args == ["whole-list", "each"]:
            spec.purge = "each"
        else:
            raise DescriptionError(path, line, "purge whole-list [each]")
    elif key == "match":
        if len(args) == 2 and args[0] == "cache" and args[1] in ID_CACHES:
            spec.cache = args[1]
        elif args == ["run-map"]:
            pass
        elif len(args) == 3 and args[:2] == ["run-map", "also-cache"] and args[2] in ID_CACHES:
            spec.also_cache = args[2]
        else:
            raise DescriptionError(path, line, "match cache KIND | match run-map [also-cache KIND]")
    elif key == "empty-list":
        if args != ["stores"]:
            raise DescriptionError(path, line, "empty-list stores")
        spec.empty_list_stores = True
    elif key == "summary":
        spec.summary = text_token(tokens, 1, path, line, "the summary")
        if args[1:] == ["always"]:
            spec.summary_always = True
        elif len(args) != 1:
            raise DescriptionError(path, line, 'summary "TEXT" [always]')
    elif key == "needs":
        if not args or any(a not in ID_CACHES for a in args):
            raise DescriptionError(path, line, "needs CACHE... (" + ", ".join(sorted(ID_CACHES)) + ")")
        spec.needs = args
    elif key == "failed-insert":
        if args[:1] != ["holds-back"] or len(args) > 2:
            raise DescriptionError(path, line, 'failed-insert holds-back ["TEXT"]')
        if len(args) == 2:
            spec.failed_insert = text_token(tokens, 2, path, line, "the line's text")
        spec.hold_back = True
    elif key == "hook":
        if args:
            raise DescriptionError(path, line, "the hooks are registered under the pull's name: 'hook' alone")
        spec.hooked = True
    elif key == "columns:":
        spec.in_columns = True
    return i


def parse_pull_column(spec, tokens, path, line):
    words = [t[1] for t in tokens]
    if len(words) < 2:
        raise DescriptionError(path, line, "COLUMN KIND [ARGUMENTS] [default VALUE]")
    column, kind, rest = words[0], words[1], words[2:]
    if kind not in COLUMN_KINDS:
        raise DescriptionError(path, line, f"column kind is one of {', '.join(sorted(COLUMN_KINDS))}")
    _, takes, defaults = COLUMN_KINDS[kind]
    default = None
    if "default" in rest:
        at = rest.index("default")
        if not defaults or at != len(rest) - 2:
            raise DescriptionError(path, line, f"'{kind}' takes no default here")
        default = rest[at + 1]
        rest = rest[:at]
    expected = {"keys": 1, "key": 1, "none": 0, "cache key": 2}
    if takes == "fallback":
        if rest not in ([], ) and not (len(rest) == 2 and rest[0] == "fallback"):
            raise DescriptionError(path, line, "name-en [fallback KEY]")
    elif len(rest) != expected[takes]:
        raise DescriptionError(path, line, f"'{kind}' takes: {takes}")
    if takes == "cache key" and rest[0] not in ID_CACHES:
        raise DescriptionError(path, line, f"unknown id cache {rest[0]}")
    spec.columns.append((column, kind, rest, default, line))


def check_pull_spec(spec, tables_by_name):
    e = spec.entity
    path = e.path
    for what, value in (("path", spec.path), ("lists", spec.lists), ("cursor", spec.cursor)):
        if not value:
            raise DescriptionError(path, spec.line, f"pull {spec.name} needs '{what}'")
    if spec.cursor[1] == "None" and (spec.pages or spec.unified):
        raise DescriptionError(path, spec.line, "a paged or unified pull has a cursor")
    if (spec.each_row_alone or spec.strict_lists) and (spec.pages or spec.unified):
        raise DescriptionError(path, spec.line, "'rows each-alone' and strict lists are for one request")
    if spec.hold_back and spec.cursor[1] not in ("Written", "WrittenOrNow"):
        raise DescriptionError(path, spec.line, "rows held back need a cursor that follows the rows written")
    if spec.cache and spec.also_cache:
        raise DescriptionError(path, spec.line, "a pull matches through a cache or a run map, not both")
    if not spec.columns:
        raise DescriptionError(path, spec.line, f"pull {spec.name} has no 'columns:'")
    table = tables_by_name[e.table]
    if isinstance(table, SqlOnlyTable):
        raise DescriptionError(path, spec.line, "the frame writes through a described table")
    by_name = {c.sql: c for c in table.columns}
    named = set()
    for column, kind, rest, default, line in spec.columns:
        if column in named:
            raise DescriptionError(path, line, f"column {column} is given twice")
        named.add(column)
        if column in FRAME_COLUMNS:
            raise DescriptionError(path, line, f"the frame writes {column}")
        if column not in by_name:
            raise DescriptionError(path, line, f"table {e.table} has no column {column}")
        c = by_name[column]
        wanted = COLUMN_KINDS[kind][0]
        if wanted is not None and c.kind != wanted:
            raise DescriptionError(path, line, f"'{kind}' reads a {wanted} value; {column} is {c.kind}")
        if kind == "hook" and not spec.hooked:
            raise DescriptionError(path, line, f"column {column} is left to a hook, but the pull has no 'hook'")
        if kind in ("local-date", "json") and not c.nullable:
            raise DescriptionError(path, line, f"local-date may give none; {column} is not nullable")
        if kind == "name-ar" and not c.nullable:
            raise DescriptionError(path, line, f"name-ar may give none; {column} is not nullable")
        if kind in ("text", "real", "integer", "whole", "date", "strict-real", "strict-integer") and default is None and not c.nullable:
            raise DescriptionError(path, line, f"{column} is not nullable: give a default")


def column_value(spec, column, kind, rest, default, c, path, line):
    """The C++ expression of a described column."""
    keys = lambda: "{" + ", ".join(cpp_string(k) for k in rest[0].split("|")) + "}"
    if kind == "text":
        value = f"masterData::text(r.row, {keys()})"
    elif kind == "real":
        value = f"masterData::real(r.row, {keys()})"
    elif kind == "integer":
        value = f"EntityPullService::_intAt(r.row, {cpp_string(rest[0])})"
    elif kind == "whole":
        value = f"EntityPullService::_intText(r.row, {cpp_string(rest[0])})"
    elif kind == "date":
        value = f"masterData::date(r.row, {cpp_string(rest[0])})"
    elif kind == "strict-real":
        value = f"masterData::strictReal(r.row, {cpp_string(rest[0])})"
    elif kind == "strict-integer":
        value = f"masterData::strictInteger(r.row, {cpp_string(rest[0])})"
    elif kind == "json":
        return f"masterData::jsonText(r.row, {cpp_string(rest[0])})"
    elif kind == "now-on-update":
        return f"r.localId ? decltype(c.{c.cpp_name})(r.now) : decltype(c.{c.cpp_name})()"
    elif kind == "local-date":
        return f"EntityPullService::_localDateAt(r.row, {cpp_string(rest[0])})"
    elif kind == "flag":
        return f"EntityPullService::_flag(r.row, {cpp_string(rest[0])})"
    elif kind == "name-en":
        fallback = f", {cpp_string(rest[1])}" if rest else ""
        return f"EntityPullService::_englishName(r.row, names{fallback})"
    elif kind == "name-ar":
        return "EntityPullService::_arabicName(r.row, names)"
    elif kind == "status-active":
        return "masterData::statusActive(r.row)"
    elif kind == "version":
        return "EntityPullService::_version(r.row)"
    elif kind == "ref-or-empty":
        value = f"masterData::refOrEmpty(r.service.idCache(IdCacheKind::{rest[0]}), r.row, {cpp_string(rest[1])})"
        return f"std::optional<QString>({value})" if c.nullable else value
    elif kind in ("true", "false"):
        return kind
    elif kind == "now":
        return "r.now"
    if default is None:
        return value
    if default == "now":
        if kind != "date":
            raise DescriptionError(path, line, "'default now' is for dates")
        fallback = "r.now"
    elif default == "server-id":
        if kind != "text":
            raise DescriptionError(path, line, "'default server-id' is for texts")
        fallback = "r.serverId"
    elif default.startswith("'") and default.endswith("'") and len(default) >= 2:
        if kind != "text":
            raise DescriptionError(path, line, "a quoted default is for texts")
        fallback = f"QStringLiteral({cpp_string(default[1:-1])})" if default != "''" else "QString()"
    else:
        try:
            number = float(default)
        except ValueError:
            raise DescriptionError(path, line, f"default {default} is no value")
        if kind in ("integer", "whole", "strict-integer"):
            if number != int(number):
                raise DescriptionError(path, line, f"{column} takes a whole default")
            fallback = f"qint64({int(number)})"
        elif kind in ("real", "strict-real"):
            fallback = repr(number)
        else:
            raise DescriptionError(path, line, "a number default is for numbers")
    value = f"{value}.value_or({fallback})"
    return f"{c.cpp_type}({value})" if c.nullable else value


def emit_master_data_pulls(entities, tables_by_name):
    specs = [e.pull_spec for e in entities if e.pull_spec]
    out = []
    w = out.append
    w("// Generated from the synced-entity descriptions (core/sync/entities/*.sync) by tools/generate_tables.py.")
    w("// Do not edit: change the descriptions (a pull block), or the entity's hooks.")
    w('#include "core/sync/pull/frames/master_data_pull_frame.h"')
    w("")
    w("namespace velmora {")
    w("")
    w("namespace {")
    for spec in specs:
        e = spec.entity
        table = tables_by_name[e.table]
        by_name = {c.sql: c for c in table.columns}
        stem = lower_camel(e.name)
        w("")
        w(f"void {stem}Columns(const MasterDataRow &r, {table.companion} &c)")
        w("{")
        if any(kind in ("name-en", "name-ar") for _, kind, _, _, _ in spec.columns):
            w('    const LocalizedNames names = EntityPullService::_localizedNames(r.row, "name");')
        record = next((rf for rf in e.record_fields if rf.table == e.table), None)
        if any(kind == "described" for _, kind, _, _, _ in spec.columns):
            w("    const WireRow wire(r.row, masterData::localOf(r), !r.localId);")
        for column, kind, rest, default, line in spec.columns:
            if kind == "hook":
                continue
            c = by_name[column]
            if kind == "described":
                f = next(f for f in record.fields if f.column == column)
                for text in field_read_lines(f, c, e.path, row="wire"):
                    w(text)
                continue
            w(f"    c.{c.cpp_name} = {column_value(spec, column, kind, rest, default, c, e.path, line)};")
        if all(kind == "hook" for _, kind, _, _, _ in spec.columns):
            w("    (void)r;")
            w("    (void)c;")
        w("}")
        w("")
        w(f"const MasterDataPullSpec<{table.descriptor}> k{upper_camel(e.name)}Pull{{")
        w("    .settings = {")
        settings_start = len(out)
        w(f"    .pullName = {cpp_string(spec.name)},")
        w(f"    .table = {cpp_string(e.table)},")
        w(f"    .cursorKey = {cpp_string(spec.cursor[0])},")
        w(f"    .path = {cpp_string(spec.path)},")
        w("    .listKeys = {" + ", ".join(cpp_string(k) for k in spec.lists) + "},")
        if spec.limit:
            w(f"    .limit = {spec.limit},")
        if spec.offset:
            w("    .offset = true,")
        if spec.pages:
            w(f"    .pageSize = {spec.pages},")
        if spec.expect:
            w("    .expected = {" + ", ".join(str(x) for x in spec.expect) + "},")
        if spec.contained:
            w(f"    .containedFailure = {cpp_string(spec.contained)},")
        w(f"    .cursor = MasterDataCursor::{spec.cursor[1]},")
        if spec.purge:
            w("    .purge = true,")
        if spec.purge == "each":
            w("    .purgeEachAlone = true,")
        if spec.cache:
            w(f"    .cache = IdCacheKind::{spec.cache},")
        if spec.also_cache:
            w(f"    .alsoCache = IdCacheKind::{spec.also_cache},")
        if spec.needs:
            w("    .needs = {" + ", ".join(f"IdCacheKind::{k}" for k in spec.needs) + "},")
        if spec.empty_list_stores:
            w("    .emptyListStores = true,")
        if spec.unified:
            w(f"    .unifiedPageSize = {spec.unified},")
        for field, value in (("unavailable", spec.unavailable), ("failures", spec.failures)):
            if value:
                w(f"    .{field} = {cpp_string(value)},")
        if spec.strict_lists:
            w("    .strictLists = true,")
        if spec.each_row_alone:
            w("    .eachRowAlone = true,")
        if spec.created_at_default:
            w("    .createdAtDefault = true,")
        if spec.hold_back:
            w("    .holdBackFailedInserts = true,")
        if spec.failed_insert:
            w(f"    .failedInsert = {cpp_string(spec.failed_insert)},")
        if spec.summary:
            w(f"    .summary = {cpp_string(spec.summary)},")
        if spec.summary_always:
            w("    .summaryAlways = true,")
        if spec.hooked:
            w("    .hooked = true,")
        out[settings_start:] = ["    " + line for line in out[settings_start:]]
        w("    },")
        w(f"    .columns = &{stem}Columns,")
        w("};")
    w("")
    w("} // namespace")
    for spec in specs:
        w("")
        w(f"QCoro::Task<void> EntityPullService::{spec.name}In(PullRun run)")
        w("{")
        w(f"    auto pull = runMasterDataPull(shared_from_this(), &k{upper_camel(spec.entity.name)}Pull, std::move(run));")
        w("    co_await pull;")
        w("}")
    w("")
    w("} // namespace velmora")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder for the generated files")
    parser.add_argument("--include-prefix", default="", help="path under which the headers are included")
    parser.add_argument("--database-base", action="store_true", help="also write app_database_base.h and .cpp")
    parser.add_argument("--sync-out", help="folder for the synced-entity registry")
    parser.add_argument("--sync-prefix", default="", help="path under which the registry's header is included")
    parser.add_argument("--sync", action="append", default=[], help="a synced-entity description (*.sync); repeated")
    parser.add_argument("descriptions", nargs="*")
    args = parser.parse_args()

    prefix = args.include_prefix.strip("/")
    everything = []
    stems = []
    try:
        seen = {}
        for path in sorted(args.descriptions):
            stem = os.path.splitext(os.path.basename(path))[0]
            if stem in stems:
                raise DescriptionError(path, 1, f"another description is also named {stem}.table")
            tables = parse_file(path)
            for t in tables:
                for key, what in ((t.sql, "table"), (t.row, "row type"), (t.companion, "partial-row type"),
                                  (t.descriptor, "descriptor"), (t.accessor, "accessor")):
                    if (what, key) in seen:
                        raise DescriptionError(path, t.line, f"{what} {key} is also declared in {seen[(what, key)]}")
                    seen[(what, key)] = path
                if ("position", t.position) in seen and args.database_base:
                    raise DescriptionError(path, t.line,
                                           f"position {t.position} is also taken in {seen[('position', t.position)]}")
                seen[("position", t.position)] = path
            stems.append(stem)
            everything.extend(tables)
            source = os.path.basename(path)
            write_if_changed(os.path.join(args.out, header_name(stem)), emit_header(stem, tables, prefix, source))
            write_if_changed(os.path.join(args.out, f"{stem}_table.cpp"), emit_source(stem, tables, prefix, source))
    except DescriptionError as e:
        print(e, file=sys.stderr)
        return 1
    if args.sync_out:
        try:
            generate_sync(args.sync, args.sync_out, args.sync_prefix.strip("/"), everything, prefix)
        except DescriptionError as e:
            print(e, file=sys.stderr)
            return 1
    if args.database_base:
        ordered = sorted(everything, key=lambda t: (t.position, t.sql))
        write_if_changed(os.path.join(args.out, "app_database_base.h"), emit_base(ordered, prefix, stems))
        write_if_changed(os.path.join(args.out, "app_database_base.cpp"), emit_base_source(ordered, prefix))
    return 0


if __name__ == "__main__":
    sys.exit(main())
