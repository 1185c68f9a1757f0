#pragma once

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QWidget>

namespace velmora {

// The toolkit icons of the shell, the first-run pages and the scanner that the kit does not name.
// Only the filled forms are embedded, so an outlined icon is drawn with its filled form.
namespace ShellIcons {
inline constexpr MaterialIcon pointOfSale{0xf17e};
inline constexpr MaterialIcon accountBalance{0xe84f};
inline constexpr MaterialIcon wifiOff{0xe648};
inline constexpr MaterialIcon devices{0xe1b1};
inline constexpr MaterialIcon dashboard{0xe871};
inline constexpr MaterialIcon receipt{0xe8b0};
inline constexpr MaterialIcon gridView{0xe9b0};
inline constexpr MaterialIcon noPhotography{0xf1a8};
} // namespace ShellIcons

// One toolkit icon in a square box of its size.
class MaterialIconView : public QWidget {
    Q_OBJECT
public:
    MaterialIconView(MaterialIcon icon, qreal size, QColor color, QWidget *parent = nullptr);
    MaterialIcon icon() const { return _icon; }
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    qreal _size;
    QColor _color;
};

} // namespace velmora
