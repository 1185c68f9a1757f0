#pragma once

// One sales or purchase return with its lines and total, and the one step its status allows:
// approving a draft or reversing an approved return, each after a confirmation. The two screens
// are twins; the sales one adds the refund method. After a step the screen reads the return again
// (its detail and its kind's list are invalidated) and offers what the new status allows. While a
// step runs, neither step can be started again.

#include "core/db/ledger_values.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/document_steps.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class ProviderScope;
class ReturnRepository;
class ReturnStatusBadge;
class VButton;
class VText;

// What the screen shows of either kind.
struct ReturnDetailView {
    QString returnNumber;
    QString status;
    QDateTime returnDate;
    double totalAmount = 0.0;
    std::optional<QString> reason;
    std::optional<QString> notes;
    std::optional<QString> refundMethod; // a sales return's
    struct Line {
        QString productName;
        double quantity = 0.0;
        double unitPrice = 0.0;
        double total = 0.0;
    };
    std::vector<Line> lines;
};

class ReturnDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    enum class Step { approve, reverse };

    ~ReturnDetailScreen() override;

    const QString &returnId() const { return _id; }
    bool showsLoading() const;
    bool showsNoData() const;
    QString noDataText() const;
    // The failure's text while it shows, else empty.
    QString errorText() const;
    const std::optional<ReturnDetailView> &view() const { return _view; }
    QString numberText() const;
    ReturnStatusBadge *statusBadge() const { return _badge; }
    // "label: value" per header row, in order.
    QStringList infoRows() const { return _infoRows; }
    // "name — quantity x price — total" per line, in order.
    QStringList lineTexts() const { return _lineTexts; }
    QString totalText() const;
    // The step's button: Approve Return for a draft, Reverse Return for an approved return, none
    // otherwise.
    VButton *actionButton() const { return _action; }
    bool isBusy() const { return _steps.busy(); }

    // Asks, then runs the step; nothing while a step runs or is being asked about.
    QCoro::Task<void> runStep(Step step);

protected:
    // What tells one kind of return from the other.
    struct Kind {
        QString objectName;
        ReturnKind returnKind;
        QString titleEn, titleAr;
        QCoro::Task<void> (ReturnRepository::*approve)(QString);
        QCoro::Task<void> (ReturnRepository::*reverse)(QString);
    };

    ReturnDetailScreen(Kind kind, QString id, QWidget *parent);

    // Ends each twin's constructor: the detail (read through `convert`) is followed for as long as
    // the screen lives, and a step invalidates it and the list of its kind.
    template <typename T, typename Detail, typename List>
    void start(const Detail &detail, const List &list, ReturnDetailView (*convert)(const T &))
    {
        _invalidate = [this, &detail, &list](auto *scope) {
            scope->invalidate(detail(_id));
            scope->invalidate(list);
        };
        _watch = [this, &detail, convert] {
            if (scope())
                _followReturn<T>(detail(_id), convert);
        };
        _start();
    }

private:
    // Shows each read of the detail provider once it ends; the return in view stays while the
    // next read runs, and a read that an invalidation replaced before it ended is dropped.
    template <typename T, typename P> void _followReturn(const P &provider, ReturnDetailView (*convert)(const T &))
    {
        followDocument(
            provider,
            [this, convert](const std::optional<T> &value) {
                _view = value ? std::optional<ReturnDetailView>(convert(*value)) : std::nullopt;
                _showView();
            },
            [this](const QString &failure) { _showFailure(failure); }, [this] { return _view.has_value(); });
    }

    void _start();
    void _showView();
    void _showFailure(const QString &failure);
    void _build();
    void _applyBusy();

    Kind _kind;
    QString _id;
    std::function<void()> _watch;
    std::function<void(ProviderScope *)> _invalidate;
    VText *_error = nullptr;
    VText *_none = nullptr;
    QWidget *_page = nullptr;
    std::optional<ReturnDetailView> _view;
    VText *_number = nullptr;
    ReturnStatusBadge *_badge = nullptr;
    VText *_total = nullptr;
    VButton *_action = nullptr;
    QStringList _infoRows;
    QStringList _lineTexts;
    DocumentSteps _steps{this, [this] { _applyBusy(); }};
};

class SalesReturnDetailScreen : public ReturnDetailScreen {
    Q_OBJECT
public:
    explicit SalesReturnDetailScreen(QString id, QWidget *parent = nullptr);
};

class PurchaseReturnDetailScreen : public ReturnDetailScreen {
    Q_OBJECT
public:
    explicit PurchaseReturnDetailScreen(QString id, QWidget *parent = nullptr);
};

} // namespace velmora
