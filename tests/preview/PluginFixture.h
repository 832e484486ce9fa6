#pragma once
// Plug-in files for the tests: the shipped samples and a small valid plug-in
// that single cases break in one place.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

inline QString samplePlugin(const char* name)
{
    return QStringLiteral(FD_SOURCE_DIR "/samples/plugins/") + QLatin1String(name);
}

inline QString basicSample() { return samplePlugin("hikarino-basic.4SP"); }
inline QString barcodeSample() { return samplePlugin("sakuradai-barcode.4SP"); }

inline QJsonObject textItem(int x, int y, int w, int h, const QString& text, int size = 10)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y}, {QStringLiteral("w"), w}, {QStringLiteral("h"), h},
                       {QStringLiteral("text"), text}, {QStringLiteral("size"), size}};
}

// 120 x 60, prints the stop name and the ticket number only.
inline QJsonObject minimalPlugin()
{
    return QJsonObject{
        {QStringLiteral("format"), QStringLiteral("seiriken-plugin")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("width"), 120},
        {QStringLiteral("height"), 60},
        {QStringLiteral("prints"),
         QJsonObject{{QStringLiteral("date"), false}, {QStringLiteral("time"), false},
                     {QStringLiteral("route"), false}, {QStringLiteral("stopName"), true}}},
        {QStringLiteral("items"),
         QJsonArray{textItem(0, 0, 60, 20, QStringLiteral("整理券")),
                    textItem(0, 20, 120, 20, QStringLiteral("{stop}")),
                    textItem(60, 0, 60, 20, QStringLiteral("{number}"), 16)}}};
}

inline QByteArray toBytes(const QJsonObject& o)
{
    return QJsonDocument(o).toJson();
}

// Writes files into a temporary folder that lives as long as the object.
class PluginFiles {
public:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
