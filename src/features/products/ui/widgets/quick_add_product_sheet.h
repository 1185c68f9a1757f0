#pragma once

// The quick add sheet: a product made from a name, an optional Arabic name, a selling price and an
// optional code, every other field at the store's defaults.

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace velmora {

class ProductRepository;
class VButton;
class VText;
class VTextField;

class QuickAddProductSheet : public QWidget {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    QuickAddProductSheet(std::shared_ptr<ProductRepository> repository, const QWidget *context);

    // Opens the sheet over the context's window.
    static QuickAddProductSheet *open(QWidget *context);

    VText *titleText() const { return _title; }
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VTextField *priceField() const { return _price; }
    VTextField *codeField() const { return _code; }
    VButton *saveButton() const { return _save; }
    bool isSaving() const { return _saving; }

    // Checks the name and the price, stores the product and closes the sheet; a failure keeps the
    // sheet open with what was typed.
    QCoro::Task<void> save();

private:
    QString _text(const char *english, const char *arabic) const;
    void _setSaving(bool saving);

    std::shared_ptr<ProductRepository> _repository;
    bool _arabic;
    bool _saving = false;
    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VTextField *_price = nullptr;
    VTextField *_code = nullptr;
    VButton *_save = nullptr;
};

// Opens the sheet and completes once it has closed.
QCoro::Task<void> showQuickAddProduct(QWidget *context);

} // namespace velmora
