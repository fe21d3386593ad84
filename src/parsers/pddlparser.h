// The PDDL reader: turns a PDDL domain and problem, read as one stream, into
// a resolved problem whose initial state is closed: every boolean ground fact
// that the initial values leave unset is false at the start. The reader is
// also what the grammar's actions build into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "parsers/name_resolver.h"
#include "parsers/pddl_declared_names.h"
#include "parsers/pddl_either_groups.h"
#include "parsers/source_places.h"
#include "parsers/written_zero_divisor.h"

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
class UserTypeImpl;
}  // namespace model

struct PddlValues;

class PddlParser : public EnvObject {
public:
    explicit PddlParser(Environment& env);
    ~PddlParser() override;
    PddlParser(const PddlParser&) = delete;
    PddlParser& operator=(const PddlParser&) = delete;

    // Reads the whole stream as PDDL and returns the resolved, closed-world
    // problem. Errors in the text raise ParserError located at their line; a
    // text without a domain definition or without a problem definition (an
    // empty file among them) raises ParserError naming the one missing, and
    // a problem whose (:domain ...) names no domain read, compared without
    // case as PDDL names are, raises ParserError naming both. Every other
    // name compares without case too: a name written in another case than
    // declared stands for the declared name, which the problem keeps (see
    // PddlDeclaredNames for names declared twice), and the problem's plans
    // are read so (ProblemInstanceImpl::case_insensitive_names).
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);
    // Reads the stream into a problem whose names are still unresolved; any
    // number of domain and problem definitions is read, none included.
    std::shared_ptr<model::ProblemInstanceImpl> read(std::istream& in);

    // A domain (true) or a problem definition begins; and one has been read,
    // which the reader counts.
    void note_definition_start(bool domain) {
        reading_domain = domain;
        definition_open = true;
    }
    void note_definition(bool domain) {
        ++(domain ? domains_read : problems_read);
        definition_open = false;
    }
    // The name of a domain defined, and the domain a problem names in its
    // (:domain ...).
    void note_domain_name(const std::string& name) { domain_names.push_back(name); }
    void note_domain_reference(const std::string& name) { domain_references.push_back(name); }

    // The problem under construction.
    std::shared_ptr<model::ProblemInstanceImpl> result() const { return problem; }
    // Forgets the problem of the last parse.
    void reset();

    // Raises the message as a ParserError at the scanner's line: "MESSAGE at
    // line N", or "FILE: MESSAGE at line N" with N counted within FILE when
    // the text joins files (a ConcatIfStream). When the text of a file, or
    // the whole text, has ended inside a definition (its "(define" still
    // open), that is what is raised in place of the message: "FILE: the
    // file ends inside (define at line N", N being the line of the file's
    // last token, whichever file comes next.
    // A file that ends right after an opening parenthesis at the top of
    // it, its definition not begun, is named the same way: "FILE: the file
    // ends inside ( at line N".
    [[noreturn]] void handle_error(const std::string& message);
    [[noreturn]] void raise_error(const std::string& message);
    // The same, with the message located at line `line` of the joined text
    // (where the scanner has gone on past the token at fault); the end of a
    // file is told by the scanner's place.
    [[noreturn]] void raise_error_at(const std::string& message, long line);

    // The assignments that an effect text stands for: a fact becomes true, a
    // negated fact false, an equality assigns its right side; time
    // qualifiers and conjunctions are kept around and taken apart. The
    // conditional effects on one fact at one time become one assignment of
    // the value they give it: (when (at end v) (at end (q))) with (when (at
    // end (not v)) (at end (not (q)))) is [end] q := v. A conditional effect
    // raises ParserError when it holds another conditional effect, gives a
    // function a value, or has its condition at another time than its effect.
    // An effect over an interval (over all ...) raises ParserError naming
    // it, the action `action` (when given) and its line, when noted.
    std::vector<Node*> condition_to_effect(Node* effect, const std::string& action = {});

    // The line of an (over all ...) form read in an action's effect, for
    // condition_to_effect to refuse it there.
    void note_effect_interval(Node* timed, long line) { effect_interval_lines.try_emplace(timed, line); }

    // The (either ...) groups the read under way has read.
    PddlEitherGroups& either_groups() { return groups; }

    // The last three tokens the grammar took, newest first, with their lines
    // in the joined text, the text of the newest and the last section
    // keyword: what a syntax error names. And the parentheses open, and the
    // line of the "(define" of the definition under way (0: none), for the
    // end of a file inside a definition to be named.
    struct RecentTokens {
        int tokens[3] = {0, 0, 0};
        long lines[3] = {0, 0, 0};
        const std::string* text = nullptr;
        int section = 0;
        long depth = 0;
        long definition_line = 0;
        // Whether the tokens are in the :effect of an action.
        bool in_effect = false;
    };
    RecentTokens& recent_tokens() { return recent; }
    // The next of the tokens to give the grammar before the scanner's own,
    // with its line: false when there is none.
    bool take_replayed_token(int& token, long& line) {
        if (replayed_next >= replayed.size()) return false;
        std::tie(token, line) = replayed[replayed_next++];
        return true;
    }

    // The objects and domain constants read, by their case-folded names:
    // the name first written, and the type it is first listed with, as
    // written. A name listed again is the same object (see
    // add_listed_type).
    struct DeclaredObject {
        std::string name;
        std::string type;
        // Where it is first listed.
        long line = 0;
        // In listed_types, when the object is listed with more types.
        std::size_t more_types = kNoTypes;
    };
    static constexpr std::size_t kNoTypes = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, DeclaredObject>& object_types() { return objects; }
    // One more type, as written, that an object is listed with; a type it
    // is listed with already (case aside) changes nothing. Once the types
    // are resolved, the object takes the most specific of its types: one
    // that the others derive from counts for nothing, and an object of
    // types of which none derives from another is of a type that derives
    // from all of them, shared by the objects of the same types.
    void add_listed_type(DeclaredObject& object, const std::string& type, long line);

    // The grammar's values of the parse under way.
    PddlValues& values() { return *grammar_values; }
    // A quotient the grammar made, noted when its divisor is written as
    // numbers that come to 0 (parsers/written_zero_divisor.h), and the one
    // noted first.
    void note_quotient(Node* quotient);
    const WrittenZeroDivisor& zero_divisor() const { return zero_divisor_; }
    // Where the read under way declares and states what it reads (kept until
    // the next read, for name resolution to name its errors).
    SourcePlaces& places() { return *places_; }
    // The lines of the variables of the predicate, function or action being
    // read, by their names as written.
    std::unordered_map<std::string, long>& parameter_lines() { return parameter_lines_; }
    // An expression of an action's duration or condition (`effect` false),
    // of its effect, or of the goal, written at `line`: noted, the first
    // written kept, until the next action or goal begins.
    void note_expression_line(Node* expression, long line);
    void clear_expression_lines();
    // The line of `statement`, made of the expressions noted for the part of
    // the action (or the goal): that of its first part that was noted, in
    // written order; `fallback` when none was.
    long expression_line(Node* statement, bool effect, long fallback) const;
    // The line of an entry of the initial values, in text order; and the
    // lines of the entries read, which are then forgotten.
    void note_entry_line(long line) { entry_lines.push_back(line); }
    std::vector<long> take_entry_lines() { return std::move(entry_lines); }
    // The variables of the action being read, case-folded as written, to
    // the names of its parameters (see pddl::open_action_variables).
    std::unordered_map<std::string, std::string>& action_variables() { return variables; }
    // The names the read under way has declared.
    PddlDeclaredNames& declared_names() { return declared; }
    // The name of the symbol of a predicate or function applied, for a
    // token text kept in values(): PddlDeclaredNames::reference, asked once
    // per text.
    const std::string& fluent_reference(const std::string& text);

    // A fact of the initial values made true at the start, kept as the
    // symbol that names it rather than as a statement, since the statement
    // would be thrown away when names are resolved. `position` is the
    // serial number that its statement would have had: the next node's.
    struct StartFact {
        std::uint64_t position;
        Node* fact;
        long line;
    };
    // Whether the read under way keeps start facts apart (parse does).
    bool keeps_start_facts() const { return keeps_start_facts_; }
    // Keeps the fact, once, and tells whether it was kept: a fact that is no
    // symbol over names is not, and its statement is made as any other. A
    // statement made before of a kept fact (by an action's effect or another
    // entry) is the same statement once resolved, which keeps its place.
    bool keep_start_fact(Node* fact, long line);

private:
    [[noreturn]] void refuse_effect_interval(Node* timed, const std::string& action);
    // Forgets what the read under way has read, the scanner aside.
    void start_read();
    // Runs the grammar over the rest of the scanner's input.
    void run_grammar();
    // Whether an error was met in or after a problem definition read before
    // any domain, which a domain may still follow.
    bool problem_error_before_domain() const;

    void* scanner = nullptr;
    WrittenZeroDivisor zero_divisor_;
    // The stream of the read under way, while its scanner lives.
    std::istream* input = nullptr;
    std::unique_ptr<PddlValues> grammar_values;
    RecentTokens recent;
    // Tokens the grammar takes before the scanner's (take_replayed_token).
    std::vector<std::pair<int, long>> replayed;
    std::size_t replayed_next = 0;
    std::unordered_map<std::string, DeclaredObject> objects;
    // The objects listed with several types: their names as first written
    // and all their types, in the order listed.
    struct ListedTypes {
        std::string object;
        std::vector<std::string> types;
        // Where the object is listed with each.
        std::vector<long> lines;
    };
    std::vector<ListedTypes> listed_types;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    PddlEitherGroups groups;
    std::unordered_map<Node*, long> effect_interval_lines;
    PddlDeclaredNames declared;
    std::unordered_map<std::string, std::string> variables;
    std::unique_ptr<SourcePlaces> places_;
    std::unordered_map<std::string, long> parameter_lines_;
    // Of the conditions and of the effects (or the goal).
    std::unordered_map<Node*, long> expression_lines[2];
    std::vector<long> entry_lines;
    // By the address of a kept text: fluent_reference.
    std::unordered_map<const std::string*, std::string> fluent_references;
    // What the last read leaves to name resolution.
    NameAliases aliases;
    bool keeps_start_facts_ = false;
    // The definitions of the last read.
    std::size_t domains_read = 0;
    std::size_t problems_read = 0;
    // Whether the definition under way, or the last one, is a domain, and
    // whether one is under way (its body begun, not yet read whole).
    bool reading_domain = false;
    bool definition_open = false;
    std::vector<std::string> domain_names;
    std::vector<std::string> domain_references;
    std::vector<StartFact> start_facts;
    // By serial number: the facts in start_facts.
    std::vector<bool> kept_facts;
};

// Every boolean ground fact of a resolved problem that no start assignment
// sets is made false at the start, in a new problem; numeric fluents keep
// the values they were given. Linear in the ground facts and the instances.
std::shared_ptr<model::ProblemInstanceImpl> close_world(Environment& env,
                                                        const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace ruvel
