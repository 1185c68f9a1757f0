/*
 * Builds the card of one document in a list: a status icon beside lines of text, the first holding
 * the reference and the status badge. The constructor assembles this on _body, addDay and
 * addSyncMark put optional parts on a line the caller supplies, and finishCard then sets _body
 * into a tappable card. The text getters read back what the widgets show.
 */
#include "shared/widgets/document_row_card.h"

#include "core/utils/while_alive.h"
#include "core/theme/theme_data.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/sync_state_mark.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_mono_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

DocumentRowCard::DocumentRowCard(const DocumentStatusLook &look, const DocumentRowOptions &options, QWidget *parent)
    : QWidget(parent)
{
    const ResponsiveContext ctx(this);
    _body = new QWidget(this);
    _row = rowIn(_body, {}, 12);
    // Aligned to the top, so the icon stays level with the first line as more lines are added.
    _row->addWidget(new VIconTile(look.icon, {.size = 42, .tone = look.tone}, _body), 0, Qt::AlignTop);

    // Both layouts are made without a widget and join the row through addLayout below, which is
    // why the labels name _body as their parent themselves.
    _lines = columnIn(nullptr, {}, options.lineSpacing);
    auto *first = rowIn(nullptr, {}, 8);
    _reference = new VMonoText(options.reference, {.size = VMonoSize::md, .fontWeight = 700, .maxLines = 1,
                                                   .overflow = VTextOverflow::ellipsis},
                               _body);
    _reference->setObjectName(options.referenceName);
    // From the row's start also in Arabic, where the reference still reads left to right.
    _reference->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    // The stretch gives the reference the width the badge leaves, so a long one is shortened there
    // and the badge keeps its size.
    first->addWidget(_reference, 1);
    _badge = new VStatusBadge(look.label, {.variant = look.badge}, _body);
    first->addWidget(_badge);
    _lines->addLayout(first);
    _row->addLayout(_lines, 1);
}

QString DocumentRowCard::referenceText() const
{
    return _reference->text();
}

QString DocumentRowCard::statusText() const
{
    return _badge->label();
}

// Empty until addDay has run, as syncText is until addSyncMark has.
QString DocumentRowCard::dateText() const
{
    return _day ? _day->text() : QString();
}

QString DocumentRowCard::syncText() const
{
    return _sync ? _sync->text() : QString();
}

void DocumentRowCard::addDay(QHBoxLayout *line, const QDateTime &when)
{
    const QColor muted = ResponsiveContext(this).theme()->kit.muted;
    line->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 14, muted, _body));
    // The day is that of the local time zone: 22:30 UTC on 1 May reads as 2 May at UTC+4.
    _day = new VMonoText(when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")), {.size = VMonoSize::sm, .color = muted}, _body);
    line->addWidget(_day);
}

void DocumentRowCard::addSyncMark(QHBoxLayout *line, bool synced, const QString &name)
{
    _sync = new SyncStateMark(synced, {.name = name, .oneLine = true}, _body);
    line->addWidget(_sync);
}

void DocumentRowCard::finishCard(std::function<void()> onTap)
{
    // The card gets a callback even when onTap is empty, so the test is made at the tap; calling
    // an empty std::function would throw.
    _card = fillWithCard(this, _body, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [onTap = std::move(onTap)] {
                                           if (onTap)
                                               onTap();
                                       })});
}

} // namespace velmora
