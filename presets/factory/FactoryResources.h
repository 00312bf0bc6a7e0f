#pragma once

#include "presets/factory/AssetPack.h"

#include <cstdint>
#include <span>
#include <string>

/* The factory content compiled into the program by the build's generator:
   the collection archive "VelmoraCollectionTables.zip" with its pack table
   and expected digest, and the starter archive "VelmoraStarter.zip". The
   bytes are constant data of the program; nothing here copies them. */

namespace velmor::factoryResources
{

struct EmbeddedArchive
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

EmbeddedArchive collectionTablesArchive() noexcept;
EmbeddedArchive starterArchive() noexcept;

/** The 20 rows that describe the collection archive, in table order. */
std::span<const factoryCollection::AssetRecord> collectionPackTable() noexcept;

/** The SHA-256 the collection archive must have (64 lower-case hexadecimal digits). */
const char* collectionArchiveDigest() noexcept;

/** The pack the process-wide asset store checks: the embedded archive, its
    expected digest and the pack table. */
factoryCollection::AssetPack collectionPack() noexcept;

/** The SHA-256 of the starter archive, computed on first use and kept for the
    life of the process. Any thread. */
const std::string& starterArchiveDigest();

} // namespace velmor::factoryResources
