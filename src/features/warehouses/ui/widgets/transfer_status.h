#pragma once

// How the transfer list and the transfer detail show a transfer: its status as a label, a badge
// tone, an icon and a tile tone; a placeholder number; and its warehouses' names.

#include "core/db/tables/warehouses_table.h"
#include "shared/widgets/document_row_card.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class AppLocalizations;

using TransferStatusLook = DocumentStatusLook;

// The four known statuses by the string table; any other shows its stored text, the default tone
// and the two opposite arrows.
TransferStatusLook transferStatusLook(const QString &status, const AppLocalizations &l10n);
QString transferStatusLabel(const QString &status, const AppLocalizations &l10n);

// A number with "DRAFT" in it is the device's own until the server numbers the transfer.
bool isPlaceholderTransferNumber(const QString &number);

// The warehouse's name in the language, or "—" when it is not among the warehouses (deleted, or
// the list has not loaded).
QString transferWarehouseName(const std::optional<std::vector<Warehouse>> &warehouses, const QString &id,
                              const QString &languageCode);

// The line under a placeholder number: a clock and "Final number assigned after sync", in orange.
QWidget *placeholderNumberLine(QWidget *parent);

} // namespace velmora
