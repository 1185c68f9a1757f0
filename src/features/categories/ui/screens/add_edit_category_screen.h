#pragma once

// The category form: adds a category, or changes the one its route names once it has been read.

#include "core/db/tables/categories_table.h"
#include "shared/widgets/form_page_frame.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

class QProgressBar;

namespace velmora {

class ProviderScope;
class VDropdownField;
class VTextField;

class AddEditCategoryScreen : public FormPageFrame {
    Q_OBJECT
public:
    // With an id the title says Edit and the category of that id is read once; when none has it
    // the form stays empty and saves a new category.
    explicit AddEditCategoryScreen(std::optional<QString> id = std::nullopt, QWidget *parent = nullptr);

    // The category read for the edit; none while adding.
    const std::optional<Category> &editing() const { return _editing; }
    const std::optional<QString> &parentId() const { return _parentId; }
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VDropdownField *parentField() const { return _parent; }
    QProgressBar *parentProgress() const { return _parentProgress; }
    VTextField *sortOrderField() const { return _sortOrder; }

    QCoro::Task<void> save() override;

private:
    QCoro::Task<void> _loadCategory(QString id);
    void _refreshParents();
    QString _text(const char *english, const char *arabic) const;

    ProviderScope *_scope;
    std::optional<Category> _editing;
    // The edited category's descendants: not offered as its parent.
    QSet<QString> _below;
    std::optional<QString> _parentId;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    QProgressBar *_parentProgress = nullptr;
    VDropdownField *_parent = nullptr;
    VTextField *_sortOrder = nullptr;
};

} // namespace velmora
