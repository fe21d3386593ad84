#include "parsers/ttp_parser.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/time_triggered_plan.h"
#include "model/step_fit.h"
#include "model/step_names.h"
#include "model/user_type.h"
#include "parsers/decimal_number.h"
#include "parsers/plan_numbers.h"

namespace ruvel {

namespace {

// Lines are matched by hand, in one pass without backtracking (a regular
// expression engine recurses per character and overflows the call stack on
// long lines). The accepted forms:
//   blank or comment: white space, then nothing or ";" and any text without a
//                     carriage return;
//   step: S ":" [O "."] A "(" [ARG ("," ARG)*] ")" "[" D "]", white space
//         allowed around every piece except inside the parentheses, where it
//         may only follow a comma. S and D are plan numbers (digits,
//         optionally "." or "/" and digits: plan_numbers.h), O and A words
//         (letters, digits, "_"), and each ARG a non-empty run of word
//         characters, "-", "/" and ".".
// White space is the blank, tab, line feed, vertical tab, form feed and
// carriage return.

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_word(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_argument_char(char c) { return is_word(c) || c == '-' || c == '/' || c == '.'; }

// A position in one line.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    std::size_t position() const { return pos_; }
    std::string_view from(std::size_t start) const { return text_.substr(start, pos_ - start); }
    std::string_view rest() const { return text_.substr(pos_); }

    bool take(char c) {
        if (pos_ == text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    // The longest run of characters that `accept` takes; may be empty.
    template <typename Accept>
    std::string_view run(Accept accept) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && accept(text_[pos_])) ++pos_;
        return from(start);
    }
    void skip_spaces() { run(is_space); }
    void move_to(std::size_t position) { pos_ = position; }

    // The plan number that stands here; empty when none does. `fraction`
    // tells whether it has a "." or "/" part.
    std::string_view number(bool* fraction = nullptr) {
        const std::size_t start = pos_;
        pos_ += plan_number_length(rest(), fraction);
        return from(start);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The argument of the list ",ARG, ARG..." that holds the place `at`, without
// the white space around it; at a comma, the argument after it.
std::string_view argument_around(std::string_view list, std::size_t at) {
    const std::size_t begin = list[at] == ',' ? at + 1 : list.rfind(',', at) + 1;
    std::size_t end = std::min(list.find(',', begin), list.size());
    Cursor text(list.substr(begin, end - begin));
    text.skip_spaces();
    const std::size_t first = text.position();
    while (end > begin + first && is_space(list[end - 1])) --end;
    return list.substr(begin + first, end - begin - first);
}

bool blank_or_comment(std::string_view line) {
    Cursor at(line);
    at.skip_spaces();
    if (at.at_end()) return true;
    return at.take(';') && at.rest().find('\r') == std::string_view::npos;
}

// The pieces of a step line; `object` and `arguments` are empty when absent.
struct StepLine {
    std::string_view start, object, action, arguments, duration;
};

// The text for a message: quoted, and cut after `longest` characters.
std::string quoted(std::string_view text, std::size_t longest = 24) {
    // Appended piece by piece: GCC 12 takes a literal + string for an
    // insertion of any size and warns (-Wstringop-overflow).
    std::string result(1, '\'');
    if (text.size() > longest) return result.append(text.substr(0, longest)).append("...'");
    return result.append(text).append(1, '\'');
}

// What stands at the cursor, for a message: the text up to white space, or
// the end of the line.
std::string found(const Cursor& at) {
    const std::string_view rest = at.rest();
    std::size_t length = 0;
    while (length < rest.size() && !is_space(rest[length])) ++length;
    if (rest.empty()) return "the end of the line";
    return length == 0 ? "white space" : quoted(rest.substr(0, length));
}

// The text up to white space or the character `end`: a number as written.
std::string_view number_text(Cursor& at, char end) {
    return at.run([end](char c) { return c != end && !is_space(c); });
}

// Why the text of a time, duration or argument is no plan number; empty when
// it is one.
std::string number_fault(std::string_view text) {
    if (plan_number_length(text) != text.size() || text.empty())
        return std::string("is not a number of a plan: ") + kPlanNumberForm;
    if (!plan_number(text)) return "is not a number of a plan: its denominator is 0";
    return {};
}

// A step written as PDDL plans write it, "(go a b)": the step this reader
// reads, with the name the problem gives the action (a PDDL action go is
// action_go).
std::string pddl_step_refusal(Cursor& at, const model::StepNames& names) {
    const std::size_t opening = at.position() - 1;
    const std::string_view inside = at.run([](char c) { return c != ')'; });
    at.take(')');
    std::vector<std::string_view> words;
    for (Cursor word(inside); !word.at_end();) {
        word.skip_spaces();
        const std::string_view text = word.run([](char c) { return !is_space(c); });
        if (!text.empty()) words.push_back(text);
    }
    auto underscored = [](std::string_view word) {
        std::string text(word);
        std::replace(text.begin(), text.end(), '-', '_');
        return text;
    };
    std::string written = words.empty() ? std::string() : std::string(words.front());
    if (!written.empty()) {
        if (auto action = names.action(underscored(written), nullptr)) {
            written = action->name();
        } else if (auto pddl_action = names.action("action_" + underscored(written), nullptr)) {
            written = pddl_action->name();
        }
    }
    written += '(';
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (i > 1) written += ", ";
        auto object = names.instance(underscored(words[i]));
        written += object ? object->name() : std::string(words[i]);
    }
    written += ')';
    return "The step is written as a PDDL plan writes it, " + quoted(at.from(opening), 60) +
           "; this reader reads " + quoted(written, 60);
}

// The pieces of a step line; none, with what is wrong in `fault`, when the
// line is no step.
std::optional<StepLine> step_line(std::string_view line, const model::StepNames& names, std::string& fault) {
    Cursor at(line);
    StepLine step;
    auto refuse = [&fault](std::string text) -> std::optional<StepLine> {
        fault = std::move(text);
        return std::nullopt;
    };
    if (line.starts_with("\xEF\xBB\xBF"))
        return refuse("The line begins with a byte-order mark (the bytes EF BB BF): a plan is plain text without one");
    at.skip_spaces();
    if (at.rest().starts_with(';')) return refuse("The comment holds a carriage return inside its line");
    if (at.rest().starts_with('#') || at.rest().starts_with("//"))
        return refuse("A comment line begins with ';', not " + quoted(at.rest().substr(0, at.rest()[0] == '#' ? 1 : 2)));
    step.start = number_text(at, ':');
    if (step.start.empty() && at.rest().starts_with(':')) return refuse("The step has no start time before ':'");
    if (!step.start.empty() && (is_word(step.start.front()) || step.start.front() == '(') &&
        !is_ascii_digit(step.start.front()))
        return refuse("A step begins with its start time ('0: a() [1]'), not " + quoted(step.start));
    if (std::string why = number_fault(step.start); !why.empty())
        return refuse("The start time " + quoted(step.start) + " " + why);
    at.skip_spaces();
    if (!at.take(':')) return refuse("':' expected after the start time " + quoted(step.start) + ", found " + found(at));
    at.skip_spaces();
    if (at.take('(')) return refuse(pddl_step_refusal(at, names));
    const std::size_t name_start = at.position();
    step.action = at.run(is_word);
    if (step.action.empty()) return refuse("The step has no action name after ':', found " + found(at));
    if (at.take('.')) {
        step.object = step.action;
        step.action = at.run(is_word);
        if (step.action.empty())
            return refuse("The step has no action name after " + quoted(at.from(name_start)) + ", found " + found(at));
    }
    const std::string action = quoted(step.action);
    at.skip_spaces();
    if (!at.take('(')) return refuse("'(' expected after the action name " + action + ", found " + found(at));
    const std::size_t arguments = at.position();
    // Why the argument list stops where it does.
    auto argument_fault = [&]() -> std::optional<StepLine> {
        const std::string unclosed = "The arguments of " + action + " are not closed by ')'";
        if (at.at_end()) return refuse(unclosed);
        const char next = at.rest().front();
        if (is_space(next)) {
            // White space before what is no part of the list: the list ends
            // there without its ")".
            Cursor after(at.rest());
            after.skip_spaces();
            const char beyond = after.at_end() ? '\0' : after.rest().front();
            if (!is_argument_char(beyond) && beyond != ',' && beyond != ')') return refuse(unclosed);
            return refuse("White space inside the parentheses of " + action + " may only follow a comma");
        }
        if (next == ',' || next == ')') return refuse("An argument of " + action + " is missing before " + quoted({&next, 1}));
        return refuse("The arguments of " + action + " hold " + quoted({&next, 1}) +
                      ", which no argument holds (numbers, true, false and names)");
    };
    if (!at.take(')')) {
        if (at.run(is_argument_char).empty()) return argument_fault();
        while (at.take(',')) {
            at.skip_spaces();
            if (at.run(is_argument_char).empty()) return argument_fault();
        }
        step.arguments = at.from(arguments);
        if (!at.take(')')) return argument_fault();
    }
    const std::string written = quoted(at.from(name_start), 60);
    at.skip_spaces();
    if (!at.take('[')) {
        return refuse("The step has no duration: '[d]' expected after " + written +
                      (at.at_end() ? std::string() : ", found " + found(at)));
    }
    at.skip_spaces();
    step.duration = number_text(at, ']');
    if (step.duration.empty()) return refuse("The step has no duration inside '[' and ']' after " + written);
    if (std::string why = number_fault(step.duration); !why.empty())
        return refuse("The duration " + quoted(step.duration) + " " + why);
    at.skip_spaces();
    if (!at.take(']')) return refuse("']' expected after the duration " + quoted(step.duration) + ", found " + found(at));
    at.skip_spaces();
    if (!at.at_end()) return refuse("Text follows the step's duration: " + found(at));
    return step;
}

// One argument of a step: a number (with a fraction part or not, after an
// optional minus sign, as the plan printer writes negative numbers), the word
// true or false, or a name. A word is the whole argument: "true_north",
// "falsework" and "true1" are names, as the readers of problems read them.
struct Argument {
    enum Kind { Integer, Rational, True, False, Name } kind;
    std::string_view text;
    bool negative = false;
};

bool is_name_char(char c) { return is_word(c) || c == '-'; }

// Takes `word` where it stands as a whole word, not as the start of a name.
bool take_word(Cursor& at, std::string_view word) {
    const std::string_view rest = at.rest();
    if (!rest.starts_with(word) || (rest.size() > word.size() && is_name_char(rest[word.size()]))) return false;
    return at.take(word);
}

// Takes ", ARG" with white space around its pieces; nothing, leaving the
// text where it was, when the text here does not start that way.
std::optional<Argument> next_argument(Cursor& at) {
    const std::size_t start = at.position();
    auto none = [&] {
        at.move_to(start);
        return std::nullopt;
    };
    at.skip_spaces();
    if (!at.take(',')) return none();
    at.skip_spaces();
    Argument argument{Argument::Name, {}};
    bool fraction = false;
    const bool negative = at.take('-');
    if (std::string_view digits = at.number(&fraction); !digits.empty()) {
        argument = {fraction ? Argument::Rational : Argument::Integer, digits, negative};
    } else if (negative) {
        return none();
    } else if (take_word(at, "true")) {
        argument.kind = Argument::True;
    } else if (take_word(at, "false")) {
        argument.kind = Argument::False;
    } else {
        argument.text = at.run(is_word);
        if (argument.text.empty()) return none();
    }
    at.skip_spaces();
    return argument;
}

// A time, duration or rational argument; a zero denominator makes the line
// no step.
rational number(std::string_view text, const char* what, long line) {
    std::optional<rational> value = plan_number(text);
    if (!value) throw ParserError(what) << " " << quoted(text) << " " << number_fault(text) << " at line " << line;
    return *std::move(value);
}

// The node of a number argument, of any size: the parameter's type bounds it.
Node* number_argument(Environment& env, const Argument& argument, long line) {
    auto& ef = env.expression_factory;
    if (argument.kind == Argument::Integer) {
        const integer value = decimal_integer(std::string(argument.text));
        return ef.make_integer_constant(argument.negative ? -value : value);
    }
    const rational value = number(argument.text, "The argument", line);
    return ef.make_rational_constant(argument.negative ? -value : value);
}

// The word true or false: the Boolean constant, unless the parameter it is
// given for is not Boolean and an instance has that name (a PDDL object, or
// one made through the C interface, may be called so).
Node* word_argument(Environment& env, const model::StepNames& names, const model::ActionImpl& action,
                    std::size_t index, bool value) {
    auto& ef = env.expression_factory;
    const auto& parameters = action.parameters();
    if (index < parameters.size() && !parameters[index]->type()->is_boolean()) {
        if (auto instance = names.instance(value ? "true" : "false")) return ef.make_instance_reference(instance);
    }
    return ef.make_boolean_constant(value);
}

// Refuses an argument that names no instance. One that begins with the
// word true or false ("true1") is no argument, as the word with a stray
// text after it.
[[noreturn]] void refuse_name_argument(std::string_view name, long line) {
    if (name.starts_with("true") || name.starts_with("false"))
        throw ParserError("Action parameters not correct: ") << quoted(name) << " is no argument at line " << line;
    throw ParserError("Parameter not correct: ") << name << " at line " << line;
}

// Refuses a name written with a "-" (a PDDL action or object named as its
// domain writes it): plans name them as the PDDL reader does, with "_", and
// the refusal gives that name when the problem has it.
[[noreturn]] void refuse_dashed_name(const model::ProblemInstanceImpl& problem, const model::StepNames& names,
                                     std::string_view written, bool action, long line) {
    std::string underscored(written);
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    std::string known;
    // The PDDL reader tells which name it gave a name written so; otherwise
    // the name is read with "_" for "-".
    if (auto it = problem.dashed_pddl_names.find(model::case_folded(std::string(written)));
        it != problem.dashed_pddl_names.end()) {
        known = it->second;
    } else if (action) {
        if (auto found = names.action(underscored, nullptr)) known = found->name();
    } else if (auto found = names.instance(underscored)) {
        known = found->name();
    }
    const char* what = action ? "action" : "object";
    ParserError error(std::string("The ") + what + " name '");
    error << written << "' has a '-'";
    if (known.empty()) {
        error << ", which no " << what << " name of the problem has";
    } else {
        error << "; the plan names it '" << known << "'";
    }
    throw error << " at line " << line;
}

// Refuses a line that is no step because its action is named with a "-".
void refuse_dashed_action(const model::ProblemInstanceImpl& problem, const model::StepNames& names,
                          std::string_view line, long number) {
    Cursor at(line);
    at.skip_spaces();
    if (at.number().empty()) return;
    at.skip_spaces();
    if (!at.take(':')) return;
    at.skip_spaces();
    std::string_view name = at.run(is_name_char);
    if (at.take('.')) name = at.run(is_name_char);
    if (!name.empty() && is_word(name.front()) && name.find('-') != std::string_view::npos)
        refuse_dashed_name(problem, names, name, true, number);
}

[[noreturn]] void refuse_non_text(const std::string& source, long line, const std::string& reason) {
    ParserError error(source.empty() ? std::string("The plan is not a text: ") : "File '" + source + "' is not a text: ");
    error << "line " << line << reason;
    throw error;
}

// Reads the next line, without its line feed, into `line`; false at the end
// of the input. A NUL character or a line longer than the longest line
// raises, so that the line never grows past that bound.
bool next_line(std::istream& in, std::string& line, long number, const std::string& source) {
    using traits = std::char_traits<char>;
    std::streambuf& buffer = *in.rdbuf();
    line.clear();
    for (;;) {
        const int c = buffer.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) return !line.empty();
        if (c == '\n') return true;
        if (c == '\0') refuse_non_text(source, number, " holds a NUL character");
        if (line.size() == TTPParser::kLongestLine)
            refuse_non_text(source, number, " is longer than " + std::to_string(TTPParser::kLongestLine) + " characters");
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

TTPParser::TTPParser(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem_)
    : EnvObject(env), problem(problem_) {}

TTPParser::~TTPParser() = default;

std::shared_ptr<TimeTriggeredPlan> TTPParser::parse(std::istream& in, const std::string& source) {
    auto& ef = env_.expression_factory;
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    const model::StepNames names(*problem);
    long line_number = 0;  // wide enough for any file
    std::string line;
    while (next_line(in, line, line_number + 1, source)) {
        ++line_number;
        // Text with carriage-return line ends reads like text with line feeds.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (blank_or_comment(line)) continue;
        std::string fault;
        const std::optional<StepLine> step = step_line(line, names, fault);
        if (!step) {
            refuse_dashed_action(*problem, names, line, line_number);
            throw ParserError(fault) << " at line " << line_number;
        }

        const rational start = number(step->start, "The start time", line_number);

        std::shared_ptr<model::InstanceImpl> object;
        if (!step->object.empty()) {
            object = names.instance(std::string(step->object));
            if (!object) throw ParserError("Object not found: ") << step->object << " at line " << line_number;
        }

        auto action = names.action(std::string(step->action), object);
        if (!action) throw ParserError("Action not found: ") << step->action << " at line " << line_number;

        std::vector<Node*> arguments;
        if (!step->arguments.empty()) {
            // The list as ", " + each argument, taken one at a time.
            std::string list(1, ',');
            list.append(step->arguments.data(), step->arguments.size());
            Cursor at(list);
            while (const std::optional<Argument> argument = next_argument(at)) {
                const std::string text(argument->text);
                switch (argument->kind) {
                    case Argument::Rational:
                    case Argument::Integer: arguments.push_back(number_argument(env_, *argument, line_number)); break;
                    case Argument::True:
                    case Argument::False:
                        arguments.push_back(
                            word_argument(env_, names, *action, arguments.size(), argument->kind == Argument::True));
                        break;
                    case Argument::Name: {
                        // A name that goes on with a "-", where the argument
                        // was cut.
                        if (at.rest().starts_with('-')) {
                            const std::size_t end = at.position();
                            at.run(is_name_char);
                            refuse_dashed_name(*problem, names, text + std::string(at.from(end)), false,
                                               line_number);
                        }
                        auto instance = names.instance(text);
                        if (!instance) refuse_name_argument(text, line_number);
                        arguments.push_back(ef.make_instance_reference(instance));
                        break;
                    }
                }
            }
            if (!at.at_end()) {
                throw ParserError("Action parameters not correct: ")
                    << quoted(argument_around(list, at.position())) << " is no argument at line " << line_number;
            }
        }
        if (arguments.size() != action->parameters().size()) {
            throw ParserError("Wrong number of parameters: ")
                << action->name() << " takes " << action->parameters().size() << ", the step gives " << arguments.size()
                << " at line " << line_number;
        }
        if (std::string misfit = model::step_misfit(ef, *problem, *action, object, arguments); !misfit.empty())
            throw ParserError("The step does not fit the problem: ") << misfit << " at line " << line_number;

        const rational duration = number(step->duration, "The duration", line_number);
        plan->add_step(std::make_shared<TimeTriggeredStep>(start, action, arguments, duration, nullptr, object));
    }
    return plan;
}

}  // namespace ruvel
