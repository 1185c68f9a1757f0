/*
 * Shows the criteria set in a statement filter as a sideways strip of removable chips that ends in
 * a clear-all chip. _rebuild() drops the old chips and makes new ones from _filter, giving each
 * chip the complete filter that its tap should lead to. A tap passes that filter to _onChange and
 * leaves _filter alone, so the strip changes once the owner answers with setFilter(). Several
 * labels and icons come from _StatementFilterSheet, which keeps the wording in step with the sheet
 * where the filter is edited.
 */
#include "features/contacts/ui/widgets/contact_statement_active_chips.h"

#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/contacts/ui/widgets/contact_statement_filter_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace velmora {

namespace {

constexpr MaterialIcon kChipLayersClear{0xe53c};  // layers_clear

TextStyle chipLabelStyle(const QWidget *w, const QColor &color)
{
    return ResponsiveContext(w).theme()->textTheme.labelMedium.withWeight(700).withColor(color);
}

// A chip's face: a capsule faintly filled with its ink and edged a little darker.
void paintTintedCapsule(QWidget *chip, const QColor &ink)
{
    QPainter p(chip);
    p.setRenderHint(QPainter::Antialiasing);
    kit::edgeCapsule(p, kit::hairlineBox(QRectF(chip->rect())), kit::withOpacity(ink, 0.10), kit::withOpacity(ink, 0.35));
}

} // namespace

_StatementCriterionChip::_StatementCriterionChip(QString key, MaterialIcon icon, QString label, std::function<void()> onRemove,
                                                 QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _label(std::move(label))
{
    setObjectName(QStringLiteral("statementChip:") + _key);
    const auto theme = ResponsiveContext(this).theme();
    const QColor ink = theme->colorScheme.primary;
    auto *row = rowIn(this, QMargins(10, 4, 4, 4), 6);
    row->addWidget(new MaterialIconView(icon, 13, ink, this));
    auto *text = elidedLine(new VText(_label, chipLabelStyle(this, ink), this));
    text->setMaximumWidth(maxLabelWidth);
    row->addWidget(text);
    _remove = new QToolButton(this);
    _remove->setObjectName(QStringLiteral("statementChipRemove"));
    _remove->setAutoRaise(true);
    _remove->setFixedSize(22, 22);
    _remove->setIcon(MaterialIcon::close.toIcon(ink, 14));
    _remove->setCursor(Qt::PointingHandCursor);
    // The button runs onRemove and nothing more: the chip itself stays until the strip is rebuilt.
    // With an empty onRemove a tap does nothing.
    connect(_remove, &QToolButton::clicked, this, [onRemove] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(_remove);
}

void _StatementCriterionChip::paintEvent(QPaintEvent *)
{
    paintTintedCapsule(this, ResponsiveContext(this).theme()->colorScheme.primary);
}

_StatementClearAllChip::_StatementClearAllChip(QString label, std::function<void()> onTap, QWidget *parent)
    : VTapArea(std::move(onTap), parent), _label(std::move(label))
{
    setObjectName(QStringLiteral("statementChipClearAll"));
    const QColor ink = ResponsiveContext(this).theme()->colorScheme.error;
    auto *row = rowIn(this, QMargins(10, 4, 12, 4), 6);
    row->addWidget(new MaterialIconView(kChipLayersClear, 13, ink, this));
    auto *text = new VText(_label, chipLabelStyle(this, ink), this);
    text->setMaxLines(1);
    row->addWidget(text);
    // As tall as a criterion chip, whose 22 px remove button and 4 px margins above and below add
    // up to 30; this chip has no button to give it that height.
    setMinimumHeight(30);
}

void _StatementClearAllChip::paintEvent(QPaintEvent *)
{
    paintTintedCapsule(this, ResponsiveContext(this).theme()->colorScheme.error);
}

ContactStatementActiveChips::ContactStatementActiveChips(ContactStatementFilterState filter,
                                                         std::function<void(ContactStatementFilterState)> onChange, QWidget *parent)
    : QWidget(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("statementActiveChips"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A strip that scrolls sideways only.
    auto *scroll = pageScroll(this);
    scroll->setObjectName(QStringLiteral("statementChipsScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made without a parent because setWidget() below takes ownership. Its layout is installed
    // before that call, as QScrollArea requires.
    _strip = new QWidget;
    _row = rowIn(_strip, {}, 8);
    scroll->setWidget(_strip);
    outer->addWidget(scroll);
    // Comes last, since it fills _row and puts the chips on _strip.
    _rebuild();
}

void ContactStatementActiveChips::setFilter(ContactStatementFilterState filter)
{
    // An equal filter keeps the present chips. _clearAll is set after each rebuild with a
    // non-empty filter and null after one with an empty filter, so the second test tells whether
    // the strip already shows _filter.
    if (filter == _filter && (_clearAll || _filter.isEmpty()))
        return;
    _filter = std::move(filter);
    _rebuild();
}

QStringList ContactStatementActiveChips::labels() const
{
    QStringList out;
    for (auto *c : _chips)
        out << c->label();
    return out;
}

QString ContactStatementActiveChips::amountLabel(const AmountRange &range)
{
    return _StatementFilterSheet::amountBounds(range, QStringLiteral(" – "));
}

QString ContactStatementActiveChips::kindLabel(VoucherTxnKind kind, bool arabic)
{
    // In Arabic the chip uses a shorter word for journal than the sheet's own label; the English
    // text is the same in both.
    if (kind == VoucherTxnKind::journal)
        return arabic ? QStringLiteral("قيود") : QStringLiteral("Journal");
    return _StatementFilterSheet::kindLabel(kind, arabic);
}

void ContactStatementActiveChips::_rebuild()
{
    // Empties the row from index 0, which takes the trailing stretch along with the chips. The
    // pointers kept in _chips and _clearAll refer to those old chips, so both are reset before
    // anything can read them.
    dropLayoutItems(_row, 0, true);
    _chips.clear();
    _clearAll = nullptr;
    if (_filter.isEmpty()) {
        setFixedHeight(0);
        hide();
        return;
    }
    // setFixedHeight() pins minimum and maximum alike, so the zero height left by an empty filter
    // is undone on both before the strip is shown and measured again.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    show();
    // The layout direction picks the language, and it is read afresh at each rebuild.
    const bool arabic = layoutDirection() == Qt::RightToLeft;
    auto change = whileAlive(this, [this](ContactStatementFilterState next) {
        if (_onChange)
            _onChange(std::move(next));
    });
    const ContactStatementFilterState f = _filter;
    // `next` is worked out now and stored in the chip. With a date range and a kind set, the date
    // chip holds a filter with just the kind, and the kind chip one with just the dates.
    auto add = [&](const QString &key, MaterialIcon icon, const QString &label, ContactStatementFilterState next) {
        auto *chip = new _StatementCriterionChip(key, icon, label, [change, next] { change(next); }, _strip);
        _chips << chip;
        _row->addWidget(chip);
    };
    const DateRange &d = f.dateRange;
    if (d.from || d.to) {
        // Two ends give "03/01 → 03/31"; a range with a single end has no such text and reads
        // "Custom".
        const QString label = d.from && d.to ? _StatementFilterSheet::monthDay(*d.from) + QStringLiteral(" → ") + _StatementFilterSheet::monthDay(*d.to)
                                             : (arabic ? QStringLiteral("مخصّص") : QStringLiteral("Custom"));
        // copyWith() takes date, amount, kind, payment and sort in that order, and std::nullopt
        // keeps a criterion as it is. Removing one therefore means passing its neutral value, here
        // an empty DateRange, and not std::nullopt.
        add(QStringLiteral("date"), MaterialIcon::calendarToday, label, f.copyWith(DateRange{}));
    }
    if (f.amountRange.isActive())
        add(QStringLiteral("amount"), MaterialIcon::money, amountLabel(f.amountRange), f.copyWith(std::nullopt, AmountRange{}));
    if (f.txnKind != VoucherTxnKind::any)
        add(QStringLiteral("kind"), _StatementFilterSheet::kindIcon, kindLabel(f.txnKind, arabic),
            f.copyWith(std::nullopt, std::nullopt, VoucherTxnKind::any));
    if (f.paymentStatus != PaymentStatus::any)
        add(QStringLiteral("payment"), _StatementFilterSheet::paymentIcon, _StatementFilterSheet::paymentLabel(f.paymentStatus, arabic),
            f.copyWith(std::nullopt, std::nullopt, std::nullopt, PaymentStatus::any));
    if (f.sort != AmountSort::none)
        add(QStringLiteral("sort"), _StatementFilterSheet::sortIcon, _StatementFilterSheet::sortLabel(f.sort, arabic),
            f.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, AmountSort::none));
    _clearAll = new _StatementClearAllChip(arabic ? QStringLiteral("مسح الكل") : QStringLiteral("Clear all"),
                                           [change] { change(ContactStatementFilterState{}); }, _strip);
    _row->addWidget(_clearAll);
    // Takes up the spare width, so a few chips stay together at the leading edge.
    _row->addStretch(1);
    // Fixes the height from the finished row, so it has to follow the last addWidget(): a strip 30
    // high gives 34.
    setFixedHeight(_strip->sizeHint().height() + 4);
}

} // namespace velmora
