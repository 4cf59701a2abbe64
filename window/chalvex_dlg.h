#pragma once
// The main window: widgets at their places, wired to the engine. It holds no
// logic of its own beyond turning Qt events into engine calls.
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "engine/engine.h"
#include "window/control_ids.h"
#include "window/window_services.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QTabBar;
class QTimer;

namespace halvex {

class PictureWidget;
class ReleaseSlider;

// Everything the window needs from the platform, handed in when it is built.
struct WindowServices {
    FileDialogs* dialogs = nullptr;
    CameraChooser* cameraChooser = nullptr;
    CameraSource* camera = nullptr;
    ClipboardSink* clipboard = nullptr;
    Clock* clock = nullptr;
    std::string documentsFolder;  // where the default track log goes
    std::string combosPath = "combos.dat";
    // Ends the process at once (EXIT, close box, fatal file errors).
    std::function<void(int)> endProcess;
};

// Menu command numbers.
namespace command {
constexpr int kSelectTrack = 32775;
constexpr int kClearLogs = 32776;
constexpr int kExportPath = 32777;
constexpr int kTakeSnap = 32780;
constexpr int kAbout = 32781;
}  // namespace command

class CHalvexDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHalvexDlg(const WindowServices& services, QWidget* parent = nullptr);
    ~CHalvexDlg() override;

    // The start-up sequence; run once before the window is shown.
    void startWindow();
    // Opens a file named on the command line as Play would after its dialog.
    void openOnStart(const QString& path);

    // While an automation client holds the window, closing only hides it.
    bool canExit();
    void setAutomationAttached(bool attached) { automationAttached_ = attached; }
    bool automationAttached() const { return automationAttached_; }

    Engine& engine() { return *engine_; }
    QWidget* control(int id) const;
    PictureWidget* picture() const { return picture_; }
    QPoint menuPoint() const { return menuPoint_; }
    bool isOnPicture(const QPoint& clientPoint) const;
    // The menu shown by the last right click (for tests), null afterwards.
    QMenu* activeMenu() const { return activeMenu_; }

    void runCommand(int commandId);
    bool timerActive(int timerId) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    class Port;  // what the engine asks of the window
    friend class Port;

    void buildControls();
    void connectControls();
    void onExit();
    void onPlay();
    // False where a control of its own (tabs, button, box, slider) lies.
    bool isOwnSurface(const QPoint& clientPoint) const;
    void rightButtonDown(const QPoint& clientPoint);
    void updateCursor(const QPoint& clientPoint);
    void chooseLogPath();
    void takeSnapshot();
    QPoint pictureCoordinates(const QPoint& clientPoint) const;

    WindowServices services_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<Engine> engine_;
    std::map<int, QWidget*> controls_;
    std::map<int, QTimer*> timers_;
    PictureWidget* picture_ = nullptr;
    QTabBar* tabs_ = nullptr;
    ReleaseSlider* contrastSlider_ = nullptr;
    ReleaseSlider* samplingSlider_ = nullptr;
    QPoint menuPoint_{0, 0};
    QPointer<QMenu> activeMenu_;
    QIcon icon_;
    bool automationAttached_ = false;
};

}  // namespace halvex
