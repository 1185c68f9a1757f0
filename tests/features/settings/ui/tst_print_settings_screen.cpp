// The print settings page offscreen: the stored texts in the fields, Save trimming them and saying
// so only once they are stored, the logo picked and removed, a cancelled picker, the controls that
// store at once, and pictures of the page in both languages.
#include "core/platform/preference_store.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "features/settings/providers/print_settings_providers.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/screens/print_settings_screen.h"
#include "features/settings/ui/screens/settings_screen.h"
#include "features/settings/ui/widgets/file_pickers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_toast.h"
#include "support/png_image.h"
#include "support/test_main.h"
#include "support/ui/box_bevel.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using test::SessionFixture;
using test::settle;

namespace {

// One app window for a test, with the logo picker replaced by a lambda that answers from picked
// and counts its calls in picks. Building a Page does not show the print settings yet. That is
// left to open(), so a test can first store texts or choose the picker's answer.
struct Page {
    std::optional<QString> picked; // what the picker answers; none: cancelled
    int picks = 0;
    // Declared last, so it is destroyed first: the picker inside it holds a pointer to this Page
    // and uses picked and picks, which must outlive it.
    std::unique_ptr<SessionFixture> fixture;

    explicit Page(QString language = QStringLiteral("en"))
    {
        // The override keeps this address for as long as the fixture lives, so a Page has to stay
        // where it was built. The tests hold it as a local and never move it.
        auto *self = this;
        fixture = std::make_unique<SessionFixture>(SessionFixture::Options{
            .language = std::move(language),
            .width = 420,
            .height = 1900,
            .overrides = {logoImagePickerProvider.overrideWithValue(ImageFilePicker(
                [self](QWidget *) -> QCoro::Task<std::optional<QString>> {
                    ++self->picks;
                    // picked is read when the picker is called, not when the fixture is built, so
                    // a test may set it any time before it clicks upload.
                    co_return self->picked;
                }))}});
    }

    // Goes to the hub first and pushes the print settings on top of it, settling in between so
    // that the push starts from a finished page. The result is null when the current screen is of
    // another type.
    PrintSettingsScreen *open()
    {
        fixture->go(QStringLiteral("/settings"));
        settle();
        fixture->router().push(QStringLiteral("/settings"), QStringLiteral("print-settings"));
        settle(2);
        return qobject_cast<PrintSettingsScreen *>(fixture->view()->currentScreen());
    }

    // Collects the messages of the toasts that exist under the window at this moment, at any
    // depth. Messages that appear later need a new call, which is why the tests poll this with
    // QTRY_VERIFY.
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : fixture->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the one
// it is named after. The class is declared in a .cpp, so its moc output has to be included at the
// end.
class PrintSettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePageInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << "en" << "Print Settings";
        QTest::newRow("Arabic") << "ar" << "إعدادات الطباعة";
    }

    void thePageInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        Page page(language);
        // Both texts are stored before open(), because the page is expected to show them without
        // any later change to prompt it. A refused write ends the test here instead of showing up
        // as an empty field.
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(printSettingKeys::header, QStringLiteral("Corner Shop"))));
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(printSettingKeys::taxRegNumber, QStringLiteral("300123"))));
        PrintSettingsScreen *screen = page.open();
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        // The stored texts are in the fields from the start.
        QCOMPARE(screen->headerField()->toPlainText(), QStringLiteral("Corner Shop"));
        QCOMPARE(screen->taxRegField()->text(), QStringLiteral("300123"));
        // No logo has been stored, so only upload is offered. isVisibleTo(screen) asks whether the
        // button would show if the screen did, so the answer does not depend on the window being
        // on display.
        QVERIFY(!screen->removeButton()->isVisibleTo(screen));
        QVERIFY(screen->uploadButton()->isVisibleTo(screen));
        QCOMPARE(screen->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(screen->headerField()->layoutDirection(), screen->layoutDirection());
        page.fixture->screenshot(QStringLiteral("print-settings-") + language);
    }

    // The printer type box, framed on this page and bare on the settings hub, is the app's box
    // alone: no platform drop-down paints its bevel, a dark edge, along the box's end.
    void printerTypeBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("onTheHub");
        QTest::newRow("this page, English") << "en" << false;
        QTest::newRow("this page, Arabic") << "ar" << false;
        QTest::newRow("hub, English") << "en" << true;
        QTest::newRow("hub, Arabic") << "ar" << true;
    }

    void printerTypeBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        QFETCH(bool, onTheHub);
        Page page(language);
        // Both branches end with the box of their own screen, so the checks below are the same for
        // the framed and the bare form.
        QComboBox *box = nullptr;
        if (onTheHub) {
            page.fixture->go(QStringLiteral("/settings"));
            settle(2);
            auto *hub = qobject_cast<SettingsScreen *>(page.fixture->view()->currentScreen());
            QVERIFY(hub);
            box = hub->printerTypeBox();
        } else {
            PrintSettingsScreen *screen = page.open();
            QVERIFY(screen);
            box = screen->printerTypeBox();
        }
        QVERIFY(box);
        QVERIFY(box->isVisibleTo(box->window()));
        // The helper answers with text, and an empty one passes. Comparing with QString() instead
        // of testing a bool makes a failure print what was found.
        QCOMPARE(test::darkPixelAtBoxEnd(box), QString());
    }

    // Covers spaces on both sides, in front only, at the end only, and a text of nothing but
    // spaces. The space inside "Corner Shop" has to survive.
    void saveStoresTheTrimmedTexts()
    {
        Page page;
        PrintSettingsScreen *screen = page.open();
        screen->headerField()->setPlainText(QStringLiteral("   Corner Shop  "));
        screen->footerField()->setPlainText(QStringLiteral("    "));
        screen->currencyField()->setText(QStringLiteral(" SAR"));
        screen->taxRegField()->setText(QStringLiteral("300123 "));
        screen->saveButton()->click();
        // Saving finishes after the click returns, so the toast is awaited before the providers
        // are read.
        QTRY_VERIFY(page.toasts().contains(QStringLiteral("Settings saved")));
        ProviderScope &scope = page.fixture->scope();
        QCOMPARE(scope.read(receiptHeaderProvider), QStringLiteral("Corner Shop"));
        QCOMPARE(scope.read(receiptFooterProvider), QString());
        QCOMPARE(scope.read(currencySymbolProvider), QStringLiteral("SAR"));
        QCOMPARE(scope.read(taxRegNumberProvider), QStringLiteral("300123"));
        // A footer of only spaces is stored as an empty text. That differs from a missing key,
        // which would read back as std::nullopt and fail this comparison.
        QCOMPARE(PreferenceStore::instance().string(printSettingKeys::footer), std::optional<QString>(QString()));
    }

    void aRefusedSaveIsNotReportedAsSaved()
    {
        Page page;
        PrintSettingsScreen *screen = page.open();
        // An ordinary file with this name makes every path below it impossible:
        // blocker/preferences.json cannot be created while blocker is not a directory.
        const QString blocker = QDir(page.fixture->environment().documentsDir()).filePath(QStringLiteral("blocker"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString original = PreferenceStore::instance().filePath();
        // Redirected only after the page is open, so that the save is the step that fails and not
        // the loading.
        PreferenceStore::useFile(blocker + QStringLiteral("/preferences.json"));
        screen->headerField()->setPlainText(QStringLiteral("Corner Shop"));
        screen->saveButton()->click();
        QTRY_VERIFY(page.toasts().contains(QStringLiteral("Could not save the settings")));
        // This means something only after the failure toast has been awaited. Checked right after
        // the click, it would pass before the save had any outcome.
        QVERIFY(!page.toasts().contains(QStringLiteral("Settings saved")));
        PreferenceStore::useFile(original);
    }

    void theLogoIsUploadedAndRemoved()
    {
        Page page;
        const QString file = QDir(page.fixture->environment().documentsDir()).filePath(QStringLiteral("logo.png"));
        const QByteArray bytes = test::pngImage(QSize(120, 40));
        {
            // The inner scope closes the file, which flushes the bytes to disk before the page
            // reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        page.picked = file;
        PrintSettingsScreen *screen = page.open();
        QVERIFY(!screen->logoBox()->showsLogo());
        screen->uploadButton()->click();
        QTRY_VERIFY(page.toasts().contains(QStringLiteral("Logo uploaded successfully")));
        // The logo is kept byte for byte as the file held it, with no scaling or re-encoding on
        // the way.
        QCOMPARE(page.fixture->scope().read(logoProvider), std::optional<QByteArray>(bytes));
        // The provider already has the new value here. Settling gives the widgets time to follow
        // it before they are checked and pictured.
        settle();
        QVERIFY(screen->logoBox()->showsLogo());
        QVERIFY(screen->removeButton()->isVisibleTo(screen));
        page.fixture->screenshot(QStringLiteral("print-settings-logo-en"));
        screen->removeButton()->click();
        QTRY_VERIFY(page.toasts().contains(QStringLiteral("Logo removed")));
        settle();
        QVERIFY(!screen->logoBox()->showsLogo());
        QVERIFY(!screen->removeButton()->isVisibleTo(screen));
        // Removing the logo drops its key altogether, unlike a blank footer, which stays stored as
        // an empty text.
        QVERIFY(!PreferenceStore::instance().contains(printSettingKeys::logo));
    }

    void aCancelledPickerChangesNothing()
    {
        Page page;
        PrintSettingsScreen *screen = page.open();
        screen->uploadButton()->click();
        // The picker must have been asked before the checks below count, or they would pass simply
        // because nothing had happened yet.
        QTRY_COMPARE(page.picks, 1);
        settle();
        QCOMPARE(page.fixture->scope().read(logoProvider), std::nullopt);
        QVERIFY(page.toasts().isEmpty());
    }

    void controlsStoreAtOnceAndFollowTheSettingsScreen()
    {
        Page page;
        PrintSettingsScreen *screen = page.open();
        ProviderScope &scope = page.fixture->scope();
        // The providers are read straight after each tap or click, with no Save and no settling,
        // so a control that stored later would fail. Row 2 stands for always English, paper button
        // 1 for 80 mm and design switch 1 for the date, so reordering those lists breaks this
        // test.
        screen->languageRows().at(2)->tap();
        QCOMPARE(scope.read(receiptLanguageProvider), ReceiptLanguage::alwaysEnglish);
        screen->paperButtons().at(1)->click();
        QCOMPARE(scope.read(paperSizeProvider), ThermalPaperSize::mm80);
        screen->designSwitches().at(1)->click();
        QCOMPARE(scope.read(showDateProvider), false);
        // A change made elsewhere shows here at once.
        QCoro::waitFor(scope.notifier(autoPrintProvider)->toggle());
        QVERIFY(screen->autoPrintSwitch()->isChecked());
        settle();
        // Finds the row's check mark by its object name. A row without such a child counts as
        // unmarked, so renaming the object makes marked(2) fail.
        const auto marked = [screen](int row) {
            auto *mark = screen->languageRows().at(row)->findChild<MaterialIconView *>(QStringLiteral("selectedMark"));
            return mark && mark->isVisibleTo(screen);
        };
        QVERIFY(marked(2));
        QVERIFY(!marked(0));
    }
};

VELMORA_TEST_MAIN(PrintSettingsScreenTest)
#include "tst_print_settings_screen.moc"
