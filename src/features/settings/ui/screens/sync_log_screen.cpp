#include "features/settings/ui/screens/sync_log_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_error_classifier.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The stuck rows and the entry rows follow the locale's language code.
bool localeIsArabic(const QWidget *w)
{
    auto *scope = ProviderScope::of(w);
    if (!scope)
        return false;
    const std::optional<Locale> locale = scope->read(localeProvider);
    return locale && locale->languageCode == QLatin1String("ar");
}

VBadgeStatus badgeFor(const QString &status)
{
    if (status == QLatin1String("completed"))
        return VBadgeStatus::synced;
    if (status == QLatin1String("failed"))
        return VBadgeStatus::failed;
    if (status == QLatin1String("in_progress"))
        return VBadgeStatus::processing;
    return VBadgeStatus::pending;
}

QDateTime nowOf(const QWidget *w)
{
    if (auto *scope = ProviderScope::of(w))
        return scope->read(clockProvider)->now();
    return QDateTime::currentDateTime();
}

void paintCard(QWidget *w, const QColor &fill, const QColor &border)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// A host's content: a scrolling column of cards, 6 apart with 12 around.
QVBoxLayout *cardColumn(QWidget *host, QWidget **inner)
{
    auto *scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    scroll->setWidget(content);
    host->layout()->addWidget(scroll);
    *inner = content;
    return column;
}

void clearHost(QWidget *host)
{
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        // Out of the host at once, so the new list is the only one found there; deleted later, as
        // the button whose press led here may be inside it.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

template <typename T> bool showState(QWidget *host, const StreamSnapshot<T> &snapshot)
{
    if (snapshot.isLoading()) {
        auto *ring = new BusyRing(28, host);
        host->layout()->addWidget(ring);
        host->layout()->setAlignment(ring, Qt::AlignCenter);
        return true;
    }
    if (snapshot.error) {
        auto *text = new VText(*snapshot.error, ResponsiveContext(host).textTheme().bodyMedium.withColor(kit::colors(host).danger), host);
        text->setAlignment(Qt::AlignCenter);
        host->layout()->addWidget(text);
        return true;
    }
    return false;
}

} // namespace

SyncItemTile::SyncItemTile(SyncLogEntry entry, bool offersRetry, QDateTime now, QWidget *parent)
    : QFrame(parent), _entry(std::move(entry))
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const bool arabic = localeIsArabic(parent ? parent : this);
    const bool failed = _entry.status == QLatin1String("failed");
    const bool pull = _entry.direction == QLatin1String("pull");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(new VText(SyncErrorClassifier::entityIcon(_entry.entityType), ctx.textTheme().bodyMedium, this));
    const QString entity = arabic ? SyncErrorClassifier::entityNameAr(_entry.entityType) : SyncErrorClassifier::entityNameEn(_entry.entityType);
    auto *title = new VText(SyncLog::operationLabel(_entry, arabic) + u' ' + entity,
                            ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), this);
    title->setMaxLines(1);
    title->setElide(true);
    first->addWidget(title, 1);
    _badge = new VStatusBadge(SyncLog::statusLabel(_entry.status, arabic), {.status = badgeFor(_entry.status)}, this);
    first->addWidget(_badge);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(new MaterialIconView(pull ? SettingsIcons::cloudDownload : SettingsIcons::cloudUpload, 14, k.muted, this));
    if (pull && _entry.count > 0) {
        second->addWidget(new VText(QString::number(_entry.count) + (arabic ? QStringLiteral(" عنصر · ") : QStringLiteral(" items · ")),
                                    ctx.textTheme().bodySmall.withColor(theme->colorScheme.primary), this));
    }
    _age = new VText(SyncLog::timeAgo(_entry.timestamp, now, arabic), ctx.textTheme().bodySmall.withColor(k.muted), this);
    second->addWidget(_age);
    second->addStretch(1);
    column->addLayout(second);

    if (failed && _entry.errorMessage) {
        auto *box = new QFrame(this);
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, kit::withOpacity(theme->colorScheme.error, 0.08));
        box->setPalette(pal);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(10, 8, 10, 8);
        boxColumn->setSpacing(4);
        _error = new VText(SyncLog::friendlyError(*_entry.errorMessage, arabic),
                           ctx.textTheme().bodySmall.withColor(theme->colorScheme.error), box);
        _error->setMaxLines(3);
        _error->setElide(true);
        boxColumn->addWidget(_error);
        if (_entry.retryCount > 0) {
            boxColumn->addWidget(new VText((arabic ? QStringLiteral("المحاولات: ") : QStringLiteral("Retries: ")) +
                                               QString::number(_entry.retryCount) + u'/' + QString::number(kSyncMaxRetries),
                                           ctx.textTheme().labelSmall.withColor(k.muted), box));
        }
        column->addWidget(box);
    }
    if (offersRetry && failed && _entry.localEntityId) {
        QPointer<SyncItemTile> guard(this);
        _retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), [guard] { if (guard) guard->_retryItem(); },
                             {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::refresh}, this);
        column->addWidget(_retry, 0, Qt::AlignTrailing);
    }
}

void SyncItemTile::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    if (_entry.status == QLatin1String("failed"))
        paintCard(this, kit::withOpacity(ResponsiveContext(this).theme()->colorScheme.errorContainer, 0.3), k.border);
    else
        paintCard(this, k.card, k.border);
}

QCoro::Task<> SyncItemTile::_retryItem()
{
    QPointer<SyncItemTile> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope || !_entry.localEntityId)
        co_return;
    const ResponsiveContext ctx(this);
    const QString message = ctx.text(QStringLiteral("Syncing..."), QStringLiteral("جاري المزامنة..."));
    // The tile's list may be rebuilt while the reset runs: the toast goes to the window.
    QPointer<QWidget> window = this->window();
    auto engine = scope->read(syncEngineProvider);
    bool reset = false;
    try {
        auto retrying = SyncLog::retryNewestFailedOf(scope->read(syncQueueDaoProvider), *_entry.localEntityId);
        reset = co_await retrying;
    } catch (...) {
    }
    if (reset)
        SettingsActions::pushNow(engine);
    if (window)
        VToast::show(window, message);
}

StuckTile::StuckTile(SyncQueueData row, QDateTime now, QWidget *parent) : QFrame(parent), _row(std::move(row))
{
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    const bool arabic = localeIsArabic(parent ? parent : this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *first = new QHBoxLayout;
    auto *title = new VText(_row.operation + QStringLiteral(" · ") + _row.entityType, ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), this);
    first->addWidget(title, 1);
    first->addWidget(new VText(SyncLog::stuckAge(_row.createdAt, now, arabic), ctx.textTheme().bodySmall.withColor(k.muted), this));
    column->addLayout(first);
    auto *why = new VText(_row.errorMessage.value_or(arabic ? QStringLiteral("في انتظار حلّ مرجع (FK) أو parent غير موجود بعد.")
                                                            : QStringLiteral("Waiting for an FK/parent reference to resolve.")),
                          ctx.textTheme().bodySmall.withColor(k.textSoft), this);
    why->setMaxLines(3);
    why->setElide(true);
    column->addWidget(why);
    column->addWidget(new VText(QStringLiteral("id=") + _row.entityId + QStringLiteral(" · status=") + _row.status +
                                    QStringLiteral(" · retries=") + QString::number(_row.retryCount),
                                ctx.textTheme().labelSmall.withColor(k.muted), this));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPointer<StuckTile> guard(this);
    _retry = new VButton(arabic ? QStringLiteral("محاولة الآن") : QStringLiteral("Retry now"), [guard] { if (guard) guard->_retryNow(); },
                         {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::refresh}, this);
    _archive = new VButton(arabic ? QStringLiteral("أرشفة") : QStringLiteral("Archive"), [guard] { if (guard) guard->_archive_(); },
                           {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = SettingsIcons::archive,
                            .color = ctx.theme()->colorScheme.error},
                           this);
    actions->addWidget(_retry);
    actions->addWidget(_archive);
    column->addLayout(actions);
}

void StuckTile::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    paintCard(this, kit::withOpacity(k.warn, 0.12), k.border);
}

QCoro::Task<> StuckTile::_retryNow()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const bool arabic = localeIsArabic(this);
    QPointer<QWidget> window = this->window();
    auto engine = scope->read(syncEngineProvider);
    try {
        auto forcing = scope->read(syncQueueDaoProvider)->forceRetry(_row.id);
        co_await forcing;
    } catch (...) {
        co_return;
    }
    SettingsActions::pushNow(engine);
    if (window)
        VToast::show(window, arabic ? QStringLiteral("أُعيد جدولة العنصر") : QStringLiteral("Requeued for retry"));
}

QCoro::Task<> StuckTile::_archive_()
{
    QPointer<StuckTile> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const bool arabic = localeIsArabic(this);
    QPointer<QWidget> window = this->window();
    auto queue = scope->read(syncQueueDaoProvider);
    const qint64 id = _row.id;
    auto asking = VConfirmDialog::show(this, arabic ? QStringLiteral("سيُنقل إلى الأرشيف ولن يُسنكَر مجدّدًا.") : QStringLiteral("Moves to archive — will not be retried."),
                                       arabic ? QStringLiteral("أرشفة العنصر") : QStringLiteral("Archive item"),
                                       {.cancelLabel = arabic ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"),
                                        .confirmLabel = arabic ? QStringLiteral("أرشفة") : QStringLiteral("Archive"),
                                        .destructive = true,
                                        .icon = SettingsIcons::archive});
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    try {
        auto archiving = queue->archiveStuck(id);
        co_await archiving;
    } catch (...) {
        co_return;
    }
    if (window)
        VToast::show(window, arabic ? QStringLiteral("تمت الأرشفة") : QStringLiteral("Archived"));
}

SyncLogScreen::SyncLogScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncLog"));
    setAutoFillBackground(true);
    const ResponsiveContext ctx(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::colors(this).background);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Sync Log"), QStringLiteral("سجل المزامنة")), this);
    // The desktop's form of pulling the list down: a refresh in the bar.
    auto *refreshButton = new QToolButton(_bar);
    refreshButton->setObjectName(QStringLiteral("syncLogRefresh"));
    refreshButton->setIcon(MaterialIcon::refresh.toIcon(kit::colors(this).text, 20));
    refreshButton->setAutoRaise(true);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    _bar->addTrailing(refreshButton);
    layout->addWidget(_bar);
    _tabs = new QTabBar(this);
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    const QColor muted = kit::colors(this).muted;
    _tabs->addTab(SettingsIcons::history.toIcon(muted, 18), QString());
    _tabs->addTab(SettingsIcons::error.toIcon(muted, 18), QString());
    _tabs->addTab(SettingsIcons::hourglass.toIcon(muted, 18), QString());
    layout->addWidget(_tabs);
    _pages = new QStackedWidget(this);
    for (int i = 0; i < 3; ++i) {
        auto *host = new QWidget(_pages);
        auto *hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        _pages->addWidget(host);
        _bodies << host;
    }
    layout->addWidget(_pages, 1);
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < 3 && _stale[index])
            _rebuild(index);
    });

    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    QPointer<SyncLogScreen> guard(this);
    scope->watch(this, recentSyncProvider, [guard](const StreamSnapshot<SharedList<SyncLogEntry>> &) {
        if (guard)
            guard->_changed(0);
    });
    scope->watch(this, failedSyncProvider, [guard](const StreamSnapshot<SharedList<SyncLogEntry>> &) {
        if (guard) {
            guard->_changed(1);
            guard->_relabel();
        }
    });
    scope->watch(this, stuckQueueProvider, [guard](const StreamSnapshot<SharedList<SyncQueueData>> &) {
        if (guard) {
            guard->_changed(2);
            guard->_relabel();
        }
    });
    _relabel();
}

void SyncLogScreen::_changed(int index)
{
    _stale[index] = true;
    if (_tabs->currentIndex() == index)
        _rebuild(index);
}

void SyncLogScreen::_rebuild(int index)
{
    _stale[index] = false;
    _built[index] = 0;
    if (index == 0)
        _rebuildRecent();
    else if (index == 1)
        _rebuildFailed();
    else
        _rebuildStuck();
}

void SyncLogScreen::_pageOnScroll(int index)
{
    _morePage(index);
    auto *area = _bodies.at(index)->findChild<QScrollArea *>();
    if (!area)
        return;
    QPointer<SyncLogScreen> guard(this);
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, area, [guard, bar, index](int value) {
        if (guard && value >= bar->maximum() - 40)
            guard->_morePage(index);
    });
}

void SyncLogScreen::_morePage(int index)
{
    auto *scope = ProviderScope::of(this);
    auto *area = _bodies.at(index)->findChild<QScrollArea *>();
    if (!scope || !area)
        return;
    auto *column = static_cast<QVBoxLayout *>(area->widget()->layout());
    QWidget *inner = area->widget();
    const QDateTime now = nowOf(this);
    // The stretch stays last.
    const int at = column->count() - 1;
    int added = 0;
    if (index == 2) {
        const auto snapshot = scope->read(stuckQueueProvider);
        if (!snapshot.data)
            return;
        for (size_t i = size_t(_built[index]); i < snapshot.data->size() && added < kPage; ++i, ++added)
            column->insertWidget(at + added, new StuckTile(snapshot.data->at(i), now, inner));
    } else {
        const auto snapshot = scope->read(index == 0 ? recentSyncProvider : failedSyncProvider);
        if (!snapshot.data)
            return;
        for (size_t i = size_t(_built[index]); i < snapshot.data->size() && added < kPage; ++i, ++added)
            column->insertWidget(at + added, new SyncItemTile(snapshot.data->at(i), index == 1, now, inner));
    }
    _built[index] += added;
}

QWidget *SyncLogScreen::tabBody(int index) const
{
    return _bodies.value(index);
}

QList<SyncItemTile *> SyncLogScreen::recentTiles() const
{
    return _bodies.at(0)->findChildren<SyncItemTile *>();
}

QList<SyncItemTile *> SyncLogScreen::failedTiles() const
{
    return _bodies.at(1)->findChildren<SyncItemTile *>();
}

QList<StuckTile *> SyncLogScreen::stuckTiles() const
{
    return _bodies.at(2)->findChildren<StuckTile *>();
}

void SyncLogScreen::refresh()
{
    if (auto *scope = ProviderScope::of(this))
        scope->invalidate(syncLogStreamProvider);
}

void SyncLogScreen::_relabel()
{
    auto *scope = ProviderScope::of(this);
    const ResponsiveContext ctx(this);
    const bool arabic = localeIsArabic(this);
    int failed = 0;
    int stuck = 0;
    if (scope) {
        const auto f = scope->read(failedSyncProvider);
        if (f.data && !f.error)
            failed = int(f.data->size());
        const auto s = scope->read(stuckQueueProvider);
        if (s.data && !s.error)
            stuck = int(s.data->size());
    }
    // The counts ride on the labels; the kit's badges stand beside the tab text.
    _tabs->setTabText(0, ctx.text(QStringLiteral("Recent"), QStringLiteral("الأخيرة")));
    const QString failedLabel = ctx.text(QStringLiteral("Failed"), QStringLiteral("الفاشلة"));
    const QString stuckLabel = arabic ? QStringLiteral("متعثّر") : QStringLiteral("Stuck");
    _tabs->setTabText(1, failed > 0 ? failedLabel + QStringLiteral("  ") + QString::number(failed) : failedLabel);
    _tabs->setTabText(2, stuck > 0 ? stuckLabel + QStringLiteral("  ") + QString::number(stuck) : stuckLabel);
    _tabs->setTabTextColor(1, failed > 0 ? ctx.theme()->colorScheme.error : kit::colors(this).text);
    _tabs->setTabTextColor(2, stuck > 0 ? kit::colors(this).warn : kit::colors(this).text);
}

void SyncLogScreen::_rebuildRecent()
{
    QWidget *host = _bodies.at(0);
    clearHost(host);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto snapshot = scope->read(recentSyncProvider);
    if (showState(host, snapshot))
        return;
    const ResponsiveContext ctx(this);
    if (snapshot.data->empty()) {
        host->layout()->addWidget(new VEmptyState(ctx.text(QStringLiteral("No sync activity"), QStringLiteral("لا يوجد نشاط مزامنة")),
                                                  {.icon = MaterialIcon::sync,
                                                   .subtitle = ctx.text(QStringLiteral("Operations from the last hour will appear here"),
                                                                        QStringLiteral("عمليات الساعة الأخيرة ستظهر هنا"))},
                                                  host));
        return;
    }
    QWidget *inner = nullptr;
    QVBoxLayout *column = cardColumn(host, &inner);
    column->addStretch(1);
    _pageOnScroll(0);
}

void SyncLogScreen::_rebuildFailed()
{
    QWidget *host = _bodies.at(1);
    clearHost(host);
    _retryAll = nullptr;
    _archiveAll = nullptr;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto snapshot = scope->read(failedSyncProvider);
    if (showState(host, snapshot))
        return;
    const ResponsiveContext ctx(this);
    if (snapshot.data->empty()) {
        host->layout()->addWidget(new VEmptyState(ctx.text(QStringLiteral("All synced!"), QStringLiteral("الكل متزامن!")),
                                                  {.icon = MaterialIcon::checkCircle,
                                                   .subtitle = ctx.text(QStringLiteral("No failed operations — everything is up to date"),
                                                                        QStringLiteral("لا توجد عمليات فاشلة — كل شيء محدّث"))},
                                                  host));
        return;
    }
    QWidget *inner = nullptr;
    QVBoxLayout *column = cardColumn(host, &inner);
    auto *buttons = new QHBoxLayout;
    QPointer<SyncLogScreen> guard(this);
    _retryAll = new VButton(ctx.text(QStringLiteral("Retry All"), QStringLiteral("إعادة محاولة الكل")),
                            [guard] { if (guard) guard->_retryAllFailed(); },
                            {.variant = VButtonVariant::primary, .expanded = true, .icon = MaterialIcon::refresh}, inner);
    _archiveAll = new VButton(ctx.text(QStringLiteral("Archive All"), QStringLiteral("أرشفة الكل")),
                              [guard] { if (guard) guard->_archiveAllFailed(); },
                              {.variant = VButtonVariant::outlined, .expanded = true, .icon = SettingsIcons::archive,
                               .color = ctx.theme()->colorScheme.error},
                              inner);
    buttons->addWidget(_retryAll, 1);
    buttons->addWidget(_archiveAll, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    _pageOnScroll(1);
}

void SyncLogScreen::_rebuildStuck()
{
    QWidget *host = _bodies.at(2);
    clearHost(host);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto snapshot = scope->read(stuckQueueProvider);
    if (showState(host, snapshot))
        return;
    const bool arabic = localeIsArabic(this);
    if (snapshot.data->empty()) {
        host->layout()->addWidget(new VEmptyState(arabic ? QStringLiteral("لا يوجد عناصر متعثّرة") : QStringLiteral("No stuck items"),
                                                  {.icon = MaterialIcon::checkCircle,
                                                   .subtitle = arabic ? QStringLiteral("جميع العمليات تُسنكَر بنجاح خلال ساعتين.")
                                                                      : QStringLiteral("All queued operations sync within two hours.")},
                                                  host));
        return;
    }
    QWidget *inner = nullptr;
    QVBoxLayout *column = cardColumn(host, &inner);
    column->addStretch(1);
    _pageOnScroll(2);
}

QCoro::Task<> SyncLogScreen::_retryAllFailed()
{
    QPointer<SyncLogScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const ResponsiveContext ctx(this);
    const QString label = ctx.text(QStringLiteral("Retry All"), QStringLiteral("إعادة محاولة الكل"));
    auto engine = scope->read(syncEngineProvider);
    int count = 0;
    try {
        auto resetting = SettingsActions::retryAllFailed(scope->read(syncQueueDaoProvider));
        count = co_await resetting;
    } catch (...) {
        co_return;
    }
    SettingsActions::pushNow(engine);
    if (guard)
        VToast::show(guard, label + QStringLiteral(": ") + QString::number(count));
}

QCoro::Task<> SyncLogScreen::_archiveAllFailed()
{
    QPointer<SyncLogScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const ResponsiveContext ctx(this);
    auto queue = scope->read(syncQueueDaoProvider);
    const QString archiveLabel = ctx.text(QStringLiteral("Archive"), QStringLiteral("أرشفة"));
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("This will archive all failed items. You can view them later for debugging."),
                                                QStringLiteral("سيتم أرشفة جميع العناصر الفاشلة. يمكنك مراجعتها لاحقاً.")),
                                       ctx.text(QStringLiteral("Archive All"), QStringLiteral("أرشفة الكل")),
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = archiveLabel,
                                        .destructive = true,
                                        .icon = SettingsIcons::archive});
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    int moved = 0;
    try {
        auto archiving = SyncLog::archiveAllFailed(queue);
        moved = co_await archiving;
    } catch (...) {
        co_return;
    }
    if (guard)
        VToast::show(guard, archiveLabel + QStringLiteral(": ") + QString::number(moved));
}

} // namespace velmora
