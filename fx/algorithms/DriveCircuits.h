#pragma once

#include <array>

namespace velmor
{

/** The choices of a slot's "DriveCircuitV38": 0 keeps the effect's own
    shaping; 1..4 are closed forms, 5..7 read the drive circuit table. */
enum class DriveCircuit : int
{
    savedDrive = 0,
    rounded = 1,
    broadClip = 2,
    cubic = 3,
    exponential = 4,
    valve = 5,
    bendPair = 6,
    bark = 7,
};

inline constexpr int kFirstDriveCircuit = 1;
inline constexpr int kLastDriveCircuit = 7;
inline constexpr float kDriveCircuitMaxDriveDb = 48.0f;
inline constexpr float kSineFoldMaxDriveDb = 36.0f;

/** The output level of each circuit 1..7 that compensation takes away, in
    dB, at the drives 0, 6, ..., 48 dB. */
inline constexpr int kDriveCompensationSteps = 9;
inline constexpr std::array<std::array<float, kDriveCompensationSteps>, kLastDriveCircuit> driveCompensationTable{ {
    { -5.5306f, -8.6625f, -11.0687f, -12.8709f, -14.2072f, -15.1385f, -15.8355f, -16.3326f, -16.6517f },
    { -5.4960f, -9.4275f, -12.0594f, -13.5615f, -14.4108f, -14.9138f, -15.2433f, -15.4624f, -15.5983f },
    { -2.9394f, -6.4887f, -9.1663f, -11.0852f, -12.3583f, -13.0985f, -13.4187f, -13.4318f, -13.2507f },
    { -7.8016f, -10.6267f, -12.5549f, -13.7812f, -14.5320f, -15.0093f, -15.3269f, -15.5083f, -15.6747f },
    { -9.0601f, -11.1627f, -12.2986f, -12.8082f, -13.0217f, -13.1479f, -13.1971f, -13.2768f, -13.3547f },
    { -10.6539f, -11.9092f, -12.4699f, -12.7429f, -12.9420f, -13.0469f, -13.1508f, -13.2523f, -13.3290f },
    { -5.6332f, -9.6302f, -12.2935f, -13.6938f, -14.5131f, -14.9673f, -15.2829f, -15.4850f, -15.6131f },
} };

// The three shaping functions below keep no state, allocate nothing and read
// only constant tables: any thread may call them (the effect models per
// sample, the FX panels when they draw a slot's transfer curve).

/** One sample through drive circuit `circuit` at `driveDb`. A non-finite
    input gives 0; the input is limited to +-1e6, the circuit to 1..7 (0 and
    below act as 1), the drive to 0..48 dB (non-finite counts as 0). The
    closed forms 1..4 apply the drive to the input; the tabled circuits 5..7
    choose and blend two rows by it. */
float driveCircuitShape (float x, float driveDb, int circuit) noexcept;

/** The linear gain that levels a circuit's output at a drive: exactly 1 when
    not enabled, else the compensation table blended between its two drive
    steps (drive and circuit limited as above). */
float driveCircuitCompensationGain (float driveDb, int circuit, bool enabled) noexcept;

/** The sine fold in double precision, rounded to single: with g the drive
    (limited to 0..36 dB) as a gain, 10 g^-0.25 sin(0.1 g^1.25 x), or with
    `triangle` the arcsine of that sine (a triangle fold of the same
    period). Small inputs come out as g x. A non-finite input gives 0. */
float sineFoldShape (float x, float driveDb, bool triangle) noexcept;

/** A drive circuit resolved for one drive, so that a caller shaping several
    samples at the same drive (the oversampled paths) pays for the power and
    the row choice once. shape (x) gives exactly driveCircuitShape (x, driveDb,
    circuit). Plain record, real-time safe. */
struct DriveCircuitCurve
{
    int circuit = kFirstDriveCircuit;
    float driveGain = 1.0f;          ///< closed forms: 10^(drive / 20)
    const float* lowerRow = nullptr; ///< tabled circuits: the rows around the drive
    const float* upperRow = nullptr;
    float rowFraction = 0.0f;

    static DriveCircuitCurve make (float driveDb, int circuit) noexcept;
    float shape (float x) const noexcept;
};

/** The sine fold resolved for one drive; shape (x) gives exactly
    sineFoldShape (x, driveDb, triangle). Plain record, real-time safe. */
struct SineFoldCurve
{
    double inputScale = 0.1;   ///< 0.1 g^1.25
    double outputScale = 10.0; ///< 10 g^-0.25
    bool triangle = false;

    static SineFoldCurve make (float driveDb, bool triangle) noexcept;
    float shape (float x) const noexcept;
};

} // namespace velmor
