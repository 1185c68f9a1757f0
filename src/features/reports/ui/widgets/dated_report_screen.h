#pragma once

// The frame of a report whose figures follow one filter (a range, a day or a side) and that can
// show the server's figures instead of the local ones. A screen of it is a description (its
// providers, its title, the server's request and its reading) and the drawing of one set of
// figures; the frame owns the date action, its clear action and strip, the refresh, pull and
// revert, the source switch and the following of the local report.
//
//     TrialBalanceScreen::TrialBalanceScreen(QWidget *parent) : DatedReportScreen(description(), parent)
//     {
//         addDateRange({.start = ReportRangeStart::year, .clearable = true});
//         follow();
//     }

#include "core/utils/while_alive.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/ui/widgets/report_date_dialog.h"
#include "shared/widgets/material_icon.h"
#include "features/reports/ui/widgets/report_screen_base.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"

#include <QBoxLayout>
#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace velmora {

template <typename T, typename F> struct DatedReportDescription {
    // The screen's object name.
    QString name;
    QString titleEn;
    QString titleAr;
    const Provider<QFuture<T>> *report = nullptr;
    const StateNotifierProvider<StateController<F>> *filter = nullptr;
    // The server's figures for a filter, and their reading at the given scale, as of the moment
    // the pull began.
    std::function<QCoro::Task<ServerReportResult>(ServerReportClient &, const F &)> fetch;
    std::function<T(const Json &, const F &, int scale, const QDateTime &moment)> parse;
};

// The fetch of a report the server gives for the chosen range.
inline auto fetchRange(QCoro::Task<ServerReportResult> (ServerReportClient::*request)(std::optional<QDateTime>, std::optional<QDateTime>))
{
    return [request](ServerReportClient &client, const DateRangeFilter &f) { return (client.*request)(f.from, f.to); };
}

// The reading of an answer that needs only the amount scale, whatever the filter and the moment.
template <typename F, typename T> auto readAtScale(T (*read)(const Json &, int))
{
    return [read](const Json &data, const F &, int scale, const QDateTime &) { return read(data, scale); };
}

template <typename T, typename F> class DatedReportScreen : public ReportScreenBase {
public:
    using Description = DatedReportDescription<T, F>;

    const ReportSourceSwitch<T> &sourceSwitch() const { return *_switch; }
    // The date action (a range, or the day of a report as of a day), its clear action and the
    // strip naming what is chosen; null where the report has none.
    VButton *rangeButton() const { return _rangeButton; }
    VButton *clearButton() const { return _clearButton; }
    ReportFilterStrip *rangeStrip() const { return _strip; }

    QCoro::Task<void> _pickDateRange()
    {
        static_assert(std::is_same_v<F, DateRangeFilter>);
        QPointer<DatedReportScreen> self(this);
        auto picking = ReportDatePicker::pickFilter(this, firstPickableDate(), now().date(), _filter, _dates.start);
        const std::optional<DateRangeFilter> picked = co_await picking;
        if (!self || !picked || !self->_scope)
            co_return;
        self->_scope->notifier(*self->_d.filter)->set(*picked);
    }

    QCoro::Task<void> _pickDate()
    {
        static_assert(std::is_same_v<F, std::optional<QDateTime>>);
        QPointer<DatedReportScreen> self(this);
        const QDate today = now().date();
        auto picking = ReportDatePicker::pickDate(this, firstPickableDate(), today, _filter ? _filter->toLocalTime().date() : today);
        const std::optional<QDate> picked = co_await picking;
        if (!self || !picked || !picked->isValid() || !self->_scope)
            co_return;
        self->_scope->notifier(*self->_d.filter)->set(QDateTime(*picked, QTime(0, 0), Qt::LocalTime));
    }

    void _clearDateFilter()
    {
        if (_scope)
            _scope->notifier(*_d.filter)->set(F{});
    }

    QCoro::Task<void> _pullFromServer()
    {
        if (!_scope)
            co_return;
        const F filter = _scope->read(*_d.filter);
        std::shared_ptr<ServerReportClient> client = _scope->read(serverReportClientProvider);
        const int scale = amountScale();
        const QDateTime moment = now();
        std::shared_ptr<ReportSourceSwitch<T>> source = _switch;
        auto pulling = source->pull([fetch = _d.fetch, client, filter] { return fetch(*client, filter); },
                                    [parse = _d.parse, filter, scale, moment](const Json &data) { return parse(data, filter, scale, moment); });
        co_await pulling;
    }

protected:
    DatedReportScreen(Description description, QWidget *parent)
        : ReportScreenBase({.switching = true}, parent), _d(std::move(description))
    {
        setObjectName(_d.name);
    }

    struct DateRangeOptions {
        // Where the picker starts while no range is chosen; it ends today.
        ReportRangeStart start = ReportRangeStart::month;
        // With an action clearing the range; the strip shows only while a range is chosen.
        bool clearable = false;
    };

    // The range action (and its clear action) before the refresh, and the strip naming the range.
    void addDateRange(DateRangeOptions options)
    {
        static_assert(std::is_same_v<F, DateRangeFilter>);
        _dates = options;
        _rangeButton = _frame->makeAction(MaterialIcon::dateRange, QString(), whileAlive(this, [this] { _pickDateRange(); }));
        _rangeButton->setObjectName(QStringLiteral("reportDateRange"));
        _frame->addAction(_rangeButton);
        if (options.clearable)
            _addClear();
        _addStrip();
    }

    // The day action of a report as of a day, its clear action and the strip naming the day.
    void addAsOfDate()
    {
        static_assert(std::is_same_v<F, std::optional<QDateTime>>);
        _dates.clearable = true;
        _rangeButton = _frame->makeAction(MaterialIcon::calendarToday, QString(), whileAlive(this, [this] { _pickDate(); }));
        _rangeButton->setObjectName(QStringLiteral("reportAsOf"));
        _frame->addAction(_rangeButton);
        _addClear();
        _addStrip();
    }

    // Once the screen's own parts are placed: the frame's actions, the filter and the report.
    void follow()
    {
        _frame->setOnRefresh(whileAlive(this, [this] { _refresh(); }));
        _frame->setOnPull(whileAlive(this, [this] { _pullFromServer(); }));
        _frame->setOnRevert(whileAlive(this, [this] { _switch->revert(); }));
        _switch->onChanged = whileAlive(this, [this] { render(); });
        _switch->onPullFailed = whileAlive(this, [this](std::exception_ptr) { tellPullFailed(); });
        if (_scope) {
            _scope->watch(this, *_d.filter, whileAlive(this, [this](const F &filter) {
                              _filter = filter;
                              retranslate();
                          }));
            followLocalReport<T>(this, *_d.report, whileAlive(this, [this](const LocalReportState<T> &state) {
                                     _local = state;
                                     render();
                                 }));
        }
        followLook();
    }

    // The screen's own texts, after the frame's.
    virtual void retranslateReport() {}
    // The content of one set of figures.
    virtual QWidget *buildContent(const T &data) = 0;

    void retranslate() override
    {
        const ResponsiveContext ctx(this);
        _frame->setTitle(ctx.text(_d.titleEn, _d.titleAr));
        if (_rangeButton)
            _retranslateDates(ctx);
        retranslateReport();
    }

    void render() override
    {
        renderSwitching<T>(*_switch, _local, whileAlive(this, [this](const T &data) { return buildContent(data); }),
                           whileAlive(this, [this] {
                               if (_scope)
                                   _scope->invalidate(*_d.report);
                           }));
    }

    Description _d;
    std::shared_ptr<ReportSourceSwitch<T>> _switch = ReportSourceSwitch<T>::create();
    LocalReportState<T> _local;
    F _filter{};

private:
    void _refresh()
    {
        if (_scope)
            _scope->invalidate(*_d.report);
        _switch->revert();
    }

    void _addClear()
    {
        _clearButton = _frame->makeAction(MaterialIcon::clear, QString(), whileAlive(this, [this] { _clearDateFilter(); }));
        _clearButton->setObjectName(QStringLiteral("reportClearDates"));
        _frame->addAction(_clearButton);
    }

    void _addStrip()
    {
        _strip = new ReportFilterStrip(_frame);
        _frame->headerArea()->addWidget(_strip);
    }

    void _retranslateDates(const ResponsiveContext &ctx)
    {
        bool chosen = true;
        if constexpr (std::is_same_v<F, DateRangeFilter>) {
            _rangeButton->setToolTip(ctx.text(QStringLiteral("Date Range"), QStringLiteral("نطاق التاريخ")));
            _strip->setText(ReportText::range(ctx, _filter));
            chosen = !_filter.isEmpty();
        } else if constexpr (std::is_same_v<F, std::optional<QDateTime>>) {
            _rangeButton->setToolTip(ctx.text(QStringLiteral("As of Date"), QStringLiteral("التاريخ")));
            _strip->setText(ctx.text(QStringLiteral("As of"), QStringLiteral("بتاريخ")) + QStringLiteral(": ")
                            + (_filter ? ReportText::date(*_filter) : QString()));
            chosen = _filter.has_value();
        }
        if (_clearButton) {
            _clearButton->setToolTip(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
            _clearButton->setVisible(chosen);
        }
        if (_dates.clearable)
            _strip->setVisible(chosen);
    }

    DateRangeOptions _dates;
    VButton *_rangeButton = nullptr;
    VButton *_clearButton = nullptr;
    ReportFilterStrip *_strip = nullptr;
};

} // namespace velmora
