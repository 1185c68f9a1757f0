#pragma once

#include <QLocale>
#include <QString>

namespace velmora {

// A language with an optional region, as the user interface chooses it ("ar", "en", "ar_EG").
// Unlike QLocale it keeps a missing region missing, so "fr" stays "fr".
struct Locale {
    QString languageCode;
    QString countryCode;

    Locale() = default;
    explicit Locale(QString language, QString country = {});

    // Reads "ar", "ar_EG" or "ar-EG".
    static Locale fromString(const QString &text);
    static Locale fromQLocale(const QLocale &locale);

    // Language and region joined by "_" ("ar" when there is no region).
    QString toString() const;
    QLocale toQLocale() const { return QLocale(toString()); }
    bool isRightToLeft() const;

    bool operator==(const Locale &) const = default;
};

} // namespace velmora
