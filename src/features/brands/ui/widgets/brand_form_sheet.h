#pragma once

// The sheet that adds a brand or edits one: its name and its optional Arabic name.

#include "features/brands/data/brand_repository.h"
#include "shared/widgets/named_record_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class BrandFormSheet : public NamedRecordSheet<BrandFormSheet, Brand, BrandRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    BrandFormSheet(std::optional<Brand> brand, std::shared_ptr<BrandRepository> repository, const QWidget *context);

private:
    std::function<QCoro::Task<void>()> _write() override;
};

} // namespace velmora
