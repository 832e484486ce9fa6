/*
 * Builds a vertical splitter with the preview and its controls on top, the stops table in the
 * middle and the problem list below, then keeps the top pane's height in step with the zoom. The
 * index of the zoom box is the only store of the zoom: setZoom() writes it, the box's signal calls
 * setZoom() again, and that second call resizes the preview. A settings file is only chosen here;
 * its path leaves through settingsFileChosen.
 */
#include "editor/FareTab.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "editor/EditTableView.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "editor/StopTableModel.h"
#include "editor/TableActions.h"
#include "panel/Form1.h"

FareTab::FareTab(RouteDocument& doc, ScrollClock* scrollClock, QWidget* parent) : QWidget(parent), doc_(doc), rows_(doc)
{
    model_ = new StopTableModel(doc_, this);
    auto* layout = new QVBoxLayout(this);
    splitter_ = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter_);

    // The preview with its controls.
    auto* top = new QWidget(splitter_);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(top);
    preview_ = new PanelPreview(scroll_, scrollClock);
    scroll_->setWidget(preview_);
    scroll_->setWidgetResizable(false);
    scroll_->setMinimumHeight(Form1::kHeight + 8);
    scroll_->setFrameShape(QFrame::NoFrame);
    topLayout->addWidget(scroll_, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("表示倍率:"), top));
    zoomBox_ = new QComboBox(top);
    for (int z = 1; z <= Form1::kMaxZoom; ++z)
        zoomBox_->addItem(QStringLiteral("%1 倍").arg(z), z);
    // Connected after the items are in, because adding the first one changes the current index and
    // would call setZoom() while the tab is half built. Index 0 is zoom 1.
    connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(i + 1); });
    side->addWidget(zoomBox_);
    auto* chooseSettings = new QPushButton(QStringLiteral("設定ファイル..."), top);
    connect(chooseSettings, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("プレビューの設定ファイル"), QString(),
                                                          QStringLiteral("設定ファイル (*.in4);;すべてのファイル (*)"));
        // Cancelling gives an empty path, which as a signal would mean the defaults, so it must
        // not be sent on.
        if (!path.isEmpty())
            Q_EMIT settingsFileChosen(path);
    });
    side->addWidget(chooseSettings);
    auto* defaults = new QPushButton(QStringLiteral("既定の設定"), top);
    connect(defaults, &QPushButton::clicked, this, [this] { Q_EMIT settingsFileChosen(QString()); });
    side->addWidget(defaults);
    settingsLabel_ = new QLabel(QStringLiteral("設定: 既定"), top);
    settingsLabel_->setWordWrap(true);
    side->addWidget(settingsLabel_);
    side->addStretch();
    topLayout->addLayout(side);

    table_ = new EditTableView(splitter_);
    table_->setModel(model_);
    table_->horizontalHeader()->setDefaultSectionSize(64);
    table_->setColumnWidth(RouteDocument::kNameColumn, 200);
    table_->setColumnWidth(RouteDocument::kTicketColumn, 90);
    table_->setColumnWidth(RouteDocument::kLatColumn, 96);
    table_->setColumnWidth(RouteDocument::kLonColumn, 104);
    table_->verticalHeader()->setDefaultSectionSize(24);
    connect(model_, &StopTableModel::editRejected, table_, &EditTableView::noteRejected);
    actions_ = new TableActions(*table_, rows_, this);

    problems_ = new QListWidget(splitter_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes({Form1::kHeight + 8, 360, 100});
    // The stops table is what the editor is for: no pane size ever hides it.
    splitter_->setCollapsible(1, false);
}

// The preview, table and problem list are children of the splitter and go with it. The model is a
// child of the tab itself and goes later, with the base class.
FareTab::~FareTab()
{
    // The views go before the model they show.
    delete splitter_;
}

int FareTab::zoom() const
{
    return zoomBox_->currentIndex() + 1;
}

void FareTab::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, Form1::kMaxZoom);
    if (zoomBox_->currentIndex() != zoom - 1) {
        zoomBox_->setCurrentIndex(zoom - 1);   // comes back here
        return;
    }
    preview_->setZoom(zoom);
    // Must run before the height is read below, or the pane would be sized for the old zoom.
    preview_->adjustSize();
    // The pane takes the panel's height (the table keeps the rest); a smaller window scrolls it.
    const int wanted = preview_->height() + scroll_->horizontalScrollBar()->sizeHint().height() + 8;
    // Capped at the height for zoom 1, so a large zoom never forces the window to grow.
    scroll_->setMinimumHeight(std::min(wanted, Form1::kHeight + 8));
    // Before the window is shown the panes have no sizes yet: sharing those out would leave the
    // table none.
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 3 && splitter_->isVisible()) {
        const int total = sizes[0] + sizes[1];
        // With 700 pixels to share, a wanted height of 900 becomes 580 and leaves the table 120; a
        // wanted 300 is granted whole and the table gets 400. When the total is small, the panel's
        // height at zoom 1 wins over the table's 120. The problem list keeps its size.
        sizes[0] = std::min(wanted, std::max(Form1::kHeight + 8, total - 120));
        sizes[1] = std::max(0, total - sizes[0]);
        splitter_->setSizes(sizes);
    }
}
