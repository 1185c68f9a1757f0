#pragma once

#include "features/reports/data/report_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class MaterialIconView;
class VText;

// The strip under a report that names where its figures come from: a chip reading "from the
// server" (with how long ago the server computed them, and a close mark: a tap returns to the
// local figures) or "from this device". Under local figures, while the last voucher pull left lines
// unstored, a warning line above the chip says how many.
class ReportSourceIndicator : public QWidget {
    Q_OBJECT
public:
    ReportSourceIndicator(ReportSource source, std::optional<QDateTime> computedAt, std::function<void()> onRevert,
                          QWidget *parent = nullptr);

    // The age label is computed here, not refreshed by a timer.
    void setSource(ReportSource source, std::optional<QDateTime> computedAt);
    ReportSource source() const { return _source; }
    QString sourceText() const;
    // Empty without a server time.
    QString freshnessText() const;
    bool showsWarning() const;
    QString warningText() const;
    QWidget *chip() const { return _chip; }

private:
    QCoro::Task<void> _watchSkipped();
    void _refresh();

    ReportSource _source;
    std::optional<QDateTime> _computedAt;
    std::function<void()> _onRevert;
    qint64 _skipped = 0;
    QWidget *_warning;
    VText *_warningText;
    MaterialIconView *_warningIcon;
    QWidget *_chip;
    MaterialIconView *_chipIcon;
    VText *_chipText;
    VText *_freshness;
    MaterialIconView *_close;
};

} // namespace velmora
