#pragma once

// The opening inventory documents, newest first, narrowed by a status chip; a card opens its
// document and an unsynced one can be sent again. The filter goes back to all once the screen is
// left.

#include "features/opening_invoice/data/opening_invoice_repository.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_card.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class VButton;
class VChip;
template <typename T> struct StreamSnapshot;

class OpeningInvoiceListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit OpeningInvoiceListScreen(QWidget *parent = nullptr);
    ~OpeningInvoiceListScreen() override;

    QList<VChip *> chips() const { return _chips; }
    QList<OpeningInvoiceCard *> cards() const { return _cards; }
    VButton *addButton() const { return _add; }
    bool showsEmpty() const { return showsEmptyState(); }
    // The failure shown in place of the list; none while there is none.
    std::optional<QString> errorText() const;

    // Sends the document again and says how that went.
    QCoro::Task<void> resync(QString id);

private:
    void _showList(const StreamSnapshot<std::vector<OpeningInvoice>> &list);
    void _showInvoices(const std::vector<OpeningInvoice> &invoices);
    void _showFilter(const std::optional<QString> &status);

    QList<VChip *> _chips;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
    QList<OpeningInvoiceCard *> _cards;
    VButton *_add = nullptr;
};

} // namespace velmora
