#pragma once

// A chip in a colour of its own (none: the theme's primary) that the screen selects: the label,
// the colour, the selected state and the tap every such chip has. It does not select itself; a
// kind of chip says only how it is sized and painted.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class ToneChip : public QAbstractButton {
    Q_OBJECT
public:
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setLabel(const QString &label);
    void setColor(std::optional<QColor> color);
    // The colour given, else the theme's primary colour.
    QColor chipColor() const;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ToneChip(const QString &label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent);

    // Called once the selected state has changed, before the chip is laid out and painted again:
    // a chip that animates the change starts it here.
    virtual void selectionChanged() {}

    std::optional<QColor> _color;
    bool _selected = false;
};

} // namespace velmora
