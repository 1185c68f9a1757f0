#pragma once

// The small pieces the filter controls are made of: a capsule chip, a row that wraps its children
// like words, and the colours the blocks take from the theme.

#include <QAbstractButton>
#include <QLayout>

#include <functional>
#include <optional>

namespace velmora {

// Colours of the filter blocks, chosen from the widget's theme.
struct FilterColors {
    QColor primary, onPrimary, text, muted, outline, outlineVariant, card, sunken, error;
    static FilterColors of(const QWidget *widget);
};

// A capsule with a label (and an optional leading glyph): outlined when not selected, tinted with
// the primary colour when selected. It never selects itself; the owner sets `selected`.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterChip(const QString &label, bool selected = false, QWidget *parent = nullptr);

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setGlyph(std::optional<QChar> glyph);
    // An action chip: never selected, drawn with a dashed feel (a plain outline here).
    void setActionStyle(bool action);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected = false;
    bool _action = false;
    std::optional<QChar> _glyph;
};

// Lays its items out in lines, starting a new line when the next one does not fit.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    // Deletes every item and its widget.
    void clear();

private:
    int _layout(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> _items;
    int _spacing;
};

} // namespace velmora
