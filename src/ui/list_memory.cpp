#include "list_memory.h"

#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

// What the first fill of a list of every card allocates, per card (measured at a million cards).
constexpr std::size_t BytesPerCard = 224;
// Below this many cards the lists are quick whatever the memory: nothing is prepared.
constexpr qsizetype FewCards = 20000;
// The largest allocation the allocator may serve from its own heap instead of a mapping of its own, which
// is given back at its release and faulted in afresh at the next list (the GNU allocator allows no larger).
constexpr std::size_t LargestHeapBlock = std::size_t(32) << 20;

} // namespace

void PrepareMemoryForLists(qsizetype cards)
{
#ifdef __GLIBC__
    static bool prepared = false;
    if (prepared || cards < FewCards)
        return;
    prepared = true;
    mallopt(M_MMAP_THRESHOLD, int(LargestHeapBlock));
    // What is freed stays for the next list; what the program holds at most is unchanged.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Taken here, on this thread, so that the memory is the main heap's, where the windows' lists are made;
    // written and freed on a thread of its own.
    std::size_t left = std::size_t(cards) * BytesPerCard;
    std::vector<void*> blocks;
    while (left > 0) {
        const std::size_t size = std::min(left, LargestHeapBlock - 4096);
        void* block = std::malloc(size);
        if (!block)
            break;
        blocks.push_back(block);
        left -= size;
    }
    std::thread([blocks = std::move(blocks)] {
        const auto page = std::size_t(sysconf(_SC_PAGESIZE));
        // Each block is free for the lists as soon as it is written: a list filled meanwhile takes it.
        for (void* block : blocks) {
            // One byte a page makes the system hand the page over.
            auto* bytes = static_cast<volatile char*>(block);
            const std::size_t size = malloc_usable_size(block);
            for (std::size_t at = 0; at < size; at += page)
                bytes[at] = 0;
            std::free(block);
        }
    }).detach();
#else
    Q_UNUSED(cards);
#endif
}
