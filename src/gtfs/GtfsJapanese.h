#pragma once
// The import's warnings and refusals in Japanese, for the editor's route makers. The import
// builds its messages from English templates in the "Gtfs" context; this translator gives the
// Japanese template with the same %1 %2 ... markers. The command-line tool installs none of it
// and keeps the English.
#include <QTranslator>

class GtfsJapanese : public QTranslator {
    Q_OBJECT
public:
    static constexpr const char* kContext = "Gtfs";

    struct Entry {
        const char* english;
        const char* japanese;
    };
    // Every template the import can emit, with its Japanese.
    static const Entry* begin();
    static const Entry* end();
    // The Japanese of english, or an empty string when there is none.
    static QString japanese(const char* english);

    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
