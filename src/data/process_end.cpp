/*
 * Keeps cleanup steps in a mutex-guarded map under rising ids; run() empties it and calls them
 * from the highest id down.
 */
#include "process_end.h"

#include "folder_lock.h"

#include <map>
#include <mutex>

namespace ProcessEnd {

namespace {

std::mutex& stepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<int, std::function<void()>>& steps()
{
    static std::map<int, std::function<void()>> registered;
    return registered;
}

} // namespace

int add(std::function<void()> step)
{
    static int next = 0;
    const std::lock_guard guard(stepsMutex());
    steps().emplace(++next, std::move(step));
    return next;
}

void remove(int id)
{
    const std::lock_guard guard(stepsMutex());
    steps().erase(id);
}

void run()
{
    std::map<int, std::function<void()>> taken;
    {
        const std::lock_guard guard(stepsMutex());
        // Taken out under the lock but called after its release, so a step may itself call add()
        // or remove() without deadlock.
        taken.swap(steps());
    }
    for (auto step = taken.rbegin(); step != taken.rend(); ++step)
        step->second();
    FolderLock::releaseAll();
}

} // namespace ProcessEnd
