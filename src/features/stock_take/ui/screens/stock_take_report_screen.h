#pragma once

// The outcome of one stock take, read once: its header, the item counts with the surplus and
// shortage totals, and the lines (all, matched, or with a variance) as cards on a phone and as a
// table on a tablet. Nothing here changes anything.

#include "core/platform/provider_scope.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/widgets/stock_take_report_body.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class PageAppBar;
class VEmptyState;
class VLoadingShimmer;
class VText;

class StockTakeReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakeReportScreen(QString stockTakeId, QWidget *parent = nullptr);
    ~StockTakeReportScreen() override;

    PageAppBar *appBar() const { return _bar; }
    bool showsLoading() const;
    QString errorText() const;
    bool showsNoData() const;
    StockTakeReportBody *body() const { return _report; }
    const QString &view() const { return _view; }
    void setView(const QString &view);

private:
    QCoro::Task<void> _await(QFuture<std::optional<StockTakeWithItems>> future, quint64 generation);
    void _show(std::optional<StockTakeWithItems> take);

    QString _id;
    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QStackedWidget *_stack = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_none = nullptr;
    StockTakeReportBody *_report = nullptr;
    QString _view = QStringLiteral("all");
    quint64 _generation = 0;
};

} // namespace velmora
