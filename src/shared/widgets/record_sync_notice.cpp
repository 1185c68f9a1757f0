/*
 * Looks up the record's notice once, while being built, and shows itself only if there is one. The
 * entity type and local id are kept because dismissing needs the same pair to remove the notice
 * from SyncNotices. A notice left later does not appear in a widget already built.
 */
#include "shared/widgets/record_sync_notice.h"

#include "core/sync/push/sync_notices.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tone_notice.h"

namespace velmora {

RecordSyncNotice::RecordSyncNotice(QString entityType, QString localId, QWidget *parent)
    : QWidget(parent), _entityType(std::move(entityType)), _localId(std::move(localId))
{
    setObjectName(QStringLiteral("recordSyncNotice"));
    auto *row = rowIn(this, {}, 8);
    _notice = new VToneNotice(VToneNotice::Tone::warning, MaterialIcon::cloudUpload, this);
    row->addWidget(_notice, 1);
    const ResponsiveContext ctx(this);
    _dismiss = new VIconButton(VIconData::close, whileAlive(this, [this] { _dismissNotice(); }),
                               {.tooltip = ctx.text(QStringLiteral("Dismiss"), QStringLiteral("إخفاء"))}, this);
    row->addWidget(_dismiss, 0, Qt::AlignVCenter);
    const std::optional<QString> notice = SyncNotices::of(_entityType, _localId);
    _notice->setText(notice.value_or(QString()));
    setVisible(notice.has_value());
}

QString RecordSyncNotice::text() const
{
    // isHidden() tells only whether this widget itself was hidden, so the text is still given
    // while a parent is not yet on screen, where isVisible() would be false.
    return isHidden() ? QString() : _notice->text();
}

void RecordSyncNotice::_dismissNotice()
{
    hide();
    SyncNotices::dismiss(_entityType, _localId);
}

} // namespace velmora
