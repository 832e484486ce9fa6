#pragma once
// "GTFS-JPから取り込み": picks a feed (a .zip or a folder), reads it off the window's thread
// with its progress shown and a way to stop, lists its routes and their stop patterns, and
// builds the chosen trip with the one import the command line uses. The window then opens
// route() as a new document.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

#include "gtfs/GtfsRouteImport.h"

class GtfsImport;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class GtfsImportDialog : public QDialog {
    Q_OBJECT
public:
    // startFolder: where the file and folder choosers start.
    explicit GtfsImportDialog(const QString& startFolder = {}, QWidget* parent = nullptr);
    ~GtfsImportDialog() override;

    // Starts reading the feed at path (with the archive folder typed in the dialog, if any);
    // what was read before is dropped.
    void load(const QString& path);
    bool loading() const { return bool(job_); }
    // Stops a reading under way; nothing of it is kept.
    void stopLoading();

    // The trip (by trip_id), or a route's trip with the most stops in the direction shown in
    // the dialog, as the current choice; false when the feed read has no such trip or route.
    bool chooseTrip(const QString& tripId);
    bool chooseRoute(const QString& routeId);

    // The chosen trip as the simulator's route; valid while ready() holds.
    bool ready() const { return built_; }
    const GtfsRouteImport& route() const { return route_; }
    // What is worth knowing about the feed and the chosen trip, one line each.
    QStringList warnings() const;
    // The line under the list: the state of the reading, the trip chosen or why it cannot be.
    QString statusText() const;

    QTreeWidget& trips() { return *trips_; }
    QComboBox& direction() { return *direction_; }
    QPushButton& stopButton() { return *stopButton_; }

    void accept() override;
    void reject() override;

Q_SIGNALS:
    // The reading ended: ok when the feed gave its routes (not when stopped or refused).
    void loadFinished(bool ok);

private:
    struct Job;
    void finish(const std::shared_ptr<Job>& job);
    void showProgress();
    void fillList();
    void choose(QTreeWidgetItem* item);
    void setStatus(const QString& text, bool error);
    void join();

    QLineEdit* path_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTreeWidget* trips_ = nullptr;
    QComboBox* direction_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* warnings_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    QString startFolder_;

    std::shared_ptr<Job> job_;                 // the reading under way
    std::thread thread_;
    std::unique_ptr<GtfsImport> feed_;         // the feed read
    QStringList feedWarnings_;
    GtfsRouteImport route_;
    bool built_ = false;
};
