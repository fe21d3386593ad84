// The warnings of one environment, kept in order for its whole life. A text
// is kept once: a host that plans many times in one environment is warned of
// an action that never runs once, not once per call, so that the list (and
// the memory it takes) stays as it is after the first calls.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace ruvel {

class WarningManager {
public:
    // Records the text and, at WARNING level or above, logs it; a text given
    // before is neither recorded nor logged again.
    void warn(const std::string& text);

    std::size_t size() const { return warnings_.size(); }
    const std::string& at(std::size_t i) const { return warnings_.at(i); }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::vector<std::string> warnings_;
    // The texts of `warnings_`, to find one given before in constant time.
    std::unordered_set<std::string> given_;
};

}  // namespace ruvel
