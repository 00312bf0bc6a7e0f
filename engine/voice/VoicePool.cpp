#include "engine/voice/VoicePool.h"

#include "engine/voice/FreeHugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELMOR_LEAK_CHECKED 1
#endif
#endif

#if defined(VELMOR_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmor
{

namespace
{

/** The pool's block: 64 voices of about 2 MB each.

    On Linux the block is its own anonymous mapping, aligned to 2 MB. Its
    pages arrive zeroed from the kernel, so the block needs no clearing of its
    own. As much of it as the kernel's free lists can serve at once is offered
    as transparent huge pages, so the voices' constructors, which write every
    byte, fault that part in as huge pages (63 for the whole block
    instead of some 32,000 small ones, and fewer TLB misses while voices
    render). The rest takes small pages: offering more would let a fault
    wait while the kernel compacts or reclaims memory to make a huge page
    (16 to 460 ms for this block on a machine whose memory was fragmented).
    All of it is resident once construction ends, so no note ever faults on
    the audio thread. Before each voice is built its part of the block is
    asked for in one call (populate), which spares the builder a fault per
    page, and the kernel's zeroing of that part is still in the cache when
    the voice's constructor writes it (one call for the whole block beforehand
    would have the constructors read every line back from memory); a kernel
    without that call leaves it to the constructors' own writes.

    Elsewhere the block comes from the aligned heap and is cleared before
    each voice is built. */
struct PoolBlock
{
    static constexpr std::size_t bytes = sizeof (Voice) * VoicePool::voiceCount;

#if defined(__linux__)
    static constexpr std::size_t hugePageBytes = std::size_t{ 2 } << 20;
    static constexpr std::size_t mappedBytes = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    static constexpr bool arrivesZeroed = true;

    static void* allocate()
    {
        // Over-map by one huge page, then trim to an aligned span of mappedBytes.
        const std::size_t spanBytes = mappedBytes + hugePageBytes;
        void* span = ::mmap (nullptr, spanBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (span == MAP_FAILED)
            throw std::bad_alloc();

        const auto spanStart = reinterpret_cast<std::uintptr_t> (span);
        const auto alignedStart = (spanStart + hugePageBytes - 1) & ~(std::uintptr_t{ hugePageBytes } - 1);
        const std::size_t head = alignedStart - spanStart;
        const std::size_t tail = spanBytes - head - mappedBytes;
        if (head > 0)
            ::munmap (span, head);
        if (tail > 0)
            ::munmap (reinterpret_cast<void*> (alignedStart + mappedBytes), tail);

        void* block = reinterpret_cast<void*> (alignedStart);
        const std::size_t hugePages = std::min (mappedBytes / hugePageBytes, freeHugePages());
        if (hugePages > 0)
            ::madvise (block, hugePages * hugePageBytes, MADV_HUGEPAGE); // advice only: small pages serve as well
#if defined(VELMOR_LEAK_CHECKED)
        // The leak checker does not look inside anonymous mappings, and the
        // voices hold the only pointers to their filter blocks here.
        __lsan_register_root_region (block, mappedBytes);
#endif
        return block;
    }

    static void release (void* block) noexcept
    {
        if (block == nullptr)
            return;
#if defined(VELMOR_LEAK_CHECKED)
        __lsan_unregister_root_region (block, mappedBytes);
#endif
        ::munmap (block, mappedBytes);
    }

    static constexpr std::size_t smallPageBytes = 4096;

    /** The part of the block from byte `begin` up to byte `end`, each rounded
        down to a small page: the pages of the voices that start in it. */
    static void populate (void* block, std::size_t begin, std::size_t end) noexcept
    {
#if defined(MADV_POPULATE_WRITE)
        constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
        constexpr int populateWrite = 23; // Linux 5.14 and later; older kernels refuse it
#endif
        const std::size_t first = begin / smallPageBytes * smallPageBytes;
        const std::size_t last = end / smallPageBytes * smallPageBytes;
        if (last > first)
            ::madvise (static_cast<char*> (block) + first, last - first, populateWrite);
    }

    /** Where the part of voice `index` that populate asks for ends: the next
        voice's first byte, or for the last voice the end of the mapping. */
    static std::size_t populatedEnd (int index) noexcept
    {
        return index + 1 < VoicePool::voiceCount ? sizeof (Voice) * static_cast<std::size_t> (index + 1)
                                                 : mappedBytes;
    }
#else
    static constexpr bool arrivesZeroed = false;

    static void* allocate()
    {
        return ::operator new (bytes, static_cast<std::align_val_t> (VoicePool::storageAlignment));
    }

    static void release (void* block) noexcept
    {
        ::operator delete (block, static_cast<std::align_val_t> (VoicePool::storageAlignment));
    }

    static void populate (void*, std::size_t, std::size_t) noexcept {}

    static std::size_t populatedEnd (int) noexcept { return 0; }
#endif
};

} // namespace

/** The thread that builds the voices of a background build, and what it
    leaves for finishBuilding(): nothing, or the exception that stopped it.
    The thread touches the block and the pool's own members only. */
struct VoicePool::Builder
{
    std::thread thread;
    std::exception_ptr failure;
};

VoicePool::VoicePool (Build build)
{
    void* block = PoolBlock::allocate();

    storageBegin = static_cast<Voice*> (block);
    storageEnd = storageBegin;
    storageCapacityEnd = storageBegin + voiceCount;

    if (build == Build::inBackground)
    {
        try
        {
            builder = std::make_unique<Builder>();
            builder->thread = std::thread (
                [this]
                {
                    try
                    {
                        buildVoices();
                    }
                    catch (...)
                    {
                        builder->failure = std::current_exception();
                    }
                });
            return;
        }
        catch (const std::system_error&)
        {
            // No thread: the voices are built here instead.
            builder.reset();
        }
        catch (const std::bad_alloc&)
        {
            builder.reset();
        }
    }

    try
    {
        buildVoices();
    }
    catch (...)
    {
        destroyVoices();
        PoolBlock::release (block);
        throw;
    }

    finishBuilding();
}

void VoicePool::buildVoices()
{
    for (int i = 0; i < voiceCount; ++i)
    {
        PoolBlock::populate (storageBegin, sizeof (Voice) * static_cast<std::size_t> (i), PoolBlock::populatedEnd (i));

        // Padding, and any member without an initialiser of its own, reads as zero.
        void* place = storageBegin + i;
        if (!PoolBlock::arrivesZeroed)
            std::memset (place, 0, sizeof (Voice));
        ::new (place) Voice();
        ++storageEnd;
    }
}

void VoicePool::finishBuilding()
{
    if (builder != nullptr)
    {
        builder->thread.join();
        const auto failure = builder->failure;
        builder.reset();

        if (failure != nullptr)
        {
            destroyVoices();
            PoolBlock::release (storageBegin);
            storageBegin = storageEnd = storageCapacityEnd = nullptr;
            std::rethrow_exception (failure);
        }
    }
    else if (voices.front() != nullptr || storageBegin == nullptr)
    {
        return;
    }

    for (int i = 0; i < voiceCount; ++i)
        voices[static_cast<size_t> (i)] = storageBegin + i;

    // The engine serves the filters' delay lines on demand, off the audio thread.
    forEachFilterChannel (
        [this] (FilterUnit& channel)
        {
            channel.lineMemory.servedOnDemand = true;
            channel.lineMemory.serviceRequest = &lineServiceRequested;
        });
}

bool VoicePool::serviceMemory() noexcept
{
    // Cleared first: a want that changes during the pass sets it again, and
    // the next block asks for another service.
    lineServiceRequested.store (false);
    bool allReserved = true;
    forEachFilterChannel ([&allReserved] (FilterUnit& channel)
                          { allReserved = channel.lineMemory.service() && allReserved; });
    return allReserved;
}

bool VoicePool::hasMemoryFailure() const noexcept
{
    bool failed = false;
    forEachFilterChannel ([&failed] (const FilterUnit& channel) { failed = failed || channel.lineMemory.hasFailed(); });
    return failed;
}

std::size_t VoicePool::getLineMemoryBytes() const noexcept
{
    std::size_t bytes = 0;
    forEachFilterChannel ([&bytes] (const FilterUnit& channel) { bytes += channel.lineMemory.getHeldBytes(); });
    return bytes;
}

VoicePool::~VoicePool()
{
    // A build nobody waited for (its owner's construction failed first) ends here.
    if (builder != nullptr)
        builder->thread.join();
    destroyVoices();
    PoolBlock::release (storageBegin);
}

void VoicePool::destroyVoices() noexcept
{
    while (storageEnd != storageBegin)
    {
        --storageEnd;
        storageEnd->~Voice();
    }
}

} // namespace velmor
