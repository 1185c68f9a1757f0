#pragma once

// The opening inventory documents, newest first, narrowed by a status chip; a card opens its
// document and an unsynced one can be sent again. The filter goes back to all once the screen is
// left.

#include "core/platform/provider_scope.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class OpeningSyncMark;
class PageAppBar;
class VButton;
class VChip;
class VEmptyState;
class VIconButton;
class VText;

// One document: its number, date and sync mark, the resync button while it is not synced, and
// its status.
class OpeningInvoiceCard : public QWidget {
    Q_OBJECT
public:
    OpeningInvoiceCard(OpeningInvoice invoice, QString date, std::function<void()> onTap, std::function<void()> onResync,
                       QWidget *parent = nullptr);

    const OpeningInvoice &invoice() const { return _invoice; }
    // Null for a synced document.
    VIconButton *resyncButton() const { return _resync; }
    OpeningSyncMark *syncMark() const { return _mark; }
    void tap();

private:
    OpeningInvoice _invoice;
    std::function<void()> _onTap;
    VIconButton *_resync = nullptr;
    OpeningSyncMark *_mark = nullptr;
};

class OpeningInvoiceListScreen : public QWidget {
    Q_OBJECT
public:
    explicit OpeningInvoiceListScreen(QWidget *parent = nullptr);
    ~OpeningInvoiceListScreen() override;

    PageAppBar *appBar() const { return _bar; }
    QList<VChip *> chips() const { return _chips; }
    QList<OpeningInvoiceCard *> cards() const { return _cards; }
    VButton *addButton() const { return _add; }
    bool showsLoading() const;
    bool showsEmpty() const;
    // The failure shown in place of the list; none while there is none.
    std::optional<QString> errorText() const;

    // Sends the document again and says how that went.
    QCoro::Task<void> resync(QString id);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _await(QFuture<std::vector<OpeningInvoice>> future, quint64 generation);
    void _showInvoices(const std::vector<OpeningInvoice> &invoices);
    void _showFilter(const std::optional<QString> &status);
    void _placeAddButton();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QList<VChip *> _chips;
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
    QList<OpeningInvoiceCard *> _cards;
    VButton *_add = nullptr;
    quint64 _generation = 0;
};

} // namespace velmora
