/*
 * Gives the rest of the program typed access to the embedded archives. The byte arrays and the
 * generated facts about them are linked in separately, and the small getters here pair each
 * pointer with its size. `collectionPack` joins these with the expected digest but does not check
 * it.
 */
#include "presets/factory/FactoryResources.h"

#include "presets/factory/Sha256Text.h"

// The archive bytes, assembled into the program from the generated archives.
extern "C" const uint8_t velmoraCollectionTablesZip[];
// Declared without a length, so `sizeof` cannot measure the array here; the byte count comes from
// the generated constants.
extern "C" const uint8_t velmoraStarterZip[];

namespace velmor::factoryResources
{

// The generated pack table and archive facts.
namespace generated
{
extern const factoryCollection::AssetRecord collectionPackTable[];
extern const size_t collectionPackTableSize;
extern const char* const collectionArchiveDigest;
extern const uint64_t collectionArchiveSize;
extern const uint64_t starterArchiveSize;
} // namespace generated

EmbeddedArchive collectionTablesArchive() noexcept
{
    return { velmoraCollectionTablesZip, generated::collectionArchiveSize };
}

EmbeddedArchive starterArchive() noexcept
{
    return { velmoraStarterZip, generated::starterArchiveSize };
}

std::span<const factoryCollection::AssetRecord> collectionPackTable() noexcept
{
    return { generated::collectionPackTable, generated::collectionPackTableSize };
}

const char* collectionArchiveDigest() noexcept
{
    return generated::collectionArchiveDigest;
}

factoryCollection::AssetPack collectionPack() noexcept
{
    const auto archive = collectionTablesArchive();
    const auto table = collectionPackTable();
    return { archive.data, archive.size, collectionArchiveDigest(), table.data(), table.size() };
}

const std::string& starterArchiveDigest()
{
    // The language runs this initialiser once, even when several threads arrive first together;
    // later calls return the same string without hashing again.
    static const std::string digest = []
    {
        const auto archive = starterArchive();
        return sha256Hex (archive.data, (size_t) archive.size);
    }();
    return digest;
}

} // namespace velmor::factoryResources
