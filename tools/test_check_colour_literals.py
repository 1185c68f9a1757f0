#!/usr/bin/env python3
"""Colours the colour check must name, and look-alikes it must leave alone."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_colour_literals  # noqa: E402

FLAGGED = [
    ("QColor from bytes", "p.setPen(QColor(0x1A, 0x16, 0x13));"),
    ("QColor from decimals", "QColor shadow = QColor(0, 0, 0, 40);"),
    ("QColor variable from bytes", "const QColor kInk(0x1A, 0x16, 0x13);"),
    ("QColor from a global colour", "p.setBrush(QColor(Qt::white));"),
    ("QColor from a name", 'QColor c("#fff");'),
    ("global colour", "p.setPen(Qt::white);"),
    ("fromRgb of numbers", "auto c = QColor::fromRgbF(0.1, 0.2, 0.3);"),
    ("kit rgb helper", "return kit::rgb(0x8A847E);"),
    ("any six-digit hex", "return by(0xE4F2F0, 0x1C3A36);"),
    ("opaque ARGB", "static const QList<QRgb> c{0xFF0EA5E9};"),
    ("style sheet colour", 'w->setStyleSheet(QStringLiteral("color: #F3EFE9;"));'),
    ("style sheet rgba", 'w->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 40);"));'),
    ("style sheet font size", 'l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px; color: %1;"));'),
    ("style sheet radius", 'w->setStyleSheet(QStringLiteral("#box { border-radius: 10px; }"));'),
    ("style sheet single corner", 'w->setStyleSheet(QStringLiteral("border-top-left-radius: 6px;"));'),
    ("pixel size", "f.setPixelSize(18);"),
    ("point size", "font.setPointSizeF(9.5);"),
    ("painted radius", "p.drawRoundedRect(rect(), 12, 12);"),
    ("path radius", "path.addRoundedRect(QRectF(0, 0, w, h), 8.5, 8.5, Qt::AbsoluteSize);"),
    ("lighter tint", "const QColor tint = kit.danger.lighter(185);"),
    ("darker tint", 'QString s = kit.danger.darker(130).name();'),
]

CLEAN = [
    ("theme colour", "p.setPen(kit::colors(this).text);"),
    ("transparent", "pm.fill(Qt::transparent); p.setBrush(QColor(Qt::transparent));"),
    ("empty colour", "QColor c; QColor d = QColor(); return QColor();"),
    ("code point", "inline constexpr MaterialIcon MaterialIcon::tune{0xe429};"),
    ("hash mask", "constexpr size_t mask = 0x1fffffff;"),
    ("colour in a comment", "int x = 1; // was #1A1613 and QColor(0, 0, 0)"),
    ("block comment", "/* Qt::white on QColor(0x0E, 0x8C, 0x7C) */ int y = 2;"),
    ("colour from a value", "QColor c = QColor::fromRgba(choices.at(i));"),
    ("hash in a string that is no colour", 'QString s = QStringLiteral("Order #12");'),
    ("font size from the theme", 'l->setStyleSheet(QStringLiteral("font-size: %1px;").arg(style.fontSize));'),
    ("radius from the theme", 'w->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(AppCorner::card));'),
    ("no corner", 'w->setStyleSheet(QStringLiteral("border-radius: 0; border-radius: 0px;"));'),
    ("size from a value", "f.setPixelSize(std::max(1, qRound(pixelSize)));"),
    ("radius from the theme, painted", "p.drawRoundedRect(QRectF(0, 0, 10, 10), radius, radius);"),
    ("square painted corner", "p.drawRoundedRect(r, 0, 0);"),
    ("a word holding lighter", "bool lighterTheme = isLight(); setLighter(true);"),
]


class ColourCheckTest(unittest.TestCase):
    def test_flagged(self):
        for name, code in FLAGGED:
            with self.subTest(name):
                self.assertTrue(check_colour_literals.check_text(code), code)

    def test_clean(self):
        for name, code in CLEAN:
            with self.subTest(name):
                self.assertEqual(check_colour_literals.check_text(code), [], code)

    def test_reports_the_line(self):
        found = check_colour_literals.check_text("int a;\n\np.setPen(Qt::black);\n")
        self.assertEqual([line for line, _ in found], [3])

    def test_the_theme_and_the_allowed_files_are_left_alone(self):
        with tempfile.TemporaryDirectory() as root:
            for rel in ("src/core/theme/kit_colors.cpp", "src/shared/filters/saved_filter.cpp", "src/shared/widgets/v_x.cpp"):
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write("QColor c(0x1A, 0x16, 0x13);\n")
            findings = check_colour_literals.check_tree(root)
        self.assertEqual(len(findings), 1)
        self.assertTrue(findings[0].startswith("src/shared/widgets/v_x.cpp:1:"), findings[0])

    def test_a_planted_size_radius_or_tint_fails_the_tree(self):
        planted = ('l->setStyleSheet(QStringLiteral("font-size: 18px;"));\n'
                   'p.drawRoundedRect(r, 12, 12);\n'
                   'QColor t = kit.danger.lighter(185);\n')
        with tempfile.TemporaryDirectory() as root:
            for rel in ("src/core/theme/kit_colors.cpp", "src/features/pos/ui/widgets/cart_panel.cpp"):
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(planted)
            findings = check_colour_literals.check_tree(root)
            self.assertEqual(check_colour_literals.main(["check", root]), 1)
        self.assertEqual([f.split(":")[:2] for f in findings],
                         [["src/features/pos/ui/widgets/cart_panel.cpp", str(n)] for n in (1, 2, 3)])


if __name__ == "__main__":
    unittest.main()
