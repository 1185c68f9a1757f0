// Pictures fetched from a row's address, only from the web (a local server here): a file: address
// or a plain path is never read; failures of every kind end as a failed address that is not asked
// again.
#include "core/platform/image_loader.h"

#include "support/fake_tenant_server.h"
#include "support/png_image.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using test::FakeTenantServer;
using test::ScriptedResponse;

namespace {

QByteArray png(QSize size)
{
    return test::pngImage(size);
}

ScriptedResponse picture(const QByteArray &bytes)
{
    return ScriptedResponse{.status = 200, .body = bytes, .headers = {{"Content-Type", "image/png"}}};
}

// The address of a picture the started server answers at the path.
QString serve(FakeTenantServer &server, const QString &path, const QByteArray &bytes)
{
    server.on("GET", path, picture(bytes));
    return server.baseUrl().toString() + path;
}

// Asks for the address and waits for its end; the outcome the signal gave.
std::optional<bool> load(ImageLoader &loader, const QString &address)
{
    std::optional<bool> outcome;
    auto connection = QObject::connect(&loader, &ImageLoader::finished, [&](const QString &done, bool ok) {
        if (done == address)
            outcome = ok;
    });
    loader.request(address);
    QTest::qWaitFor([&] { return outcome.has_value(); });
    QObject::disconnect(connection);
    return outcome;
}

} // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fetchesOnceAndKeepsThePicture()
    {
        FakeTenantServer server;
        QVERIFY(server.start());
        const QString address = serve(server, QStringLiteral("/img/tea.png"), png(QSize(40, 30)));
        ImageLoader loader;
        QSignalSpy ends(&loader, &ImageLoader::finished);
        // Two cards of the same product ask at once: one fetch serves both.
        loader.request(address);
        loader.request(address);
        QCOMPARE(loader.status(address), ImageLoader::Status::loading);
        QVERIFY(ends.wait());
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends.front().at(1).toBool(), true);
        QCOMPARE(loader.status(address), ImageLoader::Status::ready);
        QCOMPARE(loader.cached(address)->size(), QSize(40, 30));
        loader.request(address);
        QTest::qWait(20);
        QCOMPARE(server.requestsTo(QStringLiteral("/img/tea.png")).size(), 1);
        QCOMPARE(ends.size(), 1);
    }

    // A large upload is decoded small: the picture is only ever shown as a card.
    void largePicturesAreDecodedSmall()
    {
        FakeTenantServer server;
        QVERIFY(server.start());
        const QString address = serve(server, QStringLiteral("/big.png"), png(QSize(2000, 1000)));
        ImageLoader loader;
        QCOMPARE(load(loader, address), std::optional<bool>(true));
        QCOMPARE(loader.cached(address)->size(), QSize(ImageLoader::maxSide, ImageLoader::maxSide / 2));
    }

    // Addresses come from the server's data: a picture that lies on this device is not read
    // through a path or a file: address a row names.
    void localFilesAreNeverRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(QSize(8, 8)));
        file.close();
        for (const QString &address : {path, QUrl::fromLocalFile(path).toString(), QString(QStringLiteral("file://localhost") + path)}) {
            ImageLoader loader;
            QVERIFY(ImageLoader::sourceOf(address).isEmpty());
            QCOMPARE(load(loader, address), std::optional<bool>(false));
            QCOMPARE(loader.status(address), ImageLoader::Status::failed);
            QVERIFY(!loader.cached(address));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");    // served by the local server; empty: the address alone
        QTest::addColumn<QString>("address"); // used as given when path is empty
        QTest::newRow("not found") << "/missing.png" << "";
        QTest::newRow("not a picture") << "/page.png" << "";
        QTest::newRow("too large") << "/huge.png" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("relative") << "" << "uploads/p.png";
        QTest::newRow("other scheme") << "" << "ftp://127.0.0.1/p.png";
        QTest::newRow("missing file") << "" << "/nonexistent/dir/p.png";
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QString, address);
        FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", "/missing.png", ScriptedResponse::text(404, "no"));
        server.on("GET", "/page.png", ScriptedResponse::text(200, "<html>not a picture</html>"));
        server.on("GET", "/huge.png", picture(QByteArray(ImageLoader::maxBytes + 1024, 'x')));
        if (!path.isEmpty())
            address = server.baseUrl().toString() + path;
        ImageLoader loader;
        QCOMPARE(load(loader, address), std::optional<bool>(false));
        QCOMPARE(loader.status(address), ImageLoader::Status::failed);
        QVERIFY(!loader.cached(address));
        // A failed address is not fetched again for every repaint.
        server.clearRequests();
        QSignalSpy ends(&loader, &ImageLoader::finished);
        loader.request(address);
        QTest::qWait(20);
        QCOMPARE(ends.size(), 0);
        QVERIFY(server.requests().isEmpty());
    }
};

VELMORA_TEST_GUILESS_MAIN(ImageLoaderTest)
#include "tst_image_loader.moc"
