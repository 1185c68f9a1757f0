#include "shared/widgets/material_icon.h"

#include "core/theme/app_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>

namespace velmora {

QString MaterialIcon::glyph() const
{
    return QString::fromUcs4(&_codePoint, 1);
}

QString MaterialIcon::family()
{
    return QStringLiteral("Material Icons");
}

void MaterialIcon::paint(QPainter &painter, const QRectF &box, MaterialIcon icon, const QColor &color)
{
    AppFonts::ensureRegistered();
    QFont font(family());
    font.setPixelSize(std::max(1, qRound(box.height())));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, icon.glyph());
    painter.restore();
}

} // namespace velmora
