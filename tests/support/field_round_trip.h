#pragma once

// What a user typed, field by field, against what the tenant and two devices of one shop hold.
// Device A saves a record through the program's own form and store and pushes it; device B, a
// fresh device of the same shop, pulls. Each typed field is then compared, by the record's field
// description (its wire name and kind), with the tenant's record, A's row and B's row, each
// with the typed value and never with each other; then every field the tenant holds of the record
// is compared with A's row and B's row (local with remote).
//
//     FieldRoundTrip f;
//     QVERIFY(f.start([](FakeTenant &t) { seed(t); }));
//     const QString id = <save on f.a()>;
//     f.a().syncOnce();
//     const QStringList wrong = f.differences("product", id, {{"name_ar", "شاي"}, {"selling_price", "12.345"}});
//
// A typed value is the text a user would type (a number "12.345", a day "2024-03-05", a flag
// "true" or "false"); a link's is the server id of the record it names, whose local row each
// device finds by that id. Both devices are live at once, so a test may go on editing on either.

#include "support/sync_fixture.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {
struct SyncRecordFields;
}

namespace velmora::test {

// The server ids of a small shop the tests of each kind of record start from: a three-place base
// currency beside a two-place one, a category, a brand, two units, a warehouse, a chart of
// accounts, a customer, a supplier and a cost centre.
struct FieldShop {
    qint64 kwd = 0, usd = 0;
    qint64 drinks = 0, acme = 0, piece = 0, box = 0;
    qint64 mainStore = 0;
    qint64 cash = 0, bank = 0, receivable = 0, payable = 0, sales = 0, rent = 0, capital = 0;
    qint64 customer = 0, supplier = 0;
    qint64 salesCentre = 0;
    qint64 tea = 0; // a product priced in the base currency, as the demo shop's are
};
FieldShop seedFieldShop(FakeTenant &t);

class FieldRoundTrip {
public:
    using Typed = std::vector<std::pair<QString, QString>>;

    // Device A signed in to a tenant seeded with the small shop (and by `seed` after it), with
    // the shop pulled down.
    bool start(std::function<void(FakeTenant &tenant)> seed = {});
    const FieldShop &shop() const { return _shop; }
    void stop();

    SyncFixture &a() { return _a; }
    // Device B: started, and its first pull made, on first use.
    SyncFixture &b();
    FakeTenant &tenant() { return _a.tenant(); }

    // Syncs the device, its clock moved on past each retry's wait, until nothing it queued is left
    // to send (an update the tenant refused as stale is merged and sent again); false when some
    // entry is still there after a few rounds.
    static bool sendAll(SyncFixture &device);
    // One record edited on both devices: A's edit made offline, B's made and pushed, then A's sent
    // (a stale update, merged field by field); false when A's edit was not sent.
    bool editOnBoth(const std::function<void()> &editOnA, const std::function<void()> &editOnB);
    // After editOnBoth: each field stands as typed, with `valueA` in `onA` and `valueB` in `onB`
    // (A's, sent last, where both are the same field), on the tenant and both devices; A's user is
    // told which value stands only when both devices changed that one field.
    void expectBothEdits(const QString &type, const QString &localIdOnA, Typed typed, const QString &onA, const QString &valueA,
                         const QString &onB, const QString &valueB);
    // After editOnBoth, for a record whose server keeps versions: A and B each hold the version
    // the tenant holds (A's from its accepted update, B's from its pull), so the next edit on
    // either is not taken for one made on an older copy.
    void expectTheTenantsVersion(const QString &type, const QString &localIdOnA);

    // One line per field that differs: each typed field on the tenant, on A (the row `localIdOnA`)
    // and on B (the row with the same server id, after a pull of B), then the fields the tenant
    // holds against each device. A record that never reached the tenant is one line.
    // A field named in `serverForm` is held by the server in a form of its own (a quick expense's
    // wire type): it is left out of the comparison of local with remote.
    QStringList differences(const QString &type, const QString &localIdOnA, const Typed &typed,
                            const QStringList &serverForm = {});
    // The same for the lines of a record: the typed lines in their order against the tenant's
    // lines (under `linesKey` of the record), A's and B's (the rows of the lines' table whose
    // `parentColumn` names the record, in the order they were written).
    QStringList lineDifferences(const QString &type, const QString &lineType, const QString &localIdOnA, const char *linesKey,
                                const char *parentColumn, const std::vector<Typed> &lines);
    // The fields of the record's description a form sends that the typed values leave out, bar
    // those named as not on the form: a table of cases that leaves one out says so.
    static QStringList untyped(const QString &type, const Typed &typed, const QStringList &notOnForm = {});
    // The members of a payload its record's description sends under no name ("items[].tax_amount"
    // for a member of its lines, under `linesKey`, described by `lineType`), bar those named as
    // kept in no column (an identity, a figure the server works out): a document cannot send a
    // field under a name its description, and so the tenant and the pull, do not know.
    static QStringList undescribed(const QString &type, const Json &payload, const QStringList &keptNowhere = {},
                                   const char *linesKey = nullptr, const QString &lineType = QString(),
                                   const QStringList &lineKeptNowhere = {});

private:
    QStringList _compare(SyncFixture &device, const QString &name, const SyncRecordFields &fields, const QString &localId,
                         const Json &record, const Typed &typed, const QStringList &serverForm = {});

    FieldShop _shop;
    SyncFixture _a;
    SyncFixture _b;
    bool _bStarted = false;
};

// Fails the running test with every difference found, one a line.
inline void expectNone(const QStringList &differences)
{
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

} // namespace velmora::test
