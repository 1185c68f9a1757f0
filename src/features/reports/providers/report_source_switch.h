#pragma once

// What a report screen that can show the server's figures keeps beside its local provider: the
// source shown, the server's figures and their time, and whether a pull runs. A screen owns one
// and loses it when it closes, so a report always opens on local figures.
//
//     auto pulling = _switch->pull([client, filter] { return client->trialBalance(filter.from, filter.to); },
//                                  [](const Json &data) { return ServerReports::trialBalance(data); });

#include "core/platform/json.h"
#include "features/reports/data/report_source.h"
#include "features/reports/data/server_report_client.h"

#include <QCoroTask>
#include <QDateTime>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

template <typename T> class ReportSourceSwitch : public std::enable_shared_from_this<ReportSourceSwitch<T>> {
public:
    using Fetch = std::function<QCoro::Task<ServerReportResult>()>;
    using Parse = std::function<T(const Json &data)>;

    static std::shared_ptr<ReportSourceSwitch> create() { return std::shared_ptr<ReportSourceSwitch>(new ReportSourceSwitch); }

    ReportSource source() const { return _source; }
    // Held only while the source is the server.
    const std::optional<T> &serverData() const { return _serverData; }
    std::optional<QDateTime> computedAt() const { return _computedAt; }
    bool isPulling() const { return _pulling; }
    // The server's figures when they are what the screen shows.
    const T *shownServerData() const { return _source == ReportSource::server && _serverData ? &*_serverData : nullptr; }

    // After every change of the four values.
    std::function<void()> onChanged;
    // A pull that failed while the switch lived; what was shown stays.
    std::function<void(std::exception_ptr)> onPullFailed;

    // Asks the server and reads its answer; only when both succeed does the switch show the
    // server's figures, in one step. Ignored (false) while a pull runs. The task completes when
    // the pull has ended; a switch gone meanwhile drops the outcome without a word.
    QCoro::Task<bool> pull(Fetch fetch, Parse parse)
    {
        if (_pulling)
            co_return false;
        _pulling = true;
        _changed();
        std::weak_ptr<ReportSourceSwitch> weak = this->shared_from_this();
        auto running = run(std::move(weak), std::move(fetch), std::move(parse));
        co_await running;
        co_return true;
    }

    // Back to the local figures.
    void revert()
    {
        const bool changed = _source != ReportSource::local || _serverData || _computedAt;
        _source = ReportSource::local;
        _serverData.reset();
        _computedAt.reset();
        if (changed)
            _changed();
    }

private:
    ReportSourceSwitch() = default;

    void _changed()
    {
        if (onChanged)
            onChanged();
    }

    static QCoro::Task<void> run(std::weak_ptr<ReportSourceSwitch> weak, Fetch fetch, Parse parse)
    {
        std::optional<T> figures;
        QDateTime computedAt;
        std::exception_ptr failure;
        try {
            auto asking = fetch();
            const ServerReportResult result = co_await asking;
            figures.emplace(parse(result.data));
            computedAt = result.computedAt;
        } catch (...) {
            failure = std::current_exception();
        }
        std::shared_ptr<ReportSourceSwitch> self = weak.lock();
        if (!self)
            co_return;
        self->_pulling = false;
        if (figures) {
            self->_source = ReportSource::server;
            self->_serverData = std::move(figures);
            self->_computedAt = computedAt;
        }
        self->_changed();
        if (failure && self->onPullFailed)
            self->onPullFailed(failure);
    }

    ReportSource _source = ReportSource::local;
    std::optional<T> _serverData;
    std::optional<QDateTime> _computedAt;
    bool _pulling = false;
};

} // namespace velmora
