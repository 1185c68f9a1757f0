#pragma once

// The service item form: adds a service item, or edits and deletes the one its route names.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace velmora {

class PageAppBar;
class ProviderScope;
class VButton;
class VIconButton;
class VTextField;

class AddEditServiceItemScreen : public QWidget {
    Q_OBJECT
public:
    // With an id it edits that service item once it has been read.
    explicit AddEditServiceItemScreen(std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);

    bool isEditing() const { return _id.has_value(); }
    // Editing, until the item has been read: only the title and a progress ring show.
    bool isLoaded() const { return _loaded; }
    bool isSaving() const { return _saving; }
    PageAppBar *appBar() const { return _bar; }
    // Null while adding.
    VIconButton *deleteButton() const { return _deleteButton; }
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *codeField() const { return _code; }
    VTextField *priceField() const { return _price; }
    VTextField *taxField() const { return _tax; }
    VTextField *discountField() const { return _discount; }
    VTextField *descriptionField() const { return _description; }
    VButton *saveButton() const { return _saveButton; }

    QCoro::Task<void> save();
    // Asks first.
    QCoro::Task<void> remove();

private:
    QCoro::Task<void> _loadExisting();
    void _setSaving(bool saving);
    QString _text(const char *english, const char *arabic) const;
    QString _errorPrefix() const;

    ProviderScope *_scope;
    std::optional<QString> _id;
    bool _loaded = false;
    bool _saving = false;
    PageAppBar *_bar = nullptr;
    VIconButton *_deleteButton = nullptr;
    QStackedWidget *_pages = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_code = nullptr;
    VTextField *_price = nullptr;
    VTextField *_tax = nullptr;
    VTextField *_discount = nullptr;
    VTextField *_description = nullptr;
    VButton *_saveButton = nullptr;
};

} // namespace velmora
