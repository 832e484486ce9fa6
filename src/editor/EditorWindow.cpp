#include "editor/EditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "editor/AnnouncementModel.h"
#include "editor/FareChart.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "editor/StopTableModel.h"
#include "panel/Form1.h"
#include "sound/AudioEngine.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/SpeechEngine.h"
#include "sound/TapeCsvReader.h"

namespace {

const QString kAppName = QStringLiteral("運賃データエディタ");
constexpr int kRecentCount = 8;

QString fareFilter()
{
    return QStringLiteral("運賃データ (*.hy3);;すべてのファイル (*)");
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

EditorWindow::EditorWindow(Options options) : opt_(std::move(options)), doc_(std::make_unique<RouteDocument>())
{
    setAcceptDrops(true);
    model_ = new StopTableModel(*doc_, this);
    tapeModel_ = new AnnouncementModel(*doc_, this);

    tabs_ = new QTabWidget(this);
    auto* fareTab = new QWidget(tabs_);
    auto* tapeTab = new QWidget(tabs_);
    buildFareTab(fareTab);
    buildTapeTab(tapeTab);
    tabs_->addTab(fareTab, QStringLiteral("運賃データ(&R)"));
    tabs_->addTab(tapeTab, QStringLiteral("放送データ(&T)"));
    setCentralWidget(tabs_);
    buildMenus();

    connect(&doc_->fareUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(&doc_->tapeUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(model_, &StopTableModel::editRejected, this, [this](const QString& why) {
        statusBar()->showMessage(why, 8000);
        QApplication::beep();
    });
    connect(tapeModel_, &AnnouncementModel::editRejected, this, [this](const QString& why) {
        statusBar()->showMessage(why, 8000);
    });
    connect(doc_.get(), &RouteDocument::cellsChanged, this, [this](int top, int, int bottom, int) {
        const int row = table_->currentIndex().row();
        if (row >= top && row <= bottom)
            updatePreview();
        updateProblems();
    });
    connect(doc_.get(), &RouteDocument::stopsReset, this, [this] {
        updatePreview();
        updateProblems();
    });

    resize(1100, 760);
    newRoute();
}

EditorWindow::~EditorWindow()
{
    // The models point at the document; they go before it.
    delete tabs_;
    delete model_;
    delete tapeModel_;
}

void EditorWindow::buildFareTab(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    auto* splitter = new QSplitter(Qt::Vertical, tab);
    layout->addWidget(splitter);

    // The preview with its controls.
    auto* top = new QWidget(splitter);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(top);
    preview_ = new PanelPreview(scroll, opt_.scrollClock);
    scroll->setWidget(preview_);
    scroll->setWidgetResizable(false);
    scroll->setMinimumHeight(Form1::kHeight + 8);
    scroll->setFrameShape(QFrame::NoFrame);
    topLayout->addWidget(scroll, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("表示倍率:"), top));
    zoomBox_ = new QComboBox(top);
    for (int z = 1; z <= Form1::kMaxZoom; ++z)
        zoomBox_->addItem(QStringLiteral("%1 倍").arg(z), z);
    connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        preview_->setZoom(i + 1);
        preview_->adjustSize();
    });
    side->addWidget(zoomBox_);
    auto* chooseSettings = new QPushButton(QStringLiteral("設定ファイル..."), top);
    connect(chooseSettings, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("プレビューの設定ファイル"), QString(),
                                                          QStringLiteral("設定ファイル (*.in4);;すべてのファイル (*)"));
        if (!path.isEmpty())
            loadPreviewSettings(path);
    });
    side->addWidget(chooseSettings);
    auto* defaults = new QPushButton(QStringLiteral("既定の設定"), top);
    connect(defaults, &QPushButton::clicked, this, [this] { loadPreviewSettings(QString()); });
    side->addWidget(defaults);
    settingsLabel_ = new QLabel(QStringLiteral("設定: 既定"), top);
    settingsLabel_->setWordWrap(true);
    side->addWidget(settingsLabel_);
    side->addStretch();
    topLayout->addLayout(side);

    table_ = new QTableView(splitter);
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    table_->horizontalHeader()->setDefaultSectionSize(64);
    table_->setColumnWidth(RouteDocument::kNameColumn, 200);
    table_->setColumnWidth(RouteDocument::kTicketColumn, 90);
    table_->verticalHeader()->setDefaultSectionSize(24);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updatePreview(); });

    problems_ = new QListWidget(splitter);
    connect(problems_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = item->data(Qt::UserRole).toInt();
        if (row >= 0 && row < doc_->stopCount())
            table_->setCurrentIndex(model_->index(row, RouteDocument::kNameColumn));
        table_->setFocus();
    });
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({Form1::kHeight + 8, 360, 100});
}

void EditorWindow::buildTapeTab(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("行を追加"), tab);
    auto* remove = new QPushButton(QStringLiteral("行を削除"), tab);
    auto* up = new QPushButton(QStringLiteral("上へ"), tab);
    auto* down = new QPushButton(QStringLiteral("下へ"), tab);
    auto* speak = new QPushButton(QStringLiteral("試聴"), tab);
    auto* stop = new QPushButton(QStringLiteral("■"), tab);
    for (QPushButton* b : {add, remove, up, down, speak, stop})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    tapeTable_ = new QTableView(tab);
    tapeTable_->setModel(tapeModel_);
    tapeTable_->horizontalHeader()->setStretchLastSection(false);
    tapeTable_->setColumnWidth(0, 600);
    tapeTable_->setColumnWidth(1, 170);
    tapeTable_->setColumnWidth(2, 120);
    layout->addWidget(tapeTable_);

    auto current = [this] { return tapeTable_->currentIndex().isValid() ? tapeTable_->currentIndex().row() : -1; };
    auto select = [this](int row) {
        if (row >= 0 && row < tapeModel_->rowCount())
            tapeTable_->setCurrentIndex(tapeModel_->index(row, 0));
    };
    connect(add, &QPushButton::clicked, this, [this, current, select] {
        const int at = current() + 1;
        doc_->insertAnnouncement(at, TapeItem{});
        select(at);
    });
    connect(remove, &QPushButton::clicked, this, [this, current, select] {
        const int at = current();
        doc_->removeAnnouncement(at);
        select(std::min(at, tapeModel_->rowCount() - 1));
    });
    connect(up, &QPushButton::clicked, this, [this, current, select] {
        const int at = current();
        doc_->moveAnnouncement(at, -1);
        select(at - 1);
    });
    connect(down, &QPushButton::clicked, this, [this, current, select] {
        const int at = current();
        doc_->moveAnnouncement(at, 1);
        select(at + 1);
    });
    connect(speak, &QPushButton::clicked, this, &EditorWindow::listen);
    connect(stop, &QPushButton::clicked, this, [this] {
        if (speech_)
            speech_->stop();
    });
}

void EditorWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* a = file->addAction(QStringLiteral("新規(&N)"), this, [this] {
        if (confirmDiscard())
            newRoute();
    });
    a->setShortcut(QKeySequence::New);
    a = file->addAction(QStringLiteral("開く(&O)..."), this, [this] {
        if (!confirmDiscard())
            return;
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("運賃データを開く"),
                                                          QFileInfo(path_).absolutePath(), fareFilter());
        if (!path.isEmpty())
            openFile(path);
    });
    a->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(QStringLiteral("最近使ったファイル(&R)"));
    fillRecentMenu();
    file->addSeparator();
    a = file->addAction(QStringLiteral("上書き保存(&S)"), this, [this] { save(); });
    a->setShortcut(QKeySequence::Save);
    a = file->addAction(QStringLiteral("名前を付けて保存(&A)..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), path_, fareFilter());
        if (!path.isEmpty())
            saveAs(path);
    });
    a->setShortcut(QKeySequence::SaveAs);
    file->addSeparator();
    a = file->addAction(QStringLiteral("終了(&X)"), this, &QWidget::close);
    a->setShortcut(QKeySequence::Quit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    auto onTab = [this](QUndoStack& fare, QUndoStack& tape) -> QUndoStack& {
        return tabs_->currentIndex() == 0 ? fare : tape;
    };
    a = edit->addAction(QStringLiteral("元に戻す(&U)"), this, [this, onTab] { onTab(doc_->fareUndo(), doc_->tapeUndo()).undo(); });
    a->setShortcut(QKeySequence::Undo);
    a = edit->addAction(QStringLiteral("やり直し(&R)"), this, [this, onTab] { onTab(doc_->fareUndo(), doc_->tapeUndo()).redo(); });
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    a = edit->addAction(QStringLiteral("コピー(&C)"), this, &EditorWindow::copySelection);
    a->setShortcut(QKeySequence::Copy);
    a = edit->addAction(QStringLiteral("貼り付け(&P)"), this, &EditorWindow::pasteClipboard);
    a->setShortcut(QKeySequence::Paste);
    a = edit->addAction(QStringLiteral("消去(&L)"), this, &EditorWindow::clearSelection);
    a->setShortcut(QKeySequence::Delete);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table_->addAction(a);
    a = edit->addAction(QStringLiteral("下へコピー(&D)"), this, &EditorWindow::fillDown);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    a = edit->addAction(QStringLiteral("右へコピー(&G)"), this, &EditorWindow::fillRight);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    edit->addSeparator();
    a = edit->addAction(QStringLiteral("停留所を検索(&F)..."), this, &EditorWindow::findStop);
    a->setShortcut(QKeySequence::Find);

    QMenu* stops = menuBar()->addMenu(QStringLiteral("停留所(&S)"));
    a = stops->addAction(QStringLiteral("挿入(&I)"), this, &EditorWindow::insertStop);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    a = stops->addAction(QStringLiteral("削除(&D)"), this, &EditorWindow::removeStops);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    a = stops->addAction(QStringLiteral("複製(&C)"), this, &EditorWindow::duplicateStops);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    a = stops->addAction(QStringLiteral("上へ移動(&U)"), this, [this] { moveStops(-1); });
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    a = stops->addAction(QStringLiteral("下へ移動(&N)"), this, [this] { moveStops(1); });
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));

    QMenu* fares = menuBar()->addMenu(QStringLiteral("運賃(&R)"));
    fares->addAction(QStringLiteral("運賃表で入力(&T)..."), this, &EditorWindow::chartFromTable);
    fares->addAction(QStringLiteral("規則から作成(&G)..."), this, &EditorWindow::chartFromRule);

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    showAllColumns_ = view->addAction(QStringLiteral("データ7〜150列を表示(&A)"));
    showAllColumns_->setCheckable(true);
    connect(showAllColumns_, &QAction::toggled, this, [this](bool on) {
        for (int c = RouteDocument::kFirstDataColumn + 6; c < RouteDocument::kColumnCount; ++c)
            table_->setColumnHidden(c, !on);
    });
    showAllColumns_->setChecked(false);
    for (int c = RouteDocument::kFirstDataColumn + 6; c < RouteDocument::kColumnCount; ++c)
        table_->setColumnHidden(c, true);
}

// ---------------------------------------------------------------------------------------------
// Files

QString EditorWindow::tapePathFor(const QString& farePath)
{
    const QFileInfo info(farePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("tp.csv"));
}

QString EditorWindow::routeText() const
{
    return path_.isEmpty() ? QString() : QFileInfo(path_).completeBaseName();
}

void EditorWindow::newRoute()
{
    path_.clear();
    loadProblems_.clear();
    doc_->loadFare(QByteArray());
    // A new route starts with two empty stops, the fewest the simulator accepts.
    doc_->fareUndo().clear();
    doc_->replaceStops(std::vector<StopRecord>(2), QString());
    doc_->fareUndo().clear();
    doc_->setAnnouncements({}, QByteArray());
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
    updateProblems();
    updatePreview();
}

bool EditorWindow::openFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        // A route without a fare file yet (the console's editor entry): a new one saved there.
        newRoute();
        path_ = QFileInfo(path).absoluteFilePath();
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 はまだありません。保存すると作られます。").arg(path_));
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("開けません"), QStringLiteral("%1 を開けません: %2").arg(path, file.errorString()), true);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        tell(QStringLiteral("読めません"), QStringLiteral("%1 を読めません: %2").arg(path, file.errorString()), true);
        return false;
    }
    QStringList problems;
    doc_->loadFare(bytes, &problems);
    loadProblems_ = problems;
    path_ = QFileInfo(path).absoluteFilePath();

    // The announcements beside it, when there are any.
    const QString tapePath = tapePathFor(path_);
    QStringList tapeProblems;
    if (QFileInfo(tapePath).isFile()) {
        QFile tape(tapePath);
        QByteArray tapeBytes;
        if (tape.open(QIODevice::ReadOnly))
            tapeBytes = tape.readAll();
        const TapeCsvResult r = TapeCsvReader::read(tapeBytes);
        if (!r.ok())
            tapeProblems << QStringLiteral("%1: 放送データを読み切れません (読めた分だけ開きます)").arg(QFileInfo(tapePath).fileName());
        std::vector<TapeItem> items;
        for (const TapeItem& item : r.items)
            items.push_back(item);
        doc_->setAnnouncements(items, r.ok() ? tapeBytes : QByteArray());
    } else {
        doc_->setAnnouncements({}, QByteArray());
    }

    addRecent(path_);
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
    updateProblems();
    updatePreview();
    const QStringList all = problems + tapeProblems;
    if (!all.isEmpty()) {
        // Told once the window is up; the file stays open as far as it was read.
        const QString text = QStringLiteral("%1 に問題があります。読めたところまで開きました。\n\n%2")
                                 .arg(QFileInfo(path_).fileName(), all.join(u'\n'));
        QTimer::singleShot(0, this, [this, text] { tell(QStringLiteral("ファイルの問題"), text, true); });
        lastMessage_ = text;
    } else {
        lastMessage_.clear();
    }
    return true;
}

bool EditorWindow::save()
{
    if (path_.isEmpty()) {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), QString(), fareFilter());
        return !path.isEmpty() && saveAs(path);
    }
    return saveAs(path_);
}

bool EditorWindow::saveAs(const QString& path)
{
    // Commit a cell being typed into first.
    if (QWidget* focus = QApplication::focusWidget(); focus && table_->isAncestorOf(focus) && focus != table_)
        table_->setFocus();

    QByteArray fare;
    QString error;
    if (!doc_->fareBytes(fare, &error)) {
        tell(QStringLiteral("保存できません"), QStringLiteral("保存できません: %1").arg(error), true);
        return false;
    }
    QStringList errors;
    for (const RouteProblem& p : doc_->problems())
        if (p.level == RouteProblem::Level::Error)
            errors << p.text;
    if (!errors.isEmpty()) {
        const auto answer = QMessageBox::question(
            this, kAppName,
            QStringLiteral("このままではシミュレータで使えません:\n\n%1\n\n保存しますか？").arg(errors.join(u'\n')),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
    }
    const QString target = QFileInfo(path).absoluteFilePath();
    const bool sameFile = target == path_;
    if (!writeAtomically(target, fare, error)) {
        tell(QStringLiteral("保存できません"), QStringLiteral("%1 に書き込めません: %2").arg(target, error), true);
        return false;
    }
    doc_->markFareSaved(fare);
    if (!loadProblems_.isEmpty()) {
        loadProblems_.clear();
        updateProblems();
    }

    // The announcements go beside it when they were changed, or follow a file saved elsewhere.
    const QString tapePath = tapePathFor(target);
    if (doc_->tapeModified() || (!sameFile && !doc_->announcements().empty())) {
        QByteArray tape;
        if (!doc_->tapeBytes(tape, &error) || !writeAtomically(tapePath, tape, error)) {
            path_ = target;
            updateTitle();
            tell(QStringLiteral("保存できません"),
                 QStringLiteral("運賃データは保存しましたが、放送データ %1 を保存できません: %2").arg(tapePath, error), true);
            return false;
        }
        doc_->markTapeSaved(tape);
    }
    path_ = target;
    addRecent(path_);
    updateTitle();
    statusBar()->showMessage(QStringLiteral("%1 を保存しました").arg(QFileInfo(path_).fileName()), 5000);
    return true;
}

bool EditorWindow::loadPreviewSettings(const QString& path)
{
    QString error;
    if (!preview_->loadSettings(path, &error)) {
        tell(QStringLiteral("設定ファイル"), QStringLiteral("%1 を読めません: %2").arg(path, error), true);
        return false;
    }
    settingsLabel_->setText(path.isEmpty() ? QStringLiteral("設定: 既定")
                                           : QStringLiteral("設定: %1").arg(QFileInfo(path).fileName()));
    updatePreview();
    return true;
}

void EditorWindow::tell(const QString& title, const QString& text, bool warning)
{
    lastMessage_ = text;
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("%1 - %2").arg(kAppName, title), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool EditorWindow::confirmDiscard()
{
    if (!doc_->fareModified() && !doc_->tapeModified())
        return true;
    const auto answer = QMessageBox::question(this, kAppName, QStringLiteral("変更を保存しますか？"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                              QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (confirmDiscard()) {
        if (speech_)
            speech_->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()
        && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    const QString path = event->mimeData()->urls().first().toLocalFile();
    event->acceptProposedAction();
    if (path.endsWith(QStringLiteral(".in4"), Qt::CaseInsensitive)) {
        loadPreviewSettings(path);
        return;
    }
    if (confirmDiscard())
        openFile(path);
}

void EditorWindow::addRecent(const QString& path)
{
    if (!opt_.rememberRecent)
        return;
    QSettings settings(QStringLiteral("FD-630"), QStringLiteral("fd-edit"));
    QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCount)
        recent.removeLast();
    settings.setValue(QStringLiteral("recentFiles"), recent);
    fillRecentMenu();
}

void EditorWindow::fillRecentMenu()
{
    recentMenu_->clear();
    QStringList recent;
    if (opt_.rememberRecent)
        recent = QSettings(QStringLiteral("FD-630"), QStringLiteral("fd-edit")).value(QStringLiteral("recentFiles")).toStringList();
    for (const QString& path : recent)
        recentMenu_->addAction(path, this, [this, path] {
            if (confirmDiscard())
                openFile(path);
        });
    recentMenu_->setEnabled(!recent.isEmpty());
}

void EditorWindow::updateTitle()
{
    const QString name = path_.isEmpty() ? QStringLiteral("新規") : QFileInfo(path_).fileName();
    setWindowTitle(QStringLiteral("%1 - %2[*]").arg(kAppName, name));
    setWindowModified(doc_->fareModified() || doc_->tapeModified());
}

// ---------------------------------------------------------------------------------------------
// Views

void EditorWindow::restoreCurrent(int row, int column)
{
    if (doc_->stopCount() == 0)
        return;
    row = std::clamp(row, 0, doc_->stopCount() - 1);
    table_->setCurrentIndex(model_->index(row, column));
    table_->setFocus();
}

void EditorWindow::updatePreview()
{
    const int row = table_->currentIndex().row();
    if (row < 0 || row >= doc_->stopCount()) {
        preview_->clear();
        return;
    }
    preview_->showStop(doc_->stop(row), row + 1, routeText());
}

void EditorWindow::updateProblems()
{
    problems_->clear();
    for (const QString& text : loadProblems_) {
        auto* item = new QListWidgetItem(QStringLiteral("ファイル: ") + text, problems_);
        item->setData(Qt::UserRole, -1);
        item->setForeground(QColor(0xC0, 0, 0));
    }
    for (const RouteProblem& p : doc_->problems()) {
        const QString mark = p.level == RouteProblem::Level::Error     ? QStringLiteral("エラー: ")
                             : p.level == RouteProblem::Level::Warning ? QStringLiteral("注意: ")
                                                                       : QString();
        auto* item = new QListWidgetItem(mark + p.text, problems_);
        item->setData(Qt::UserRole, p.stop);
        if (p.level == RouteProblem::Level::Error)
            item->setForeground(QColor(0xC0, 0, 0));
    }
}

EditorWindow::Block EditorWindow::selectedBlock(QTableView& view) const
{
    Block b;
    const QModelIndexList sel = view.selectionModel()->selectedIndexes();
    if (sel.isEmpty()) {
        const QModelIndex cur = view.currentIndex();
        if (cur.isValid())
            b = {cur.row(), cur.column(), cur.row(), cur.column()};
        return b;
    }
    b = {sel.first().row(), sel.first().column(), sel.first().row(), sel.first().column()};
    for (const QModelIndex& i : sel) {
        b.top = std::min(b.top, i.row());
        b.bottom = std::max(b.bottom, i.row());
        b.left = std::min(b.left, i.column());
        b.right = std::max(b.right, i.column());
    }
    return b;
}

void EditorWindow::copySelection()
{
    if (tabs_->currentIndex() != 0)
        return;
    const Block b = selectedBlock(*table_);
    if (b.valid())
        QApplication::clipboard()->setText(doc_->copyBlock(b.top, b.left, b.bottom, b.right));
}

void EditorWindow::pasteClipboard()
{
    if (tabs_->currentIndex() != 0)
        return;
    const QModelIndex cur = table_->currentIndex();
    const Block b = selectedBlock(*table_);
    const int row = b.valid() ? b.top : std::max(0, cur.row());
    const int column = b.valid() ? b.left : std::max(0, cur.column());
    QString error;
    if (!doc_->pasteBlock(row, column, QApplication::clipboard()->text(), &error)) {
        if (!error.isEmpty())
            tell(QStringLiteral("貼り付け"), QStringLiteral("貼り付けられません: %1").arg(error), true);
        return;
    }
    restoreCurrent(row, column);
}

void EditorWindow::clearSelection()
{
    const Block b = selectedBlock(*table_);
    if (!b.valid())
        return;
    QStringList lines;
    for (int r = b.top; r <= b.bottom; ++r)
        lines << QStringList(b.right - b.left + 1, QString()).join(u'\t');
    doc_->pasteBlock(b.top, b.left, lines.join(u'\n'));
}

void EditorWindow::fillDown()
{
    const Block b = selectedBlock(*table_);
    if (b.valid())
        doc_->fillDown(b.top, b.left, b.bottom, b.right);
}

void EditorWindow::fillRight()
{
    const Block b = selectedBlock(*table_);
    if (b.valid())
        doc_->fillRight(b.top, b.left, b.bottom, b.right);
}

void EditorWindow::insertStop()
{
    const QModelIndex cur = table_->currentIndex();
    const int row = cur.isValid() ? cur.row() : doc_->stopCount();
    doc_->insertStops(row, 1);
    restoreCurrent(row, RouteDocument::kNameColumn);
}

void EditorWindow::removeStops()
{
    const Block b = selectedBlock(*table_);
    if (!b.valid())
        return;
    doc_->removeStops(b.top, b.bottom - b.top + 1);
    restoreCurrent(b.top, std::max(0, b.left));
}

void EditorWindow::duplicateStops()
{
    const Block b = selectedBlock(*table_);
    if (!b.valid())
        return;
    const int count = b.bottom - b.top + 1;
    doc_->duplicateStops(b.top, count);
    restoreCurrent(b.top + count, b.left);
}

void EditorWindow::moveStops(int delta)
{
    const Block b = selectedBlock(*table_);
    if (!b.valid())
        return;
    const int count = b.bottom - b.top + 1;
    if (!doc_->moveStops(b.top, count, delta))
        return;
    const QModelIndex tl = model_->index(b.top + delta, b.left);
    const QModelIndex br = model_->index(b.bottom + delta, b.right);
    table_->setCurrentIndex(tl);
    table_->selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
}

void EditorWindow::findStop()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, kAppName, QStringLiteral("停名:"), QLineEdit::Normal, lastFind_, &ok);
    if (!ok || text.isEmpty())
        return;
    lastFind_ = text;
    const int from = table_->currentIndex().isValid() ? table_->currentIndex().row() + 1 : 0;
    const int row = doc_->findStop(text, from);
    if (row < 0) {
        statusBar()->showMessage(QStringLiteral("「%1」は見つかりません").arg(text), 5000);
        return;
    }
    restoreCurrent(row, RouteDocument::kNameColumn);
}

// ---------------------------------------------------------------------------------------------
// Fare charts

void EditorWindow::chartFromTable()
{
    const int n = doc_->stopCount();
    if (n < 2) {
        tell(QStringLiteral("運賃表"), QStringLiteral("運賃表には停留所が2つ以上必要です"), false);
        return;
    }
    const FareChart current = FareChart::fromStops(doc_->stops());
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("運賃表で入力"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("行: 降りる停留所、列: 乗った停留所 (整理券番号)。各停留所の運賃1〜の列に書き込みます。"),
                                 &dialog));
    auto* grid = new QTableWidget(n, n - 1, &dialog);
    QStringList rowTitles;
    QStringList columnTitles;
    for (int s = 0; s < n; ++s)
        rowTitles << QStringLiteral("%1 %2").arg(s + 1).arg(doc_->stop(s).Chimei);
    for (int j = 0; j + 1 < n; ++j)
        columnTitles << QStringLiteral("券%1").arg(doc_->stop(j).SeiriNum);
    grid->setVerticalHeaderLabels(rowTitles);
    grid->setHorizontalHeaderLabels(columnTitles);
    for (int s = 0; s < n; ++s)
        for (int j = 0; j + 1 < n; ++j) {
            auto* item = new QTableWidgetItem;
            if (j < s) {
                item->setText(QString::number(current.fare(s, j)));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                item->setFlags(Qt::NoItemFlags);
                item->setBackground(QColor(0xE0, 0xE0, 0xE0));
            }
            grid->setItem(s, j, item);
        }
    grid->horizontalHeader()->setDefaultSectionSize(56);
    layout->addWidget(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(900, 600);
    if (dialog.exec() != QDialog::Accepted)
        return;

    FareChart chart;
    chart.rows.resize(std::size_t(n));
    for (int s = 0; s < n; ++s) {
        chart.rows[std::size_t(s)].name = doc_->stop(s).Chimei;
        chart.rows[std::size_t(s)].fares.resize(std::size_t(s));
        for (int j = 0; j < s; ++j) {
            QString name;
            std::int16_t value = 0;
            QString why;
            if (!RouteDocument::parseCell(RouteDocument::kFirstDataColumn, grid->item(s, j)->text(), name, value, &why)) {
                tell(QStringLiteral("運賃表"), QStringLiteral("%1 行 %2 列: %3").arg(s + 1).arg(j + 1).arg(why), true);
                return;
            }
            chart.rows[std::size_t(s)].fares[std::size_t(j)] = value;
        }
    }
    doc_->applyChart(chart, QStringLiteral("運賃表"));
}

void EditorWindow::chartFromRule()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("規則から運賃を作成"));
    auto* form = new QFormLayout(&dialog);
    auto* base = new QSpinBox(&dialog);
    base->setRange(0, 32767);
    base->setValue(170);
    base->setSuffix(QStringLiteral(" 円"));
    auto* step = new QDoubleSpinBox(&dialog);
    step->setRange(0, 10000);
    step->setDecimals(1);
    step->setValue(20);
    step->setSuffix(QStringLiteral(" 円"));
    form->addRow(QStringLiteral("初乗り運賃 (1区間):"), base);
    form->addRow(QStringLiteral("1区間ごとの加算:"), step);
    form->addRow(new QLabel(QStringLiteral("10円単位に丸めて、各停留所の運賃1〜の列に書き込みます。"), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QStringList names;
    for (const StopRecord& s : doc_->stops())
        names << s.Chimei;
    doc_->applyChart(FareChart::fromRule(names, base->value(), step->value()), QStringLiteral("規則から運賃"));
}

// ---------------------------------------------------------------------------------------------
// Speech

void EditorWindow::listen()
{
    const QModelIndex cur = tapeTable_->currentIndex();
    if (!cur.isValid() || cur.row() >= int(doc_->announcements().size()))
        return;
    if (!speech_) {
        if (opt_.speechFactory) {
            speech_ = opt_.speechFactory();
        } else {
            audio_ = AudioEngine::openDefault();
            speech_ = OpenJTalkEngine::create(*audio_, QCoreApplication::applicationDirPath(), QStringLiteral("FD-630"));
        }
        if (!speech_) {
            tell(QStringLiteral("試聴"), QStringLiteral("音声合成が使えません (音合使用不可)"), true);
            return;
        }
    }
    speech_->stop();
    speech_->speak(doc_->announcements()[std::size_t(cur.row())].Text);
    if (speech_->query())
        speech_->stop();
}
