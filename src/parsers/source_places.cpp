/*
 * Gathers, while a text is read, the lines and written names of its declarations and statements,
 * and uses them to reword an error raised later. The reader's calls fill the tables under names as
 * written, prefixed with the types entered at that moment. A subject carries model names and a
 * type path, so a lookup first translates the name and then rebuilds the same prefixed key. Inside
 * a catch block, the rethrow joins the translated message, the description of the subject and its
 * place, and throws a new error of the same class.
 */
#include "parsers/source_places.h"

#include <algorithm>

#include "core/errors.h"
#include "core/expression_printer.h"

namespace ruvel {

namespace {

// Throws an error of the class of `e` whose text after the class name is
// `detail`.
[[noreturn]] void throw_like(const RuvelError& e, const std::string& detail) {
    // The first cast that succeeds decides the class, so a class derived from another one in this
    // list has to be tested before it. The bare throw at the end needs an exception in flight,
    // which the handler in rethrow_about provides.
    if (dynamic_cast<const UnresolvedSymbolError*>(&e)) throw UnresolvedSymbolError(detail);
    if (dynamic_cast<const TypeCheckingError*>(&e)) throw TypeCheckingError(detail);
    if (dynamic_cast<const InvalidParameterError*>(&e)) throw InvalidParameterError(detail);
    if (dynamic_cast<const RedefinitionError*>(&e)) throw RedefinitionError(detail);
    if (dynamic_cast<const ParserError*>(&e)) throw ParserError(detail);
    if (dynamic_cast<const InternalError*>(&e)) throw InternalError(detail);
    if (dynamic_cast<const UndefinedConstantError*>(&e)) throw UndefinedConstantError(detail);
    if (dynamic_cast<const OutOfBoundsValue*>(&e)) throw OutOfBoundsValue(detail);
    if (dynamic_cast<const GroundingFailedError*>(&e)) throw GroundingFailedError(detail);
    // An error of another class goes on as it is.
    throw;
}

// A name as printed in a message: a letter, "_" or "?" (a variable) first,
// then letters, digits and "_".
bool starts_printed_name(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '?'; }
bool in_printed_name(char c) { return starts_printed_name(c) || (c >= '0' && c <= '9'); }

const char* kind_word(SourcePlaces::Kind kind, const char* instance_word) {
    switch (kind) {
        case SourcePlaces::Kind::Type: return "type";
        case SourcePlaces::Kind::Fluent: return "fluent";
        case SourcePlaces::Kind::Constant: return "constant";
        case SourcePlaces::Kind::Instance: return instance_word;
        case SourcePlaces::Kind::Action: return "action";
    }
    return "";
}

// The key of `name` declared inside the types of `path`.
std::string scoped(const std::vector<std::string>& path, const std::string& name) {
    // Must spell keys exactly as enter_type builds scope_: the path {A, B} and the name f give
    // "A.B.f", and an empty path gives plain "f".
    std::string key;
    for (const std::string& type : path) key += type + ".";
    return key + name;
}

}  // namespace

// Only the pointer to the instance word is kept, so the string has to outlive this object; a
// literal does.
SourcePlaces::SourcePlaces(std::function<InputPlace(long)> place, const char* instance_word)
    : place_(std::move(place)), instance_word_(instance_word) {}

SourcePlaces::Subject SourcePlaces::declaration(Kind kind, std::string name, std::vector<std::string> path) {
    Subject s;
    s.of = Subject::Of::Declaration;
    s.kind = kind;
    s.name = std::move(name);
    s.path = std::move(path);
    return s;
}

SourcePlaces::Subject SourcePlaces::parameter(Kind owner_kind, std::string owner, std::string name,
                                              std::vector<std::string> path) {
    Subject s;
    s.of = Subject::Of::Parameter;
    s.name = std::move(name);
    s.owner = std::move(owner);
    s.owner_kind = owner_kind;
    s.path = std::move(path);
    return s;
}

// A line above 0 given here is used as it stands, and the statement tables are then not searched.
SourcePlaces::Subject SourcePlaces::statement(std::string action, Node* statement, long line,
                                              std::vector<std::string> path) {
    Subject s;
    s.of = Subject::Of::Statement;
    s.owner = std::move(action);
    s.statement = statement;
    s.line = line;
    s.path = std::move(path);
    return s;
}

SourcePlaces::Subject SourcePlaces::metric(Node* expression) {
    Subject s;
    s.of = Subject::Of::Metric;
    s.statement = expression;
    return s;
}

SourcePlaces::Subject SourcePlaces::text(std::string what, long line) {
    Subject s;
    s.of = Subject::Of::Text;
    s.name = std::move(what);
    s.line = line;
    return s;
}

void SourcePlaces::enter_type(const std::string& type) {
    // The length before the append is what leave_type cuts back to: with "A." entered, B stores 2
    // and makes "A.B.", and leaving restores "A.".
    scope_starts_.push_back(scope_.size());
    scope_ += type + ".";
}

void SourcePlaces::leave_type() {
    // A leave without a matching enter changes nothing.
    if (scope_starts_.empty()) return;
    scope_.resize(scope_starts_.back());
    scope_starts_.pop_back();
}

void SourcePlaces::declared(Kind kind, const std::string& name, long line, const char* word) {
    // A second declaration of the same kind and scoped name changes neither the line nor the word
    // of the first.
    declarations_.try_emplace(Key(int(kind), scope_ + name), Declaration{line, word});
}

const std::string& SourcePlaces::written_name(Kind kind, const std::string& model) const {
    // Actions have a table of their own, so an action and a fluent that share a model name can be
    // written differently.
    if (kind == Kind::Action) return action_name(model);
    auto it = written_.find(model);
    return it == written_.end() ? model : it->second;
}

std::string SourcePlaces::parameter_key(Kind owner_kind, const std::string& owner, const std::string& parameter) const {
    // The kind's number and the line feed keep keys apart: parameter x of the action go is
    // "4go\nx", and the owner "ab" with "c" cannot meet the owner "a" with "bc".
    return std::to_string(int(owner_kind)) + owner + "\n" + parameter;
}

void SourcePlaces::declared_parameter(Kind owner_kind, const std::string& owner, const std::string& parameter,
                                      long line) {
    parameters_.try_emplace(parameter_key(owner_kind, scope_ + owner, parameter), line);
}

void SourcePlaces::stated(const std::string& action, Node* statement, long line) {
    if (action.empty()) {
        // Repeats are appended too; line_of searches from the front, so the first line still wins.
        problem_statements_.emplace_back(statement, line);
    } else {
        // The action is part of the key because two actions with an identical expression share one
        // node.
        statements_.try_emplace(StatementKey{scope_ + action, statement}, line);
    }
}

void SourcePlaces::metric_stated(Node* expression, long line) { metrics_.try_emplace(expression, line); }

void SourcePlaces::written_as(const std::string& model, const std::string& written) {
    // Equal names need no entry, since a lookup that finds nothing returns the model name itself.
    if (model != written) written_.emplace(model, written);
}

void SourcePlaces::action_written_as(const std::string& model, const std::string& written) {
    actions_.emplace(model, written);
}

void SourcePlaces::variable_written_as(const std::string& action, const std::string& printed,
                                       const std::string& written) {
    // The key takes the action's name as written; written_text translates its action before it
    // looks here.
    if (printed != written) variables_.emplace(action + "\n" + printed, written);
}

const std::string& SourcePlaces::action_name(const std::string& model) const {
    auto it = actions_.find(model);
    return it == actions_.end() ? model : it->second;
}

std::string SourcePlaces::written_text(const std::string& text, const std::string& action) const {
    static const std::string unresolved = "unresolved<";
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, unresolved.size(), unresolved) == 0) {
            // The wrapper goes; the name inside is read as any other.
            const std::size_t close = text.find('>', i);
            // Without a closing ">" the wrapper is not removed, and its text is read on like the
            // rest of the message.
            if (close != std::string::npos) {
                result += written_text(text.substr(i + unresolved.size(), close - i - unresolved.size()), action);
                i = close + 1;
                continue;
            }
        }
        // A character that cannot begin a name, or that continues a run already begun, is copied
        // alone: in "3x" the x follows a digit, so it is not looked up as a name.
        if (!starts_printed_name(text[i]) || (i > 0 && in_printed_name(text[i - 1]))) {
            result += text[i++];
            continue;
        }
        // "?" counts as a name character but may only come first, so the run stops before it:
        // "a?b" looks up "a" and copies "?b" unchanged.
        std::size_t end = i + 1;
        while (end < text.size() && in_printed_name(text[end]) && text[end] != '?') ++end;
        const std::string name = text.substr(i, end - i);
        i = end;
        if (name[0] == '?') {
            auto v = variables_.find(action_name(action) + "\n" + name);
            result += v == variables_.end() ? name : v->second;
            continue;
        }
        auto w = written_.find(name);
        result += w == written_.end() ? name : w->second;
    }
    return result;
}

long SourcePlaces::line_of(const Subject& subject) const {
    if (subject.line > 0) return subject.line;
    switch (subject.of) {
        case Subject::Of::Declaration: {
            auto it = declarations_.find(
                Key(int(subject.kind), scoped(subject.path, written_name(subject.kind, subject.name))));
            return it == declarations_.end() ? 0 : it->second.line;
        }
        case Subject::Of::Parameter: {
            const std::string owner = scoped(subject.path, written_name(subject.owner_kind, subject.owner));
            auto it = parameters_.find(parameter_key(subject.owner_kind, owner, subject.name));
            // A parameter with no line of its own falls back to the line of its owner's
            // declaration.
            if (it != parameters_.end()) return it->second;
            auto declaration = declarations_.find(Key(int(subject.owner_kind), owner));
            return declaration == declarations_.end() ? 0 : declaration->second.line;
        }
        case Subject::Of::Statement: {
            if (subject.owner.empty()) {
                auto it = std::find_if(problem_statements_.begin(), problem_statements_.end(),
                                       [&](const auto& stated) { return stated.first == subject.statement; });
                return it == problem_statements_.end() ? 0 : it->second;
            }
            auto it = statements_.find(
                StatementKey{scoped(subject.path, action_name(subject.owner)), subject.statement});
            return it == statements_.end() ? 0 : it->second;
        }
        case Subject::Of::Metric: {
            auto it = metrics_.find(subject.statement);
            return it == metrics_.end() ? 0 : it->second;
        }
        case Subject::Of::Text: return 0;
    }
    // 0 stands for an unknown line, and rethrow_about then adds no place.
    return 0;
}

std::string SourcePlaces::described(const Subject& subject) const {
    // "the fluent f", "the predicate at-robby", "the action go of type A".
    auto named = [&](Kind kind, const std::string& name) {
        const std::string& written = written_name(kind, name);
        const char* word = kind_word(kind, instance_word_);
        auto it = declarations_.find(Key(int(kind), scoped(subject.path, written)));
        // The word recorded with the declaration, such as "predicate", replaces the general word
        // for its kind.
        if (it != declarations_.end() && it->second.word != nullptr) word = it->second.word;
        std::string text = std::string("the ") + word + " " + written;
        // Only the innermost type is named: the path {A, B} ends in "of type B".
        if (!subject.path.empty()) text += " of type " + subject.path.back();
        return text;
    };
    switch (subject.of) {
        case Subject::Of::Declaration: return ", for " + named(subject.kind, subject.name);
        case Subject::Of::Parameter:
            // The owner is passed on only when it is an action, because the variable table is
            // keyed by action.
            return ", for the parameter " +
                   written_text(user_parameter_name(subject.name),
                                subject.owner_kind == Kind::Action ? subject.owner : std::string()) +
                   " of " + named(subject.owner_kind, subject.owner);
        case Subject::Of::Statement:
            return subject.owner.empty() ? std::string() : " of " + named(Kind::Action, subject.owner);
        case Subject::Of::Metric: return ", for the metric";
        case Subject::Of::Text: return ", for " + subject.name;
    }
    return {};
}

void SourcePlaces::rethrow_about(const Subject& subject) const {
    try {
        // Throwing again lets the handlers below sort the current exception by type; with none
        // being handled, this would end the process. A type that no handler names passes through
        // unchanged.
        throw;
    } catch (const CallInterrupted&) {
        // This handler has to stand before the one for RuvelError, which would otherwise reword
        // the interruption as well.
        throw;
    } catch (const RuvelError& e) {
        // Variables are translated only for a statement, the one subject whose message is read
        // with its action's names.
        const std::string action = subject.of == Subject::Of::Statement ? subject.owner : std::string();
        // The message as it was first, then what and where it is about.
        std::string detail = written_text(e.detail(), action) + described(subject);
        const long line = line_of(subject);
        if (line > 0) {
            // The tables hold lines of the whole text read; place_ turns one into a file and the
            // line within it.
            const InputPlace place = place_(line);
            if (!place.file.empty()) detail += ", in " + place.file;
            detail += " at line " + std::to_string(place.line);
        }
        throw_like(e, detail);
    }
}

}  // namespace ruvel
