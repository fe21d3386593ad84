// Where a text declares and states what name resolution reads, and the
// names it writes them with: what every error of name resolution and type
// checking is named with. The message comes first, naming things as the text
// writes them, then its subject and its place: "MESSAGE, for the fluent
// ready, in FILE at line 3", "MESSAGE of the action go-to, in FILE at line
// 9", or "MESSAGE ... at line 9" for a text read from no named file.
//
// Expressions are shared nodes (one node for every identical expression), so
// a place belongs to a statement within its owner, the problem or an action,
// or to a declaration: side tables that the reader fills as it reads, one
// entry per declaration and statement. Declarations inside a user type are
// kept by their type's path, so that members of one name in two types keep
// their own places.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/node.h"
#include "parsers/concat_if_stream.h"

namespace ruvel {

class SourcePlaces {
public:
    enum class Kind { Type, Fluent, Constant, Instance, Action };

    // `place` gives the file and the line within it of a line of the text
    // read; `instance_word` is what the text calls an instance ("object" in
    // PDDL).
    SourcePlaces(std::function<InputPlace(long)> place, const char* instance_word);

    // While the body of the user type `type` is read: what is declared is
    // declared in it (inside the types entered before).
    void enter_type(const std::string& type);
    void leave_type();

    // The line of a declaration, by its name as written; the first one is
    // kept. `word` names its kind where the text has a word of its own for
    // it ("predicate", "function"; a literal, kept as it is).
    void declared(Kind kind, const std::string& name, long line, const char* word = nullptr);
    // The line of the parameter `parameter` (a model name) of the fluent,
    // constant or action `owner` (as written).
    void declared_parameter(Kind owner_kind, const std::string& owner, const std::string& parameter, long line);
    // The line of a statement of the action `action` (as written), or of
    // the problem when `action` is empty; the first one is kept.
    void stated(const std::string& action, Node* statement, long line);
    // The line of the expression of a metric (or of the default cost of
    // the actions); whether an expression is one.
    void metric_stated(Node* expression, long line);
    bool is_metric(Node* expression) const { return metrics_.count(expression) != 0; }

    // A name of the model that the text writes otherwise ("been_at" for
    // "been-at", "loc_1_2" for "loc-1"); for an action, the name messages
    // give it. A variable of one action, printed "?from_loc_2", written
    // "?from-loc".
    void written_as(const std::string& model, const std::string& written);
    void action_written_as(const std::string& model, const std::string& written);
    void variable_written_as(const std::string& action, const std::string& printed, const std::string& written);

    // What an error is about: a declaration (its kind and model name; for a
    // parameter, also its owner's kind and name), a statement of an action
    // (empty: of the problem), a metric, or a piece of text named as it is
    // written. `path` gives the user types a declaration or action lies in,
    // outermost first.
    struct Subject {
        enum class Of { Declaration, Parameter, Statement, Metric, Text } of = Of::Declaration;
        Kind kind = Kind::Fluent;
        std::string name;
        std::string owner;
        Kind owner_kind = Kind::Action;
        Node* statement = nullptr;
        std::vector<std::string> path;
        // Set where the line is known without the tables (a fact read apart).
        long line = 0;
    };
    static Subject declaration(Kind kind, std::string name, std::vector<std::string> path = {});
    static Subject parameter(Kind owner_kind, std::string owner, std::string name, std::vector<std::string> path = {});
    static Subject statement(std::string action, Node* statement, long line = 0, std::vector<std::string> path = {});
    static Subject metric(Node* expression);
    // A piece of text, named as `what` ("the group (either a b)"), at `line`.
    static Subject text(std::string what, long line);

    // Called inside a catch block: rethrows the error being handled, a
    // RuvelError (but CallInterrupted) named with the subject and the place,
    // its names as the text writes them; any other as it is.
    [[noreturn]] void rethrow_about(const Subject& subject) const;

    // The text of a message with its names as the text writes them: an
    // unresolved name `unresolved<f>` as `f`, and every name the text
    // writes otherwise as written; variables as the action `action` writes
    // them.
    std::string written_text(const std::string& text, const std::string& action = {}) const;

private:
    using Key = std::pair<int, std::string>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<std::string>()(k.second) ^ std::size_t(k.first); }
    };
    struct StatementKey {
        std::string action;
        Node* statement;
        bool operator==(const StatementKey& o) const { return statement == o.statement && action == o.action; }
    };
    struct StatementHash {
        std::size_t operator()(const StatementKey& k) const {
            return std::hash<std::string>()(k.action) ^ std::hash<const void*>()(k.statement);
        }
    };
    struct Declaration {
        long line;
        const char* word;
    };

    // How messages name an action (model name): as the text writes it.
    const std::string& action_name(const std::string& model) const;
    // The name the text writes a declaration of this model name with.
    const std::string& written_name(Kind kind, const std::string& model) const;
    long line_of(const Subject& subject) const;
    std::string described(const Subject& subject) const;
    std::string parameter_key(Kind owner_kind, const std::string& owner, const std::string& parameter) const;

    std::function<InputPlace(long)> place_;
    const char* instance_word_;
    // The types entered, each followed by ".", which no name holds.
    std::string scope_;
    std::vector<std::size_t> scope_starts_;
    std::unordered_map<Key, Declaration, KeyHash> declarations_;
    std::unordered_map<std::string, long> parameters_;
    // Of the problem, most of a large text's, in text order: looked up only
    // for an error, kept small until then.
    std::vector<std::pair<Node*, long>> problem_statements_;
    // Of actions.
    std::unordered_map<StatementKey, long, StatementHash> statements_;
    std::unordered_map<Node*, long> metrics_;
    std::unordered_map<std::string, std::string> written_;
    std::unordered_map<std::string, std::string> actions_;
    // Action, then "\n", then the printed variable.
    std::unordered_map<std::string, std::string> variables_;
};

}  // namespace ruvel
