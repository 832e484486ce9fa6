#pragma once
// A text of the ticket layout with placeholders such as "{number}" or
// "{month}月{day}日". Parsed once; expanded with the values of one stop.
#include <QString>
#include <optional>
#include <vector>

// The values of one ticket, already split into their printable parts.
struct TicketValues {
    QString stopName;
    int ticketNumber = 0;
    int stopNo = 0;
    int route = 0;
    QString company;
    // The date as handed over, and its parts when it could be read.
    QString dateText;
    int year = 0, month = 0, day = 0;   // 0 = unknown
    QString timeText;
    int hour = -1, minute = -1, second = -1;   // -1 = unknown

    // "mm-dd-yyyy" or "yyyy/mm/dd"; anything else keeps only dateText.
    void setDate(const QString& text);
    // "hh:mm:ss" (or "hh:mm").
    void setTime(const QString& text);
};

class TicketTemplate {
public:
    enum class Field {
        Literal, Stop, Number, StopNo, Route, Company,
        Date, Year, Year2, Month, Day, Time, Hour, Minute, Second
    };
    struct Piece {
        Field field = Field::Literal;
        QString literal;
        int width = 0;   // zero padding of a number, 0 = none
    };

    // A free text (stop name, company, a date or time that did not parse)
    // prints at most this many characters; a number at most kMaxNumberChars.
    // What a ticket can hold, and what bounds the cost of drawing it.
    static constexpr int kMaxFreeTextChars = 40;
    static constexpr int kMaxNumberChars = 11;

    // Parses text; on failure returns nothing and sets error.
    static std::optional<TicketTemplate> parse(const QString& text, QString* error);

    QString expand(const TicketValues& v) const;
    // The most characters expand() can give.
    int maxChars() const;
    bool uses(Field f) const;
    bool usesDate() const;
    bool usesTime() const;
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
};
