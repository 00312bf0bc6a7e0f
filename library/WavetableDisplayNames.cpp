/*
 * Builds a fixed table that maps content ids to the names shown for them, and answers lookups in
 * it. Ids are put together from file numbers or fixed titles, and the names of numbered sources
 * are computed from word lists, so nothing is read from disk. buildTable joins five groups of rows
 * in a set order; the first call of getWavetableDisplayNames runs it and later calls share the
 * result. findWavetableDisplayName searches that same table, so an id spelt differently here by
 * one character is simply not found.
 */
#include "library/WavetableDisplayNames.h"

#include <algorithm>
#include <array>

namespace velmor
{

namespace
{

// Numbers of the "KQ Source" files delivered with the factory banks and the
// user instruments of the delivered soundbanks.
constexpr std::array factoryBankTableNumbers{ 1,   5,   9,   14,  15,  20,  64,  71,  76,  85,  95,  113, 122, 173, 183,
                                              203, 212, 225, 243, 259, 260, 272, 274, 280, 291, 298, 300, 302, 303, 304,
                                              307, 315, 346, 348, 352, 356, 405, 417, 422, 427, 429, 430, 471, 473, 478,
                                              482, 486, 488, 513, 527, 544, 546, 566, 600, 603, 609, 613, 620, 623 };

// Each of these numbers also stands in userInstrumentNumbers, so it yields two rows, one with a
// "factory:banks:v1:" id and one with a "user:" id, both showing the same name.
constexpr std::array factoryBankInstrumentNumbers{ 82,  88,  110, 145, 148, 242, 269, 347,
                                                   368, 459, 469, 524, 586, 592, 612 };

constexpr std::array userInstrumentNumbers{
    8,   11,  22,  24,  28,  35,  36,  40,  49,  50,  54,  58,  62,  63,  68,  72,  82,  87,  88,  93,  98,
    101, 110, 126, 128, 129, 133, 136, 140, 141, 145, 148, 150, 159, 161, 169, 175, 177, 179, 184, 187, 188,
    192, 197, 198, 201, 215, 219, 223, 229, 238, 240, 242, 249, 252, 263, 269, 271, 277, 278, 283, 287, 292,
    305, 308, 310, 313, 317, 322, 328, 331, 334, 338, 342, 347, 349, 355, 357, 368, 371, 372, 373, 374, 375,
    376, 377, 378, 379, 380, 381, 383, 384, 385, 386, 388, 391, 415, 423, 425, 428, 432, 434, 445, 449, 455,
    459, 464, 468, 469, 475, 477, 480, 487, 493, 501, 505, 508, 509, 515, 520, 522, 524, 529, 539, 548, 552,
    556, 560, 561, 569, 576, 582, 586, 592, 602, 608, 612, 615, 621, 622, 624, 626
};

// The position is part of the content id: "Velvet Prism" at index 0 becomes "factory:starter:v1:VM
// WT 01 - Velvet Prism.wav". Inserting or reordering names changes the ids of the rows behind
// them.
constexpr std::array starterTableNames{ "Velvet Prism", "Hollow Glass", "Pocket Wood",   "Bell Constellation",
                                        "Fold Quorrel", "Pulse Alloy",  "Orbital Organ", "Vowel Lattice" };

constexpr std::array beaconFolioNames{ "Bowed Air",   "Bright Stack",  "Felt Triangle", "Folded Rail",
                                       "Glass Tines", "Hollow Reed",   "Moving Comb",   "Nasal Stop",
                                       "Open Pulse",  "Round Wire",    "Sand Snap",     "Serrated Bow",
                                       "Soft Choir",  "Split Formant", "Steel Spring",  "Tape Teeth" };

// Words of the names of the numbered sources. A source's number picks its
// words, so the same number always shows the same name.
constexpr std::array materialWords{ "Kiln",    "Ember",  "Copper", "Amber", "Cobalt", "Ivory", "Slate",
                                    "Frost",   "Azure",  "Velvet", "Cedar", "Onyx",   "Opal",  "Indigo",
                                    "Saffron", "Silver", "Umber",  "Jade",  "Coral",  "Ash" };
// Order and length of the word lists both decide the computed names, because word() wraps by the
// list's size. Adding one word can rename many sources.
constexpr std::array tableWords{ "Drift", "Bell", "Reed",  "Glass", "Chime", "Pulse",
                                 "Wire",  "Haze", "Choir", "Arc",   "Veil",  "Tide" };
constexpr std::array voiceWords{ "Tenor", "Harp", "Keys", "Strings", "Alto", "Horn", "Flute", "Pad" };
constexpr std::array moodWords{ "Warm", "Soft", "Bright", "Deep", "Still", "Wide", "Low", "Clear" };
constexpr std::array bodyWords{ "Choir", "Strings", "Keys", "Harp", "Pad", "Horn", "Reed", "Bell", "Bloom", "Flute" };

template <typename Words>
juce::String word (const Words& words, int index)
{
    // Wrapping lets an index exceed the list: with 12 table words, index 32 gives 32 % 12 = 8,
    // "Choir". The index must not be negative, since the cast would turn it into a huge value and
    // pick an unrelated word.
    return words[(size_t) index % words.size()];
}

// Pads to three digits, so 5 gives "KQ Source 005" and 203 stays "KQ Source 203".
juce::String sourceFileStem (int number)
{
    return "KQ Source " + juce::String (number).paddedLeft ('0', 3);
}

// Source 203 gives material 202 % 20 = 2, "Copper", and table word 202 / 20 + 1 = 11, "Tide":
// "Copper Tide". The pairs repeat after 20 x 12 = 240 numbers, so the content id identifies a row,
// not its name.
juce::String tableName (int number)
{
    return word (materialWords, number - 1) + " " + word (tableWords, (number - 1) / (int) materialWords.size() + 1);
}

bool isFactoryBankInstrument (int number)
{
    return std::find (factoryBankInstrumentNumbers.begin(), factoryBankInstrumentNumbers.end(), number) !=
           factoryBankInstrumentNumbers.end();
}

/** Instruments of the factory banks keep their name when a soundbank
    delivers them as user instruments; the others have three-word names. */
juce::String instrumentName (int number)
{
    const auto material = word (materialWords, number);
    const auto band = number / (int) materialWords.size();

    // Source 82 has material 82 % 20 = 2 and band 82 / 20 = 4, which gives "Copper Alto" under
    // both of its ids.
    if (isFactoryBankInstrument (number))
        return material + " " + word (voiceWords, band);

    // Source 8 has band 0 and gives "Azure Warm Bloom". As 20 is a multiple of 10, a material word
    // is always paired with the same body word; the mood word separates the bands.
    return material + " " + word (moodWords, band) + " " + word (bodyWords, number);
}

std::vector<WavetableDisplayName> buildTable()
{
    std::vector<WavetableDisplayName> rows;
    // 59 bank tables, 15 bank instruments, 8 starter tables, 16 folio tables and 142 user
    // instruments.
    rows.reserve (240);

    for (const auto number : factoryBankTableNumbers)
        rows.push_back ({ "factory:banks:v1:" + sourceFileStem (number) + ".wav", tableName (number) });

    for (const auto number : factoryBankInstrumentNumbers)
        rows.push_back ({ "factory:banks:v1:" + sourceFileStem (number) + ".velmorainst", instrumentName (number) });

    for (size_t i = 0; i < starterTableNames.size(); ++i)
    {
        const juce::String name{ starterTableNames[i] };
        rows.push_back (
            { "factory:starter:v1:VM WT " + juce::String ((int) i + 1).paddedLeft ('0', 2) + " - " + name + ".wav",
              name });
    }

    for (const auto* name : beaconFolioNames)
        rows.push_back ({ "user:BF " + juce::String (name) + ".wav", "Beacon Folio - " + juce::String (name) });

    for (const auto number : userInstrumentNumbers)
        rows.push_back ({ "user:" + sourceFileStem (number) + ".velmorainst", instrumentName (number) });

    return rows;
}

} // namespace

const std::vector<WavetableDisplayName>& getWavetableDisplayNames()
{
    // The language runs this initialisation once, and the returned reference stays valid until the
    // program shuts down.
    static const auto table = buildTable();
    return table;
}

std::optional<juce::String> findWavetableDisplayName (juce::StringRef contentId)
{
    for (const auto& row : getWavetableDisplayNames())
        if (row.contentId == contentId)
            return row.displayName;

    return std::nullopt;
}

} // namespace velmor
