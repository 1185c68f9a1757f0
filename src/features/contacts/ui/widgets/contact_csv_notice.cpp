#include "features/contacts/ui/widgets/contact_csv_notice.h"

#include "core/platform/exception_text.h"
#include "core/theme/app_metrics.h"
#include "features/contacts/data/contact_export_service.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace velmora {

ContactCsvNotice::ContactCsvNotice(Tone tone, MaterialIcon icon, QWidget *parent) : QWidget(parent), _tone(tone)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    _icon = new MaterialIconView(icon, 22, QColor(), this);
    row->addWidget(_icon, 0, Qt::AlignTop);
    _text = new VText(QString(), {}, this);
    _text->setMaxLines(6);
    row->addWidget(_text, 1);
    kit::followTheme(this, [this] { _restyle(); });
}

QString ContactCsvNotice::text() const
{
    return _text->text();
}

void ContactCsvNotice::setText(const QString &text)
{
    _text->setText(text);
}

QColor ContactCsvNotice::toneColor() const
{
    switch (_tone) {
    case Tone::success:
        return kit::colors(this).available;
    case Tone::warning:
        return kit::colors(this).warn;
    case Tone::error:
        break;
    }
    return ResponsiveContext(this).theme()->palette.error;
}

void ContactCsvNotice::_restyle()
{
    const QColor color = toneColor();
    _icon->setColor(color);
    _text->setTextStyle(ResponsiveContext(this).theme()->textTheme.bodyMedium.withColor(color).withWeight(600));
}

void ContactCsvNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = toneColor();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
    p.fillPath(shape, kit::withOpacity(color, 0.1));
    p.setPen(QPen(kit::withOpacity(color, 0.35), 1));
    p.drawPath(shape);
}

QCoro::Task<void> shareContactTemplate(QWidget *page, std::shared_ptr<ContactExportService> service, std::function<void(bool)> busy)
{
    QPointer<QWidget> self(page);
    busy(true);
    std::optional<QString> error;
    try {
        auto making = service->generateTemplate();
        const QString path = co_await making;
        if (self) {
            auto sharing = service->shareFile(path);
            co_await sharing;
        }
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (error)
        VToast::show(self, *error, {.kind = VToastKind::danger});
    busy(false);
}

} // namespace velmora
