// The typed option store of an environment. Options are declared once with a
// name, help text, group, optional one-letter alias and default, and read or
// written by name. Under the stores lies a command-line application object
// (kept out of this header) so that a front end can fill them from argv.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CLI { class App; }

namespace ruvel {

class Configuration {
public:
    Configuration();
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    void add_boolean_option(const std::string& name, const std::string& help,
                            const std::string& group, char alias);
    void add_integer_option(const std::string& name, const std::string& help,
                            const std::string& group, long def, char alias);
    void add_float_option(const std::string& name, const std::string& help,
                          const std::string& group, double def, char alias);
    void add_string_option(const std::string& name, const std::string& help,
                           const std::string& group, const std::string& def,
                           const std::unordered_set<std::string>& allowed, char alias);
    void add_vector_string_option(const std::string& name, const std::string& help,
                                  const std::string& group, const std::vector<std::string>& def,
                                  const std::unordered_set<std::string>& allowed, char alias);

    bool get_boolean_value(const std::string& name) const;
    long get_integer_value(const std::string& name) const;
    double get_float_value(const std::string& name) const;
    const std::string& get_string_value(const std::string& name) const;
    const std::vector<std::string>& get_vector_string_value(const std::string& name) const;

    void set_value(const std::string& name, bool value);
    void set_value(const std::string& name, long value);
    void set_value(const std::string& name, double value);
    void set_value(const std::string& name, const std::string& value);
    void set_value(const std::string& name, const std::vector<std::string>& value);
    // Without these a literal such as "x" or 3 would pick the bool overload.
    void set_value(const std::string& name, const char* value) { set_value(name, std::string(value)); }
    void set_value(const std::string& name, int value) { set_value(name, static_cast<long>(value)); }

    // Result of parse_from_command_line when the configuration was parsed before.
    static constexpr int already_parsed = 2;

    // Fills the stores from a command line: argv[0] names the program, the first
    // positional argument is stored under "function" and the others are appended
    // to input_files. Returns 0 when the arguments were accepted, 1 after
    // printing the help text to standard output, otherwise the argument
    // library's exit code for the failure (its message goes to standard error).
    // A configuration takes one command line only: a second call writes an
    // error line to standard error and returns already_parsed.
    int parse_from_command_line(int argc, char** argv, std::vector<std::string>& input_files);

    // The help text of the command line (options, groups and positionals),
    // ended by the footer a front end sets.
    std::string help_text() const;
    void set_help_footer(const std::string& text);
    // The description the help text shows for the declared option, for a
    // front end that words it its own way; nothing else of the option
    // changes.
    void set_help_description(const std::string& name, const std::string& text);
    // The texts the parsed command line gave for the option, as written, in
    // their order; empty when it gave none. A message about a value can so
    // show what the user wrote rather than the number it became.
    std::vector<std::string> command_line_texts(const std::string& name) const;

private:
    std::unique_ptr<CLI::App> app;
    std::unordered_map<std::string, bool> boolean_values;
    std::unordered_map<std::string, long> integer_values;
    std::unordered_map<std::string, double> float_values;
    std::unordered_map<std::string, std::string> string_values;
    std::unordered_map<std::string, std::vector<std::string>> vector_string_values;
    bool parsed_ = false;
};

}  // namespace ruvel
