#pragma once

// The picture of a product or variant on the sale's screens: the row's image address fetched
// through the scope's ImageLoader and cropped to fill, or a placeholder icon while there is no
// address, while it loads, and when it cannot be loaded.

#include "core/platform/image_loader.h"
#include "shared/widgets/material_icon.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace velmora {

// Draws the picture scaled to cover the box and cut to it, with rounded corners.
void paintPictureCover(QPainter &painter, const QRectF &box, const QImage &picture, qreal radius);

class ProductPicture : public QWidget {
    Q_OBJECT
public:
    ProductPicture(std::optional<QString> address, MaterialIcon placeholder, int side, QWidget *parent = nullptr);

    const std::optional<QString> &address() const { return _address; }
    // What is drawn now.
    bool showsPicture() const { return !_picture.isNull(); }
    ImageLoader::Status status() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _start();

    std::optional<QString> _address;
    MaterialIcon _placeholder;
    std::shared_ptr<ImageLoader> _loader; // found once the widget sits in its scope
    QImage _picture;
};

} // namespace velmora
