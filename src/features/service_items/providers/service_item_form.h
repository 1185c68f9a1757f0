#pragma once

// What the service item form checks and how it reads its texts into the values it saves.

#include "features/service_items/data/service_item_repository.h"

#include <QString>

#include <optional>

namespace velmora {

// The form's texts as typed.
struct ServiceItemFormInput {
    QString name;
    QString nameAr;
    QString code;
    QString price;
    QString tax;
    QString discount;
    QString description;
};

struct ServiceItemForm {
    // A finite number read from the trimmed text, or none.
    static std::optional<double> number(const QString &text);
    // "This field is required" for a name or code that is blank.
    static std::optional<QString> requiredError(const QString &text, bool english);
    // The same for a price that is blank or does not read as a number.
    static std::optional<QString> priceError(const QString &text, bool english);
    // The values to save: names and code trimmed, an Arabic name or description that is blank
    // as none, the price read as a number (none when it does not read as one: nothing is saved),
    // and a tax or discount that does not read as a number as 0.
    static std::optional<ServiceItemValues> values(const ServiceItemFormInput &input);
    // A stored number as the form shows it: 25.0, 7.5.
    static QString numberText(double value);
};

} // namespace velmora
