// What a part shows as words: the kit's texts, pills and buttons and plain labels that show with
// the part, in the tree's order; one hidden itself, or inside a hidden box, is not seen.
#include "shared/widgets/label_pill.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>

using namespace velmora;

class ShownTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatShowsWithThePart_data()
    {
        QTest::addColumn<bool>("rootShown");
        QTest::newRow("before the part is shown") << false;
        QTest::newRow("while it is shown") << true;
    }
    void whatShowsWithThePart()
    {
        QFETCH(bool, rootShown);
        QWidget root;
        new VText(QStringLiteral("Total"), {}, &root);
        new LabelPill(QStringLiteral("Pending"), {}, &root);
        new VButton(QStringLiteral("Retry"), [] {}, {}, &root);
        new QLabel(QStringLiteral("#512"), &root);
        (new VText(QStringLiteral("hidden itself"), {}, &root))->hide();
        auto *box = new QWidget(&root);
        new VText(QStringLiteral("inside a hidden box"), {}, box);
        new LabelPill(QStringLiteral("a pill in it"), {}, box);
        box->hide();
        auto *shownBox = new QWidget(&root);
        new VText(QStringLiteral("inside a shown box"), {}, shownBox);
        new QWidget(&root); // no words of its own
        if (rootShown)
            root.show();
        QCOMPARE(shownTextsIn(&root), (QStringList{"Total", "Pending", "Retry", "#512", "inside a shown box"}));
        QCOMPARE(shownTextsIn(nullptr), QStringList{});
    }
};

VELMORA_TEST_MAIN(ShownTextsTest)
#include "tst_shown_texts.moc"
