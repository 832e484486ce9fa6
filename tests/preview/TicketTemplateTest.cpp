/*
 * Parses ticket text templates and checks what they print for one fixed stop, which templates are
 * refused, and which values a template reports using. Parsing comes first and yields either a
 * template or an error text; expanding then fills in the values.
 */
#include <gtest/gtest.h>

#include "preview/TicketTemplate.h"

namespace {

// Date and time vary by case because their spelling decides the outcome; the other values are
// fixed in the test body.
struct ExpandCase {
    const char* name;
    const char* text;
    const char* date;
    const char* time;
    const char* expected;
};

// By name in test listings, not as a byte dump.
void PrintTo(const ExpandCase& c, std::ostream* os)
{
    *os << c.name;
}


class TemplateExpansion : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(TemplateExpansion, PrintsTheValuesOfTheStop)
{
    const ExpandCase& c = GetParam();
    QString error;
    const auto t = TicketTemplate::parse(QString::fromUtf8(c.text), &error);
    ASSERT_TRUE(t) << error.toStdString();
    TicketValues v;
    v.stopName = QStringLiteral("市民病院前");
    v.ticketNumber = 7;
    v.stopNo = 12;
    v.route = 5;
    v.company = QStringLiteral("さくら台バス");
    v.setDate(QString::fromUtf8(c.date));
    v.setTime(QString::fromUtf8(c.time));
    EXPECT_EQ(t->expand(v), QString::fromUtf8(c.expected));
}

// A date with dashes is read month first, so 03-04-2024 is 4 March, while one with slashes starts
// with the year. Month 13 is no date: {date} then prints the text as it came and {month} prints
// nothing. A width pads with zeros, so 7 with :3 gives 007.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateExpansion,
    ::testing::Values(
        ExpandCase{"Fixed", "整理券", "", "", "整理券"},
        ExpandCase{"Stop", "{stop}から乗車", "", "", "市民病院前から乗車"},
        ExpandCase{"NumberPadded", "No.{number:3} 停{stopNo} 系統{route:2}", "", "", "No.007 停12 系統05"},
        ExpandCase{"Company", "{company}", "", "", "さくら台バス"},
        ExpandCase{"SystemDate", "{year}年{month}月{day}日", "03-04-2024", "", "2024年3月4日"},
        ExpandCase{"FixedDate", "{yy}.{month:2}.{day:2}", "2009/02/08", "", "09.02.08"},
        ExpandCase{"DateNormalised", "{date}", "12-31-2023", "", "2023/12/31"},
        ExpandCase{"DateUnreadableKeptAsText", "[{date}][{year}]", "いつか", "", "[いつか][]"},
        ExpandCase{"DateOutOfRange", "[{date}][{month}]", "13-01-2024", "", "[13-01-2024][]"},
        ExpandCase{"Time", "{time} {hour}時{minute:2}分{second:2}秒", "", "08:05:09", "08:05 8時05分09秒"},
        ExpandCase{"TimeUnreadable", "[{time}][{hour}]", "", "25:00:00", "[25:00:00][]"},
        ExpandCase{"Braces", "{{stop}} }}", "", "", "{stop} }"}),
    [](const auto& info) { return std::string(info.param.name); });

// Widths run from 1 to 9, so 0 and 10 are refused, and fields such as {company} and {date} take
// none. A space inside the braces is not trimmed.
TEST(TicketTemplate, RejectsWhatItCannotPrint)
{
    for (const char* bad : {"{", "}", "{stop", "{ stop}", "{unknown}", "{number:0}", "{number:10}", "{number:x}",
                            "{company:2}", "{date:4}"}) {
        QString error;
        EXPECT_FALSE(TicketTemplate::parse(QString::fromUtf8(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

TEST(TicketTemplate, KnowsWhichValuesItPrints)
{
    // The error pointer may be null when the caller does not want the text.
    const auto t = TicketTemplate::parse(QStringLiteral("{month}月 {minute}"), nullptr);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->usesDate());
    EXPECT_TRUE(t->usesTime());
    EXPECT_FALSE(t->uses(TicketTemplate::Field::Stop));
    const auto fixed = TicketTemplate::parse(QStringLiteral("整理券"), nullptr);
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->usesDate());
    EXPECT_FALSE(fixed->usesTime());
}

} // namespace
