#pragma once

#include "shared/widgets/v_modal.h"

#include <QMargins>

#include <optional>

namespace velmora {

struct VDialogOptions {
    std::optional<QColor> background; // none: the theme's dialog surface
    qreal radius = 20;
    qreal minWidth = 280;
    qreal maxWidth = 560;
    // Takes the full width up to maxWidth instead of the content's own width.
    bool stretch = false;
    // The least distance from the window's edges.
    QMargins insets = QMargins(40, 24, 40, 24);
    std::optional<QColor> barrier; // none: black at 54%
    bool dismissible = true;
};

// A modal dialog: the content centred on a rounded card over a barrier. It fades in and out.
//
//     auto *dialog = VDialog::open(this, form, {.maxWidth = 480});
//     auto task = dialog->awaitResult<QString>();
//     const std::optional<QString> name = co_await task;
class VDialog : public VModalLayer {
    Q_OBJECT
public:
    static VDialog *open(QWidget *context, QWidget *content, const VDialogOptions &options = {});
    // Opens the dialog and completes with its result (none when dismissed).
    template <typename T>
    static QCoro::Task<std::optional<T>> show(QWidget *context, QWidget *content, VDialogOptions options = {})
    {
        return open(context, content, options)->template awaitResult<T>();
    }

    const VDialogOptions &options() const { return _options; }

protected:
    QRect contentGeometry(const QRect &area, qreal t) const override;
    void paintSurface(QPainter &painter, const QRect &contentRect) override;

private:
    VDialog(QWidget *content, const VDialogOptions &options);
    VDialogOptions _options;
};

} // namespace velmora
