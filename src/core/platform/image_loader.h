#pragma once

// The pictures of products and variants, fetched from the address a row stores. Those addresses
// come from the server's data, so only a web address (http or https, with a host) is fetched:
// a local path or a file: address named by the server must not make the program read the
// device's own files. A fetch never
// waits on the UI thread: the download runs through the loader's own network manager and the
// decoding on a worker thread. Pictures decoded once are kept in memory, and an address that
// failed is not asked again for the life of the loader, so a grid that repaints does not fetch
// again and again.
//
//     auto loader = scope->read(imageLoaderProvider);
//     if (auto picture = loader->cached(address)) … else loader->request(address);
//     connect(loader.get(), &ImageLoader::finished, this, [](const QString &address, bool ok) { … });

#include "core/platform/provider_scope.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class Status { none, loading, ready, failed };

    // Answers larger than this are cut off: a picture of a product never needs more.
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;
    // Pictures are decoded at most this many pixels on their longer side; they are shown small.
    static constexpr int maxSide = 512;

    explicit ImageLoader(QObject *parent = nullptr);
    ~ImageLoader() override;

    // Where a stored address is read from: an http or https address with a host, blanks around it
    // ignored. Anything else (a path, a file: address, another scheme) gives an empty URL, which
    // fails at once; the screens show their placeholder.
    static QUrl sourceOf(const QString &address);

    Status status(const QString &address) const;
    // The decoded picture once it is ready.
    std::optional<QImage> cached(const QString &address) const;
    // Starts a fetch unless the address is ready, failed, or already being fetched; finished()
    // follows (also for an address that cannot be fetched at all, after the current event).
    void request(const QString &address);

Q_SIGNALS:
    void finished(const QString &address, bool ok);

private:
    void _fetchNetwork(const QString &address, const QUrl &url);
    void _decode(const QString &address, std::function<QImage()> work);
    void _finish(const QString &address, const QImage &image);

    std::unique_ptr<QNetworkAccessManager> _nam;
    QCache<QString, QImage> _cache; // cost in KiB
    QSet<QString> _loading;
    QSet<QString> _failed;
};

// One loader per scope; screens reach it here and never make their own.
inline const Provider<std::shared_ptr<ImageLoader>> imageLoaderProvider{
    "imageLoaderProvider", [](Ref &) { return std::make_shared<ImageLoader>(); }};

} // namespace velmora
