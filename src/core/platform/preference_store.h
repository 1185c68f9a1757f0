#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QThreadPool;

namespace velmora {

// The key-value preference store (strings, booleans, integers). Reads come from memory; every
// write updates memory at once and is then saved to an INI file off the UI thread, in order. A
// setter's task completes when its value is on disk and tells whether saving worked.
class PreferenceStore {
public:
    explicit PreferenceStore(QString filePath);
    ~PreferenceStore();

    // The program's store (in the application data folder), or the one a test installed.
    static PreferenceStore &instance();
    // Replaces the program's store with one on the given file (tests use a temporary file).
    static void useFile(const QString &filePath);

    QString filePath() const { return _path; }

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    bool contains(const QString &key) const { return _values.contains(key); }
    QStringList keys() const { return _values.keys(); }

    QCoro::Task<std::optional<QString>> getString(QString key) const;
    QCoro::Task<std::optional<bool>> getBool(QString key) const;
    QCoro::Task<std::optional<qint64>> getInt(QString key) const;

    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setBool(QString key, bool value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> remove(QString key);

    // Waits until every write made so far is saved.
    QCoro::Task<bool> flush();

private:
    QCoro::Task<bool> _set(QString key, QVariant value);
    QCoro::Task<bool> _save();

    QString _path;
    QVariantMap _values;
    std::unique_ptr<QThreadPool> _writer;
};

} // namespace velmora
