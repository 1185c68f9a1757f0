#pragma once

// What a trial asks of the program, fixed by the trial's seed so that the child (which does the
// work, perhaps over several runs) and the harness (which checks it) agree on it without talking:
// the shop's catalogue, the sales the cashier rings up and the moments the device is offline.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace velmora::trials {

// The catalogue every trial starts from: products "p-1".."p-6" with the server ids 501..506 and
// kStartStock each. The server refuses every sale of "p-6" (a withdrawn product), so a sale queued
// with it is the refused entry that must be parked while the others go on.
inline constexpr int kProducts = 6;
inline constexpr double kStartStock = 1000.0;
inline const QString kRefusedProduct = QStringLiteral("p-6");
inline const QString kRefusedServerId = QStringLiteral("506");
inline const QString kWarehouse = QStringLiteral("w-1");
inline const QString kTenantDomain = QStringLiteral("trials.velmora.test");
// The order endpoint's store on the fake tenant.
inline const QString kOrdersStore = QStringLiteral("orders");
inline const QString kOrdersPath = QStringLiteral("/pos/place/order");

inline QString productId(int n) { return QStringLiteral("p-") + QString::number(n); }

// The direct-create trials: a contact and a supplier payment in turn, 6 to 11 of them; the
// supplier paid is in every trial's database, known to the server.
inline const QString kTrialSupplier = QStringLiteral("k-trial-supplier");
inline int directCreateCount(std::uint64_t seed) { return 6 + int((seed * 0x9E3779B97F4A7C15ull >> 33) % 6); }
inline QString directContactName(int n) { return QStringLiteral("Trial contact ") + QString::number(n); }
inline QString directPaymentNote(int n) { return QStringLiteral("Trial payment ") + QString::number(n); }
inline QString productServerId(int n) { return QString::number(500 + n); }

// Whether any of the lines is of the refused product; `productOf` reads a line's product id.
template <typename Lines, typename ProductOf> bool carriesRefusedProduct(const Lines &lines, ProductOf productOf)
{
    return std::any_of(lines.begin(), lines.end(), [&](const auto &line) { return productOf(line) == kRefusedProduct; });
}

struct PlannedLine {
    QString productId;
    double quantity = 1.0;
    double price = 10.0;
    bool fromWarehouse = false;
};

struct PlannedSale {
    std::vector<PlannedLine> lines;
    bool offline = false; // rung up while the device has no network
    bool refused() const
    {
        return carriesRefusedProduct(lines, [](const PlannedLine &l) { return l.productId; });
    }
    double total() const
    {
        double t = 0.0;
        for (const auto &l : lines)
            t += l.quantity * l.price;
        return t;
    }
};

struct TrialPlan {
    std::vector<PlannedSale> sales;
    // Push the queue after every this many sales (the engine's own trigger pushes too).
    int pushEvery = 3;
};

// The sales of a trial: 6 to 10, each of one to three lines.
inline TrialPlan planFor(std::uint64_t seed)
{
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + 17);
    const auto below = [&rng](int n) { return int(rng() % std::uint64_t(n)); };
    TrialPlan plan;
    plan.pushEvery = 1 + below(4);
    const int sales = 6 + below(5);
    for (int i = 0; i < sales; ++i) {
        PlannedSale sale;
        sale.offline = below(4) == 0;
        const int lines = 1 + below(3);
        for (int k = 0; k < lines; ++k) {
            PlannedLine line;
            // One sale in ten or so carries the refused product.
            line.productId = productId(below(12) == 0 ? kProducts : 1 + below(kProducts - 1));
            line.quantity = 1 + below(3);
            line.price = 5.0 * (1 + below(4));
            line.fromWarehouse = below(2) == 0;
            bool repeated = false;
            for (const auto &l : sale.lines)
                repeated = repeated || l.productId == line.productId;
            if (!repeated)
                sale.lines.push_back(line);
        }
        plan.sales.push_back(sale);
    }
    return plan;
}

} // namespace velmora::trials
