/*
 * Shows sync debug tools as one scrolling page drawn from the controller's state. The constructor
 * lays out the bar and scroll area, drops the provider's old state, watches the provider and then
 * starts the load. Each state change runs `_render`, which throws the whole content away and
 * builds it again. Switches, rows and buttons only call the controller, and what they change comes
 * back as the next state. One busy flag in that state shuts the actions while work is under way.
 */
#include "features/settings/ui/screens/sync_debug_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_data.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/sync_debug_providers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace velmora {

namespace {

// The colour goes in through the palette and the text style is read from `parent`. Used for both
// the warning at the top and the status at the bottom.
QFrame *tintedBox(const QString &text, const QColor &tint, const QColor &ink, QWidget *parent)
{
    auto *box = new QFrame(parent);
    // A child widget does not fill its own background by default, so without this the tint set
    // below would not be painted.
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, tint);
    box->setPalette(pal);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    auto *label = new VText(text, ResponsiveContext(parent).textTheme().bodySmall.withColor(ink), box);
    // `_render` finds the status label by this name, so the two must change together.
    label->setObjectName(QStringLiteral("boxText"));
    column->addWidget(label);
    return box;
}

// The files of one kind on disk, under the rows of their card: how many, each by its label, and
// while there are any the button that purges them.
struct FileList {
    // Made without a parent; it gets its place when `_render` adds it to a card as a row.
    QWidget *box = nullptr;
    VText *count = nullptr;
    QList<VText *> labels;
    // Stays null when there are no files, and so does the screen's accessor for it.
    VButton *purge = nullptr;
};

// Whether `files` is empty decides between the `none` line and the purge button, while the lines
// themselves come from `labels`. With three files and three labels the box holds the count, three
// lines and the button; with neither it holds the count and the `none` line.
FileList fileList(const QString &count, const QString &none, const QStringList &files, const QStringList &labels,
                  const QString &purgeText, std::function<void()> purge, const TextStyle &countStyle, const TextStyle &muted)
{
    FileList list;
    list.box = new QWidget;
    auto *column = columnIn(list.box, QMargins(16, 12, 16, 12), 4);
    list.count = new VText(count, countStyle, list.box);
    column->addWidget(list.count);
    if (files.isEmpty())
        column->addWidget(new VText(none, muted, list.box));
    for (const QString &label : labels) {
        auto *line = new VText(label, muted, list.box);
        column->addWidget(line);
        list.labels << line;
    }
    if (!files.isEmpty()) {
        list.purge = new VButton(purgeText, std::move(purge),
                                 {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::deleteOutline}, list.box);
        column->addWidget(list.purge, 0, Qt::AlignLeading);
    }
    return list;
}

} // namespace

SyncDebugScreen::SyncDebugScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncDebug"));
    // This screen is in English in both languages, laid out left to right.
    setLayoutDirection(Qt::LeftToRight);
    // Set before the scope is looked up, so the bar exists even when the constructor returns early
    // below.
    _page = barredScrollPage(this, QStringLiteral("Sync Debug"), false);
    _page.scroll->setObjectName(QStringLiteral("syncDebugScroll"));

    auto *scope = ProviderScope::of(this);
    // Without a scope the controller stays null, nothing is watched and the scroll area is left
    // empty.
    if (!scope)
        return;
    // Each opening starts from a fresh state.
    scope->invalidate(syncDebugControllerProvider);
    // Taken after the invalidation, so that this is the new controller and not the one just
    // dropped.
    _controller = scope->notifier(syncDebugControllerProvider);
    // The watch is in place before the load starts, so the changes the load makes to the state are
    // drawn.
    scope->watch(this, syncDebugControllerProvider, whileAlive(this, [this](const SyncDebugState &) { _render(); }));
    // Nobody waits for the load here; its result arrives as a state change through the watch.
    auto loading = _controller->load();
    Q_UNUSED(loading);
}

// What runs on after the screen has gone finishes its file work and changes only a state that no
// screen shows; the next opening starts from a fresh one.
SyncDebugScreen::~SyncDebugScreen() = default;

void SyncDebugScreen::_render()
{
    if (!_controller)
        return;
    QScrollArea *scroll = _page.scroll;
    // A copy, so that one pass draws from a single state even if the controller moves on.
    const SyncDebugState s = _controller->state();
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    // The old content may hold the control whose signal led here.
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    _page.content = new QWidget;
    const int inset = int(ctx.contentPadding());
    _page.column = columnIn(_page.content, QMargins(inset, inset, inset, 32));
    // The old widgets are about to be deleted, so every pointer into them is dropped before any
    // new one is made. A part this pass leaves out then reads as null instead of dangling.
    _traceLabels.clear();
    _trace = nullptr;
    _traceCount = _snapshotCount = _status = nullptr;
    _purgeTrace = _purgeSnapshots = nullptr;
    _withServer = _localOnly = _export = nullptr;
    // Equal stretches above and below keep the ring in the middle. Returning here leaves all the
    // accessors for rows, counts and buttons null until the load is done.
    if (s.loading) {
        auto *ring = new BusyRing(32, _page.content);
        _page.column->addStretch(1);
        _page.column->addWidget(ring, 0, Qt::AlignCenter);
        _page.column->addStretch(1);
        scroll->setWidget(_page.content);
        return;
    }
    // The callbacks below hold this shared pointer, so the controller lives at least as long as
    // they do.
    const auto controller = _controller;
    const auto muted = ctx.textTheme().bodySmall.withColor(k.muted);

    _page.column->addWidget(tintedBox(QStringLiteral("Developer / canary only. Leave OFF in production. Data written locally to app "
                                                "documents; nothing uploads automatically — you must press Export."),
                                 kit::withOpacity(theme->colorScheme.error, 0.1), theme->colorScheme.error, _page.content));
    _page.column->addSpacing(24);
    const TextStyle countStyle = ctx.textTheme().bodyMedium.withColor(k.text);

    // Trace logging
    auto *trace = new SettingsCard(_page.content);
    auto *traceRow = new SettingsRow({.title = QStringLiteral("Enable sync trace"),
                                      .subtitle = QStringLiteral("Writes JSONL events to app documents (5 MB cap, 3-day retention).")});
    _trace = makeSwitch(s.traceEnabled, whileAlive(this, [this, controller](bool on) {
        // The lambda captures nothing on purpose: a coroutine keeps copies of its parameters, but
        // captures live in the lambda object, which is gone once the handler returns.
        auto switching = [](QPointer<SyncDebugScreen> g, std::shared_ptr<SyncDebugController> c, bool v) -> QCoro::Task<> {
            auto storing = c->setTraceEnabled(v);
            co_await storing;
            // The screen may have closed during the wait. The setting is stored all the same, and
            // only the toast is left out.
            if (g)
                VToast::show(g, v ? QStringLiteral("Sync trace ENABLED") : QStringLiteral("Sync trace DISABLED"), {.durationMs = 2000});
        };
        switching(this, controller, on);
    }));
    _trace->setEnabled(!s.busy);
    traceRow->addTrailing(_trace);
    trace->addRow(traceRow);
    // While busy an empty function takes the place of the purge, so a press has nothing to start.
    const FileList traceFiles =
        fileList(QStringLiteral("Trace files on disk: ") + QString::number(s.traceFiles.size()), QStringLiteral("No files yet."),
                 s.traceFiles, s.traceLabels, QStringLiteral("Purge trace files"),
                 s.busy ? std::function<void()>() : [controller] { controller->purgeTrace(); }, countStyle, muted);
    _traceCount = traceFiles.count;
    _traceLabels = traceFiles.labels;
    _purgeTrace = traceFiles.purge;
    trace->addRow(traceFiles.box);
    addSettingsSection(_page.column, QStringLiteral("Trace logging"), trace);

    // Snapshots
    auto *snapshots = new SettingsCard(_page.content);
    // While busy the chevron gives way to a small ring and taps are off, so a second snapshot
    // cannot be started from here.
    _withServer = new SettingsRow({.title = QStringLiteral("Generate local + server snapshot"),
                                   .subtitle = QStringLiteral("Hashes every entity locally and fetches full server state via unified-pull. Produces diff file."),
                                   .chevron = !s.busy,
                                   .onTap = [controller] { controller->generate(true); }});
    if (s.busy)
        _withServer->addTrailing(new BusyRing(16));
    _withServer->setTapEnabled(!s.busy);
    snapshots->addRow(_withServer);
    _localOnly = new SettingsRow({.title = QStringLiteral("Local-only snapshot"),
                                  .subtitle = QStringLiteral("No server round-trip. Useful when testing offline state."),
                                  .onTap = [controller] { controller->generate(false); }});
    // Both snapshot rows follow the same busy flag, so whichever one was pressed, the other is
    // shut too.
    _localOnly->setTapEnabled(!s.busy);
    snapshots->addRow(_localOnly);
    const FileList snapshotFiles =
        fileList(QStringLiteral("Snapshot files on disk: ") + QString::number(s.snapshotFiles.size()), QStringLiteral("No snapshots yet."),
                 s.snapshotFiles, s.snapshotLabels, QStringLiteral("Purge snapshot files"),
                 s.busy ? std::function<void()>() : [controller] { controller->purgeSnapshots(); }, countStyle, muted);
    _snapshotCount = snapshotFiles.count;
    _purgeSnapshots = snapshotFiles.purge;
    snapshots->addRow(snapshotFiles.box);
    addSettingsSection(_page.column, QStringLiteral("Snapshots"), snapshots);

    // Export
    auto *exportCard = new SettingsCard(_page.content);
    _export = new SettingsRow({.icon = MaterialIcon::share,
                               .title = QStringLiteral("Export all debug files"),
                               .subtitle = QStringLiteral("Opens the share sheet with every trace and snapshot file. Send to the developer for analysis."),
                               .chevron = true,
                               .onTap = [controller] { controller->exportAll(); }});
    _export->setTapEnabled(!s.busy);
    exportCard->addRow(_export);
    addSettingsSection(_page.column, QStringLiteral("Export"), exportCard, true);

    // No status means no box, and `statusText()` stays null.
    if (s.status) {
        _page.column->addSpacing(24);
        QFrame *box = tintedBox(*s.status, kit::withOpacity(k.muted, 0.1), k.textSoft, _page.content);
        _status = box->findChild<VText *>(QStringLiteral("boxText"));
        _page.column->addWidget(box);
    }
    _page.column->addStretch(1);
    // Hands the finished content to the scroll area, which owns it until `takeWidget` in the next
    // pass.
    scroll->setWidget(_page.content);
}

} // namespace velmora
