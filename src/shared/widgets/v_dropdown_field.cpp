/*
 * Wraps a QComboBox with a caption row above and an error line below. The combo holds only the
 * labels; the values stay in _items at the same indexes, so both must be filled together. A user's
 * pick and choose() both arrive through the activated signal, which clears a shown error and calls
 * onChanged, whereas setItems() and setValue() move the selection silently. validate() stores the
 * validator's message, and _showError() brings the error line and the combo's look in step with
 * it.
 */
#include "shared/widgets/v_dropdown_field.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace velmora {

VDropdownField::VDropdownField(const VDropdownFieldOptions &options, QWidget *parent)
    : QWidget(parent), _options(options)
{
    const KitColors kit = kit::colors(this);
    auto *column = columnIn(this, {}, 6);

    _labelRow = new QWidget(this);
    auto *labelLine = rowIn(_labelRow, {}, 6);
    if (_options.labelIcon)
        labelLine->addWidget(new MaterialIconView(*_options.labelIcon, 14, kit.muted, _labelRow));
    // The caption in the style of the text fields' captions.
    _label = new VText(QString(), kit::textStyle(11, 600, 1.5, kit.muted, 0.55), _labelRow);
    labelLine->addWidget(_label, 1);
    column->addWidget(_labelRow);

    _combo = new QComboBox(this);
    _combo->setMinimumHeight(44);
    kit::dressComboBox(_combo);
    // activated comes from a user's pick, even of the item already shown, and not from
    // setCurrentIndex(). The error is cleared first, so onChanged already finds errorText() empty.
    connect(_combo, &QComboBox::activated, this, [this](int index) {
        if (_error) {
            _error.reset();
            _showError();
        }
        if (_options.onChanged && index >= 0 && index < _items.size())
            _options.onChanged(_items.at(index).value);
    });
    column->addWidget(_combo);

    _message = new VText(QString(), ResponsiveContext(this).theme()->inputDecorationTheme.errorStyle, this);
    _message->setVisible(false);
    column->addWidget(_message);
    setLabel(_options.label);
}

void VDropdownField::setLabel(const QString &label)
{
    _options.label = label;
    _label->setText(label);
    _labelRow->setVisible(!label.isEmpty());
}

void VDropdownField::setItems(const QList<VDropdownItem> &items)
{
    // Read before _items changes, since value() looks the combo's index up in it.
    const std::optional<QVariant> kept = value();
    _items = items;
    const QSignalBlocker quiet(_combo);
    _combo->clear();
    for (const VDropdownItem &item : _items)
        _combo->addItem(item.label);
    // A chosen "none" item is kept as an invalid QVariant, which differs from nothing chosen. The
    // first addItem() on an empty combo selects row 0 by itself, hence the reset to -1.
    if (kept)
        setValue(*kept);
    else
        _combo->setCurrentIndex(-1);
}

QStringList VDropdownField::labels() const
{
    QStringList out;
    for (const VDropdownItem &item : _items)
        out << item.label;
    return out;
}

void VDropdownField::setValue(const QVariant &value)
{
    int found = -1;
    for (int i = 0; i < _items.size() && found < 0; ++i) {
        const QVariant &v = _items.at(i).value;
        // An invalid value matches only an invalid one. The first match ends the loop; without
        // one, -1 clears the selection.
        if (v.isValid() == value.isValid() && (!v.isValid() || v == value))
            found = i;
    }
    const QSignalBlocker quiet(_combo);
    _combo->setCurrentIndex(found);
}

std::optional<QVariant> VDropdownField::value() const
{
    const int index = _combo->currentIndex();
    if (index < 0 || index >= _items.size())
        return std::nullopt;
    return _items.at(index).value;
}

int VDropdownField::currentIndex() const
{
    return _combo->currentIndex();
}

void VDropdownField::choose(int index)
{
    _combo->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated, so it is emitted here to run the same handler as
    // a user's pick.
    Q_EMIT _combo->activated(index);
}

bool VDropdownField::validate()
{
    _error = _options.validator ? _options.validator(value()) : std::nullopt;
    _showError();
    return !_error.has_value();
}

void VDropdownField::_showError()
{
    _message->setText(_error.value_or(QString()));
    _message->setVisible(_error.has_value());
    _combo->setProperty("error", _error.has_value());
    // The style sheet reads the property only when the widget is polished again.
    _combo->style()->unpolish(_combo);
    _combo->style()->polish(_combo);
}

} // namespace velmora
