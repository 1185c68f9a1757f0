/*
 * Checks that the code point behind each listed icon gives the same glyph that the icon font
 * substitutes for the icon's written name. Each data row pairs an icon with its name; the test
 * looks the code up directly in the raw font, shapes the name through a text layout, and compares
 * the two lists of glyph indexes. The fonts have to be registered before the first row runs, which
 * the init step sees to.
 */
#include "core/theme/app_fonts.h"
#include "shared/widgets/material_icon.h"
#include "support/test_main.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace velmora;

// Lets the icon be a column type in the test table. The macro specialises a Qt template, so it has
// to stand outside any namespace and use the qualified name.
Q_DECLARE_METATYPE(velmora::MaterialIcon)

class MaterialIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // When this check fails, QtTest runs none of the rows, so a missing font is reported once and
    // not once per icon.
    void initTestCase() { QVERIFY(AppFonts::ensureRegistered()); }

    // Each named icon is the glyph the font itself gives that name (its ligature).
    void codePointsNameTheRightGlyphs_data()
    {
        QTest::addColumn<MaterialIcon>("icon");
        QTest::addColumn<QString>("name");
        const std::pair<MaterialIcon, const char *> icons[] = {
            {MaterialIcon::add, "add"}, {MaterialIcon::arrowBack, "arrow_back"}, {MaterialIcon::attachMoney, "attach_money"},
            {MaterialIcon::bookmarkAdd, "bookmark_add"}, {MaterialIcon::calendarToday, "calendar_today"},
            {MaterialIcon::check, "check"}, {MaterialIcon::checkCircle, "check_circle"}, {MaterialIcon::close, "close"},
            {MaterialIcon::cloudOff, "cloud_off"}, {MaterialIcon::delete_, "delete"}, {MaterialIcon::deleteOutline, "delete_outline"},
            {MaterialIcon::done, "done"}, {MaterialIcon::download, "download"}, {MaterialIcon::edit, "edit"},
            {MaterialIcon::editNote, "edit_note"}, {MaterialIcon::email, "email"}, {MaterialIcon::errorOutline, "error_outline"},
            {MaterialIcon::filterList, "filter_list"}, {MaterialIcon::info, "info"}, {MaterialIcon::inventory2, "inventory_2"},
            {MaterialIcon::label, "label"}, {MaterialIcon::language, "language"}, {MaterialIcon::lock, "lock"},
            {MaterialIcon::logout, "logout"}, {MaterialIcon::mail, "mail"}, {MaterialIcon::money, "money"},
            {MaterialIcon::moreVert, "more_vert"}, {MaterialIcon::payments, "payments"}, {MaterialIcon::person, "person"},
            {MaterialIcon::phone, "phone"}, {MaterialIcon::print, "print"}, {MaterialIcon::receiptLong, "receipt_long"},
            {MaterialIcon::refresh, "refresh"}, {MaterialIcon::save, "save"}, {MaterialIcon::search, "search"},
            {MaterialIcon::settings, "settings"}, {MaterialIcon::share, "share"}, {MaterialIcon::store, "store"},
            {MaterialIcon::sync, "sync"}, {MaterialIcon::translate, "translate"}, {MaterialIcon::tune, "tune"},
            {MaterialIcon::upload, "upload"}, {MaterialIcon::visibility, "visibility"},
            {MaterialIcon::visibilityOff, "visibility_off"}, {MaterialIcon::warning, "warning"},
        };
        // The name serves twice: as the row's tag in the test report and as the text to be shaped.
        for (const auto &[icon, name] : icons)
            QTest::newRow(name) << icon << QString::fromLatin1(name);
    }

    void codePointsNameTheRightGlyphs()
    {
        QFETCH(MaterialIcon, icon);
        QFETCH(QString, name);
        QFont font(MaterialIcon::family());
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        // QFont quietly falls back to another family when the one asked for is missing, and the
        // glyphs compared below would then come from the wrong font.
        QVERIFY(raw.familyName().contains(QStringLiteral("Material")));
        const QList<quint32> byCode = raw.glyphIndexesForString(icon.glyph());
        QCOMPARE(byCode.size(), 1);
        // Index 0 is the font's missing glyph, so a code the font lacks stops here.
        QVERIFY(byCode.first() != 0);
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Without the ligature the layout gives a glyph for each letter, ten for "arrow_back", and
        // the comparison with the single glyph fails.
        QList<quint32> byName;
        for (const QGlyphRun &run : layout.glyphRuns())
            byName += run.glyphIndexes();
        QCOMPARE(byName, byCode);
    }
};

VELMORA_TEST_MAIN(MaterialIconTest)
#include "tst_material_icon.moc"
