#pragma once

#include "shared/widgets/v_modal.h"

#include <optional>

namespace velmora {

struct VBottomSheetOptions {
    // A fixed height as a share of the window's; none: the content's own height.
    std::optional<qreal> heightFactor;
    // The most of the window's height the sheet takes.
    qreal maxHeightFactor = 0.9;
    qreal maxWidth = 640;
    std::optional<QColor> background; // none: the theme's sheet surface
    std::optional<QColor> barrier;    // none: black at 54%
    bool dismissible = true;
    // A small grip bar above the content.
    bool dragHandle = false;
};

// A modal sheet rising from the bottom of the window, with rounded top corners. The content ends
// it with a result (VModalLayer::of(this)->finish(value)); tapping above it or Escape dismisses it.
//
//     auto *sheet = VBottomSheet::open(this, new SaveFilterSheet(...));
//     auto task = sheet->awaitResult<SaveFilterResult>();
//     const auto result = co_await task;
class VBottomSheet : public VModalLayer {
    Q_OBJECT
public:
    static constexpr int handleHeight = 28;

    static VBottomSheet *open(QWidget *context, QWidget *content, const VBottomSheetOptions &options = {});
    template <typename T>
    static QCoro::Task<std::optional<T>> show(QWidget *context, QWidget *content, VBottomSheetOptions options = {})
    {
        return open(context, content, options)->template awaitResult<T>();
    }

    const VBottomSheetOptions &options() const { return _options; }
    // The sheet's surface (handle included) inside the window at progress t.
    QRect sheetGeometry(const QRect &area, qreal t) const;

protected:
    QRect contentGeometry(const QRect &area, qreal t) const override;
    qreal contentOpacity(qreal) const override { return 1; }
    void paintSurface(QPainter &painter, const QRect &contentRect) override;

private:
    VBottomSheet(QWidget *content, const VBottomSheetOptions &options);
    VBottomSheetOptions _options;
};

} // namespace velmora
