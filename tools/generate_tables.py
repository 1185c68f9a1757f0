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
    if args.database_base:
        ordered = sorted(everything, key=lambda t: (t.position, t.sql))
        write_if_changed(os.path.join(args.out, "app_database_base.h"), emit_base(ordered, prefix, stems))
        write_if_changed(os.path.join(args.out, "app_database_base.cpp"), emit_base_source(ordered, prefix))
    return 0


if __name__ == "__main__":
    sys.exit(main())
