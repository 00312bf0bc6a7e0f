#pragma once

namespace velmor
{

/** The start-up work that every processor of a process shares: the built-in
    wave sets (getBuiltInWaveSets), the embedded asset collection's integrity
    check (validateEmbeddedAssetStore), the embedded starter archive's digest
    (factoryResources::starterArchiveDigest), the built-in compiled bank's
    table-only checks (builtInTablesPassTheirOwnChecks) and the vector
    motion's Atom figure (atomFigure). Each depends on constant data alone, so
    each is done once per process and kept where it is done; these two
    functions only choose the thread that does it.

    startSharedStartUpWork starts, on the first call of the process, two
    threads while the constructing thread builds the parameter tree: one
    checks the collection, the other does the digest, the wave sets and the
    bank's checks in the order a construction needs them, and then the
    figure, which only the engine's prepare needs. A construction that
    reaches a piece first waits for it (the wave sets' and the verdict's
    statics, the store's lock), so every caller gets the same values,
    verdicts and messages as if it had done the work itself. When a thread
    cannot be started, the first caller does its pieces as before.
    finishSharedStartUpWork waits for both threads to end; the processor
    constructor calls it at its end, so no thread outlives the processor
    that started it (a host may unload the module after that).

    Both are called on a constructing thread (message or host thread), never
    on the audio thread; both are safe to call from several threads at once. */
void startSharedStartUpWork();
void finishSharedStartUpWork();

} // namespace velmor
