#pragma once

// The sheet that adds a brand or edits one: its name and its optional Arabic name.

#include "features/brands/data/brand_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VText;

class BrandFormSheet : public RecordFormSheet<Brand, BrandRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository, const QWidget *context);

    // Opens the sheet over the context's window.
    static BrandFormSheet *open(QWidget *context, std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository);

    QString title() const;
    VText *titleText() const { return _title; }

    // What "Save" does: checks the name, writes, and closes the sheet once the write is stored; a
    // failure keeps the sheet open with what was typed and shows the error.
    QCoro::Task<void> save();
};

} // namespace velmora
