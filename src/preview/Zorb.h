#pragma once
// The companion library's ticket functions. A ticket plug-in (.4SP) is a
// declarative JSON file (docs/plugin-format.md); it is read afresh by path at
// every call and never executes anything.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QComboBox;
class QImage;
class QPlainTextEdit;

// Fields 0..13: 0 format version, 1 width, 2 height, 3 date, 4 time, 5 route,
// 6 stop name, 7 barcode, 8 barcode count, 9 highest route, 10 barcode route
// scheme, 11 first stop, 12 last stop, 13 companies.
struct PluginInfo {
    std::array<std::int32_t, 14> field{};
};

// Non-zero when the file is a valid plug-in; info is filled then.
std::int32_t Zorb_GetPlgInfo(const QString& pluginPath, PluginInfo& info);

// Puts the plug-in's notes into box, or the reason why the file was rejected.
void Zorb_SetPlgComment(const QString& pluginPath, QPlainTextEdit* box);
// The text Zorb_SetPlgComment puts in the box.
QString Zorb_PlgCommentText(const QString& pluginPath);

// Adds the plug-in's company names to list (nothing for an invalid file).
void Zorb_SetCorpAddList(const QString& pluginPath, QComboBox* list);

// Draws the ticket of one stop into target (which keeps its size). The date
// comes as "mm-dd-yyyy" or "yyyy/mm/dd", the time as "hh:mm:ss"; corpIndex -1
// means no company chosen. Non-zero when something was drawn.
std::int32_t Zorb_DrawSeiriken(const QString& pluginPath, QImage& target, const QString& chimei,
                               const QString& date, const QString& time, std::int32_t route,
                               std::int16_t seiriNum, std::int16_t stopNo, std::int16_t corpIndex);

// Why the file is not a valid plug-in; empty when it is.
QString Zorb_PluginError(const QString& pluginPath);

// The capability rows shown in the options' List1, in order.
QStringList PluginCapabilityRows(const PluginInfo& info);
