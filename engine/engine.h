#pragma once
// The Qt-free heart of the program: all state of a run and the work of every
// tick and command. The window (or a batch run) drives it and shows what it
// asks to show through EngineUi.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "display/build_mask.h"
#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "display/render_frame.h"
#include "engine/camera_tick_source.h"
#include "engine/clock.h"
#include "engine/engine_ui.h"
#include "engine/tick_source.h"
#include "tracker/extract_foreground.h"
#include "tracker/geometry.h"
#include "tracker/track_table.h"
#include "tracker/tuning.h"
#include "video/avi_file_source.h"
#include "video/camera_source.h"
#include "video/open_frame_source.h"

namespace halvex {

struct Settings {
    uint32_t threshold = 0;
    uint32_t sampling = 0;
    bool darkParticles = false;
    bool showMask = false;
    bool freeHand = false;
    bool innerMaskOn = false;
    int32_t maskShape = kSquare;
    MaskGeometry mask;  // centre, outer, inner (innerOn mirrors innerMaskOn)
    int32_t viewMode = kViewVideo;
    std::string logPath;
};

struct Playback {
    bool cameraMode = false;
    bool paused = false;
    bool trackingOn = false;
    uint32_t frameCounter = 0;
    bool firstTickPending = false;
    int32_t lastHour = 0, lastMinute = 0, lastSecond = 0, lastMillisecond = 0;
    bool clearOverlays = false;
};

// What a run tracks with: the settings a user makes in the window before
// ticking "TRACK", applied together by Engine::applyRunSettings. The values
// here are the program's start-up settings (the one place they are written).
struct RunSettings {
    uint32_t threshold = tuning::kStartThreshold;
    uint32_t sampling = 1;
    bool darkParticles = true;
    int32_t maskShape = kCircle;
    MaskGeometry mask;  // centre, outer and inner size
    bool innerMaskOn = true;
    std::string logPath;  // start-up: a dated file in the documents folder
};

// Exactly which buttons and keys are down during a mouse event.
enum class MouseButtons { kExactlyLeft, kExactlyRight, kOther };

class Engine : private PresentTarget {
public:
    Engine(EngineUi& ui, Clock& clock);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The start-up sequence's work on the state (everything but widgets).
    // documentsFolder: where the default track log goes.
    // combosPath: the permutation table ("combos.dat" in the current folder).
    void startUp(const TickTime& now, const std::string& documentsFolder,
                 const std::string& combosPath = "combos.dat");

    // The frame loop: one tick of timer 1 (file) or 10 (camera).
    void frameTick(int timerId);

    // Playback and tracking controls.
    void connectCamera();  // the "Connect to Camera" box was clicked
    // ">": resumes, or opens the chosen file. A fatal status (11..13) is the
    // process's exit status for the caller to end with; a resume and a
    // cancelled dialog are no failure.
    Status play();
    void step();            // "||>"
    void pause();           // "| |"
    void toggleTracking();  // "TRACK"
    void chooseWhite();
    void chooseBlack();
    void toggleShowMask();
    void toggleFreeHand();
    void clearLogs();
    void about();
    void contrastReleased(int position);
    void samplingReleased(int position);
    // Exit and Close: stop both timers and release a connected camera.
    void prepareExit();

    // Opens a file as Play would after the dialog. A fatal status (11 to 13)
    // is the exit status the caller ends the process with; a refusal carries
    // why, as the messages line shows it.
    // ".avi" files go to the AVI file source; any other input (video of
    // another container, a TIFF stack, a folder or pattern of pictures) to
    // a FrameSource, whose refusal counts as kAviCannotOpen.
    Status openFile(const std::string& path);
    // The kind of the last openFile's result (the batch run's exit status).
    AviOpenResult lastOpenResult() const { return lastOpenResult_; }
    // Frames of the open file, whichever source reads it; 0 when none is open.
    uint32_t fileFrameCount() const;
    // The open file's source, or null before any file was chosen.
    const TickSource* fileSource() const { return file_.get(); }

    // Mask commands and mouse handling (picture coordinates).
    void commandSquare();
    void commandCircle();
    void commandReset();
    void commandInnerMask();
    void mouseMove(bool onPicture, int32_t px, int32_t py, MouseButtons buttons);
    void doubleClick(bool onPicture, int32_t px, int32_t py);

    // View tabs: returns the view that holds afterwards.
    int32_t selectView(int32_t index);

    // Select Track at the menu point; true when a track was found.
    bool selectTrack(int32_t mx, int32_t my);

    void resetTracker();
    void setCamera(CameraSource* camera) { cameraSource_.setCamera(camera); }

    // The settings in force, and all of them set at once as a user's clicks
    // would set them (labels and boxes follow). The mask shape is then
    // chosen: the first tick no longer turns the mask into the circle.
    RunSettings runSettings() const;
    void applyRunSettings(const RunSettings& run);
    // Where selected tracks are appended ("Export Path").
    void setLogPath(const std::string& path) { settings_.logPath = path; }
    // A rate to use instead of the input's own, for files opened afterwards.
    void setSourceOptions(const SourceOptions& options) { sourceOptions_ = options; }
    // A run that plays its file once (a batch run): the tick that wraps
    // from the last frame to the first does not reset the tracker, so the
    // picture after the last frame keeps the trails of the whole run.
    void keepTrailsAtEnd(bool keep) { keepTrailsAtEnd_ = keep; }
    // Draws the latest frame again in the current view.
    void redraw() { renderFrame(frameImage_); }

    // Read-only views of the state, for the window, batch runs and tests.
    const Settings& settings() const { return settings_; }
    const Playback& playback() const { return playback_; }
    const TrackTable& table() const { return *table_; }
    const PickMap& pickMap() const { return *pickMap_; }
    const DisplayLayers& layers() const { return *layers_; }
    // The grey frame of the latest tick (640 x 480, bottom row first) and
    // the foreground of the latest tracked frame.
    const FrameBuffer& frame() const { return *frameBuffer_; }
    const FrameBuffer& foreground() const { return *foregroundBuffer_; }
    // The mask as the tracker reads it: row k holds display row 481 - k.
    const float* maskValues() const { return maskPixels_.get(); }
    // The picture as last drawn (the back buffer).
    const Layer& picture() const { return displayCanvas_->surface(); }
    // Why the latest file frame could not be read (it was skipped), or ok.
    const Status& lastFrameStatus() const { return lastFrameStatus_; }
    // Why the permutation table was built in memory, or ok.
    const Status& combosLoaded() const { return combosLoaded_; }

private:
    friend struct EngineTestAccess;  // tests set up states no command reaches quickly

    // Renders the given grey picture (frameImage_ or foregroundImage_).
    void renderFrame(const cv::Mat& grey);
    void buildMask(const MaskPoint* freeHandPoint = nullptr);
    void show(const Layer& canvas) override;
    // The counter label: frame and count of a file, or frame and the time
    // since the last tick of a camera.
    void showCounter(bool live, const TickTime& tickTime);
    // A message for the user: it replaces the label's text and ends any
    // held report.
    void setMessage(const std::string& text);
    // A fault the user must not miss: printed on stderr as well, and held on
    // the label (tracked frames do not clear it) until the user acts again.
    void reportFault(const std::string& text);
    // The user acted: the tracker may replace a held report again.
    void releaseMessage() { heldMessage_.clear(); }

    EngineUi& ui_;
    Clock& clock_;
    // The open file (null before any was chosen) and the camera: what the
    // file timer and the camera timer read from.
    std::unique_ptr<TickSource> file_;
    CameraTickSource cameraSource_;
    ForegroundScratch foregroundScratch_;
    std::function<void()> showForeground_;  // the "Tracker" view draws the foreground
    const std::function<void()> noForeground_;
    std::string heldMessage_;  // the report the messages line holds, or empty
    bool keepTrailsAtEnd_ = false;

    Settings settings_;
    Playback playback_;
    std::unique_ptr<TrackTable> table_;
    std::unique_ptr<PickMap> pickMap_;
    std::unique_ptr<DisplayLayers> layers_;
    std::unique_ptr<CVCanvas> displayCanvas_;
    std::unique_ptr<FrameBuffer> frameBuffer_;
    std::unique_ptr<FrameBuffer> foregroundBuffer_;
    std::unique_ptr<float[]> maskPixels_;
    cv::Mat frameImage_;       // over frameBuffer_
    cv::Mat foregroundImage_;  // over foregroundBuffer_
    cv::Mat maskImage_;        // over maskPixels_
    SourceOptions sourceOptions_;
    Status lastFrameStatus_;
    AviOpenResult lastOpenResult_ = kAviOpened;
    Status combosLoaded_;
};

// Slider mappings from a position 0..100.
uint32_t thresholdFromPosition(int position);
uint32_t samplingFromPosition(int position);

}  // namespace halvex
