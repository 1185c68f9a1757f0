/*
 * Lays out a contact's account statement on A4 and returns it as PDF bytes. The functions in
 * StatementText turn dates, amounts and balances into printed words, and StatementDocument places
 * those words in blocks that report their height. A block draws only while a painter is set, so
 * the same call first measures and then draws. drawStatementPdf uses this in two ways: it measures
 * the whole column and shrinks it onto one page, or it walks the blocks once to count pages and
 * again to draw them. Both ways depend on a block giving the same height in both passes.
 */
#include "features/contacts/data/contact_statement_pdf.h"

#include "core/print/page_text_box.h"
#include "core/theme/statement_export_colors.h"
#include "core/utils/iso_day.h"
#include "features/contacts/data/contact_view_values.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace C = StatementExportColors;

// ---- shared texts ----------------------------------------------------------------------------

namespace StatementText {

QString date(const QDate &day)
{
    return isoDay(day);
}

// The instant is moved to local time before its day is taken, so 23:30 UTC on the 1st prints as
// the 2nd in a zone two hours ahead.
QString date(const QDateTime &at)
{
    return date(at.toLocalTime().date());
}

QString amount(double value, int places)
{
    // As money, so a figure never prints as "-0.00" nor picks up a binary fraction.
    if (const std::optional<Money> money = ContactBalanceView::heldAt(value, places))
        return money->toString();
    // Reached only when heldAt gives no money. The result still has exactly the asked number of
    // decimals, so 12.5 at 2 places prints as 12.50.
    return QString::number(value, 'f', places);
}

// With both ends given the text is the two days around an arrow, in either language. A single end
// is worded as From or To only when pdf is set, as the summary card does; otherwise it falls
// through to the text for all time.
QString period(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to, bool isArabic, bool pdf)
{
    const _PdfLabels l{isArabic};
    if (from && to)
        return date(*from) + QStringLiteral("  \u2192  ") + date(*to);
    if (pdf && from)
        return l.text(QStringLiteral("From"), QStringLiteral("من")) + QLatin1Char(' ') + date(*from);
    if (pdf && to)
        return l.text(QStringLiteral("To"), QStringLiteral("إلى")) + QLatin1Char(' ') + date(*to);
    return l.text(QStringLiteral("All time"), QStringLiteral("الكل"));
}

// A contact can hold several roles at once. They are joined in a fixed order, so one that is both
// customer and supplier reads "Customer / Supplier", and one with no role reads "-".
QString contactType(const Contact &contact, bool isArabic)
{
    const _PdfLabels l{isArabic};
    QStringList words;
    if (contact.isCustomer)
        words << l.text(QStringLiteral("Customer"), QStringLiteral("عميل"));
    if (contact.isSupplier)
        words << l.text(QStringLiteral("Supplier"), QStringLiteral("مورد"));
    if (contact.isEmployee)
        words << l.text(QStringLiteral("Employee"), QStringLiteral("موظف"));
    return words.isEmpty() ? QStringLiteral("-") : words.join(QStringLiteral(" / "));
}

BalanceStatus balanceStatus(double balance, bool isSupplier, int places)
{
    // What the document prints decides: a balance shown as 0 at the shop's places is settled.
    const std::optional<Money> shown = ContactBalanceView::heldAt(balance, places);
    // Without a held amount the raw sign decides. The test is written as a negation so that NaN,
    // which is neither above nor below 0, counts as settled.
    if (shown ? shown->isZero() : !(balance > 0 || balance < 0))
        return BalanceStatus::settled;
    // The sign means the opposite for a supplier, and the inequality flips it. A balance of 50
    // gives true != false for a non-supplier, so it is owed to us; for a supplier it gives true !=
    // true, so we owe it. At -50 both results swap.
    return (balance > 0) != isSupplier ? BalanceStatus::owedToUs : BalanceStatus::weOwe;
}

QString balanceStatusText(BalanceStatus status, bool isArabic)
{
    const _PdfLabels l{isArabic};
    switch (status) {
    case BalanceStatus::settled:
        return l.text(QStringLiteral("Settled"), QStringLiteral("الحساب مسوّى"));
    case BalanceStatus::owedToUs:
        return l.text(QStringLiteral("Owed to us"), QStringLiteral("مستحق لنا"));
    // Leaves the switch for the return below it, so each path returns a value, while the missing
    // default lets a compiler warn when a new status is not handled.
    case BalanceStatus::weOwe:
        break;
    }
    return l.text(QStringLiteral("We owe"), QStringLiteral("مستحق علينا"));
}

} // namespace StatementText

// ---- sizes -------------------------------------------------------------------------------------

namespace {

// title, name, badge, small, table header, table body, cell padding, gap, rule gap, box padding,
// tile figure, large figure, totals width.
const std::array<_PdfScale, 4> kScales{{
    {22, 15, 10, 9, 10, 9.5, 6, 12, 10, 14, 12, 15, 240},
    {18, 13, 9, 8, 9, 8.5, 4, 8, 6, 10, 11, 13, 220},
    {16, 12, 8, 7, 8, 7.5, 3, 6, 4, 8, 10, 12, 200},
    {14, 11, 7, 6.5, 7, 6.5, 2, 5, 3, 6, 9, 11, 180},
}};

} // namespace

// Picks smaller type and spacing as the table grows; each limit belongs to the larger scale, so 25
// entries take the first and 26 the second, while 101 or more take the last. The reference points
// into a constant table that lives as long as the program, so callers may keep its address.
const _PdfScale &_PdfScale::forEntries(size_t count)
{
    if (count <= 25)
        return kScales[0];
    if (count <= 50)
        return kScales[1];
    if (count <= 100)
        return kScales[2];
    return kScales[3];
}

// The scale of the paged layout, and the one a StatementDocument starts with before setScale is
// called.
const _PdfScale &_PdfScale::largest()
{
    return kScales[0];
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

// A4 in points.
constexpr qreal kPageWidthPt = 595.28;
constexpr qreal kPageHeightPt = 841.89;
constexpr qreal kOnePageMarginPt = 20;
// Slightly less than the 555.28 points that the page width leaves between two 20 point margins, so
// this value is the one that decides the column's width.
constexpr qreal kOnePageWidthPt = 555;
constexpr qreal kFlowMarginPt = 28;
// Separates the summary, the table and the totals in the paged layout; the one-page layout takes
// its gap from the scale instead.
constexpr qreal kFlowGapPt = 14;
constexpr qreal kBadgeRadiusPt = 6;
constexpr qreal kBoxRadiusPt = 6;
constexpr qreal kCardRadiusPt = 10;
constexpr qreal kTotalsRadiusPt = 8;
constexpr qreal kFooterTextPt = 8;
constexpr qreal kPageNumberPt = 9;
// Relative widths of date, voucher, description, debit, credit and balance. They add up to 9.1, so
// in a 555 point table the description gets 555 * 2.8 / 9.1, about 171 points. tableRow spells out
// the same sum, so a change here must be made there too.
constexpr std::array<qreal, 6> kColumnShares{1.1, 2.0, 2.8, 1.0, 1.0, 1.2};

// The statement lays out every text by its font's design metrics, as its unhinted fonts are drawn.
class TextBox : public PageTextBox {
public:
    TextBox(const QString &text, const QFont &font, QPaintDevice *device, qreal width, Qt::Alignment alignment,
            Qt::LayoutDirection direction, const QList<QTextLayout::FormatRange> &formats = {})
        : PageTextBox(text, font, device, width, alignment, direction, {.formats = formats, .designMetrics = true})
    {
    }
};

enum class Weight { regular, bold };

// Builds the blocks of one statement for one paint device. It holds the input by reference and the
// device by pointer, so both must outlive it. A block's height must not depend on whether a
// painter is set, because the callers choose positions and page breaks from the measuring pass.
class StatementDocument {
public:
    StatementDocument(QPaintDevice *device, const StatementPdfInput &input, const QFont &regular, const QFont &bold)
        : _device(device)
        , _in(input)
        , _regular(regular)
        , _bold(bold)
        , _k(device->logicalDpiY() / 72.0)
        , _rtl(input.isArabic)
        , _dir(input.isArabic ? Qt::RightToLeft : Qt::LeftToRight)
        , _l{input.isArabic}
        , _status(StatementText::balanceStatus(input.summary.balance, input.contact.isSupplier, input.places))
    {
    }

    // The painter is borrowed. Callers set it just around a drawing call and put null back, since
    // a painter left in place would make the next measuring call draw.
    void setPainter(QPainter *painter) { _painter = painter; }
    // Keeps the address, not a copy, so the scale must outlive this object, as those from
    // forEntries and largest do.
    void setScale(const _PdfScale &scale) { _s = &scale; }
    // Turns points into device units, the unit of the coordinates and heights used by the blocks.
    // At 1200 dots per inch one point is 1200 / 72, about 16.67 units.
    qreal pt(qreal points) const { return points * _k; }

    // ---- blocks: each lays itself out from (x, y) across w and returns its height; it draws only
    // while a painter is set.

    qreal headerBlock(qreal x, qreal y, qreal w)
    {
        const _PdfScale &s = *_s;
        const qreal top = y;
        // The row: the title and the generated-on line on the leading side, the badge trailing.
        const QColor typeColor = _typeColor();
        const QString typeLabel = StatementText::contactType(_in.contact, _in.isArabic);
        const QFont badgeFont = font(Weight::bold, s.badge);
        // The label may take at most half the row; a longer one wraps inside the badge instead of
        // squeezing out the title.
        const qreal badgeTextW = natural(typeLabel, badgeFont, w / 2, Qt::LayoutDirectionAuto);
        const TextBox badge(typeLabel, badgeFont, _device, badgeTextW, Qt::AlignHCenter, Qt::LayoutDirectionAuto);
        const qreal badgeW = badgeTextW + 2 * pt(10);
        const qreal badgeH = badge.height() + 2 * pt(5);

        // The title side gets what the badge leaves, less a 12 point gap: 555 - 80 - 12 = 463
        // points beside an 80 point badge. The floor of 40 points keeps the width positive on a
        // very narrow row.
        const qreal leadW = std::max<qreal>(w - badgeW - pt(12), pt(40));
        const TextBox title(_l.text(QStringLiteral("Account Statement"), QStringLiteral("كشف حساب")), font(Weight::bold, s.title), _device,
                            leadW, startAlignment(), _dir);
        const QFont smallFont = font(Weight::regular, s.small);
        const QString generatedLabel = _l.text(QStringLiteral("Generated on:"), QStringLiteral("تاريخ\u00A0الإصدار:"));
        const QString today = StatementText::date(_in.today);
        const qreal labelW = natural(generatedLabel, smallFont, leadW, _dir);
        const qreal todayW = natural(today, smallFont, leadW, Qt::LeftToRight);
        const TextBox label(generatedLabel, smallFont, _device, labelW, startAlignment(), _dir);
        // The date is a box of its own, laid out left to right, so the Arabic line around it
        // cannot reorder its parts.
        const TextBox date(today, smallFont, _device, todayW, Qt::AlignLeft, Qt::LeftToRight);
        const qreal leadH = title.height() + pt(3) + std::max(label.height(), date.height());
        const qreal rowH = std::max(leadH, badgeH);

        if (_painter) {
            // The taller side sets the row's height and the shorter one is centred against it.
            const qreal leadTop = y + (rowH - leadH) / 2;
            // place mirrors the position for Arabic: with x = 0, w = 555 and a title 463 wide, the
            // title starts at 0 in English and at 555 - 0 - 463 = 92 in Arabic.
            title.draw(*_painter, QPointF(place(x, w, 0, leadW), leadTop), C::title);
            const qreal lineTop = leadTop + title.height() + pt(3);
            label.draw(*_painter, QPointF(place(x, w, 0, labelW), lineTop), C::secondary);
            date.draw(*_painter, QPointF(place(x, w, labelW + pt(4), todayW), lineTop), C::secondary);

            const QRectF badgeBox(place(x, w, w - badgeW, badgeW), y + (rowH - badgeH) / 2, badgeW, badgeH);
            // Mixes 12 percent of the type's colour with 88 percent white. A channel at 0 becomes
            // 0.88 and one at 0.5 becomes 0.94, so the background stays pale behind text in the
            // full colour.
            const QColor tint = QColor::fromRgbF(typeColor.redF() * 0.12f + 0.88f, typeColor.greenF() * 0.12f + 0.88f,
                                                 typeColor.blueF() * 0.12f + 0.88f);
            roundedBox(badgeBox, kBadgeRadiusPt, tint, typeColor, 0.6);
            badge.draw(*_painter, QPointF(badgeBox.left() + pt(10), badgeBox.top() + pt(5)), typeColor);
        }
        // The position moves on outside the drawing branch, here and below, because the measuring
        // pass needs the same height.
        y += rowH;

        // The rule runs left to right in both languages.
        y += pt(s.ruleGap);
        if (_painter) {
            QLinearGradient gradient(QPointF(x, 0), QPointF(x + w, 0));
            gradient.setColorAt(0, C::title);
            gradient.setColorAt(0.5, C::ruleMiddle);
            gradient.setColorAt(1, C::white);
            _painter->fillRect(QRectF(x, y, w, pt(2)), gradient);
        }
        y += pt(2) + pt(s.ruleGap);

        y += contactBox(x, y, w);
        y += pt(6);
        return y - top;
    }

    // Shows the contact's name with its known details below it. The fields are first laid out and
    // placed relative to the box, which gives the height; only then is the background filled and
    // the text drawn over it.
    qreal contactBox(qreal x, qreal y, qreal w)
    {
        const _PdfScale &s = *_s;
        const qreal pad = pt(0.7 * s.boxPadding);
        const qreal innerW = std::max<qreal>(w - 2 * pad, 1);
        const TextBox name(_in.contact.name, font(Weight::bold, s.contactName), _device, innerW, startAlignment(), _dir);

        struct Field {
            std::unique_ptr<TextBox> box;
            qreal width;
        };
        std::vector<Field> fields;
        const QFont smallFont = font(Weight::regular, s.small);
        const auto add = [&](const std::optional<QString> &value, const QString &english, const QString &arabic) {
            // A missing or blank value adds no field at all, so no label is left standing without
            // its value.
            if (!value || value->trimmed().isEmpty())
                return;
            const QString label = _l.text(english, arabic) + QStringLiteral(": ");
            // Each value is isolated and takes its direction from its own first letter: in a
            // right-to-left line a phone number's digit groups would otherwise be laid out from the
            // right, reading "1234 30 49+", while an Arabic address still reads right to left.
            const QString text = label + QChar(0x2068) + *value + QChar(0x2069);
            // Colours the label and its colon only; the value after it keeps the colour given to
            // draw. The length is in UTF-16 units, which both QString and the layout's format
            // ranges count in.
            QTextLayout::FormatRange grey;
            grey.start = 0;
            grey.length = int(label.size());
            grey.format.setForeground(C::secondary);
            // One extra device unit leaves slack so the measured line does not break when laid out
            // again at its own width. A long address is held to the inner width and wraps within
            // its field.
            const qreal width = std::min(innerW, natural(text, smallFont, innerW, _dir) + 1);
            fields.push_back({std::make_unique<TextBox>(text, smallFont, _device, width, startAlignment(), _dir, QList{grey}), width});
        };
        add(_in.contact.phone, QStringLiteral("Phone"), QStringLiteral("الهاتف"));
        add(_in.contact.email, QStringLiteral("Email"), QStringLiteral("البريد"));
        add(_in.contact.taxNumber, QStringLiteral("Tax #"), QStringLiteral("الرقم الضريبي"));
        add(_in.contact.address, QStringLiteral("Address"), QStringLiteral("العنوان"));

        // The fields wrap as words do: 16 points apart on a line, 2 points between lines.
        struct Placed {
            // Points into the fields vector, which must not grow once placing has begun, or these
            // pointers would dangle.
            const Field *field;
            qreal offset;
            qreal top;
        };
        std::vector<Placed> placed;
        qreal lineOffset = 0;
        qreal lineTop = 0;
        qreal lineHeight = 0;
        for (const Field &f : fields) {
            // The first field of a line is taken whatever its width, so a field as wide as the box
            // does not leave an empty line above it. With 500 points, fields of 200 and 250 start
            // at 0 and 216; the next offset is 482, so a field of 100 goes to a new line.
            if (lineOffset > 0 && lineOffset + f.width > innerW) {
                lineTop += lineHeight + pt(2);
                lineOffset = 0;
                lineHeight = 0;
            }
            placed.push_back({&f, lineOffset, lineTop});
            lineOffset += f.width + pt(16);
            lineHeight = std::max(lineHeight, f.box->height());
        }
        // lineTop is the top of the last line, so that line's own height is added to get the
        // total.
        const qreal fieldsH = fields.empty() ? 0 : lineTop + lineHeight;
        const qreal height = pad + name.height() + pt(4) + fieldsH + pad;

        if (_painter) {
            roundedBox(QRectF(x, y, w, height), kBoxRadiusPt, C::box);
            name.draw(*_painter, QPointF(x + pad, y + pad), C::text);
            const qreal fieldsTop = y + pad + name.height() + pt(4);
            for (const Placed &p : placed)
                p.field->box->draw(*_painter, QPointF(place(x + pad, innerW, p.offset, p.field->width), fieldsTop + p.top), C::text);
        }
        return height;
    }

    // Shows the period, both totals and the balance as four equal tiles with thin dividers between
    // them. The labels and figures are measured first, as the tallest tile sets the height of the
    // card.
    qreal summaryCard(qreal x, qreal y, qreal w)
    {
        const _PdfScale &s = *_s;
        const qreal pad = pt(s.boxPadding);
        const qreal innerW = std::max<qreal>(w - 2 * pad, 1);
        const qreal dividerSpace = pt(6) * 2 + pt(0.5);
        // Three dividers of 12.5 points each come off before the split. For a 555 point card with
        // 14 points of padding that is (527 - 37.5) / 4, about 122.4 points a tile.
        const qreal tileW = std::max<qreal>((innerW - 3 * dividerSpace) / 4, 1);
        const ContactBalanceSummary &sum = _in.summary;
        struct Tile {
            QString label;
            QString figure;
            qreal size;
            QColor color;
        };
        const std::array<Tile, 4> tiles{{
            {_l.text(QStringLiteral("Period"), QStringLiteral("الفترة")), StatementText::period(_in.from, _in.to, _in.isArabic, true),
             s.tileFigure, C::label},
            {_l.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), _amount(sum.totalDebit), s.tileFigure,
             C::debitFigure},
            {_l.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), _amount(sum.totalCredit), s.tileFigure,
             C::creditFigure},
            {_l.text(QStringLiteral("Balance"), QStringLiteral("الرصيد")), _amount(sum.balance), s.largeFigure, _statusColor()},
        }};
        std::vector<std::unique_ptr<TextBox>> labels;
        std::vector<std::unique_ptr<TextBox>> figures;
        // Starts at the height of a divider, so a row of short texts is still tall enough to hold
        // the dividers.
        qreal rowH = pt(34);
        for (const Tile &t : tiles) {
            labels.push_back(std::make_unique<TextBox>(t.label, font(Weight::regular, s.small), _device, tileW, Qt::AlignHCenter, _dir));
            // The direction follows the figure's own text, because this tile row mixes amounts
            // with a period that may be Arabic words.
            figures.push_back(std::make_unique<TextBox>(t.figure, font(Weight::bold, t.size), _device, tileW, Qt::AlignHCenter,
                                                        Qt::LayoutDirectionAuto));
            rowH = std::max(rowH, labels.back()->height() + pt(3) + figures.back()->height());
        }
        const qreal height = 2 * pad + rowH;
        if (_painter) {
            roundedBox(QRectF(x, y, w, height), kCardRadiusPt, C::summary, C::line, 0.5);
            for (size_t i = 0; i < tiles.size(); ++i) {
                const qreal left = place(x + pad, innerW, qreal(i) * (tileW + dividerSpace), tileW);
                const qreal tileH = labels[i]->height() + pt(3) + figures[i]->height();
                const qreal top = y + pad + (rowH - tileH) / 2;
                labels[i]->draw(*_painter, QPointF(left, top), C::label);
                figures[i]->draw(*_painter, QPointF(left, top + labels[i]->height() + pt(3)), tiles[i].color);
                if (i + 1 < tiles.size()) {
                    // Past i + 1 tiles and i full divider spaces, then 6 points into the next
                    // space. With tiles of 122.4 points the first divider is at 128.4 and the
                    // second tile starts at 134.9.
                    const qreal offset = qreal(i + 1) * tileW + qreal(i) * dividerSpace + pt(6);
                    _painter->fillRect(QRectF(place(x + pad, innerW, offset, pt(0.5)), y + pad + (rowH - pt(34)) / 2, pt(0.5), pt(34)),
                                       C::line);
                }
            }
        }
        return height;
    }

    // One row of the table: the header row, or the body row of entry `index`.
    qreal tableRow(qreal x, qreal y, qreal w, std::optional<size_t> index)
    {
        const _PdfScale &s = *_s;
        // A missing index is what asks for the header row. A given index is used unchecked below,
        // so it must be less than the number of entries.
        const bool header = !index.has_value();
        std::array<QString, 6> cells;
        if (header) {
            cells = {_l.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), _l.text(QStringLiteral("Voucher"), QStringLiteral("رقم السند")),
                     _l.text(QStringLiteral("Description"), QStringLiteral("البيان")), _l.text(QStringLiteral("Debit"), QStringLiteral("مدين")),
                     _l.text(QStringLiteral("Credit"), QStringLiteral("دائن")), _l.text(QStringLiteral("Balance"), QStringLiteral("الرصيد"))};
        } else {
            const StatementEntry &e = _in.entries[*index];
            // A side of the line that moved nothing shows a dash, not a zero.
            const QString dash = QStringLiteral("\u2014");
            cells = {StatementText::date(e.date), e.voucherNumber, shownDescription(e, _in.isArabic), e.debit > 0 ? _amount(e.debit) : dash,
                     e.credit > 0 ? _amount(e.credit) : dash, _amount(e.balance)};
        }
        const qreal padH = pt(s.cellPadding);
        // Body rows get four fifths of the header's vertical padding, which fits more of them on a
        // page; the horizontal padding is the same so that header and body texts line up.
        const qreal padV = header ? pt(s.cellPadding) : pt(0.8 * s.cellPadding);
        const QFont f = header ? font(Weight::bold, s.tableHeader) : font(Weight::regular, s.tableBody);
        // Must equal the sum of kColumnShares. Otherwise the columns would fall short of the
        // table's width or run past it.
        constexpr qreal shareTotal = 1.1 + 2.0 + 2.8 + 1.0 + 1.0 + 1.2;
        std::array<qreal, 6> widths{};
        std::array<std::unique_ptr<TextBox>, 6> boxes;
        qreal textH = 0;
        for (size_t c = 0; c < cells.size(); ++c) {
            widths[c] = w * kColumnShares[c] / shareTotal;
            const Qt::Alignment alignment = c < 2 ? Qt::AlignHCenter : Qt::AlignRight;
            // Dates and amounts in body rows stay left to right in both languages so their digits
            // and signs keep their order. Header cells follow the document's language, while a
            // voucher number or description follows its own text.
            Qt::LayoutDirection direction = Qt::LeftToRight;
            if (header)
                direction = _dir;
            else if (c == 1 || c == 2)
                direction = Qt::LayoutDirectionAuto;
            boxes[c] = std::make_unique<TextBox>(cells[c], f, _device, std::max<qreal>(widths[c] - 2 * padH, 1), alignment, direction);
            textH = std::max(textH, boxes[c]->height());
        }
        // The tallest cell decides, so a description that wraps makes the whole row higher and the
        // other cells are centred in it.
        const qreal rowH = textH + 2 * padV;
        if (_painter) {
            // The stripe follows the entry's index, not its place on the page, so the alternation
            // carries on across a page break.
            const QColor background = header ? C::tableHeader : (*index % 2 == 0 ? C::stripe : C::white);
            const QColor ink = header ? C::white : C::text;
            qreal offset = 0;
            for (size_t c = 0; c < cells.size(); ++c) {
                // In Arabic place puts the first column at the right edge and the others to its
                // left, so the order of cells above serves both languages.
                const QRectF cell(place(x, w, offset, widths[c]), y, widths[c], rowH);
                _painter->fillRect(cell, background);
                boxes[c]->draw(*_painter, QPointF(cell.left() + padH, y + (rowH - boxes[c]->height()) / 2), ink);
                // The border comes after the fill, which would otherwise cover the inner half of
                // the line.
                _painter->setPen(QPen(C::line, pt(0.4)));
                _painter->setBrush(Qt::NoBrush);
                _painter->drawRect(cell);
                offset += widths[c];
            }
        }
        return rowH;
    }

    // Takes the table's place when there are no entries; both the one-page and the paged layout
    // use it, and no header row is drawn with it.
    qreal emptyTable(qreal x, qreal y, qreal w)
    {
        const qreal pad = pt(20);
        const TextBox text(_l.text(QStringLiteral("No transactions"), QStringLiteral("لا توجد حركات")), font(Weight::regular, _s->badge), _device,
                           std::max<qreal>(w - 2 * pad, 1), Qt::AlignHCenter, _dir);
        const qreal height = text.height() + 2 * pad;
        if (_painter) {
            roundedBox(QRectF(x, y, w, height), kBoxRadiusPt, C::box);
            text.draw(*_painter, QPointF(x + pad, y + pad), C::secondary);
        }
        return height;
    }

    // Stacks the header and all rows without regard to page ends, which suits the one-page layout
    // since it shrinks the result. The paged layout places the rows itself in order to break
    // between them.
    qreal table(qreal x, qreal y, qreal w)
    {
        if (_in.entries.empty())
            return emptyTable(x, y, w);
        qreal height = tableRow(x, y, w, std::nullopt);
        for (size_t i = 0; i < _in.entries.size(); ++i)
            height += tableRow(x, y + height, w, i);
        return height;
    }

    qreal totalsBox(qreal x, qreal y, qreal w)
    {
        const qreal boxW = std::min(w, pt(_s->totalsWidth));
        // The box sits on the trailing side: at the right in English, at the left in Arabic.
        const qreal left = place(x, w, w - boxW, boxW);
        // Measured first: the box is filled before its lines are drawn on it.
        QPainter *painter = std::exchange(_painter, nullptr);
        const qreal height = totalsContent(left, y, boxW);
        _painter = painter;
        if (_painter) {
            roundedBox(QRectF(left, y, boxW, height), kTotalsRadiusPt, C::totals, C::totalsBorder, 0.6);
            totalsContent(left, y, boxW);
        }
        return height;
    }

    // Works down from y with the cursor `at` and returns the height including both paddings.
    // totalsBox calls it twice, so the cursor has to advance the same way whether or not a painter
    // is set.
    qreal totalsContent(qreal left, qreal y, qreal boxW)
    {
        const _PdfScale &s = *_s;
        const qreal pad = pt(0.85 * s.boxPadding);
        const qreal innerW = std::max<qreal>(boxW - 2 * pad, 1);
        const ContactBalanceSummary &sum = _in.summary;
        qreal at = y + pad;

        // A label on the leading side and its figure on the trailing side of one line.
        const auto line = [&](const QString &label, const QFont &labelFont, const QColor &labelColor, const QString &figure,
                              const QFont &figureFont, const QColor &figureColor) {
            // The figure takes its own width up to 60 percent of the line, and the label gets the
            // rest less 6 points. In a 200 point line a very long figure stops at 120 and leaves
            // 74 for the label.
            const qreal figureW = std::min(innerW * 0.6, natural(figure, figureFont, innerW, Qt::LeftToRight) + 1);
            const TextBox figureBox(figure, figureFont, _device, figureW, Qt::AlignRight, Qt::LeftToRight);
            const qreal labelW = std::max<qreal>(innerW - figureW - pt(6), 1);
            const TextBox labelBox(label, labelFont, _device, labelW, startAlignment(), _dir);
            const qreal h = std::max(labelBox.height(), figureBox.height());
            if (_painter) {
                labelBox.draw(*_painter, QPointF(place(left + pad, innerW, 0, labelW), at + (h - labelBox.height()) / 2), labelColor);
                figureBox.draw(*_painter, QPointF(place(left + pad, innerW, innerW - figureW, figureW), at + (h - figureBox.height()) / 2),
                               figureColor);
            }
            // Advances by the taller of the two, so a wrapped label pushes the next line down
            // instead of running into it.
            at += h;
        };
        const QFont labelFont = font(Weight::regular, s.badge);
        const QFont figureFont = font(Weight::bold, s.badge + 0.5);
        line(_l.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), labelFont, C::label, _amount(sum.totalDebit),
             figureFont, C::text);
        at += pt(4);
        line(_l.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), labelFont, C::label,
             _amount(sum.totalCredit), figureFont, C::text);
        at += pt(6);
        if (_painter)
            _painter->fillRect(QRectF(left + pad, at, innerW, pt(0.6)), C::totalsBorder);
        at += pt(0.6) + pt(6);
        line(_l.text(QStringLiteral("Current Balance"), QStringLiteral("الرصيد الحالي")), font(Weight::bold, s.badge + 1), C::text,
             _amount(sum.balance), font(Weight::bold, s.largeFigure), _statusColor());
        at += pt(3);
        const TextBox status(StatementText::balanceStatusText(_status, _in.isArabic), font(Weight::bold, s.small), _device, innerW,
                             Qt::AlignLeft, _dir);
        if (_painter)
            status.draw(*_painter, QPointF(left + pad, at), _statusColor());
        at += status.height() + pad;
        return at - y;
    }

    // Draws a rule with the document's note on the leading side and the page number on the
    // trailing side. The paged layout measures it once as page 1 of 1 and reserves that height on
    // each page, so the height must not come to depend on the number of digits.
    qreal footer(qreal x, qreal y, qreal w, int page, int count)
    {
        const TextBox text(_l.text(QStringLiteral("Account statement \u2014 generated by Velmora"),
                                   QStringLiteral("كشف حساب \u2014 تم إنشاؤه بواسطة نظام فيلمورا")),
                           font(Weight::regular, kFooterTextPt), _device, w * 0.7, startAlignment(), _dir);
        const QString pageText = QString::number(page) + QStringLiteral(" / ") + QString::number(count);
        const QFont pageFont = font(Weight::regular, kPageNumberPt);
        const qreal pageW = natural(pageText, pageFont, w * 0.3, Qt::LeftToRight) + 1;
        const TextBox number(pageText, pageFont, _device, pageW, Qt::AlignRight, Qt::LeftToRight);
        // The rule is 1 point thick with 6 points of space on either side, so the text row starts
        // 13 points down.
        const qreal rowTop = y + pt(6) + pt(1) + pt(6);
        const qreal rowH = std::max(text.height(), number.height());
        if (_painter) {
            _painter->fillRect(QRectF(x, y + pt(6), w, pt(1)), C::line);
            text.draw(*_painter, QPointF(place(x, w, 0, w * 0.7), rowTop + (rowH - text.height()) / 2), C::secondary);
            number.draw(*_painter, QPointF(place(x, w, w - pageW, pageW), rowTop + (rowH - number.height()) / 2), C::label);
        }
        return rowTop + rowH - y;
    }

private:
    QFont font(Weight weight, qreal size) const
    {
        QFont f = weight == Weight::bold ? _bold : _regular;
        // The size stays in points and does not go through pt, because a font's point size is
        // already resolved against the device's resolution; converting it as well would scale it
        // twice.
        f.setPointSizeF(size);
        return f;
    }

    // The width a text takes on one line (at most maxWidth).
    qreal natural(const QString &text, const QFont &f, qreal maxWidth, Qt::LayoutDirection direction) const
    {
        const TextBox probe(text, f, _device, std::max<qreal>(maxWidth, 1), Qt::AlignLeft, direction);
        // Rounded up to a whole device unit so a box made this wide is not narrower than its text:
        // 41.2 becomes 42.
        return std::ceil(probe.naturalWidth());
    }

    Qt::Alignment startAlignment() const { return _rtl ? Qt::AlignRight : Qt::AlignLeft; }

    // Where a piece `width` wide, `offset` from the leading edge of the span [x, x + w], starts.
    qreal place(qreal x, qreal w, qreal offset, qreal width) const { return _rtl ? x + w - offset - width : x + offset; }

    // Draws at once and does not test the painter, so it may be called only while one is set. The
    // border is stroked after the fill and centred on the edge, half of it outside the box.
    void roundedBox(const QRectF &box, qreal radiusPt, const QColor &fill, std::optional<QColor> border = std::nullopt,
                    qreal borderPt = 0)
    {
        QPainterPath path;
        const qreal radius = pt(radiusPt);
        path.addRoundedRect(box, radius, radius);
        _painter->fillPath(path, fill);
        if (border) {
            _painter->setPen(QPen(*border, pt(borderPt)));
            _painter->setBrush(Qt::NoBrush);
            _painter->drawPath(path);
        }
    }

    // A badge has one colour even when its text names several roles. The order of the tests
    // decides: a contact that is both customer and supplier gets the supplier colour, and employee
    // comes before both.
    QColor _typeColor() const
    {
        const Contact &c = _in.contact;
        if (c.isEmployee)
            return C::employee;
        if (c.isSupplier)
            return C::supplier;
        if (c.isCustomer)
            return C::customer;
        return C::noType;
    }

    // Colours the balance in the summary card, the balance in the totals and the status words
    // beneath it, so that the three agree.
    QColor _statusColor() const
    {
        switch (_status) {
        case StatementText::BalanceStatus::settled:
            return C::secondary;
        case StatementText::BalanceStatus::owedToUs:
            return C::owedToUs;
        case StatementText::BalanceStatus::weOwe:
            break;
        }
        return C::weOwe;
    }

    QString _amount(double value) const { return StatementText::amount(value, _in.places); }

    // Null means measuring: the blocks compute their heights and draw nothing.
    QPainter *_painter = nullptr;
    QPaintDevice *_device;
    const StatementPdfInput &_in;
    QFont _regular;
    QFont _bold;
    qreal _k;
    bool _rtl;
    Qt::LayoutDirection _dir;
    _PdfLabels _l;
    // Worked out once from the summary's balance, so the words and the colours rest on the same
    // decision.
    StatementText::BalanceStatus _status;
    const _PdfScale *_s = &_PdfScale::largest();
};

} // namespace

// Returns the finished document as bytes and throws std::runtime_error when painting cannot start.
// The page is set up before the painter begins, since the first page takes its size and margins
// from that moment.
QByteArray drawStatementPdf(const StatementPdfInput &input, const QFont &regular, const QFont &bold)
{
    // Declared ahead of the buffer that writes into it. The inner braces end the painter and the
    // writer before the bytes are returned, so the document is complete by then.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // With no margins of its own the writer puts the origin at the corner of the sheet, so the
        // margins below are counted from the paper's edge and not added to others.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(input.contact.name);
        writer.setCreator(QStringLiteral("velmora"));
        StatementDocument doc(&writer, input, regular, bold);
        const qreal pageW = doc.pt(kPageWidthPt);
        const qreal pageH = doc.pt(kPageHeightPt);
        // Declared after the writer so that it is destroyed first, also when an exception leaves
        // this scope.
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("Could not start the statement document");
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);

        if (input.fitOnOnePage) {
            doc.setScale(_PdfScale::forEntries(input.entries.size()));
            const qreal margin = doc.pt(kOnePageMarginPt);
            const qreal contentW = pageW - 2 * margin;
            const qreal width = std::min(doc.pt(kOnePageWidthPt), contentW);
            const qreal gap = doc.pt(_PdfScale::forEntries(input.entries.size()).gap);
            // Run twice: without a painter it gives the column's height, and with one it draws the
            // blocks at the same positions. Coordinates start at 0 because the painter is moved to
            // the margin beforehand.
            const auto column = [&] {
                qreal y = 0;
                y += doc.headerBlock(0, y, width) + gap;
                y += doc.summaryCard(0, y, width) + gap;
                y += doc.table(0, y, width) + gap;
                y += doc.totalsBox(0, y, width);
                return y;
            };
            const qreal height = column();
            // Shrunk as a whole until it fits the page, never enlarged.
            const qreal scale = height > 0 ? std::min<qreal>(1, (pageH - 2 * margin) / height) : 1;
            painter.save();
            // A shrunk column stays against the margin where reading starts. In Arabic, at scale
            // 0.8, it begins at 20 + 555.28 - 444 = 131.28 points so that its right edge meets the
            // right margin. Moving before scaling keeps the margin itself at full size.
            painter.translate(input.isArabic ? margin + contentW - width * scale : margin, margin);
            painter.scale(scale, scale);
            doc.setPainter(&painter);
            column();
            doc.setPainter(nullptr);
            painter.restore();
        } else {
            // The type keeps its full size however many entries there are; more entries mean more
            // pages.
            doc.setScale(_PdfScale::largest());
            const qreal margin = doc.pt(kFlowMarginPt);
            const qreal x = margin;
            const qreal width = pageW - 2 * margin;
            // The header and footer repeat on each page, so they are measured once here. What lies
            // between `top` and `bottom` is the room left for the summary, the table and the
            // totals.
            const qreal headerH = doc.headerBlock(x, 0, width);
            const qreal footerH = doc.footer(x, 0, width, 1, 1);
            const qreal top = margin + headerH;
            const qreal bottom = pageH - margin - footerH;
            const qreal flowGap = doc.pt(kFlowGapPt);

            // The same walk twice: first to count the pages, then to draw them with their count.
            const auto flow = [&](bool drawing, int count) {
                int page = 0;
                qreal y = top;
                const auto startPage = [&] {
                    // The writer already has its first page when painting begins, so a new one is
                    // asked for only from the second on. The test must come before the page number
                    // is raised.
                    if (drawing && page > 0)
                        writer.newPage();
                    ++page;
                    y = top;
                    if (drawing) {
                        doc.setPainter(&painter);
                        doc.headerBlock(x, margin, width);
                        doc.footer(x, bottom, width, page, count);
                        doc.setPainter(nullptr);
                    }
                };
                // A block that does not fit below what the page holds goes to the next page.
                const auto fits = [&](qreal height) { return y + height <= bottom || y <= top; };
                // Measures the block, starts a new page if needed, then calls it again to draw.
                // The callable must capture y by reference, since startPage may have changed it
                // between the two calls.
                const auto block = [&](auto measureAndDraw) {
                    const qreal height = measureAndDraw();
                    // A block counts as fitting when y is still at the top of a page, even if it
                    // is taller than the page. Moving it on would gain nothing and leave a page
                    // with no content.
                    if (!fits(height))
                        startPage();
                    if (drawing) {
                        doc.setPainter(&painter);
                        measureAndDraw();
                        doc.setPainter(nullptr);
                    }
                    y += height;
                };
                startPage();
                block([&] { return doc.summaryCard(x, y, width); });
                y += flowGap;
                if (input.entries.empty()) {
                    block([&] { return doc.emptyTable(x, y, width); });
                } else {
                    // Row heights do not depend on where the row stands, so they can be measured
                    // at y = 0.
                    const qreal headerRow = doc.tableRow(x, 0, width, std::nullopt);
                    bool headerOnPage = false;
                    for (size_t i = 0; i < input.entries.size(); ++i) {
                        const qreal rowH = doc.tableRow(x, 0, width, i);
                        // While the page has no table header, the row must fit together with one.
                        // This keeps a header from standing alone at the foot of a page.
                        const qreal need = headerOnPage ? rowH : headerRow + rowH;
                        if (!fits(need)) {
                            startPage();
                            // Makes the next step repeat the column headings above the first row
                            // of the new page.
                            headerOnPage = false;
                        }
                        if (!headerOnPage) {
                            if (drawing) {
                                doc.setPainter(&painter);
                                doc.tableRow(x, y, width, std::nullopt);
                                doc.setPainter(nullptr);
                            }
                            // Counted in the measuring walk as well, or that walk would place more
                            // rows on a page than the drawing one.
                            y += headerRow;
                            headerOnPage = true;
                        }
                        if (drawing) {
                            doc.setPainter(&painter);
                            doc.tableRow(x, y, width, i);
                            doc.setPainter(nullptr);
                        }
                        y += rowH;
                    }
                    // A page break before the totals starts the next page without a table.
                }
                // The gap is added without a check. If it uses up the rest of the page, the totals
                // no longer fit and move to the next page, where they start at the top.
                y += flowGap;
                block([&] { return doc.totalsBox(x, y, width); });
                return page;
            };
            // The total must be known before the first footer is drawn, as each footer prints it
            // next to its own page number.
            const int pages = flow(false, 0);
            flow(true, pages);
        }
        // Ends painting while the writer and its buffer still exist, which finishes the PDF.
        painter.end();
    }
    return bytes;
}

} // namespace velmora
