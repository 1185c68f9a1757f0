#pragma once

// A page about one sale (its detail, its refund): the sale's read followed, with the faces of the
// read built again in the language and theme of the moment, and the page drawn again whenever the
// language, the theme or the read changes. A page says what it makes of each read and how it draws.

#include "features/orders/data/order_repository.h"
#include "shared/widgets/document_frame.h"

#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class SalePageFrame : public DocumentFrame {
    Q_OBJECT
public:
    const QString &orderId() const { return _orderId; }

protected:
    SalePageFrame(QString orderId, const QString &objectName, int spacing, QWidget *parent);

    // Starts following the language, the theme and the sale's read; called once the page's own
    // members are ready, since each of them draws the page at once.
    void _followSale();
    // The start of each drawing: the title, the kit's background, the faces of the read emptied
    // and the column cleared.
    void _restartPage(const QString &title);
    // The faces of the read as the sale's pages draw them, each shown at once: shimmering rows while
    // it runs, its failure (with Retry when one is given), and an empty state when there is nothing
    // to show. Each yields the widget it put up.
    QWidget *_showLoadingFace();
    QWidget *_showFailureFace(const QString &name, const QString &error, std::function<void()> retry);
    QWidget *_showEmptyFace(const QString &title, const QString &name);

    // A new read has started (the page then draws itself).
    virtual void _readStarts() = 0;
    // The read's result: the sale, none when no sale has the id, or the failure's text.
    virtual void _readEnds(std::optional<OrderWithItems> order, std::optional<QString> failure) = 0;
    virtual void _rebuild() = 0;

private:
    QString _orderId;
};

} // namespace velmora
