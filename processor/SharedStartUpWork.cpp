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

struct StartUpThread
{
    std::mutex mutex;
    bool started = false;
    std::thread thread;

    ~StartUpThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

StartUpThread& startUpThread()
{
    static StartUpThread instance;
    return instance;
}

/** In the order a construction needs them: the engine asks for the wave sets
    once its voice pool is built, the library for the store and then for the
    starter archive's digest once the parameter tree is built, and the preset
    manager for the bank's verdict after that; the Atom figure comes last, as
    only the engine's prepare, after the construction, needs it. A piece that
    throws keeps nothing, so its first real caller does it again and sees the
    failure itself. */
void doSharedStartUpWork() noexcept
{
    computeBuiltInWaveFundamentals();

    try
    {
        juce::String ignored;
        factoryCollection::validateEmbeddedAssetStore (ignored);
        factoryResources::starterArchiveDigest();
        builtInTablesPassTheirOwnChecks (ignored);
    }
    catch (...)
    {
    }

    atomFigure();
}

} // namespace

void startSharedStartUpWork()
{
    auto& work = startUpThread();
    const std::lock_guard<std::mutex> scope (work.mutex);
    if (work.started)
        return;

    work.started = true;
    try
    {
        work.thread = std::thread (doSharedStartUpWork);
    }
    catch (const std::system_error&)
    {
        // No thread: each piece is done by the first construction that needs it.
    }
}

void finishSharedStartUpWork()
{
    auto& work = startUpThread();
    const std::lock_guard<std::mutex> scope (work.mutex);
    if (work.thread.joinable())
        work.thread.join();
}

} // namespace velmor
