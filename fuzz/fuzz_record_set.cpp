// Random sequences of record set operations, decoded from the input, checked step by step against the
// model of the record sets. A disagreement aborts with the steps taken and what differed.
#include "reliability/record_set_model.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static RecordSetModelCheck check;
    const QString difference = check.run(data, size);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "The record set and the model disagree:\n%s\n", qPrintable(difference));
        std::abort();
    }
    return 0;
}
