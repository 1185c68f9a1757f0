#!/usr/bin/env python3
"""Cases the string builder check must flag, and look-alikes it must leave alone."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_string_builder  # noqa: E402

DECLS = "QString a, b, c, d, key; QByteArray data; QVariant v; bool cond; int n; QList<int> list;\n"

FLAGGED = [
    ("lambda returning a sum with a temporary",
     'auto f = [](const QString &k) { return QStringLiteral("x-") + k; };'),
    ("lambda over several lines with specifiers",
     'auto f = [n]() mutable noexcept {\n    ++n;\n    return key % QString::number(n);\n};'),
    ("auto variable", 'auto label = QStringLiteral("a") + key;'),
    ("const auto reference", 'const auto &s = tr("x") + QLatin1Char(\':\');'),
    ("parenthesised sum", 'auto s = (u"a" + key);'),
    ("function with a deduced return type", 'auto f() { return QString::number(1) + u"x"; }'),
    ("make_pair argument", 'auto p = std::make_pair(QStringLiteral("a") + key, 1);'),
    ("qMakePair argument", 'headers.append(qMakePair(QByteArray("A"), QByteArray("B ") + data));'),
    ("string method then sum", 'auto s = key.trimmed() + u"!";'),
    ("method that always gives a string", 'auto s = v.toString() + u"!";'),
    ("lambda nested in a typed one",
     'auto f = [&]() -> QString { auto g = [&] { return a + b; }; return g(); };'),
    ("both ternary branches are sums", 'auto f = [&] { return cond ? a + b : c + d; };'),
    ("byte arrays", 'auto s = QByteArray("x") + data;'),
    ("qualified translation", 'auto s = QCoreApplication::translate("c", "t") + key;'),
]

CLEAN = [
    ("numbers", 'auto f = [](int x, int y) { return x + y; };'),
    ("trailing return type", 'auto f = [](const QString &k) -> QString { return QStringLiteral("x") + k; };'),
    ("declared QString", 'QString s = QStringLiteral("a") + key;'),
    ("converted explicitly", 'auto s = QString(QStringLiteral("a") + key);'),
    ("size of a string", 'auto n2 = key.size() + 1;'),
    ("number from a string call", 'auto w = QString::number(1).size() + 2;'),
    ("converted in a ternary", 'auto f = [&] { return cond ? a + b : QString(); };'),
    ("iterator arithmetic", 'auto it = list.begin() + 1;'),
    ("plain pointer arithmetic", 'auto p = "abc" + 1;'),
    ("lambda returning a name", 'auto f = [key]() { return key; };'),
    ("QString argument to make_pair", 'auto t = std::make_pair(QString(a + b), 1);'),
    ("in a comment", '// auto s = QStringLiteral("a") + key;'),
    ("plus inside a literal", 'auto s = QStringLiteral("a + b");'),
    ("compound assignment", 'auto s = a += b;'),
    ("call on a parenthesised sum", 'auto s = (a + b).toUpper();'),
    ("sum as a call argument", 'auto f = [&] { return describe(a + b); };'),
    ("generic lambda parameter", 'auto f = [](auto x) { return x; };'),
    ("subscript, not a lambda", 'auto x = items[0] + 1;'),
]


class CheckStringBuilderTest(unittest.TestCase):
    def test_flags_deduced_builders(self):
        for name, code in FLAGGED:
            with self.subTest(name):
                self.assertTrue(check_string_builder.check_text(DECLS + code), code)

    def test_leaves_look_alikes_alone(self):
        for name, code in CLEAN:
            with self.subTest(name):
                self.assertEqual(check_string_builder.check_text(DECLS + code), [], code)

    def test_names_come_from_the_companion_header(self):
        code = 'auto f = [this] { return _title + u"!"; };'
        self.assertEqual(check_string_builder.check_text(code), [])
        self.assertTrue(check_string_builder.check_text(code, "class X { QString _title; };"))

    def test_reports_the_line_of_the_return(self):
        code = DECLS + 'auto f = [&] {\n  if (cond)\n    return QString();\n  return QString(a + b);\n};\n' \
                       'auto g = [&] {\n  return a + b;\n};'
        self.assertEqual([line for line, _ in check_string_builder.check_text(code)], [8])


if __name__ == "__main__":
    unittest.main()
