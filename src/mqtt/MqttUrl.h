#pragma once
// Where a bus lives: mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS. User and password
// may be percent-encoded; the port defaults to 1883 (8883 with TLS).
#include <QString>
#include <optional>

struct MqttUrl {
    bool tls = false;
    QString host;
    int port = 1883;
    QString user;          // empty: no user name sent
    QString password;
    bool hasPassword = false;
    QString bus;           // one topic level: no '/', '+', '#'
    QString caFile;        // TLS: the CA certificates; empty: the system's

    struct Parsed;
    // The reasons of a refusal never show the password.
    static Parsed parse(const QString& text);

    // The URL without the password, for messages.
    QString display() const;
    // "fd630/BUS/"
    QString topicPrefix() const;

    bool operator==(const MqttUrl&) const = default;
};

struct MqttUrl::Parsed {
    std::optional<MqttUrl> url;
    QString error;
};
