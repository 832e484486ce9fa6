// The console's context menu: the route data editor on the route typed in.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <algorithm>

#include "console/EditorLauncher.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "platform/MessageBox.h"
#include "settings/SettingsStore.h"

// Turns a right click on the console into a launch of the fare editor. The route comes from the
// keypad's label in EntryMode 0, otherwise from the digit lists joined left to right, where a list
// with no current item adds nothing. Text that is empty or holds a non-digit gives way to
// data_.RouteText, so the menu handler sees an empty route only when that is empty too.
QString frmCtl::enteredRouteText() const
{
    QString route;
    if (EntryMode == 0) {
        route = Label2[0]->text();
    } else {
        for (QListWidget* l : List2)
            if (l->currentItem())
                route += l->currentItem()->text();
    }
    // Nothing typed yet: the route set last.
    const bool digits = !route.isEmpty() && std::all_of(route.begin(), route.end(), [](QChar c) { return c.isDigit(); });
    return digits ? route : data_.RouteText;
}

void frmCtl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("運賃データを編集..."));
    for (const auto& extra : contextMenuExtras_)
        extra(menu);
    // exec returns null when the menu is dismissed, so that case and the choice of an extra entry
    // both leave here.
    if (menu.exec(event->globalPos()) != edit)
        return;
    const QString route = enteredRouteText();
    if (route.isEmpty()) {
        messageBox(this, MessageIcon::None, QStringLiteral("トルマリオVed4"), QStringLiteral("系統を入力してください。"));
        return;
    }
    EditorLauncher::Target target;
    target.fareFile = EditorLauncher::fareFile(settings_.Text2[0], route);
    target.settingsFile = hooks_.settingsFile;
    target.tapeFolder = settings_.Text2[1];
    QString error;
    if (!EditorLauncher::start(QCoreApplication::applicationDirPath(), target, &error))
        messageBox(this, MessageIcon::Warning, QStringLiteral("トルマリオVed4"), error);
}
