/*
 * Draws a product's picture in a fixed square, or an icon tile while there is none. Nothing is
 * loaded until the widget is first shown; then the picture comes from the loader's cache or is
 * requested, and the loader's finished signal triggers a repaint. The cropping painter is a free
 * function that other painting code can call too.
 */
#include "features/pos/ui/widgets/product_picture.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icon_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace velmora {

void paintPictureCover(QPainter &painter, const QRectF &box, const QImage &picture, qreal radius)
{
    if (picture.isNull() || box.isEmpty())
        return;
    // The part of the picture with the box's proportions, centred: the rest is cut off.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    // Box size in picture pixels: a 400 x 200 picture in a 100 x 100 box gives scale 0.5, so 200 x
    // 200 is shown, starting at x = 100.
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(box, picture, source);
    painter.restore();
}

ProductPicture::ProductPicture(std::optional<QString> address, MaterialIcon placeholder, int side, QWidget *parent)
    : QWidget(parent), _address(std::move(address)), _placeholder(placeholder)
{
    setObjectName(QStringLiteral("productPicture"));
    setFixedSize(side, side);
    // A blank address counts as none, so it is not requested and the status stays none.
    if (_address && _address->trimmed().isEmpty())
        _address.reset();
}

ImageLoader::Status ProductPicture::status() const
{
    if (!_address)
        return ImageLoader::Status::none;
    return _loader ? _loader->status(*_address) : ImageLoader::Status::none;
}

void ProductPicture::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _start();
}

void ProductPicture::_start()
{
    // A set loader marks the start as done, so showing the widget again neither connects nor
    // requests twice. Without a scope it stays null and the next show tries again.
    if (!_address || _loader)
        return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    _loader = scope->read(imageLoaderProvider);
    if (auto picture = _loader->cached(*_address)) {
        _picture = *picture;
        return;
    }
    const QString address = *_address;
    // Connected before the request, so a finish signalled during that call is not missed. The
    // signal reports other addresses too, hence the comparison.
    connect(_loader.get(), &ImageLoader::finished, this, whileAlive(this, [this, address](const QString &done, bool ok) {
        if (done != address)
            return;
        if (ok)
            if (auto picture = _loader->cached(address))
                _picture = *picture;
        update();
    }));
    _loader->request(address);
}

void ProductPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto theme = ResponsiveContext(this).theme();
    const QRectF box = QRectF(rect());
    // A side of 36 gives radius 6 and an 18 icon; the caps of 8 and 28 apply from sides 48 and 56.
    const qreal radius = std::min<qreal>(8, width() / 6.0);
    if (!_picture.isNull()) {
        paintPictureCover(painter, box, _picture, radius);
        return;
    }
    paintIconTile(painter, box, radius, theme->kit.hover, _placeholder, std::min<qreal>(28, width() / 2.0), theme->kit.muted);
}

} // namespace velmora
