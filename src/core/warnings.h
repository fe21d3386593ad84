// The warnings of one environment, kept in order for its whole life.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ruvel {

class WarningManager {
public:
    // Records the text and, at WARNING level or above, logs it.
    void warn(const std::string& text);

    std::size_t size() const { return warnings_.size(); }
    const std::string& at(std::size_t i) const { return warnings_.at(i); }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::vector<std::string> warnings_;
};

}  // namespace ruvel
