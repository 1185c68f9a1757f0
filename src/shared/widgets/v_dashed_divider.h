#pragma once

#include <QWidget>

namespace velmora {

// A 1-pixel line of 4-pixel dashes and 4-pixel gaps across the full width.
class VDashedDivider : public QWidget {
    Q_OBJECT
public:
    explicit VDashedDivider(QWidget *parent = nullptr);

    QColor color() const;
    QSize sizeHint() const override { return QSize(8, 1); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora
