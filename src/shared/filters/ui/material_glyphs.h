#pragma once

// Glyphs of the embedded Material icon font, for the list-mode menu and the preset controls.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace velmora {

namespace MaterialGlyphs {
inline constexpr char16_t bookmarkAdd = 0xE598;
inline constexpr char16_t bookmarkBorder = 0xE867;
inline constexpr char16_t tune = 0xE429;
inline constexpr char16_t pushPin = 0xF10D;
inline constexpr char16_t noneChosen = 0xE611; // do_not_disturb_alt
inline constexpr char16_t edit = 0xE3C9;
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t moreVert = 0xE5D4;
inline constexpr char16_t deleteIcon = 0xE872;
inline constexpr char16_t search = 0xE8B6;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t arrowDropDown = 0xE5C5;
inline constexpr char16_t checkCircle = 0xE86C;
inline constexpr char16_t circleOutline = 0xE836;
inline constexpr char16_t chevronRight = 0xE5CC;
} // namespace MaterialGlyphs

// The icon font at a size in logical pixels (registers the embedded fonts first).
QFont materialIconFont(qreal pixelSize);
// Draws the glyph centred in box.
void paintMaterialGlyph(QPainter &painter, const QRectF &box, QChar glyph, const QColor &color);
QIcon materialGlyphIcon(QChar glyph, const QColor &color, int pixelSize = 20);

// One glyph in a square box.
class MaterialGlyph : public QWidget {
    Q_OBJECT
public:
    explicit MaterialGlyph(QChar glyph, qreal size = 20, QColor color = {}, QWidget *parent = nullptr);

    QChar glyph() const { return _glyph; }
    QColor color() const { return _color; }
    void setGlyph(QChar glyph);
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QChar _glyph;
    qreal _size;
    QColor _color;
};

} // namespace velmora
