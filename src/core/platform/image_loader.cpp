/*
 * Downloads pictures, decodes them on a worker thread and keeps the results in memory. request()
 * marks an address as loading, the network reply hands its bytes to _decode(), and success and
 * failure both end in _finish(), which files the address under the cache or the failed set and
 * emits the signal. The cache and the sets have no lock, so they belong to the loader's own
 * thread.
 */
#include "core/platform/image_loader.h"

#include "core/platform/debug_log.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {

// Decodes at most maxSide pixels on the longer side, so a huge upload costs little memory.
QImage decode(QIODevice *device)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size comes from the header, before pixels are decoded: 4000 x 3000 is read as 512 x 384.
    // A format that does not tell its size is decoded in full.
    if (size.isValid() && std::max(size.width(), size.height()) > ImageLoader::maxSide)
        reader.setScaledSize(size.scaled(ImageLoader::maxSide, ImageLoader::maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage decodeBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer);
}

} // namespace

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), _nam(std::make_unique<QNetworkAccessManager>())
{
    // The cost unit is KiB, so this is 64 MiB: a 512 x 512 picture at 4 bytes a pixel costs 1024,
    // and 64 of them fit.
    _cache.setMaxCost(64 * 1024);
}

ImageLoader::~ImageLoader() = default;

QUrl ImageLoader::sourceOf(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return {};
}

ImageLoader::Status ImageLoader::status(const QString &address) const
{
    // A full cache drops pictures; a dropped address is in no set either, reads as none and can be
    // requested again.
    if (_cache.contains(address))
        return Status::ready;
    if (_loading.contains(address))
        return Status::loading;
    if (_failed.contains(address))
        return Status::failed;
    return Status::none;
}

std::optional<QImage> ImageLoader::cached(const QString &address) const
{
    // The cache owns the picture and may delete it at a later insert, so a copy goes out; QImage
    // copies share their pixels.
    if (const QImage *image = _cache.object(address))
        return *image;
    return std::nullopt;
}

void ImageLoader::request(const QString &address)
{
    if (status(address) != Status::none)
        return;
    _loading.insert(address);
    const QUrl url = sourceOf(address);
    if (url.isEmpty()) {
        // The timer's context drops the call once the loader has gone.
        QTimer::singleShot(0, this, [this, address] { _finish(address, {}); });
        return;
    }
    _fetchNetwork(address, url);
}

void ImageLoader::_fetchNetwork(const QString &address, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = _nam->get(request);
    reply->setParent(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the server gives no length, so the received count is checked too.
        // abort() leads to the finished handler below with an error.
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the status attribute converts to 0, which also counts as a
        // failure.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            debugLog(QStringLiteral("ImageLoader"), QStringLiteral("could not fetch ") + reply->url().toString() +
                                                        QStringLiteral(": ") + reply->errorString());
            _finish(address, {});
            return;
        }
        QByteArray bytes = reply->readAll();
        _decode(address, [bytes = std::move(bytes)] { return decodeBytes(bytes); });
    });
}

void ImageLoader::_decode(const QString &address, std::function<QImage()> work)
{
    // The watcher belongs to the loader: a loader that goes away first drops the result unread.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, address] {
        watcher->deleteLater();
        _finish(address, watcher->result());
    });
    // Set after the connection is made, so a job that ends at once is still reported.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void ImageLoader::_finish(const QString &address, const QImage &image)
{
    _loading.remove(address);
    const bool ok = !image.isNull();
    // The cost is at least 1, because a small picture (10 x 10 x 4 = 400 bytes) would divide down
    // to 0 and count for nothing.
    if (ok)
        _cache.insert(address, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    else
        _failed.insert(address);
    // Emitted last, so a slot that asks for the status sees the outcome.
    Q_EMIT finished(address, ok);
}

} // namespace velmora
