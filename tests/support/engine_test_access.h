#pragma once
// Tests set up states that no command reaches quickly (a table slot far on,
// a counter past a file's end, a mask drawn by hand); callers of the engine
// only read its state.
#include "engine/engine.h"

namespace halvex {

struct EngineTestAccess {
    static Settings& settings(Engine& e) { return e.settings_; }
    static Playback& playback(Engine& e) { return e.playback_; }
    static TrackTable& table(Engine& e) { return *e.table_; }
    static PickMap& pickMap(Engine& e) { return *e.pickMap_; }
};

}  // namespace halvex
