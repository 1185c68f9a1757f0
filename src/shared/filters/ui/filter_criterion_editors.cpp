/*
 * Turns filter values into summary text and edits them through chips, number fields and a text
 * field with a match mode. A user's change goes out through the callback given at construction,
 * and the editors take on a new value when the owner calls setValue; the range body holds no value
 * and only signals that its fields changed. The text editors send a whole TextFilter each time,
 * made from the last value they were given with one part replaced. Wording follows the layout
 * direction, so editors that choose words themselves renew them in changeEvent.
 */
#include "shared/filters/ui/filter_criterion_editors.h"
#include "core/theme/app_metrics.h"

#include "shared/filters/ui/filter_sheet_frame.h"

#include "core/theme/app_fonts.h"
#include "core/utils/number_text.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Keeps only digits (Western, Arabic-Indic, Persian) and the separators, wherever the text came
// from (typed or pasted); the sheets read it as NumberText reads typed numbers.
void keepNumberCharacters(QLineEdit *field)
{
    // Runs on every textChanged, including the one raised by its own setText below.
    QString text = field->text();
    int cursor = field->cursorPosition();
    QString kept;
    kept.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Each character is judged alone, so the number as a whole is not checked: "1.2.3" passes
        // unchanged.
        if (!NumberText::keepDecimal(QStringView(&c, 1)).isEmpty())
            kept += c;
        else if (i < cursor)
            --cursor;
    }
    // Writing only on a difference ends the recursion: "12a" becomes "12", the nested call finds
    // nothing to drop and returns. setText moves the cursor to the end, so it is placed again
    // afterwards.
    if (kept != text) {
        field->setText(kept);
        field->setCursorPosition(std::max(0, cursor));
    }
}

} // namespace

QString textMatchModeLabel(TextMatchMode mode, bool rtl)
{
    // Without a default case a compiler that checks switches can point here when a mode is added;
    // a value outside the enum gives an empty text.
    switch (mode) {
    case TextMatchMode::contains:
        return rtl ? QStringLiteral("يحتوي") : QStringLiteral("Contains");
    case TextMatchMode::startsWith:
        return rtl ? QStringLiteral("يبدأ بـ") : QStringLiteral("Starts with");
    case TextMatchMode::endsWith:
        return rtl ? QStringLiteral("ينتهي بـ") : QStringLiteral("Ends with");
    case TextMatchMode::equals:
        return rtl ? QStringLiteral("يساوي") : QStringLiteral("Equals");
    case TextMatchMode::notContains:
        return rtl ? QStringLiteral("لا يحتوي") : QStringLiteral("Not contains");
    }
    return {};
}

QString amountSortSummary(AmountSort sort, bool rtl, const char *naturalEn, const char *naturalAr)
{
    switch (sort) {
    case AmountSort::none:
        // Only the unsorted case uses the caller's words, which must be UTF-8.
        return QString::fromUtf8(rtl ? naturalAr : naturalEn);
    case AmountSort::desc:
        return rtl ? QStringLiteral("الأعلى") : QStringLiteral("Highest");
    case AmountSort::asc:
        return rtl ? QStringLiteral("الأدنى") : QStringLiteral("Lowest");
    }
    return {};
}

QString textConditionLabel(const TextFilter &filter, bool rtl)
{
    // Trimmed for the summary only; the filter keeps its query as typed. "  ab " in contains mode
    // reads Contains 'ab', and a query of blanks gives no label.
    const QString query = filter.query.trimmed();
    if (query.isEmpty())
        return {};
    return textMatchModeLabel(filter.mode, rtl) + QStringLiteral(" '") + query + QLatin1Char('\'');
}

QStringList pickedAndNamedParts(const QStringList &ids, const TextFilter &name, bool rtl)
{
    // Two ids and the name condition "ab" in starts-with mode give "2 picked" and "Starts with
    // 'ab'". With neither, the list is empty and the caller chooses what to show.
    QStringList parts;
    if (!ids.isEmpty())
        parts << QString::number(ids.size()) + (rtl ? QStringLiteral(" مختار") : QStringLiteral(" picked"));
    if (name.isActive())
        parts << textConditionLabel(name, rtl);
    return parts;
}

// ---- ternary toggle ----

FilterTernaryToggle::FilterTernaryToggle(TernaryFlag value, std::function<void(TernaryFlag)> onChange,
                                         QString yesLabel, QString noLabel, QWidget *parent)
    : QWidget(parent), _value(value), _onChange(std::move(onChange))
{
    auto *flow = new FlowLayout(this, 8);
    // The order here is a contract: setValue and chip() use the flag's number as the index into
    // _chips, so any, yes and no have to be 0, 1 and 2.
    const TernaryFlag flags[3] = {TernaryFlag::any, TernaryFlag::yes, TernaryFlag::no};
    const QString labels[3] = {sheetText(this, "Any", "الكل"), yesLabel, noLabel};
    for (int i = 0; i < 3; ++i) {
        const TernaryFlag flag = flags[i];
        // A tap only reports its flag. _value and the selected chip stay as they are until the
        // owner answers with setValue.
        _chips[i] = new VChip(labels[i], {.selected = flags[i] == value, .onTap = [this, flag] {
                                              if (_onChange)
                                                  _onChange(flag);
                                          }},
                              this);
        flow->addWidget(_chips[i]);
    }
}

void FilterTernaryToggle::setValue(TernaryFlag value)
{
    _value = value;
    for (int i = 0; i < 3; ++i)
        _chips[i]->setSelected(static_cast<int>(value) == i);
}

VChip *FilterTernaryToggle::chip(TernaryFlag flag) const
{
    return _chips[static_cast<int>(flag)];
}

void FilterTernaryToggle::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The yes and no labels came ready-made from the caller, so only the first chip can be
    // reworded here.
    if (event->type() == QEvent::LayoutDirectionChange)
        _chips[0]->setLabel(sheetText(this, "Any", "الكل"));
}

// ---- range body ----

FilterRangeBody::FilterRangeBody(QLineEdit *from, QLineEdit *to, std::function<void()> onChange, QWidget *parent)
    : QWidget(parent), _from(from), _to(to), _onChange(std::move(onChange))
{
    auto *row = rowIn(this, {}, 12);
    _fromLabel = new QLabel(this);
    _toLabel = new QLabel(this);
    // Both columns get stretch 1, so From and To share the width evenly.
    for (auto [label, field] : {std::pair{_fromLabel, _from}, std::pair{_toLabel, _to}}) {
        auto *column = columnIn(nullptr, {}, 4);
        label->setFont(AppFonts::font(AppFonts::family, 12, 500));
        column->addWidget(label);
        // The body becomes the parent of the caller's fields and deletes them with itself. An
        // owner that needs a field beyond the body's life has to take it out first.
        field->setParent(this);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field);
        row->addLayout(column, 1);
        _bind(field);
    }
    _fromLabel->setText(sheetText(this, "From", "من"));
    _toLabel->setText(sheetText(this, "To", "إلى"));
}

void FilterRangeBody::_bind(QLineEdit *field)
{
    // textChanged also fires for setText, so text put in by code is filtered as well.
    connect(field, &QLineEdit::textChanged, this, [field] {
        keepNumberCharacters(field);
    });
    // textEdited fires only for the user's edits. An owner that fills or empties the fields with
    // setText, or the filtering above, therefore does not set off _onChange.
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (_onChange)
            _onChange();
    });
}

void FilterRangeBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        _fromLabel->setText(sheetText(this, "From", "من"));
        _toLabel->setText(sheetText(this, "To", "إلى"));
    }
}

// ---- text condition ----

FilterTextModeButton::FilterTextModeButton(TextMatchMode mode, std::function<void(TextMatchMode)> onSelect,
                                           QWidget *parent)
    : QToolButton(parent), _mode(mode), _onSelect(std::move(onSelect))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // The menu must exist before _refresh, which fills it. The button is its parent, so the two go
    // together.
    setMenu(new QMenu(this));
    _refresh();
}

QList<TextMatchMode> FilterTextModeButton::offeredModes()
{
    return {TextMatchMode::contains, TextMatchMode::startsWith, TextMatchMode::endsWith, TextMatchMode::equals};
}

void FilterTextModeButton::setMode(TextMatchMode mode)
{
    // Skipping an equal mode avoids rebuilding the menu each time the owner passes back a value in
    // which only the query changed.
    if (mode == _mode)
        return;
    _mode = mode;
    _refresh();
}

void FilterTextModeButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void FilterTextModeButton::_refresh()
{
    // Everything that depends on mode, language or theme colour is made again in one place, so
    // setMode and a change of direction need no separate paths.
    const bool rtl = sheetIsRtl(this);
    setText(textMatchModeLabel(_mode, rtl));
    setToolTip(rtl ? QStringLiteral("نمط المطابقة") : QStringLiteral("Match mode"));
    setIcon(MaterialIcon::arrowDropDown.toIcon(kit::colors(this).text, 18));
    QMenu *m = menu();
    // The actions were made by the menu and belong to it, so clearing deletes them and their
    // connections.
    m->clear();
    m->setLayoutDirection(layoutDirection());
    for (auto mode : offeredModes()) {
        QAction *a = m->addAction(textMatchModeLabel(mode, rtl));
        a->setCheckable(true);
        // In equals mode the fourth entry is ticked; in a mode that is not offered no entry is,
        // though the button still shows its label.
        a->setChecked(mode == _mode);
        a->setData(static_cast<int>(mode));
        connect(a, &QAction::triggered, this, [this, mode] {
            if (_onSelect)
                _onSelect(mode);
        });
    }
}

FilterTextConditionInput::FilterTextConditionInput(QLineEdit *field, TextFilter value,
                                                   std::function<void(TextFilter)> onChange, QString hint,
                                                   QWidget *parent)
    : QWidget(parent), _field(field), _value(std::move(value)), _onChange(std::move(onChange))
{
    auto *row = rowIn(this, {}, 6);
    // Takes over the caller's field as a child. The query is not written into it here: whoever
    // makes the field fills it first, as FilterTextCondition does.
    _field->setParent(this);
    _field->setPlaceholderText(hint);
    _field->setClearButtonEnabled(false);
    _field->addAction(MaterialIcon::search.toIcon(kit::colors(this).muted, 18),
                      QLineEdit::LeadingPosition);
    row->addWidget(_field, 1);
    _mode = new FilterTextModeButton(_value.mode, [this](TextMatchMode mode) {
        // Replaces the mode and keeps the query of _value, while the edit handler below does the
        // reverse. The owner must therefore pass each reported value back: if "ab" is typed and
        // setValue does not follow, choosing another mode reports the old query with it.
        if (_onChange)
            _onChange(_value.copyWith(mode));
    }, this);
    row->addWidget(_mode);
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (_onChange)
            _onChange(_value.copyWith(std::nullopt, text));
    });
}

void FilterTextConditionInput::setValue(const TextFilter &value)
{
    // Leaves the field's text alone; bringing it in line with the query is up to the owner of the
    // field.
    _value = value;
    _mode->setMode(value.mode);
}

FilterTextCondition::FilterTextCondition(TextFilter value, std::function<void(TextFilter)> onChange, QString hint,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Made without a parent and already holding the query; the input adopts it on the next line.
    auto *field = new QLineEdit(value.query);
    _input = new FilterTextConditionInput(field, value, std::move(onChange), std::move(hint), this);
    row->addWidget(_input);
}

void FilterTextCondition::setValue(const TextFilter &value)
{
    _input->setValue(value);
    // While the user types, the value passed back holds the text already in the field, so it is
    // not rewritten and the cursor stays put. After a reset the two differ and the text is
    // replaced, which raises no textEdited and so reports nothing back.
    if (field()->text() != value.query)
        field()->setText(value.query);
}

} // namespace velmora
