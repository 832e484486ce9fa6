#include "app/Simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include "app/AfterFirstPaint.h"
#include "app/FrameWatch.h"
#include "app/PanelRecording.h"
#include "app/PanelZoomFile.h"
#include "app/WindowPlace.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "core/DataIo.h"
#include "panel/Form1.h"
#include "panel/ModelModule.h"
#include "platform/MessageBox.h"
#include "preview/SetPlgin.h"
#include "preview/Zorb.h"
#include "settings/SetProp.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"
#include "settings/mdlIniIo.h"
#include "sound/AudioEngine.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/mdlM_Tape.h"
#include "sound/mdlSndAPI.h"

Simulator::Simulator(Options options) : opt_(std::move(options))
{
    // The zoom and voice files stay beside the settings file they belong to.
    if (!opt_.settingsFile.isEmpty())
        opt_.settingsFolder = QFileInfo(opt_.settingsFile).absolutePath();
    const QString iniPath = opt_.settingsFile.isEmpty() ? mdlIniIo::settingsPath(opt_.settingsFolder, opt_.modelName)
                                                        : opt_.settingsFile;
    if (!opt_.sequenceTimer) {
        ownTimer_ = std::make_unique<SequenceTimer>();
        opt_.sequenceTimer = ownTimer_.get();
    }
    settings_ = std::make_unique<SettingsStore>();
    data_ = std::make_unique<DataIo>();
    audio_ = opt_.audio                    ? std::move(opt_.audio)
           : opt_.consoleAfterPanelPaint ? AudioEngine::openDefaultLater()
                                         : AudioEngine::openDefault();
    snd_ = std::make_unique<mdlSndAPI>(opt_.modelName, *audio_);
    panel_ = std::make_unique<Form1>(nullptr, opt_.scrollClock, opt_.consoleAfterPanelPaint);
    if (opt_.stopNameOnScreen)
        panel_->ChimeiCtl->drawOnScreenWhereSupported();
    QObject::connect(panel_.get(), &Form1::Degit_DblClick, panel_.get(), [this](int i) { Degit_DblClick(i); });
    QObject::connect(panel_.get(), &Form1::closeRequested, panel_.get(), [this] { console().close(); });

    IniHost host;
    host.GetCtrlDataInfo = [this] { return console().GetCtrlDataInfo(); };
    host.SetCtrlDataInfo = [this](const ConsoleSettings& s) { console().SetCtrlDataInfo(s); };
    host.GetFormInfo = [this] { return panel_->GetFormInfo(); };
    host.SetFormInfo = [this](const PanelPosition& p) { panel_->SetFormInfo(p); };
    for (int i = 0; i < 6; ++i)
        host.Degit[std::size_t(i)] = panel_->Degit[std::size_t(i + 1)];
    host.TimeDegit = panel_->TimeDegit;
    host.ChimeiCtl = panel_->ChimeiCtl;
    host.reapplyBacklight = [this] { console().Option4_Click(console().backlightIndex()); };
    host.SetPlgin = [this](const QString& path) { SetPlgin(path); };
    host.SetProp = [this] { SetProp(); };
    host.messageParent = panel_.get();
    ini_ = std::make_unique<mdlIniIo>(*settings_, std::move(host), iniPath);
    ini_->setStartFile(opt_.startSettingsFile);
}

Simulator::~Simulator()
{
    tape_.reset();
    console_.reset();
    options_.reset();
}

frmOption& Simulator::options()
{
    if (!options_) {
        // No parent: disabling the panel and the console must not disable the dialog.
        options_ = std::make_unique<frmOption>(*settings_, nullptr, frmOption::FixedDate::Keep);
        if (pendingPluginListing_) {
            ShowPluginListing(*pendingPluginListing_, options_->List1(), options_->txtPlginComment());
            pendingPluginListing_.reset();
        }
        options_->setSetProp([this] { SetProp(); });
        options_->setPluginLoader([this](const QString& path) {
            const std::int32_t loaded = SetPlgin(path);
            // A refused file says why in the notes box (a drawing too costly, a field out of range...).
            if (loaded == 0)
                Zorb_SetPlgComment(path, options_->txtPlginComment());
            return loaded;
        });
        options_->setCompanyListClearer([this] { console().Combo1->clear(); });
    }
    return *options_;
}

frmCtl& Simulator::console()
{
    if (!console_) {
        frmCtl::Hooks hooks;
        hooks.modelName = opt_.modelName;
        hooks.settingsFile = ini_->path();
        hooks.showOptions = [this] { options().exec(); };
        hooks.saveIni = [this] { SaveIni(); };
        hooks.lookWhenShown = opt_.consoleAfterPanelPaint;
        // exit(), not quit(): quit() would first ask every window to close again.
        hooks.quit = opt_.quit ? opt_.quit : [] { QCoreApplication::exit(0); };
        console_ = std::make_unique<frmCtl>(*panel_, *data_, *settings_, *snd_, *opt_.sequenceTimer, hooks);
        auto factory = opt_.speechFactory;
        if (!factory) {
            const QString folder = opt_.settingsFolder;
            const QString model = opt_.modelName;
            factory = [this, folder, model]() -> std::unique_ptr<SpeechEngine> {
                return OpenJTalkEngine::create(*audio_, folder, model);
            };
        }
        if (opt_.speechWrapper)
            factory = [factory, wrap = opt_.speechWrapper] { return wrap(factory()); };
        tape_ = std::make_unique<mdlM_Tape>(*settings_, *snd_, *console_, factory);
        console_->setTape(tape_.get());
        console_->Form_Load();
    }
    return *console_;
}

void Simulator::SetProp()
{
    SetPropTarget t = ModelModule::SetPropTargetOf(*panel_);
    t.backlightButtons = [this] {
        frmCtl& c = console();
        return std::array<bool, 3>{c.Option4[0]->isChecked(), c.Option4[1]->isChecked(), c.Option4[2]->isChecked()};
    };
    t.Option4_Click = [this](int index) { console().Option4_Click(index); };
    ::SetProp(*settings_, t);
}

std::int32_t Simulator::SetPlgin(const QString& path)
{
    frmCtl& c = console();
    PluginListing listing;
    const std::int32_t loaded = ::SetPlgin(path, &listing, c.picSeirikenPrev, c.Combo1);
    if (loaded == 0)
        return 0;
    if (options_)
        ShowPluginListing(listing, options_->List1(), options_->txtPlginComment());
    else
        pendingPluginListing_ = std::move(listing);   // the dialog shows it when first built
    return loaded;
}

void Simulator::SaveIni()
{
    if (opt_.panelOnly)
        return;
    ini_->SaveIni();
}

void Simulator::Form1_Load()
{
    ModelModule::InitDegit(*panel_);
    // The ticket's fixed date is the day of the start; the options dialog is built when first opened.
    frmOption::setFixedDateToday(*settings_);
    // Built while the panel's pictures are drawn: it needs none of them.
    console();
    panel_->takeArtwork();
    ModelModule::SetDefault(*settings_, *panel_, [this] { SetProp(); });
    frmCtl& c = console();
    panel_->move(0, 0);
    // Provisional until the console shows and its frame is known.
    const QPoint provisionalStart = consoleStartPlace(c);
    c.move(provisionalStart);
    panel_->applyWindowRegion();
    panel_->update();
    ini_->LoadIni();
    // Sample settings hold no place of this screen's: both windows start as on a first start.
    const bool placeLoaded = c.pos() != provisionalStart && !ini_->loadedStartFile();
    if (ini_->loadedStartFile())
        panel_->move(0, 0);
    // A place saved on a larger or another screen must not leave a window out of reach.
    keepOnScreen(*panel_);
    panel_->setZoom(PanelZoomFile(opt_.settingsFolder, opt_.modelName).load());
    keepOnScreen(*panel_);
    QObject::connect(panel_.get(), &Form1::zoomChanged, panel_.get(), [this](int zoom) {
        if (SafeFile::Error error; !PanelZoomFile(opt_.settingsFolder, opt_.modelName).save(zoom, &error))
            messageBox(panel_.get(), MessageIcon::Warning, opt_.modelName,
                       QStringLiteral("表示の大きさを保存できませんでした。\r\n%1").arg(error.text()));
        keepOnScreen(*panel_);
    });
    new PanelRecording(*panel_, c, *audio_, {opt_.actionLogFile, ini_->path()});
    for (QWidget* w : {static_cast<QWidget*>(panel_.get()), static_cast<QWidget*>(&c)}) {
        auto* f1 = new QShortcut(QKeySequence::HelpContents, w);
        QObject::connect(f1, &QShortcut::activated, w, [this] { openGuide(); });
    }
    QObject::connect(panel_.get(), &Form1::helpRequested, panel_.get(), [this] { openGuide(); });
    panel_->show();
    if (opt_.panelOnly) {
        if (opt_.consoleAfterPanelPaint)
            runAfterFirstPaint(panel_->surface(), [this] { audio_->start(); });
        return;
    }
    if (opt_.consoleAfterPanelPaint)
        runAfterFirstPaint(panel_->surface(), [this, placeLoaded] {
            showConsole(placeLoaded);
            audio_->start();
        });
    else
        showConsole(placeLoaded);
}

void Simulator::showConsole(bool placeLoaded)
{
    frmCtl& c = console();
    // Over the passenger screen the console opens behind it, not in front and not
    // taking the focus (Esc on the panel brings both back).
    const bool behind = panel_->isPassengerScreen() && panel_->screen() == QGuiApplication::primaryScreen();
    if (behind)
        c.setAttribute(Qt::WA_ShowWithoutActivating);
    c.show();
    if (!behind) {
        c.raise();
        c.activateWindow();
    }
    placeConsole(placeLoaded);
    // The window manager's border and title bar come after the show: the place is
    // taken again by the whole frame once it is known.
    runWhenFramed(&c, [this, placeLoaded] { placeConsole(placeLoaded); });
    if (behind) {
        c.setAttribute(Qt::WA_ShowWithoutActivating, false);
        c.lower();
        panel_->raise();
        panel_->activateWindow();
    } else {
        c.raise();
    }
}

void Simulator::placeConsole(bool placeLoaded)
{
    frmCtl& c = console();
    if (!placeLoaded)
        c.move(consoleStartPlace(c));
    keepOnScreen(c);
}

QPoint Simulator::consoleStartPlace(const QWidget& console)
{
    // The bottom right corner of the primary screen, frame included.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return WindowPlace::bottomRight(console.frameGeometry().size(), screen);
}

void Simulator::keepOnScreen(QWidget& window)
{
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->geometry();
    const QRect frame = window.frameGeometry();
    const QPoint to = WindowPlace::pulledIn(frame, screens);
    if (to != frame.topLeft())
        window.move(to);
}

void Simulator::openGuide()
{
    // The desktop's own viewer for the guide's first page, as for any document.
    if (!opt_.guideFile.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(opt_.guideFile)))
        return;
    messageBox(&console(), MessageIcon::Information, QStringLiteral("ヘルプ"),
               opt_.guideFile.isEmpty()
                   ? QStringLiteral("ヘルプ（利用の手引き）がインストールされていません。")
                   : QStringLiteral("ヘルプを開けませんでした：%1").arg(opt_.guideFile));
}

void Simulator::Degit_DblClick(int index)
{
    M_Degit* d = panel_->Degit[std::size_t(index)];
    if (!d->UserSet())
        return;
    frmCtl& c = console();
    c.setEnabled(false);
    const std::int32_t result = d->ShowSetDlg();
    if (result == 1) {
        const std::int16_t zeroMode = d->ZeroMode();
        const std::int16_t shift = d->Shift();
        const std::int16_t fillZero = d->FillZero();
        for (int j = 1; j <= 6; ++j) {
            M_Degit* e = panel_->Degit[std::size_t(j)];
            const QVariant value = e->Value();
            e->setShift(shift);
            e->setFillZero(fillZero);
            e->setZeroMode(zeroMode);
            e->setValue(value);
        }
    }
    c.setEnabled(true);
}
