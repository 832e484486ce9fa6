#pragma once
// The route data editor's window: the stops table over a RouteDocument, the panel preview of
// the current stop, the list of problems, and the announcements on a second tab.
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/SafeFile.h"

class AnnouncementModel;
class AnnouncementTab;
class FareTab;
struct GtfsRouteImport;
class TableActions;
class AudioEngine;
class PanelPreview;
class QAction;
class QLockFile;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
#include "editor/EditTableView.h"
#include "editor/FareChartSheet.h"
class QTableView;
class RouteDocument;
class ScrollClock;
class SpeechEngine;
class StopTableModel;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        ScrollClock* scrollClock = nullptr;   // nullptr: real time
        // nullptr: Open JTalk through the default sound device, made at the first 試聴
        std::function<std::unique_ptr<SpeechEngine>()> speechFactory;
        bool rememberRecent = true;           // keep the recent-files list in the user's settings
        std::optional<SafeFile::Ops> fileOps; // none: the system's calls (tests fail them)
    };

    explicit EditorWindow(Options options);
    EditorWindow() : EditorWindow(Options{}) {}
    ~EditorWindow() override;

    // Opens a fare file and the announcements beside it. A damaged file opens as far as it
    // reads and the problems are shown once the window is up. False when it cannot be read.
    bool openFile(const QString& path);
    // Saves to the current file (asks for a name when there is none). False when not saved.
    bool save();
    bool saveAs(const QString& path);
    // The name Save As writes: ".hy3" added when the name has no suffix.
    static QString withFareSuffix(const QString& path);
    // Ends the program on a termination signal: unsaved changes go to a recovery copy first.
    void terminate(int signalNumber);
    // The recovery copy of a fare file: NAME.hy3.recover beside it.
    static QString recoveryPath(const QString& farePath);
    bool writeRecovery();
    void newRoute();
    // A route imported from a feed as a new, unsaved document; its readings go to the
    // announcement folder's readings.csv at the first save.
    void openImported(const GtfsRouteImport& route);
    bool loadPreviewSettings(const QString& path);
    // The route's fare chart as PDF or PNG (by the suffix).
    bool writeChart(const QString& path, FareChartSheet::Paper paper);

    RouteDocument& document() { return *doc_; }
    EditTableView& table() { return *table_; }
    EditTableView& announcementTable() { return *tapeTable_; }
    PanelPreview& preview() { return *preview_; }
    QListWidget& problemList() { return *problems_; }
    const QString& filePath() const { return path_; }
    // The announcement file that goes with a fare file: <folder>/<route>tp.csv.
    // In folder when it is not empty (the simulator's announcement folder), else beside the fare file.
    static QString tapePathFor(const QString& farePath, const QString& folder = {});
    void setTapeFolder(const QString& folder) { tapeFolder_ = folder; }
    // What the last open or save told the user (for tests and the status line).
    const QString& lastMessage() const { return lastMessage_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void offerRecovery();
    // Marks path as open in this editor; warns when another editor has it open already.
    void claim(const QString& path);
    void updateTitle();
    void updatePreview();
    void updateProblems();
    void restoreCurrent(int row, int column);
    bool confirmDiscard();
    // Commits a cell being typed in, on either tab; false (told) when its text does not fit.
    bool commitEdits();
    void tell(const QString& title, const QString& text, bool warning);
    QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton preferred);
    void addRecent(const QString& path);
    void fillRecentMenu();
    QString routeText() const;

    // The edit actions of the table on the tab shown.
    TableActions& currentActions();
    void findStop();
    void chartFromTable();
    void chartFromRule();
    void makeAnnouncements();
    void importGtfs();
    void listen(int row);
    void saveLayout();
    void restoreLayout();

    Options opt_;
    std::unique_ptr<RouteDocument> doc_;
    StopTableModel* model_ = nullptr;
    AnnouncementModel* tapeModel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    FareTab* fareTab_ = nullptr;
    AnnouncementTab* tapeTab_ = nullptr;
    EditTableView* table_ = nullptr;
    EditTableView* tapeTable_ = nullptr;
    PanelPreview* preview_ = nullptr;
    QListWidget* problems_ = nullptr;
    QLabel* settingsLabel_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* showAllColumns_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QString path_;
    QString lastFind_;
    QString tapeFolder_;
    QString lastMessage_;
    std::vector<std::pair<QString, QString>> pendingReadings_;   // stop name, reading, not yet saved
    std::unique_ptr<QLockFile> claim_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<SpeechEngine> speech_;
};
