/*
 * Runs the editor's main window: menus, two tabs, the preview, the problem list and the ways a
 * route is opened, saved, recovered or imported. One RouteDocument holds the data, and its signals
 * and two undo stacks drive the title, preview and problems. Saving, and the menu paths that
 * replace the route, first commit the cell being typed. A save gathers the fare file and its
 * companions into one group write, so that they change together. path_ is the fare file's absolute
 * path, empty for an unnamed route, and the companions' names are derived from it.
 */
#include "editor/EditorWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDir>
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
#include <QCryptographicHash>
#include <QLockFile>
#include <QStandardPaths>
#include <QBuffer>
#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/Cp932.h"
#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "editor/AnnouncementModel.h"
#include "editor/AnnouncementTab.h"
#include "editor/FareTab.h"
#include "editor/TableActions.h"
#include "editor/EditTableView.h"
#include "editor/FareChartDialog.h"
#include "editor/FareChartSheet.h"
#include "editor/FareChart.h"
#include "editor/GtfsImportDialog.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "editor/StandardAnnouncements.h"
#include "editor/StopTableModel.h"
#include "gps/StopPositions.h"
#include "gtfs/GtfsImport.h"
#include "panel/Form1.h"
#include "sound/AudioEngine.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/SpeechEngine.h"
#include "sound/TapeCsvReader.h"
#include "sound/TapeCsvWriter.h"

namespace {

const QString kAppName = QStringLiteral("運賃データエディタ");
constexpr int kRecentCount = 8;
// A positions file is a line per stop; anything larger is not one.
constexpr qint64 kMaxPositionsFile = qint64(1) << 20;

QString fareFilter()
{
    return QStringLiteral("運賃データ (*.hy3);;すべてのファイル (*)");
}

// The buttons in Japanese even where Qt's own translation is not installed.
void japaneseButtons(QMessageBox& box)
{
    // button gives null for a button the box does not have, so this one table serves boxes with
    // different sets.
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Save, "保存(&S)"}, {QMessageBox::Discard, "保存しない(&N)"},
        {QMessageBox::Cancel, "キャンセル"}, {QMessageBox::Yes, "はい(&Y)"}, {QMessageBox::No, "いいえ(&N)"}};
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
}

// A failed write in the user's words: the file, then why.
QString writeFailure(const SafeFile::Error& e)
{
    // Common errno values get a sentence in Japanese with the system's own text kept in brackets
    // behind it. Others, such as the EIO reported with a Qt error text, show the reason alone.
    QString why;
    switch (e.errnum) {
    case ENOSPC:
        why = QStringLiteral("ディスクに空きがありません");
        break;
    case EACCES:
    case EPERM:
        why = QStringLiteral("書き込む権限がありません");
        break;
    case EROFS:
        why = QStringLiteral("読み取り専用の場所です");
        break;
    case ENOENT:
    case ENOTDIR:
        why = QStringLiteral("フォルダーがありません");
        break;
    default:
        why = e.reason;
    }
    // In the default case the sentence is already the reason, and the comparison keeps it from
    // appearing twice.
    if (e.errnum != 0 && why != e.reason)
        why += QStringLiteral(" (%1)").arg(e.reason);
    return QStringLiteral("%1 に書き込めません: %2").arg(QDir::toNativeSeparators(e.path), why);
}

} // namespace

EditorWindow::EditorWindow(Options options) : opt_(std::move(options)), doc_(std::make_unique<RouteDocument>())
{
    setAcceptDrops(true);
    tabs_ = new QTabWidget(this);
    fareTab_ = new FareTab(*doc_, opt_.scrollClock, tabs_);
    tapeTab_ = new AnnouncementTab(*doc_, tabs_);
    // These pointers are borrowed from the two tabs, which own what they point at; they are valid
    // until tabs_ is deleted.
    model_ = &fareTab_->model();
    tapeModel_ = &tapeTab_->model();
    table_ = &fareTab_->table();
    tapeTable_ = &tapeTab_->table();
    preview_ = &fareTab_->preview();
    problems_ = &fareTab_->problemList();
    settingsLabel_ = &fareTab_->settingsLabel();
    tabs_->addTab(fareTab_, QStringLiteral("運賃データ(&D)"));
    tabs_->addTab(tapeTab_, QStringLiteral("放送データ(&T)"));
    setCentralWidget(tabs_);
    // The menus attach actions to both tables and read the undo stacks, so the tabs must be built
    // first.
    buildMenus();

    // The connection belongs to the table's present selection model. Giving the table another
    // model creates a new one, and this would have to be connected again.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updatePreview(); });
    connect(fareTab_, &FareTab::settingsFileChosen, this, [this](const QString& path) { loadPreviewSettings(path); });
    // updateProblems stores the row in UserRole, the mark of an announcement in UserRole + 1 and
    // the column in UserRole + 2. Problems of the file itself carry row -1 and lead nowhere, and a
    // negative column falls back to the first.
    connect(problems_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = item->data(Qt::UserRole).toInt();
        const bool tape = item->data(Qt::UserRole + 1).toBool();
        if (tape) {
            tabs_->setCurrentIndex(1);
            tapeTab_->actions().goTo(row, 0);
        } else if (row >= 0 && row < doc_->stopCount()) {
            const int column = item->data(Qt::UserRole + 2).toInt();
            fareTab_->actions().goTo(row, std::max(0, column));
        }
    });
    for (TableActions* actions : {&fareTab_->actions(), &tapeTab_->actions()})
        connect(actions, &TableActions::refused, this, [this](const QString& text) {
            tell(QStringLiteral("編集"), text, true);
        });
    connect(tapeTab_, &AnnouncementTab::listenRequested, this, &EditorWindow::listen);
    connect(tapeTab_, &AnnouncementTab::stopRequested, this, [this] {
        if (speech_)
            speech_->stop();
    });
    connect(tapeTab_, &AnnouncementTab::makeRequested, this, &EditorWindow::makeAnnouncements);
    connect(doc_.get(), &RouteDocument::announcementsReset, this, &EditorWindow::updateProblems);

    connect(&doc_->fareUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(&doc_->tapeUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    // The problems of the file as read come and go with its unchanged state.
    connect(&doc_->fareUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateProblems);
    connect(model_, &StopTableModel::editRejected, this, [this](const QString& why) {
        statusBar()->showMessage(why, 8000);
        QApplication::beep();
    });
    connect(tapeModel_, &AnnouncementModel::editRejected, this, [this](const QString& why) {
        statusBar()->showMessage(why, 8000);
    });
    // With rows 3 to 5 changed and row 7 current, the preview stays as it is. The problems are
    // worked out again in any case, since they concern the whole route.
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
    restoreLayout();
    // Comes last because filling the document sets off the handlers connected above, which use the
    // preview, the list and the tables.
    newRoute();
}

void EditorWindow::restoreLayout()
{
    // rememberRecent governs the layout as well as the recent files. When it is off, this window
    // neither reads nor writes these stored settings.
    if (!opt_.rememberRecent)
        return;
    const QSettings settings(QStringLiteral("FD-630"), QStringLiteral("fd-edit"));
    // On a first run the value is an empty array, which restoreGeometry refuses without changing
    // anything, so the size set in the constructor remains.
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    // The zoom first: it sizes the panes, which are then as they were left.
    fareTab_->setZoom(settings.value(QStringLiteral("zoom"), 1).toInt());
    fareTab_->splitter().restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
}

void EditorWindow::saveLayout()
{
    if (!opt_.rememberRecent)
        return;
    QSettings settings(QStringLiteral("FD-630"), QStringLiteral("fd-edit"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("splitter"), fareTab_->splitter().saveState());
    settings.setValue(QStringLiteral("zoom"), fareTab_->zoom());
}

EditorWindow::~EditorWindow()
{
    // The document's last signals (its undo stacks clearing) reach no widget; the models point
    // at the document and go before it.
    doc_->disconnect(this);
    // The undo stacks are objects of their own, so disconnecting the document does not cover their
    // cleanChanged and indexChanged signals.
    doc_->fareUndo().disconnect(this);
    doc_->tapeUndo().disconnect(this);
    delete tabs_;
}

// Builds the menus once. The editing and row entries ask currentActions when they are triggered,
// not here, so the same entry works on whichever tab is shown. Shortcuts belong to the window,
// apart from Delete.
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
    file->addAction(QStringLiteral("GTFS-JPから取り込み(&G)..."), this, &EditorWindow::importGtfs);
    file->addSeparator();
    a = file->addAction(QStringLiteral("上書き保存(&S)"), this, [this] { save(); });
    a->setShortcut(QKeySequence::Save);
    a = file->addAction(QStringLiteral("名前を付けて保存(&A)..."), this, [this] {
        // The open cell is committed before the name is asked for, so a refused value is told
        // before the user goes through the file dialog.
        if (!commitEdits())
            return;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), path_, fareFilter());
        if (!path.isEmpty())
            saveAs(withFareSuffix(path));
    });
    // QKeySequence::SaveAs is empty on plain X11.
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    a = file->addAction(QStringLiteral("終了(&X)"), this, &QWidget::close);
    // QKeySequence::Quit is empty on some platforms.
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    // Undo and redo of the tab shown, named after their step, disabled when there is none.
    undoAction_ = edit->addAction(QStringLiteral("元に戻す(&U)"), this, [this] {
        // A cell still being typed is settled first; when its text is refused, the undo does not
        // take place and the cell stays open.
        if (commitEdits())
            currentActions().rows().undoStack().undo();
    });
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction_ = edit->addAction(QStringLiteral("やり直し(&R)"), this, [this] {
        if (commitEdits())
            currentActions().rows().undoStack().redo();
    });
    redoAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Runs when either stack moves and when the tab changes, because the entries describe the
    // stack of the tab shown. The one direct call below sets their first state, before any signal
    // has come.
    auto updateUndo = [this] {
        QUndoStack& stack = currentActions().rows().undoStack();
        undoAction_->setEnabled(stack.canUndo());
        undoAction_->setText(stack.canUndo() ? QStringLiteral("元に戻す: %1(&U)").arg(stack.undoText())
                                             : QStringLiteral("元に戻す(&U)"));
        redoAction_->setEnabled(stack.canRedo());
        redoAction_->setText(stack.canRedo() ? QStringLiteral("やり直し: %1(&R)").arg(stack.redoText())
                                             : QStringLiteral("やり直し(&R)"));
    };
    for (QUndoStack* stack : {&doc_->fareUndo(), &doc_->tapeUndo()})
        connect(stack, &QUndoStack::indexChanged, this, updateUndo);
    connect(tabs_, &QTabWidget::currentChanged, this, updateUndo);
    updateUndo();
    edit->addSeparator();
    a = edit->addAction(QStringLiteral("コピー(&C)"), this, [this] { currentActions().copy(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    a = edit->addAction(QStringLiteral("貼り付け(&P)"), this, [this] { currentActions().paste(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    a = edit->addAction(QStringLiteral("消去(&L)"), this, [this] { currentActions().clear(); });
    a->setShortcut(QKeySequence::Delete);
    // Limits Delete to the widgets the action is added to, here the two tables. As a shortcut of
    // the whole window it would take the key from other widgets as well.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table_->addAction(a);
    tapeTable_->addAction(a);
    a = edit->addAction(QStringLiteral("下へコピー(&D)"), this, [this] { currentActions().fillDown(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    a = edit->addAction(QStringLiteral("右へコピー(&G)"), this, [this] { currentActions().fillRight(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    edit->addSeparator();
    a = edit->addAction(QStringLiteral("停留所を検索(&F)..."), this, &EditorWindow::findStop);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    // The rows of the tab shown: stops or announcements.
    QMenu* rows = menuBar()->addMenu(QStringLiteral("行(&S)"));
    a = rows->addAction(QStringLiteral("挿入(&I)"), this, [this] { currentActions().insertRow(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    a = rows->addAction(QStringLiteral("末尾に追加(&E)"), this, [this] { currentActions().addRowAtEnd(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    a = rows->addAction(QStringLiteral("削除(&D)"), this, [this] { currentActions().removeRows(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    a = rows->addAction(QStringLiteral("複製(&C)"), this, [this] { currentActions().duplicateRows(); });
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    a = rows->addAction(QStringLiteral("上へ移動(&U)"), this, [this] { currentActions().moveRows(-1); });
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    a = rows->addAction(QStringLiteral("下へ移動(&N)"), this, [this] { currentActions().moveRows(1); });
    a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));

    QMenu* fares = menuBar()->addMenu(QStringLiteral("運賃(&R)"));
    fares->addAction(QStringLiteral("運賃表で入力(&T)..."), this, &EditorWindow::chartFromTable);
    fares->addAction(QStringLiteral("規則から作成(&G)..."), this, &EditorWindow::chartFromRule);
    fares->addAction(QStringLiteral("運賃表を印刷/PDF(&P)..."), this, [this] {
        if (!commitEdits())
            return;
        const QStringList filters{QStringLiteral("運賃表 A4 PDF (*.pdf)"), QStringLiteral("運賃表 A3 PDF (*.pdf)"),
                                  QStringLiteral("運賃表 A4 PNG (*.png)"), QStringLiteral("運賃表 A3 PNG (*.png)")};
        // Receives the filter the user picked, which carries both choices: its text is searched
        // for PNG and for A3 below.
        QString filter = filters.first();
        const QString suggested = path_.isEmpty() ? QString()
                                                  : QFileInfo(path_).absoluteDir().filePath(routeText() + QStringLiteral("運賃表.pdf"));
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("運賃表を書き出す"), suggested,
                                                    filters.join(QStringLiteral(";;")), &filter);
        if (path.isEmpty())
            return;
        // The filter only supplies a suffix when the name has none. writeChart decides the format
        // from the suffix, so a name typed as chart.png under a PDF filter becomes a PNG.
        const bool png = filter.contains(QStringLiteral("PNG"));
        if (QFileInfo(path).suffix().isEmpty())
            path += png ? QStringLiteral(".png") : QStringLiteral(".pdf");
        writeChart(path, filter.contains(QStringLiteral("A3")) ? FareChartSheet::Paper::A3 : FareChartSheet::Paper::A4);
    });
    fares->addSeparator();
    fares->addAction(QStringLiteral("放送文を作成(&M)..."), this, &EditorWindow::makeAnnouncements);

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    showAllColumns_ = view->addAction(QStringLiteral("データ7〜150列を表示(&A)"));
    showAllColumns_->setCheckable(true);
    connect(showAllColumns_, &QAction::toggled, this, [this](bool on) {
        // The first six data columns stay visible whatever the setting; the switch covers those
        // from the seventh up to, but not including, kDataColumnEnd.
        for (int c = RouteDocument::kFirstDataColumn + 6; c < RouteDocument::kDataColumnEnd; ++c)
            table_->setColumnHidden(c, !on);
    });
    showAllColumns_->setChecked(false);
    // A new checkable action is already off, so setChecked(false) emits no toggled and the columns
    // have to be hidden directly.
    for (int c = RouteDocument::kFirstDataColumn + 6; c < RouteDocument::kDataColumnEnd; ++c)
        table_->setColumnHidden(c, true);
}

// ---------------------------------------------------------------------------------------------
// Files

QString EditorWindow::tapePathFor(const QString& farePath, const QString& folder)
{
    // For /r/10.hy3 the announcements are /r/10tp.csv, or /t/10tp.csv when the folder /t is given.
    // completeBaseName cuts only the last suffix, so 10.a.hy3 leads to 10.atp.csv.
    const QFileInfo info(farePath);
    const QDir dir = folder.isEmpty() ? info.dir() : QDir(folder);
    return dir.filePath(info.completeBaseName() + QStringLiteral("tp.csv"));
}

QString EditorWindow::routeText() const
{
    return path_.isEmpty() ? QString() : QFileInfo(path_).completeBaseName();
}

void EditorWindow::newRoute()
{
    path_.clear();
    // Readings waiting from an import belong to the route now given up and must not be saved with
    // the next one.
    pendingReadings_.clear();
    // A new route starts with two empty stops, the fewest the simulator accepts.
    doc_->startNew(std::vector<StopRecord>(2));
    doc_->setAnnouncements({}, QByteArray());
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
    updateProblems();
    updatePreview();
}

// Loads the fare file, then the announcements and positions beside it, and collects their problems
// into one message at the end. Only a fare file that cannot be opened or read gives false, and
// that happens before the document is touched. Faults in the companions still leave the route
// open.
bool EditorWindow::openFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        // A route without a fare file yet (the console's editor entry): a new one saved there.
        newRoute();
        // Set after newRoute, which clears path_. From here on a plain save goes to this name
        // without asking.
        path_ = QFileInfo(path).absoluteFilePath();
        updateTitle();
        statusBar()->showMessage(QStringLiteral("%1 はまだありません。保存すると作られます。").arg(path_));
        offerRecovery();
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("開けません"), QStringLiteral("%1 を開けません: %2").arg(path, file.errorString()), true);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when the device fails half-way, so the error is looked
    // at before the present document is replaced.
    if (file.error() != QFileDevice::NoError) {
        tell(QStringLiteral("読めません"), QStringLiteral("%1 を読めません: %2").arg(path, file.errorString()), true);
        return false;
    }
    QStringList problems;
    doc_->loadFare(bytes, &problems);
    path_ = QFileInfo(path).absoluteFilePath();
    pendingReadings_.clear();

    // The announcements beside it, when there are any.
    const QString tapePath = tapePathFor(path_, tapeFolder_);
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
        // The file's bytes go along only after a complete read. After a partial one the document
        // gets an empty array, just as when there is no file.
        doc_->setAnnouncements(items, r.ok() ? tapeBytes : QByteArray());
    } else {
        doc_->setAnnouncements({}, QByteArray());
    }
    // The stops' positions beside it, when there are any.
    const QString positionsPath = StopPositions::pathFor(path_);
    if (QFileInfo(positionsPath).isFile()) {
        // The size is compared before readAll, so an oversized file is refused without being taken
        // into memory.
        QFile positions(positionsPath);
        QStringList found;
        if (!positions.open(QIODevice::ReadOnly))
            found << positions.errorString();
        else if (positions.size() > kMaxPositionsFile)
            found << QStringLiteral("1 MB を超えるため停留所の位置のファイルとして読みません");
        else
            doc_->loadPositions(positions.readAll(), &found);
        for (const QString& p : found)
            tapeProblems << QStringLiteral("%1: %2").arg(QFileInfo(positionsPath).fileName(), p);
    }

    addRecent(path_);
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
    updateProblems();
    updatePreview();
    // Asked once the saved file is loaded and path_ is set: the recovery copies are found by that
    // path, and what they hold is laid over the document as loaded.
    offerRecovery();
    const QStringList all = problems + tapeProblems;
    if (!all.isEmpty()) {
        // Told once the window is up; the file stays open as far as it was read.
        const QString text = QStringLiteral("%1 に問題があります。読めたところまで開きました。\n\n%2")
                                 .arg(QFileInfo(path_).fileName(), all.join(u'\n'));
        // The text is copied into the timer's function, as the local one is gone by the time the
        // event loop runs it. lastMessage_ is set at once and does not wait for the box.
        QTimer::singleShot(0, this, [this, text] { tell(QStringLiteral("ファイルの問題"), text, true); });
        lastMessage_ = text;
    } else {
        lastMessage_.clear();
    }
    // Comes after lastMessage_ is settled, since a warning that the route is open elsewhere takes
    // its place.
    claim(path_);
    return true;
}

void EditorWindow::claim(const QString& path)
{
    // A lock of our own in the runtime folder, never beside the user's file; a dead editor's
    // lock is stale and taken over.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Hashing the path gives a file name of fixed length without slashes, and two editors with the
    // same path arrive at the same lock. The hash only serves as a name.
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex();
    // Assigning the new object destroys the previous one and so releases its lock. That happens
    // before tryLock, so opening the same file again in this window does not collide with our own
    // claim.
    claim_ = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("fd-edit-%1.lock").arg(QString::fromLatin1(key))));
    // Zero switches off staleness by age, which would otherwise let a second editor take the lock
    // of one that has simply been open for long. Locks of processes that no longer run are still
    // recognised.
    claim_->setStaleLockTime(0);
    if (claim_->tryLock(0))
        return;
    qint64 pid = 0;
    QString host;
    QString app;
    claim_->getLockInfo(&pid, &host, &app);
    // The lock is not ours, so no object is kept for it. The route stays open all the same; the
    // user is only warned.
    claim_.reset();
    const QString text = QStringLiteral("%1 はほかの運賃データエディタ (プロセス %2) でも開かれています。\n"
                                        "両方で保存すると、先に保存した変更が失われます。")
                             .arg(QFileInfo(path).fileName())
                             .arg(pid);
    QTimer::singleShot(0, this, [this, text] { tell(QStringLiteral("二重に開いています"), text, true); });
    lastMessage_ = text;
}

QString EditorWindow::recoveryPath(const QString& path)
{
    // A named route keeps its copy beside the file, /r/10.hy3.recover for /r/10.hy3. Unnamed
    // routes share one name in the application's data folder, which is created when needed.
    if (!path.isEmpty())
        return path + QStringLiteral(".recover");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("新規.hy3.recover"));
}

bool EditorWindow::writeRecovery()
{
    if (!doc_->fareModified() && !doc_->tapeModified())
        return true;
    // The result is not used: a refused cell keeps its last accepted value, and the rest of the
    // route is still worth keeping.
    commitEdits();
    QByteArray fare;
    QString error;
    if (!doc_->fareBytes(fare, &error)) {
        // A name code page 932 cannot hold: the others are kept, that name as "?".
        std::vector<StopRecord> stops = doc_->stops();
        for (StopRecord& s : stops)
            s.Chimei = Cp932::decode(Cp932::encode(s.Chimei));
        QBuffer buffer(&fare);
        buffer.open(QIODevice::WriteOnly);
        Hy3File::write(buffer, stops);
    }
    // The fare copy is written even when only the announcements changed, because offerRecovery
    // looks for this file alone to decide whether there is anything to recover.
    std::vector<SafeFile::Part> parts{{recoveryPath(path_), fare}};
    QByteArray tape;
    // An unnamed route has no name from which to derive its companions, so only its stops are
    // kept. Announcements that cannot be encoded are left out instead of stopping the fare copy.
    if (doc_->tapeModified() && !path_.isEmpty() && doc_->tapeBytes(tape))
        parts.push_back({tapePathFor(path_, tapeFolder_) + QStringLiteral(".recover"), tape});
    if (doc_->positionsModified() && !path_.isEmpty())
        parts.push_back({StopPositions::pathFor(path_) + QStringLiteral(".recover"), doc_->positionBytes()});
    SafeFile::Error failure;
    if (!SafeFile::writeAll(parts, &failure)) {
        // Reported on stderr because terminate leaves the program straight afterwards, and a
        // dialog would not be read.
        std::fprintf(stderr, "fd-edit: %s\n", qUtf8Printable(writeFailure(failure)));
        return false;
    }
    return true;
}

void EditorWindow::offerRecovery()
{
    const QString recover = recoveryPath(path_);
    if (!QFileInfo(recover).isFile())
        return;
    const auto answer = ask(QStringLiteral("%1 には保存されなかった変更の回復ファイルがあります (%2)。\n"
                                           "回復しますか？ 「いいえ」で回復ファイルを削除します。")
                                .arg(QFileInfo(path_).fileName(), QFileInfo(recover).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    const QString tapeRecover = tapePathFor(path_, tapeFolder_) + QStringLiteral(".recover");
    const QString positionsRecover = StopPositions::pathFor(path_) + QStringLiteral(".recover");
    // No removes all three copies. Cancel leaves them, so they are offered again the next time the
    // route is opened.
    if (answer == QMessageBox::No) {
        QFile::remove(recover);
        QFile::remove(tapeRecover);
        QFile::remove(positionsRecover);
        return;
    }
    if (answer != QMessageBox::Yes)
        return;
    // The fare copy is read completely before the document changes, so an unreadable one leaves
    // the route as it was opened and the copy in place.
    QFile file(recover);
    Hy3Contents contents;
    if (!file.open(QIODevice::ReadOnly) || !Hy3File::read(file, contents, RouteDocument::kMaxStops)) {
        tell(QStringLiteral("回復"), QStringLiteral("%1 を読めません").arg(recover), true);
        return;
    }
    // Starts from the places the document has now. They are replaced only when the recovered
    // positions file opens, is within the size limit and can be read against the number of
    // recovered stops.
    std::vector<StopPlace> places = doc_->places();
    QFile positionsFile(positionsRecover);
    StopPositions positions;
    if (positionsFile.open(QIODevice::ReadOnly) && positionsFile.size() <= kMaxPositionsFile
        && positions.read(positionsFile.readAll(), int(contents.records.size()), nullptr))
        places = RouteDocument::placesOf(positions.stops());
    // Recovery replaces the stops as a named step and not by loading a file, so it can be undone
    // and still asks to be saved. The copies stay on disk until a save to this path removes them.
    doc_->replaceStops(contents.records, places, QStringLiteral("回復"));
    QFile tapeFile(tapeRecover);
    if (tapeFile.open(QIODevice::ReadOnly)) {
        const TapeCsvResult r = TapeCsvReader::read(tapeFile.readAll());
        doc_->replaceAnnouncements(std::vector<TapeItem>(r.items.begin(), r.items.end()), QStringLiteral("回復"));
    }
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
}

// Ends the program after a signal without asking anything. It writes files and uses Qt objects, so
// it has to be called from the event loop and not inside a signal handler.
void EditorWindow::terminate(int signalNumber)
{
    // Whatever was not saved goes to a recovery copy beside the file, offered at the next open.
    writeRecovery();
    if (speech_)
        speech_->stop();
    // 128 plus the signal is the usual shell convention: SIGTERM, 15, gives 143. The call only
    // asks the event loop to end, so the destructors still run as the program leaves.
    QCoreApplication::exit(128 + signalNumber);
}

QString EditorWindow::withFareSuffix(const QString& path)
{
    // 10 becomes 10.hy3, while 10.dat keeps the suffix the user typed.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".hy3") : path;
}

// Settles a cell still being typed in either table; callers stop when it gives false. A refused
// cell brings its tab to the front with the text still in it.
bool EditorWindow::commitEdits()
{
    for (EditTableView* view : {table_, tapeTable_})
        if (!view->commitOpenEditor()) {
            tabs_->setCurrentWidget(view == table_ ? tabs_->widget(0) : tabs_->widget(1));
            view->setFocus();
            // The reason is read back from the status bar, where the editRejected handlers have
            // just put it during the commit. Those handlers must therefore show their message at
            // once.
            tell(QStringLiteral("入力中のセル"),
                 QStringLiteral("入力中のセルの値を使えません: %1").arg(statusBar()->currentMessage()), true);
            return false;
        }
    return true;
}

bool EditorWindow::save()
{
    if (!commitEdits())
        return false;
    if (path_.isEmpty()) {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("名前を付けて保存"), QString(), fareFilter());
        return !path.isEmpty() && saveAs(withFareSuffix(path));
    }
    return saveAs(path_);
}

// Prepares every part in memory and asks its questions first, then makes one group write, and only
// then marks the document saved and moves path_. A false return thus leaves the files as they were
// and the changes still marked as unsaved.
bool EditorWindow::saveAs(const QString& path)
{
    if (!commitEdits())
        return false;
    QByteArray fare;
    QString error;
    if (!doc_->fareBytes(fare, &error)) {
        tell(QStringLiteral("保存できません"), QStringLiteral("保存できません: %1").arg(error), true);
        return false;
    }
    // A file the simulator rejects, or one damaged when it was read, is only written when asked.
    QStringList errors = doc_->fileProblems();
    for (const RouteProblem& p : doc_->problems())
        if (p.level == RouteProblem::Level::Error)
            errors << p.text;
    if (!errors.isEmpty()) {
        lastMessage_ = errors.join(u'\n');
        const auto answer = ask(
            QStringLiteral("このままではシミュレータで正しく使えません:\n\n%1\n\n保存しますか？").arg(errors.join(u'\n')),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Save)
            return false;
    }
    const QString target = QFileInfo(path).absoluteFilePath();
    // Taken before path_ changes. Saving /r/10.hy3 as /r/11.hy3 writes 11tp.csv even when the
    // announcements are unchanged; saving in place with no changes to them writes the fare file
    // without it.
    const bool sameFile = target == path_;

    // The announcements go beside it when they were changed, or follow a file saved elsewhere;
    // both are written, or neither.
    std::vector<SafeFile::Part> parts{{target, fare}};
    // So do the stops' positions.
    const QString positionsPath = StopPositions::pathFor(target);
    const bool withPositions = doc_->positionsModified() || (!sameFile && doc_->hasPositions());
    const QByteArray positions = withPositions ? doc_->positionBytes() : QByteArray();
    if (withPositions)
        parts.push_back({positionsPath, positions});
    const QString tapePath = tapePathFor(target, tapeFolder_);
    const bool withTape = doc_->tapeModified() || (!sameFile && !doc_->announcements().empty());
    QByteArray tape;
    if (withTape) {
        // Text that cannot be encoded is found here, before anything is written, and the
        // announcements tab is shown so that the line can be corrected.
        if (!doc_->tapeBytes(tape, &error)) {
            tabs_->setCurrentIndex(1);
            tell(QStringLiteral("保存できません"),
                 QStringLiteral("放送データ %1 を保存できません: %2\n何も保存していません。").arg(tapePath, error), true);
            return false;
        }
        parts.push_back({tapePath, tape});
    }
    // An imported route's readings join those of the announcement folder, with the route:
    // those of the names it still has (an import undone, or a stop renamed, leaves none).
    GtfsImport::Files readings;
    std::vector<std::pair<QString, QString>> stillNamed;
    for (const auto& reading : pendingReadings_)
        if (std::any_of(doc_->stops().begin(), doc_->stops().end(),
                        [&](const StopRecord& r) { return r.Chimei == reading.first; }))
            stillNamed.push_back(reading);
    if (!stillNamed.empty()) {
        // The merged readings come back as further parts, so they join the same group write as the
        // route. They belong to the folder of the announcements, which may differ from that of the
        // fare file.
        if (!GtfsImport::readingsFile(stillNamed, QFileInfo(tapePath).absolutePath(), &readings, &error)) {
            tell(QStringLiteral("保存できません"),
                 QStringLiteral("読みを加えられません: %1\n何も保存していません。").arg(error), true);
            return false;
        }
        parts.insert(parts.end(), readings.parts.begin(), readings.parts.end());
    }
    SafeFile::Error failure;
    if (!SafeFile::writeAll(parts, &failure, opt_.fileOps ? *opt_.fileOps : SafeFile::Ops::system())) {
        tell(QStringLiteral("保存できません"), writeFailure(failure) + QStringLiteral("\n何も保存していません。"), true);
        return false;
    }
    if (!stillNamed.empty()) {
        // A reading already in the folder wins over the one the feed offers. Such conflicts and
        // the merge's warnings are listed for the user; when there are none, the additions pass
        // without a message.
        QStringList kept = readings.warnings;
        for (const GtfsReadingsMerge::Conflict& c : readings.readings.conflicts)
            kept << QStringLiteral("「%1」の読みは「%2」のままです (フィードでは「%3」)").arg(c.written, c.kept, c.offered);
        if (!kept.isEmpty())
            tell(QStringLiteral("読み"),
                 QStringLiteral("readings.csv に読みを %1 件加えました。\n\n%2")
                     .arg(readings.readings.added.size())
                     .arg(kept.join(u'\n')),
                 false);
    }
    // Those written are done; the others wait for their names to come back (a redo).
    std::erase_if(pendingReadings_, [&](const auto& reading) {
        return std::find(stillNamed.begin(), stillNamed.end(), reading) != stillNamed.end();
    });
    // Marked only after the write succeeded, and only for the parts that were in it. The bytes
    // written are handed over, not encoded afresh.
    doc_->markFareSaved(fare);
    if (withTape)
        doc_->markTapeSaved(tape);
    if (withPositions)
        doc_->markPositionsSaved(positions);
    // This save covers the recovery copies when it goes to the same file or gives an unnamed route
    // its first name. A copy saved elsewhere leaves those of the old file alone. It has to run
    // before path_ moves, because recoveryPath needs the old value to find the unnamed route's
    // copy.
    if (target == path_ || path_.isEmpty()) {
        QFile::remove(recoveryPath(path_));
        QFile::remove(tapePath + QStringLiteral(".recover"));
        QFile::remove(positionsPath + QStringLiteral(".recover"));
    }
    // A new name needs a lock of its own, and taking it releases the old one. Saving in place
    // leaves the claim as it is.
    if (path_ != target)
        claim(target);
    path_ = target;
    addRecent(path_);
    updateTitle();
    updateProblems();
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
    // Reached only after the settings were read, so a failure leaves the old label standing. An
    // empty path is shown as the default settings.
    settingsLabel_->setText(path.isEmpty() ? QStringLiteral("設定: 既定")
                                           : QStringLiteral("設定: %1").arg(QFileInfo(path).fileName()));
    updatePreview();
    return true;
}

// Waits for the answer in an event loop of its own. The questions in this window all offer Cancel,
// which Qt also returns for Escape, so callers go ahead on the accepting answer and treat Cancel
// as leaving things alone.
QMessageBox::StandardButton EditorWindow::ask(const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton preferred)
{
    lastMessage_ = text;
    QMessageBox box(QMessageBox::Question, kAppName, text, buttons, this);
    box.setDefaultButton(preferred);
    japaneseButtons(box);
    return QMessageBox::StandardButton(box.exec());
}

// Shows the message without waiting for it, so the caller goes on at once. The box must therefore
// live on the heap, and it deletes itself when closed.
void EditorWindow::tell(const QString& title, const QString& text, bool warning)
{
    lastMessage_ = text;
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("%1 - %2").arg(kAppName, title), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    japaneseButtons(*box);
    box->open();
}

// True means that the caller may drop the present route: nothing was changed, the save succeeded,
// or the user chose to discard. A save that fails or is cancelled in the file dialog gives false,
// so no changes are lost by going on.
bool EditorWindow::confirmDiscard()
{
    if (!commitEdits())
        return false;
    if (!doc_->fareModified() && !doc_->tapeModified())
        return true;
    const auto answer = ask(QStringLiteral("変更を保存しますか？"),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return save();
    return answer == QMessageBox::Discard;
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (confirmDiscard()) {
        if (speech_)
            speech_->stop();
        // The layout is stored only once the close is certain, while the widgets it measures still
        // exist.
        saveLayout();
        event->accept();
    } else {
        event->ignore();
    }
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts a drag only when its first URL is a local file, which is why dropEvent can take that
    // URL without looking again. Further files in the same drag are not used.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()
        && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    const QString path = event->mimeData()->urls().first().toLocalFile();
    event->acceptProposedAction();
    // A settings file only changes the preview and leaves the route alone, so nothing needs to be
    // confirmed for it.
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
    // Removing before prepending keeps a path to one entry: opening the third again moves it to
    // the front and the count stays. A ninth path pushes out the oldest.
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
    // Each entry captures its path by value, since the list read here is gone when the entry is
    // chosen. The file may have vanished by then, so its existence is checked at that moment and
    // not while the menu is filled.
    for (const QString& path : recent)
        recentMenu_->addAction(path, this, [this, path] {
            if (!QFileInfo::exists(path)) {
                tell(QStringLiteral("最近使ったファイル"), QStringLiteral("%1 が見つかりません。一覧から外します。").arg(path), true);
                QSettings settings(QStringLiteral("FD-630"), QStringLiteral("fd-edit"));
                QStringList recent = settings.value(QStringLiteral("recentFiles")).toStringList();
                recent.removeAll(path);
                settings.setValue(QStringLiteral("recentFiles"), recent);
                fillRecentMenu();
                return;
            }
            if (confirmDiscard())
                openFile(path);
        });
    recentMenu_->setEnabled(!recent.isEmpty());
}

void EditorWindow::updateTitle()
{
    const QString name = path_.isEmpty() ? QStringLiteral("新規") : QFileInfo(path_).fileName();
    // Qt replaces [*] with an asterisk while the window is marked as modified and with nothing
    // otherwise, so the text itself need not change with each edit.
    setWindowTitle(QStringLiteral("%1 - %2[*]").arg(kAppName, name));
    setWindowModified(doc_->fareModified() || doc_->tapeModified());
}

// ---------------------------------------------------------------------------------------------
// Views

void EditorWindow::restoreCurrent(int row, int column)
{
    // Without stops the upper bound below would be -1, under the lower bound of 0, which
    // std::clamp does not allow.
    if (doc_->stopCount() == 0)
        return;
    row = std::clamp(row, 0, doc_->stopCount() - 1);
    table_->setCurrentIndex(model_->index(row, column));
    table_->setFocus();
}

void EditorWindow::updatePreview()
{
    // An invalid index has row -1, so having no current cell clears the preview, just as a row
    // beyond the document does.
    const int row = table_->currentIndex().row();
    if (row < 0 || row >= doc_->stopCount()) {
        preview_->clear();
        return;
    }
    // Rows count from 0 but stops are shown from 1: row 0 is stop 1.
    preview_->showStop(doc_->stop(row), row + 1, routeText());
}

// Rebuilds the whole list from three sources in order: the file as read, the stops, then the
// announcements. Pointers to list items are not valid after a call. The data stored with each item
// is what the activation handler uses to jump to the cell.
void EditorWindow::updateProblems()
{
    problems_->clear();
    for (const QString& text : doc_->fileProblems()) {
        auto* item = new QListWidgetItem(QStringLiteral("ファイル: ") + text, problems_);
        // -1 says that no row belongs to this problem, so activating it moves nowhere.
        item->setData(Qt::UserRole, -1);
        item->setForeground(QColor(0xC0, 0, 0));
    }
    for (const RouteProblem& p : doc_->problems()) {
        const QString mark = p.level == RouteProblem::Level::Error     ? QStringLiteral("エラー: ")
                             : p.level == RouteProblem::Level::Warning ? QStringLiteral("注意: ")
                                                                       : QString();
        auto* item = new QListWidgetItem(mark + p.text, problems_);
        item->setData(Qt::UserRole, p.stop);
        item->setData(Qt::UserRole + 2, p.column);
        if (p.level == RouteProblem::Level::Error)
            item->setForeground(QColor(0xC0, 0, 0));
    }
    for (const RouteProblem& p : doc_->tapeProblems()) {
        auto* item = new QListWidgetItem(QStringLiteral("エラー: ") + p.text, problems_);
        item->setData(Qt::UserRole, p.stop);
        // Items without this entry read back as false, so only problems of the announcements lead
        // to the second tab.
        item->setData(Qt::UserRole + 1, true);
        item->setForeground(QColor(0xC0, 0, 0));
    }
}

TableActions& EditorWindow::currentActions()
{
    // Relies on the constructor having added the fare tab first and the announcements second.
    return tabs_->currentIndex() == 0 ? fareTab_->actions() : tapeTab_->actions();
}

void EditorWindow::findStop()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, kAppName, QStringLiteral("停名:"), QLineEdit::Normal, lastFind_, &ok);
    if (!ok || text.isEmpty())
        return;
    lastFind_ = text;
    // Begins one row below the current cell, so asking again for the same text goes on to the next
    // match: with row 4 current the search starts at 5. Without a current cell it starts at the
    // top.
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
    if (!commitEdits())
        return;
    if (doc_->stopCount() < 2) {
        tell(QStringLiteral("運賃表"), QStringLiteral("運賃表には停留所が2つ以上必要です"), false);
        return;
    }
    // The dialog starts from the stops as just committed. The document is written only after it is
    // accepted, so cancelling leaves no undo step.
    FareChartDialog dialog(doc_->stops(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<FareChart::Cell> cells;
    // Only the cells that differ are passed on, and they are applied together under one step name.
    // When changedCells gives false, the document is left alone.
    if (dialog.changedCells(cells, nullptr))
        doc_->setChartCells(cells, QStringLiteral("運賃表で入力"));
}

void EditorWindow::chartFromRule()
{
    // The dialog lives on the stack and owns its controls, so base and step can still be read
    // after exec returns and are freed when this method ends.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("規則から運賃を作成"));
    auto* form = new QFormLayout(&dialog);
    auto* base = new QSpinBox(&dialog);
    // 32767 is the largest signed 16-bit number, so the starting fare cannot exceed that range.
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
    // The names supply the chart with its stops in route order; the fares come from the two
    // numbers alone. The result goes in under one step name.
    doc_->applyChart(FareChart::fromRule(names, base->value(), step->value()), QStringLiteral("規則から運賃"));
}

bool EditorWindow::writeChart(const QString& path, FareChartSheet::Paper paper)
{
    bool pdf = true;
    QString error;
    // The suffix decides between PDF and PNG, and another one is refused before anything is drawn.
    if (!FareChartSheet::formatFor(path, pdf, &error)) {
        tell(QStringLiteral("運賃表"), QStringLiteral("%1 は .pdf か .png で書き出します").arg(path), true);
        return false;
    }
    const FareChartSheet sheet(doc_->stops(), routeText(), QDate::currentDate());
    SafeFile::Error failure;
    // The sheet is produced completely in memory and then written like any other file, so a failed
    // export leaves an earlier chart of that name in place.
    if (!SafeFile::write(path, pdf ? sheet.pdf(paper) : sheet.png(paper), &failure)) {
        tell(QStringLiteral("運賃表"), writeFailure(failure), true);
        return false;
    }
    statusBar()->showMessage(QStringLiteral("運賃表を %1 に書き出しました").arg(QFileInfo(path).fileName()), 5000);
    return true;
}

void EditorWindow::makeAnnouncements()
{
    if (!commitEdits())
        return;
    // The question comes only when there are lines to lose; an empty table is filled without
    // asking.
    if (!doc_->announcements().empty()
        && ask(QStringLiteral("今の放送データ (%1 行) を停名から作る標準の放送文に置き換えますか？\n(元に戻すで戻せます)")
                   .arg(doc_->announcements().size()),
               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    QStringList names;
    for (const StopRecord& s : doc_->stops())
        names << s.Chimei;
    doc_->replaceAnnouncements(StandardAnnouncements::make(names, routeText()), QStringLiteral("放送文を作成"));
    tabs_->setCurrentIndex(1);
    tapeTab_->actions().goTo(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Import

void EditorWindow::importGtfs()
{
    // What is open is saved or given up first, as for any other route opened.
    if (!confirmDiscard())
        return;
    GtfsImportDialog dialog(path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath(), this);
    // An accepted dialog may still have no route ready, so both are checked before the present
    // document is given up.
    if (dialog.exec() != QDialog::Accepted || !dialog.ready())
        return;
    openImported(dialog.route());
    const int warnings = int(dialog.warnings().size());
    statusBar()->showMessage(warnings ? QStringLiteral("GTFS-JPから %1 停留所を取り込みました (注意 %2 件)")
                                            .arg(doc_->stopCount())
                                            .arg(warnings)
                                      : QStringLiteral("GTFS-JPから %1 停留所を取り込みました").arg(doc_->stopCount()),
                             8000);
}

// Turns an imported route into a new, unnamed document. newRoute must come first: it clears the
// path, so that a save asks for a name, and it would also wipe the pending readings set further
// down.
void EditorWindow::openImported(const GtfsRouteImport& route)
{
    newRoute();
    // The file that was open before is no longer edited here, so its lock is released for other
    // editors.
    claim_.reset();
    // One undo step each, so that the new document asks to be saved.
    std::vector<StopPlace> places(route.records.size());
    // Runs to the end of the shorter list, so stops without a matching position keep an empty
    // place. NaN in either coordinate marks a stop whose position is not known, and that is
    // skipped as well.
    for (std::size_t i = 0; i < places.size() && i < route.positions.size(); ++i)
        if (const auto& [lat, lon] = route.positions[i]; !std::isnan(lat) && !std::isnan(lon))
            places[i] = StopPlace{lat, lon, 0};
    doc_->replaceStops(route.records, places, QStringLiteral("GTFS-JPから取り込み"));
    // The announcements as the import's file holds them (a half-width " there is a full-width one).
    const TapeCsvResult tape = TapeCsvReader::read(TapeCsvWriter::write(route.announcements));
    doc_->replaceAnnouncements(std::vector<TapeItem>(tape.items.begin(), tape.items.end()),
                               QStringLiteral("GTFS-JPから取り込み"));
    // Kept in memory until the route is saved: only then is the folder known, and by then some
    // stops may have been renamed.
    pendingReadings_ = route.readings;
    restoreCurrent(0, RouteDocument::kNameColumn);
    updateTitle();
    updateProblems();
    updatePreview();
}

// ---------------------------------------------------------------------------------------------
// Speech

void EditorWindow::listen(int row)
{
    // The commit comes before speaking, so a text just typed is the one heard. A refused cell
    // stops the playback and keeps its editor open.
    if (row < 0 || row >= int(doc_->announcements().size()) || !commitEdits())
        return;
    // The engine is made at the first use and kept for later ones. When that fails speech_ stays
    // empty, so the next press tries again.
    if (!speech_) {
        if (opt_.speechFactory) {
            speech_ = opt_.speechFactory();
        } else {
            // Kept as a member because the engine is given a reference to it and needs the sound
            // output for as long as it speaks.
            audio_ = AudioEngine::openDefault();
            speech_ = OpenJTalkEngine::create(*audio_, QCoreApplication::applicationDirPath(), QStringLiteral("FD-630"));
        }
        if (!speech_) {
            tell(QStringLiteral("試聴"), QStringLiteral("音声合成が使えません (音合使用不可)"), true);
            return;
        }
        // Speech into no sound card is heard by nobody: say so once, and speak anyway.
        if (audio_ && audio_->output() != AudioEngine::Output::Device)
            statusBar()->showMessage(QStringLiteral("音を出す装置がありません: 試聴の声は聞こえません"), 8000);
    }
    // Cuts off a line still being spoken, so pressing the button again starts the new one at once.
    speech_->stop();
    speech_->speak(doc_->announcements()[std::size_t(row)].Text);
    if (speech_->query())
        speech_->stop();
}
