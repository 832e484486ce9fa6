/*
 * Embeds a Form1 panel in the editor and feeds it stops through DispDataPlan. loadSettings() tests
 * a file before it remembers the path, then applySettings() rebuilds the panel's state from the
 * defaults and lays the file over them. showStop() sets the digits at each call, but compares the
 * name with shownName_ and nameShown_ first, because setting the name again would restart its
 * scrolling.
 */
#include "editor/PanelPreview.h"

#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "console/DispDataPlan.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/Form1.h"
#include "panel/ModelModule.h"
#include "panel/PanelLabel.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "settings/SetProp.h"
#include "settings/SettingsStore.h"
#include "settings/mdlIniIo.h"

namespace {

// The panel inside the editor stays where it is: a press on its background does not drag it.
class NoDrag final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here, so the panel's surface never sees the press, move or
        // release that would drag it.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
            || event->type() == QEvent::MouseButtonRelease)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

PanelPreview::PanelPreview(QWidget* parent, ScrollClock* scrollClock)
    : QWidget(parent), settings_(std::make_unique<SettingsStore>())
{
    panel_ = new Form1(nullptr, scrollClock);
    // Setting the parent with plain widget flags makes the form a child that the layout can place,
    // not a window of its own.
    panel_->setParent(this, Qt::Widget);
    panel_->surface()->installEventFilter(new NoDrag(this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
    applySettings();
    clear();
}

PanelPreview::~PanelPreview() = default;

void PanelPreview::backlight(int index)
{
    // The built-in picture of the mode and its ticket-number colour, as the console's switch sets.
    if (index < 0 || index > 2)
        return;
    panel_->setPicture(panel_->imgRes[std::size_t(index)]);
    for (int i = 1; i <= 6; ++i)
        setSeiriNumColour(panel_->lblSeiriNum[std::size_t(i)], settings_->Command5[std::size_t(index)]);
}

void PanelPreview::applySettings()
{
    SetPropTarget t = ModelModule::SetPropTargetOf(*panel_);
    t.backlightButtons = [] { return std::array<bool, 3>{true, false, false}; };
    t.Option4_Click = [this](int index) { backlight(index); };
    // The target is captured by value because the file loader below gets this function too, not
    // just SetDefault.
    auto setProp = [this, t] { ::SetProp(*settings_, t); };

    ModelModule::InitDegit(*panel_);
    // The defaults go in before any file is loaded, so nothing from a previously loaded file
    // carries over where a new one is silent.
    ModelModule::SetDefault(*settings_, *panel_, setProp);
    if (settingsPath_.isEmpty())
        return;

    IniHost host;
    // The host counts its digits from 0 and the panel from 1: host digit 0 is panel digit 1, host
    // digit 5 is panel digit 6.
    for (int i = 0; i < 6; ++i)
        host.Degit[std::size_t(i)] = panel_->Degit[std::size_t(i + 1)];
    host.TimeDegit = panel_->TimeDegit;
    host.ChimeiCtl = panel_->ChimeiCtl;
    host.reapplyBacklight = [this] { backlight(0); };
    host.SetProp = setProp;
    host.messageParent = this;
    mdlIniIo(*settings_, std::move(host), settingsPath_).LoadIni();
}

bool PanelPreview::loadSettings(const QString& path, QString* error)
{
    if (!path.isEmpty()) {
        // Read once here so that a bad file is told in the editor's words, not the simulator's box.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        IniSnapshot snapshot;
        QString why;
        const IniFile::Status status = IniFile::read(file, snapshot, &why);
        if (status == IniFile::Status::IoError || status == IniFile::Status::BadText) {
            if (error)
                *error = why;
            return false;
        }
    }
    // A failed read has already returned, so the former path and settings stay in force after an
    // error.
    settingsPath_ = path;
    applySettings();
    // Makes the next showStop() send the name even if it equals the last one, since the settings
    // under it have changed.
    nameShown_ = false;
    return true;
}

void PanelPreview::showStop(const StopRecord& stop, int n, const QString& routeText)
{
    const DispDataPlan plan = DispDataPlan::compute(stop, n, 1, false, *settings_, routeText);
    // A digit without a planned value is left showing what it had.
    for (int i = 1; i <= 6; ++i)
        if (plan.value[std::size_t(i)])
            panel_->Degit[std::size_t(i)]->setValue(*plan.value[std::size_t(i)]);
    if (!nameShown_ || stop.Chimei != shownName_) {
        shownName_ = stop.Chimei;
        nameShown_ = true;
        panel_->ChimeiCtl->SetChimei(stop.Chimei);
    }
}

void PanelPreview::clear()
{
    for (int i = 1; i <= 6; ++i)
        panel_->Degit[std::size_t(i)]->setValue(QStringLiteral(" "));
    panel_->ChimeiCtl->SetChimei(QString());
    shownName_.clear();
    // The blank name counts as shown, so a following stop with an empty name does not set the
    // display again.
    nameShown_ = true;
}

void PanelPreview::setZoom(int zoom)
{
    panel_->setZoom(zoom);
}

int PanelPreview::zoom() const
{
    return panel_->zoom();
}
