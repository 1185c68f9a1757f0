#pragma once

// What the purchase invoice list is built of: the invoice card with its status chip, return badge,
// supplier name and three money chips; the swipe frame that starts a return from a card in the list
// layout; and the small tinted pills both invoice screens use.

#include "core/db/tables/purchase_invoices_table.h"
#include "shared/widgets/card_swipe_frame.h"
#include "shared/widgets/v_tap_area.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace velmora {

class VText;

// A one-pixel line in the theme's border colour.
QWidget *invoiceDivider(QWidget *parent);
// Gives a frame the outline and corners of a field box, in the theme's border colour.
void styleInvoiceBox(QWidget *frame);
// A text that reads left to right (a number, a date) placed at the start of its row in either
// language.
void leftToRightAtStart(VText *text);

// A label on a light tint of its colour, or white on the solid colour.
QWidget *invoiceTonePill(const QString &text, const QColor &color, bool solid, QWidget *parent);

struct InvoiceStatusLook {
    QString label;
    QColor color;
};
// The list's chip of an invoice status; an unknown status reads as itself, in grey.
InvoiceStatusLook purchaseInvoiceListStatus(const QString &status, const QWidget *context);
// Every decimal place of the scale, no grouping, no symbol: 1234.5 at two places → "1234.50".
QString plainAmount(double value, int scale);
// A stored amount as the display writes money, at the base currency's places, rounded from the
// figure's decimal form: 0.285 reads 0.29, where the binary double it is stored as rounds to 0.28.
QString invoiceAmountText(double value);

// A supplier's name, read from the contacts when shown: "—" without an id, "..." while it is read
// and when no contact has that id.
class InvoiceSupplierNameLabel : public QWidget {
    Q_OBJECT
public:
    // `missing` shows when no contact has the id.
    InvoiceSupplierNameLabel(std::optional<QString> supplierId, QWidget *parent = nullptr, QString missing = QStringLiteral("..."));
    QString text() const;

private:
    QCoro::Task<void> _load(QString id);
    QString _missing;
    VText *_text;
};

// One labelled amount of a card: the label in small type above the amount, both in the colour on
// a light tint of it.
struct InvoiceMoneyFigure {
    QString label;
    QString amountText;
    QColor color;
};
// An invoice's total, what is paid and what is left to pay (never below 0), captioned in the
// language of `context`'s screen and written at the base currency's places, in which the amounts
// are exact: the remaining one is owed while above 0.
std::array<InvoiceMoneyFigure, 3> purchaseInvoiceFigures(const PurchaseInvoice &invoice, const QWidget *context);

// One invoice, painted as a whole: a long list builds a page of these at every step, and a card of
// a few dozen child widgets each would not fit a frame. The supplier's name is read from the
// contacts when the card is built ("—" without an id, "..." while it is read and when no contact
// has it).
class PurchaseInvoiceCard : public VTapArea {
    Q_OBJECT
public:
    PurchaseInvoiceCard(PurchaseInvoice invoice, std::function<void(const PurchaseInvoice &)> onTap, QWidget *parent = nullptr);

    const PurchaseInvoice &invoice() const { return _invoice; }
    QString statusText() const { return _status; }
    QColor statusColor() const { return _statusColor; }
    // Empty when no return badge shows.
    QString returnBadgeText() const { return _returnBadge; }
    QString dateText() const { return _date; }
    QString supplierText() const { return _supplier; }
    const InvoiceMoneyFigure &total() const { return _figures[0]; }
    const InvoiceMoneyFigure &paid() const { return _figures[1]; }
    const InvoiceMoneyFigure &remaining() const { return _figures[2]; }
    // How many cards have asked for a supplier's name since the program started (the benchmark
    // checks that only the cards built read one).
    static qint64 supplierReads();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _loadSupplier(QString id);

    PurchaseInvoice _invoice;
    QString _status, _returnBadge, _date, _supplier;
    QColor _statusColor;
    std::array<InvoiceMoneyFigure, 3> _figures;
};

// Holds one card in the list layout. A drag from the end edge towards the start past two fifths of
// the card's width uncovers the orange return band and asks `onSwipe`; the card always slides
// back. A right click (or a long press) offers the same as a menu entry.
class InvoiceSwipeSurface : public CardSwipeFrame {
    Q_OBJECT
public:
    static constexpr qreal triggerShare = 0.4;

    InvoiceSwipeSurface(QString key, PurchaseInvoiceCard *card, std::function<void()> onSwipe, QWidget *parent = nullptr);

    PurchaseInvoiceCard *card() const { return static_cast<PurchaseInvoiceCard *>(cardWidget()); }
    QString bandLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void _released(bool far) override;
    bool _contextMenu(QContextMenuEvent *event) override;

private:
    std::function<void()> _onSwipe;
};

} // namespace velmora
