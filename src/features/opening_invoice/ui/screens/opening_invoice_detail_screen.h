#pragma once

// One opening inventory document with its lines; while it is a draft it can be approved (after a
// confirmation) or cancelled from the bar at the bottom.

#include "core/platform/provider_scope.h"
#include "features/opening_invoice/data/opening_invoice_repository.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class VButton;
class VText;

class OpeningInvoiceDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit OpeningInvoiceDetailScreen(QString id, QWidget *parent = nullptr);
    ~OpeningInvoiceDetailScreen() override;

    const QString &invoiceId() const { return _id; }
    PageAppBar *appBar() const { return _bar; }
    bool showsLoading() const;
    bool showsNotFound() const;
    std::optional<QString> errorText() const;
    // The document shown; none while none is.
    const std::optional<OpeningInvoiceWithItems> &shown() const { return _shown; }
    // The texts of the header card and of each line card, in order.
    QStringList headerTexts() const;
    QList<QStringList> lineTexts() const;
    // Null unless a draft is shown.
    VButton *approveButton() const { return _approve; }
    VButton *cancelButton() const { return _cancel; }

    QCoro::Task<void> approve();
    QCoro::Task<void> cancel();

private:
    QCoro::Task<void> _await(QFuture<std::optional<OpeningInvoiceWithItems>> future, quint64 generation);
    void _showInvoice(std::optional<OpeningInvoiceWithItems> loaded);

    QString _id;
    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    VText *_error = nullptr;
    VText *_notFound = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_header = nullptr;
    QList<QWidget *> _lineCards;
    QWidget *_actions = nullptr;
    VButton *_approve = nullptr;
    VButton *_cancel = nullptr;
    std::optional<OpeningInvoiceWithItems> _shown;
    quint64 _generation = 0;
    bool _busy = false;
};

} // namespace velmora
