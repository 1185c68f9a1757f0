/*
 * Builds the category form, fills it from a stored category when editing, and saves it. The
 * constructor lays out the fields, watches the category list for the parent choices and, given an
 * id, starts _loadCategory. That read sets _editing, _below and _parentId, and _refreshParents
 * uses all three to fill the parent field again. save() validates the fields, takes the parent
 * from _parentId, and updates or creates depending on whether _editing holds a row.
 */
#include "features/categories/ui/screens/add_edit_category_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/number_text.h"
#include "core/router/ui/screen_registrations.h"
#include "core/utils/while_alive.h"
#include "features/categories/providers/category_form.h"
#include "features/categories/providers/category_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "core/db/tree_row_read.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_validators.h"
#include "shared/widgets/watched_choice.h"

#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace velmora {

namespace {

constexpr MaterialIcon kAccountTree{0xe97a};
constexpr MaterialIcon kSwapVert{0xe8d5};

const RecordFormScreens<AddEditCategoryScreen> categoryFormScreens{"/categories/add", "/categories/edit/:id"};

} // namespace

AddEditCategoryScreen::AddEditCategoryScreen(std::optional<QString> id, QWidget *parent)
    : FormPageFrame({.spacing = 16},
                    {.editing = id.has_value(), .add = {"Add Category", "إضافة تصنيف"}, .edit = {"Edit Category", "تعديل تصنيف"},
                     .fallback = QStringLiteral("/categories"), .barSaveName = "categoryBarSave", .saveName = "categorySave"},
                    parent)
    , _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("categoryForm"));
    QWidget *form = content();
    QVBoxLayout *column = this->column();

    const QString nameLabel = _text("Category Name", "اسم التصنيف");
    _name = new VTextField({.label = nameLabel, .prefixIcon = MaterialIcon::label,
                            .validator = VValidators::required(_text("This field is required", "هذا الحقل مطلوب")),
                            .textInputAction = VTextInputAction::next},
                           form);
    _name->setObjectName(QStringLiteral("categoryName"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = nameLabel + QStringLiteral(" (") + _text("Arabic", "العربية") + QStringLiteral(")"),
                              .prefixIcon = MaterialIcon::translate, .textInputAction = VTextInputAction::next},
                             form);
    _nameAr->setObjectName(QStringLiteral("categoryNameAr"));
    column->addWidget(_nameAr);

    // One call returns both widgets, and std::tie stores them in the two members. The callback
    // carries the user's pick into _parentId, which is what save() reads; the field itself is not
    // asked again.
    std::tie(_parentProgress, _parent) =
        addWatchedChoice(column, form, "categoryParentProgress", "categoryParent",
                         {.label = _text("Parent Category", "التصنيف الأب"), .labelIcon = kAccountTree},
                         whileAlive(this, [this](std::optional<QString> chosen) { _parentId = std::move(chosen); }));

    // Read once and captured by value, so the validator does not need the screen to word its
    // message.
    const bool english = ResponsiveContext(this).l10n()->isEnglish();
    _sortOrder = new VTextField({.label = _text("Sort Order", "ترتيب العرض"), .prefixIcon = kSwapVert,
                                 // Read as typed; what is not a whole number is refused, not saved as 0.
                                 .validator = [english](const QString &t) -> std::optional<QString> {
                                     // An empty field passes here and becomes 0 in
                                     // CategoryForm::values. So "-3" is accepted and saved as -3,
                                     // "" is saved as 0, and "1.5" is refused.
                                     if (t.trimmed().isEmpty() || NumberText::whole(t))
                                         return std::nullopt;
                                     return NumberText::faultMessage(NumberText::Fault::notNumber,
                                                                     NumberText::Kind::signedQuantity, english);
                                 },
                                 .keyboardType = VKeyboardType::number, .textInputAction = VTextInputAction::done,
                                 // A position among the categories, of either sign, that the column's integer holds.
                                 .number = NumberField::signedWhole(2'147'483'647)},
                                form);
    _sortOrder->setObjectName(QStringLiteral("categorySortOrder"));
    _sortOrder->setText(QStringLiteral("0"));
    column->addWidget(_sortOrder);
    column->addSpacing(4);
    addSaveButton();

    // The delivered snapshot is ignored because _refreshParents reads the provider itself; that
    // lets the constructor and the load call it too.
    if (_scope) {
        _scope->watch(this, categoryListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Category>> &) {
            _refreshParents();
        }));
    }
    // Fills the parent field at once, with whatever the list holds now, rather than at its next
    // change.
    _refreshParents();
    // The constructor does not wait for the task: the form appears with empty fields, and they are
    // filled when the read completes.
    if (id)
        _loadCategory(*id);
}

// The literals hold Arabic as UTF-8 bytes, hence fromUtf8 rather than a Latin-1 conversion.
QString AddEditCategoryScreen::_text(const char *english, const char *arabic) const
{
    return ResponsiveContext(this).text(QString::fromUtf8(english), QString::fromUtf8(arabic));
}

// Rebuilds the parent choices around the current _parentId. While adding, or until the edited row
// has been read, there is no editing id and _below is empty, so there is nothing to leave out yet.
void AddEditCategoryScreen::_refreshParents()
{
    const bool rtl = ResponsiveContext(this).isRtl();
    const std::optional<QString> editingId = _editing ? std::optional<QString>(_editing->id) : std::nullopt;
    fillWatchedChoice<Category>(
        _parentProgress, _parent, _scope ? _scope->read(categoryListProvider) : StreamSnapshot<std::vector<Category>>{},
        _text("Root Category (None)", "تصنيف رئيسي (بدون)"),
        [rtl](const Category &choice) { return CategoryForm::displayName(choice, rtl); }, _parentId,
        [&](const std::vector<Category> &rows) { return parentChoicesOf(rows, editingId, _below); });
}

QCoro::Task<void> AddEditCategoryScreen::_loadCategory(QString id)
{
    // The screen may be closed while the read is under way. The QPointer then turns null, and it
    // is tested after the await before any member is touched.
    QPointer<AddEditCategoryScreen> self(this);
    if (!_scope)
        co_return;
    // A failed read is treated as no row: the form stays empty.
    auto reading = readTreeRow<Category>(_scope->read(categoryRepositoryProvider), std::move(id));
    const std::optional<TreeRowRead<Category>> read = co_await reading;
    if (!self || !read)
        co_return;
    const Category &row = read->row;
    // The row, its descendants and its parent must all be set before _refreshParents runs.
    // Otherwise the choices could offer the category itself or one below it, or show the wrong
    // parent as chosen.
    self->_editing = row;
    self->_below = read->below;
    self->_name->setText(row.name);
    self->_nameAr->setText(row.nameAr.value_or(QString()));
    self->_sortOrder->setText(QString::number(row.sortOrder));
    self->_parentId = row.parentId;
    self->_refreshParents();
}

QCoro::Task<void> AddEditCategoryScreen::save()
{
    // A second save during a running one is dropped, so a double tap does not write the category
    // twice.
    if (isSaving() || !_scope)
        co_return;
    if (!VTextField::validateAll(this))
        co_return;
    // Everything the write needs is copied before the await, and the lambdas capture those copies.
    // Typing or picking another parent during the write does not change what is stored.
    const CategoryValues values = CategoryForm::values(_name->text(), _nameAr->text(), _sortOrder->text());
    std::shared_ptr<CategoryRepository> repository = _scope->read(categoryRepositoryProvider);
    const std::optional<Category> editing = _editing;
    const std::optional<QString> parentId = _parentId;
    const QString success = _text("Success", "تم بنجاح");
    auto writing = writeRecord(addOrEdit(
        editing,
        [repository, parentId, values](const Category &row) {
            return repository->update(row.id, values.name, values.nameAr, parentId, values.sortOrder);
        },
        [repository, parentId, values] { return repository->create(values.name, values.nameAr, parentId, values.sortOrder); }));
    // Only a true result leaves the form; otherwise it stays open with what was typed.
    if (co_await writing)
        leaveForm(this, QStringLiteral("/categories"), success);
}

} // namespace velmora
