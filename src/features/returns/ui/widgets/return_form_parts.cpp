/*
 * Builds the shared widgets and wordings of the return forms. The owner pushes values in through
 * setValue(), setTexts() and setLines(), and taps go back out through the callbacks given to the
 * constructors. The field and the banner create their labels without a style and leave it to a
 * theme watcher, so a change of theme restyles them in place. ReturnLineList instead rebuilds its
 * cards whenever its lines, texts or theme change, taking each row from returnLineFace() and
 * adding a delete button to it. The date dialog hands its result back through an awaited task.
 */
#include "features/returns/ui/widgets/return_form_parts.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/orders/ui/widgets/give_back_limit_text.h"
#include "features/returns/data/return_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

RefundMethodWords refundMethodWords(const QString &method)
{
    if (method == RefundMethod::cash)
        return {QStringLiteral("Cash"), QStringLiteral("نقدي")};
    if (method == RefundMethod::bank)
        return {QStringLiteral("Bank"), QStringLiteral("بنكي")};
    if (method == RefundMethod::receivable)
        return {QStringLiteral("Receivable"), QStringLiteral("ذمة")};
    return {method, method};
}

// ---- ReturnPickerField ----

ReturnPickerField::ReturnPickerField(MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
    : VTapCard(std::move(onTap), parent, {.keys = true})
{
    // StrongFocus lets the field be reached by Tab as well as by a click, so the picker can be
    // opened from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    auto *row = rowIn(this, QMargins(14, 12, 12, 12), 8);
    _text = elidedLine(new VText(QString(), {}, this));
    row->addWidget(_text, 1);
    _icon = new MaterialIconView(icon, 20, QColor(), this);
    row->addWidget(_icon);
    // The icon and the text are made without a colour and get it here. _placeholder is read when
    // the callback runs, not when it is set up, so a change of theme keeps the faded colour only
    // while no value is shown.
    ResponsiveContext::watchTheme(this, [this](const ThemeData &theme) {
        _icon->setColor(theme.kit.muted);
        const TextStyle style = theme.textTheme.bodyLarge;
        _text->setTextStyle(style.withColor(_placeholder ? theme.kit.hint : theme.kit.text));
    });
}

void ReturnPickerField::setValue(const std::optional<QString> &value, const QString &placeholder)
{
    // What counts is whether there is a value, not whether it has text: an empty string is a value
    // and shows as a blank field, while none shows the placeholder.
    _placeholder = !value.has_value();
    _text->setText(value.value_or(placeholder));
    // The theme watcher does not run when only the value changes, so the colour that goes with the
    // new _placeholder is set here too.
    const auto theme = ResponsiveContext(this).theme();
    _text->setTextStyle(theme->textTheme.bodyLarge.withColor(_placeholder ? theme->kit.hint : theme->kit.text));
}

QString ReturnPickerField::shownText() const
{
    return _text->text();
}

void ReturnPickerField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    paintFocusFace(p, AppCorner::field, hovered() ? k.hover : k.card);
}

// ---- ReturnSourceBanner ----

ReturnSourceBanner::ReturnSourceBanner(std::function<void()> onUnlink, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("returnSourceBanner"));
    auto *row = rowIn(this, QMargins(14, 12, 8, 12), 12);
    auto *icon = new MaterialIconView(MaterialIcon::link, 22, QColor(), this);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // The column starts without a widget of its own; addLayout() below hands it to the row. The
    // labels are made as children of the banner from the start.
    auto *texts = columnIn(nullptr, {}, 2);
    _title = new VText(QString(), {}, this);
    _title->setObjectName(QStringLiteral("returnSourceTitle"));
    // The title is Arabic in both languages: laid out left to right, a number after it that starts
    // with a digit would be torn apart ("0# …  d000000").
    _title->setLayoutDirection(Qt::RightToLeft);
    texts->addWidget(_title);
    _detail = new VText(QString(), {}, this);
    _detail->setObjectName(QStringLiteral("returnSourceDetail"));
    texts->addWidget(_detail);
    row->addLayout(texts, 1);
    _unlink = new VIconButton(VIconData::close, std::move(onUnlink), {.size = 32, .iconSize = 16}, this);
    _unlink->setObjectName(QStringLiteral("returnSourceUnlink"));
    row->addWidget(_unlink, 0, Qt::AlignVCenter);
    ResponsiveContext::watchTheme(this, [this, icon](const ThemeData &theme) {
        icon->setColor(theme.colorScheme.primary);
        _title->setTextStyle(theme.textTheme.titleSmall.withWeight(700).withColor(theme.colorScheme.primary));
        _detail->setTextStyle(theme.textTheme.bodySmall.withColor(theme.colorScheme.onPrimaryContainer));
    });
}

// The title's side is worked out from the banner's direction at each call, so after a change of
// direction the texts must be set again. AlignAbsolute keeps the chosen side from being mirrored,
// since the title itself is laid out right to left.
void ReturnSourceBanner::setTexts(const QString &title, const QString &detail, const QString &unlinkTooltip)
{
    _title->setText(title);
    // On the banner's reading side, whatever the title's own direction.
    _title->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    _detail->setText(detail);
    _unlink->setTooltip(unlinkTooltip);
}

void ReturnSourceBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    p.fillPath(path, ResponsiveContext(this).theme()->colorScheme.primaryContainer);
}

// The body is made without a parent, so the caller must place it in a widget that takes it over,
// as ReturnLineList does with a card. Colours and fonts are read from the context once, at the
// call; nothing here watches the theme, so a caller that wants to follow it has to build the face
// again.
ReturnLineFace returnLineFace(const QString &name, int nameLines, const QString &figures, const QString &total,
                              const TextStyle &totalStyle, const QWidget *context)
{
    const ResponsiveContext ctx(context);
    const TextTheme &texts = ctx.textTheme();
    const KitColors &k = ctx.theme()->kit;
    ReturnLineFace face;
    face.body = new QWidget;
    face.row = rowIn(face.body, {}, 10);
    auto *labels = columnIn(nullptr, {}, 2);
    auto *title = new VText(name, texts.bodyLarge.withWeight(600).withColor(k.text), face.body);
    title->setMaxLines(nameLines);
    title->setElide(true);
    labels->addWidget(title);
    auto *subtitle = new VText(figures, texts.bodySmall.withColor(k.muted), face.body);
    // Figures keep their order in a right-to-left screen.
    subtitle->setLayoutDirection(Qt::LeftToRight);
    // The label's own direction is fixed, so the side it sits on has to come from the screen's
    // direction.
    subtitle->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    labels->addWidget(subtitle);
    face.row->addLayout(labels, 1);
    face.total = new VText(total, totalStyle, face.body);
    face.total->setLayoutDirection(Qt::LeftToRight);
    face.row->addWidget(face.total, 0, Qt::AlignVCenter);
    return face;
}

// ---- ReturnLineList ----

ReturnLineList::ReturnLineList(std::function<void(int)> onRemove, QWidget *parent) : QWidget(parent), _onRemove(std::move(onRemove))
{
    auto *column = columnIn(this, {}, 10);
    // The cards have a column of their own inside the outer one, so that _rebuild() can empty it
    // without touching the total card below.
    _cards = columnIn(nullptr, {}, 8);
    column->addLayout(_cards);

    auto *totalBody = new QWidget(this);
    auto *totalRow = new QHBoxLayout(totalBody);
    totalRow->setContentsMargins(0, 0, 0, 0);
    _totalLabel = new VText(QString(), {}, totalBody);
    totalRow->addWidget(_totalLabel, 1, Qt::AlignVCenter);
    _total = new VText(QString(), {}, totalBody);
    _total->setObjectName(QStringLiteral("returnTotal"));
    // Figures keep their order in a right-to-left form.
    _total->setLayoutDirection(Qt::LeftToRight);
    totalRow->addWidget(_total, 0, Qt::AlignVCenter);
    auto *totalCard = new VCard(totalBody, {.padding = QMargins(16, 14, 16, 14)}, this);
    totalCard->setObjectName(QStringLiteral("returnTotalCard"));
    column->addWidget(totalCard);
    // The two labels of the total card live as long as the list and are restyled in place. The
    // line cards take their colours when they are built, so they follow the theme only through
    // _rebuild().
    ResponsiveContext::watchTheme(this, [this](const ThemeData &theme) {
        _totalLabel->setTextStyle(theme.textTheme.titleMedium.withWeight(600).withColor(theme.kit.text));
        _total->setTextStyle(theme.textTheme.headlineSmall.withWeight(700).withColor(theme.colorScheme.primary));
        _rebuild();
    });
}

QString ReturnLineList::plainDecimal(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 15);
}

QString ReturnLineList::subtitleOf(const ReturnItemInput &line)
{
    return plainDecimal(line.quantity) + QStringLiteral(" x ") + Formatters::amount(line.unitPrice);
}

void ReturnLineList::setLines(const std::vector<ReturnItemInput> &lines)
{
    _lines = lines;
    _rebuild();
}

// The empty text and the tooltip are used only while cards are built, so the cards must be rebuilt
// to show new ones; the total's label outlives them and is set directly.
void ReturnLineList::setTexts(const QString &emptyText, const QString &totalLabel, const QString &removeTooltip)
{
    _emptyText = emptyText;
    _removeTooltip = removeTooltip;
    _totalLabel->setText(totalLabel);
    _rebuild();
}

QString ReturnLineList::totalText() const
{
    return _total->text();
}

// Starts from an empty column every time, so repeated calls do not pile up cards, and the
// positions held by the delete buttons match _lines again.
void ReturnLineList::_rebuild()
{
    dropLayoutItems(_cards, 0, true);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const TextTheme &texts = theme->textTheme;
    const KitColors &k = theme->kit;
    _count = int(_lines.size());
    // The sum is rounded once, while each card rounds its own line, so the figures shown may not
    // add up in the last place: at two places, lines of 1.004 and 1.004 show 1.00 each, and their
    // sum of 2.008 shows 2.01.
    Money total = Money::zero(Money::kMaxScale);
    for (const auto &line : _lines)
        total += line.total();
    // Summed at the finest scale; shown at the base currency's places.
    _total->setText(Formatters::amount(total.rounded(Formatters::amountDecimals())));

    // The total has been set by this point, so an empty list shows a zero amount under its single
    // card.
    if (_lines.empty()) {
        auto *empty = new VText(_emptyText, texts.bodyLarge.withColor(k.muted));
        empty->setObjectName(QStringLiteral("returnLinesEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        auto *card = new VCard(empty, {.padding = QMargins(16, 22, 16, 22)}, this);
        card->setObjectName(QStringLiteral("returnLinesEmptyCard"));
        _cards->addWidget(card);
        return;
    }
    for (int i = 0; i < int(_lines.size()); ++i) {
        const ReturnItemInput &line = _lines[size_t(i)];
        const ReturnLineFace face = returnLineFace(line.productName, 1, subtitleOf(line),
                                                   Formatters::amount(line.total().rounded(Formatters::amountDecimals())),
                                                   texts.bodyLarge.withWeight(700).withColor(k.text), this);
        QWidget *body = face.body;
        QHBoxLayout *row = face.row;
        face.total->setObjectName(QStringLiteral("returnLineTotal"));
        // The position is captured by value and holds until the next _rebuild(), which makes new
        // buttons with new positions. The owner's callback may itself call setLines(), which
        // replaces the card this button sits in.
        auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this, i] {
            if (_onRemove)
                _onRemove(i);
        }), {.tooltip = _removeTooltip, .color = k.danger, .size = 32, .iconSize = 16}, body);
        remove->setObjectName(QStringLiteral("returnLineRemove"));
        row->addWidget(remove, 0, Qt::AlignVCenter);
        auto *card = new VCard(body, {.padding = QMargins(14, 10, 8, 10)}, this);
        card->setObjectName(QStringLiteral("returnLineCard"));
        _cards->addWidget(card);
    }
}

// ---- ReturnDateDialog ----

ReturnDateDialog::ReturnDateDialog(QDate current, QDate first, QDate last, QWidget *context)
    : DayPickerDialog(current, first, last,
                      {.name = QStringLiteral("returnDateDialog"),
                       .calendarName = QStringLiteral("returnDateCalendar"),
                       .okName = QStringLiteral("returnDateConfirm"),
                       .spacing = 10,
                       .languageWeeks = true},
                      context)
{
}

// The context is used here only before the wait begins; the dates are taken by value, so the
// caller's own need not outlive the call.
QCoro::Task<std::optional<QDate>> ReturnDateDialog::show(QWidget *context, QDate current, QDate first, QDate last)
{
    auto *content = new ReturnDateDialog(current, first, last, context);
    VDialog *dialog = VDialog::open(context, content, {.maxWidth = 420});
    auto waiting = dialog->awaitResult<QDate>();
    co_return co_await waiting;
}

QString notOnSourceText(const QWidget *context, ReturnKind kind)
{
    const ResponsiveContext ctx(context);
    return kind == ReturnKind::Purchase ? ctx.text(QStringLiteral("not on this invoice"), QStringLiteral("ليس في هذه الفاتورة"))
                                        : ctx.text(QStringLiteral("not on this sale"), QStringLiteral("ليس في هذا البيع"));
}

// Only a missing figure means that the line is not on the source. A figure of 0 is still a figure
// and goes to giveBackLimitText(). With none, a line named Oil reads "Oil: not on this sale" when
// given that text.
QString returnLimitText(const QWidget *context, const QString &lineName, const std::optional<double> &left, const QString &notOnSource)
{
    return left ? giveBackLimitText(context, lineName, *left) : lineName + QStringLiteral(": ") + notOnSource;
}

} // namespace velmora
