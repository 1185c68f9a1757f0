#pragma once

#include "shared/widgets/v_enum_text.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace velmora {

VELMORA_KIT_ENUM(VShimmerType, list, grid, card)

struct VLoadingShimmerOptions {
    VShimmerType type = VShimmerType::list;
    int count = 4;                    // placeholder items (a card shows one)
    std::optional<qreal> itemHeight;  // none: 72 for a list row, 180 for a grid box, 160 for a card
};

// Grey placeholder shapes of a list, a grid or a card with a light band sweeping across them
// every 1.4 seconds, while the real content loads.
class VLoadingShimmer : public QWidget {
    Q_OBJECT
public:
    explicit VLoadingShimmer(const VLoadingShimmerOptions &options = {}, QWidget *parent = nullptr);

    const VLoadingShimmerOptions &options() const { return _options; }
    // The placeholder items (rows, grid cells or the card) at a width.
    QList<QRectF> itemRects(qreal width) const;
    // Every shape drawn, at a width.
    QList<std::pair<QRectF, qreal>> shapes(qreal width) const; // rectangle and corner radius
    QColor baseColor() const;
    QColor highlightColor() const;
    bool isSweeping() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    VLoadingShimmerOptions _options;
    QVariantAnimation *_sweep;
};

} // namespace velmora
