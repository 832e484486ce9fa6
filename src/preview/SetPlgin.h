#pragma once
// Loads a ticket plug-in into the options page and the console's preview area.
#include <QString>
#include <cstdint>

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class SeirikenPreview;

// Non-zero when the plug-in was loaded: notes, capability rows, picture size
// and (when it offers companies) the company list are then set. An empty path
// or an invalid file changes nothing and returns 0. Any pointer may be null.
std::int32_t SetPlgin(const QString& strFileName, QListWidget* List1, QPlainTextEdit* txtPlginComment,
                      SeirikenPreview* picSeirikenPrev, QComboBox* corpList);
