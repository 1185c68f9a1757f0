#pragma once

// The checks of the unit and conversion sheets, run when "Save" is pressed.

#include <QString>

#include <optional>

namespace velmora {

struct UnitForm {
    // The factor of the trimmed text: a finite number above 0, or none (empty, letters, 0, below
    // 0, or too large to hold).
    static std::optional<double> conversionFactor(const QString &text);
    // "This field is required" in the language, or none, for the factor field.
    static std::optional<QString> factorError(const QString &text, bool english);
    // For the two unit pickers: none chosen, or the same unit twice for the second one.
    static std::optional<QString> fromUnitError(const std::optional<QString> &fromUnitId, bool english);
    static std::optional<QString> toUnitError(const std::optional<QString> &fromUnitId,
                                              const std::optional<QString> &toUnitId, bool english);
    // A factor as the conversion list writes it: the shortest text that reads back as the same
    // number, a whole one with ".0" (2.0, 0.25).
    static QString factorText(double factor);
};

} // namespace velmora
