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
#include "engine/clock.h"
#include "engine/engine_ui.h"
#include "tracker/extract_foreground.h"
#include "tracker/geometry.h"
#include "tracker/track_table.h"
#include "engine/camera_tick_source.h"
#include "engine/tick_source.h"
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
    MaskGeometry mask;            // centre, outer, inner (innerOn mirrors innerMaskOn)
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
    void connectCamera();           // the "Connect to Camera" box was clicked
    // ">": returns the open result (0..4, or fatal 11..13 which the caller
    // turns into the process's exit status), or -1 for a resume.
    int play();
    void step();                    // "||>"
    void pause();                   // "| |"
    void toggleTracking();          // "TRACK"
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

    // Opens a file as Play would after the dialog; returns the open result.
    // Results 11 to 13 are fatal: the caller ends the process with them.
    // ".avi" files go to the AVI file source; any other input (video of
    // another container, a TIFF stack, a folder or pattern of pictures) to
    // a FrameSource, which answers kAviCannotOpen when it cannot be used.
    int openFile(const std::string& path);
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

    // State, read and written by the window and by tests.
    Settings settings;
    Playback playback;
    std::unique_ptr<TrackTable> table;
    std::unique_ptr<PickMap> pickMap;
    std::unique_ptr<DisplayLayers> layers;
    std::unique_ptr<CVCanvas> displayCanvas;
    std::unique_ptr<CVCanvas> greyHeader;
    std::unique_ptr<FrameBuffer> frameBuffer;
    std::unique_ptr<FrameBuffer> foregroundBuffer;
    std::unique_ptr<float[]> maskPixels;
    cv::Mat frameImage;        // over frameBuffer
    cv::Mat foregroundImage;   // over foregroundBuffer
    cv::Mat maskImage;         // over maskPixels
    SourceOptions sourceOptions;   // a rate to use instead of the input's own (batch --fps)
    std::string combosNote;    // why the permutation table was built in memory

    // Renders the given grey picture (frameImage or foregroundImage).
    void renderFrame(const cv::Mat& grey);
    void buildMask(const MaskPoint* freeHandPoint = nullptr);

private:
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
    std::function<void()> showForeground_;   // the "Tracker" view draws the foreground
    const std::function<void()> noForeground_;
    std::string heldMessage_;   // the report that label 1026 holds, or empty
};

// Slider mappings from a position 0..100.
uint32_t thresholdFromPosition(int position);
uint32_t samplingFromPosition(int position);

}  // namespace halvex
