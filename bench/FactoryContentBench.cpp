#include "Bench.h"

#include "library/VelmoraWavetableLibrary.h"
#include "presets/factory/FactoryResources.h"
#include "presets/factory/ImmutableAssetStore.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{

/** The first validation of the compiled collection, as each process runs it
    once: the archive digest, 40 entry digests, 20 decodes with their sample
    digests and layout detections. A fresh store each time. */
void benchAssetStoreValidate()
{
    bench::report ("asset store: first validation (20 tables)",
                   bench::timeRepeated (5,
                                        []
                                        {
                                            velmor::factoryCollection::ImmutableAssetStore store (
                                                velmor::factoryResources::collectionPack());
                                            juce::String error;
                                            if (!store.validate (error))
                                                std::printf ("  validation failed: %s\n", error.toRawUTF8());
                                        }));

    velmor::factoryCollection::ImmutableAssetStore store (velmor::factoryResources::collectionPack());
    juce::String error;
    store.validate (error);
    size_t next = 0;
    bench::report ("asset store: first bank build of a table",
                   bench::timeRepeated (5,
                                        [&]
                                        {
                                            const auto& record = store.records()[next++ % store.records().size()];
                                            store.loadBank (record.contentId, error);
                                        }));
}

/** A library rescan with every source in place and the starter cache already
    published and verified: what each preset load and wavetable change costs. */
void benchWarmRescan()
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-bench-" + juce::Uuid().toDashedString());
    root.createDirectory();
    ::setenv ("VELMORA_REFERENCE_LIBRARY_ROOT", root.getFullPathName().toRawUTF8(), 1);

    {
        bench::report ("library: first rescan (starter cache published)",
                       bench::timeRepeated (1, [] { VelmoraWavetableLibrary library; }));

        VelmoraWavetableLibrary library;
        std::printf ("  entries: %zu\n", library.getEntries().size());
        bench::report ("library: warm rescan", bench::timeRepeated (20, [&] { library.rescan(); }));
    }

    ::unsetenv ("VELMORA_REFERENCE_LIBRARY_ROOT");
    root.deleteRecursively();
}

const bench::Registration assetStoreValidate ("library/assetStoreValidate", benchAssetStoreValidate);
const bench::Registration warmRescan ("library/warmRescan", benchWarmRescan);

} // namespace
