/*
 * Builds the payroll cards and the period dialog, resolving every text once, in the constructor,
 * from the theme and language in force at that moment. Both cards keep their own record of what
 * they show, fill a body from the HR kit and hand it over last to fillWithHrCard together with the
 * tap callback. Paying a line is left to the callback the owner passes in. The dialog's two
 * pickers write straight into its month and year, and the dialog ends by giving its modal layer an
 * answer; it generates nothing itself.
 */
#include "features/hr/ui/widgets/payroll_widgets.h"

#include "core/db/ledger_values.h"
#include "core/theme/hr_colors.h"
#include "core/utils/formatters.h"
#include "features/hr/providers/hr_labels.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

namespace {

// Counted on both sides of the year the dialog is opened with: 2024 gives 2022 to 2026, five
// choices.
constexpr int kYearsAround = 2;

// One of the period's pickers: the values from `first` to `last` under their texts, `chosen` shown
// and then set to each value the user picks.
QComboBox *periodPicker(QWidget *dialog, const QString &name, int first, int last, const std::function<QString(int)> &text,
                        int &chosen)
{
    auto *picker = new QComboBox(dialog);
    picker->setObjectName(name);
    picker->setMinimumHeight(44);
    kit::dressComboBox(picker);
    // Each entry carries its value as item data, so nothing depends on positions: in the month
    // picker index 2 holds 3.
    for (int value = first; value <= last; ++value)
        picker->addItem(text(value), value);
    // A value outside the range is not found: findData gives -1, the picker shows no entry, and
    // the chosen value stays as it was until the user picks one.
    picker->setCurrentIndex(picker->findData(chosen));
    // The lambda holds a reference, so the chosen variable must live as long as the connection.
    // Both callers pass a field of the dialog that is also the connection's context, so the two
    // end together. A change of index made from code does not raise activated, so only the user's
    // picks are written back.
    QObject::connect(picker, &QComboBox::activated, dialog, [picker, &chosen](int index) {
        if (index >= 0)
            chosen = picker->itemData(index).toInt();
    });
    return picker;
}

bool isEnglish(const QWidget *widget)
{
    return ResponsiveContext(widget).l10n()->isEnglish();
}

// Figures keep their order and signs in a right-to-left row.
VText *figure(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new VText(text, style, parent);
    label->setLayoutDirection(Qt::LeftToRight);
    label->setMaxLines(1);
    return label;
}

// A small faded label above its value; the columns share the row.
QWidget *detailColumn(const QString &label, const QString &value, QWidget *parent)
{
    // The box is returned without a place in any layout; the caller adds it to its row and decides
    // its share of the width.
    const auto theme = ResponsiveContext(parent).theme();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("payrollDetailColumn"));
    auto *column = columnIn(box, {}, 2);
    auto *caption = elidedLine(new VText(label, theme->textTheme.labelSmall.withColor(kit::colors(parent).muted), box));
    column->addWidget(caption);
    auto *amount = new VText(value, theme->textTheme.bodyMedium, box);
    amount->setObjectName(QStringLiteral("payrollDetailValue"));
    amount->setMaxLines(1);
    // The sign stays before the figure in Arabic too, and the figure at the column's start.
    amount->setLayoutDirection(Qt::LeftToRight);
    // The label's own direction is forced to left-to-right above, so a leading alignment would
    // mean the left side in both languages. The side is therefore chosen by language, and
    // AlignAbsolute keeps Qt from mirroring it.
    amount->setAlignment(Qt::AlignAbsolute | (isEnglish(parent) ? Qt::AlignLeft : Qt::AlignRight));
    column->addWidget(amount);
    return box;
}

// The outlined look in green: label, icon and border.
class PayButton : public VButton {
public:
    using VButton::VButton;
    // Starts from the base look and replaces the border alone, so the rest stays as VButton works
    // it out; the green of the other parts comes from the colour given in the button's options.
    VButtonSpec spec() const override
    {
        VButtonSpec look = VButton::spec();
        look.border = HrColors::green;
        return look;
    }
};

} // namespace

// The parameter is moved into the field before the body runs, so everything below must read the
// field and not the parameter.
PayrollCard::PayrollCard(Payroll payroll, std::function<void()> onTap, QWidget *parent) : QWidget(parent), _payroll(std::move(payroll))
{
    setObjectName(QStringLiteral("payrollCard"));
    // Theme and language are read through the card itself, because the body made below has no
    // parent until the end of the constructor.
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const HrCardBody face = hrCardBody();
    QWidget *body = face.body;
    QVBoxLayout *column = face.column;
    // The layouts start without a parent and get one when they are nested into the column, while
    // each widget is given the body as its parent at once.
    auto *header = rowIn(nullptr, {}, 12);
    header->addWidget(new VIconTile(MaterialIcon::receiptLong, {.size = 40, .tone = VIconTileTone::accentSoft}, body), 0,
                      Qt::AlignVCenter);
    auto *texts = columnIn(nullptr, {}, 2);
    _period = elidedLine(new VText(HrLabels::monthYear(int(_payroll.year), int(_payroll.month), ctx.l10n()->isEnglish()),
                                   theme->textTheme.titleSmall.withWeight(700), body));
    _period->setObjectName(QStringLiteral("payrollPeriod"));
    texts->addWidget(_period);
    auto *reference = elidedLine(new VText(_payroll.reference, theme->textTheme.bodySmall.withColor(kit::colors(this).muted), body));
    reference->setObjectName(QStringLiteral("payrollReference"));
    texts->addWidget(reference);
    // The stretch gives the texts the spare width, which leaves the icon at one end and the badge
    // at the other.
    header->addLayout(texts, 1);
    // Label and look come from one lookup on the stored status, so the two cannot disagree.
    const PayrollBadge badge = PayrollBadge::of(_payroll.status, isEnglish(this));
    _badge = new VStatusBadge(badge.label, {.status = badge.status}, body);
    header->addWidget(_badge, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new HrDivider(body));
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new VText(ctx.text(QStringLiteral("Total Payroll"), QStringLiteral("إجمالي الرواتب")), theme->textTheme.bodyMedium,
                                  body),
                        1);
    _total = figure(Formatters::amount(_payroll.totalAmount), theme->textTheme.titleSmall.withWeight(700).withColor(theme->colorScheme.primary),
                    body);
    _total->setObjectName(QStringLiteral("payrollTotal"));
    totalRow->addWidget(_total);
    column->addLayout(totalRow);

    // Comes last, once the column is complete; the callback is moved from here and must not be
    // used afterwards.
    fillWithHrCard(this, body, QMargins(14, 12, 14, 14), std::move(onTap));
}

// Reads the label back instead of formatting again, so the answer is the text the card was built
// with.
QString PayrollCard::periodText() const
{
    return _period->text();
}

QString PayrollCard::totalText() const
{
    return _total->text();
}

// The fields take the starting period first, as the pickers are then bound to them by reference.
// Each pick changes month() or year() at once, so after a cancelled dialog they may differ from
// the starting values; the dialog's answer tells whether to use them.
GeneratePayrollDialog::GeneratePayrollDialog(int month, int year, QWidget *parent) : QWidget(parent), _month(month), _year(year)
{
    setObjectName(QStringLiteral("generatePayrollDialog"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(24, 22, 24, 16));
    column->addWidget(
        new VText(ctx.text(QStringLiteral("Generate Payroll"), QStringLiteral("إنشاء كشف الرواتب")), theme->dialogTheme.titleTextStyle, this));
    column->addSpacing(12);
    auto *message = new VText(ctx.text(QStringLiteral("Are you sure you want to generate payroll for this period? This will calculate "
                                                      "salaries for all active employees."),
                                       QStringLiteral("هل أنت متأكد من إنشاء كشف الرواتب لهذه الفترة؟ سيتم حساب رواتب جميع الموظفين النشطين.")),
                              theme->dialogTheme.contentTextStyle, this);
    message->setObjectName(QStringLiteral("generatePayrollMessage"));
    column->addWidget(message);
    column->addSpacing(20);

    auto *row = rowIn(nullptr, {}, 12);
    auto *monthColumn = columnIn(nullptr, {}, 6);
    monthColumn->addWidget(new VText(ctx.text(QStringLiteral("Payroll Period"), QStringLiteral("فترة الرواتب")),
                                     theme->textTheme.labelMedium.withColor(kit::colors(this).muted), this));
    const bool english = ctx.l10n()->isEnglish();
    _monthPicker = periodPicker(this, QStringLiteral("payrollMonth"), 1, 12, [english](int month) { return HrLabels::monthName(month, english); },
                                _month);
    monthColumn->addWidget(_monthPicker);
    // Both columns have stretch 1, so the month and the year get equal shares of the row.
    row->addLayout(monthColumn, 1);
    auto *yearColumn = columnIn(nullptr, {}, 6);
    // The year's field has no label of its own; the space keeps both fields on one line.
    yearColumn->addWidget(new VText(QStringLiteral(" "), theme->textTheme.labelMedium, this));
    // The range is taken from the constructor's argument and stays fixed; picking another year
    // does not shift it.
    _yearPicker = periodPicker(this, QStringLiteral("payrollYear"), year - kYearsAround, year + kYearsAround,
                               [](int value) { return QString::number(value); }, _year);
    yearColumn->addWidget(_yearPicker);
    row->addLayout(yearColumn, 1);
    column->addLayout(row);
    column->addSpacing(20);

    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("generateCancel"));
    buttons->addWidget(_cancel);
    _generate = new VButton(ctx.text(QStringLiteral("Generate Payroll"), QStringLiteral("إنشاء كشف الرواتب")), [this] { _finish(true); }, {},
                            this);
    _generate->setObjectName(QStringLiteral("generateConfirm"));
    buttons->addWidget(_generate);
    column->addLayout(buttons);
}

// Passes the answer to the modal layer around the dialog; when the dialog stands in no layer,
// nothing happens.
void GeneratePayrollDialog::_finish(bool generate)
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(generate);
}

PayrollItemCard::PayrollItemCard(PayrollItemWithEmployee item, QString payrollStatus, std::function<void()> onMarkPaid,
                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _item(std::move(item))
{
    setObjectName(QStringLiteral("payrollItemCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // Refers to the card's own field, as the constructor's parameter has already been moved from.
    const PayrollItem &line = _item.item;
    const bool paid = line.status == PayrollItemStatus::paid;

    const HrEmployeeFace face = hrEmployeeFace(_item.employeeName, 18, QStringLiteral("payrollItemName"), this);
    _avatar = face.avatar;
    // Only a paid line recolours the avatar; otherwise it keeps the colours it was made with.
    if (paid)
        _avatar->setColors(kit::withOpacity(HrColors::green, 0.15), HrColors::green);
    // One line for both counts: 20 days worked and 2 absent read "Days Worked: 20 | Days Absent:
    // 2".
    _days = elidedLine(new VText(ctx.text(QStringLiteral("Days Worked"), QStringLiteral("أيام العمل")) + QStringLiteral(": ")
                                     + QString::number(line.daysWorked) + QStringLiteral(" | ")
                                     + ctx.text(QStringLiteral("Days Absent"), QStringLiteral("أيام الغياب")) + QStringLiteral(": ")
                                     + QString::number(line.daysAbsent),
                                 theme->textTheme.bodySmall.withColor(kit::colors(this).muted), face.body));
    _days->setObjectName(QStringLiteral("payrollItemDays"));
    face.texts->addWidget(_days);
    // The card's own line has to join the texts before or after this freely, but the texts must
    // enter the row before the end column, since the order of adding is the order on screen.
    face.row->addLayout(face.texts, 1);
    auto *end = columnIn(nullptr, {}, 4);
    _net = figure(Formatters::amount(line.netSalary), theme->textTheme.titleSmall.withWeight(700).withColor(theme->colorScheme.primary), face.body);
    _net->setObjectName(QStringLiteral("payrollItemNet"));
    // Trailing follows the layout direction, so the net and the badge keep to the row's end in
    // Arabic too.
    end->addWidget(_net, 0, Qt::AlignTrailing);
    // Two looks only: whatever status is not paid reads as pending here. The button further down
    // is stricter and asks for the pending status itself.
    _badge = new VStatusBadge(paid ? ctx.text(QStringLiteral("Paid"), QStringLiteral("مدفوع"))
                                   : ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")),
                              {.status = paid ? VBadgeStatus::completed : VBadgeStatus::pending}, face.body);
    end->addWidget(_badge, 0, Qt::AlignTrailing);
    face.row->addLayout(end);
    face.column->addLayout(face.row);
    face.column->addWidget(new HrDivider(face.body));

    auto *row = rowIn(nullptr, {}, 8);
    row->addWidget(detailColumn(ctx.text(QStringLiteral("Base Salary"), QStringLiteral("الراتب الأساسي")),
                                Formatters::amount(line.baseSalary), face.body),
                   1);
    // The sign belongs to the column and is not worked out from the value, so an allowance of zero
    // still shows a plus and a deduction of zero a minus.
    row->addWidget(detailColumn(ctx.text(QStringLiteral("Allowances"), QStringLiteral("البدلات")),
                                QStringLiteral("+") + Formatters::amount(line.allowances), face.body),
                   1);
    row->addWidget(detailColumn(ctx.text(QStringLiteral("Deductions"), QStringLiteral("الاستقطاعات")),
                                QStringLiteral("-") + Formatters::amount(line.deductions), face.body),
                   1);
    face.column->addLayout(row);

    // Both conditions are needed: the payroll must be approved and this line still pending. In
    // every other case no button is made and markPaidButton() stays null, which callers have to
    // check.
    if (payrollStatus == PayrollStatus::approved && line.status == PayrollItemStatus::pending) {
        _markPaid = new PayButton(ctx.text(QStringLiteral("Mark as Paid"), QStringLiteral("تأكيد الدفع")), std::move(onMarkPaid),
                                {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::payments,
                                 .color = HrColors::green},
                                face.body);
        _markPaid->setObjectName(QStringLiteral("payrollItemMarkPaid"));
        face.column->addWidget(_markPaid);
    }

    // The body is complete by now, with or without the button, and the tap callback is given away
    // here.
    fillWithHrCard(this, face.body, QMargins(14, 12, 14, 14), std::move(onTap));
}

QString PayrollItemCard::daysText() const
{
    return _days->text();
}

// Gives the formatted amount as shown; for arithmetic use the item's own net salary.
QString PayrollItemCard::netText() const
{
    return _net->text();
}

} // namespace velmora
