#pragma once

#include "features/reports/data/balance_sheet_repository.h"
#include "features/reports/ui/widgets/dated_report_screen.h"

#include <QStringList>

namespace velmora {

class ReportFilterStrip;
class VButton;

// The balance sheet at "/reports/balance-sheet": assets, liabilities and equity with the net
// income, as of an optional day, and whether the accounting equation holds; the server's figures
// for the same day on demand.
class BalanceSheetScreen : public DatedReportScreen<BalanceSheetData, std::optional<QDateTime>> {
    Q_OBJECT
public:
    explicit BalanceSheetScreen(QWidget *parent = nullptr);

    VButton *dateButton() const { return rangeButton(); }
    ReportFilterStrip *dateStrip() const { return rangeStrip(); }
    // What the content shows, for tests: the banner's text, each section's rows ("code|name|amount")
    // and total, and the equation's items in order.
    QString bannerText() const;
    QStringList sectionRows(const QString &section) const;
    QString sectionTotal(const QString &section) const;
    QStringList equationItems() const;
    // Whether the equation's items stand in one row.
    bool equationInRow() const;

protected:
    QWidget *buildContent(const BalanceSheetData &data) override;

private:
    QWidget *_buildBalanceIndicator(const BalanceSheetData &data, QWidget *parent);
    QWidget *_buildSection(const QString &key, const QString &title, MaterialIcon icon, QColor colour,
                           const std::vector<BalanceSheetEntry> &entries, Money total, QWidget *parent,
                           std::optional<std::pair<QString, Money>> extraRow = std::nullopt, QColor extraColour = {});
    QWidget *_buildEquationSummary(const BalanceSheetData &data, QWidget *parent);
};

} // namespace velmora
