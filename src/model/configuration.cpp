/*
 * Keeps one map per option type and binds each map entry to an option of a CLI11 application, so
 * that parsing writes straight into the maps the getters read. Declaring an option creates its
 * entry with the default, and getters and setters then reach it by name alone. An option is
 * declared before anything reads, sets or parses it. Parsing happens at most once per object;
 * afterwards the setters can still overwrite what the command line gave.
 */
#include "model/configuration.h"

#include <iostream>

#include <CLI/CLI.hpp>

#include "core/errors.h"

namespace ruvel {

namespace {

// The command-line form of an option: "-a,--name" with an alias, "--name" without.
std::string option_form(const std::string& name, char alias) {
    std::string form;
    // A zero alias means no short form. Alias 'v' with the name "version" gives "-v,--version",
    // the comma-separated list of names CLI11 splits.
    if (alias != 0) {
        form += '-';
        form += alias;
        form += ',';
    }
    return form + "--" + name;
}

// Options of the group "generic" stay in the application's default group.
void place_in_group(CLI::Option* option, const std::string& group) {
    // A group named "search" is shown under the heading "search options" in the help text.
    if (group != "generic") {
        option->group(group + " options");
    }
}

// Map is deduced as const in the getters and as non-const in the setters, so this one body hands
// out a read-only or a writable reference. It uses find and not operator[], so that an unknown
// name throws instead of quietly adding an entry.
template <typename Map>
auto& find_value(Map& store, const std::string& name) {
    auto it = store.find(name);
    if (it == store.end()) {
        throw InvalidParameterError("Undefined option ") << name;
    }
    return it->second;
}

}  // namespace

// Two entries exist in every configuration: the flag "version" and the positional "function". The
// application can be created and destroyed here because the CLI11 header makes its type complete;
// the class header only declares it.
Configuration::Configuration() : app(std::make_unique<CLI::App>("", "")) {
    boolean_values["version"] = false;
    app->add_flag("-v,--version", boolean_values["version"], "Print version");

    // Without leading dashes the name declares a positional. It is declared before "input-files",
    // which parsing adds, so the first free argument lands here. The list of allowed words is
    // checked only against a given argument, so the empty default passes and stands for no action.
    string_values["function"] = "";
    app->add_option("function", string_values["function"], "Indicates the action to perform.")
        ->check(CLI::IsMember(std::vector<std::string>{"code-generate", "convert-to", "solve",
                                                       "transform", "validate", "trace-to-plan",
                                                       "repl"}),
                "");
}

// The stores go first (string lists first, booleans last), then the application.
Configuration::~Configuration() = default;

void Configuration::add_boolean_option(const std::string& name, const std::string& help,
                                       const std::string& group, char alias) {
    // CLI11 keeps a reference to this entry until it parses. Elements of an unordered_map stay
    // where they are when the map grows, so later declarations don't break the binding; erasing an
    // entry would.
    bool& value = boolean_values[name];
    value = false;
    place_in_group(app->add_flag(option_form(name, alias), value, help), group);
}

void Configuration::add_integer_option(const std::string& name, const std::string& help,
                                       const std::string& group, long def, char alias) {
    long& value = integer_values[name];
    // The default is simply the entry's value before parsing: CLI11 writes the variable only when
    // the option occurs on the command line.
    value = def;
    place_in_group(app->add_option(option_form(name, alias), value, help), group);
}

void Configuration::add_float_option(const std::string& name, const std::string& help,
                                     const std::string& group, double def, char alias) {
    double& value = float_values[name];
    value = def;
    place_in_group(app->add_option(option_form(name, alias), value, help), group);
}

void Configuration::add_string_option(const std::string& name, const std::string& help,
                                      const std::string& group, const std::string& def,
                                      const std::unordered_set<std::string>& allowed, char alias) {
    std::string& value = string_values[name];
    value = def;
    CLI::Option* option = app->add_option(option_form(name, alias), value, help);
    place_in_group(option, group);
    // An empty set means that any text is accepted, not that none is.
    if (!allowed.empty()) {
        option->check(CLI::IsMember(allowed), "");
    }
}

void Configuration::add_vector_string_option(const std::string& name, const std::string& help,
                                             const std::string& group,
                                             const std::vector<std::string>& def,
                                             const std::unordered_set<std::string>& allowed,
                                             char alias) {
    std::vector<std::string>& value = vector_string_values[name];
    value = def;
    CLI::Option* option = app->add_option(option_form(name, alias), value, help);
    // One value per occurrence ("-t a -t b FILE"): otherwise the list would
    // swallow the positional action and input files that follow it.
    option->allow_extra_args(false);
    place_in_group(option, group);
    if (!allowed.empty()) {
        option->check(CLI::IsMember(allowed), "");
    }
}

bool Configuration::get_boolean_value(const std::string& name) const {
    return find_value(boolean_values, name);
}

// Each getter searches the map of its own type only: asking for "version" here throws, since that
// name is stored among the booleans.
long Configuration::get_integer_value(const std::string& name) const {
    return find_value(integer_values, name);
}

double Configuration::get_float_value(const std::string& name) const {
    return find_value(float_values, name);
}

const std::string& Configuration::get_string_value(const std::string& name) const {
    return find_value(string_values, name);
}

const std::vector<std::string>& Configuration::get_vector_string_value(
    const std::string& name) const {
    return find_value(vector_string_values, name);
}

void Configuration::set_value(const std::string& name, bool value) {
    find_value(boolean_values, name) = value;
}

void Configuration::set_value(const std::string& name, long value) {
    find_value(integer_values, name) = value;
}

void Configuration::set_value(const std::string& name, double value) {
    find_value(float_values, name) = value;
}

// The value is stored as given. The allowed set belongs to the parser's check and isn't consulted
// here, so a caller must pass a word the option's readers understand.
void Configuration::set_value(const std::string& name, const std::string& value) {
    find_value(string_values, name) = value;
}

void Configuration::set_value(const std::string& name, const std::vector<std::string>& value) {
    find_value(vector_string_values, name) = value;
}

std::string Configuration::help_text() const { return app->help("", CLI::AppFormatMode::Normal); }

void Configuration::set_help_footer(const std::string& text) { app->footer(text); }

void Configuration::set_help_description(const std::string& name, const std::string& text) {
    // The "--" prefix finds options by long name, so the positional "function" is not found and
    // counts as undefined.
    CLI::Option* option = app->get_option_no_throw("--" + name);
    if (option == nullptr) throw InvalidParameterError("Undefined option ") << name;
    option->description(text);
}

std::vector<std::string> Configuration::command_line_texts(const std::string& name) const {
    const CLI::Option* option = app->get_option_no_throw("--" + name);
    // An undeclared name gives an empty list, the same answer as an option the user left out,
    // whereas set_help_description throws for it.
    if (option == nullptr) return {};
    return option->results();
}

int Configuration::parse_from_command_line(int argc, char** argv,
                                           std::vector<std::string>& input_files) {
    // The positional "input-files" is bound to the caller's list on each call,
    // and the application cannot take it twice; a second parse is refused.
    if (parsed_) {
        std::cerr << "The command line of this configuration was already parsed" << std::endl;
        return already_parsed;
    }
    // Set before parsing starts, so a command line that fails, or only asks for help, uses up the
    // configuration as well.
    parsed_ = true;
    app->add_option("input-files", input_files, "The list of input files.");
    try {
        if (argc > 0 && argv != nullptr) {
            app->parse(argc, argv);
        } else {
            // Without even a program name there is nothing to read.
            std::vector<std::string> no_arguments;
            // Parsing an empty list still runs the application's own processing and leaves the
            // declared defaults in the stores.
            app->parse(no_arguments);
        }
    } catch (const CLI::ParseError& e) {
        // Help arrives as an exception. It is handled apart from the other errors because the
        // library's exit code for it is 0, which callers of this method take as accepted
        // arguments.
        if (e.get_name() == "CallForHelp") {
            std::cout << app->help("", CLI::AppFormatMode::Normal);
            return 1;
        }
        return app->exit(e);
    }
    return 0;
}

}  // namespace ruvel
