#pragma once

// The parts of the new stock take form that choose what is counted: the scope cards, the category
// and the product choice, and the outlined box the form's fields sit in.

#include "core/db/stream_notifier.h"
#include "core/db/tables/products_table.h"
#include "features/categories/data/category_repository.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QProgressBar;

namespace velmora {

template <typename T> class AdaptiveItemGrid;
class VDropdownField;
class VSearchBar;
class VText;

// A rounded, outlined box in the card's colours; tapping it runs its action.
class StockTakeFormBox : public VTapArea {
public:
    explicit StockTakeFormBox(std::function<void()> onTap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One of the three scopes as a card of a radio group.
class StockTakeScopeOption : public VTapArea {
    Q_OBJECT
public:
    StockTakeScopeOption(QString scope, MaterialIcon icon, QString title, QString subtitle, std::function<void()> onTap,
                         QWidget *parent = nullptr);

    const QString &scope() const { return _scope; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QString title() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _scope;
    bool _selected = false;
    QWidget *_tile = nullptr;
    QWidget *_icon = nullptr;
    VText *_title = nullptr;
    QWidget *_radio = nullptr;
};

// The category a stock take by category counts: a thin bar while the categories load, their error,
// or a drop-down of them. The choice is the screen's; `onChosen` hands it over.
class StockTakeCategoryChoice : public QWidget {
    Q_OBJECT
public:
    StockTakeCategoryChoice(std::function<std::optional<QString>(const std::optional<QVariant> &)> validator,
                            std::function<void(const QString &)> onChosen, QWidget *parent = nullptr);

    VDropdownField *field() const { return _field; }
    // The error's text while it shows, else empty.
    QString statusText() const;
    void setCategories(const StreamSnapshot<std::vector<Category>> &categories, const std::optional<QString> &chosen);
    void setChosen(const std::optional<QString> &chosen);

private:
    QProgressBar *_loading;
    VText *_error;
    VDropdownField *_field;
};

// The products a stock take by product is made of: a search that narrows the list, and a tick per
// product. The selection is the screen's; this edits it and tells the screen.
class StockTakeProductMultiSelect : public QWidget {
    Q_OBJECT
public:
    StockTakeProductMultiSelect(QStringList *selection, std::function<void()> onChanged, QWidget *parent = nullptr);

    // None while loading; the error's text on failure.
    void setProducts(std::optional<std::vector<Product>> products, std::optional<QString> error);
    const QString &query() const { return _query; }
    void setQuery(const QString &text);
    VSearchBar *searchBar() const { return _search; }
    // The names listed now, in order.
    QStringList listedNames() const;
    // The rows in view: only they have widgets.
    QList<QCheckBox *> rows() const;
    bool showsNothingFound() const;
    bool showsLoading() const;
    QString errorText() const;
    QString selectedCountText() const;
    // Ticks or unticks the product listed under that name.
    void toggle(const QString &productName);
    void refresh();

private:
    void _rebuild();
    QWidget *_buildRow(const Product &product, QWidget *parent);
    void _setChosen(const QString &id, bool chosen);

    QStringList *_selection;
    std::function<void()> _onChanged;
    std::optional<std::vector<Product>> _products;
    std::vector<QString> _lowerNames; // of _products, for the search
    std::shared_ptr<const std::vector<Product>> _listed = std::make_shared<const std::vector<Product>>();
    std::optional<QString> _error;
    QString _query;
    VSearchBar *_search = nullptr;
    VText *_count = nullptr;
    QProgressBar *_loading = nullptr;
    VText *_errorText = nullptr;
    QWidget *_box = nullptr;
    AdaptiveItemGrid<Product> *_list = nullptr;
    VText *_nothing = nullptr;
};

} // namespace velmora
