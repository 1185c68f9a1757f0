#pragma once

// The rows a picker sheet lists, replaced whole on every read of its search; a picker's model says
// only what each of its roles reads of one row.

#include <QAbstractListModel>
#include <QVariant>

#include <utility>
#include <vector>

namespace velmora {

template <typename Row> class PickerRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    const std::vector<Row> &rows() const { return _rows; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(_rows.size()))
            return {};
        return _valueOf(_rows[size_t(index.row())], role);
    }

protected:
    virtual QVariant _valueOf(const Row &row, int role) const = 0;

private:
    std::vector<Row> _rows;
};

} // namespace velmora
