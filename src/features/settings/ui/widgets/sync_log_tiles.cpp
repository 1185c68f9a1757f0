/*
 * Draws the sync log's two kinds of tile, one for a log entry and one for a stuck queue row, and
 * carries out their buttons' actions. Each tile keeps its own copy of the data and works out ages
 * against the `now` it was given, so nothing here updates a tile in place and new data needs a new
 * tile. The actions are coroutines: they take what they need from the scope first, change the
 * queue, and then speak through the window, since the tile may be gone by then. A retry also asks
 * the engine to push; archiving does not.
 */
#include "features/settings/ui/widgets/sync_log_tiles.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_error_classifier.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A status other than the three named here, known or not, falls through to the pending badge, so a
// new status shows as pending until it gets a case.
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

// Common to both tiles. The fill may be translucent, in which case whatever lies behind the tile
// shows through.
void paintCard(QWidget *w, const QColor &fill, const QColor &border)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillOutlinedBox(p, kit::hairlineBox(w->rect()), AppCorner::card, fill, border);
}

} // namespace

// English is the fallback: the answer is false without a scope, without a chosen locale and for
// languages other than Arabic.
bool syncLogInArabic(const QWidget *w)
{
    auto *scope = ProviderScope::of(w);
    if (!scope)
        return false;
    const std::optional<Locale> locale = scope->read(localeProvider);
    return locale && locale->languageCode == QLatin1String("ar");
}

// Builds the whole tile from the entry: a title line with the badge, a line with direction and
// age, and, for a failure, the error box and the retry button. `offersRetry` lets the caller leave
// the button out, but cannot force it on an entry that does not qualify.
SyncItemTile::SyncItemTile(SyncLogEntry entry, bool offersRetry, QDateTime now, QWidget *parent)
    : QFrame(parent), _entry(std::move(entry))
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const bool arabic = syncLogInArabic(parent ? parent : this);
    const bool failed = _entry.status == QLatin1String("failed");
    const bool pull = _entry.direction == QLatin1String("pull");
    auto *column = columnIn(this, QMargins(14, 12, 14, 12), 6);

    auto *first = rowIn(nullptr, {}, 8);
    first->addWidget(new VText(SyncErrorClassifier::entityIcon(_entry.entityType), ctx.textTheme().bodyMedium, this));
    const QString entity = arabic ? SyncErrorClassifier::entityNameAr(_entry.entityType) : SyncErrorClassifier::entityNameEn(_entry.entityType);
    auto *title = elidedLine(new VText(SyncLog::operationLabel(_entry, arabic) + u' ' + entity,
                                       ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), this));
    // The title takes the spare width, so the badge keeps its natural size at the end of the line.
    first->addWidget(title, 1);
    _badge = new VStatusBadge(SyncLog::statusLabel(_entry.status, arabic), {.status = badgeFor(_entry.status)}, this);
    first->addWidget(_badge);
    column->addLayout(first);

    auto *second = rowIn(nullptr, {}, 6);
    second->addWidget(new MaterialIconView(pull ? MaterialIcon::cloudDownload : MaterialIcon::cloudUpload, 14, k.muted, this));
    // A pull of 12 items reads "12 items · " ahead of the age. A push, or a pull that brought
    // nothing, shows the age alone.
    if (pull && _entry.count > 0) {
        second->addWidget(new VText(QString::number(_entry.count) + (arabic ? QStringLiteral(" عنصر · ") : QStringLiteral(" items · ")),
                                    ctx.textTheme().bodySmall.withColor(theme->colorScheme.primary), this));
    }
    _age = new VText(SyncLog::timeAgo(_entry.timestamp, now, arabic), ctx.textTheme().bodySmall.withColor(k.muted), this);
    second->addWidget(_age);
    second->addStretch(1);
    column->addLayout(second);

    // Both conditions are needed: a message left on an entry that is no longer failed stays
    // hidden, and a failed entry without a message gets no box.
    if (failed && _entry.errorMessage) {
        auto *box = new QFrame(this);
        // A plain child widget does not paint its palette's window colour by itself; without this
        // the tint set below would not appear.
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, kit::withOpacity(theme->colorScheme.error, 0.08));
        box->setPalette(pal);
        auto *boxColumn = columnIn(box, QMargins(10, 8, 10, 8), 4);
        _error = new VText(SyncLog::friendlyError(*_entry.errorMessage, arabic),
                           ctx.textTheme().bodySmall.withColor(theme->colorScheme.error), box);
        _error->setMaxLines(3);
        _error->setElide(true);
        boxColumn->addWidget(_error);
        // Shows the attempts used against the engine's limit, kSyncMaxRetries; after two retries
        // the line begins "Retries: 2/". It is left out before the first retry.
        if (_entry.retryCount > 0) {
            boxColumn->addWidget(new VText((arabic ? QStringLiteral("المحاولات: ") : QStringLiteral("Retries: ")) +
                                               QString::number(_entry.retryCount) + u'/' + QString::number(kSyncMaxRetries),
                                           ctx.textTheme().labelSmall.withColor(k.muted), box));
        }
        column->addWidget(box);
    }
    // The retry looks up the queue entry by its local entity id, so a failed entry without one has
    // nothing to retry by and gets no button.
    if (offersRetry && failed && _entry.localEntityId) {
        _retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), whileAlive(this, [this] { _retryItem(); }),
                             {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::refresh}, this);
        column->addWidget(_retry, 0, Qt::AlignTrailing);
    }
}

// A failed entry is tinted with the error container colour at 30 percent opacity. The colours are
// looked up at each paint, unlike the label colours fixed in the constructor.
void SyncItemTile::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    if (_entry.status == QLatin1String("failed"))
        paintCard(this, kit::withOpacity(ResponsiveContext(this).theme()->colorScheme.errorContainer, 0.3), k.border);
    else
        paintCard(this, k.card, k.border);
}

// Started from the button, whose handler drops the returned task; a QCoro task starts at once and
// runs on without its handle. The message and the engine are therefore taken before the wait, and
// members of the tile are not used after it.
QCoro::Task<> SyncItemTile::_retryItem()
{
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
    // The push follows only a reset that really took place. When no entry was reset, or the queue
    // threw, the engine is left alone.
    if (reset)
        SettingsActions::pushNow(engine);
    if (window)
        VToast::show(window, message);
}

// Meant for diagnosis: the operation, entity type, id, status and retry count appear as they are
// stored, untranslated, while the age, the explanation and the buttons follow the language.
StuckTile::StuckTile(SyncQueueData row, QDateTime now, QWidget *parent) : QFrame(parent), _row(std::move(row))
{
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    const bool arabic = syncLogInArabic(parent ? parent : this);
    auto *column = columnIn(this, QMargins(14, 12, 14, 12), 6);
    auto *first = new QHBoxLayout;
    auto *title = new VText(_row.operation + QStringLiteral(" · ") + _row.entityType, ctx.textTheme().bodyMedium.withWeight(600).withColor(k.text), this);
    first->addWidget(title, 1);
    first->addWidget(new VText(SyncLog::stuckAge(_row.createdAt, now, arabic), ctx.textTheme().bodySmall.withColor(k.muted), this));
    column->addLayout(first);
    // A row without a stored error is explained as waiting for a parent record. Long messages are
    // cut after three lines so that one row cannot fill the list.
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
    // Both handlers start a coroutine and drop its task, so the coroutines deal with their own
    // exceptions from the queue.
    _retry = new VButton(arabic ? QStringLiteral("محاولة الآن") : QStringLiteral("Retry now"), whileAlive(this, [this] { _retryNow(); }),
                         {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::refresh}, this);
    _archive = new VButton(arabic ? QStringLiteral("أرشفة") : QStringLiteral("Archive"), whileAlive(this, [this] { _archive_(); }),
                           {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::archive,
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

// Puts this one row back in the queue by its id and then asks for a push. If the queue throws, it
// ends without a push or a toast, so the toast means that the row really was requeued.
QCoro::Task<> StuckTile::_retryNow()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // The language, window and engine are read before the wait, while the tile and its scope are
    // known to exist.
    const bool arabic = syncLogInArabic(this);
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
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const bool arabic = syncLogInArabic(this);
    QPointer<QWidget> window = this->window();
    // The queue and the row's id are copied out because the dialog waits for the user, and the
    // list may be rebuilt with this tile gone before the answer comes.
    auto queue = scope->read(syncQueueDaoProvider);
    const qint64 id = _row.id;
    auto asking = VConfirmDialog::show(this, arabic ? QStringLiteral("سيُنقل إلى الأرشيف ولن يُسنكَر مجدّدًا.") : QStringLiteral("Moves to archive — will not be retried."),
                                       arabic ? QStringLiteral("أرشفة العنصر") : QStringLiteral("Archive item"),
                                       {.cancelLabel = arabic ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"),
                                        .confirmLabel = arabic ? QStringLiteral("أرشفة") : QStringLiteral("Archive"),
                                        .destructive = true,
                                        .icon = MaterialIcon::archive});
    const bool yes = co_await asking;
    // Declining ends here, before the queue has been touched.
    if (!yes)
        co_return;
    // A failed archive ends without a toast, and the row is not reported as archived.
    try {
        auto archiving = queue->archiveStuck(id);
        co_await archiving;
    } catch (...) {
        co_return;
    }
    // The window can be closed during either wait, so it is tested just before use.
    if (window)
        VToast::show(window, arabic ? QStringLiteral("تمت الأرشفة") : QStringLiteral("Archived"));
}

} // namespace velmora
