// The value types of the model: the abstract TypeBase with its type code, and
// the Boolean, integer, rational and string types. Types are shared through
// std::shared_ptr and compare by identity: the model factory hands out one
// object per distinct type.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/numbers.h"

namespace ruvel::model {

class TypeBase {
public:
    enum TypeCode : std::int32_t {
        BOOLEAN = 0,
        INTEGER = 1,
        RATIONAL = 2,
        STRING = 3,
        USER_DEFINED = 4,
        SET = 5,
        UNRESOLVED = 6,
        INTERVAL = 7,
        VOID = 8,
    };

    explicit TypeBase(TypeCode code) : code_(code) {}
    TypeBase(const TypeBase&) = delete;
    TypeBase& operator=(const TypeBase&) = delete;

    // The printed name of the type; the string lives in the type object.
    virtual const std::string& reference_name() const = 0;
    // Whether the values of the type can be enumerated.
    virtual bool is_finite_domain() const = 0;
    virtual ~TypeBase() = default;

    TypeCode kind() const { return code_; }
    bool is_boolean() const { return code_ == BOOLEAN; }
    bool is_integer() const { return code_ == INTEGER; }
    bool is_rational() const { return code_ == RATIONAL; }
    bool is_string() const { return code_ == STRING; }
    bool is_user_defined() const { return code_ == USER_DEFINED; }
    bool is_set() const { return code_ == SET; }
    bool is_unresolved() const { return code_ == UNRESOLVED; }
    bool is_interval() const { return code_ == INTERVAL; }
    bool is_void() const { return code_ == VOID; }

    // True when `other` is this very object.
    bool is_equal(std::shared_ptr<TypeBase> other) const { return other.get() == this; }

private:
    TypeCode code_;
};

// Writes the type's reference name.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<TypeBase> type);

class BooleanTypeBase : public TypeBase {
public:
    BooleanTypeBase() : TypeBase(BOOLEAN) {}
    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return true; }

private:
    mutable std::string name_;
};

class StringTypeBase : public TypeBase {
public:
    StringTypeBase() : TypeBase(STRING) {}
    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return false; }

private:
    mutable std::string name_;
};

class IntegerTypeBase : public TypeBase {
public:
    IntegerTypeBase();
    IntegerTypeBase(ruvel::integer lower, ruvel::integer upper);
    // One bound: the lower one when `is_lower`, else the upper one.
    IntegerTypeBase(ruvel::integer bound, bool is_lower);

    const std::string& reference_name() const override;
    bool is_finite_domain() const override { return has_lower_ && has_upper_; }

    bool has_lower_bound() const { return has_lower_; }
    bool has_upper_bound() const { return has_upper_; }
    // Raise InvalidParameterError when the bound is absent.
    const ruvel::integer& lower_bound() const;
    const ruvel::integer& upper_bound() const;

private:
    ruvel::integer lower_;
    ruvel::integer upper_;
    bool has_upper_;
    bool has_lower_;
    mutable std::string name_;
};

class RationalTypeBase : public TypeBase {
public:
    RationalTypeBase();
    RationalTypeBase(ruvel::rational lower, ruvel::rational upper);
    // One bound: the lower one when `is_lower`, else the upper one.
    RationalTypeBase(ruvel::rational bound, bool is_lower);

    const std::string& reference_name() const override;
    // Finite only when both bounds exist and coincide.
    bool is_finite_domain() const override;

    bool has_lower_bound() const { return has_lower_; }
    bool has_upper_bound() const { return has_upper_; }
    // Raise InvalidParameterError when the bound is absent.
    const ruvel::rational& lower_bound() const;
    const ruvel::rational& upper_bound() const;

private:
    ruvel::rational lower_;
    ruvel::rational upper_;
    bool has_upper_;
    bool has_lower_;
    mutable std::string name_;
};

}  // namespace ruvel::model
