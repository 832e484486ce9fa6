#pragma once
// The binary settings file (.in4): fields back to back, little-endian, texts as
// a 16-bit byte count followed by their code page 932 bytes.
#include <QString>

#include "settings/IniSnapshot.h"

class QIODevice;

class IniFile {
public:
    enum class Status {
        Ok,
        Truncated,  // the file ended at or inside a number: that field and the rest are not in it
        BadText,    // a text's byte count runs past the end of the file
        IoError,    // the device failed
    };

    // Writes the whole snapshot. A text longer than 65535 bytes is cut at a
    // character boundary so the count still frames it. False (with a
    // description in error) when the device fails.
    static bool write(QIODevice& device, const IniSnapshot& snapshot, QString* error = nullptr);

    // The snapshot as bytes.
    static QByteArray encode(const IniSnapshot& snapshot);

    // Reads every field in file order into snapshot. Fields the file does not
    // hold keep the values snapshot came with (the caller's defaults); after
    // BadText or IoError so do the fields from the failing one on. error gets
    // a description for BadText and IoError.
    static Status read(QIODevice& device, IniSnapshot& snapshot, QString* error = nullptr);

    // Run-time error number shown in the settings loader's message for a status.
    static int errorNumber(Status status);

    // The length of a file whose every text is empty.
    static constexpr int kEmptyTextsSize = 274;
};

// Writes the snapshot to path through the safe writer: a failure leaves the previous
// file intact, and *error says "PATH: reason".
bool saveAtomically(const QString& path, const IniSnapshot& snapshot, QString* error = nullptr);
