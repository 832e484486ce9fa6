/*
 * Loads one plug-in file and spreads what it declares over the widgets that show it. The
 * four-argument SetPlgin() does the work and gathers notes and rows in a PluginListing, and
 * ShowPluginListing() puts such a listing on screen, at once or later. The five-argument form
 * joins the two.
 */
#include "preview/SetPlgin.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "preview/SeirikenPreview.h"
#include "preview/Zorb.h"

std::int32_t SetPlgin(const QString& strFileName, PluginListing* listing, SeirikenPreview* picSeirikenPrev,
                      QComboBox* corpList)
{
    if (strFileName.isEmpty())
        return 0;
    PluginInfo info;
    // Every target is written after this test, so a refused file leaves the previous listing,
    // picture and companies standing.
    if (Zorb_GetPlgInfo(strFileName, info) == 0)
        return 0;
    if (listing)
        *listing = {PluginCapabilityRows(info), Zorb_PlgCommentText(strFileName)};
    // Resizing also wipes the picture to white, so the ticket has to be drawn again afterwards.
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

std::int32_t SetPlgin(const QString& strFileName, QListWidget* List1, QPlainTextEdit* txtPlginComment,
                      SeirikenPreview* picSeirikenPrev, QComboBox* corpList)
{
    PluginListing listing;
    const std::int32_t loaded = SetPlgin(strFileName, &listing, picSeirikenPrev, corpList);
    if (loaded != 0)
        ShowPluginListing(listing, List1, txtPlginComment);
    return loaded;
}

void ShowPluginListing(const PluginListing& listing, QListWidget* List1, QPlainTextEdit* txtPlginComment)
{
    if (txtPlginComment)
        txtPlginComment->setPlainText(listing.notes);
    if (List1) {
        // addItems() appends, so the old rows must go first.
        List1->clear();
        List1->addItems(listing.rows);
    }
}
