#include "gtfs/GtfsJapanese.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The %1 %2 ... markers of a template, in order of their numbers.
std::multiset<int> markers(const QString& text)
{
    std::multiset<int> out;
    static const QRegularExpression marker(u"%(\\d+)"_s);
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        out.insert(m.captured(1).toInt());
    return out;
}

std::string markerText(const std::multiset<int>& m)
{
    std::string out;
    for (const int n : m)
        out += '%' + std::to_string(n) + ' ';
    return out;
}

// Notes every template the import asks for while this program's tests run, the English
// left as it is; at the end each one must have its Japanese. Every test of the import's
// refusals and warnings thereby shows the editor has that message in Japanese too.
class Recorder : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (context && sourceText && std::string_view(context) == GtfsJapanese::kContext) {
            const QMutexLocker lock(&mutex_);   // the editor reads feeds off its window's thread
            asked_.insert(sourceText);
        }
        return {};
    }
    bool isEmpty() const override { return false; }
    std::set<std::string> asked() const
    {
        const QMutexLocker lock(&mutex_);
        return asked_;
    }

private:
    mutable QMutex mutex_;
    mutable std::set<std::string> asked_;
};

class EveryMessageAskedHasItsJapanese : public ::testing::Environment {
public:
    void SetUp() override
    {
        QCoreApplication::installTranslator(&recorder_);
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&recorder_);
        for (const std::string& english : recorder_.asked()) {
            const QString japanese = GtfsJapanese::japanese(english.c_str());
            EXPECT_FALSE(japanese.isEmpty()) << "no Japanese for: " << english;
            if (!japanese.isEmpty()) {
                EXPECT_EQ(markerText(markers(japanese)), markerText(markers(QString::fromUtf8(english))))
                    << english;
            }
        }
    }

private:
    Recorder recorder_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EveryMessageAskedHasItsJapanese);

} // namespace

TEST(GtfsJapanese, EveryTemplateKeepsItsMarkersOnceAndIsNamedOnce)
{
    std::set<std::string> seen;
    for (const GtfsJapanese::Entry* e = GtfsJapanese::begin(); e != GtfsJapanese::end(); ++e) {
        SCOPED_TRACE(e->english);
        EXPECT_TRUE(seen.insert(e->english).second) << "twice";
        const QString english = QString::fromUtf8(e->english);
        const QString japanese = QString::fromUtf8(e->japanese);
        ASSERT_FALSE(japanese.isEmpty());
        EXPECT_EQ(markerText(markers(japanese)), markerText(markers(english)));
        // Each marker once, numbered from 1 without a gap: QString::arg fills the lowest first.
        const std::multiset<int> m = markers(english);
        int expected = 1;
        for (const int n : m)
            EXPECT_EQ(n, expected++);
        // Never the English left in: a Japanese template holds Japanese.
        EXPECT_TRUE(japanese.contains(QRegularExpression(u"[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"_s)));
    }
    EXPECT_GE(seen.size(), 50u);
}

TEST(GtfsJapanese, TranslatesTheImportsTemplatesAndNothingElse)
{
    const GtfsJapanese ja;
    EXPECT_EQ(ja.translate("Gtfs", "%1 line %2: the text is not UTF-8"), u"%1 %2 行目: 文字コードが UTF-8 ではありません"_s);
    EXPECT_TRUE(ja.translate("Gtfs", "no such template").isEmpty());
    EXPECT_TRUE(ja.translate("QFileDialog", "%1 line %2: the text is not UTF-8").isEmpty());

    // Installed, the import's messages come out in Japanese; removed, in English again.
    const char* text = "trips.txt has no trip %1";
    EXPECT_EQ(QCoreApplication::translate("Gtfs", text).arg(u"\"T9\""_s), u"trips.txt has no trip \"T9\""_s);
    GtfsJapanese installed;
    QCoreApplication::installTranslator(&installed);
    EXPECT_EQ(QCoreApplication::translate("Gtfs", text).arg(u"\"T9\""_s), u"trips.txt に便 \"T9\" がありません"_s);
    QCoreApplication::removeTranslator(&installed);
    EXPECT_EQ(QCoreApplication::translate("Gtfs", text).arg(u"\"T9\""_s), u"trips.txt has no trip \"T9\""_s);
}
