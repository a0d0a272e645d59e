#pragma once

#include "tests/FakeCardLibrary.h"

#include <map>
#include <string>

// The fake, but each operation named in `refusals` answers that status
// (after recording the call and answering from the script as usual).
class RefusingFake : public FakeCardLibrary {
public:
    using FakeCardLibrary::FakeCardLibrary;

    std::map<std::string, uint32_t> refusals;

#define REFUSING_FAKE_OPERATION(result, name, params, args)                                                  \
    result name params override                                                                              \
    {                                                                                                        \
        return Refused(#name, FakeCardLibrary::name args);                                                   \
    }
    TRAVOSK_OPERATIONS(REFUSING_FAKE_OPERATION)
    TRAVOSK_EXTENSIONS(REFUSING_FAKE_OPERATION)
#undef REFUSING_FAKE_OPERATION

private:
    template <typename Result>
    Result Refused(const std::string &name, Result answer) const
    {
        const auto refusal = refusals.find(name);
        return refusal != refusals.end() ? Result(refusal->second) : answer;
    }
};
