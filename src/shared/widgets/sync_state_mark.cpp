/*
 * Builds a row of an icon and a text that share one colour, all chosen in the constructor from the
 * synced flag, the theme and the language. Nothing is updated afterwards, so a changed state,
 * theme or language needs a new mark.
 */
#include "shared/widgets/sync_state_mark.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kCloudDone{0xe2bf};

} // namespace

SyncStateMark::SyncStateMark(bool synced, const SyncStateMarkLook &look, QWidget *parent) : QWidget(parent), _synced(synced)
{
    setObjectName(look.name);
    // The parent gives the theme and language where there is one; a mark without a parent falls
    // back on itself.
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &kit = ctx.theme()->kit;
    const QColor colour = synced ? kit.available : kit.warn;
    auto *row = rowIn(this, {}, 4);
    row->addWidget(new MaterialIconView(synced ? kCloudDone : MaterialIcon::cloudOff, 14, colour, this));
    const TextStyle style = look.oneLine ? ctx.textTheme().labelMedium : ctx.textTheme().labelSmall;
    // With arabicOnly set, a synced record reads "متزامن" even when the app is in English;
    // otherwise the language decides.
    const bool arabic = look.arabicOnly || !ctx.l10n()->isEnglish();
    const QString text = synced ? (arabic ? QStringLiteral("متزامن") : QStringLiteral("Synced"))
                                : (arabic ? QStringLiteral("لم تتم المزامنة") : QStringLiteral("Not synced"));
    _text = new VText(text, style.withColor(colour), this);
    if (look.oneLine)
        _text->setMaxLines(1);
    row->addWidget(_text);
    // The stretch takes the spare width after the text, so the icon and text stay together at the
    // start side.
    if (look.stretch)
        row->addStretch(1);
}

QString SyncStateMark::text() const
{
    return _text->text();
}

} // namespace velmora
