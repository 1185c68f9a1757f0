/*
 * Keeps the preferences in a map in memory and writes the whole map to an INI file after each
 * change. The constructor fills the map from the file; setters change it through _set(), and
 * _save() hands a snapshot to a pool with one thread. The map has no lock, so reads and setters
 * belong on one thread, and only copies cross to the writer.
 */
#include "core/platform/preference_store.h"

#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {
std::unique_ptr<PreferenceStore> g_instance;

// INI keys treat '/' and '\\' as groups; keys here are flat texts such as "list_view_mode.orders".
QString encodeKey(const QString &key)
{
    // "a/b" becomes "a%2Fb", while letters, digits and the listed signs stay readable. The result
    // is plain ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(key.toUtf8().toPercentEncoding("._-"));
}
QString decodeKey(const QString &key)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(key.toLatin1()));
}

bool writeAll(const QString &path, const QVariantMap &values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    // Without this, keys removed from the map would stay in the file.
    settings.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(encodeKey(it.key()), it.value());
    // Forces the write now, so that the status below tells how it went.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
} // namespace

PreferenceStore::PreferenceStore(QString filePath) : _path(std::move(filePath)), _writer(std::make_unique<QThreadPool>())
{
    // One thread keeps the saves in order; with two, an older snapshot could land on top of a
    // newer one.
    _writer->setMaxThreadCount(1);
    QSettings settings(_path, QSettings::IniFormat);
    for (const QString &k : settings.allKeys())
        _values.insert(decodeKey(k), settings.value(k));
    // A file that does not exist yet is no error: the store then starts empty without a log line.
    if (settings.status() != QSettings::NoError)
        debugLog(QStringLiteral("Preferences"), QStringLiteral("could not read ") + _path + QStringLiteral("; starting empty"));
}

PreferenceStore::~PreferenceStore()
{
    // Lets queued saves reach the disk before the store goes.
    _writer->waitForDone();
}

PreferenceStore &PreferenceStore::instance()
{
    if (!g_instance)
        g_instance = std::make_unique<PreferenceStore>(AppPaths::appDataDir() + QStringLiteral("/preferences.ini"));
    return *g_instance;
}

void PreferenceStore::useFile(const QString &filePath)
{
    // The new store is built before the old one is destroyed, and references taken from instance()
    // earlier dangle afterwards.
    g_instance = std::make_unique<PreferenceStore>(filePath);
}

std::optional<QString> PreferenceStore::string(const QString &key) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferenceStore::boolean(const QString &key) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return std::nullopt;
    // A value set in this run is a real bool, one loaded from the INI file is text; toString()
    // makes both "true" or "false".
    const QString text = it->toString().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferenceStore::integer(const QString &key) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return std::nullopt;
    bool ok = false;
    const qint64 v = it->toString().toLongLong(&ok);
    // Text that is no whole number gives none rather than 0.
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QCoro::Task<std::optional<QString>> PreferenceStore::getString(QString key) const { co_return string(key); }
QCoro::Task<std::optional<bool>> PreferenceStore::getBool(QString key) const { co_return boolean(key); }
QCoro::Task<std::optional<qint64>> PreferenceStore::getInt(QString key) const { co_return integer(key); }

QCoro::Task<bool> PreferenceStore::setString(QString key, QString value) { return _set(std::move(key), std::move(value)); }
QCoro::Task<bool> PreferenceStore::setBool(QString key, bool value) { return _set(std::move(key), value); }
QCoro::Task<bool> PreferenceStore::setInt(QString key, qint64 value) { return _set(std::move(key), QVariant::fromValue<qlonglong>(value)); }

QCoro::Task<bool> PreferenceStore::remove(QString key)
{
    _values.remove(key);
    co_return co_await _save();
}

QCoro::Task<bool> PreferenceStore::flush()
{
    // The writer runs one job at a time in order, so an empty job ends after every earlier save.
    auto done = QtConcurrent::run(_writer.get(), [] {});
    co_await done;
    // Tells that the queue has run through, not that the saves worked; each setter's own task
    // reports that.
    co_return true;
}

QCoro::Task<bool> PreferenceStore::_set(QString key, QVariant value)
{
    // QCoro tasks start at the call, so memory holds the new value when the setter returns, even
    // before its task is awaited.
    _values.insert(key, value);
    co_return co_await _save();
}

QCoro::Task<bool> PreferenceStore::_save()
{
    const QString path = _path;
    // The worker gets its own copy, since the map may change while the save waits its turn.
    const QVariantMap snapshot = _values;
    // Kept in a named local: GCC 12 destroys some temporaries of a co_await expression twice.
    auto saved = QtConcurrent::run(_writer.get(), [path, snapshot] { return writeAll(path, snapshot); });
    const bool ok = co_await saved;
    if (!ok)
        debugLog(QStringLiteral("Preferences"), QStringLiteral("could not save ") + path);
    co_return ok;
}

} // namespace velmora
