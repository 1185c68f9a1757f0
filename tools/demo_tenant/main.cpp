// velmora-demo-tenant: serves a demo shop on 127.0.0.1 over HTTPS for the program to sign in to.
//
//     velmora-demo-tenant --state-dir DIR [--port 8443]
//
// Prints the tenant domain, the two sign-ins (the owner's and a cashier's) and the certificate the
// program must be handed (scripts/run passes it as VELMORA_TRUSTED_CERT), then one line per request
// and per stored record.

#include "demo_tenant.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-demo-tenant"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A demo tenant for velmora on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption stateDir(QStringLiteral("state-dir"), QStringLiteral("Folder of the state file and certificate."),
                                      QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 8443)."),
                                  QStringLiteral("port"), QStringLiteral("8443"));
    parser.addOption(stateDir);
    parser.addOption(port);
    parser.process(app);
    if (!parser.isSet(stateDir)) {
        std::fprintf(stderr, "velmora-demo-tenant: --state-dir is required\n");
        return 2;
    }
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535) {
        std::fprintf(stderr, "velmora-demo-tenant: --port must be a port number\n");
        return 2;
    }

    // SIGINT and SIGTERM end the event loop, so a write still waiting is saved on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    velmora::demo::DemoTenant tenant(parser.value(stateDir));
    tenant.log = print;
    QString error;
    if (!tenant.start(quint16(portNumber), &error)) {
        std::fprintf(stderr, "velmora-demo-tenant: %s\n", error.toUtf8().constData());
        return 1;
    }
    print(QStringLiteral("Demo tenant listening on https://") + tenant.domain());
    print(QStringLiteral("  tenant domain: ") + tenant.domain());
    print(QStringLiteral("  sign in as:    ") + tenant.ownerEmail() + QStringLiteral("  password: ") + tenant.ownerPassword()
          + QStringLiteral("  (the owner: every screen)"));
    print(QStringLiteral("  or as:         ") + tenant.cashierEmail() + QStringLiteral("  password: ") + tenant.cashierPassword()
          + QStringLiteral("  (a cashier: the counter, sales, returns and customers only)"));
    print(QStringLiteral("  certificate:   ") + tenant.certificatePath());
    print(QStringLiteral("  state:         ") + tenant.statePath());
    const int code = QCoreApplication::exec();
    tenant.save();
    return code;
}
