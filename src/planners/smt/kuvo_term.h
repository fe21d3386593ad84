// Z3 terms for the solver adapter's own files; nothing outside
// src/planners/smt/kuvo_*.cpp includes this header, so Z3 types stay out of
// the adapter's interface.
//
// The adapter's Z3 context counts references, and a term Z3 returns may be
// freed by the next call unless someone holds it: KitTerm holds one
// reference for as long as it lives. Z3 reports failures through its error
// code (the adapter turns Z3's error handler off); check_kit_error and
// kit_term turn a failure into SmtSolverError with Z3's message, copied at
// once because Z3 reuses its buffers.
#pragma once

#include <z3.h>

#include <string>
#include <utility>

#include "core/errors.h"

namespace ruvel::smt {

class KitTerm {
public:
    KitTerm() = default;
    KitTerm(Z3_context context, Z3_ast ast) : context_(context), ast_(ast) {
        if (ast_ != nullptr) Z3_inc_ref(context_, ast_);
    }
    KitTerm(const KitTerm& other) : KitTerm(other.context_, other.ast_) {}
    KitTerm(KitTerm&& other) noexcept
        : context_(other.context_), ast_(std::exchange(other.ast_, nullptr)) {}
    KitTerm& operator=(KitTerm other) noexcept {
        std::swap(context_, other.context_);
        std::swap(ast_, other.ast_);
        return *this;
    }
    ~KitTerm() {
        if (ast_ != nullptr) Z3_dec_ref(context_, ast_);
    }

    Z3_ast get() const { return ast_; }
    explicit operator bool() const { return ast_ != nullptr; }

private:
    Z3_context context_ = nullptr;
    Z3_ast ast_ = nullptr;
};

// Raises SmtSolverError with Z3's message when the last call failed.
inline void check_kit_error(Z3_context context) {
    Z3_error_code code = Z3_get_error_code(context);
    if (code != Z3_OK) throw SmtSolverError(std::string(Z3_get_error_msg(context, code)));
}

// Holds a term Z3 just returned; a failed call raises SmtSolverError.
inline KitTerm kit_term(Z3_context context, Z3_ast ast) {
    check_kit_error(context);
    if (ast == nullptr) throw SmtSolverError("The solver returned no term");
    return KitTerm(context, ast);
}

// Holds a term Z3 just returned, or nothing when the call failed.
inline KitTerm kit_term_or_none(Z3_context context, Z3_ast ast) {
    if (Z3_get_error_code(context) != Z3_OK || ast == nullptr) return KitTerm();
    return KitTerm(context, ast);
}

}  // namespace ruvel::smt
