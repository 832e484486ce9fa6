#pragma once
// The options dialog "オプション": six pages showing every setting of the store,
// bound live (a change in a widget is in the store at once). Only OK hides it.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <array>
#include <vector>
#include <cstdint>
#include <functional>
#include <optional>

class M_Degit;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class SettingsStore;
class ColourButton;

class frmOption : public QDialog {
    Q_OBJECT
public:
    // The load writes today into the store as the ticket's fixed date, unless the
    // owner did so at its own start (a dialog built when first opened).
    enum class FixedDate { Today, Keep };
    explicit frmOption(SettingsStore& store, QWidget* parent = nullptr, FixedDate fixedDate = FixedDate::Today);
    static void setFixedDateToday(SettingsStore& store);
    ~frmOption() override;

    // OK runs this (the panel settings), then hides the dialog.
    void setSetProp(std::function<void()> f) { setProp_ = std::move(f); }
    // Loads a ticket plug-in; non-zero on success.
    void setPluginLoader(std::function<std::int32_t(const QString&)> SetPlgin) { setPlgin_ = std::move(SetPlgin); }
    // Empties the console's company list before a plug-in is loaded.
    void setCompanyListClearer(std::function<void()> clear) { clearCompanies_ = std::move(clear); }
    // Shows a folder in the desktop's file manager (QDesktopServices by default).
    void setFolderOpener(std::function<void(const QUrl&)> open) { openFolder_ = std::move(open); }

    QListWidget* List1() const { return List1_; }
    QPlainTextEdit* txtPlginComment() const { return txtPlginComment_; }
    M_Degit* M_Degit1() const { return M_Degit1_; }

    // Widgets show the store's values; also run on the store's changed().
    void refreshFromStore();

    // The folder the open-folder buttons hand to the file manager: only an
    // existing directory, never a file.
    static std::optional<QUrl> folderToOpen(const QString& path);

    // Closing is only through OK.
    void reject() override {}

private:
    void buildPage0();
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void buildPage4();
    void buildPage5();
    void connectStore();
    void applyEnablingRules();
    void updatePreviewDigit();

    void Command4_Click();
    void Command3_Click(int i);
    void Command10_Click(int i);
    void Command6_Click(int i);
    void cmdSelectSound_Click(int i);
    void Command1_Click();
    void Command11_Click();
    void Command7_Click();
    // Colour buttons: kind 5, 8 or 9 with the index inside the array.
    void GetBtnColor(int kind, int i);
    QString GetPathString(const QString& strDefPath);
    void AddComboItem();
    void buildPathNote();
    void updatePathNote();

    SettingsStore& store_;
    std::function<void()> setProp_;
    std::function<std::int32_t(const QString&)> setPlgin_;
    std::function<void()> clearCompanies_;
    std::function<void(const QUrl&)> openFolder_;
    bool refreshing_ = false;

    QButtonGroup* Option1_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::array<QGroupBox*, 6> Frame1_{};
    QPushButton* Command4_ = nullptr;
    QLabel* lblPathNote_ = nullptr;   // paths the settings file cannot keep
    std::vector<QLineEdit*> pathEdits_;

    // Page 0.
    std::array<QLineEdit*, 2> Text2_{};
    // Page 1.
    QCheckBox* Check1_ = nullptr;
    QFrame* Frame3_ = nullptr;
    std::array<ColourButton*, 3> Command5_{};
    QComboBox* Combo2_ = nullptr;
    QCheckBox* Check2_ = nullptr;
    std::array<QRadioButton*, 8> Option3_{};
    std::array<QGroupBox*, 3> Frame6_{};
    std::array<QLineEdit*, 3> txtSelectPanel_{};
    // Page 2.
    std::array<ColourButton*, 3> Command8_{};
    M_Degit* M_Degit1_ = nullptr;
    std::array<QCheckBox*, 5> Check3_{};
    std::array<QComboBox*, 5> Combo4_{};
    // Page 3.
    std::array<ColourButton*, 2> Command9_{};
    QComboBox* Combo3_ = nullptr;
    QCheckBox* Check4_ = nullptr;
    // Page 4.
    std::array<QLineEdit*, 11> txtSelectSound_{};
    QButtonGroup* Option5_ = nullptr;
    QStackedWidget* Frame2_ = nullptr;
    std::array<QRadioButton*, 4> Option2_{};
    std::array<QRadioButton*, 2> Option6_{};
    std::array<QRadioButton*, 2> Option7_{};
    QComboBox* Combo1_ = nullptr;
    // Page 5.
    QCheckBox* chkUseSeiriPrev_ = nullptr;
    QGroupBox* Frame10_ = nullptr;
    QGroupBox* Frame7_ = nullptr;
    QLineEdit* txtSeiriPlgDir_ = nullptr;
    QListWidget* List1_ = nullptr;
    QPlainTextEdit* txtPlginComment_ = nullptr;
    std::array<QRadioButton*, 3> Option4_{};
    QLabel* Label10_ = nullptr;
};
