#pragma once
// A small GTFS feed written by a test, as a folder or as a zip archive.
#include <QDir>
#include <QFile>
#include <QString>
#include <map>

#include <zip.h>

struct GtfsFeedFixture {
    std::map<QString, QByteArray> files;

    // Two routes of one agency. R1 direction 0 (T1): 駅前 (Z1) → 本町, 二丁目 (Z1, no
    // boarding) → 市役所前 (Z2) → 車庫前 (Z3, no boarding), its stop_times out of order with
    // sequences 2, 5, 10, 30 (so "10" sorts after "5"). Fares: 160 inside Z1; Z1→Z2 210 on R1
    // and 300 for every route (the lower wins); Z1→Z3 300 for every route; Z2→Z3 none.
    static GtfsFeedFixture sample()
    {
        GtfsFeedFixture f;
        f.files[QStringLiteral("agency.txt")] = "\xEF\xBB\xBF" "agency_id,agency_name\r\nA,\"市営バス\"\r\n";
        f.files[QStringLiteral("stops.txt")] =
            "stop_id,stop_name,zone_id,tts_stop_name,stop_lat,stop_lon\r\n"
            "S1,駅前,Z1,,35.0,139.5\r\n"
            "S2,\"本町, 二丁目\",Z1,ほんまちにちょうめ,35.1,139.25\r\n"
            "S3,\"市役所\"\"前\"\"\",Z2,,35.2, 139.125 \r\n"
            "S4,車庫前,Z3,,-35.3,+139.0\r\n";
        f.files[QStringLiteral("routes.txt")] =
            "route_id,agency_id,route_short_name,route_long_name,route_type\nR1,A,1,駅前線,3\nR2,A,2,循環線,3\n";
        f.files[QStringLiteral("trips.txt")] =
            "route_id,service_id,trip_id,direction_id,trip_headsign\n"
            "R1,W,T1,0,車庫前\nR1,W,T2,1,駅前\nR1,W,T3,0,車庫前\nR2,W,T4,,\n";
        f.files[QStringLiteral("stop_times.txt")] =
            "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\n"
            "T1,08:10:00,08:10:00,S3,10,0,0\n"
            "T1,08:00:00,08:00:00,S1,2,,\n"
            "T1,08:05:00,08:05:00,S2,5,1,0\n"
            "T1,08:20:00,08:20:00,S4,30,1,0\n"
            "T2,09:00:00,09:00:00,S4,1,0,0\n"
            "T2,09:10:00,09:10:00,S1,2,0,0\n"
            "T3,10:00:00,10:00:00,S1,1,0,0\n"
            "T3,10:10:00,10:10:00,S3,2,0,0\n"
            "T4,11:00:00,11:00:00,S2,1,0,0\n"
            "T4,11:10:00,11:10:00,S3,2,0,0\n";
        f.files[QStringLiteral("fare_attributes.txt")] =
            "fare_id,price,currency_type,payment_method,transfers\nF1,160,JPY,0,0\nF2,210,JPY,0,0\nF3,300.0,JPY,0,0\n";
        f.files[QStringLiteral("fare_rules.txt")] =
            "fare_id,route_id,origin_id,destination_id\nF1,,Z1,Z1\nF3,,Z1,Z2\nF2,R1,Z1,Z2\nF3,,Z1,Z3\n";
        f.files[QStringLiteral("translations.txt")] = "trans_id,lang,translation\n駅前,ja-Hrkt,えきまえ\n駅前,en,Ekimae\n";
        return f;
    }

    bool writeFolder(const QString& dir) const
    {
        if (!QDir().mkpath(dir))
            return false;
        for (const auto& [name, bytes] : files) {
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return false;
        }
        return true;
    }

    // inFolder puts the files under a folder inside the archive, as zipping a folder does.
    bool writeZip(const QString& path, const QString& inFolder = {}) const
    {
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!z)
            return false;
        for (const auto& [name, bytes] : files) {
            zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            const QByteArray entry = (inFolder.isEmpty() ? name : inFolder + u'/' + name).toUtf8();
            if (!src || zip_file_add(z, entry.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(src);
                zip_discard(z);
                return false;
            }
        }
        return zip_close(z) == 0;
    }
};
