/*
 * Writes gathered samples as text, one line per sample, sending the state's vector and each
 * non-empty successor vector through the same bracketed writer.
 */
#include "planners/tp/ftp/training_memory.h"

#include <ostream>

namespace ruvel::tp::ftp {

namespace {

void write_vector(std::ostream& out, const FeatureVector& v) {
    out << '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out << ',';
        out << static_cast<double>(v[i]);
    }
    out << "];";
}

}  // namespace

void dump_memory(std::ostream& out, const TrainingMemory& memory) {
    for (const auto& [features, entries] : memory) {
        write_vector(out, features);
        for (const auto& [reward, successor] : entries) {
            out << reward << ':';
            // Without this branch a missing successor would print as "[];", the form an empty
            // state vector takes.
            if (successor.empty()) {
                out << "None;";
            } else {
                write_vector(out, successor);
            }
        }
        out << '\n';
    }
}

}  // namespace ruvel::tp::ftp
