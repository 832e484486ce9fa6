#include "editor/EditorWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "console/EditorLauncher.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "controls/stopname/ScrollClock.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "panel/Form1.h"

namespace {

class StillClock final : public ScrollClock {
public:
    qint64 nowMs() const override { return 0; }
};

QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<std::uint16_t>(std::uint16_t(v), b);
    return QByteArray(b, 2);
}

QByteArray record(const QByteArray& name, int seiri, const QList<int>& fares)
{
    QByteArray r = le16(int(name.size())) + name + le16(seiri);
    for (int k = 1; k <= 150; ++k)
        r += le16(k <= fares.size() ? fares.at(k - 1) : 0);
    return r;
}

// 駅前 (ticket 1), 市役所 (2, fare 170 from ticket 1), 中央公園 (3: 190, 170).
QByteArray route()
{
    return le16(3) + record("\x89\x77\x91\x4F", 1, {}) + record("\x8E\x73\x96\xF0\x8F\x8A", 2, {170})
         + record("\x92\x86\x89\x9B\x8C\xF6\x89\x80", 3, {190, 170});
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EditorWindow::Options o;
        o.scrollClock = &clock;
        o.rememberRecent = false;
        window = std::make_unique<EditorWindow>(std::move(o));
        window->show();
        window->activateWindow();
    }

    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Real key presses to whatever has the focus, the way a user types.
    void type(Qt::Key key, const QString& text = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window->table();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
        QApplication::processEvents();
    }

    StillClock clock;
    QTemporaryDir dir;
    std::unique_ptr<EditorWindow> window;
};

} // namespace

TEST_F(EditorWindowTest, OpensWithTitleCurrentCellAndLitPreview)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 12.hy3[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->table().currentIndex().row(), 0);
    EXPECT_EQ(window->table().currentIndex().column(), RouteDocument::kNameColumn);

    // Stop 3 on the panel: the name in dots, fares in the first two digits, the third unlit.
    window->table().setCurrentIndex(window->table().model()->index(2, 0));
    Form1& panel = window->preview().panel();
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage blank = [&] {
        PanelPreview other(nullptr, &clock);
        other.showStop(StopRecord{}, 1, QString());
        return other.panel().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }();
    auto differs = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != blank.pixel(x, y);
        return n;
    };
    EXPECT_GT(differs(QRect(40, 23, 35, 192)), 100) << "stop name";
    EXPECT_GT(differs(QRect(130, 40, 57, 29)), 20) << "fare 1";
    EXPECT_GT(differs(QRect(193, 40, 57, 29)), 20) << "fare 2";
    EXPECT_EQ(differs(QRect(256, 40, 57, 29)), 0) << "fare 3 is 0";
}

TEST_F(EditorWindowTest, TypingANameAndSavingChangesOnlyThatName)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    window->table().setFocus();
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(path), route()) << "an unchanged file saves byte for byte";

    type(Qt::Key_A, QStringLiteral("A"));
    type(Qt::Key_B, QStringLiteral("B"));
    type(Qt::Key_C, QStringLiteral("C"));
    type(Qt::Key_Return);
    EXPECT_EQ(window->document().stop(0).Chimei, QStringLiteral("ABC"));
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(window->isWindowModified());
    QByteArray expected = route();
    expected.replace(2, 2 + 4, le16(3) + "ABC");
    EXPECT_EQ(read(path), expected);
}

TEST_F(EditorWindowTest, DamagedFileOpensAsFarAsItReads)
{
    const QString path = write(route().left(400), QStringLiteral("7.hy3"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("the file ends inside stop 2 of 3"))) << qPrintable(window->lastMessage());
    // Stop 1 in full and what there is of stop 2 (its name); stop 3 is not in the file.
    ASSERT_EQ(window->document().stopCount(), 2);
    EXPECT_EQ(window->document().stop(0).Chimei, QStringLiteral("駅前"));
    EXPECT_EQ(window->document().stop(1).Chimei, QStringLiteral("市役所"));
    EXPECT_TRUE(window->problemList().item(0)->text().contains(QStringLiteral("ends inside")));
    EXPECT_TRUE(window->save()) << qPrintable(window->lastMessage());
    EXPECT_EQ(read(path), route().left(400)) << "unchanged: saved as it was read";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EditorWindowTest, AnnouncementsBesideTheFareFileAreSavedWithIt)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    const QByteArray tape("\x8E\x9F\x82\xCD,1,1\r\n\"a,b\",0,2\r\n");
    const QString tapePath = write(tape, QStringLiteral("12tp.csv"));
    ASSERT_TRUE(window->openFile(path));
    ASSERT_EQ(window->document().announcements().size(), 2u);
    EXPECT_EQ(window->document().announcements()[1].Text, QStringLiteral("a,b"));
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(tapePath), tape);

    window->document().setAnnouncement(1, {QStringLiteral("終点"), 1, 0});
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(tapePath), QByteArray("\"\x8E\x9F\x82\xCD\",1,1\r\n\"\x8F\x49\x93\x5F\",1,0\r\n"));
    EXPECT_EQ(read(path), route());
}

TEST_F(EditorWindowTest, NewRouteAndAMissingFile)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 新規[*]"));
    const QString path = dir.filePath(QStringLiteral("5.hy3"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 5.hy3[*]"));
    window->document().setCell(0, 0, QStringLiteral("始発"));
    window->document().setCell(1, 0, QStringLiteral("終点"));
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(path).size(), 2 + 2 * 304 + 8);
}

TEST(EditorLauncherTest, FindsTheEditorBesideTheProgramThenOnPath)
{
    QTemporaryDir dir;
    EXPECT_EQ(EditorLauncher::fareFile(QStringLiteral("/data/fares"), QStringLiteral("00012")),
              QStringLiteral("/data/fares/12.hy3"));
    EXPECT_EQ(EditorLauncher::fareFile(QString(), QStringLiteral("7")), QStringLiteral("7.hy3"));

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("nowhere"))));
    QString error;
    EXPECT_TRUE(EditorLauncher::findEditor(dir.path()).isEmpty());
    EXPECT_FALSE(EditorLauncher::start(dir.path(), QStringLiteral("1.hy3"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fd-edit"))) << qPrintable(error);

    QFile fake(dir.filePath(QStringLiteral("fd-edit")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(EditorLauncher::findEditor(dir.path()), fake.fileName());
    qputenv("PATH", oldPath);
}
