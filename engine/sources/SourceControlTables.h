/*
 * Holds two constant tables that fix the label, range, default and step of the detail controls,
 * one row per control, and gives their sizes as int. Position is the contract: parameter ids are
 * built from the row number, and WaveCircuitControl names rows by fixed index, so inserting or
 * reordering rows would attach existing ids to other controls. The same label can sit at different
 * places in the two tables: "MOD HZ" is element 5 (control 6) in the first and element 35 (control
 * 36) in the second. Both tables take the default of "MIXER LEVEL" from one shared constant.
 */
#pragma once

#include "engine/sources/SourceControlRecord.h"

#include <array>

namespace velmor
{

/** Default fader position of the level controls that sit at 0 dB. */
inline constexpr float unityLevelFaderPosition = 0.66995054f;

/** The 40 detail controls of the Wave Circuit design (table mode and the
    Lumen wavetable source). Control k of a source is element k - 1; its
    parameter id is "osc" + source + "WaveCircuitP" + k + "V19". */
inline constexpr std::array<SourceControlSpec, 40> waveCircuitControls{ {
    { "PHASE SKEW", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "FOLD", 0.0f, 6.0f, 0.0f, 0.0001f },
    { "PHASE MOD", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "FREQ MOD", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "MOD RATIO", 0.125f, 64.0f, 1.0f, 0.001f },
    { "MOD HZ", 0.1f, 20000.0f, 440.0f, 0.01f },
    { "MOD TUNING", 0.0f, 3.0f, 0.0f, 1.0f },
    { "MOD COARSE", -36.0f, 36.0f, 0.0f, 0.01f },
    { "MOD FINE", -100.0f, 100.0f, 0.0f, 0.01f },
    { "PHASE SHAPE", 0.0f, 6.0f, 0.0f, 1.0f },
    { "FOLD SHAPE", 0.0f, 2.0f, 0.0f, 1.0f },
    { "MOD WAVE", 0.0f, 4.0f, 0.0f, 1.0f },
    { "MOD TYPE", 0.0f, 2.0f, 0.0f, 1.0f },
    { "TABLE MORPH", 0.0f, 1.0f, 1.0f, 1.0f },
    { "SOURCE LEVEL", 0.0f, 1.0f, 1.0f, 0.0001f },
    { "KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f },
    { "MIXER LEVEL", 0.0f, 1.0f, unityLevelFaderPosition, 0.0001f },
    { "MOD LEVEL", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "PULSE WIDTH", 0.01f, 0.99f, 0.5f, 0.0001f },
    { "TUNE OFFSET", -72.0f, 72.0f, 0.0f, 0.0001f },
    { "WIDTH SHAPE", 0.0f, 1.0f, 0.0f, 1.0f },
    { "FM RANGE", 0.1f, 5.0f, 1.0f, 0.001f },
    { "MOD PHASE", 0.0f, 360.0f, 0.0f, 0.01f },
    { "MOD RANDOM", 0.0f, 100.0f, 0.0f, 0.01f },
    { "NOISE MOD", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "NOISE TONE", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "NOISE LEVEL", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "LINK GROUP", 0.0f, 4.0f, 0.0f, 1.0f },
    { "LINK PHASE", 0.0f, 1.0f, 0.0f, 1.0f },
    { "SKEW MOD", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "FOLD MOD", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "DC CUT", 0.0f, 40.0f, 0.0f, 0.01f },
    { "MOD RESET", 0.0f, 1.0f, 0.0f, 1.0f },
    { "STACK VOICES", 0.0f, 8.0f, 0.0f, 0.001f },
    { "STACK LAW", 0.0f, 1.0f, 0.0f, 1.0f },
    { "WIDE STACK", 0.0f, 1.0f, 0.0f, 1.0f },
    { "STACK MIX", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "STACK DETUNE", -1.0f, 1.0f, -1.0f, 0.0001f },
    { "MOD INPUT", 0.0f, 5.0f, 0.0f, 1.0f },
    { "STACK INTERVAL", 0.0f, 4.0f, 0.0f, 1.0f },
} };

/** The 38 controls of the partial-structure designer (the Lumen harmonic
    source and the Overtone designer). Control k of a source is element
    k - 1; its parameter id is "osc" + source + "PartialStructureP" + k + "V19". */
inline constexpr std::array<SourceControlSpec, 38> partialStructureControls{ {
    { "PARTIALS", 1.0f, 512.0f, 32.0f, 0.01f },
    { "LIMIT", 1.0f, 512.0f, 128.0f, 1.0f },
    { "RATIO", -1.0f, 5.0f, 1.0f, 0.0001f },
    { "TILT START", 1.0f, 512.0f, 1.0f, 0.001f },
    { "TILT", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "PARITY", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "SHAPE A", 0.0f, 11.0f, 0.0f, 1.0f },
    { "SHAPE B", 0.0f, 11.0f, 1.0f, 1.0f },
    { "SHAPE MORPH", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "SHAPE DEPTH", 0.0f, 2.0f, 0.0f, 0.0001f },
    { "SECTION", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "WINDOW MODE", 0.0f, 1.0f, 1.0f, 1.0f },
    { "WINDOW POSITION", 1.0f, 512.0f, 1.0f, 0.01f },
    { "WINDOW SIZE", 1.0f, 1024.0f, 1.0f, 0.01f },
    { "WINDOW GAIN", -60.0f, 60.0f, 0.0f, 0.001f },
    { "CLUSTER SIZE", 1.0f, 20.0f, 1.0f, 0.001f },
    { "CLUSTER DENSITY", 0.0f, 100.0f, 100.0f, 0.01f },
    { "CLUSTERS", 1.0f, 512.0f, 1.0f, 1.0f },
    { "RANDOM DEPTH", 0.0f, 100.0f, 0.0f, 0.01f },
    { "RANDOM RATE", 0.0f, 1.0f, 0.0f, 0.001f },
    { "PERIODIC DEPTH", 0.0f, 100.0f, 0.0f, 0.01f },
    { "PERIODS", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "RATIO FM", 0.0f, 1.0f, 0.0f, 0.0001f },
    { "MOD RATIO", 0.125f, 64.0f, 1.0f, 0.001f },
    { "SOURCE LEVEL", 0.0f, 1.0f, 1.0f, 0.0001f },
    { "WINDOW FM", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "CLUSTER POSITION", 1.0f, 512.0f, 1.0f, 0.01f },
    { "MOD COARSE", -36.0f, 36.0f, 0.0f, 0.01f },
    { "MOD FINE", -100.0f, 100.0f, 0.0f, 0.01f },
    { "ODD PAN", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "EVEN PAN", -1.0f, 1.0f, 0.0f, 0.0001f },
    { "IMAGING", 0.0f, 2.0f, 0.0f, 1.0f },
    { "KEY FOLLOW", 0.0f, 100.0f, 100.0f, 0.01f },
    { "MIXER LEVEL", 0.0f, 1.0f, unityLevelFaderPosition, 0.0001f },
    { "MOD TUNING", 0.0f, 3.0f, 0.0f, 1.0f },
    { "MOD HZ", 0.1f, 20000.0f, 440.0f, 0.01f },
    { "TUNE OFFSET", -72.0f, 72.0f, 0.0f, 0.0001f },
    { "MOD WAVE", 0.0f, 4.0f, 0.0f, 1.0f },
} };

// The declared extent of the array, not a count of the rows written out. If a row were removed
// while the 40 stayed, the table would still compile and end in a row with a null name and a range
// of 0 to 0, so the extent and the rows must change together.
constexpr int waveCircuitControlCount() noexcept
{
    // Control numbers are int and count from 1, so valid ones run from 1 to this value and the
    // last element is this value - 1, here 39. The cast keeps comparisons with them signed.
    return static_cast<int> (waveCircuitControls.size());
}
// Works as the count above does, for the other table: controls 1 to 38, elements 0 to 37. The two
// counts differ, so a loop over one table must not take its bound from the other.
constexpr int partialStructureControlCount() noexcept
{
    return static_cast<int> (partialStructureControls.size());
}

} // namespace velmor
