#include "preview/SetPlgin.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "preview/SeirikenPreview.h"
#include "preview/Zorb.h"

std::int32_t SetPlgin(const QString& strFileName, QListWidget* List1, QPlainTextEdit* txtPlginComment,
                      SeirikenPreview* picSeirikenPrev, QComboBox* corpList)
{
    if (strFileName.isEmpty())
        return 0;
    PluginInfo info;
    if (Zorb_GetPlgInfo(strFileName, info) == 0)
        return 0;
    Zorb_SetPlgComment(strFileName, txtPlginComment);
    if (List1) {
        List1->clear();
        List1->addItems(PluginCapabilityRows(info));
    }
    if (picSeirikenPrev)
        picSeirikenPrev->setPictureSize(info.field[1], info.field[2]);
    if (info.field[13] >= 1 && corpList) {
        // Loading the same plug-in again must not list its companies twice.
        corpList->clear();
        Zorb_SetCorpAddList(strFileName, corpList);
        // Nothing is chosen until the driver picks a company; the ticket then
        // prints the plug-in's own company.
        corpList->setCurrentIndex(-1);
    }
    return 1;
}
