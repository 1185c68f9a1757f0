#pragma once

#include <QLayout>

namespace velmora {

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
