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
#include <cerrno>

#include "core/SafeFile.h"
#include "editor/AnnouncementModel.h"
#include "editor/EditTableView.h"
#include "editor/FareChartDialog.h"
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

// The buttons in Japanese even where Qt's own translation is not installed.
void japaneseButtons(QMessageBox& box)
{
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
    if (e.errnum != 0 && why != e.reason)
        why += QStringLiteral(" (%1)").arg(e.reason);
    return QStringLiteral("%1 に書き込めません: %2").arg(QDir::toNativeSeparators(e.path), why);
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
    tabs_->addTab(fareTab, QStringLiteral("運賃データ(&D)"));
    tabs_->addTab(tapeTab, QStringLiteral("放送データ(&T)"));
    setCentralWidget(tabs_);
    buildMenus();

    connect(&doc_->fareUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(&doc_->tapeUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    // The problems of the file as read come and go with its unchanged state.
    connect(&doc_->fareUndo(), &QUndoStack::cleanChanged, this, &EditorWindow::updateProblems);
    connect(model_, &StopTableModel::editRejected, this, [this](const QString& why) {
        table_->noteRejected();
        statusBar()->showMessage(why, 8000);
        QApplication::beep();
    });
    connect(tapeModel_, &AnnouncementModel::editRejected, this, [this](const QString& why) {
        tapeTable_->noteRejected();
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
    // The document's last signals (its undo stacks clearing) reach no widget; the models point
    // at the document and go before it.
    doc_->disconnect(this);
    doc_->fareUndo().disconnect(this);
    doc_->tapeUndo().disconnect(this);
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

    table_ = new EditTableView(splitter);
    table_->setModel(model_);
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
    tapeTable_ = new EditTableView(tab);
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
    // A new route starts with two empty stops, the fewest the simulator accepts.
    doc_->startNew(std::vector<StopRecord>(2));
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

QString EditorWindow::withFareSuffix(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".hy3") : path;
}

bool EditorWindow::commitEdits()
{
    for (EditTableView* view : {table_, tapeTable_})
        if (!view->commitOpenEditor()) {
            tabs_->setCurrentWidget(view == table_ ? tabs_->widget(0) : tabs_->widget(1));
            view->setFocus();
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
    const bool sameFile = target == path_;

    // The announcements go beside it when they were changed, or follow a file saved elsewhere;
    // both are written, or neither.
    std::vector<SafeFile::Part> parts{{target, fare}};
    const QString tapePath = tapePathFor(target);
    const bool withTape = doc_->tapeModified() || (!sameFile && !doc_->announcements().empty());
    QByteArray tape;
    if (withTape) {
        if (!doc_->tapeBytes(tape, &error)) {
            tabs_->setCurrentIndex(1);
            tell(QStringLiteral("保存できません"),
                 QStringLiteral("放送データ %1 を保存できません: %2\n何も保存していません。").arg(tapePath, error), true);
            return false;
        }
        parts.push_back({tapePath, tape});
    }
    SafeFile::Error failure;
    if (!SafeFile::writeAll(parts, &failure)) {
        tell(QStringLiteral("保存できません"), writeFailure(failure) + QStringLiteral("\n何も保存していません。"), true);
        return false;
    }
    doc_->markFareSaved(fare);
    if (withTape)
        doc_->markTapeSaved(tape);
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
    settingsLabel_->setText(path.isEmpty() ? QStringLiteral("設定: 既定")
                                           : QStringLiteral("設定: %1").arg(QFileInfo(path).fileName()));
    updatePreview();
    return true;
}

QMessageBox::StandardButton EditorWindow::ask(const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton preferred)
{
    lastMessage_ = text;
    QMessageBox box(QMessageBox::Question, kAppName, text, buttons, this);
    box.setDefaultButton(preferred);
    japaneseButtons(box);
    return QMessageBox::StandardButton(box.exec());
}

void EditorWindow::tell(const QString& title, const QString& text, bool warning)
{
    lastMessage_ = text;
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("%1 - %2").arg(kAppName, title), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    japaneseButtons(*box);
    box->open();
}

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
    for (const QString& text : doc_->fileProblems()) {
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
    if (!commitEdits())
        return;
    if (doc_->stopCount() < 2) {
        tell(QStringLiteral("運賃表"), QStringLiteral("運賃表には停留所が2つ以上必要です"), false);
        return;
    }
    FareChartDialog dialog(doc_->stops(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<FareChart::Cell> cells;
    if (dialog.changedCells(cells, nullptr))
        doc_->setChartCells(cells, QStringLiteral("運賃表で入力"));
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
