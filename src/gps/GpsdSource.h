#pragma once
// Fixes from the gpsd daemon through libgps: connects to HOST:PORT, watches its
// reports and connects again when the daemon goes away or restarts.
#include <QString>
#include <QStringList>
#include <memory>

#include "gps/PositionSource.h"

class QSocketNotifier;
class SequenceTimer;

class GpsdSource : public PositionSource {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;

    GpsdSource(QString host, QString port, SequenceTimer& timer, QObject* parent = nullptr);
    ~GpsdSource() override;

    void start() override;
    QString name() const override;

    // "gpsd", "gpsd://HOST", "gpsd://HOST:PORT", "gpsd://[::1]:PORT"; false when
    // the text does not name gpsd, with error set when it does but is malformed.
    static bool parseAddress(const QString& text, QString* host, QString* port, QString* error);

private:
    void connectToDaemon();
    void connectTo(const QStringList& addresses);
    void readReports();
    void lost(const QString& why);

    struct Connection;
    QString host_;
    QString port_;
    SequenceTimer& timer_;
    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    int lookup_ = -1;   // the daemon's host name being looked up
    bool hadFix_ = false;
    bool reportedLost_ = false;
};
