/*
 * Runs a mosquitto process for as long as the object lives. The constructor picks a port, writes
 * the configuration into a temporary directory and calls start(), which returns once a plain TCP
 * connection succeeds or its time is up. Port and configuration stay the same for the object's
 * life, so start() after stop() brings the broker back under the same url(). Callers check
 * program() first, as it is empty where mosquitto is not installed.
 */
#pragma once
// A real Mosquitto for a test: its own configuration on a free local port, with or
// without a password file, stopped (or killed and started again) by the test.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class MosquittoBroker {
public:
    static QString program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }

    // user empty: anonymous clients allowed. `lines`: more of the configuration.
    explicit MosquittoBroker(const QString& user = {}, const QString& password = {}, const QString& lines = {})
        : port_(freePort())
    {
        // With persistence off the broker keeps retained messages in memory only, so after stop()
        // and start() they are gone until a client publishes them again.
        QString conf = QStringLiteral("listener %1 127.0.0.1\npersistence false\n").arg(port_) + lines;
        // As root the broker would change to its own user, who cannot read the test's files.
        if (geteuid() == 0)
            conf += QStringLiteral("user root\n");
        if (user.isEmpty()) {
            conf += QStringLiteral("allow_anonymous true\n");
        } else {
            const QString file = dir_.filePath(QStringLiteral("passwords"));
            // execute() waits for the tool to end, so the password file is written before the
            // broker is started. -c creates the file and -b takes the password from the arguments
            // instead of asking for it.
            QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd")),
                              {QStringLiteral("-c"), QStringLiteral("-b"), file, user, password});
            conf += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(file);
        }
        QFile f(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(conf.toUtf8());
        // Closing flushes the text to disk; the broker reads the file as soon as it starts.
        f.close();
        start();
    }
    ~MosquittoBroker() { stop(); }

    bool start()
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program(), {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
        if (!process_.waitForStarted(5000))
            return false;
        // Ready once the port takes connections.
        QElapsedTimer t;
        t.start();
        // A started process may not be listening yet, so the port is tried about every 10 ms, for
        // 10 seconds at most.
        while (t.elapsed() < 10000) {
            if (accepts())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            usleep(10000);
        }
        return false;
    }
    void stop()
    {
        // A second call does nothing, so the destructor can follow a stop() made by the test.
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(5000);
    }

    int port() const { return port_; }
    QString url(const QString& bus, const QString& who = {}) const
    {
        // With who "me" the host is preceded by "me@"; without who the @ is left out too.
        const QString login = who.isEmpty() ? QString() : who + u'@';
        return QStringLiteral("mqtt://") + login + QStringLiteral("127.0.0.1:%1/%2").arg(port_).arg(bus);
    }

private:
    static int freePort()
    {
        // The port in the zeroed address is 0, which lets the system choose a free one;
        // getsockname() then reads back which it was.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        ::close(s);
        return ntohs(a.sin_port);
    }
    bool accepts() const
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    // The directory is declared before process_ and so is removed after it, when the broker no
    // longer needs its files.
    QTemporaryDir dir_;
    int port_;
    QProcess process_;
};
