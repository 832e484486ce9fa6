/*
 * Keeps a connection to gpsd and turns its reports into position signals. start() goes through
 * connectToDaemon(), which resolves a host name if needed, to connectTo(), which opens the stream
 * and puts a socket notifier on it; the notifier then calls readReports() when data arrives.
 * Failures along this path end in lost(), which drops the connection and has the timer call
 * connectToDaemon() again.
 */
#include "gps/GpsdSource.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cmath>
#include <gps.h>

#include "console/SequenceTimer.h"

// Owns the libgps session. The open flag is set only after gps_open() has succeeded, so the
// destructor does not close a session that was never opened.
struct GpsdSource::Connection {
    gps_data_t data{};
    bool open = false;
    ~Connection()
    {
        if (open) {
            gps_stream(&data, WATCH_DISABLE, nullptr);
            gps_close(&data);
        }
    }
};

GpsdSource::GpsdSource(QString host, QString port, SequenceTimer& timer, QObject* parent)
    : PositionSource(parent), host_(std::move(host)), port_(std::move(port)), timer_(timer)
{
}

GpsdSource::~GpsdSource()
{
    // The lookup's callback uses this object, so a pending lookup is cancelled before the object
    // goes.
    if (lookup_ >= 0)
        QHostInfo::abortHostLookup(lookup_);
}

QString GpsdSource::name() const
{
    return QStringLiteral("gpsd %1:%2").arg(host_, port_);
}

bool GpsdSource::parseAddress(const QString& text, QString* host, QString* port, QString* error)
{
    static const QRegularExpression re(
        QStringLiteral("^gpsd(?:://(?:\\[([0-9A-Fa-f:.]+)\\]|([^:/\\[\\]]*))(?::(\\d{1,5}))?)?/?$"));
    // False with error untouched means the text is not meant for gpsd; false with error set means
    // it is, but is malformed, as in "gpsd:3000".
    if (!text.startsWith(QStringLiteral("gpsd:")) && text != QStringLiteral("gpsd"))
        return false;
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(3).size() && (m.captured(3).toInt() < 1 || m.captured(3).toInt() > 65535))) {
        if (error)
            *error = QStringLiteral("--gps \"%1\": not gpsd, gpsd://HOST or gpsd://HOST:PORT").arg(text);
        return false;
    }
    *host = !m.captured(1).isEmpty() ? m.captured(1) : !m.captured(2).isEmpty() ? m.captured(2) : QStringLiteral("localhost");
    *port = m.captured(3).isEmpty() ? QStringLiteral(DEFAULT_GPSD_PORT) : m.captured(3);
    return true;
}

void GpsdSource::start()
{
    connectToDaemon();
}

void GpsdSource::connectToDaemon()
{
    // A name is looked up off the window's thread: a name server that is slow or out of
    // reach would otherwise stop the program once a second.
    if (!QHostAddress(host_).isNull()) {
        connectTo({host_});
        return;
    }
    // The id is kept for the destructor to cancel, and returns to -1 once the result is in.
    lookup_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
        lookup_ = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            lost(QStringLiteral("cannot connect to gpsd at %1:%2 (%3)").arg(host_, port_, info.errorString()));
            return;
        }
        QStringList addresses;
        for (const QHostAddress& a : info.addresses())
            addresses << a.toString();
        connectTo(addresses);
    });
}

void GpsdSource::connectTo(const QStringList& addresses)
{
    // Each address in turn, as libgps itself goes through a name's.
    auto c = std::make_unique<Connection>();
    int error = 0;
    bool opened = false;
    for (const QString& address : addresses) {
        if (gps_open(address.toUtf8().constData(), port_.toUtf8().constData(), &c->data) == 0) {
            opened = true;
            break;
        }
        // errno is saved at once, before another call can change it. If all addresses fail, the
        // last one's error is reported.
        error = errno;
    }
    if (!opened) {
        lost(QStringLiteral("cannot connect to gpsd at %1:%2 (%3)").arg(host_, port_, QString::fromLocal8Bit(gps_errstr(error))));
        return;
    }
    c->open = true;
    if (gps_stream(&c->data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
        // Handed over before lost() so that lost() closes it ahead of scheduling the next attempt.
        connection_ = std::move(c);
        lost(QStringLiteral("gpsd at %1:%2 does not stream reports").arg(host_, port_));
        return;
    }
    connection_ = std::move(c);
    reportedLost_ = false;
    // Created after connection_ is set, because readReports() uses connection_ without checking
    // it.
    notifier_ = new QSocketNotifier(qintptr(connection_->data.gps_fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readReports(); });
    Q_EMIT note(QStringLiteral("connected to %1").arg(name()));
}

void GpsdSource::readReports()
{
    gps_data_t& d = connection_->data;
    // One notification may carry several reports; libgps keeps what it has read.
    do {
        // lost() destroys the connection that d refers to, so nothing may touch d afterwards.
        if (gps_read(&d, nullptr, 0) < 0) {
            lost(QStringLiteral("gpsd at %1:%2 went away").arg(host_, port_));
            return;
        }
        // In a do loop, continue goes to the gps_waiting() test, so reports still waiting are
        // read.
        if (!(d.set & (MODE_SET | LATLON_SET)))
            continue;
        const bool fixed = d.fix.mode >= MODE_2D && std::isfinite(d.fix.latitude) && std::isfinite(d.fix.longitude);
        if (fixed && (d.set & LATLON_SET)) {
            hadFix_ = true;
            Q_EMIT receiverMode(d.fix.mode >= MODE_3D ? QStringLiteral("3D") : QStringLiteral("2D"));
            // A report without the receiver's time (the first of a device) is taken as now.
            const qint64 ms = d.fix.time.tv_sec > 0 ? qint64(d.fix.time.tv_sec) * 1000 + d.fix.time.tv_nsec / 1000000 : 0;
            // The time is in milliseconds since 1970: 10 s and 250000000 ns give 10250.
            Q_EMIT fix(GeoPoint{d.fix.latitude, d.fix.longitude}, ms);
        } else if (!fixed && (d.set & MODE_SET) && hadFix_) {
            // Clearing the flag makes this one signal per lost fix, not one for each report
            // without a fix.
            hadFix_ = false;
            Q_EMIT noFix(QStringLiteral("the receiver has no fix"));
        }
        // The structure is reused for the next report, which would otherwise appear to carry this
        // one's time if it had none.
        d.set = 0;
        d.fix.time = {};
    } while (gps_waiting(&d, 0));
}

void GpsdSource::lost(const QString& why)
{
    // Called from the notifier's own signal: it goes once that has returned.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // The notifier is disabled before this closes the socket, so it does not watch a closed
    // descriptor.
    connection_.reset();
    hadFix_ = false;
    // noFix is sent for each failed attempt, but the note only once per outage: reportedLost_
    // stays set until a connection succeeds.
    Q_EMIT noFix(why);
    if (!reportedLost_)
        Q_EMIT note(why + QStringLiteral("; trying again every second"));
    reportedLost_ = true;
    timer_.singleShot(kRetryMs, this, [this] { connectToDaemon(); });
}
