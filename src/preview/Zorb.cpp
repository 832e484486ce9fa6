/*
 * Reads a plug-in file and passes on one part of the result: capability numbers, notes, company
 * names, the error text or a finished drawing. The functions share no state. Zorb_GetPlgInfo()
 * packs the capabilities into PluginInfo by index and PluginCapabilityRows() turns the same
 * indexes into text, so a change to the numbering must be made in both.
 */
#include "preview/Zorb.h"

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>

#include "preview/TicketPluginReader.h"
#include "preview/TicketRenderer.h"

namespace {

// Only 1 reads as possible, so this suits flags and not counts.
QString verdict(std::int32_t v)
{
    return v == 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可");
}

} // namespace

// On failure info keeps whatever the caller had in it, so check the return value before using the
// fields.
std::int32_t Zorb_GetPlgInfo(const QString& pluginPath, PluginInfo& info)
{
    const TicketPluginReadResult r = TicketPluginReader::readFile(pluginPath);
    if (!r.ok())
        return 0;
    const TicketPlugin& p = *r.plugin;
    auto& f = info.field;
    f[0] = p.version;
    f[1] = p.size.width();
    f[2] = p.size.height();
    f[3] = p.printsDate ? 1 : 0;
    f[4] = p.printsTime ? 1 : 0;
    f[5] = p.printsRoute ? 1 : 0;
    f[6] = p.printsStopName ? 1 : 0;
    f[7] = p.hasBarcode ? 1 : 0;
    f[8] = p.hasBarcode ? std::int32_t(p.barcodes.size()) : 0;
    f[9] = p.hasBarcode ? p.maxRoute : 0;
    // 0 without a barcode, 1 for the serial scheme, 2 for any other.
    f[10] = !p.hasBarcode ? 0 : p.barcode.scheme == BarcodeRouteScheme::Serial ? 1 : 2;
    f[11] = p.hasBarcode ? p.firstStop : 0;
    f[12] = p.hasBarcode ? p.lastStop : 0;
    f[13] = std::int32_t(p.companies.size());
    return 1;
}

void Zorb_SetPlgComment(const QString& pluginPath, QPlainTextEdit* box)
{
    if (box)
        box->setPlainText(Zorb_PlgCommentText(pluginPath));
}

QString Zorb_PlgCommentText(const QString& pluginPath)
{
    const TicketPluginReadResult r = TicketPluginReader::readFile(pluginPath);
    // A valid plug-in without notes gives an empty text, not an error.
    if (r.ok())
        return r.plugin->notes;
    return QStringLiteral("プラグインを読み込めません: ") + r.error;
}

void Zorb_SetCorpAddList(const QString& pluginPath, QComboBox* list)
{
    if (!list)
        return;
    const TicketPluginReadResult r = TicketPluginReader::readFile(pluginPath);
    // Entries are appended to those already in list. A row equals the corpIndex for drawing only
    // if list was empty before.
    if (r.ok())
        list->addItems(r.plugin->companies);
}

std::int32_t Zorb_DrawSeiriken(const QString& pluginPath, QImage& target, const QString& chimei,
                               const QString& date, const QString& time, std::int32_t route,
                               std::int16_t seiriNum, std::int16_t stopNo, std::int16_t corpIndex)
{
    // A rejected file returns before any drawing, leaving target as it was.
    const TicketPluginReadResult r = TicketPluginReader::readFile(pluginPath);
    if (!r.ok())
        return 0;
    TicketValues v;
    v.stopName = chimei;
    v.setDate(date);
    v.setTime(time);
    v.route = route;
    v.ticketNumber = seiriNum;
    v.stopNo = stopNo;
    v.company = TicketRenderer::companyFor(*r.plugin, corpIndex);
    TicketRenderer::draw(*r.plugin, v, target);
    return 1;
}

QString Zorb_PluginError(const QString& pluginPath)
{
    return TicketPluginReader::readFile(pluginPath).error;
}

QStringList PluginCapabilityRows(const PluginInfo& info)
{
    const auto& f = info.field;
    QStringList rows;
    rows << QStringLiteral("日付の印字 ") + verdict(f[3]);
    rows << QStringLiteral("時刻の印字 ") + verdict(f[4]);
    rows << QStringLiteral("系統番号の印字 ") + verdict(f[5]);
    rows << QStringLiteral("停名の印字 ") + verdict(f[6]);
    rows << QStringLiteral("バーコード印字 ") + verdict(f[7]);
    // The four barcode rows appear only with a barcode, giving ten rows instead of six, so the
    // company row has no fixed position.
    if (f[7] == 1) {
        rows << QStringLiteral("バーコード本数 ---> ") + QString::number(f[8]);
        rows << QStringLiteral("バーコード系統方式 ")
                    + (f[10] == 1 ? QStringLiteral("---> 連番式") : QStringLiteral("---> 系統番号＋往復フラグ"));
        rows << QStringLiteral("設定可能な系統範囲 ") + QStringLiteral("---> 1 ～ ") + QString::number(f[9]);
        rows << QStringLiteral("停留所認識範囲 ---> ") + QString::number(f[11]) + QStringLiteral(" ～ ")
                    + QString::number(f[12]);
    }
    // This field is a count, so verdict() won't do: three companies would read as not possible.
    rows << QStringLiteral("社名切り替え:") + (f[13] >= 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可"));
    return rows;
}
