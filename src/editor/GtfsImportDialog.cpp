/*
 * Reads a GTFS feed on a worker thread, lists its routes and trips in a tree, and builds the
 * selected trip for the caller. load() creates a Job shared with the worker, which posts it back
 * to finish(); that takes the feed out and fills the tree, and each change of the current row runs
 * choose(), which sets route_ and built_. job_ marks the one reading that counts: it is null when
 * none is under way, and a result from another job is dropped. Widgets are touched only on the
 * window's thread.
 */
#include "editor/GtfsImportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include "gtfs/GtfsImport.h"

namespace {

// Set on route rows and trip rows alike. kTripRole holds an index into the model's trips, not the
// trip's id.
constexpr int kRouteRole = Qt::UserRole;
constexpr int kTripRole = Qt::UserRole + 1;   // -1 on a route's own row

QString sizeText(qint64 bytes)
{
    // Kilobytes are rounded up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB. From 1 MB on there
    // is one decimal: 1572864 bytes show as 1.5 MB.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

// One reading of a feed: made by the window, read on the worker, handed back whole.
struct GtfsImportDialog::Job {
    QString path;
    GtfsImport::Options options;
    // Atomic because both threads use these during the reading: the window sets stop, the worker
    // sets read and size.
    std::atomic<bool> stop{false};
    std::atomic<qint64> read{0};
    std::atomic<qint64> size{0};
    std::unique_ptr<GtfsImport> feed = std::make_unique<GtfsImport>();
    // Plain fields, as are the error and the feed: the worker writes them before it posts the job,
    // and finish() reads them only after joining the thread.
    bool ok = false;
    QString error;
};

GtfsImportDialog::GtfsImportDialog(const QString& startFolder, QWidget* parent)
    : QDialog(parent), startFolder_(startFolder)
{
    setWindowTitle(QStringLiteral("GTFS-JPから取り込み"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    auto* feedRow = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setPlaceholderText(QStringLiteral("GTFS-JP フィードの .zip またはフォルダー"));
    feedRow->addWidget(path_, 1);
    auto* zipButton = new QPushButton(QStringLiteral("ZIPファイル(&Z)..."), this);
    auto* folderButton = new QPushButton(QStringLiteral("フォルダー(&F)..."), this);
    loadButton_ = new QPushButton(QStringLiteral("読み込む(&L)"), this);
    feedRow->addWidget(zipButton);
    feedRow->addWidget(folderButton);
    feedRow->addWidget(loadButton_);
    auto* feedLabel = new QLabel(QStringLiteral("フィード(&E):"), this);
    feedLabel->setBuddy(path_);
    form->addRow(feedLabel, feedRow);
    folder_ = new QLineEdit(this);
    folder_->setPlaceholderText(QStringLiteral("アーカイブが複数のフィードを含むときだけ"));
    auto* folderLabel = new QLabel(QStringLiteral("アーカイブ内のフォルダー(&A):"), this);
    folderLabel->setBuddy(folder_);
    form->addRow(folderLabel, folder_);
    layout->addLayout(form);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setFormat(QString());
    progressRow->addWidget(progress_, 1);
    stopButton_ = new QPushButton(QStringLiteral("中止(&S)"), this);
    stopButton_->setEnabled(false);
    progressRow->addWidget(stopButton_);
    layout->addLayout(progressRow);

    trips_ = new QTreeWidget(this);
    trips_->setColumnCount(6);
    trips_->setHeaderLabels({QStringLiteral("路線 / 便"), QStringLiteral("行先"), QStringLiteral("方向"),
                             QStringLiteral("停留所"), QStringLiteral("区間"), QStringLiteral("便数")});
    trips_->setRootIsDecorated(true);
    trips_->setUniformRowHeights(true);
    trips_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(trips_, 3);

    auto* directionRow = new QHBoxLayout;
    direction_ = new QComboBox(this);
    // The item's data is the direction handed to tripOfRoute(), with -1 for either one.
    direction_->addItem(QStringLiteral("両方向"), -1);
    direction_->addItem(QStringLiteral("方向 0"), 0);
    direction_->addItem(QStringLiteral("方向 1"), 1);
    auto* directionLabel = new QLabel(QStringLiteral("路線を選んだとき、停留所の最も多い便の方向(&D):"), this);
    directionLabel->setBuddy(direction_);
    directionRow->addWidget(directionLabel);
    directionRow->addWidget(direction_);
    directionRow->addStretch();
    layout->addLayout(directionRow);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    layout->addWidget(new QLabel(QStringLiteral("注意:"), this));
    warnings_ = new QListWidget(this);
    layout->addWidget(warnings_, 1);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("取り込む(&I)"));
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    layout->addWidget(buttons_);
    // Enter in the feed's name reads it; it never takes a trip that was chosen before.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The window polls the job's counters ten times a second, so the worker needs to send no
    // progress events.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &GtfsImportDialog::showProgress);

    connect(buttons_, &QDialogButtonBox::accepted, this, &GtfsImportDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &GtfsImportDialog::reject);
    connect(zipButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("GTFS-JP フィード"), startFolder_,
                                                          QStringLiteral("GTFS-JP フィード (*.zip);;すべてのファイル (*)"));
        if (!path.isEmpty())
            load(path);
    });
    connect(folderButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getExistingDirectory(this, QStringLiteral("GTFS-JP フィードのフォルダー"), startFolder_);
        if (!path.isEmpty())
            load(path);
    });
    connect(loadButton_, &QPushButton::clicked, this, [this] { load(path_->text()); });
    connect(path_, &QLineEdit::returnPressed, this, [this] { load(path_->text()); });
    connect(stopButton_, &QPushButton::clicked, this, &GtfsImportDialog::stopLoading);
    // The item is null when the tree loses its current row; choose() then just clears the choice.
    connect(trips_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { choose(item); });
    connect(trips_, &QTreeWidget::itemActivated, this, [this] { accept(); });
    // Only a route's own row depends on the direction. A trip row names its trip, so it is not
    // built again.
    connect(direction_, &QComboBox::currentIndexChanged, this, [this] {
        if (trips_->currentItem() && trips_->currentItem()->data(0, kTripRole).toInt() < 0)
            choose(trips_->currentItem());
    });

    setStatus(QStringLiteral("フィード (.zip またはフォルダー) を選んでください。"), false);
    resize(820, 560);
}

GtfsImportDialog::~GtfsImportDialog()
{
    // The stop flag goes up before the join, or closing would wait for the whole feed. The join
    // cannot be left out: destroying a std::thread that is still joinable ends the program, and
    // the worker uses this dialog to post its result.
    if (job_)
        job_->stop = true;
    join();
}

void GtfsImportDialog::join()
{
    // Not joinable before the first reading or after an earlier join, so a repeated call does
    // nothing.
    if (thread_.joinable())
        thread_.join();
}

void GtfsImportDialog::load(const QString& path)
{
    // Comes first for two reasons: assigning to thread_ while it is still joinable would end the
    // program, and stopping writes its own status text, which the lines below then replace.
    stopLoading();
    trips_->clear();
    warnings_->clear();
    feed_.reset();
    feedWarnings_.clear();
    // Nothing built from the old feed may be accepted while the new one is being read.
    built_ = false;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    if (path.trimmed().isEmpty()) {
        setStatus(QStringLiteral("フィード (.zip またはフォルダー) を選んでください。"), true);
        return;
    }
    path_->setText(QDir::toNativeSeparators(path));

    auto job = std::make_shared<Job>();
    job->path = path;
    job->options.folder = folder_->text().trimmed();
    // Called on the worker during the reading; returning false asks it to end. The pointer is raw
    // because the job owns this callback: a shared pointer here would form a cycle and the job
    // would never be freed.
    job->options.progress = [raw = job.get()](qint64 read, qint64 size) {
        raw->read = read;
        raw->size = size;
        return !raw->stop;
    };
    job_ = job;
    stopButton_->setEnabled(true);
    // A range of 0 to 0 shows a busy bar until the size is known.
    progress_->setRange(0, 0);
    progress_->setFormat(QString());
    setStatus(QStringLiteral("%1 を読んでいます...").arg(QFileInfo(path).fileName()), false);
    progressTimer_->start();
    // The job outlives this dialog's wait for it: the thread holds it until it is done.
    thread_ = std::thread([this, job] {
        // Runs on the worker, so it works on the job alone and touches no widget.
        job->ok = job->feed->open(job->path, job->options, &job->error);
        // Queued, so that finish() runs on the window's thread. If the dialog is destroyed first,
        // Qt discards the pending call.
        QMetaObject::invokeMethod(this, [this, job] { finish(job); }, Qt::QueuedConnection);
    });
}

void GtfsImportDialog::stopLoading()
{
    // With no reading under way nothing changes and no signal is sent, so load() and reject() can
    // call this every time.
    if (!job_)
        return;
    job_->stop = true;
    // The worker may already have posted its result. With job_ cleared, finish() sees a different
    // job and drops it, even when the reading had succeeded. The local shared pointer in the
    // thread keeps the job alive until then.
    job_.reset();
    // The reading ends at its next block of text.
    join();
    progressTimer_->stop();
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setFormat(QString());
    stopButton_->setEnabled(false);
    setStatus(QStringLiteral("読み込みを中止しました。"), false);
    Q_EMIT loadFinished(false);
}

void GtfsImportDialog::finish(const std::shared_ptr<Job>& job)
{
    if (job != job_)
        return;  // stopped, or replaced by another reading: nothing of it is kept
    // Posting this call was the worker's last step, so the wait is short. It also leaves thread_
    // free for the next load().
    join();
    job_.reset();
    progressTimer_->stop();
    stopButton_->setEnabled(false);
    progress_->setRange(0, 1000);
    if (!job->ok) {
        progress_->setValue(0);
        progress_->setFormat(QString());
        setStatus(QStringLiteral("フィードを読み込めません:\n%1").arg(job->error), true);
        Q_EMIT loadFinished(false);
        return;
    }
    progress_->setValue(1000);
    progress_->setFormat(sizeText(job->read));
    feed_ = std::move(job->feed);
    // Set before fillList(), whose selection of a row leads to choose(), which relies on the
    // number of these warnings.
    feedWarnings_ = feed_->warnings();
    fillList();
    Q_EMIT loadFinished(true);
}

void GtfsImportDialog::showProgress()
{
    if (!job_)
        return;
    const qint64 read = job_->read;
    const qint64 size = job_->size;
    // Keeps the bar busy while the size is unknown, and guards the division below.
    if (size <= 0) {
        progress_->setRange(0, 0);
        return;
    }
    // A file read again as Shift_JIS reads more than the feed's size: the bar waits near its end.
    progress_->setRange(0, 1000);
    // In thousandths: 300000 of 1200000 bytes gives 250, while 1300000 of 1200000 would give 1083
    // and is held at 990. Only finish() sets 1000.
    progress_->setValue(int(std::min<qint64>(990, read * 1000 / size)));
    progress_->setFormat(QStringLiteral("%1 / %2").arg(sizeText(read), sizeText(size)));
}

void GtfsImportDialog::fillList()
{
    const GtfsModel& model = feed_->model();
    for (const GtfsImport::RouteListing& listing : feed_->listing()) {
        const GtfsRoute& route = model.routes[std::size_t(listing.route)];
        auto* top = new QTreeWidgetItem(trips_);
        QString name = QString::fromStdString(route.id);
        for (const QString& part : {route.shortName, route.longName})
            if (!part.isEmpty())
                name += u' ' + part;
        const QString agency = model.agencyName(route.agencyId);
        if (!agency.isEmpty())
            name += QStringLiteral(" (%1)").arg(agency);
        top->setText(0, name);
        top->setData(0, kRouteRole, QString::fromStdString(route.id));
        top->setData(0, kTripRole, -1);
        // Sums the trips of the route's patterns for its own row: patterns with 5 and 3 trips show
        // 8.
        int trips = 0;
        for (const GtfsPattern& pattern : listing.patterns) {
            const GtfsTrip& trip = model.trips[std::size_t(pattern.trip)];
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, QStringLiteral("便 %1").arg(QString::fromStdString(trip.id)));
            item->setText(1, gtfsHeadsign(model, trip));
            item->setText(2, trip.direction < 0 ? QStringLiteral("-") : QString::number(trip.direction));
            item->setText(3, QString::number(trip.stopTimes.size()));
            // The first and last stop exist only when there are stop times; otherwise the column
            // stays empty.
            if (!trip.stopTimes.empty())
                item->setText(4, model.stopName(trip.stopTimes.front()) + QStringLiteral(" → ")
                                     + model.stopName(trip.stopTimes.back()));
            item->setText(5, QString::number(pattern.trips));
            item->setData(0, kRouteRole, QString::fromStdString(route.id));
            // One trip stands for the whole pattern, and choose() builds this one.
            item->setData(0, kTripRole, pattern.trip);
            trips += pattern.trips;
        }
        top->setText(5, QString::number(trips));
    }
    trips_->expandAll();
    // The feed's warnings must be in the list before a row is selected below, because choose()
    // appends the trip's warnings after them.
    for (const QString& w : feedWarnings_)
        warnings_->addItem(w);
    if (trips_->topLevelItemCount() == 0) {
        setStatus(QStringLiteral("このフィードには路線がありません。"), true);
        return;
    }
    // Selecting the row runs choose() at once, so the first route's trip has been tried before
    // loadFinished(true) goes out.
    trips_->setCurrentItem(trips_->topLevelItem(0));
    // The arrow keys choose the trip next, Enter on it (or Alt+I) takes it.
    trips_->setFocus();
}

// Looks only at trips that have a row, which is one for each pattern. True means the row is now
// current, not that the trip could be built; ready() tells that.
bool GtfsImportDialog::chooseTrip(const QString& tripId)
{
    for (int r = 0; r < trips_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* top = trips_->topLevelItem(r);
        for (int c = 0; c < top->childCount(); ++c) {
            const int trip = top->child(c)->data(0, kTripRole).toInt();
            if (feed_ && QString::fromStdString(feed_->model().trips[std::size_t(trip)].id) == tripId) {
                trips_->setCurrentItem(top->child(c));
                return true;
            }
        }
    }
    return false;
}

// Selects the route's own row, so choose() picks the trip using the direction box. As with
// chooseTrip(), ready() tells whether it was built.
bool GtfsImportDialog::chooseRoute(const QString& routeId)
{
    for (int r = 0; r < trips_->topLevelItemCount(); ++r)
        if (trips_->topLevelItem(r)->data(0, kRouteRole).toString() == routeId) {
            trips_->setCurrentItem(trips_->topLevelItem(r));
            return true;
        }
    return false;
}

void GtfsImportDialog::choose(QTreeWidgetItem* item)
{
    // Everything from the previous choice is cleared before any return, so a choice that fails
    // leaves nothing to accept.
    built_ = false;
    route_ = GtfsRouteImport{};
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    // The feed's warnings stand first and stay. With 2 of them in a list of 5, the last 3 belong
    // to the previous trip and go. takeItem() hands over ownership, hence the delete.
    while (warnings_->count() > feedWarnings_.size())
        delete warnings_->takeItem(warnings_->count() - 1);
    if (!feed_ || !item)
        return;
    QString error;
    int trip = item->data(0, kTripRole).toInt();
    // A route row has no trip of its own, so one is looked up by route and direction. If that
    // gives a negative index, build() is skipped and the message shows the lookup's error.
    if (trip < 0)
        trip = feed_->tripOfRoute(item->data(0, kRouteRole).toString(), direction_->currentData().toInt(), &error);
    if (trip < 0 || !feed_->build(trip, &route_, &error)) {
        setStatus(QStringLiteral("この便は取り込めません:\n%1").arg(error), true);
        return;
    }
    built_ = true;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    // Counts the records with a ticket number above 0: 20 stops of which 12 have one show 12.
    const int tickets = int(std::count_if(route_.records.begin(), route_.records.end(),
                                          [](const StopRecord& r) { return r.SeiriNum > 0; }));
    setStatus(QStringLiteral("便 %1「%2」: 停留所 %3、整理券 %4 枚、放送 %5 行、読み %6 件")
                  .arg(QString::fromStdString(feed_->model().trips[std::size_t(trip)].id), route_.headsign)
                  .arg(route_.records.size())
                  .arg(tickets)
                  .arg(route_.announcements.size())
                  .arg(route_.readings.size()),
              false);
    for (const QString& w : route_.warnings)
        warnings_->addItem(w);
    for (const QString& r : route_.renamed)
        warnings_->addItem(QStringLiteral("Shift_JIS にない文字を近い文字にしました: %1").arg(r));
    for (const QString& c : route_.cut)
        warnings_->addItem(c);
}

// Read back from the list itself, so the feed's lines come first and then those of the current
// trip.
QStringList GtfsImportDialog::warnings() const
{
    QStringList out;
    for (int i = 0; i < warnings_->count(); ++i)
        out << warnings_->item(i)->text();
    return out;
}

QString GtfsImportDialog::statusText() const
{
    return status_->text();
}

void GtfsImportDialog::setStatus(const QString& text, bool error)
{
    status_->setText(text);
    // An empty style sheet takes the red of an earlier error away again.
    status_->setStyleSheet(error ? QStringLiteral("color: #c00000;") : QString());
}

// Also reached by activating a row in the tree, where no disabled button stands in the way, so
// built_ is checked here.
void GtfsImportDialog::accept()
{
    if (!built_)
        return;
    QDialog::accept();
}

void GtfsImportDialog::reject()
{
    // Ends the reading before the dialog closes, which waits for the worker and sends
    // loadFinished(false) if one was under way.
    stopLoading();
    QDialog::reject();
}
