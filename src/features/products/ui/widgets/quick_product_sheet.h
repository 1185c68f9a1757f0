#pragma once

// What the quick add and quick edit sheets share: a titled column in the language of the screen
// that opened them, a wide Save at its foot and a write that keeps the sheet busy while it runs
// and closes it once the product is stored.

#include "shared/widgets/sheet_form.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QVBoxLayout;

namespace velmora {

class ProductRepository;
struct ThemeData;
class VButton;
class VText;
class VTextField;
struct VTextFieldOptions;

class QuickProductSheet : public QWidget {
    Q_OBJECT
public:
    VText *titleText() const { return _title; }
    VButton *saveButton() const { return _save; }
    bool isSaving() const { return _form.saving(); }

protected:
    // The context gives the language and the theme; it is not the sheet's parent.
    QuickProductSheet(const char *name, std::shared_ptr<ProductRepository> repository, const QWidget *context);

    QString _text(const char *english, const char *arabic) const { return _form.text(english, arabic); }
    bool _isArabic() const { return _form.arabic(); }
    QVBoxLayout *_column() const { return _form.column(); }
    const std::shared_ptr<ProductRepository> &_repository() const { return _products; }
    // The theme of the screen that opened the sheet.
    const std::shared_ptr<const ThemeData> &_theme() const { return _look; }
    void _setTitle(const char *english, const char *arabic, const char *name);
    // A text field of that name at the foot of the column.
    VTextField *_addField(const char *name, const VTextFieldOptions &options);
    void _addSaveButton(const char *name, std::function<void()> save);
    // Whether a save may start: none runs, there is a store, and every field given reads well
    // (each is checked, so each shows its own fault).
    bool _mayWrite(std::initializer_list<VTextField *> fields) const;
    // Stores through `write`; on success closes the sheet and says `done`.
    QCoro::Task<void> _write(std::function<QCoro::Task<void>()> write, QString done);

private:
    std::shared_ptr<ProductRepository> _products;
    std::shared_ptr<const ThemeData> _look;
    SheetForm _form;
    VText *_title = nullptr;
    VButton *_save = nullptr;
};

// Completes once the sheet has closed.
QCoro::Task<void> awaitQuickSheet(QWidget *sheet);

} // namespace velmora
