// The gpsd source against the real daemon, fed a log by gpsfake on a free port.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/SequenceTimer.h"
#include "NmeaFixture.h"
#include "core/SafeFile.h"
#include "gps/GpsdSource.h"

namespace {

// Fixes going north, one a second from 09:12:00.
QByteArray log(int seconds)
{
    QByteArray out;
    for (int i = 0; i < seconds; ++i) {
        const QByteArray t = QByteArray::number(91200 + i).rightJustified(6, '0') + ".00";
        const QByteArray lat = QByteArray::number(3540.86 + i * 0.01, 'f', 4);
        out += sentence("GPRMC," + t + ",A," + lat + ",N,13946.0200,E,10.0,0.0,010524,,,A");
        out += sentence("GPGGA," + t + "," + lat + ",N,13946.0200,E,1,08,0.9,12.0,M,39.0,M,,");
    }
    return out;
}

// A port no one listens on now: the system's choice for a socket bound to port 0.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

// What holds the port, for a failure's message.
QString sockets(int port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tanp"), QStringLiteral("( sport = :%1 or dport = :%1 )").arg(port)});
    ss.waitForFinished(5000);
    return QString::fromLocal8Bit(ss.readAll());
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

class Gpsfake {
public:
    // -1: the log once; -c: a sentence every `cycle` seconds.
    Gpsfake(const QString& logFile, int port, const QString& cycle)
        : arguments_{QStringLiteral("-1"), QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("3"), QStringLiteral("-c"), cycle,
                     QStringLiteral("-P"), QString::number(port), logFile}
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // gpsfake names the daemon's control socket after its own process id in $TMPDIR;
        // a file an earlier gpsfake of the same id left there (ids wrap) would take the
        // device to no daemon at all.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), socketFolder_.path());
        process_.setProcessEnvironment(environment);
        start();
    }
    ~Gpsfake() { stop(); }
    void start()
    {
        process_.start(QStringLiteral("gpsfake"), arguments_);
        process_.waitForStarted();
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The end of what gpsfake and the daemon said, for a failure's message.
    QString output() { return QString::fromLocal8Bit(process_.readAll().right(6000)); }

private:
    QStringList arguments_;
    QTemporaryDir socketFolder_;
    QProcess process_;
};

} // namespace

TEST(GpsdSource, Addresses)
{
    QString host, port, error;
    ASSERT_TRUE(GpsdSource::parseAddress(QStringLiteral("gpsd"), &host, &port, &error));
    EXPECT_EQ(host + u':' + port, QStringLiteral("localhost:2947"));
    ASSERT_TRUE(GpsdSource::parseAddress(QStringLiteral("gpsd://bus.local:3000"), &host, &port, &error));
    EXPECT_EQ(host + u':' + port, QStringLiteral("bus.local:3000"));
    ASSERT_TRUE(GpsdSource::parseAddress(QStringLiteral("gpsd://[::1]:2948"), &host, &port, &error));
    EXPECT_EQ(host + u':' + port, QStringLiteral("::1:2948"));
    ASSERT_TRUE(GpsdSource::parseAddress(QStringLiteral("gpsd://10.0.0.2"), &host, &port, &error));
    EXPECT_EQ(host + u':' + port, QStringLiteral("10.0.0.2:2947"));
    EXPECT_FALSE(GpsdSource::parseAddress(QStringLiteral("ride.gpx"), &host, &port, &error));
    error.clear();
    EXPECT_FALSE(GpsdSource::parseAddress(QStringLiteral("gpsd://host:99999"), &host, &port, &error));
    EXPECT_EQ(error, QStringLiteral("--gps \"gpsd://host:99999\": not gpsd, gpsd://HOST or gpsd://HOST:PORT"));
}

TEST(GpsdSource, FixesFromTheDaemonAndAgainAfterItRestarts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gpsfake")).isEmpty())
        GTEST_SKIP() << "gpsfake is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ride.nmea"));
    ASSERT_TRUE(SafeFile::write(file, log(40)));
    const int port = freePort();

    SequenceTimer timer;
    GpsdSource source(QStringLiteral("localhost"), QString::number(port), timer);
    std::vector<std::pair<GeoPoint, qint64>> fixes;
    int lost = 0;
    QObject::connect(&source, &PositionSource::fix, [&](GeoPoint p, qint64 ms) { fixes.emplace_back(p, ms); });
    QObject::connect(&source, &PositionSource::noFix, [&](const QString&) { ++lost; });
    QString mode;
    QObject::connect(&source, &PositionSource::receiverMode, [&](const QString& m) { mode = m; });
    // No daemon yet: the source keeps trying. The name is looked up off the caller's
    // thread, so start returns before anything is known.
    source.start();
    EXPECT_EQ(lost, 0);
    ASSERT_TRUE(waitFor([&] { return lost >= 1; }, 10000));
    {
        // A sentence every 0.2 s: the log lasts 16 s. What gpsfake writes before the daemon
        // opens its device is thrown away, and on a busy machine that can take seconds.
        Gpsfake fake(file, port, QStringLiteral("0.2"));
        // Now and then gpsfake's device never reaches its daemon, without a word: the
        // daemon then serves its clients and has nothing to report. One whose log ran out
        // before any fix came is started again.
        ASSERT_TRUE(waitFor(
            [&] {
                if (!fake.running() && fixes.empty())
                    fake.start();
                return fixes.size() >= 8;
            },
            60000))
            << "no fixes from gpsd: " << fake.output().toStdString() << sockets(port).toStdString();
        fake.stop();
    }
    const std::size_t before = fixes.size();
    // The receiver's times, where the report has one.
    int timed = 0;
    for (const auto& f : fixes) {
        if (f.second == 0)
            continue;
        ++timed;
        EXPECT_EQ(f.second % 1000, 0);
        EXPECT_GE(f.second, 1714554720000);
        EXPECT_LT(f.second, 1714554760000);
    }
    EXPECT_GE(timed, 2);
    for (std::size_t i = 1; i < fixes.size(); ++i)
        EXPECT_GT(fixes[i].first.lat, fixes[i - 1].first.lat - 1e-9);
    EXPECT_NEAR(fixes.back().first.lon, 139 + 46.02 / 60, 1e-6);
    EXPECT_EQ(mode, QStringLiteral("3D"));   // GGA with an altitude
    ASSERT_TRUE(waitFor([&] { return lost >= 2; }, 10000)) << "the daemon's end is not noticed";

    // Slower this time: the log lasts 40 s, longer than any wait before the source tries again.
    Gpsfake again(file, port, QStringLiteral("0.5"));
    // The daemon before may hold the port a moment longer: a gpsfake that could not have it
    // is started again.
    ASSERT_TRUE(waitFor(
        [&] {
            if (!again.running())
                again.start();
            return fixes.size() >= before + 3;
        },
        30000))
        << "no fixes after gpsd restarted: " << again.output().toStdString() << sockets(port).toStdString();
}
