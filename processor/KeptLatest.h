#pragma once

#include <memory>
#include <mutex>

namespace velmor
{

/** The latest record of one kind that the processors of a process share (the
    positions of the layout resolved last, the id map of the list built last):
    replaced whole and handed out as a shared pointer, so a reader keeps the
    record it took while another constructing thread puts a newer one in
    place. Any thread but the audio thread (it locks). */
template <typename Record>
class KeptLatest
{
public:
    std::shared_ptr<const Record> get() const
    {
        const std::lock_guard<std::mutex> scope (mutex);
        return latest;
    }

    void set (std::shared_ptr<const Record> record)
    {
        const std::lock_guard<std::mutex> scope (mutex);
        latest = std::move (record);
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const Record> latest;
};

} // namespace velmor
