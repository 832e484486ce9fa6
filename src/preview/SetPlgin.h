#pragma once
// Loads a ticket plug-in into the options page and the console's preview area.
#include <QString>
#include <QStringList>
#include <cstdint>

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class SeirikenPreview;

// What the options page shows of a loaded plug-in, kept while the page is not built.
struct PluginListing {
    QStringList rows;   // List1
    QString notes;      // txtPlginComment
};

// Non-zero when the plug-in was loaded: notes, capability rows, picture size
// and (when it offers companies) the company list are then set. An empty path
// or an invalid file changes nothing and returns 0. Any pointer may be null.
std::int32_t SetPlgin(const QString& strFileName, QListWidget* List1, QPlainTextEdit* txtPlginComment,
                      SeirikenPreview* picSeirikenPrev, QComboBox* corpList);
// The same, with the options page's part given in listing.
std::int32_t SetPlgin(const QString& strFileName, PluginListing* listing, SeirikenPreview* picSeirikenPrev,
                      QComboBox* corpList);
void ShowPluginListing(const PluginListing& listing, QListWidget* List1, QPlainTextEdit* txtPlginComment);
