// The console's context menu: the route data editor on the route typed in.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>

#include "console/EditorLauncher.h"
#include "console/frmCtl.h"
#include "platform/MessageBox.h"
#include "settings/SettingsStore.h"

QString frmCtl::enteredRouteText() const
{
    if (EntryMode == 0)
        return Label2[0]->text();
    QString route;
    for (QListWidget* l : List2)
        if (l->currentItem())
            route += l->currentItem()->text();
    return route;
}

void frmCtl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("運賃データを編集..."));
    if (menu.exec(event->globalPos()) != edit)
        return;
    const QString file = EditorLauncher::fareFile(settings_.Text2[0], enteredRouteText());
    QString error;
    if (!EditorLauncher::start(QCoreApplication::applicationDirPath(), file, &error))
        messageBox(this, MessageIcon::Warning, QStringLiteral("トルマリオVed4"), error);
}
