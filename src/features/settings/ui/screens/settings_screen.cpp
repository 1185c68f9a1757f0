/*
 * Builds the settings hub as a column of cards and keeps it in step with the app's providers.
 * _rebuild throws the column away and creates it again when the language, theme, sign-in state or
 * user profile changes, while the smaller refresh methods write a changed sync, threshold or
 * printer value into the widgets already there. User actions travel the other way: a handler finds
 * the ProviderScope and calls a notifier, and the watches bring the result back to the screen.
 * Logging out and clearing failed items wait for a confirmation first, so they run as coroutines
 * that check the screen still exists before going on.
 */
#include "features/settings/ui/screens/settings_screen.h"

#include "core/auth/auth_state.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_state.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/settings/data/about_links.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/widgets/settings_sync_card.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "features/warehouses/providers/stock_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Makes one checkable button of a segmented choice. An empty label gives an icon alone and a
// missing icon gives text alone: the language row passes "English" with nullopt, the theme row an
// empty text with an icon. The button does not uncheck its neighbours by itself; the caller has to
// put it in a QButtonGroup for that.
QToolButton *segment(const QString &label, std::optional<MaterialIcon> icon, bool checked, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setAutoRaise(false);
    button->setCursor(Qt::PointingHandCursor);
    if (icon) {
        // The icon is made with the text colour in force now, so the button does not follow a
        // later theme change; the rebuild triggered by appThemeProvider replaces it.
        button->setIcon(icon->toIcon(kit::colors(parent).text, 18));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (!label.isEmpty()) {
        button->setText(label);
        // With both an icon and a label this overrides the icon-only style set in the block above,
        // so the order of the two blocks matters.
        button->setToolButtonStyle(icon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    styleSegment(button);
    return button;
}

MaterialIcon themeIcon(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark:
        return MaterialIcon::darkMode;
    case ThemeMode::light:
        return MaterialIcon::lightMode;
    case ThemeMode::system:
        // system shares the return after the switch, which also gives an icon to a value outside
        // the three cases.
        break;
    }
    return MaterialIcon::brightnessAuto;
}

// Asks with `body` under `action`, which also names the button that agrees; yields the screen's
// scope once agreed while the screen is still there, else null.
QCoro::Task<ProviderScope *> confirmedScope(QPointer<QWidget> screen, QString body, QString action, MaterialIcon icon,
                                            bool destructive)
{
    // This coroutine takes its parameters by value because it suspends while the dialog is open:
    // references to the caller's temporary texts would dangle by the time it resumes.
    const ResponsiveContext ctx(screen);
    // body is moved since this is its last use, while action is copied because it is needed again
    // as the label of the confirming button.
    auto asking = VConfirmDialog::show(screen, std::move(body), action,
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = action,
                                        .destructive = destructive,
                                        .icon = icon});
    const bool yes = co_await asking;
    // The screen may have been destroyed while the dialog was open; the QPointer is then null.
    // Refusal and a vanished screen give the same null result, so callers need a single check
    // before they act.
    if (!yes || !screen)
        co_return nullptr;
    co_return ProviderScope::of(screen);
}

} // namespace

// Sets up two kinds of watch. A change of language, theme, sign-in state or profile can alter
// texts, colours or which rows exist, so it schedules a full rebuild; sync, threshold and printer
// changes update the existing widgets in place. Without a ProviderScope the constructor stops
// early and the page stays without rows.
SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings"));
    _page = barredScrollPage(this);

    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // A rebuild replaces every row: it is left to the event loop, so a handler that caused it
    // (a language chosen, a sign-out) finishes on live widgets.
    const std::function<void()> rebuildSoon = whileAlive(this, [this] { QTimer::singleShot(0, this, whileAlive(this, [this] { _rebuild(); })); });
    scope->watch(this, appLocalizationsProvider, [rebuildSoon](const std::shared_ptr<const AppLocalizations> &) { rebuildSoon(); });
    scope->watch(this, appThemeProvider, [rebuildSoon](const std::shared_ptr<const ThemeData> &) { rebuildSoon(); });
    scope->watch(this, authStateProvider, [rebuildSoon](const AuthState &) { rebuildSoon(); });
    scope->watch(this, currentUserProfileProvider, [rebuildSoon](const CurrentUserProfile &) { rebuildSoon(); });
    // Called directly this once, because no row exists yet whose handler could be running. The
    // watches below then find their widgets already in place.
    _rebuild();
    // From here on the watches refresh in place. A full rebuild for these values would delete the
    // threshold field while someone types in it, each time the sync state or the pending count
    // moved.
    scope->watch(this, syncStateProvider, whileAlive(this, [this](const SyncState &) { if (_sync) _sync->refreshSync(); }));
    scope->watch(this, pendingSyncCountProvider, whileAlive(this, [this](const StreamSnapshot<int> &) { if (_sync) _sync->refreshPending(); }));
    scope->watch(this, autoSyncProvider, whileAlive(this, [this](const bool &) { if (_sync) _sync->refreshAutoSync(); }));
    scope->watch(this, lowStockThresholdProvider, whileAlive(this, [this](const qint64 &) { _refreshThreshold(); }));
    scope->watch(this, printerTypeProvider, whileAlive(this, [this](const PrinterType &) { _refreshPrinter(); }));
    scope->watch(this, autoPrintProvider, whileAlive(this, [this](const bool &) { _refreshPrinter(); }));
}

// Must run on each rebuild, after the old rows are deleted: the lists are filled by appending, so
// without this they would keep pointers to deleted buttons in front of the new ones. The
// single-row and control pointers not reset here are assigned again further on in _rebuild, and
// must not be read before that.
void SettingsScreen::_clearPointers()
{
    _languageButtons.clear();
    _themeButtons.clear();
    _aboutRows.clear();
    _sync = nullptr;
}

// Deletes the present column, creates the sections in display order from the current provider
// values, then calls the refresh methods to fill in the values that change without a rebuild. It
// deletes widgets at once rather than later, so it must not be called straight from a handler of
// one of its own rows.
void SettingsScreen::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    _page.bar->setTitle(ctx.text(QStringLiteral("Settings"), QStringLiteral("الإعدادات")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k.background);
    setPalette(pal);

    // The field keeps what is being typed across a rebuild only through the stored value.
    while (QLayoutItem *item = _page.column->takeAt(0)) {
        // takeAt has already detached the item from the layout, so the widget and its layout item
        // are two separate things to free. The stretch at the end of the column has no widget, and
        // just its item is deleted.
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    _clearPointers();
    const int inset = int(ctx.contentPadding());
    _page.column->setContentsMargins(inset, inset, inset, 32);
    _page.column->setSpacing(0);

    const auto section = [this](const QString &title, QWidget *card) { addSettingsSection(_page.column, title, card); };
    const QColor danger = theme->colorScheme.error;

    // Account
    const AuthState auth = scope->read(authStateProvider);
    auto *account = new SettingsCard(_page.content);
    _tenantRow = new SettingsRow({.icon = MaterialIcon::domain,
                                  .title = ctx.text(QStringLiteral("Tenant Domain"), QStringLiteral("نطاق المتجر")),
                                  .subtitle = auth.tenantDomain.value_or(QStringLiteral("—"))});
    // The address itself is not displayed: four stars mean a token is present, a dash that there
    // is none.
    _emailRow = new SettingsRow({.icon = MaterialIcon::email,
                                 .title = ctx.text(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")),
                                 .subtitle = auth.token ? QStringLiteral("****") : QStringLiteral("—")});
    _logoutRow = new SettingsRow({.icon = MaterialIcon::logout,
                                  .iconColor = danger,
                                  .titleColor = danger,
                                  .title = ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                  .onTap = whileAlive(this, [this] { _confirmLogout(); })});
    account->addRow(_tenantRow);
    account->addRow(_emailRow);
    account->addRow(_logoutRow);
    section(ctx.text(QStringLiteral("Account"), QStringLiteral("الحساب")), account);

    // Language
    const std::optional<Locale> locale = scope->read(localeProvider);
    // With no locale stored the English button is the checked one. The comparison below is exact,
    // so a language code other than "en" or "ar" would leave both buttons unchecked.
    const QString code = locale ? locale->languageCode : QStringLiteral("en");
    auto *language = new SettingsCard(_page.content);
    auto *languageRow = new SettingsRow(
        {.icon = MaterialIcon::language, .title = ctx.text(QStringLiteral("Select Language"), QStringLiteral("اختر اللغة"))});
    // A QButtonGroup is exclusive by default, so checking one language unchecks the other. As a
    // child of the row it is deleted together with it on the next rebuild.
    auto *languageGroup = new QButtonGroup(languageRow);
    const QList<std::pair<QString, QString>> languages{{QStringLiteral("en"), QStringLiteral("English")},
                                                       {QStringLiteral("ar"), ctx.text(QStringLiteral("Arabic"), QStringLiteral("العربية"))}};
    for (const auto &choice : languages) {
        // Copied into a local so that the click handler can capture it by value; the list of
        // choices is gone once _rebuild returns.
        const QString lang = choice.first;
        QToolButton *b = segment(choice.second, std::nullopt, code == lang, languageRow);
        b->setObjectName(QStringLiteral("language_") + lang);
        languageGroup->addButton(b);
        languageRow->addTrailing(b);
        _languageButtons << b;
        // clicked is emitted for a user's click and not by setChecked, so marking the current
        // language while building does not store it again. The new locale comes back through the
        // watch on appLocalizationsProvider, which queues the rebuild.
        connect(b, &QToolButton::clicked, this, whileAlive(this, [this, lang] {
            if (auto *s = ProviderScope::of(this))
                s->notifier(localeProvider)->setLocale(Locale(lang));
        }));
    }
    language->addRow(languageRow);
    section(ctx.text(QStringLiteral("Language"), QStringLiteral("اللغة")), language);

    // Theme
    const ThemeMode mode = scope->read(themeModeProvider);
    auto *themeCard = new SettingsCard(_page.content);
    _themeRow = new SettingsRow({.icon = themeIcon(mode), .title = ctx.text(QStringLiteral("Theme"), QStringLiteral("السمة"))});
    auto *themeGroup = new QButtonGroup(_themeRow);
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        QToolButton *b = segment(QString(), themeIcon(m), m == mode, _themeRow);
        b->setObjectName(QStringLiteral("theme_") + themeModeName(m));
        themeGroup->addButton(b);
        _themeRow->addTrailing(b);
        _themeButtons << b;
        // m is captured by value because the loop variable ends with each pass; the scope is
        // looked up at click time rather than kept from the build.
        connect(b, &QToolButton::clicked, this, whileAlive(this, [this, m] {
            if (auto *s = ProviderScope::of(this))
                s->notifier(themeModeProvider)->setMode(m);
        }));
    }
    themeCard->addRow(_themeRow);
    section(ctx.text(QStringLiteral("Theme"), QStringLiteral("السمة")), themeCard);

    // Sync
    const std::optional<QString> marker = syncDebugMarker();
    // The decision is made at build time and holds until the next rebuild. Since sign-in state and
    // profile both trigger one, the debug entry follows a change of user or tenant.
    const bool debug = offersSyncDebug(marker, auth.tenantDomain, scope->read(currentUserProfileProvider));
    // The card gets its actions as callbacks, so opening pages, retrying and clearing stay in this
    // class. The marker is passed on just when debugging is offered; otherwise the card receives
    // nullopt.
    _sync = new SettingsSyncCard(whileAlive(this, [this](const QString &page) { _openPage(page); }), whileAlive(this, [this] { _retryAll(); }),
                                 whileAlive(this, [this] { _confirmClear(); }), debug ? marker : std::nullopt, _page.content);
    section(ctx.text(QStringLiteral("Sync"), QStringLiteral("المزامنة")), _sync);

    // Stock settings
    auto *stock = new SettingsCard(_page.content, 16);
    stock->column()->setSpacing(6);
    stock->column()->addWidget(new VText(ctx.text(QStringLiteral("Low Stock Threshold"), QStringLiteral("حد المخزون المنخفض")),
                                         ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), stock));
    auto *note = new VText(ctx.text(QStringLiteral("Products with quantity at or below this threshold will be flagged as low stock."),
                                    QStringLiteral("المنتجات التي تكون كميتها مساوية أو أقل من هذا الحد ستُعلّم كمخزون منخفض.")),
                           ctx.textTheme().bodySmall.withColor(k.muted), stock);
    stock->column()->addWidget(note);
    // The row is created without a parent and handed to the card's column by addLayout below.
    // Equal stretches at both ends keep the three controls centred.
    auto *stepper = rowIn(nullptr, {}, 8);
    _minus = new QToolButton(stock);
    _minus->setObjectName(QStringLiteral("thresholdMinus"));
    _minus->setIcon(MaterialIcon::remove.toIcon(k.text, 18));
    _plus = new QToolButton(stock);
    _plus->setObjectName(QStringLiteral("thresholdPlus"));
    _plus->setIcon(MaterialIcon::add.toIcon(k.text, 18));
    _threshold = new QLineEdit(stock);
    _threshold->setObjectName(QStringLiteral("thresholdField"));
    _threshold->setFixedWidth(80);
    _threshold->setAlignment(Qt::AlignCenter);
    // Keeps the number field left to right even when the surrounding page is laid out right to
    // left for Arabic.
    _threshold->setLayoutDirection(Qt::LeftToRight);
    // This is a hint for on-screen keyboards and does not restrict what can be entered; the number
    // filter applied next is there for the input itself.
    _threshold->setInputMethodHints(Qt::ImhDigitsOnly);
    VNumberFilter::apply(_threshold, VNumberShape::whole);
    // editingFinished comes on Return or when the field loses focus, not on each keystroke, so a
    // half-typed number is not stored: typing 15 does not store 1 on the way.
    connect(_threshold, &QLineEdit::editingFinished, this, whileAlive(this, [this] { _submitThreshold(); }));
    // Steps from the stored threshold, not from the text in the field: with 5 stored, plus stores
    // 6 and minus stores 4. The watch on the provider then writes the new number into the field.
    const std::function<void(qint64)> step = whileAlive(this, [this](qint64 delta) {
        if (auto *s = ProviderScope::of(this)) {
            const qint64 now = s->read(lowStockThresholdProvider);
            s->notifier(lowStockThresholdProvider)->setThreshold(now + delta);
        }
    });
    // Each connection captures its own copy of step, which is a local and would otherwise be gone
    // when the button is clicked.
    connect(_minus, &QToolButton::clicked, this, [step] { step(-1); });
    connect(_plus, &QToolButton::clicked, this, [step] { step(1); });
    stepper->addStretch(1);
    stepper->addWidget(_minus);
    stepper->addWidget(_threshold);
    stepper->addWidget(_plus);
    stepper->addStretch(1);
    stock->column()->addLayout(stepper);
    section(ctx.text(QStringLiteral("Stock Settings"), QStringLiteral("إعدادات المخزون")), stock);

    // Printer
    auto *printer = new SettingsCard(_page.content);
    // The row builders hand their control back through the last argument, so that _refreshPrinter
    // can reach it. The stored printer type is selected there, at the end of this rebuild.
    printer->addRow(makePrinterTypeRow(ctx, false, &_printerType));
    printer->addRow(makeAutoPrintRow(ctx, scope->read(autoPrintProvider), &_autoPrintSwitch));
    auto *statusRow = new SettingsRow({.icon = MaterialIcon::print,
                                       .title = ctx.text(QStringLiteral("Printer Status"), QStringLiteral("حالة الطابعة")),
                                       .subtitle = ctx.text(QStringLiteral("Not Connected"), QStringLiteral("غير متصل"))});
    statusRow->iconView()->setIcon(MaterialIcon(0xe061)); // a filled dot
    statusRow->iconView()->setColor(danger);
    printer->addRow(statusRow);
    _printSettingsRow = new SettingsRow({.icon = MaterialIcon::tune,
                                         .title = ctx.text(QStringLiteral("Print Settings"), QStringLiteral("إعدادات الطباعة")),
                                         .subtitle = ctx.text(QStringLiteral("Configure receipt layout, logo, and printer options"),
                                                              QStringLiteral("تخصيص تصميم الإيصال والشعار وخيارات الطابعة")),
                                         .chevron = true,
                                         .onTap = whileAlive(this, [this] { _openPage(SettingsPages::printSettings); })});
    printer->addRow(_printSettingsRow);
    section(ctx.text(QStringLiteral("Printer"), QStringLiteral("الطابعة")), printer);

    // About
    auto *about = new SettingsCard(_page.content);
    // Turns an address into a tap handler. The address is captured by value because the handler
    // outlives both the argument and this lambda.
    const auto link = [this](QString address) {

        return whileAlive(this, [this, address] { _launchUrl(address); });
    };
    auto *version = new SettingsRow({.icon = MaterialIcon::info,
                                     .title = QStringLiteral("velmora"),
                                     .subtitle = ctx.text(QStringLiteral("Version"), QStringLiteral("الإصدار")) + u' ' + AboutLinks::version() +
                                                 QStringLiteral("  •  ") + ctx.text(QStringLiteral("Build"), QStringLiteral("رقم البناء")) +
                                                 u' ' + AboutLinks::build()});
    auto *support = new SettingsRow({.icon = MaterialIcon::email,
                                     .title = ctx.text(QStringLiteral("Support"), QStringLiteral("الدعم")),
                                     .subtitle = AboutLinks::supportEmail(),
                                     .onTap = link(QStringLiteral("mailto:") + AboutLinks::supportEmail())});
    auto *website = new SettingsRow({.icon = MaterialIcon::public_,
                                     .title = ctx.text(QStringLiteral("Visit Website"), QStringLiteral("زيارة الموقع")),
                                     .onTap = link(AboutLinks::website())});
    auto *privacy = new SettingsRow({.icon = MaterialIcon::shield,
                                     .title = ctx.text(QStringLiteral("Privacy Policy"), QStringLiteral("سياسة الخصوصية")),
                                     .onTap = link(AboutLinks::privacyPolicy())});
    auto *terms = new SettingsRow({.icon = MaterialIcon::description,
                                   .title = ctx.text(QStringLiteral("Terms of Service"), QStringLiteral("شروط الخدمة")),
                                   .onTap = link(AboutLinks::termsOfService())});
    for (SettingsRow *r : {version, support, website, privacy, terms}) {
        about->addRow(r);
        _aboutRows << r;
    }
    section(ctx.text(QStringLiteral("About"), QStringLiteral("حول التطبيق")), about);
    // Takes up the spare height, so that on a tall window the sections stay together at the top
    // instead of spreading out.
    _page.column->addStretch(1);

    // These calls come last because they work on the widgets just created: the sync card, the
    // threshold field and the printer controls must all exist and their members point to the new
    // ones.
    _sync->refreshSync();
    _sync->refreshPending();
    _sync->refreshAutoSync();
    _refreshThreshold();
    _refreshPrinter();
}

// Shows the stored threshold in the field and sets whether minus may be used. It runs after a
// rebuild, when the provider changes and after an entry is submitted.
void SettingsScreen::_refreshThreshold()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_threshold)
        return;
    const qint64 threshold = scope->read(lowStockThresholdProvider);
    // Minus is available from 2 upwards, so the button can bring the threshold down to 1 but not
    // to 0, matching the rule in _submitThreshold that a typed value must be above zero.
    _minus->setEnabled(threshold >= 2);
    const QString text = QString::number(threshold);
    // setText moves the cursor to the end and drops the selection and undo history, so it is
    // skipped when the field already shows the right number.
    if (_threshold->text() != text)
        _threshold->setText(text);
}

void SettingsScreen::_refreshPrinter()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_printerType)
        return;
    // Without the blockers, setting the stored values here would emit the same change signals as a
    // user's choice. They last until the end of the method, the second covering just the switch.
    const QSignalBlocker quietBox(_printerType);
    // The box is searched by the enum's integer value stored as item data, so the order of its
    // entries does not matter. If no entry matches, findData gives -1 and the box shows no
    // selection.
    _printerType->setCurrentIndex(_printerType->findData(int(scope->read(printerTypeProvider))));
    const QSignalBlocker quietSwitch(_autoPrintSwitch);
    _autoPrintSwitch->setChecked(scope->read(autoPrintProvider));
}

void SettingsScreen::_submitThreshold()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const std::optional<qint64> value = NumberText::whole(_threshold->text());
    // Empty or unreadable text gives no value and zero fails the second test, so neither reaches
    // the store. With 5 stored, entering 0 leaves 5 stored, and the refresh below puts 5 back in
    // the field.
    if (value && *value > 0)
        scope->notifier(lowStockThresholdProvider)->setThreshold(*value);
    // Anything else is ignored and the stored value shown again.
    _refreshThreshold();
}

void SettingsScreen::_openPage(const QString &page)
{
    // Without a router above this widget the tap does nothing. The route is the same for each page
    // pushed here; the page text passed with it tells them apart.
    if (auto router = AppRouter::of(this))
        router->push(QStringLiteral("/settings"), page);
}

void SettingsScreen::_launchUrl(const QString &address)
{
    auto *scope = ProviderScope::of(this);
    const QUrl url(address);
    // An empty address makes an invalid QUrl and ends here, before the launcher is asked for.
    if (!scope || !url.isValid())
        return;
    // The launcher is read from a provider, so it can be replaced by another function; when it is
    // empty, the tap has no effect.
    if (const UrlLauncher launch = scope->read(urlLauncherProvider))
        launch(url);
}

// Asks first and logs out after agreement. The row's handler discards the returned task, and QCoro
// lets the coroutine run on to its end without it.
QCoro::Task<> SettingsScreen::_confirmLogout()
{
    const ResponsiveContext ctx(this);
    auto asking = confirmedScope(this, ctx.text(QStringLiteral("Are you sure you want to logout?"), QStringLiteral("هل أنت متأكد من تسجيل الخروج؟")),
                                 ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")), MaterialIcon::logout, false);
    ProviderScope *scope = co_await asking;
    if (!scope)
        co_return;
    auto auth = scope->notifier(authStateProvider);
    auto leaving = auth->logout();
    // No member is used after this wait, because logging out changes the sign-in state and the
    // screen may be gone by the time it finishes.
    co_await leaving;
}

// Not a coroutine itself: it passes on the task of the shared helper, with the texts to put around
// the count. Unlike clearing, it starts without asking, as the items are kept for another attempt.
QCoro::Task<> SettingsScreen::_retryAll()
{
    return retryAllFailedAndPush(this, QStringLiteral("Reset "), QStringLiteral(" items to retry"));
}

QCoro::Task<> SettingsScreen::_confirmClear()
{
    // Taken before the first wait, while the screen certainly exists, so that it can follow the
    // screen's lifetime from there on.
    QPointer<SettingsScreen> guard(this);
    const ResponsiveContext ctx(this);
    auto asking = confirmedScope(
        this,
        QStringLiteral("This will permanently remove all failed sync items. Data created offline that failed to sync will be lost on the server.\n\nAre you sure?"),
        ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")), MaterialIcon::cleaningServices, true);
    ProviderScope *scope = co_await asking;
    if (!scope)
        co_return;
    // A non-null scope means the screen was still there when the dialog closed, so guard is set
    // here. The clearing task goes to sayCount together with the two texts that surround its
    // count, as in "Cleared 3 failed items".
    auto clearing = sayCount(guard.data(), SettingsActions::clearAllFailed(scope->read(syncQueueDaoProvider)),
                             QStringLiteral("Cleared "), QStringLiteral(" failed items"));
    co_await clearing;
}

} // namespace velmora
