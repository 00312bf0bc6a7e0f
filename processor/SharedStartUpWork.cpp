#include "processor/SharedStartUpWork.h"

#include "engine/modulation/VectorMotionShapes.h"
#include "engine/sources/BuiltInWaveSets.h"
#include "presets/factory/CompiledFactoryBank.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace velmor
{

namespace
{

/** The two threads of the start-up work: the collection's check alone on
    one, as it takes about as long as all the other pieces together, and the
    rest on the other. */
struct StartUpThreads
{
    std::mutex mutex;
    bool started = false;
    std::thread storeCheck;
    std::thread rest;

    void join()
    {
        if (storeCheck.joinable())
            storeCheck.join();
        if (rest.joinable())
            rest.join();
    }

    ~StartUpThreads() { join(); }
};

StartUpThreads& startUpThreads()
{
    static StartUpThreads instance;
    return instance;
}

/** The library asks for the collection's verdict once the parameter tree is
    built. A check that throws keeps nothing, so its first real caller does it
    again and sees the failure itself. */
void checkEmbeddedCollection() noexcept
{
    try
    {
        juce::String ignored;
        factoryCollection::validateEmbeddedAssetStore (ignored);
    }
    catch (...)
    {
    }
}

/** In the order a construction needs them: the library asks for the starter
    archive's digest right after the collection's verdict, the engine for the
    wave sets once it binds its voices, and the preset manager for the bank's
    verdict after that; the Atom figure comes last, as only the engine's
    prepare, after the construction, needs it. A piece that throws keeps
    nothing, so its first real caller does it again and sees the failure
    itself. */
void doTheRestOfTheStartUpWork() noexcept
{
    try
    {
        factoryResources::starterArchiveDigest();
    }
    catch (...)
    {
    }

    computeBuiltInWaveFundamentals();

    try
    {
        juce::String ignored;
        builtInTablesPassTheirOwnChecks (ignored);
    }
    catch (...)
    {
    }

    atomFigure();
}

/** Starts one thread; without a thread the piece is left to the first
    construction that needs it. */
void startThread (std::thread& thread, void (*work)() noexcept)
{
    try
    {
        thread = std::thread (work);
    }
    catch (const std::system_error&)
    {
    }
}

} // namespace

void startSharedStartUpWork()
{
    auto& work = startUpThreads();
    const std::lock_guard<std::mutex> scope (work.mutex);
    if (work.started)
        return;

    work.started = true;
    startThread (work.storeCheck, checkEmbeddedCollection);
    startThread (work.rest, doTheRestOfTheStartUpWork);
}

void finishSharedStartUpWork()
{
    auto& work = startUpThreads();
    const std::lock_guard<std::mutex> scope (work.mutex);
    work.join();
}

} // namespace velmor
