#pragma once

// The sheet that asks for a preset's name, icon and colour, to save a new preset or edit one.

#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace velmora {

class VButton;
class VText;
class VTextField;

struct SaveFilterResult {
    QString name; // trimmed, never empty
    std::optional<SavedFilterIcon> icon;
    std::optional<QColor> color;
};

class SaveFilterSheet : public QWidget {
    Q_OBJECT
public:
    SaveFilterSheet(std::optional<SavedFilter> existing, std::optional<QString> suggestedName, bool rtl,
                    QWidget *parent = nullptr);

    // The line the name is typed in (inside the kit's text field).
    QLineEdit *nameField() const { return _nameCtrl; }
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }
    VText *heading() const { return _heading; }
    std::optional<SavedFilterIcon> chosenIcon() const { return _icon; }
    std::optional<QColor> chosenColor() const { return _color; }
    // Index 0 is the no-icon (no-colour) swatch, then the choices in order.
    void chooseIcon(int swatch);
    void chooseColor(int swatch);
    QList<QWidget *> iconSwatches() const { return _iconSwatches; }
    QList<QWidget *> colorSwatches() const { return _colorSwatches; }
    // Ends the sheet with the result; does nothing while the trimmed name is empty.
    void submit();

Q_SIGNALS:
    void submitted(const velmora::SaveFilterResult &result);
    void cancelled();

private:
    void _refresh();
    VTextField *_name;
    QLineEdit *_nameCtrl;
    VButton *_save;
    VButton *_cancel;
    VText *_heading;
    std::optional<SavedFilterIcon> _icon;
    std::optional<QColor> _color;
    QList<QWidget *> _iconSwatches;
    QList<QWidget *> _colorSwatches;
    bool _editing;
};

// Opens the sheet over the window of `context`; none when it is cancelled or dismissed.
QCoro::Task<std::optional<SaveFilterResult>> showSaveFilterSheet(QWidget *context,
                                                                 std::optional<SavedFilter> existing = std::nullopt,
                                                                 std::optional<QString> suggestedName = std::nullopt);

} // namespace velmora
