#pragma once

#include <string>

namespace qzpl {

// Range a parameter must lie in for the detection to be safe to run.
struct ParamLimit {
    const char* name;
    int min;
    int max;
};

// The limits of the named parameter, or null when every value is accepted.
const ParamLimit* findParamLimit(const std::string& name);

}  // namespace qzpl
