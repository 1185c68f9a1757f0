#pragma once

#include "features/reports/data/aging_repository.h"
#include "features/reports/ui/widgets/dated_report_screen.h"


namespace velmora {

class ReportTable;
class VButton;

// The aging report at "/reports/aging": per customer what is still owed to the business, or per
// supplier what it still owes, by the age of the journal lines; the server's figures of the side
// chosen when the pull starts, on demand.
class AgingReportScreen : public DatedReportScreen<AgingReportData, AgingType> {
    Q_OBJECT
public:
    explicit AgingReportScreen(QWidget *parent = nullptr);

    VButton *receivablesSegment() const { return _receivables; }
    VButton *payablesSegment() const { return _payables; }
    ReportTable *table() const;
    // The grand-total card's texts: the total, the count and the party label.
    QStringList grandTotal() const;

protected:
    void retranslateReport() override;
    QWidget *buildContent(const AgingReportData &data) override;

private:
    QWidget *_buildGrandTotalCard(const AgingReportData &data, QWidget *parent);
    void _choose(AgingType type);

    VButton *_receivables;
    VButton *_payables;
};

// One amount cell of the aging table: above 0 with two decimals, otherwise "-"; red above 0 when
// it is a danger cell, the warning shade above the threshold when one is given (0 or more).
struct AgingAmountCell {
    QString text;
    enum class Tone { normal, warning, danger } tone = Tone::normal;
    bool medium = false;

    static AgingAmountCell of(Money amount, bool isDanger = false, double warnThreshold = -1);
};

} // namespace velmora
