/*
 * Turns the command's words into options and two paths, reads both track files, scores the result
 * against the truth and prints the report. Usage is checked in full before a file is opened, so a
 * wrong call returns 2 without reading anything. Errors go to standard error and the report alone
 * to standard output.
 */
#include "score/score_command.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace halvex {

namespace {

std::string value(double v, const char* unit = "") {
    // A score that is NaN prints as n/a, without its unit.
    if (std::isnan(v)) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.4f%s", v, unit);
    return text;
}

}  // namespace

std::string formatScores(const TrackingScores& s) {
    char counts[512];
    // Eight counts of up to 20 digits and the fixed text stay well below 512 bytes.
    std::snprintf(counts, sizeof counts,
                  "frames compared  %zu of %zu\n"
                  "truth tracks     %zu\n"
                  "result tracks    %zu\n"
                  "paired tracks    %zu\n"
                  "truth points     %zu\n"
                  "result points    %zu\n"
                  "matched points   %zu\n",
                  s.framesCompared, s.truthFrames, s.truthTracks, s.resultTracks, s.pairedTracks,
                  s.truthPoints, s.resultPoints, s.matchedPoints);
    return std::string(counts) + "alpha            " + value(s.alpha) + "\n" + "beta             " +
           value(s.beta) + "\n" + "jaccard points   " + value(s.jaccardPoints) + "\n" + "jaccard tracks   " +
           value(s.jaccardTracks) + "\n" + "rmse             " + value(s.rmse, " px") + "\n";
}

int runScoreCommand(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    // Only the first word is skipped; a later "--score" is refused as an unknown option.
    if (!words.empty() && words.front() == "--score") words.erase(words.begin());
    ScoreOptions options;
    std::vector<std::string> paths;
    for (const std::string& w : words) {
        if (w == "--all-frames") {
            options.onlyResultFrames = false;
        } else if (w.size() > 1 && w[0] == '-') {
            std::cerr << "halvex: unknown option " << w << '\n';
            return 2;
        } else {
            // A lone "-" also lands here and counts as a path.
            paths.push_back(w);
        }
    }
    if (paths.size() != 2) {
        std::cerr << "halvex: --score takes TRUTH.csv RESULT.csv\n";
        return 2;
    }
    TrackSet truth, result;
    // The pairs hold pointers, so each pass fills the set declared above. The truth is read first,
    // and if it fails the result is not opened.
    for (const auto& [path, set] : {std::pair{&paths[0], &truth}, std::pair{&paths[1], &result}}) {
        const Status read = readTrackCsv(*path, *set);
        if (!read) {
            std::cerr << "halvex: " << read.message() << '\n';
            return 1;
        }
    }
    std::cout << formatScores(scoreTracks(truth, result, options)) << std::flush;
    return 0;
}

}  // namespace halvex
