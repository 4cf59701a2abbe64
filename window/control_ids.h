/*
 * Fixes the numbers by which the main window's widgets are looked up through
 * CHalvexDlg::control(). They must stay distinct, since the dialog keeps its widgets in a map with
 * one entry per number, and a repeated number could not stand for two widgets.
 */
#pragma once
// The main window's control numbers: each widget's objectName is its number.
namespace halvex::control {
constexpr int kExit = 1;
constexpr int kConnectCamera = 1014;
constexpr int kPlay = 1015;
constexpr int kPicture = 1016;
constexpr int kStep = 1018;
constexpr int kPause = 1021;
constexpr int kTrack = 1025;
constexpr int kMessages = 1026;
constexpr int kFrameCounter = 1028;
constexpr int kWhite = 1032;
constexpr int kBlack = 1033;
constexpr int kShowMask = 1034;
constexpr int kSquare = 1035;
constexpr int kCircle = 1036;
constexpr int kThresholdLabel = 1037;
constexpr int kPosition = 1038;
constexpr int kReset = 1039;
constexpr int kInnerMask = 1040;
constexpr int kSamplingLabel = 1043;
constexpr int kViewTabs = 1046;
constexpr int kFreeHand = 1048;
constexpr int kTrackTime = 1049;
constexpr int kParticleCount = 1050;
constexpr int kContrastSlider = 1000;
constexpr int kSamplingSlider = 1001;
}  // namespace halvex::control
