// Unit names in an Arabic (right-to-left) layout: a unit's own Arabic name, else the Arabic word for
// a common English unit word, else the name as stored.
#include "features/units/data/unit_l10n.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Each _data function feeds its rows to the slot of the same name. A flag picks the layout: true
// asks for the right-to-left name, false must give the stored name back unchanged.
class UnitL10nTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bareNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rtl");
        QTest::addColumn<QString>("ltr");

        // The lookup ignores outer blanks and case, so " KG " finds kg, yet the left-to-right
        // result keeps both blanks and capitals.
        QTest::newRow("capitals and blanks") << " KG " << "كجم" << " KG ";
        // kg and kilograms are separate keys with different Arabic words; reducing one to the
        // other would change the text.
        QTest::newRow("kilograms is another word") << "Kilograms" << "كيلوغرام" << "Kilograms";
        QTest::newRow("plural") << "pcs" << "قطعة" << "pcs";
        QTest::newRow("one letter") << "m" << "متر" << "m";
        QTest::newRow("unknown word") << "Sack" << "Sack" << "Sack";
        // Two known words in one name are no match, because the whole name is the key.
        QTest::newRow("words are whole") << "kg box" << "kg box" << "kg box";
        QTest::newRow("empty") << "" << "" << "";
    }
    void bareNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, rtl);
        QFETCH(QString, ltr);
        QCOMPARE(localizedUnitName(true, name), rtl);
        QCOMPARE(localizedUnitName(false, name), ltr);
    }

    void wholeUnits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nameAr"); // "<none>" for no Arabic name
        QTest::addColumn<QString>("rtl");

        // An Arabic name of two spaces counts as none, so the word for pcs is used.
        QTest::newRow("blank Arabic name falls back to the word") << " PCS " << "  " << "قطعة";
        // box is also in the map, so this row fails if the map is asked before the unit's own
        // name.
        QTest::newRow("own Arabic name wins") << "box" << "علبة كبيرة" << "علبة كبيرة";
        QTest::newRow("no Arabic name, unknown word") << "Sack" << "<none>" << "Sack";
        QTest::newRow("no Arabic name, known word") << "Dozen" << "<none>" << "دزينة";
    }
    void wholeUnits()
    {
        QFETCH(QString, name);
        QFETCH(QString, nameAr);
        QFETCH(QString, rtl);
        Unit unit{.id = "u1", .name = name};
        // The marker leaves nameAr unset, a different case from the blank text in the first row.
        if (nameAr != u"<none>")
            unit.nameAr = nameAr;
        QCOMPARE(UnitL10n::localizedName(unit, true), rtl);
        QCOMPARE(UnitL10n::localizedName(unit, false), name);
    }

    void everyWordOfTheMapIsFound()
    {
        const QStringList words{"piece", "pieces", "pc", "pcs", "unit", "units", "kg", "kilogram", "kilograms", "g",
                                "gram", "grams", "mg", "milligram", "l", "liter", "litre", "ml", "milliliter", "box",
                                "boxes", "carton", "cartons", "pack", "packs", "package", "bag", "bags", "bottle",
                                "bottles", "can", "cans", "dozen", "pair", "pairs", "set", "sets", "roll", "rolls",
                                "meter", "meters", "m", "cm", "centimeter", "mm", "millimeter", "inch", "inches",
                                "foot", "feet", "yard", "hour", "hours", "day", "days", "month", "months", "year",
                                "years"};
        // The count guards the list itself: a word dropped from it would otherwise go untested
        // without notice.
        QCOMPARE(words.size(), 59);
        // Upper case makes each lookup depend on the case being ignored; the message names the
        // word that failed.
        for (const QString &w : words)
            QVERIFY2(unitArabicFallback(w.toUpper()), qPrintable(w));
        QCOMPARE(unitArabicFallback("grams"), std::optional<QString>(QStringLiteral("غرام")));
        QCOMPARE(unitArabicFallback("litre"), unitArabicFallback("liter"));
        QVERIFY(!unitArabicFallback("tonne"));
    }
};

VELMORA_TEST_GUILESS_MAIN(UnitL10nTest)
#include "tst_unit_l10n.moc"
