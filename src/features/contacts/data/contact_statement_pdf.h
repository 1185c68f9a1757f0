#pragma once

// The drawing of a contact's statement as an A4 PDF, apart from the service that loads its fonts
// and hands the bytes on. Everything is measured in points; the sizes of the texts, paddings and
// boxes come in four sets, chosen by the number of lines on the one-page layout.

#include "core/db/tables/contacts_table.h"
#include "core/utils/money.h"
#include "features/contacts/data/statement_entry.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// Thirteen sizes in points that every part of the PDF reads.
struct _PdfScale {
    qreal title;
    qreal contactName;
    qreal badge; // the badge, the empty-table text and the totals labels
    qreal small; // the generated-on line, contact fields, tile labels, the status line
    qreal tableHeader;
    qreal tableBody;
    qreal cellPadding;
    qreal gap; // between the blocks of the one-page layout
    qreal ruleGap;
    qreal boxPadding;
    qreal tileFigure;
    qreal largeFigure;
    qreal totalsWidth;

    // By the number of lines: up to 25, 26 to 50, 51 to 100, more. The multi-page layout always
    // takes the first.
    static const _PdfScale &forEntries(size_t count);
    static const _PdfScale &largest();

    bool operator==(const _PdfScale &) const = default;
};

// The language of every label of a document.
struct _PdfLabels {
    bool isArabic = false;
    QString text(const QString &english, const QString &arabic) const { return isArabic ? arabic : english; }
};

struct StatementPdfInput {
    ContactBalanceSummary summary;
    Contact contact;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    std::vector<StatementEntry> entries;
    bool fitOnOnePage = false;
    bool isArabic = false;
    QDate today;
    // The shop's decimal places, which every amount and the balance's standing are read at.
    int places = Money::kDefaultScale;
};

// The document's bytes. Safe on any thread with fonts of its own copy; throws std::runtime_error
// when the document cannot be started.
QByteArray drawStatementPdf(const StatementPdfInput &input, const QFont &regular, const QFont &bold);

// The texts both documents share.
namespace StatementText {
// "yyyy-MM-dd" of the local calendar date.
QString date(const QDateTime &at);
QString date(const QDate &day);
// Every one of the places, "." and no grouping; "-" before a negative amount (none before one that
// rounds to 0).
QString amount(double value, int places = Money::kDefaultScale);
// "All time" / "الكل", "start  →  end", and in the PDF alone "From start" / "To end".
QString period(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to, bool isArabic, bool pdf);
// "Customer / Supplier / Employee" of the flags that hold, or "-".
QString contactType(const Contact &contact, bool isArabic);

enum class BalanceStatus { settled, owedToUs, weOwe };
// Settled when the balance rounds to 0 at the places (0.004 is settled at two, owed at three);
// otherwise in the business's favour when (balance > 0) is the opposite of isSupplier.
BalanceStatus balanceStatus(double balance, bool isSupplier, int places = Money::kDefaultScale);
QString balanceStatusText(BalanceStatus status, bool isArabic);
} // namespace StatementText

} // namespace velmora
