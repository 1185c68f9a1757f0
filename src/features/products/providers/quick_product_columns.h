#pragma once

// The columns of the two quick product grids and the user's choice of them, which a key-value
// preference keeps as a JSON array of the shown keys that the user may hide, in the order they
// were chosen. The always-shown columns are never written; a stored key that names no column is
// kept in memory but never written back.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

struct ColDef {
    QString key;
    QString english;
    QString arabic;
    int width = 0; // logical pixels
    bool alwaysVisible = false;

    QString label(bool arabicTitles) const { return arabicTitles ? arabic : english; }
};

namespace QuickProductColumns {

inline constexpr const char *entryPreferenceKey = "qpe_visible_cols";
inline constexpr const char *editPreferenceKey = "qpd_visible_cols";

// The twelve columns of the entry grid and the eleven of the edit grid, in display order.
const std::vector<ColDef> &entryColumns();
const std::vector<ColDef> &editColumns();
// name, code, sellingPrice, purchasePrice, quantity, category.
QStringList defaultVisible();

// The shown set read from the stored text: the always-shown keys in column order, then the stored
// keys in stored order, none repeated. None when the text is not a JSON array of texts.
std::optional<QStringList> visibleFromStored(const QString &text, const std::vector<ColDef> &columns);
// The text to store for a shown set.
QString storedFromVisible(const QStringList &visible, const std::vector<ColDef> &columns);
// What the chooser's Save makes of its working copy: the always-shown keys, then the copy's.
QStringList visibleAfterChooser(const QStringList &working, const std::vector<ColDef> &columns);
// The columns shown for a set, in column order whatever the set's order.
std::vector<ColDef> shownColumns(const QStringList &visible, const std::vector<ColDef> &columns);

// Reads the preference; none when it is missing or unreadable.
QCoro::Task<std::optional<QStringList>> load(QString preferenceKey, std::vector<ColDef> columns);
// Writes the preference; false when it could not be saved.
QCoro::Task<bool> save(QString preferenceKey, QStringList visible, std::vector<ColDef> columns);

} // namespace QuickProductColumns

} // namespace velmora
