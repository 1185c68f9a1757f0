#pragma once

#include "features/reports/data/balance_sheet_repository.h"
#include "features/reports/ui/widgets/report_screen_base.h"

#include <QCoroTask>
#include <QStringList>

namespace velmora {

class ReportFilterStrip;
class VButton;

// The balance sheet at "/reports/balance-sheet": assets, liabilities and equity with the net
// income, as of an optional day, and whether the accounting equation holds; the server's figures
// for the same day on demand.
class BalanceSheetScreen : public ReportScreenBase {
    Q_OBJECT
public:
    explicit BalanceSheetScreen(QWidget *parent = nullptr);

    const ReportSourceSwitch<BalanceSheetData> &sourceSwitch() const { return *_switch; }
    VButton *dateButton() const { return _dateButton; }
    VButton *clearButton() const { return _clearButton; }
    ReportFilterStrip *dateStrip() const { return _strip; }
    // What the content shows, for tests: the banner's text, each section's rows ("code|name|amount")
    // and total, and the equation's items in order.
    QString bannerText() const;
    QStringList sectionRows(const QString &section) const;
    QString sectionTotal(const QString &section) const;
    QStringList equationItems() const;
    // Whether the equation's items stand in one row.
    bool equationInRow() const;

    QCoro::Task<void> _pickDate();
    void _clearDateFilter();
    QCoro::Task<void> _pullFromServer();

protected:
    void retranslate() override;
    void render() override;

private:
    QWidget *_buildContent(const BalanceSheetData &data);
    QWidget *_buildBalanceIndicator(const BalanceSheetData &data, QWidget *parent);
    QWidget *_buildSection(const QString &key, const QString &title, MaterialIcon icon, QColor colour,
                           const std::vector<BalanceSheetEntry> &entries, Money total, QWidget *parent,
                           std::optional<std::pair<QString, Money>> extraRow = std::nullopt, QColor extraColour = {});
    QWidget *_buildEquationSummary(const BalanceSheetData &data, QWidget *parent);
    void _refresh();

    std::shared_ptr<ReportSourceSwitch<BalanceSheetData>> _switch = ReportSourceSwitch<BalanceSheetData>::create();
    LocalReportState<BalanceSheetData> _local;
    std::optional<QDateTime> _asOf;
    VButton *_dateButton;
    VButton *_clearButton;
    ReportFilterStrip *_strip;
};

} // namespace velmora
