/*
 * Checks how a plug-in file becomes a PluginInfo, how that becomes the capability rows, and how
 * SetPlgin spreads the result over a list, a notes box, the preview and a company combo box. The
 * expected rows of the two sample plug-ins are shared constants, used both for the row builder
 * alone and for the full load. A failed read returns 0, and through SetPlgin it must leave all
 * four targets as they were.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "PluginFixture.h"
#include "preview/SeirikenPreview.h"
#include "preview/SetPlgin.h"
#include "preview/Zorb.h"

namespace {

QStringList rowsOf(const QListWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

QStringList itemsOf(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

const QStringList kBasicRows = {
    QStringLiteral("日付の印字 ---> 可能"),     QStringLiteral("時刻の印字 ---> 可能"),
    QStringLiteral("系統番号の印字 ---> 可能"), QStringLiteral("停名の印字 ---> 可能"),
    QStringLiteral("バーコード印字 ---> 不可"), QStringLiteral("社名切り替え:---> 不可"),
};

// A plug-in with barcodes gets four more rows than one without, placed between the barcode row and
// the company row, which makes ten instead of six.
const QStringList kBarcodeRows = {
    QStringLiteral("日付の印字 ---> 可能"),
    QStringLiteral("時刻の印字 ---> 可能"),
    QStringLiteral("系統番号の印字 ---> 可能"),
    QStringLiteral("停名の印字 ---> 可能"),
    QStringLiteral("バーコード印字 ---> 可能"),
    QStringLiteral("バーコード本数 ---> 1"),
    QStringLiteral("バーコード系統方式 ---> 連番式"),
    QStringLiteral("設定可能な系統範囲 ---> 1 ～ 999"),
    QStringLiteral("停留所認識範囲 ---> 1 ～ 301"),
    QStringLiteral("社名切り替え:---> 可能"),
};

const QStringList kCompanies = {QStringLiteral("さくら台バス"), QStringLiteral("あおば観光バス"),
                                QStringLiteral("みなと野交通")};

TEST(PluginCapabilityRows, SamplesListTheirCapabilities)
{
    PluginInfo basic;
    ASSERT_NE(Zorb_GetPlgInfo(basicSample(), basic), 0);
    EXPECT_EQ(PluginCapabilityRows(basic), kBasicRows);
    // Fields 1 and 2 hold the picture's width and height, and field 13 the number of companies: 0
    // here, 3 for the barcode sample, matching kCompanies.
    EXPECT_EQ(basic.field[1], 220);
    EXPECT_EQ(basic.field[2], 93);
    EXPECT_EQ(basic.field[13], 0);

    PluginInfo barcode;
    ASSERT_NE(Zorb_GetPlgInfo(barcodeSample(), barcode), 0);
    EXPECT_EQ(PluginCapabilityRows(barcode), kBarcodeRows);
    EXPECT_EQ(barcode.field[1], 230);
    EXPECT_EQ(barcode.field[2], 112);
    EXPECT_EQ(barcode.field[13], 3);
}

TEST(PluginCapabilityRows, OnlyOneMeansPossibleAndSchemeTwoIsRoutePlusFlag)
{
    PluginInfo info;
    // The print flags 2, -1, 1 and 0 give one possible row, the third, since any value other than
    // 1 counts as not possible. The company row differs: its field is a count, so 5 also reads as
    // possible. The 4095 and the 50 return as the upper ends of the route and stop ranges.
    info.field = {0, 10, 10, 2, -1, 1, 0, 1, 2, 4095, 2, 0, 50, 5};
    EXPECT_EQ(PluginCapabilityRows(info),
              (QStringList{QStringLiteral("日付の印字 ---> 不可"), QStringLiteral("時刻の印字 ---> 不可"),
                           QStringLiteral("系統番号の印字 ---> 可能"), QStringLiteral("停名の印字 ---> 不可"),
                           QStringLiteral("バーコード印字 ---> 可能"), QStringLiteral("バーコード本数 ---> 2"),
                           QStringLiteral("バーコード系統方式 ---> 系統番号＋往復フラグ"),
                           QStringLiteral("設定可能な系統範囲 ---> 1 ～ 4095"),
                           QStringLiteral("停留所認識範囲 ---> 0 ～ 50"), QStringLiteral("社名切り替え:---> 可能")}));
    // The four barcode detail rows drop out, so ten rows become six even though their fields still
    // hold values.
    info.field[7] = 2;   // not exactly 1: no barcode rows
    info.field[13] = 0;
    EXPECT_EQ(PluginCapabilityRows(info).size(), 6);
    EXPECT_EQ(PluginCapabilityRows(info).back(), QStringLiteral("社名切り替え:---> 不可"));
}

TEST(Zorb, InvalidFileGivesNoInfoAndItsReasonAsNotes)
{
    PluginFiles files;
    const QString bad = files.write(QStringLiteral("v2.4SP"), QByteArray(R"({"format":"seiriken-plugin","version":2})"));
    PluginInfo info;
    EXPECT_EQ(Zorb_GetPlgInfo(bad, info), 0);
    // After a failed read the info equals a default one, so no half-read values remain in it.
    EXPECT_EQ(info.field, PluginInfo{}.field);
    QPlainTextEdit notes;
    // Called directly, this puts the reason for the failure into the notes, unlike SetPlgin, which
    // keeps the old notes when a load fails.
    Zorb_SetPlgComment(bad, &notes);
    EXPECT_TRUE(notes.toPlainText().contains(QStringLiteral("対応していない版です"))) << notes.toPlainText().toStdString();
    // An empty string is the sign of a valid plug-in; otherwise it holds the reason.
    EXPECT_FALSE(Zorb_PluginError(bad).isEmpty());
    EXPECT_TRUE(Zorb_PluginError(basicSample()).isEmpty());
    QComboBox list;
    Zorb_SetCorpAddList(bad, &list);
    EXPECT_EQ(list.count(), 0);
    // A null target must be accepted for an invalid file too; these calls pass by not crashing.
    Zorb_SetPlgComment(bad, nullptr);
    Zorb_SetCorpAddList(bad, nullptr);
}

// The options page and the console's preview area as SetPlgin sees them.
struct Targets {
    QListWidget List1;
    QPlainTextEdit txtPlginComment;
    SeirikenPreview picSeirikenPrev;
    QComboBox Combo1;

    // Passes the same four widgets on each call, so a test can load several files in a row and see
    // what an earlier load left behind.
    std::int32_t load(const QString& path)
    {
        return SetPlgin(path, &List1, &txtPlginComment, &picSeirikenPrev, &Combo1);
    }
};

TEST(SetPlgin, LoadsNotesRowsSizeAndCompanies)
{
    Targets t;
    ASSERT_NE(t.load(barcodeSample()), 0);
    EXPECT_EQ(rowsOf(t.List1), kBarcodeRows);
    EXPECT_TRUE(t.txtPlginComment.toPlainText().startsWith(QStringLiteral("さくら台地区の各社共通の整理券です。\n")));
    EXPECT_EQ(t.picSeirikenPrev.size(), QSize(230, 112));
    EXPECT_EQ(t.picSeirikenPrev.image().size(), QSize(230, 112));
    EXPECT_EQ(itemsOf(t.Combo1), kCompanies);
    // Filling the list must not select its first entry by itself, which would look like a choice
    // the user had made.
    EXPECT_EQ(t.Combo1.currentIndex(), -1) << "no company chosen yet";

    // Loading it again lists the same, with no company twice.
    ASSERT_NE(t.load(barcodeSample()), 0);
    // The second load must replace the old contents, because appending would double both the rows
    // and the companies.
    EXPECT_EQ(rowsOf(t.List1), kBarcodeRows);
    EXPECT_EQ(itemsOf(t.Combo1), kCompanies);
}

TEST(SetPlgin, PluginWithoutCompaniesLeavesTheCompanyListAlone)
{
    Targets t;
    // This entry stands for what an earlier plug-in left. The basic sample has a company count of
    // 0, so the combo box is neither cleared nor filled.
    t.Combo1.addItem(QStringLiteral("前の社"));
    ASSERT_NE(t.load(basicSample()), 0);
    EXPECT_EQ(rowsOf(t.List1), kBasicRows);
    EXPECT_EQ(t.picSeirikenPrev.size(), QSize(220, 93));
    EXPECT_EQ(itemsOf(t.Combo1), QStringList{QStringLiteral("前の社")});
}

TEST(SetPlgin, EmptyOrInvalidPathChangesNothing)
{
    PluginFiles files;
    const QString broken = files.write(QStringLiteral("broken.4SP"), QByteArray("not json"));
    Targets t;
    ASSERT_NE(t.load(basicSample()), 0);
    // Replaces the loaded notes with a text found in no sample, so any write to the box during a
    // failed load would show.
    t.txtPlginComment.setPlainText(QStringLiteral("前の特記事項"));
    // Three ways to fail: no path at all, a file that is not JSON, and a file that does not exist.
    // The expected values are those of the basic sample loaded before, including its empty company
    // list.
    for (const QString& path : {QString(), broken, files.path(QStringLiteral("missing.4SP"))}) {
        EXPECT_EQ(t.load(path), 0);
        EXPECT_EQ(rowsOf(t.List1), kBasicRows);
        EXPECT_EQ(t.txtPlginComment.toPlainText(), QStringLiteral("前の特記事項"));
        EXPECT_EQ(t.picSeirikenPrev.size(), QSize(220, 93));
        EXPECT_EQ(t.Combo1.count(), 0);
    }
}

TEST(SetPlgin, AcceptsMissingTargets)
{
    // With no widgets to fill, the return value still tells whether the plug-in could be read.
    EXPECT_NE(SetPlgin(barcodeSample(), nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
