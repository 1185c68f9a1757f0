#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QWidget>

#include <optional>

class QPainter;

namespace velmora {

#define VELMORA_V_ICON_IDS(X)                                                                          \
    X(cart) X(invoice) X(product) X(cash) X(calendar) X(chart) X(search) X(filter) X(clock) X(user)    \
    X(bell) X(settings) X(logout) X(sync) X(wifi) X(warn) X(check) X(plus) X(close) X(trash) X(edit)   \
    X(download) X(upload) X(printer) X(chevDown) X(chevUp) X(chevLeft) X(chevRight) X(arrowUp)         \
    X(arrowDown) X(menu) X(grip) X(eye) X(eyeOff) X(exchange) X(inventory) X(report) X(barcode) X(wifiOff)

// Names one of the kit's line icons. Pass the constants: VIconData::cash, VIconData::search, ...
class VIconData {
    enum class Id : quint8 {
#define VELMORA_V_ICON_ENUM(name) name,
        VELMORA_V_ICON_IDS(VELMORA_V_ICON_ENUM)
#undef VELMORA_V_ICON_ENUM
    };

public:
#define VELMORA_V_ICON_DECL(name) static const VIconData name;
    VELMORA_V_ICON_IDS(VELMORA_V_ICON_DECL)
#undef VELMORA_V_ICON_DECL

    // Every icon, in the set's order.
    static const QList<VIconData> &all();

    QString name() const;     // "cash"
    QString toString() const; // "_Id.cash"
    int index() const { return static_cast<int>(_id); }

    bool operator==(const VIconData &) const = default;

private:
    friend class VIconPainter;
    constexpr explicit VIconData(Id id) : _id(id) {}
    Id _id;
};

#define VELMORA_V_ICON_DEF(name) inline constexpr VIconData VIconData::name{VIconData::Id::name};
VELMORA_V_ICON_IDS(VELMORA_V_ICON_DEF)
#undef VELMORA_V_ICON_DEF

inline size_t qHash(VIconData icon, size_t seed = 0) noexcept
{
    return ::qHash(icon.index(), seed);
}

// Draws the icons. Each drawing lives on a 24 by 24 grid (x to the right, y down, never mirrored)
// and is made of an outlined part and, for a few icons, a solid part.
class VIconPainter {
public:
    // On-screen width of every outline, whatever the icon's size.
    static constexpr qreal strokeWidth = 1.6;

    struct Drawing {
        QPainterPath stroke; // outlined
        QPainterPath fill;   // filled, painted first
        bool usesFill = false;
    };

    // The drawing in grid units.
    static Drawing drawing(VIconData icon);
    // Paints the icon scaled to the width of `box`, anti-aliased, with round caps and joins.
    static void paint(QPainter &painter, const QRectF &box, VIconData icon, const QColor &color);
};

// One icon in a square box of `size` logical pixels. Without a colour of its own it takes the
// ambient icon colour (IconTheme), else black.
class VIcon : public QWidget {
    Q_OBJECT
public:
    explicit VIcon(VIconData icon, qreal size = 20, std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    VIconData icon() const { return _icon; }
    qreal iconSize() const { return _size; }
    std::optional<QColor> color() const { return _color; }
    // The colour the icon is drawn in now.
    QColor effectiveColor() const;

    // Each repaints only when the value changes.
    void setIcon(VIconData icon);
    void setColor(std::optional<QColor> color);
    void setIconSize(qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    VIconData _icon;
    qreal _size;
    std::optional<QColor> _color;
};

} // namespace velmora
