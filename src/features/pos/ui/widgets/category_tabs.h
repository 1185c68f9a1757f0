#pragma once

#include "core/db/tables/categories_table.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace velmora {

class ProviderScope;
class VChip;

// Two rows of chips: the top-level categories, and the chosen one's subcategories.
class CategoryTabs : public QWidget {
    Q_OBJECT
public:
    explicit CategoryTabs(QWidget *parent = nullptr);
    // The chips of a row as shown, "All" first; row 1 is empty while it is hidden.
    QList<VChip *> chips(int row) const;
    bool isLoading() const;
    static QString _catName(const Category &category, bool rtl);

private:
    void _rebuild();
    ProviderScope *_scope;
    QWidget *_top;
    QWidget *_sub;
    QHBoxLayout *_topRow;
    QHBoxLayout *_subRow;
    QWidget *_spinner;
};

} // namespace velmora
