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
#include "features/settings/data/about_links.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "features/warehouses/providers/stock_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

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

QToolButton *segment(const QString &label, std::optional<MaterialIcon> icon, bool checked, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setAutoRaise(false);
    button->setCursor(Qt::PointingHandCursor);
    if (icon) {
        button->setIcon(icon->toIcon(kit::colors(parent).text, 18));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    if (!label.isEmpty()) {
        button->setText(label);
        button->setToolButtonStyle(icon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    }
    styleSegment(button);
    return button;
}

MaterialIcon themeIcon(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark:
        return SettingsIcons::darkMode;
    case ThemeMode::light:
        return SettingsIcons::lightMode;
    case ThemeMode::system:
        break;
    }
    return SettingsIcons::brightnessAuto;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _content = new QWidget(scroll);
    _column = new QVBoxLayout(_content);
    scroll->setWidget(_content);
    layout->addWidget(scroll, 1);

    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // A rebuild replaces every row: it is left to the event loop, so a handler that caused it
    // (a language chosen, a sign-out) finishes on live widgets.
    QPointer<SettingsScreen> guard(this);
    auto rebuildSoon = [guard] {
        if (guard)
            QTimer::singleShot(0, guard, [guard] {
                if (guard)
                    guard->_rebuild();
            });
    };
    scope->watch(this, appLocalizationsProvider, [rebuildSoon](const std::shared_ptr<const AppLocalizations> &) { rebuildSoon(); });
    scope->watch(this, appThemeProvider, [rebuildSoon](const std::shared_ptr<const ThemeData> &) { rebuildSoon(); });
    scope->watch(this, authStateProvider, [rebuildSoon](const AuthState &) { rebuildSoon(); });
    scope->watch(this, currentUserProfileProvider, [rebuildSoon](const CurrentUserProfile &) { rebuildSoon(); });
    _rebuild();
    scope->watch(this, syncStateProvider, [guard](const SyncState &) { if (guard) guard->_refreshSync(); });
    scope->watch(this, pendingSyncCountProvider, [guard](const StreamSnapshot<int> &) { if (guard) guard->_refreshPending(); });
    scope->watch(this, autoSyncProvider, [guard](const bool &) { if (guard) guard->_refreshAutoSync(); });
    scope->watch(this, lowStockThresholdProvider, [guard](const qint64 &) { if (guard) guard->_refreshThreshold(); });
    scope->watch(this, printerTypeProvider, [guard](const PrinterType &) { if (guard) guard->_refreshPrinter(); });
    scope->watch(this, autoPrintProvider, [guard](const bool &) { if (guard) guard->_refreshPrinter(); });
}

void SettingsScreen::_clearPointers()
{
    _languageButtons.clear();
    _themeButtons.clear();
    _aboutRows.clear();
    _syncDebugRow = nullptr;
}

void SettingsScreen::_rebuild()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    _bar->setTitle(ctx.text(QStringLiteral("Settings"), QStringLiteral("الإعدادات")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k.background);
    setPalette(pal);

    // The field keeps what is being typed across a rebuild only through the stored value.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    _clearPointers();
    const int inset = int(ctx.contentPadding());
    _column->setContentsMargins(inset, inset, inset, 32);
    _column->setSpacing(0);
    QPointer<SettingsScreen> guard(this);

    const auto section = [this](const QString &title, SettingsCard *card) {
        _column->addWidget(makeSectionHeader(title, _content));
        _column->addWidget(card);
        _column->addSpacing(24);
    };
    const QColor danger = theme->colorScheme.error;

    // Account
    const AuthState auth = scope->read(authStateProvider);
    auto *account = new SettingsCard(_content);
    _tenantRow = new SettingsRow({.icon = SettingsIcons::domain,
                                  .title = ctx.text(QStringLiteral("Tenant Domain"), QStringLiteral("نطاق المتجر")),
                                  .subtitle = auth.tenantDomain.value_or(QStringLiteral("—"))});
    _emailRow = new SettingsRow({.icon = MaterialIcon::email,
                                 .title = ctx.text(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")),
                                 .subtitle = auth.token ? QStringLiteral("****") : QStringLiteral("—")});
    _logoutRow = new SettingsRow({.icon = MaterialIcon::logout,
                                  .iconColor = danger,
                                  .titleColor = danger,
                                  .title = ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                  .onTap = [guard] { if (guard) guard->_confirmLogout(); }});
    account->addRow(_tenantRow);
    account->addRow(_emailRow);
    account->addRow(_logoutRow);
    section(ctx.text(QStringLiteral("Account"), QStringLiteral("الحساب")), account);

    // Language
    const std::optional<Locale> locale = scope->read(localeProvider);
    const QString code = locale ? locale->languageCode : QStringLiteral("en");
    auto *language = new SettingsCard(_content);
    auto *languageRow = new SettingsRow(
        {.icon = MaterialIcon::language, .title = ctx.text(QStringLiteral("Select Language"), QStringLiteral("اختر اللغة"))});
    auto *languageGroup = new QButtonGroup(languageRow);
    const QList<std::pair<QString, QString>> languages{{QStringLiteral("en"), QStringLiteral("English")},
                                                       {QStringLiteral("ar"), ctx.text(QStringLiteral("Arabic"), QStringLiteral("العربية"))}};
    for (const auto &choice : languages) {
        const QString lang = choice.first;
        QToolButton *b = segment(choice.second, std::nullopt, code == lang, languageRow);
        b->setObjectName(QStringLiteral("language_") + lang);
        languageGroup->addButton(b);
        languageRow->addTrailing(b);
        _languageButtons << b;
        connect(b, &QToolButton::clicked, this, [guard, lang] {
            if (!guard)
                return;
            if (auto *s = ProviderScope::of(guard))
                s->notifier(localeProvider)->setLocale(Locale(lang));
        });
    }
    language->addRow(languageRow);
    section(ctx.text(QStringLiteral("Language"), QStringLiteral("اللغة")), language);

    // Theme
    const ThemeMode mode = scope->read(themeModeProvider);
    auto *themeCard = new SettingsCard(_content);
    _themeRow = new SettingsRow({.icon = themeIcon(mode), .title = ctx.text(QStringLiteral("Theme"), QStringLiteral("السمة"))});
    auto *themeGroup = new QButtonGroup(_themeRow);
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        QToolButton *b = segment(QString(), themeIcon(m), m == mode, _themeRow);
        b->setObjectName(QStringLiteral("theme_") + themeModeName(m));
        themeGroup->addButton(b);
        _themeRow->addTrailing(b);
        _themeButtons << b;
        connect(b, &QToolButton::clicked, this, [guard, m] {
            if (!guard)
                return;
            if (auto *s = ProviderScope::of(guard))
                s->notifier(themeModeProvider)->setMode(m);
        });
    }
    themeCard->addRow(_themeRow);
    section(ctx.text(QStringLiteral("Theme"), QStringLiteral("السمة")), themeCard);

    // Sync
    auto *sync = new SettingsCard(_content);
    _lastSyncRow = new SettingsRow({.icon = SettingsIcons::schedule, .title = ctx.text(QStringLiteral("Last Sync"), QStringLiteral("آخر مزامنة"))});
    sync->addRow(_lastSyncRow);
    _syncNowRow = new SettingsRow({.icon = MaterialIcon::sync,
                                   .title = ctx.text(QStringLiteral("Sync Now"), QStringLiteral("مزامنة الآن")),
                                   .onTap = [guard] {
                                       if (auto *s = guard ? ProviderScope::of(guard) : nullptr)
                                           SettingsActions::syncNow(s->read(syncEngineProvider));
                                   }});
    _syncSpinner = new BusyRing(18, _syncNowRow);
    _syncNowRow->leadingSlot()->addWidget(_syncSpinner);
    _syncPercent = new VText(QString(), ctx.textTheme().labelLarge.withColor(theme->colorScheme.primary), _syncNowRow);
    _syncNowRow->addTrailing(_syncPercent);
    sync->addRow(_syncNowRow);
    _pendingRow = new SettingsRow({.icon = SettingsIcons::cloudUpload, .title = ctx.text(QStringLiteral("Pending Sync"), QStringLiteral("بانتظار المزامنة"))});
    _pendingSpinner = new BusyRing(16, _pendingRow);
    _pendingRow->addTrailing(_pendingSpinner);
    _pendingError = new VText(QStringLiteral("—"), ctx.textTheme().bodyMedium.withColor(k.muted), _pendingRow);
    _pendingRow->addTrailing(_pendingError);
    _pendingBadge = new VStatusBadge(QString(), {}, _pendingRow);
    _pendingRow->addTrailing(_pendingBadge);
    sync->addRow(_pendingRow);
    _retryClearRow = new QWidget;
    auto *buttons = new QHBoxLayout(_retryClearRow);
    buttons->setContentsMargins(12, 8, 12, 8);
    _retryButton = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")),
                               [guard] { if (guard) guard->_retryAll(); },
                               {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .expanded = true, .icon = MaterialIcon::refresh},
                               _retryClearRow);
    _clearButton = new VButton(ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")),
                               [guard] { if (guard) guard->_confirmClear(); },
                               {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .expanded = true,
                                .icon = SettingsIcons::cleaning, .color = danger},
                               _retryClearRow);
    buttons->addWidget(_retryButton, 1);
    buttons->addWidget(_clearButton, 1);
    sync->addRow(_retryClearRow);
    _autoSyncRow = new SettingsRow({.icon = SettingsIcons::autorenew, .title = ctx.text(QStringLiteral("Auto Sync"), QStringLiteral("مزامنة تلقائية"))});
    _autoSyncSwitch = makeSwitch(scope->read(autoSyncProvider), [guard](bool) {
        if (auto *s = guard ? ProviderScope::of(guard) : nullptr)
            SettingsActions::toggleAutoSync(s->notifier(autoSyncProvider), s->read(syncEngineProvider));
    });
    _autoSyncRow->addTrailing(_autoSyncSwitch);
    sync->addRow(_autoSyncRow);
    _lastSyncClockRow = new SettingsRow({.icon = SettingsIcons::schedule, .dense = true});
    sync->addRow(_lastSyncClockRow);
    _syncLogRow = new SettingsRow({.icon = SettingsIcons::list,
                                   .title = ctx.text(QStringLiteral("Sync Log"), QStringLiteral("سجل المزامنة")),
                                   .chevron = true,
                                   .onTap = [guard] { if (guard) guard->_openPage(SettingsPages::syncLog); }});
    sync->addRow(_syncLogRow);
    // The reconciliation screen is in Arabic only, and so is its entry.
    _reconciliationRow = new SettingsRow({.icon = SettingsIcons::compareArrows,
                                          .iconColor = theme->colorScheme.primary,
                                          .title = QStringLiteral("سجل التطابق"),
                                          .subtitle = QStringLiteral("مقارنة بياناتك مع السيرفر + إصلاح الفروقات"),
                                          .chevron = true,
                                          .onTap = [guard] {
                                              if (auto router = guard ? AppRouter::of(guard) : nullptr)
                                                  router->push(SettingsPages::reconciliationRoute);
                                          }});
    sync->addRow(_reconciliationRow);
    const std::optional<QString> marker = syncDebugMarker();
    if (offersSyncDebug(marker, auth.tenantDomain, scope->read(currentUserProfileProvider))) {
        _syncDebugRow = new SettingsRow({.icon = SettingsIcons::bugReport,
                                         .iconColor = k.warn,
                                         .title = QStringLiteral("Sync Debug (canary)"),
                                         .subtitle = QStringLiteral("Trace logging + snapshot + export — ") + *marker + QStringLiteral(" only"),
                                         .chevron = true,
                                         .onTap = [guard] { if (guard) guard->_openPage(SettingsPages::syncDebug); }});
        sync->addRow(_syncDebugRow);
    }
    section(ctx.text(QStringLiteral("Sync"), QStringLiteral("المزامنة")), sync);

    // Stock settings
    auto *stock = new SettingsCard(_content, 16);
    stock->column()->setSpacing(6);
    stock->column()->addWidget(new VText(ctx.text(QStringLiteral("Low Stock Threshold"), QStringLiteral("حد المخزون المنخفض")),
                                         ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), stock));
    auto *note = new VText(ctx.text(QStringLiteral("Products with quantity at or below this threshold will be flagged as low stock."),
                                    QStringLiteral("المنتجات التي تكون كميتها مساوية أو أقل من هذا الحد ستُعلّم كمخزون منخفض.")),
                           ctx.textTheme().bodySmall.withColor(k.muted), stock);
    stock->column()->addWidget(note);
    auto *stepper = new QHBoxLayout;
    stepper->setSpacing(8);
    _minus = new QToolButton(stock);
    _minus->setObjectName(QStringLiteral("thresholdMinus"));
    _minus->setIcon(SettingsIcons::remove.toIcon(k.text, 18));
    _plus = new QToolButton(stock);
    _plus->setObjectName(QStringLiteral("thresholdPlus"));
    _plus->setIcon(MaterialIcon::add.toIcon(k.text, 18));
    _threshold = new QLineEdit(stock);
    _threshold->setObjectName(QStringLiteral("thresholdField"));
    _threshold->setFixedWidth(80);
    _threshold->setAlignment(Qt::AlignCenter);
    _threshold->setLayoutDirection(Qt::LeftToRight);
    _threshold->setInputMethodHints(Qt::ImhDigitsOnly);
    VNumberFilter::apply(_threshold, VNumberShape::whole);
    connect(_threshold, &QLineEdit::editingFinished, this, [guard] { if (guard) guard->_submitThreshold(); });
    const auto step = [guard](qint64 delta) {
        if (auto *s = guard ? ProviderScope::of(guard) : nullptr) {
            const qint64 now = s->read(lowStockThresholdProvider);
            s->notifier(lowStockThresholdProvider)->setThreshold(now + delta);
        }
    };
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
    auto *printer = new SettingsCard(_content);
    auto *typeRow = new SettingsRow({.icon = MaterialIcon::print, .title = ctx.text(QStringLiteral("Printer Type"), QStringLiteral("نوع الطابعة"))});
    _printerType = new QComboBox(typeRow);
    _printerType->setFrame(false);
    _printerType->addItem(ctx.text(QStringLiteral("Bluetooth"), QStringLiteral("بلوتوث")), int(PrinterType::bluetooth));
    _printerType->addItem(QStringLiteral("USB"), int(PrinterType::usb));
    _printerType->addItem(ctx.text(QStringLiteral("Network"), QStringLiteral("شبكة")), int(PrinterType::network));
    connect(_printerType, &QComboBox::activated, this, [guard](int index) {
        if (!guard || index < 0)
            return;
        if (auto *s = ProviderScope::of(guard))
            s->notifier(printerTypeProvider)->setType(PrinterType(guard->_printerType->itemData(index).toInt()));
    });
    typeRow->addTrailing(_printerType);
    printer->addRow(typeRow);
    auto *autoPrintRow = new SettingsRow({.icon = MaterialIcon::receipt,
                                          .title = ctx.text(QStringLiteral("Auto Print After Sale"), QStringLiteral("طباعة تلقائية بعد البيع")),
                                          .subtitle = ctx.text(QStringLiteral("Automatically print receipt after completing a sale"),
                                                               QStringLiteral("طباعة الإيصال تلقائياً بعد إتمام عملية البيع"))});
    _autoPrintSwitch = makeSwitch(scope->read(autoPrintProvider), [guard](bool) {
        if (auto *s = guard ? ProviderScope::of(guard) : nullptr)
            s->notifier(autoPrintProvider)->toggle();
    });
    autoPrintRow->addTrailing(_autoPrintSwitch);
    printer->addRow(autoPrintRow);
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
                                         .onTap = [guard] { if (guard) guard->_openPage(SettingsPages::printSettings); }});
    printer->addRow(_printSettingsRow);
    section(ctx.text(QStringLiteral("Printer"), QStringLiteral("الطابعة")), printer);

    // About
    auto *about = new SettingsCard(_content);
    const auto link = [guard](QString address) {
        return [guard, address] { if (guard) guard->_launchUrl(address); };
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
    auto *website = new SettingsRow({.icon = SettingsIcons::publicGlobe,
                                     .title = ctx.text(QStringLiteral("Visit Website"), QStringLiteral("زيارة الموقع")),
                                     .onTap = link(AboutLinks::website())});
    auto *privacy = new SettingsRow({.icon = MaterialIcon::shield,
                                     .title = ctx.text(QStringLiteral("Privacy Policy"), QStringLiteral("سياسة الخصوصية")),
                                     .onTap = link(AboutLinks::privacyPolicy())});
    auto *terms = new SettingsRow({.icon = SettingsIcons::description,
                                   .title = ctx.text(QStringLiteral("Terms of Service"), QStringLiteral("شروط الخدمة")),
                                   .onTap = link(AboutLinks::termsOfService())});
    for (SettingsRow *r : {version, support, website, privacy, terms}) {
        about->addRow(r);
        _aboutRows << r;
    }
    section(ctx.text(QStringLiteral("About"), QStringLiteral("حول التطبيق")), about);
    _column->addStretch(1);

    _refreshSync();
    _refreshPending();
    _refreshAutoSync();
    _refreshThreshold();
    _refreshPrinter();
}

namespace {
void showWithDivider(QWidget *row, bool shown)
{
    row->setVisible(shown);
    if (auto *divider = qobject_cast<QWidget *>(row->property("settingsDivider").value<QObject *>()))
        divider->setVisible(shown);
}
} // namespace

void SettingsScreen::_refreshSync()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_syncNowRow)
        return;
    const ResponsiveContext ctx(this);
    const SyncState sync = scope->read(syncStateProvider);
    _lastSyncRow->setSubtitle(sync.lastSyncAt ? lastSyncDateTimeText(*sync.lastSyncAt)
                                              : ctx.text(QStringLiteral("Never synced"), QStringLiteral("لم تتم المزامنة بعد")));
    _syncSpinner->setVisible(sync.isSyncing);
    _syncNowRow->iconView()->setVisible(!sync.isSyncing);
    _syncNowRow->setTapEnabled(!sync.isSyncing);
    _syncNowRow->setCursor(sync.isSyncing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (sync.isSyncing) {
        _syncNowRow->setSubtitle(ctx.text(QStringLiteral("Syncing..."), QStringLiteral("جاري المزامنة...")) + u' ' +
                                 sync.phase.value_or(QString()));
        _syncPercent->setText(QString::number(sync.progress) + u'%');
    } else {
        _syncNowRow->setSubtitle(QString());
        _syncPercent->setText(QString());
    }
    _syncPercent->setVisible(sync.isSyncing);
    showWithDivider(_lastSyncClockRow, sync.lastSyncAt.has_value());
    if (sync.lastSyncAt)
        _lastSyncClockRow->titleText()->setText(ctx.text(QStringLiteral("Last Sync"), QStringLiteral("آخر مزامنة")) +
                                                QStringLiteral(": ") + lastSyncClockText(*sync.lastSyncAt));
}

void SettingsScreen::_refreshPending()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_pendingRow)
        return;
    const ResponsiveContext ctx(this);
    const StreamSnapshot<int> pending = scope->read(pendingSyncCountProvider);
    const bool loading = pending.isLoading();
    const bool failed = pending.error.has_value();
    _pendingSpinner->setVisible(loading);
    _pendingError->setVisible(!loading && failed);
    const bool counted = pending.data && !failed;
    _pendingBadge->setVisible(counted);
    const int n = counted ? *pending.data : 0;
    if (counted) {
        _pendingBadge->setLabel(QString::number(n) + ctx.text(QStringLiteral(" pending"), QStringLiteral(" بانتظار المزامنة")));
        _pendingBadge->setVariant(n > 0 ? VBadgeVariant::danger : VBadgeVariant::def);
    }
    showWithDivider(_retryClearRow, counted && n != 0);
}

void SettingsScreen::_refreshAutoSync()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_autoSyncRow)
        return;
    const ResponsiveContext ctx(this);
    const bool on = scope->read(autoSyncProvider);
    const QSignalBlocker quiet(_autoSyncSwitch);
    _autoSyncSwitch->setChecked(on);
    _autoSyncRow->setSubtitle(ctx.text(QStringLiteral("Sync automatically every 60 seconds"), QStringLiteral("مزامنة تلقائية كل 60 ثانية")) +
                              (on ? QStringLiteral(" (60s)") : QString()));
}

void SettingsScreen::_refreshThreshold()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_threshold)
        return;
    const qint64 threshold = scope->read(lowStockThresholdProvider);
    _minus->setEnabled(threshold >= 2);
    const QString text = QString::number(threshold);
    if (_threshold->text() != text)
        _threshold->setText(text);
}

void SettingsScreen::_refreshPrinter()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_printerType)
        return;
    const QSignalBlocker quietBox(_printerType);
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
    if (value && *value > 0)
        scope->notifier(lowStockThresholdProvider)->setThreshold(*value);
    // Anything else is ignored and the stored value shown again.
    _refreshThreshold();
}

void SettingsScreen::_openPage(const QString &page)
{
    if (auto router = AppRouter::of(this))
        router->push(QStringLiteral("/settings"), page);
}

void SettingsScreen::_launchUrl(const QString &address)
{
    auto *scope = ProviderScope::of(this);
    const QUrl url(address);
    if (!scope || !url.isValid())
        return;
    if (const UrlLauncher launch = scope->read(urlLauncherProvider))
        launch(url);
}

QCoro::Task<> SettingsScreen::_confirmLogout()
{
    QPointer<SettingsScreen> guard(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(this, ctx.text(QStringLiteral("Are you sure you want to logout?"), QStringLiteral("هل أنت متأكد من تسجيل الخروج؟")),
                                       ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                        .icon = MaterialIcon::logout});
    const bool yes = co_await asking;
    if (!yes || !guard)
        co_return;
    auto *scope = ProviderScope::of(guard);
    if (!scope)
        co_return;
    auto auth = scope->notifier(authStateProvider);
    auto leaving = auth->logout();
    co_await leaving;
}

QCoro::Task<> SettingsScreen::_retryAll()
{
    QPointer<SettingsScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    auto engine = scope->read(syncEngineProvider);
    auto resetting = SettingsActions::retryAllFailed(scope->read(syncQueueDaoProvider));
    int count = 0;
    try {
        count = co_await resetting;
    } catch (...) {
        co_return;
    }
    if (guard)
        VToast::show(guard, QStringLiteral("Reset ") + QString::number(count) + QStringLiteral(" items to retry"));
    SettingsActions::pushNow(engine);
}

QCoro::Task<> SettingsScreen::_confirmClear()
{
    QPointer<SettingsScreen> guard(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(
        this,
        QStringLiteral("This will permanently remove all failed sync items. Data created offline that failed to sync will be lost on the server.\n\nAre you sure?"),
        ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")),
        {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
         .confirmLabel = ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")),
         .destructive = true,
         .icon = SettingsIcons::cleaning});
    const bool yes = co_await asking;
    if (!yes || !guard)
        co_return;
    auto *scope = ProviderScope::of(guard);
    if (!scope)
        co_return;
    auto clearing = SettingsActions::clearAllFailed(scope->read(syncQueueDaoProvider));
    int count = 0;
    try {
        count = co_await clearing;
    } catch (...) {
        co_return;
    }
    if (guard)
        VToast::show(guard, QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" failed items"));
}

} // namespace velmora
