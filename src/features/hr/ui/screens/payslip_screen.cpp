/*
 * Renders one employee's payslip for one payroll as a centred card running from the heading
 * through earnings, deductions and attendance to the net salary. _refresh() reads the provider and
 * shows a loading state or a message, or hands the data to _build(). That method creates a
 * complete new page and swaps it for the old one, so a change of data or language needs no
 * updating of single labels. The accessors look into the current page and return empty results or
 * null until one has been built.
 */
#include "features/hr/ui/screens/payslip_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/hr_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_labels.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/hr_page_parts.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Both ids come from the path and together form the key of the payslip's data.
const ScreenRegistration payslipRoutes{
    {"/hr/payslip/:payrollId/:contactId", [](const RouteMatch &m) -> QWidget * {
         return new PayslipScreen(m.pathParameter(QStringLiteral("payrollId")), m.pathParameter(QStringLiteral("contactId")));
     }},
};

constexpr MaterialIcon kBusiness{0xe0af};
constexpr int kMaxPageWidth = 640;

// The net salary's band over the full width.
class NetBox : public QWidget {
public:
    explicit NetBox(QWidget *parent) : QWidget(parent) { kit::followTheme(this); }

protected:
    // Fill and outline are the same primary colour at 0.1 and 0.3 opacity, looked up on each paint
    // so that a repaint follows the theme.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ResponsiveContext(this).theme()->colorScheme.primary;
        kit::fillOutlinedBox(p, kit::hairlineBox(QRectF(rect())), AppCorner::card, kit::withOpacity(primary, 0.1),
                             kit::withOpacity(primary, 0.3));
    }
};

} // namespace

// One row with a label, an optional detail and a value at the far end. The kind decides the
// padding, the text styles, the sign and whether a background is painted; the texts are fixed once
// the row is built.
PayslipLine::PayslipLine(Kind kind, const QString &label, const QString &value, const QString &detail, QWidget *parent)
    : QWidget(parent), _kind(kind)
{
    setObjectName(QStringLiteral("payslipLine"));
    const auto theme = ResponsiveContext(this).theme();
    const KitColors k = kit::colors(this);
    // A subtotal paints a rounded background up to its edges, so its text needs room inside: 12 at
    // the sides and 8 above and below. Other kinds stay flush with the column and keep 3 above and
    // below.
    const int side = kind == Kind::subtotal ? 12 : 0;
    const int edge = kind == Kind::subtotal ? 8 : 3;
    auto *row = rowIn(this, QMargins(side, edge, side, edge), 12);
    TextStyle labelStyle = theme->textTheme.bodyMedium;
    TextStyle valueStyle = theme->textTheme.bodyMedium;
    QString shown = value;
    switch (kind) {
    case Kind::info:
        labelStyle = labelStyle.withColor(k.muted);
        break;
    case Kind::amount:
        break;
    case Kind::addition:
        // The sign is added here, so the value must arrive without one: "250.00" becomes
        // "+250.00", and a deduction "-250.00". An amount of zero gets its sign as well.
        shown = QStringLiteral("+") + value;
        valueStyle = valueStyle.withColor(HrColors::green);
        break;
    case Kind::deduction:
        shown = QStringLiteral("-") + value;
        valueStyle = valueStyle.withColor(theme->colorScheme.error);
        break;
    case Kind::subtotal:
        labelStyle = labelStyle.withWeight(700);
        valueStyle = valueStyle.withWeight(700);
        break;
    }
    _label = new VText(label, labelStyle, this);
    _label->setObjectName(QStringLiteral("payslipLineLabel"));
    auto *labels = rowIn(nullptr, {}, 4);
    labels->addWidget(_label);
    // Without a detail no widget is made, and label() tests _detail for that.
    if (!detail.isEmpty()) {
        // Inside an Arabic line the count, the sign and the rate would be reordered.
        _detail = new VText(detail, labelStyle, this);
        _detail->setLayoutDirection(Qt::LeftToRight);
        _detail->setMaxLines(1);
        labels->addWidget(_detail);
    }
    row->addLayout(labels);
    row->addStretch(1);
    _value = new VText(shown, valueStyle, this);
    _value->setObjectName(QStringLiteral("payslipLineValue"));
    _value->setMaxLines(1);
    // Figures and signs keep their order in a right-to-left row; names keep the row's direction.
    if (kind != Kind::info)
        _value->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_value, 0, Qt::AlignVCenter);
    // The subtotal alone paints a theme colour itself, in paintEvent(), so it alone is hooked to
    // the theme here.
    if (kind == Kind::subtotal)
        kit::followTheme(this);
}

// Joins label and detail with a space, as in "Absent Deduction (2 x 50.00)". PayslipScreen::line()
// compares against this joined text, so a search for the bare label does not find such a row.
QString PayslipLine::label() const
{
    return _detail ? _label->text() + QLatin1Char(' ') + _detail->text() : _label->text();
}

QString PayslipLine::value() const
{
    return _value->text();
}

QColor PayslipLine::valueColor() const
{
    return _value->textStyle().color;
}

// Every kind but the subtotal paints nothing and lets the card show through.
void PayslipLine::paintEvent(QPaintEvent *)
{
    if (_kind != Kind::subtotal)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), AppCorner::field, AppCorner::field);
    p.fillPath(path, kit::colors(this).hover);
}

PayslipAttendanceChip::PayslipAttendanceChip(const QString &label, int count, QColor color, QWidget *parent)
    : HrCountChip(QStringLiteral("payslipAttendanceChip"), label, count, color, parent)
{
}

QSize PayslipAttendanceChip::sizeHint() const
{
    return {64, 60};
}

// Paints the count over its label in fixed bands: the count from 6 to 34, the label from 34 down
// to 4 above the bottom edge. At the hinted height of 60 that leaves 60 - 38 = 22 for the label.
void PayslipAttendanceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto theme = ResponsiveContext(this).theme();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    p.fillPath(path, kit::withOpacity(color(), 0.1));
    p.setPen(color());
    p.setFont(theme->textTheme.titleMedium.withWeight(700).font());
    p.drawText(QRectF(0, 6, width(), 28), Qt::AlignCenter, QString::number(count()));
    // The same font is used for drawing and for measuring, otherwise the elision would not match
    // the drawn width. A chip 64 wide gives its label 60 before it is cut.
    const QFont labelFont = theme->textTheme.labelSmall.font();
    p.setFont(labelFont);
    p.drawText(QRectF(0, 34, width(), height() - 38), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(labelFont).elidedText(label(), Qt::ElideRight, width() - 4));
}

PayslipScreen::PayslipScreen(QString payrollId, QString contactId, QWidget *parent)
    : HrDetailPage(QStringLiteral("payslip"), QStringLiteral("payslipMessage"), parent), _payrollId(std::move(payrollId)),
      _contactId(std::move(contactId))
{
    // The key is made from the members, because the parameters have already been moved from.
    // _refresh() builds the same key, so the page reads the entry it follows.
    follow(payslipDataProvider(PayslipKey{_payrollId, _contactId}));
}

// Just the bar's title is set here; the page's own texts are created in _build(), which _refresh()
// reaches once data is there.
void PayslipScreen::_retranslate()
{
    _bar->setTitle(ResponsiveContext(this).text(QStringLiteral("Payslip"), QStringLiteral("إيصال الراتب")));
    _refresh();
}

QString PayslipScreen::periodText() const
{
    return _period ? _period->text() : QString();
}

// The rows are siblings created from top to bottom, and findChildren() returns siblings in that
// order, so the list follows the page.
QList<PayslipLine *> PayslipScreen::lines() const
{
    return _page ? _page->findChildren<PayslipLine *>() : QList<PayslipLine *>{};
}

// Returns the first match or null. "Total" labels two rows, so searching for it gives the earnings
// subtotal; the one for deductions has to be taken from lines(). Labels are compared in the
// language currently shown.
PayslipLine *PayslipScreen::line(const QString &label) const
{
    for (PayslipLine *l : lines())
        if (l->label() == label)
            return l;
    return nullptr;
}

QList<PayslipAttendanceChip *> PayslipScreen::attendanceChips() const
{
    return _page ? _page->findChildren<PayslipAttendanceChip *>() : QList<PayslipAttendanceChip *>{};
}

QString PayslipScreen::netSalaryText() const
{
    return _net ? _net->text() : QString();
}

// Loading, error and missing data each end in a return, so _build() runs with a payslip that
// exists. The outer level of the data says that the read has finished, the inner one that
// something was found.
void PayslipScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto data = scope->read(payslipDataProvider(PayslipKey{_payrollId, _contactId}));
    if (data.isLoading())
        return _body->showLoading();
    if (data.error)
        return _body->showMessage(*data.error);
    if (!*data.data)
        return _body->showMessage(ResponsiveContext(this).text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
    _build(**data.data);
}

// Makes the page from scratch on each call. The order of the statements is the order on the page,
// since section() and line() append to the column.
void PayslipScreen::_build(const PayslipData &data)
{
    // deleteLater() lets the old page live until control is back in the event loop, which matters
    // if an event of that page led here. _period and _net still point into it until they are
    // reassigned below, so neither may be read in between.
    if (_page) {
        _body->removeWidget(_page);
        _page->deleteLater();
    }
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const PayrollItem &item = data.item;
    // Derives the totals, the daily rate and the absence deduction from the stored item, at the
    // decimals amounts are displayed with but no more than Money::kMaxScale.
    const PayslipFigures figures = PayslipFigures::of(item, std::min(Formatters::amountDecimals(), Money::kMaxScale));
    const QString period = HrLabels::monthYear(int(data.payroll.year), int(data.payroll.month), ctx.l10n()->isEnglish());
    auto amount = [](double value) { return Formatters::amount(value); };

    auto *scroll = pageScroll(_body);
    scroll->setObjectName(QStringLiteral("payslipPage"));
    // Page and body start without a parent: the scroll area takes the page over at the end, and
    // the body is handed to the card.
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    const int inset = int(ctx.contentPadding());
    pageColumn->setContentsMargins(inset, inset, inset, inset);
    auto *pageRow = new QHBoxLayout;
    pageColumn->addLayout(pageRow);
    pageColumn->addStretch(1);

    auto *body = new QWidget;
    auto *column = columnIn(body, {}, 6);
    // Each section opens with a divider, 8 of extra space on both sides of it, and a title in the
    // primary colour.
    auto section = [&](const QString &title) {
        column->addSpacing(8);
        column->addWidget(new HrDivider(body));
        column->addSpacing(8);
        auto *header = new VText(title, theme->textTheme.titleSmall.withWeight(700).withColor(theme->colorScheme.primary), body);
        header->setObjectName(QStringLiteral("payslipSection"));
        column->addWidget(header);
    };
    auto line = [&](PayslipLine::Kind kind, const QString &label, const QString &value, const QString &detail = {}) {
        column->addWidget(new PayslipLine(kind, label, value, detail, body));
    };

    column->addWidget(new MaterialIconView(kBusiness, 40, theme->colorScheme.primary, body), 0, Qt::AlignHCenter);
    auto *heading = new VText(ctx.text(QStringLiteral("Company Payslip"), QStringLiteral("إيصال راتب")),
                              theme->textTheme.titleLarge.withWeight(700), body);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    _period = new VText(period, theme->textTheme.bodyMedium, body);
    _period->setObjectName(QStringLiteral("payslipPeriod"));
    _period->setAlignment(Qt::AlignHCenter);
    column->addWidget(_period);
    auto *reference = new VText(data.payroll.reference, theme->textTheme.bodySmall.withColor(kit::colors(this).muted), body);
    reference->setAlignment(Qt::AlignHCenter);
    column->addWidget(reference);

    section(ctx.text(QStringLiteral("Employee Details"), QStringLiteral("بيانات الموظف")));
    line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Contact Name"), QStringLiteral("اسم جهة الاتصال")), data.contact.name);
    // The phone is optional; a missing and an empty one both leave the row out instead of showing
    // a blank value.
    if (data.contact.phone && !data.contact.phone->isEmpty())
        line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")), *data.contact.phone);
    line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Period"), QStringLiteral("الفترة")), period);

    const QString total = ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي"));
    section(ctx.text(QStringLiteral("Earnings"), QStringLiteral("الأرباح")));
    line(PayslipLine::Kind::amount, ctx.text(QStringLiteral("Base Salary"), QStringLiteral("الراتب الأساسي")), amount(item.baseSalary));
    line(PayslipLine::Kind::addition, ctx.text(QStringLiteral("Allowances"), QStringLiteral("البدلات")), amount(item.allowances));
    line(PayslipLine::Kind::subtotal, total, amount(figures.earningsTotal));

    section(ctx.text(QStringLiteral("Deductions"), QStringLiteral("الاستقطاعات")));
    line(PayslipLine::Kind::deduction, ctx.text(QStringLiteral("Deductions"), QStringLiteral("الاستقطاعات")), amount(item.deductions));
    // The detail shows how the amount comes about: with 2 days absent at a daily rate of 50.00 it
    // reads "(2 x 50.00)", next to the resulting deduction.
    line(PayslipLine::Kind::deduction, ctx.text(QStringLiteral("Absent Deduction"), QStringLiteral("خصم الغياب")),
         amount(figures.absenceDeduction),
         QStringLiteral("(") + QString::number(item.daysAbsent) + QStringLiteral(" x ") + amount(figures.dailyRate) + QStringLiteral(")"));
    line(PayslipLine::Kind::subtotal, total, amount(figures.deductionsTotal));

    section(ctx.text(QStringLiteral("Attendance Summary"), QStringLiteral("ملخص الحضور")));
    auto *chips = rowIn(nullptr, {}, 8);
    // The chips count attendance records, whereas the days worked and absent below them come from
    // the payroll item. They are separate sources, so the two absence figures need not agree.
    const struct {
        QString label;
        int count;
        QColor color;
    } counts[] = {
        {ctx.text(QStringLiteral("Present"), QStringLiteral("حاضر")), data.attendance.present, HrColors::green},
        {ctx.text(QStringLiteral("Absent"), QStringLiteral("غائب")), data.attendance.absent, HrColors::red},
        {ctx.text(QStringLiteral("Late"), QStringLiteral("متأخر")), data.attendance.late, HrColors::amber},
        {ctx.text(QStringLiteral("Leave"), QStringLiteral("إجازة")), data.attendance.leave, HrColors::violet},
    };
    for (const auto &c : counts)
        chips->addWidget(new PayslipAttendanceChip(c.label, c.count, c.color, body), 1);
    column->addLayout(chips);
    column->addSpacing(6);
    line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Days Worked"), QStringLiteral("أيام العمل")), QString::number(item.daysWorked));
    line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Days Absent"), QStringLiteral("أيام الغياب")), QString::number(item.daysAbsent));
    line(PayslipLine::Kind::info, ctx.text(QStringLiteral("Daily Rate"), QStringLiteral("الأجر اليومي")), amount(figures.dailyRate));

    column->addSpacing(14);
    auto *netBox = new NetBox(body);
    netBox->setObjectName(QStringLiteral("payslipNet"));
    // The label's stretch of 1 moves the amount to the row's end, and the margins keep both off
    // the painted outline.
    auto *netRow = new QHBoxLayout(netBox);
    netRow->setContentsMargins(16, 14, 16, 14);
    netRow->addWidget(new VText(ctx.text(QStringLiteral("Net Salary"), QStringLiteral("صافي الراتب")),
                                theme->textTheme.titleMedium.withWeight(700), netBox),
                      1);
    // As stored: a net held at 0 stays 0 even where the totals above differ.
    _net = new VText(amount(item.netSalary), theme->textTheme.headlineSmall.withWeight(700).withColor(theme->colorScheme.primary), netBox);
    _net->setObjectName(QStringLiteral("payslipNetValue"));
    _net->setLayoutDirection(Qt::LeftToRight);
    _net->setMaxLines(1);
    netRow->addWidget(_net, 0, Qt::AlignVCenter);
    column->addWidget(netBox);

    // The padding of 20 on each side is why the card's limit is kMaxPageWidth + 40: at 680 the
    // content inside is 640 wide.
    auto *card = new VCard(body, {.padding = QMargins(20, 20, 20, 20)}, page);
    card->setMaximumWidth(kMaxPageWidth + 40);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred, as wide as the page allows up to its largest width.
    pageRow->addStretch(1);
    // The weight of 100 against 1 on each side gives a narrow page almost wholly to the card. Once
    // the card reaches 680 the side stretches share what is left: in a row 1000 wide, 160 on each
    // side.
    pageRow->addWidget(card, 100);
    pageRow->addStretch(1);
    // The scroll area becomes the page's owner here, after the layout is complete.
    scroll->setWidget(page);
    // _page is updated before the switch, so the accessors already see the new page when it
    // becomes current.
    _page = scroll;
    _body->addWidget(_page);
    _body->setCurrentWidget(_page);
}

} // namespace velmora
