/*
 * Builds the printed names of the Boolean, string, integer and rational types and guards access to
 * their bounds. A name is made at the first request and kept in the type object, which stays right
 * because the bounds are fixed at construction. Flags record which bounds exist, and both the
 * names and the accessors consult them before using a stored value.
 */
#include "model/builtin_types.h"

#include <ostream>
#include <sstream>

#include "core/errors.h"

namespace ruvel::model {

namespace {

// "W [lower, upper]" with "-infinity" / "infinity" for an absent bound, or W
// alone when neither bound is present.
template <typename N>
std::string numeric_name(const char* word, bool has_lower, const N& lower, bool has_upper, const N& upper) {
    // With a lower bound of 0 and no upper one, "integer" gives "integer [0, infinity]".
    std::ostringstream out;
    out << word;
    if (!has_lower && !has_upper) return out.str();
    out << " [";
    if (has_lower) out << lower;
    else out << "-infinity";
    out << ", ";
    if (has_upper) out << upper;
    else out << "infinity";
    out << "]";
    return out.str();
}

}  // namespace

// The pointer must not be null. One declared as a pointer to a derived type does not come here:
// the standard library's own template matches it better and prints the address.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<TypeBase> type) {
    return out << type->reference_name();
}

const std::string& BooleanTypeBase::reference_name() const {
    if (name_.empty()) name_ = "boolean";
    return name_;
}

const std::string& StringTypeBase::reference_name() const {
    if (name_.empty()) name_ = "string";
    return name_;
}

IntegerTypeBase::IntegerTypeBase() : TypeBase(INTEGER), has_upper_(false), has_lower_(false) {}

IntegerTypeBase::IntegerTypeBase(ruvel::integer lower, ruvel::integer upper)
    : TypeBase(INTEGER), lower_(std::move(lower)), upper_(std::move(upper)), has_upper_(true), has_lower_(true) {}

// The side not given keeps a default value that means nothing; its false flag keeps it from being
// read.
IntegerTypeBase::IntegerTypeBase(ruvel::integer bound, bool is_lower)
    : TypeBase(INTEGER), has_upper_(!is_lower), has_lower_(is_lower) {
    if (is_lower) lower_ = std::move(bound);
    else upper_ = std::move(bound);
}

const std::string& IntegerTypeBase::reference_name() const {
    if (name_.empty()) name_ = numeric_name("integer", has_lower_, lower_, has_upper_, upper_);
    return name_;
}

const ruvel::integer& IntegerTypeBase::lower_bound() const {
    if (!has_lower_) throw InvalidParameterError("No lower bound exists.");
    return lower_;
}

const ruvel::integer& IntegerTypeBase::upper_bound() const {
    if (!has_upper_) throw InvalidParameterError("No upper bound exists.");
    return upper_;
}

RationalTypeBase::RationalTypeBase() : TypeBase(RATIONAL), has_upper_(false), has_lower_(false) {}

RationalTypeBase::RationalTypeBase(ruvel::rational lower, ruvel::rational upper)
    : TypeBase(RATIONAL), lower_(std::move(lower)), upper_(std::move(upper)), has_upper_(true), has_lower_(true) {}

RationalTypeBase::RationalTypeBase(ruvel::rational bound, bool is_lower)
    : TypeBase(RATIONAL), has_upper_(!is_lower), has_lower_(is_lower) {
    if (is_lower) lower_ = std::move(bound);
    else upper_ = std::move(bound);
}

// The printed word is "float", though the type code is RATIONAL.
const std::string& RationalTypeBase::reference_name() const {
    if (name_.empty()) name_ = numeric_name("float", has_lower_, lower_, has_upper_, upper_);
    return name_;
}

// Two different bounds enclose infinitely many rationals, so [0, 1] is not finite while [1, 1]
// holds one value. The flags come first because absent bounds hold default values that could
// compare equal.
bool RationalTypeBase::is_finite_domain() const {
    return has_lower_ && has_upper_ && lower_ == upper_;
}

const ruvel::rational& RationalTypeBase::lower_bound() const {
    if (!has_lower_) throw InvalidParameterError("No lower bound exists.");
    return lower_;
}

const ruvel::rational& RationalTypeBase::upper_bound() const {
    if (!has_upper_) throw InvalidParameterError("No upper bound exists.");
    return upper_;
}

}  // namespace ruvel::model
