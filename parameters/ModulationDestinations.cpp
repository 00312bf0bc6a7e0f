/*
 * Expands the destination rows into one table at program start and answers every query from it.
 * The constructor appends the named destinations first and the parameter destinations after them,
 * because a row's position is its destination id; only then does it sort the index of parameter
 * ids. Index entries carry k, the position counted from destination 93, so a lookup by text leads
 * back to a row. Nothing changes the table after construction, which lets threads read it without
 * a lock.
 */
#include "parameters/ModulationDestinations.h"

#include "parameters/ModulationDestinationRows.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>
#include <vector>

namespace velmor
{

namespace
{

/** The pattern with every "{N}" replaced by n in decimal. */
std::string expandPattern (std::string_view pattern, int n)
{
    static constexpr std::string_view placeholder = "{N}";
    std::string result;
    size_t start = 0;

    // With n = 2, "filter{N}Model" becomes "filter2Model"; a pattern without the placeholder skips
    // the loop and is copied whole below.
    for (auto found = pattern.find (placeholder); found != std::string_view::npos;
         found = pattern.find (placeholder, start))
    {
        result.append (pattern.substr (start, found - start));
        result.append (std::to_string (n));
        start = found + placeholder.size();
    }

    result.append (pattern.substr (start));
    return result;
}

/** Byte-wise order over the shorter length, the shorter id first on a tie:
    the order of the parameter-id index. */
bool idLess (std::string_view a, std::string_view b) noexcept
{
    return a.compare (b) < 0;
}

/** Every destination row, its texts and the sorted parameter-id index. */
class DestinationTable
{
public:
    DestinationTable()
    {
        addNamedDestinations();
        addParameterDestinations();
        // buildIndex reads rows 93 to 2026, so the two row sources together must supply exactly
        // 2027 rows.
        assert (rows.size() == static_cast<size_t> (kNumModDestinations));
        buildIndex();
    }

    const std::vector<ModDestinationRow>& getRows() const noexcept { return rows; }
    const std::vector<ModParameterIndexEntry>& getIndex() const noexcept { return index; }

private:
    void addNamedDestinations()
    {
        for (const auto& named : moddestinations::namedDestinations())
            rows.push_back ({ {}, named.name, named.rateClass, false });
    }

    /** Texts are kept in a vector sized up front so that the row views stay valid. */
    void addParameterDestinations()
    {
        // Two strings per destination, 3868 in all. Growth beyond this would move the strings, and
        // a short one may hold its characters inside the object, so views taken earlier would
        // dangle.
        texts.reserve (2 * static_cast<size_t> (kNumParameterDestinations));
        const auto families = moddestinations::parameterDestinationFamilies();

        for (size_t first = 0; first < families.size();)
        {
            auto end = first;

            while (end < families.size() && families[end].firstDestination == families[first].firstDestination)
                ++end;

            // The first row's N range applies to the whole family. Rows A and B with N = 1..2 give
            // A1, B1, A2, B2; firstDestination only groups the rows and does not place them.
            for (int n = families[first].firstN; n <= families[first].lastN; ++n)
                for (auto member = first; member < end; ++member)
                    addParameterDestination (families[member], n);

            first = end;
        }
    }

    void addParameterDestination (const moddestinations::ParameterDestinationFamily& family, int n)
    {
        const auto& id = texts.emplace_back (expandPattern (family.idPattern, n));
        const auto& name = texts.emplace_back (expandPattern (family.namePattern, n));
        rows.push_back ({ id, name, ModRateClass::controlRate, family.globalOnly });
    }

    void buildIndex()
    {
        index.reserve (static_cast<size_t> (kNumParameterDestinations));

        for (int k = 0; k < kNumParameterDestinations; ++k)
            index.push_back ({ rows[static_cast<size_t> (kFirstParameterDestination + k)].parameterId, k });

        // Stable, so equal ids would keep ascending k and the search would find the lowest.
        std::stable_sort (index.begin(), index.end(),
                          [] (const auto& a, const auto& b) { return idLess (a.parameterId, b.parameterId); });
    }

    std::vector<std::string> texts;
    std::vector<ModDestinationRow> rows;
    std::vector<ModParameterIndexEntry> index;
};

const DestinationTable& destinationTable()
{
    static const DestinationTable table;
    return table;
}

/** Builds the table while the program starts, so that no later caller (the
    audio thread among them) pays for it. */
[[maybe_unused]] const DestinationTable& builtAtStartUp = destinationTable();

} // namespace

const ModDestinationRow& modDestinationName (int destinationId) noexcept
{
    const auto& rows = destinationTable().getRows();

    if (destinationId < 0 || destinationId >= kNumModDestinations)
        return rows[0];

    return rows[static_cast<size_t> (destinationId)];
}

std::span<const ModParameterIndexEntry> modDestinationParameterIndex() noexcept
{
    return destinationTable().getIndex();
}

int findModDestinationByParameterId (std::string_view parameterId) noexcept
{
    const auto& index = destinationTable().getIndex();
    const auto found = std::lower_bound (index.begin(), index.end(), parameterId,
                                         [] (const auto& entry, std::string_view key)
                                         { return idLess (entry.parameterId, key); });

    // lower_bound stops at the first id not less than the key, which may be a different, larger
    // id, so equality has to be checked.
    if (found == index.end() || found->parameterId != parameterId)
        return -1;

    return found->destinationIndex;
}

bool isModDestinationAvailable (int destinationId, bool routeIsPerNote) noexcept
{
    // Tested before the row is read: modDestinationName turns an unknown id into row 0, whose
    // globalOnly is false and would pass.
    if (destinationId <= 0 || destinationId >= kNumModDestinations)
        return false;

    return ! (routeIsPerNote && modDestinationName (destinationId).globalOnly);
}

} // namespace velmor
