// A plug-in laid out once: texts shaped only when their value changes, the
// file read again only when it changed, and long values cut to what a
// ticket holds.
#include <gtest/gtest.h>

#include <QImage>
#include <QThread>

#include "PluginFixture.h"
#include "preview/TicketLayout.h"
#include "preview/TicketPluginCache.h"
#include "preview/TicketPluginReader.h"
#include "preview/TicketTemplate.h"

TEST(TicketLayout, ShapesATextOnlyWhenItsValueChanges)
{
    const TicketPluginReadResult r = TicketPluginReader::parse(toBytes(minimalPlugin()));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    TicketLayout layout(*r.plugin);
    QImage img(r.plugin->size, QImage::Format_RGB32);
    TicketValues v;
    v.stopName = QStringLiteral("市民病院前");
    v.ticketNumber = 7;
    layout.draw(v, img);
    EXPECT_EQ(layout.shapings(), 3) << "整理券, the stop and the number";
    const QImage first = img.copy();
    layout.draw(v, img);
    EXPECT_EQ(layout.shapings(), 3) << "the same stop again shapes nothing";
    EXPECT_EQ(img, first);
    v.ticketNumber = 8;
    layout.draw(v, img);
    EXPECT_EQ(layout.shapings(), 4) << "only the number changed";
    EXPECT_NE(img, first);
}

TEST(TicketTemplate, LongValuesAreCutToWhatATicketHolds)
{
    QString why;
    const auto t = TicketTemplate::parse(QStringLiteral("{stop}/{company}/{date}/{time}"), &why);
    ASSERT_TRUE(t) << why.toStdString();
    TicketValues v;
    v.stopName = QString(32767, QChar(0x99C5));
    // A surrogate pair that straddles the cut is left out whole.
    v.company = QString(39, QLatin1Char('a')) + QString::fromUcs4(U"\U00020B9F");
    v.setDate(QString(100, QLatin1Char('d')));
    v.setTime(QString(100, QLatin1Char('t')));
    const QString out = t->expand(v);
    const QStringList parts = out.split(QLatin1Char('/'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QString(TicketTemplate::kMaxFreeTextChars, QChar(0x99C5)));
    EXPECT_EQ(parts[1], QString(39, QLatin1Char('a')));
    EXPECT_EQ(parts[2].size(), TicketTemplate::kMaxFreeTextChars);
    EXPECT_EQ(parts[3].size(), TicketTemplate::kMaxFreeTextChars);
    EXPECT_LE(out.size(), t->maxChars());
}

TEST(TicketPluginCache, ReadsAFileAgainOnlyWhenItChanged)
{
    PluginFiles files;
    const QString a = files.write(QStringLiteral("a.4SP"), toBytes(minimalPlugin()));
    TicketPluginCache cache;
    ASSERT_NE(cache.layout(a), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(cache.layout(a), nullptr);
    EXPECT_EQ(cache.reads(), 1);

    // Edited in place: larger now, read again.
    QJsonObject wider = minimalPlugin();
    wider[QStringLiteral("width")] = 300;
    files.write(QStringLiteral("a.4SP"), toBytes(wider));
    ASSERT_NE(cache.layout(a), nullptr);
    EXPECT_EQ(cache.layout(a)->plugin().size.width(), 300);
    EXPECT_EQ(cache.reads(), 2);

    // Another path, then a broken file: each read once, the broken one keeps its reason.
    EXPECT_NE(cache.layout(basicSample()), nullptr);
    const QString broken = files.write(QStringLiteral("broken.4SP"), QByteArray("{"));
    EXPECT_EQ(cache.layout(broken), nullptr);
    EXPECT_EQ(cache.layout(broken), nullptr);
    EXPECT_FALSE(cache.error().isEmpty());
    EXPECT_EQ(cache.reads(), 4);
    EXPECT_EQ(cache.layout(files.path(QStringLiteral("missing.4SP"))), nullptr);
}
