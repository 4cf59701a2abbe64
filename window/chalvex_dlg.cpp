// Construction, control layout and start-up of the main window.
#include "window/chalvex_dlg.h"

#include <cstdio>
#include <cstdlib>

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

#include "window/dialog_units.h"
#include "window/picture_widget.h"
#include "window/release_slider.h"
#include "window/window_icon.h"

namespace halvex {

namespace {

// Places a control from the window's dialog-unit layout; position and size go through the same
// conversion, so the whole layout scales together.
QRect dluRect(int x, int y, int width, int height) {
    const PixelRect r = dluRectToPixels(x, y, width, height);
    return QRect(r.x, r.y, r.width, r.height);
}

QLabel* makeLabel(QWidget* parent, const QString& text, QRect place, int frame, Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFrameStyle(frame);
    label->setAlignment(align);
    return label;
}

}  // namespace

// What the engine asks of the window --------------------------------------

class CHalvexDlg::Port final : public EngineUi {
public:
    // Runs in the dialog's initializer list, before any control exists, so it may only keep the
    // reference. The lookups by id below tolerate controls that are not there yet.
    explicit Port(CHalvexDlg& dialog) : d_(dialog) {}

    void showFrameCounter(const std::string& text) override { setText(control::kFrameCounter, text); }
    void showMessage(const std::string& text) override { setText(control::kMessages, text); }
    void showTrackingStatus(const std::string& time, const std::string& count) override {
        setText(control::kTrackTime, time);
        setText(control::kParticleCount, count);
    }
    void showThreshold(uint32_t value) override { setText(control::kThresholdLabel, std::to_string(value)); }
    void showSampling(uint32_t value) override { setText(control::kSamplingLabel, std::to_string(value)); }
    void showPosition(const std::string& text) override { setText(control::kPosition, text); }
    // Pause and Step work in the kFileChosen state alone; each other state greys both. Play is
    // left as it is.
    void setPlaybackState(PlaybackState state) override {
        const bool fileChosen = state == PlaybackState::kFileChosen;
        setEnabled(control::kPause, fileChosen);
        setEnabled(control::kStep, fileChosen);
    }
    void setCameraMode(bool on) override {
        for (int id : {control::kPlay, control::kPause, control::kStep}) setVisible(id, !on);
    }
    // setChecked does not emit clicked, so clearing the box here does not call
    // Engine::connectCamera again.
    void cameraNotConnected() override { setChecked(control::kConnectCamera, false); }
    // The two check boxes are independent widgets to Qt, and a click toggles the clicked one by
    // itself. Setting both here keeps exactly one ticked, even when the user clicks the one
    // already ticked.
    void setPolarity(bool darkParticles) override {
        setChecked(darkParticles ? control::kBlack : control::kWhite, true);
        setChecked(darkParticles ? control::kWhite : control::kBlack, false);
    }
    // A value other than kCircle shows as a square.
    void setMaskShape(int32_t shape) override {
        const bool circle = shape == kCircle;
        setChecked(circle ? control::kCircle : control::kSquare, true);
        setChecked(circle ? control::kSquare : control::kCircle, false);
    }
    void setMaskShown(bool shown) override { setChecked(control::kShowMask, shown); }
    void setInnerMask(bool on) override { setChecked(control::kInnerMask, on); }
    void setViewTab(int index) override {
        // Changing the index emits currentChanged, which is connected to Engine::selectView;
        // without the blocker the engine's own change of tab would come back to it as a user's
        // choice.
        const QSignalBlocker block(d_.tabs_);
        d_.tabs_->setCurrentIndex(index);
    }
    // Starting a timer that is already running restarts its delay, so at most one tick per id is
    // pending. An id without a timer is ignored.
    void startTimer(int id, int delayMs) override {
        if (QTimer* t = timer(id)) t->start(delayMs);
    }
    void stopTimer(int id) override {
        if (QTimer* t = timer(id)) t->stop();
    }
    void present(const Layer& canvas) override { d_.picture_->showCanvas(canvas); }
    std::string chooseAviFile() override {
        // Without a dialog service the answer is this bare pattern, not an empty string.
        if (!d_.services_.dialogs) return "*.avi";
        return d_.services_.dialogs->chooseAviFile(&d_).toStdString();
    }
    // With CamDialogChooser the device has already been asked to open when run() returns, and the
    // index comes back even if that failed. A cancelled chooser and a missing one both give
    // NO_CAMERA.
    int runCameraChooser() override {
        if (!d_.services_.cameraChooser) return NO_CAMERA;
        return d_.services_.cameraChooser->run(&d_);
    }

private:
    // qobject_cast gives null both for an unknown id and for a control of another class, so a
    // wrong id does nothing here. setChecked below relies on the same.
    void setText(int id, const std::string& text) {
        if (auto* label = qobject_cast<QLabel*>(d_.control(id))) label->setText(QString::fromStdString(text));
    }
    void setChecked(int id, bool checked) {
        if (auto* box = qobject_cast<QCheckBox*>(d_.control(id))) box->setChecked(checked);
    }
    void setEnabled(int id, bool enabled) {
        if (QWidget* w = d_.control(id)) w->setEnabled(enabled);
    }
    void setVisible(int id, bool visible) {
        if (QWidget* w = d_.control(id)) w->setVisible(visible);
    }
    QTimer* timer(int id) const {
        const auto it = d_.timers_.find(id);
        return it == d_.timers_.end() ? nullptr : it->second;
    }
    CHalvexDlg& d_;
};

// The port is made before the engine, which is built on a reference to it. The clock is
// dereferenced at once, so the services must supply one, whereas the file dialog and the camera
// chooser may be null.
CHalvexDlg::CHalvexDlg(const WindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services), port_(std::make_unique<Port>(*this)) {
    engine_ = std::make_unique<Engine>(*port_, *services_.clock);
    engine_->setCamera(services_.camera);
    // The default goes into the dialog's own copy of the services. _Exit skips destructors and
    // exit handlers and need not flush stdio, so open output streams are flushed first.
    if (!services_.endProcess) {
        services_.endProcess = [](int status) {
            std::fflush(nullptr);
            std::_Exit(status);
        };
    }
    setObjectName("102");
    setWindowTitle("Halvex");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setFixedSize(dluToPixelsX(593), dluToPixelsY(329));
    // Tahoma 8 pt is not on Linux desktops; a condensed sans of the same
    // height keeps every caption inside its dialog-unit box.
    QFont dialogFont("DejaVu Sans Condensed");
    dialogFont.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not grow with the screen's resolution setting
    // and so keeps fitting the fixed boxes.
    dialogFont.setPixelSize(10);
    setFont(dialogFont);
    setMouseTracking(true);
    // Must come before connectControls, which looks controls up with at() and would throw on a
    // missing id.
    buildControls();
    connectControls();
    for (int id : {kFileTimer, kCameraTimer}) {
        auto* timer = new QTimer(this);
        // One start gives one frameTick; the next frame comes only after another startTimer, so
        // ticks cannot pile up behind a slow frame.
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The id is copied into the lambda, as the loop variable is gone by the time the timer
        // fires.
        connect(timer, &QTimer::timeout, this, [this, id] { engine_->frameTick(id); });
        timers_[id] = timer;
    }
}

// Defined here because destroying a Port needs its full class, which exists only in this source
// file.
CHalvexDlg::~CHalvexDlg() = default;

void CHalvexDlg::buildControls() {
    // Lowest first: the picture, then the group boxes, then the controls on them.
    picture_ = new PictureWidget(this);
    picture_->setObjectName("1016");
    picture_->setGeometry(dluRect(8, 20, 429, 302));
    controls_[control::kPicture] = picture_;

    auto group = [this](int id, const QString& title, QRect place) {
        auto* box = new QGroupBox(title, this);
        box->setGeometry(place);
        // The boxes are siblings of the controls drawn over them, not their parents, so letting
        // the mouse through affects the frames alone and leaves the controls clickable.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Captions and frames that nothing looks up pass -1 and get neither an object name nor an
        // entry in controls_.
        if (id > 0) {
            box->setObjectName(QString::number(id));
            controls_[id] = box;
        }
    };
    group(1024, "Video Control", dluRect(445, 16, 141, 77));
    group(-1, "Masking Operations", dluRect(445, 115, 141, 48));
    group(-1, "Tracker Control ", dluRect(445, 167, 141, 63));

    auto button = [this](int id, const QString& text, QRect place) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setGeometry(place);
        // Buttons in a QDialog are auto-default at first, and the focused one would then take
        // Enter. With this off, EXIT stays the default button.
        b->setAutoDefault(false);
        controls_[id] = b;
        return b;
    };
    auto check = [this](int id, const QString& text, QRect place) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QString::number(id));
        c->setGeometry(place);
        controls_[id] = c;
        return c;
    };
    auto label = [this](int id, const QString& text, QRect place, int frame, Qt::Alignment align) {
        QLabel* l = makeLabel(this, text, place, frame, align);
        if (id > 0) {
            l->setObjectName(QString::number(id));
            controls_[id] = l;
        }
        return l;
    };
    auto slider = [this](int id, QRect place, QSlider::TickPosition ticks) {
        auto* s = new ReleaseSlider(Qt::Horizontal, this);
        s->setObjectName(QString::number(id));
        s->setGeometry(place);
        s->setTickPosition(ticks);
        // Qt's own default maximum is 99, so the 100 has to be set.
        s->setRange(0, 100);  // the range every new slider has
        controls_[id] = s;
        return s;
    };
    const int sunken = QFrame::Panel | QFrame::Sunken;
    const int bordered = QFrame::Box | QFrame::Sunken;
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    QPushButton* exitButton = button(control::kExit, "EXIT", dluRect(548, 1, 37, 17));
    exitButton->setDefault(true);
    check(control::kConnectCamera, "Connect to Camera", dluRect(445, 5, 77, 10));
    // This button and Video Source overlap the playback buttons: it spans 451 to 507 across, Step
    // 467 to 486. They stay hidden, and setCameraMode does not show them.
    button(1029, "Video Format", dluRect(451, 29, 56, 15))->hide();
    button(control::kStep, "||>", dluRect(467, 29, 19, 14));
    button(control::kPause, "| |", dluRect(505, 29, 19, 14));
    button(1030, "Video Source", dluRect(516, 29, 56, 15))->hide();
    button(control::kPlay, ">", dluRect(541, 29, 19, 14));
    label(control::kFrameCounter, "[-----------------]", dluRect(477, 48, 74, 10), sunken, centred);
    label(-1, "Frame Sampling Interval", dluRect(486, 65, 78, 8), QFrame::NoFrame, left);
    label(control::kSamplingLabel, "......................", dluRect(453, 65, 27, 9), bordered, left);
    samplingSlider_ = slider(control::kSamplingSlider, dluRect(447, 75, 133, 12), QSlider::TicksBelow);
    label(control::kPosition, "Static", dluRect(448, 97, 60, 12), sunken, centred);

    button(control::kReset, "Reset", dluRect(451, 125, 23, 11));
    check(control::kSquare, "Square", dluRect(489, 124, 39, 10));
    check(control::kShowMask, "Show Mask", dluRect(528, 124, 50, 8));
    check(control::kCircle, "Circle", dluRect(489, 138, 33, 10));
    check(control::kInnerMask, "Inner Mask", dluRect(528, 139, 47, 9));
    check(control::kFreeHand, "Free Hand", dluRect(489, 152, 49, 10));

    check(control::kTrack, "TRACK", dluRect(447, 174, 33, 17));
    check(control::kBlack, "Black", dluRect(490, 178, 32, 10));
    check(control::kWhite, "White", dluRect(525, 178, 35, 8));
    label(control::kTrackTime, "", dluRect(454, 192, 63, 11), sunken, centred);
    label(control::kParticleCount, "", dluRect(524, 192, 19, 11), sunken, centred);
    label(-1, "Contrast Threshold", dluRect(472, 207, 62, 8), QFrame::NoFrame, left);
    label(control::kThresholdLabel, "......................", dluRect(551, 207, 27, 9), bordered, left);
    contrastSlider_ = slider(control::kContrastSlider, dluRect(460, 217, 122, 9), QSlider::NoTicks);
    QLabel* messages = label(control::kMessages, "System Messages will appear here...",
                             dluRect(445, 232, 141, 88), sunken, Qt::AlignLeft | Qt::AlignTop);
    messages->setWordWrap(true);

    // Only the row of tabs shows; the picture covers the rest of the control.
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("1046");
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setUsesScrollButtons(false);
    tabs_->setStyleSheet(
        "QTabBar::tab { padding: 3px 7px; border: 1px solid #a0a0a0; border-bottom: none;"
        " background: #e0e0e0; margin-right: 1px; }"
        "QTabBar::tab:selected { background: #ffffff; }");
    // In dialog units the bar's right edge, 296 + 141 = 437, meets the picture's, 8 + 429. Only
    // the place and width are applied; the height of 115 is unused and the bar keeps its natural
    // one.
    const QRect tabPlace = dluRect(296, 7, 141, 115);
    tabs_->move(tabPlace.topLeft());
    tabs_->setFixedWidth(tabPlace.width());
    controls_[control::kViewTabs] = tabs_;
}

// Buttons report through clicked, which user clicks emit and setChecked does not, so the engine
// can set check boxes through the port without a loop. Play and EXIT go to the dialog's own
// handlers instead.
void CHalvexDlg::connectControls() {
    auto onClick = [this](int id, void (Engine::*handler)()) {
        auto* b = static_cast<QAbstractButton*>(controls_.at(id));
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (engine_.get()->*handler)(); });
    };
    onClick(control::kConnectCamera, &Engine::connectCamera);
    onClick(control::kStep, &Engine::step);
    onClick(control::kPause, &Engine::pause);
    onClick(control::kTrack, &Engine::toggleTracking);
    onClick(control::kWhite, &Engine::chooseWhite);
    onClick(control::kBlack, &Engine::chooseBlack);
    onClick(control::kShowMask, &Engine::toggleShowMask);
    onClick(control::kFreeHand, &Engine::toggleFreeHand);
    onClick(control::kSquare, &Engine::commandSquare);
    onClick(control::kCircle, &Engine::commandCircle);
    onClick(control::kReset, &Engine::commandReset);
    onClick(control::kInnerMask, &Engine::commandInnerMask);
    connect(static_cast<QAbstractButton*>(controls_.at(control::kPlay)), &QAbstractButton::clicked, this,
            &CHalvexDlg::onPlay);
    connect(static_cast<QAbstractButton*>(controls_.at(control::kExit)), &QAbstractButton::clicked, this,
            &CHalvexDlg::onExit);
    // The sliders are heard on mouse release, not on valueChanged, so a drag does not send the
    // engine each value it passes.
    connect(contrastSlider_, &ReleaseSlider::mouseReleased, this,
            [this](int p) { engine_->contrastReleased(p); });
    connect(samplingSlider_, &ReleaseSlider::mouseReleased, this,
            [this](int p) { engine_->samplingReleased(p); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { engine_->selectView(index); });
}

void CHalvexDlg::startWindow() {
    static_cast<QCheckBox*>(controls_.at(control::kConnectCamera))->setChecked(false);
    static_cast<QCheckBox*>(controls_.at(control::kInnerMask))->setChecked(false);
    const TickTime now = services_.clock->now();
    icon_ = makeWindowIcon();
    setWindowIcon(icon_);

    // The engine's part of start-up runs in the original order; the widget
    // steps (slider positions, tabs) are interleaved where they belong.
    engine_->startUp(now, services_.documentsFolder, services_.combosPath);
    contrastSlider_->setValue(51);
    samplingSlider_->setValue(1);
    {
        // Adding the first tab makes it current and emits currentChanged; blocked, filling the bar
        // does not call selectView. Old tabs are removed first, so a repeated call still leaves
        // three. Their order fixes the indices selectView gets: 0 Video, 1 Tracker, 2 Selected
        // Track.
        const QSignalBlocker block(tabs_);
        while (tabs_->count() > 0) tabs_->removeTab(0);
        tabs_->addTab("Video");
        tabs_->addTab("Tracker");
        tabs_->addTab("Selected Track");
        tabs_->setCurrentIndex(0);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out desktop panels. For an area of 1920 by 1040 at the origin
        // and a window of 900 by 600, the centre (959, 519) gives a corner at (509, 219).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void CHalvexDlg::openOnStart(const QString& path) {
    const Status opened = engine_->openFile(path.toStdString());
    // Only a fatal status ends the process; another failure leaves the window running.
    if (opened.fatal()) services_.endProcess(opened.exitCode());
}

// Gives null for an unknown id, where controls_.at() would throw; the port's setters depend on
// that.
QWidget* CHalvexDlg::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// A single-shot timer stops before it emits timeout, so this is already false inside the tick
// until the timer is started again.
bool CHalvexDlg::timerActive(int timerId) const {
    const auto it = timers_.find(timerId);
    return it != timers_.end() && it->second->isActive();
}

// While automation is attached the window is only hidden and the answer is false, so the dialog
// object stays alive for it.
bool CHalvexDlg::canExit() {
    if (automationAttached_) {
        hide();
        return false;
    }
    return true;
}

}  // namespace halvex
