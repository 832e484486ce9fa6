/*
 * Builds the announcements tab, a row of buttons over an editable table, and wires both to one
 * document. Removing and moving go through TableActions and the AnnouncementRows adapter, while
 * adding inserts into the document directly. Making, listening and stopping are only signalled,
 * for the owner of the tab to carry out. The model must exist before the table takes it, and the
 * table before TableActions is made.
 */
#include "editor/AnnouncementTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/AnnouncementModel.h"
#include "editor/EditTableView.h"
#include "editor/RouteDocument.h"
#include "editor/TableActions.h"

AnnouncementTab::AnnouncementTab(RouteDocument& doc, QWidget* parent) : QWidget(parent), doc_(doc), rows_(doc)
{
    model_ = new AnnouncementModel(doc_, this);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("行を追加"), this);
    auto* remove = new QPushButton(QStringLiteral("行を削除"), this);
    auto* up = new QPushButton(QStringLiteral("上へ"), this);
    auto* down = new QPushButton(QStringLiteral("下へ"), this);
    auto* make = new QPushButton(QStringLiteral("放送文を作成..."), this);
    auto* speak = new QPushButton(QStringLiteral("試聴"), this);
    auto* stop = new QPushButton(QStringLiteral("■"), this);
    add->setToolTip(QStringLiteral("今の行の下に1行 (Ctrl+Insert は上に、Ctrl+Shift+Insert は末尾に)"));
    remove->setToolTip(QStringLiteral("選んだ行を削除 (Ctrl+Delete)"));
    up->setToolTip(QStringLiteral("選んだ行を上へ (Alt+↑)"));
    down->setToolTip(QStringLiteral("選んだ行を下へ (Alt+↓)"));
    for (QPushButton* b : {add, remove, up, down, make, speak, stop}) {
        b->setFocusPolicy(Qt::NoFocus);   // the keys stay in the table
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    table_ = new EditTableView(this);
    table_->setModel(model_);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setColumnWidth(0, 600);
    table_->setColumnWidth(1, 170);
    table_->setColumnWidth(2, 120);
    layout->addWidget(table_);
    // commitOpenEditor learns of a refusal only through this connection; without it a refused text
    // would be closed and lost.
    connect(model_, &AnnouncementModel::editRejected, table_, &EditTableView::noteRejected);
    actions_ = new TableActions(*table_, rows_, this);

    connect(add, &QPushButton::clicked, this, [this] {
        if (!table_->commitOpenEditor())
            return;
        // Without a current row currentRow gives -1, so the new row goes to the top at 0; with row
        // 4 current it goes in at 5.
        const int at = currentRow() + 1;
        doc_.insertAnnouncements(at, 1);
        actions_->goTo(at, 0);
    });
    connect(remove, &QPushButton::clicked, actions_, &TableActions::removeRows);
    connect(up, &QPushButton::clicked, this, [this] { actions_->moveRows(-1); });
    connect(down, &QPushButton::clicked, this, [this] { actions_->moveRows(1); });
    connect(make, &QPushButton::clicked, this, &AnnouncementTab::makeRequested);
    connect(speak, &QPushButton::clicked, this, [this] {
        // Nothing is signalled without a current row, so listeners receive a row that exists.
        if (currentRow() >= 0)
            Q_EMIT listenRequested(currentRow());
    });
    connect(stop, &QPushButton::clicked, this, &AnnouncementTab::stopRequested);
}

AnnouncementTab::~AnnouncementTab()
{
    // The table goes while the members it was built on still exist; left to QWidget, it would be
    // deleted after rows_ is gone.
    delete table_;
}

int AnnouncementTab::currentRow() const
{
    const QModelIndex cur = table_->currentIndex();
    // The row is compared with the document too, as the table's index may briefly lag behind a
    // removal.
    return cur.isValid() && cur.row() < int(doc_.announcements().size()) ? cur.row() : -1;
}
