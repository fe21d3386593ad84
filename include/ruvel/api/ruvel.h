/*
 * Ruvel C interface.
 *
 * Every object of the library is reached through a handle: a structure with
 * one member, `repr`, passed and returned by value. A handle whose `repr` is
 * NULL is the error handle of its kind.
 *
 * Conventions followed by every function below unless its comment says
 * otherwise:
 * - A failing function stores the text of the failure as the calling
 *   thread's last error (ruvel_get_last_error_message) and returns its error
 *   value: the error handle for handle results, NULL for texts, -1 for int
 *   results. Success never clears the last error.
 * - Passing an error handle raises "InternalError: Error-object passed to
 *   deref function"; a NULL text raises
 *   "basic_string::_M_construct null not valid".
 * - Shared-object handles (types, fluents, constants, function values,
 *   parameters, instances, actions, simulated effects, problems, plans,
 *   steps, simulators, states) each hold their own reference to the object:
 *   the caller destroys every such handle once with its _destroy function.
 *   The object lives while any handle or other object holds it. A plan's
 *   steps hold the instances, constants and fluents their arguments and
 *   post conditions name: a plan prints, and its steps' expressions read,
 *   after the problem it was made for is destroyed.
 * - Iterator handles are owned by the caller and freed with their
 *   _iter_destroy function; an iterator keeps the object that owns its
 *   container alive until it is destroyed, and walks what the container held
 *   when the iterator was made: elements added later (a step added to a
 *   plan) are not seen by it, and never disturb it.
 * - Expression handles belong to their environment and are never destroyed.
 * - Returned `char*` texts are the caller's to free(); returned
 *   `const char*` texts are borrowed from the object that owns them.
 * - Every handle made in an environment is destroyed before the environment.
 *   A handle kept after its environment was destroyed is refused with
 *   "InvalidParameterError: The environment of this handle was destroyed",
 *   whatever the memory the environment freed holds by then: every handle
 *   names its environment by a number that no other environment of the
 *   process gets (an environment handle is that number, an expression
 *   handle that number and its node's), never by an address. That holds
 *   for the environment handle itself (destroying it again does nothing),
 *   expressions, iterators and every shared-object handle (which may still
 *   be destroyed). Built-in types, parameters of built-in types and
 *   function values without entries belong to no environment and serve on.
 *   An environment is not destroyed while a call runs in it (see
 *   ruvel_env_destroy), whatever handles the call takes: a call runs in the
 *   environment of every handle it takes.
 * - Objects of two environments never meet: a function that takes an
 *   environment and handles, or several handles, refuses a handle whose
 *   object (or an expression or object inside it) belongs to another
 *   environment, with "InvalidParameterError: The WHAT belongs to another
 *   environment than the REFERENCE" (REFERENCE: "environment given", or the
 *   handle the others are added to, such as "plan" or "user type").
 * - An index past the end gives the standard range error naming the index
 *   given and the size: "vector::_M_range_check: __n (which is INDEX) >=
 *   this->size() (which is SIZE)".
 * - The views lent to a callback (state, fluent index, expression vectors)
 *   are valid during the callback only; used later they give
 *   "InvalidParameterError: A view lent to a callback was used after the
 *   callback returned".
 *
 * Threads: each thread has its own last error. Separate environments may be
 * used on separate threads at the same time, each environment, with every
 * handle made in it, by one thread at a time (it may pass from one thread to
 * another between calls). Handles of one environment are never used by two
 * threads at once, not even to read. ruvel_set_logging_level changes the
 * logging of the whole process: call it before other threads use the
 * library. Callbacks run on the thread that called the library.
 */
#ifndef RUVEL_API_RUVEL_H
#define RUVEL_API_RUVEL_H

#if defined(_WIN32)
#  define RUVEL_API __declspec(dllexport)
#elif defined(__GNUC__)
#  define RUVEL_API __attribute__((visibility("default")))
#else
#  define RUVEL_API
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Handles                                                                   */
/* ------------------------------------------------------------------------ */

typedef struct ruvel_env { void* repr; } ruvel_env;
typedef struct ruvel_expr { void* repr; } ruvel_expr;
typedef struct ruvel_vector_expr { void* repr; } ruvel_vector_expr;
typedef struct ruvel_action { void* repr; } ruvel_action;
typedef struct ruvel_type { void* repr; } ruvel_type;
typedef struct ruvel_problem { void* repr; } ruvel_problem;
typedef struct ruvel_fluent { void* repr; } ruvel_fluent;
typedef struct ruvel_constant { void* repr; } ruvel_constant;
typedef struct ruvel_function_value { void* repr; } ruvel_function_value;
typedef struct ruvel_param { void* repr; } ruvel_param;
typedef struct ruvel_instance { void* repr; } ruvel_instance;
typedef struct ruvel_simulated_effect { void* repr; } ruvel_simulated_effect;
typedef struct ruvel_interpretation { void* repr; } ruvel_interpretation;
typedef struct ruvel_ttplan { void* repr; } ruvel_ttplan;
typedef struct ruvel_ttplan_step { void* repr; } ruvel_ttplan_step;
typedef struct ruvel_potplan { void* repr; } ruvel_potplan;
typedef struct ruvel_simulator { void* repr; } ruvel_simulator;
typedef struct ruvel_state { void* repr; } ruvel_state;
typedef struct ruvel_classical_state { void* repr; } ruvel_classical_state;
typedef struct ruvel_potplan_step { void* repr; } ruvel_potplan_step;
typedef struct ruvel_action_iter { void* repr; } ruvel_action_iter;
typedef struct ruvel_fluent_iter { void* repr; } ruvel_fluent_iter;
typedef struct ruvel_constant_iter { void* repr; } ruvel_constant_iter;
typedef struct ruvel_param_iter { void* repr; } ruvel_param_iter;
typedef struct ruvel_instance_iter { void* repr; } ruvel_instance_iter;
typedef struct ruvel_expr_iter { void* repr; } ruvel_expr_iter;
typedef struct ruvel_ttplan_step_iter { void* repr; } ruvel_ttplan_step_iter;
typedef struct ruvel_potplan_step_iter { void* repr; } ruvel_potplan_step_iter;

/*
 * Simulated-effect callback: called with the state, the fluent index, the
 * argument expressions (read them with ruvel_vector_get_expr), an empty
 * result vector (append one value per fluent of the effect, in order, with
 * ruvel_vector_add_expr) and the user data given to
 * ruvel_simulated_effect_new. All four handles are lent for the call only.
 */
typedef void (*ruvel_simulated_effect_callback)(ruvel_classical_state state,
                                                ruvel_interpretation fluent_index,
                                                ruvel_vector_expr arguments,
                                                ruvel_vector_expr results,
                                                void* user_data);

/*
 * Heuristic callback: the value of the state being evaluated, read through
 * ruvel_state_get_value with the fluent index; user_data is the pointer given
 * to the planner call, passed on unchanged. Both views are lent for the call
 * only. Every planner reads the value the same way: -1 (or +infinity) marks a
 * dead end, whose state is dropped; a finite value of zero or more is the
 * estimate; any other value (NaN, -infinity, another negative number) makes
 * the planning call fail, with a last error message naming the value.
 */
typedef double (*ruvel_heuristic_callback)(ruvel_classical_state state, ruvel_interpretation fluent_index,
                                           void* user_data);

/*
 * Interruption check: asked by the library, on the thread that set it
 * (ruvel_set_interruption_check), from time to time during a long call; a
 * nonzero answer stops that call. user_data is the pointer given with it.
 */
typedef int (*ruvel_interruption_check)(void* user_data);

/* ------------------------------------------------------------------------ */
/* Last error and version (never fail)                                       */
/* ------------------------------------------------------------------------ */

/* The text of the last failure, or NULL; borrowed until the next failure or reset. */
RUVEL_API const char* ruvel_get_last_error_message(void);
/* Clears the last error. */
RUVEL_API void ruvel_reset_error_message(void);
/* "Ruvel v0.0.1"; static storage, never freed. */
RUVEL_API const char* ruvel_get_version(void);

/* ------------------------------------------------------------------------ */
/* Handle checks (1 for the error handle, else 0; never fail)                */
/* ------------------------------------------------------------------------ */

RUVEL_API int ruvel_env_is_error(ruvel_env env);
RUVEL_API int ruvel_problem_is_error(ruvel_problem problem);
RUVEL_API int ruvel_type_is_error(ruvel_type type);
RUVEL_API int ruvel_fluent_is_error(ruvel_fluent fluent);
RUVEL_API int ruvel_constant_is_error(ruvel_constant constant);
RUVEL_API int ruvel_function_value_is_error(ruvel_function_value fv);
RUVEL_API int ruvel_action_is_error(ruvel_action action);
RUVEL_API int ruvel_simulated_effect_is_error(ruvel_simulated_effect effect);
RUVEL_API int ruvel_instance_is_error(ruvel_instance instance);
RUVEL_API int ruvel_param_is_error(ruvel_param param);
RUVEL_API int ruvel_expr_is_error(ruvel_expr expr);
RUVEL_API int ruvel_ttplan_is_error(ruvel_ttplan plan);
RUVEL_API int ruvel_ttplan_step_is_error(ruvel_ttplan_step step);
RUVEL_API int ruvel_potplan_is_error(ruvel_potplan plan);
RUVEL_API int ruvel_potplan_step_is_error(ruvel_potplan_step step);
/* Also 1 when the handle holds an empty state. */
RUVEL_API int ruvel_state_is_error(ruvel_state state);

RUVEL_API int ruvel_simulator_is_error(ruvel_simulator simulator);
RUVEL_API int ruvel_fluent_iter_is_error(ruvel_fluent_iter it);
RUVEL_API int ruvel_constant_iter_is_error(ruvel_constant_iter it);
RUVEL_API int ruvel_action_iter_is_error(ruvel_action_iter it);
RUVEL_API int ruvel_instance_iter_is_error(ruvel_instance_iter it);
RUVEL_API int ruvel_param_iter_is_error(ruvel_param_iter it);
RUVEL_API int ruvel_expr_iter_is_error(ruvel_expr_iter it);
RUVEL_API int ruvel_ttplan_step_iter_is_error(ruvel_ttplan_step_iter it);
RUVEL_API int ruvel_potplan_step_iter_is_error(ruvel_potplan_step_iter it);

/* ------------------------------------------------------------------------ */
/* Destroyers of shared-object handles: release the handle's own reference  */
/* and free it; an error handle is ignored. Always 0.                        */
/* ------------------------------------------------------------------------ */

RUVEL_API int ruvel_type_destroy(ruvel_type type);
RUVEL_API int ruvel_state_destroy(ruvel_state state);
RUVEL_API int ruvel_action_destroy(ruvel_action action);
RUVEL_API int ruvel_problem_destroy(ruvel_problem problem);
RUVEL_API int ruvel_instance_destroy(ruvel_instance instance);
RUVEL_API int ruvel_ttplan_step_destroy(ruvel_ttplan_step step);
RUVEL_API int ruvel_fluent_destroy(ruvel_fluent fluent);
RUVEL_API int ruvel_constant_destroy(ruvel_constant constant);
RUVEL_API int ruvel_function_value_destroy(ruvel_function_value fv);
RUVEL_API int ruvel_parameter_destroy(ruvel_param param);
RUVEL_API int ruvel_simulated_effect_destroy(ruvel_simulated_effect effect);
RUVEL_API int ruvel_ttplan_destroy(ruvel_ttplan plan);
RUVEL_API int ruvel_potplan_destroy(ruvel_potplan plan);
RUVEL_API int ruvel_simulator_destroy(ruvel_simulator simulator);
RUVEL_API int ruvel_potplan_step_destroy(ruvel_potplan_step step);

/* ------------------------------------------------------------------------ */
/* Environment, logging level and options                                    */
/* ------------------------------------------------------------------------ */

/* A new environment owned by the handle; error handle on failure. A process
   makes at most 4294967295 environments in its life; after those this
   fails with "InternalError: The process made as many environments as it
   can number". */
RUVEL_API ruvel_env ruvel_env_new(void);
/* Deletes the environment (and every expression made in it); an error handle
   is ignored. 0; -1 while a library call runs in the environment (from a
   callback or the interruption check of that call, or on another thread),
   with the last error "InvalidParameterError: An environment cannot be
   destroyed while a library call runs": the environment stays usable. A
   call that another thread starts while the destroy runs, with a handle of
   the environment's objects, fails with "InvalidParameterError: The
   environment of this handle was destroyed", as every later call with the
   environment handle does; destroying it again returns 0 and does
   nothing. */
RUVEL_API int ruvel_env_destroy(ruvel_env env);
/* Logs to standard error from now on, at the level clamped to 0..5
   (0 NONE, 1 ERROR, 2 WARNING, 3 INFO, 4 DEBUG, 5 TRACE). Always 0. */
RUVEL_API int ruvel_set_logging_level(int level);
/* Sets the interruption check of the calling thread; NULL removes it (no
   thread has one at first). The calls made on this thread ask it, on this
   thread: the planners and the simulator's recording run at each state they
   expand, the SMT planner before each horizon and every 50 milliseconds of
   a solver check, the compilers and the planners' set-up every few
   hundred items they handle, the file writers before each megabyte they
   write into a file, and any call after each call of a host callback
   (heuristic or simulated effect). When it answers nonzero the call stops
   and fails with "CallInterrupted: The call was interrupted" as last error;
   what it made is released. The check may call the library (to save a
   checkpoint, say): the calls it makes do not ask it again, and run to
   their end. Always 0. */
RUVEL_API int ruvel_set_interruption_check(ruvel_interruption_check check, void* user_data);
/* Options are named as the long options `ruvel --help` lists, without the
   dashes ("rational-precision" for -R); docs/c-interface.md lists those
   the library reads, with their types. Each setter: 0, or -1
   ("InvalidParameterError: Undefined option NAME" when no option of the
   setter's type has that name). Values are stored as given: neither the
   allowed values nor the ranges that the command line checks are checked
   here. Options are read when a call needs them, so a value set between two
   planner calls holds for the second. */
RUVEL_API int ruvel_env_set_boolean_option(ruvel_env env, const char* name, int value);
RUVEL_API int ruvel_env_set_integer_option(ruvel_env env, const char* name, int value);
RUVEL_API int ruvel_env_set_float_option(ruvel_env env, const char* name, float value);
RUVEL_API int ruvel_env_set_string_option(ruvel_env env, const char* name, const char* value);
/* Replaces the list by the `count` texts of `values` (count <= 0: empty list). */
RUVEL_API int ruvel_env_set_vector_string_option(ruvel_env env, const char* name,
                                                 const char** values, int count);

/* ------------------------------------------------------------------------ */
/* Problems                                                                  */
/* ------------------------------------------------------------------------ */

/* A problem of the given objects (counts <= 0: empty arrays, not read); every
   element of `user_types` must be a user type. Each expression is boolean or
   void; an untimed condition holds at the plan's start and an untimed
   assignment is an initial value; an assignment gives a value to a fluent only
   (a constant takes its values when made); every fluent and constant that the expressions, the
   actions and their simulated effects use is declared among the problem's
   fluents and constants or in its user types. Error handle on failure (for
   instance "RedefinitionError: Name 'x' already defined in this scope"). */
RUVEL_API ruvel_problem ruvel_problem_new(ruvel_env env,
                                          ruvel_action* actions, int actions_count,
                                          ruvel_fluent* fluents, int fluents_count,
                                          ruvel_constant* constants, int constants_count,
                                          ruvel_instance* instances, int instances_count,
                                          ruvel_type* user_types, int user_types_count,
                                          ruvel_expr* expressions, int expressions_count);

/* ------------------------------------------------------------------------ */
/* File reading and writing                                                  */
/* ------------------------------------------------------------------------ */

/* Paths are used as given. An input path that names nothing (a missing file,
   a dangling link) gives the last error "File 'PATH' does not exist!" (no
   class-name prefix) and the error handle; a file that does not open gives
   "InvalidParameterError: File 'PATH' cannot be read: " and the system's
   cause ("Permission denied", "Too many levels of symbolic links"), and one
   that opens but cannot be read (a directory) "InvalidParameterError: File
   'PATH' cannot be read!"; syntax errors give
   "ParserError: ... at line N". The handle is checked before the file is
   opened. A new problem refers to the environment it was read into, which
   must outlive it. It remembers the files it was read from, and so do the
   problems the transformations below make of it: the writers refuse to
   replace them. A UTF-8 byte-order mark at the start of an ANML or PDDL
   file is read past; an ANML file without a statement is an empty problem,
   and the environment warns that it holds none. */
RUVEL_API ruvel_problem ruvel_parse_anml(ruvel_env env, const char* path);
/* The domain file followed by the problem file; a path that names nothing
   gives "InvalidParameterError: Input file 'PATH' does not exist!" and a line
   feed, one that does not open or cannot be read the same as for
   ruvel_parse_anml. Error handle on failure. PDDL names do not depend on case: a name
   written in another case than declared is the declared one, and two
   declarations of one kind that differ only in case give
   "RedefinitionError: ..." (a type declared again names the first). */
RUVEL_API ruvel_problem ruvel_parse_pddl(ruvel_env env, const char* domain_path, const char* problem_path);
/* A time-triggered plan over the actions and instances of the problem, read
   from the text ruvel_ttplan_get_string prints (exactly the same plan only
   when it was printed with "rational-precision" set). For a problem read
   from PDDL, and the problems the transformations below make of one,
   actions and objects are found in any case and the steps name them as
   declared. */
RUVEL_API ruvel_ttplan ruvel_parse_ttplan(ruvel_problem problem, const char* path);
/* Writes the problem's ANML text and a line feed to the file the path names,
   replacing it whole (through symbolic links): 0, or -1. The text goes into
   a hidden file beside the target, ".ruvel-PID-N.part", readable by its
   owner only, which is flushed to the disk, given the target's mode, ACL
   and "user." extended attributes (less permission where the caller may
   not give it the target's owner or group, so that nobody gains access; a
   new file what an ordinary write gives it there: the folder's default
   ACL, else the mode the umask gives) and renamed over the target; another name
   the file had through a hard link keeps the old text. A path naming an
   open standard output or error (/dev/stdout, /dev/fd/2, the file standard
   output is redirected to) is written through that descriptor at its
   position, and a device or a pipe as it is. A file that cannot be written
   (an empty path too, or a descriptor closed or open for reading only)
   gives "Unable to open file 'PATH' for writing!" (no
   class-name prefix), with nothing created, a file (or a new one) in a
   folder that takes no new file "Unable to write to file 'PATH': its folder
   'FOLDER' takes no new file", a mount point "Unable to write to file
   'PATH': it is a mount point and cannot be replaced", and a read-only file
   system "Unable to write to file 'PATH': Read-only file system". A bad handle, a
   failure while printing, a write that fails ("Unable to write to file
   'PATH': No space left on device", the system's cause), an interruption
   (the thread's check) and a signal that ends the process before the rename
   (SIGINT, SIGTERM, SIGHUP, ... left at their default action, whichever
   thread takes it) leave the file as it was and remove the hidden file;
   SIGKILL may leave the hidden file. A name the ANML reader cannot read back (not a
   letter or "_" followed by letters, digits and "_", or a word of the
   language) is refused with InvalidParameterError naming it, and so is a
   path naming a file the problem was read from ("The output file 'PATH'
   would replace the input file 'INPUT'"). */
RUVEL_API int ruvel_dump_anml(ruvel_problem problem, const char* path);

/* ------------------------------------------------------------------------ */
/* Planners                                                                  */
/* ------------------------------------------------------------------------ */

/* Runs the SMT planner on the problem, in the problem's environment, trying
   plans of 2, 3, ... steps while the number of steps is below
   `max_horizon`. The horizon is first stored in the environment's option
   "smt-max-horizon" (and stays there, also after a failure); the option
   "smt-optimal" asks for a plan that is optimal for the problem's metric.
   A new plan handle, or the error handle: with the last error untouched when
   there is no plan within the horizon, with the failure as last error
   otherwise (for instance "InternalError: Processes are not supported!"). */
RUVEL_API ruvel_ttplan ruvel_do_smt_planning(ruvel_problem problem, long max_horizon);

/* ------------------------------------------------------------------------ */
/* Problem texts and transformations                                         */
/* ------------------------------------------------------------------------ */

/* The problem's ANML text, newly allocated: the caller frees it; NULL on
   failure. */
RUVEL_API char* ruvel_problem_get_anml(ruvel_problem problem);
/* A new problem with every action ground over its finite parameter domains;
   fluents and constants too when `fluents` is 1, actions that can never apply
   left out when `pruning` is 1 (any other value means no). The input problem
   is unchanged. Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_ground(ruvel_problem problem, int fluents, int pruning);
/* A new problem whose user types are plain types and whose members of user
   types are top-level fluents, constants and actions taking the object as
   first parameter. The input problem is unchanged. Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_flatten(ruvel_problem problem);
/* A new problem in which every action with an uncertain duration takes its
   longest duration and every fluent it assigns at its end gets a sigma fluent
   (named after the fluent with "_sigma"). Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_temporal_uncertainty_compiler(ruvel_problem problem);
/* A new problem in which every action with effects or conditions strictly
   inside its interval is cut into segments and clips (named after the action
   with "_s", "_c", "_e") tied by chain fluents ("f_s", "f_c", "f_e"); clips
   last three times the option "plan-epsilon". Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_intermediate_effects_compiler(ruvel_problem problem);
/* A new problem in which every fluent whose values are objects of a user type
   is a boolean fluent with one more parameter "ut" of that type, true for the
   fluent's value. Actions must be ground. Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_usertype_fluents_compiler(ruvel_problem problem);
/* A new problem with exactly the instances of `bounding_problem`: those the
   first problem lacks are inactive, each user type T gets the constant
   "_is_active_T", actions require active parameters and fluents over inactive
   instances get fixed initial values. Both problems must belong to the same
   environment. Error handle on failure. */
RUVEL_API ruvel_problem ruvel_problem_bound(ruvel_problem problem, ruvel_problem bounding_problem);

/* ------------------------------------------------------------------------ */
/* PDDL and SMV export                                                       */
/* ------------------------------------------------------------------------ */

/* "Domain:", a line feed, the PDDL 2.1 domain (named "pddldomain"), a line
   feed, "Problem:", a line feed, the PDDL problem (named "pddlproblem") and a
   line feed; newly allocated, the caller frees it. NULL on failure, for
   instance "InternalError: Processes are not supported!", "InternalError:
   The type of a fluent has to be boolean or rational only!" or, for a
   problem every planner refuses, "InvalidParameterError: Found a
   double-initialization of fluent: r(b)". */
RUVEL_API char* ruvel_problem_get_pddl(ruvel_problem problem);
/* The problem as an SMV model whose LTL property says that no plan
   exists (a counter-example is a plan); newly allocated, the caller frees it.
   NULL on failure ("LtlEncoderError: ..." for what SMV cannot carry, and the
   planners' "InvalidParameterError: Found a double-initialization of
   fluent: ..." for a fluent given two different values at the start). */
RUVEL_API char* ruvel_problem_get_ltl(ruvel_problem problem);
/* Writes the PDDL domain and problem of ruvel_problem_get_pddl to two files,
   replacing them whole as ruvel_dump_anml does: 0, or -1. Both texts are
   printed and both paths checked, without creating anything, before either
   file is written; both texts are written beside their files, and the two
   renamed back to back with the fatal signals held off between them. A
   failure, an interruption or a signal that ends the process before the
   renames leaves both files as they were; a signal during them ends it once
   both are new; SIGKILL between them leaves the domain new and the problem
   old. A device, a pipe or an open descriptor (/dev/stdout, say) is written
   first, and what it took cannot be taken back. A file that cannot be
   written (an empty path too, checked first) gives "Unable to open file
   'PATH' for writing!" (no class-name prefix). Two paths naming one file, a path naming a file the
   problem was read from, and a name the PDDL reader cannot read back, are
   refused with InvalidParameterError. */
RUVEL_API int ruvel_dump_pddl(ruvel_problem problem, const char* domain_path, const char* problem_path);

/* ------------------------------------------------------------------------ */
/* Time-triggered plans                                                      */
/* ------------------------------------------------------------------------ */

/* Times and durations are texts. Going in they are read as the plan reader
   reads them: digits, optionally followed by "." or "/" and digits ("2",
   "0.25", "1/3"); anything else (a sign, "0x10", "/2", an empty text, a zero
   denominator) is refused naming the field ("InvalidParameterError: The
   step's start time is empty", "InvalidParameterError: The step's duration
   "1/0" has a zero denominator"). Coming out of the step getters they are
   exact, "n" or "n/d" in lowest terms (newly allocated, the caller frees
   them). */

/* A new empty plan in the environment. */
RUVEL_API ruvel_ttplan ruvel_ttplan_new(ruvel_env env);
/* A new step (not yet in any plan) of `action` with `count` argument
   expressions (count 0: the array is not read; a NULL array with a positive
   count is refused), a duration and a post condition (required). The
   arguments are not checked against the action's parameters. Arguments are
   checked in the order parameters, post condition, duration, action, start;
   then the arguments, the post condition and the object must belong to the
   action's environment. */
RUVEL_API ruvel_ttplan_step ruvel_ttplan_step_new(const char* start, ruvel_action action, ruvel_expr* parameters,
                                                  unsigned int count, const char* duration,
                                                  ruvel_expr post_condition);
/* The same for an action of the object `object` (checked after the
   parameters). */
RUVEL_API ruvel_ttplan_step ruvel_ttplan_step_new_object_action(const char* start, ruvel_action action,
                                                                ruvel_expr* parameters, unsigned int count,
                                                                const char* duration, ruvel_expr post_condition,
                                                                ruvel_instance object);
/* Files the step (shared, not copied) under its start time, after the steps
   already there: 0, or -1. A step added twice counts twice. */
RUVEL_API int ruvel_ttplan_add_step(ruvel_ttplan plan, ruvel_ttplan_step step);
/* The number of steps; -1 on failure. */
RUVEL_API int ruvel_ttplan_get_size(ruvel_ttplan plan);
/* The plan text that ruvel_parse_ttplan reads: one line "start:
   action(arguments) [duration]" per step, in start-time order; newly
   allocated, the caller frees it. Times and durations follow the boolean
   option "rational-precision" of the plan's environment: set, they are exact
   ("1/300") and the text reads back as the same plan; unset (the default),
   they are rounded to two decimals ("1/3" prints "0.33", "1/300" prints
   "0"), and the text may read back as another plan, one that is not valid. */
RUVEL_API char* ruvel_ttplan_get_string(ruvel_ttplan plan);
/* A new iterator over the steps by start time, steps of one time in the order
   they were added. */
RUVEL_API ruvel_ttplan_step_iter ruvel_ttplan_get_steps(ruvel_ttplan plan);
/* The step's start time. */
RUVEL_API char* ruvel_ttplan_step_get_start_time(ruvel_ttplan_step step);
/* "0" for a step without a duration. */
RUVEL_API char* ruvel_ttplan_step_get_duration(ruvel_ttplan_step step);
/* New handle on the step's action. */
RUVEL_API ruvel_action ruvel_ttplan_step_get_action(ruvel_ttplan_step step);
/* The number of arguments; -1 on failure. */
RUVEL_API int ruvel_ttplan_step_get_num_parameters(ruvel_ttplan_step step);
/* The argument at `index`; past the last one the error handle with the
   standard range error ("vector::_M_range_check: ..."). */
RUVEL_API ruvel_expr ruvel_ttplan_step_get_parameter(ruvel_ttplan_step step, unsigned int index);
/* New handle on the step's object; for a step without one the handle is not
   an error handle but holds no instance (using it gives the deref error). */
RUVEL_API ruvel_instance ruvel_ttplan_step_get_instance(ruvel_ttplan_step step);
/* The post condition; the error handle, last error untouched, for a step
   made by a planner (which has none). */
RUVEL_API ruvel_expr ruvel_ttplan_step_get_post_condition(ruvel_ttplan_step step);

/* ------------------------------------------------------------------------ */
/* Partial-order plans, conversions and validation                           */
/* ------------------------------------------------------------------------ */

/* A new empty plan in the environment. */
RUVEL_API ruvel_potplan ruvel_potplan_new(ruvel_env env);
/* Adds a step with the id size + 1 and no predecessors and returns a new
   handle on it; arguments as for ruvel_ttplan_step_new, the plan checked
   after the parameters. */
RUVEL_API ruvel_potplan_step ruvel_potplan_add_step(ruvel_potplan plan, const char* delay, ruvel_action action,
                                                    ruvel_expr* parameters, unsigned int count,
                                                    const char* duration, ruvel_expr post_condition);
/* The same for an action of the object `object`. */
RUVEL_API ruvel_potplan_step ruvel_potplan_add_step_object_action(ruvel_potplan plan, const char* delay,
                                                                  ruvel_action action, ruvel_expr* parameters,
                                                                  unsigned int count, const char* duration,
                                                                  ruvel_expr post_condition,
                                                                  ruvel_instance object);
/* The number of steps; -1 on failure. */
RUVEL_API int ruvel_potplan_get_size(ruvel_potplan plan);
/* "Steps to execute:", one line per step with its id, action, arguments,
   delay (when not 0) and duration, all exact, then "Subject to:" and the
   precedences; newly allocated, the caller frees it. No reader reads this
   text: for a plan text, schedule the plan with ruvel_ttplan_from_potplan
   and print that with ruvel_ttplan_get_string (see "rational-precision"
   there). */
RUVEL_API char* ruvel_potplan_get_string(ruvel_potplan plan);
/* New iterators over the steps, and over the predecessors of a step of the
   plan ("InternalError: Trying to access precedences of a non-existing
   step!" for another step); in no defined order. */
RUVEL_API ruvel_potplan_step_iter ruvel_potplan_get_steps(ruvel_potplan plan);
RUVEL_API ruvel_potplan_step_iter ruvel_potplan_get_predecessors(ruvel_potplan plan, ruvel_potplan_step step);
/* The step's delay. */
RUVEL_API char* ruvel_potplan_step_get_delay_time(ruvel_potplan_step step);
/* The step's id; -1 on failure. */
RUVEL_API long ruvel_potplan_step_get_id(ruvel_potplan_step step);
/* As the ruvel_ttplan_step_ function of the same name. */
RUVEL_API char* ruvel_potplan_step_get_duration(ruvel_potplan_step step);
RUVEL_API ruvel_action ruvel_potplan_step_get_action(ruvel_potplan_step step);
RUVEL_API int ruvel_potplan_step_get_num_parameters(ruvel_potplan_step step);
RUVEL_API ruvel_expr ruvel_potplan_step_get_parameter(ruvel_potplan_step step, unsigned int index);
RUVEL_API ruvel_instance ruvel_potplan_step_get_instance(ruvel_potplan_step step);
RUVEL_API ruvel_expr ruvel_potplan_step_get_post_condition(ruvel_potplan_step step);
/* A new partial-order plan with one step per step of the time-triggered plan,
   its start time as delay, and no precedences. */
RUVEL_API ruvel_potplan ruvel_potplan_from_ttplan(ruvel_ttplan plan);
/* A new time-triggered plan scheduling the partial-order plan at its earliest
   times, each step at least "plan-epsilon" after its predecessors end. */
RUVEL_API ruvel_ttplan ruvel_ttplan_from_potplan(ruvel_potplan plan);
/* 1 when the plan is valid for the problem, 0 when it is not, -1 on failure
   (a problem the validator refuses, a step that does not fit the problem, a
   bad handle, an expression that does not evaluate), with the reason as last
   error. For 0 the last error is untouched: the failing condition, as
   `ruvel validate` prints it, is logged at DEBUG level, to standard error
   once ruvel_set_logging_level(4) was called. A plan made for another
   problem (the same text read again, say) is read by the names of its
   steps' actions, objects and instance arguments in the problem given, as
   its text read for that problem would be (in any case for a problem read
   from PDDL), each action at the same type path (a member action of Robot
   as Robot's, a top-level one as top-level); a name the problem lacks gives
   -1: "InvalidParameterError: The step go(lab) at time 0 names objects of
   another problem, and this problem has no object lab" ("... no action
   Robot.step" for a member action). */
RUVEL_API int ruvel_ttplan_validate(ruvel_problem problem, ruvel_ttplan plan);

/* ------------------------------------------------------------------------ */
/* Planners: each call builds its planner in the problem's environment, with */
/* that environment's options, solves and returns a new plan handle (the     */
/* caller destroys it). The error handle means no plan when the last error   */
/* is unchanged (clear it first with ruvel_reset_error_message), or a        */
/* failure, which sets the last error.                                       */
/* ------------------------------------------------------------------------ */

/* The forward temporal planner, guided by the heuristics of "ftp-heuristic". */
RUVEL_API ruvel_ttplan ruvel_do_ftp_planning(ruvel_problem problem);
/* The same with `callback` as the first heuristic, in an open list of its own
   ahead of those of "ftp-heuristic"; called once per evaluated state. A null
   callback gives an InvalidParameterError. Problems that need flattening or
   have sets are refused with a custom heuristic. */
RUVEL_API ruvel_ttplan ruvel_do_ftp_planning_with_custom_heuristic(ruvel_problem problem,
                                                                  ruvel_heuristic_callback callback,
                                                                  void* user_data);
/* The simple temporal planner (no width pruning), guided by the heuristic of
   "zavudod-heuristic"; a partial-order plan. */
RUVEL_API ruvel_potplan ruvel_do_zavudod_planning(ruvel_problem problem);
/* The same with `callback` in place of that heuristic (the option is then not
   read), called once per evaluated state. A null callback gives an
   InvalidParameterError. Problems that need flattening or have sets are
   refused with a custom heuristic. */
RUVEL_API ruvel_potplan ruvel_do_zavudod_planning_with_custom_heuristic(ruvel_problem problem,
                                                                       ruvel_heuristic_callback callback,
                                                                       void* user_data);
/* Iterated width: the simple temporal planner pruning by novelty of width 1,
   2, ... up to the number of ground fluents (at least 1), each run guided by
   "zavudod-heuristic"; the plan of the first width that finds one. */
RUVEL_API ruvel_potplan ruvel_do_iw_planning(ruvel_problem problem);

/* ------------------------------------------------------------------------ */
/* Types                                                                     */
/* ------------------------------------------------------------------------ */

/* Each maker returns a new type handle (the caller destroys it), or the error
   handle. Float bounds are taken with their exact binary value; a lower
   bound above the upper one (an empty range) is refused with
   InvalidParameterError naming both. */
RUVEL_API ruvel_type ruvel_boolean_type(ruvel_env env);
RUVEL_API ruvel_type ruvel_integer_type(ruvel_env env);
RUVEL_API ruvel_type ruvel_integer_type_lb(ruvel_env env, int lower);
RUVEL_API ruvel_type ruvel_integer_type_ub(ruvel_env env, int upper);
RUVEL_API ruvel_type ruvel_integer_type_lub(ruvel_env env, int lower, int upper);
RUVEL_API ruvel_type ruvel_rational_type(ruvel_env env);
RUVEL_API ruvel_type ruvel_rational_type_lb(ruvel_env env, float lower);
RUVEL_API ruvel_type ruvel_rational_type_ub(ruvel_env env, float upper);
RUVEL_API ruvel_type ruvel_rational_type_lub(ruvel_env env, float lower, float upper);
/* The environment's user type of that name (one per live name). The makers
   of named objects refuse an empty name (and an empty name in a path) with
   InvalidParameterError. */
RUVEL_API ruvel_type ruvel_user_type_new(ruvel_env env, const char* name);

/* Adders: 0, or -1. The user type (and the nested type) must be user types
   ("InvalidParameterError" otherwise); a taken name gives
   "RedefinitionError: Name 'x' already defined in this scope". The user type
   then holds the added object. */
RUVEL_API int ruvel_user_type_add_action(ruvel_type user_type, ruvel_action action);
RUVEL_API int ruvel_user_type_add_fluent(ruvel_type user_type, ruvel_fluent fluent);
RUVEL_API int ruvel_user_type_add_constant(ruvel_type user_type, ruvel_constant constant);
RUVEL_API int ruvel_user_type_add_user_type(ruvel_type user_type, ruvel_type nested);
/* Adding the same base type twice changes nothing. */
RUVEL_API int ruvel_user_type_add_base_type(ruvel_type user_type, ruvel_type base);

/* ------------------------------------------------------------------------ */
/* Parameters, fluents, constants and function values                        */
/* ------------------------------------------------------------------------ */

/* A new parameter (never shared with another call); error handle on failure. */
RUVEL_API ruvel_param ruvel_parameter_new(const char* name, ruvel_type type);

/* The environment's fluent of that content (path: names of the enclosing
   user types, outermost first). The new fluent holds its parameters.
   Error handle on failure ("RedefinitionError: Parameter 'p' already defined
   for this fluent" for a repeated parameter name). */
RUVEL_API ruvel_fluent ruvel_fluent_new(ruvel_env env, const char* name, ruvel_type type,
                                        const char** path, int path_length,
                                        ruvel_param* params, int params_count);
/* As ruvel_fluent_new, with the top-level value (held by the constant). */
RUVEL_API ruvel_constant ruvel_constant_new(ruvel_env env, const char* name, ruvel_type type,
                                            const char** path, int path_length,
                                            ruvel_param* params, int params_count,
                                            ruvel_function_value value);
/* As ruvel_fluent_new, with the value of each instance: values[i] belongs to
   instances[i]. The constant has no top-level value. */
RUVEL_API ruvel_constant ruvel_constant_field_new(ruvel_env env, const char* name, ruvel_type type,
                                                  const char** path, int path_length,
                                                  ruvel_param* params, int params_count,
                                                  ruvel_instance* instances,
                                                  ruvel_function_value* values, int count);

/* A new empty table; the caller destroys the handle. */
RUVEL_API ruvel_function_value ruvel_function_value_new(void);
/* A new table holding `value` as its default. */
RUVEL_API ruvel_function_value ruvel_function_value_new_default_value(ruvel_expr value);
/* Sets the value of the exact tuple. 0, or 1 on failure. A table belongs to
   no environment, but its entries all belong to one: an argument or value of
   another environment than the nodes the table holds (or than the first
   node given, for an empty table) is refused with "InvalidParameterError:
   The argument belongs to another environment than the function value"
   ("The value ..."), and the table stays as it was. */
RUVEL_API int ruvel_function_value_add_assignment(ruvel_function_value fv, ruvel_expr* args,
                                                  int args_count, ruvel_expr value);
/* Sets the default value (the empty tuple). 0, or 1 on failure; a value of
   another environment than the table's nodes is refused as above. */
RUVEL_API int ruvel_function_value_set_default_value(ruvel_function_value fv, ruvel_expr value);

/* ------------------------------------------------------------------------ */
/* Actions, simulated effects and instances                                  */
/* ------------------------------------------------------------------------ */

/* The environment's action of that content (name, path, parameters and
   expressions); it holds its parameters and simulated effects. Error handle
   on failure ("RedefinitionError: Parameter 'p' already defined for this
   action" for a repeated parameter name). Each expression is boolean or void;
   an untimed condition holds at the action's start and an untimed effect
   happens there; an assignment gives a value to a fluent or to the duration,
   not to a constant. A condition given twice is kept once; an effect given twice
   is two writes at one instant, so the action never runs. */
RUVEL_API ruvel_action ruvel_action_new(ruvel_env env, const char* name,
                                        const char** path, int path_length,
                                        ruvel_param* params, int params_count,
                                        ruvel_expr* expressions, int expressions_count,
                                        ruvel_simulated_effect* effects, int effects_count);
/* A new simulated effect at the point interval `timing` on the given fluent
   references, computed by `callback`. The library never touches user_data
   beyond passing it back. A timing that is not a point interval, a fluent
   expression that is not a fluent reference, fluents of two environments
   and a timing of another environment than the fluents ("The timing belongs
   to another environment than the fluents") are refused. When a call of the
   callback appends a number of values other than the number of fluents, or a
   value that is not a constant of its fluent's type and range made in the
   fluent's environment, the library raises InvalidParameterError (naming the
   effect's timing and the fluent) in its caller. Error handle on failure. */
RUVEL_API ruvel_simulated_effect ruvel_simulated_effect_new(ruvel_expr timing,
                                                            ruvel_expr* fluents, int fluents_count,
                                                            ruvel_simulated_effect_callback callback,
                                                            void* user_data);
/* The environment's instance of that name and user type ("InvalidParameterError"
   when the type is not a user type). Error handle on failure. */
RUVEL_API ruvel_instance ruvel_instance_new(ruvel_env env, const char* name, ruvel_type type);

/* ------------------------------------------------------------------------ */
/* Expression construction                                                   */
/* ------------------------------------------------------------------------ */

/* Each maker returns the environment's node of that content (equal content
   gives an equal handle) after type-checking it; error handle on failure
   (for instance "TypeCheckingError: ..." for an ill-typed expression).
   Handles name the first 4294967296 nodes an environment makes; a handle
   of a later one is refused with "InvalidParameterError: The environment
   holds more expressions than handles can name". */

RUVEL_API ruvel_expr ruvel_expr_make_true(ruvel_env env);
RUVEL_API ruvel_expr ruvel_expr_make_false(ruvel_env env);
RUVEL_API ruvel_expr ruvel_expr_make_start_anchor(ruvel_env env);
RUVEL_API ruvel_expr ruvel_expr_make_end_anchor(ruvel_env env);
RUVEL_API ruvel_expr ruvel_expr_make_duration_anchor(ruvel_env env);
RUVEL_API ruvel_expr ruvel_expr_make_integer_constant(ruvel_env env, long value);
/* Always a rational constant; a zero denominator gives "Divide by zero.". */
RUVEL_API ruvel_expr ruvel_expr_make_rational_constant(ruvel_env env, long numerator, long denominator);
/* The exact value of the binary number; non-finite values fail. */
RUVEL_API ruvel_expr ruvel_expr_make_rational_constant_from_float(ruvel_env env, double value);

RUVEL_API ruvel_expr ruvel_expr_make_not(ruvel_env env, ruvel_expr e);
RUVEL_API ruvel_expr ruvel_expr_make_point_interval(ruvel_env env, ruvel_expr t);
RUVEL_API ruvel_expr ruvel_expr_make_or(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_and(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_imply(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_iff(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_equals(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_lt(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_le(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_gt(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_ge(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_times(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_plus(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_div(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_minus(ruvel_env env, ruvel_expr a, ruvel_expr b);
/* a is what holds a value: a fluent or constant reference (also as the member
   of a scoping) or the duration anchor; anything else (an instance, a
   parameter, a number) gives "TypeCheckingError: Only a fluent can be
   assigned a value: " and the assignment. */
RUVEL_API ruvel_expr ruvel_expr_make_assign(ruvel_env env, ruvel_expr a, ruvel_expr b);
/* d must be the duration anchor and i a closed (or point) interval. */
RUVEL_API ruvel_expr ruvel_expr_make_in_assign(ruvel_env env, ruvel_expr d, ruvel_expr i);

RUVEL_API ruvel_expr ruvel_expr_make_open_interval(ruvel_env env, ruvel_expr l, ruvel_expr u);
RUVEL_API ruvel_expr ruvel_expr_make_closed_interval(ruvel_env env, ruvel_expr l, ruvel_expr u);
RUVEL_API ruvel_expr ruvel_expr_make_left_open_interval(ruvel_env env, ruvel_expr l, ruvel_expr u);
RUVEL_API ruvel_expr ruvel_expr_make_right_open_interval(ruvel_env env, ruvel_expr l, ruvel_expr u);
RUVEL_API ruvel_expr ruvel_expr_make_temporal_expression(ruvel_env env, ruvel_expr interval, ruvel_expr e);
RUVEL_API ruvel_expr ruvel_expr_make_scoping(ruvel_env env, ruvel_expr a, ruvel_expr b);
RUVEL_API ruvel_expr ruvel_expr_make_contains(ruvel_env env, ruvel_expr interval);
/* The label is copied; an empty label is no label. */
RUVEL_API ruvel_expr ruvel_expr_make_contains_with_label(ruvel_env env, ruvel_expr interval, const char* label);

RUVEL_API ruvel_expr ruvel_expr_make_contains_with_duration(ruvel_env env, ruvel_expr interval,
                                                            ruvel_expr duration);
RUVEL_API ruvel_expr ruvel_expr_make_fluent_reference(ruvel_env env, ruvel_fluent fluent,
                                                      ruvel_expr* args, unsigned int args_count);
RUVEL_API ruvel_expr ruvel_expr_make_constant_reference(ruvel_env env, ruvel_constant constant,
                                                        ruvel_expr* args, unsigned int args_count);
RUVEL_API ruvel_expr ruvel_expr_make_parameter_reference(ruvel_env env, ruvel_param param);
RUVEL_API ruvel_expr ruvel_expr_make_instance_reference(ruvel_env env, ruvel_instance instance);

/* ------------------------------------------------------------------------ */
/* Warnings                                                                  */
/* ------------------------------------------------------------------------ */

/* The number of warnings the environment kept; -1 on failure. */
RUVEL_API int ruvel_env_get_warnings_num(ruvel_env env);
/* The warning at `index` (0 first), borrowed from the environment until it
   records another warning; NULL on failure. */
RUVEL_API const char* ruvel_env_get_warning(ruvel_env env, unsigned int index);

/* ------------------------------------------------------------------------ */
/* Names, types, arities, values, parameters and the problem's lists         */
/* ------------------------------------------------------------------------ */

/* Names are borrowed from their object; NULL on failure. */

RUVEL_API const char* ruvel_type_get_name(ruvel_type type);
/* Kind queries: 1 or 0; -1 on failure. */
RUVEL_API int ruvel_type_is_boolean(ruvel_type type);
RUVEL_API int ruvel_type_is_integer(ruvel_type type);
RUVEL_API int ruvel_type_is_rational(ruvel_type type);
RUVEL_API int ruvel_type_is_user(ruvel_type type);
RUVEL_API int ruvel_type_is_finite_domain(ruvel_type type);
/* 0 for types other than integer and rational; -1 on failure. */
RUVEL_API int ruvel_type_has_lower_bound(ruvel_type type);
RUVEL_API int ruvel_type_has_upper_bound(ruvel_type type);
/* Bound readers: 0 with the bound written (saturated to 64 bits), or -1 with
   nothing written ("The given type is not an integer!", "The given type is
   not an rational!", "InvalidParameterError: No lower bound exists.", a NULL
   out-pointer). */
RUVEL_API int ruvel_type_get_integer_lower_bound(ruvel_type type, long* value);
RUVEL_API int ruvel_type_get_integer_upper_bound(ruvel_type type, long* value);
RUVEL_API int ruvel_type_get_rational_lower_bound(ruvel_type type, long* numerator, long* denominator);
RUVEL_API int ruvel_type_get_rational_upper_bound(ruvel_type type, long* numerator, long* denominator);

RUVEL_API const char* ruvel_param_get_name(ruvel_param param);
/* New handle on the parameter's type ("InternalError: Trying to lock an
   expired weak_ptr!" when the type no longer lives). */
RUVEL_API ruvel_type ruvel_param_get_type(ruvel_param param);

RUVEL_API const char* ruvel_instance_get_name(ruvel_instance instance);
/* New handle on the instance's user type. */
RUVEL_API ruvel_type ruvel_instance_get_type(ruvel_instance instance);

RUVEL_API const char* ruvel_fluent_get_name(ruvel_fluent fluent);
RUVEL_API const char* ruvel_constant_get_name(ruvel_constant constant);
/* New handles on the value type. */
RUVEL_API ruvel_type ruvel_fluent_get_type(ruvel_fluent fluent);
RUVEL_API ruvel_type ruvel_constant_get_type(ruvel_constant constant);
/* New iterators over the parameters in declaration order. */
RUVEL_API ruvel_param_iter ruvel_fluent_get_parameters(ruvel_fluent fluent);
RUVEL_API ruvel_param_iter ruvel_constant_get_parameters(ruvel_constant constant);
/* The number of parameters; -1 on failure. */
RUVEL_API int ruvel_fluent_get_arity(ruvel_fluent fluent);
RUVEL_API int ruvel_constant_get_arity(ruvel_constant constant);
/* New handle on the top-level value; the error handle when the constant has
   none (last error untouched) or on failure. */
RUVEL_API ruvel_function_value ruvel_constant_get_value(ruvel_constant constant);

/* The default value; the error handle, last error untouched, when none. */
RUVEL_API ruvel_expr ruvel_function_value_get_default_value(ruvel_function_value fv);
/* The value of the tuple, or of its longest stored prefix when every argument
   is a value; the error handle, last error untouched, when none. */
RUVEL_API ruvel_expr ruvel_function_value_get_assignment(ruvel_function_value fv, ruvel_expr* args,
                                                         int args_count);
/* Argument j of entry i in the table's own order; the error handle, last
   error untouched, when i or j is out of range. */
RUVEL_API ruvel_expr ruvel_function_value_get_jth_param_of_ith_assignment(ruvel_function_value fv,
                                                                          unsigned int i,
                                                                          unsigned int j);

RUVEL_API const char* ruvel_action_get_name(ruvel_action action);
/* 1 when some expression is an in_assign (or a temporal expression of one). */
RUVEL_API int ruvel_action_is_temporally_uncertain(ruvel_action action);
/* New iterators over the action's expressions (creation order) and parameters. */
RUVEL_API ruvel_expr_iter ruvel_action_get_expressions(ruvel_action action);
RUVEL_API ruvel_param_iter ruvel_action_get_parameters(ruvel_action action);

RUVEL_API int ruvel_problem_has_temporal_uncertainty(ruvel_problem problem);
/* 1 when no user type has actions, fluents or nested user types. */
RUVEL_API int ruvel_problem_is_flat(ruvel_problem problem);
/* New iterators, in name order (expressions: in creation order). */
RUVEL_API ruvel_action_iter ruvel_problem_get_actions(ruvel_problem problem);
RUVEL_API ruvel_fluent_iter ruvel_problem_get_fluents(ruvel_problem problem);
RUVEL_API ruvel_constant_iter ruvel_problem_get_constants(ruvel_problem problem);
RUVEL_API ruvel_instance_iter ruvel_problem_get_instances(ruvel_problem problem);
RUVEL_API ruvel_expr_iter ruvel_problem_get_expressions(ruvel_problem problem);
/* The instances of the type or of a type derived from it. */
RUVEL_API ruvel_instance_iter ruvel_problem_get_user_type_instances(ruvel_problem problem, ruvel_type type);

/* ------------------------------------------------------------------------ */
/* Expression inspection: 1 or 0, -1 on failure                              */
/* ------------------------------------------------------------------------ */

RUVEL_API int ruvel_expr_is_and(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_or(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_not(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_imply(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_equals(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_iff(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_lt(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_le(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_gt(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_ge(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_times(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_plus(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_div(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_minus(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_assign(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_contains(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_in_assign(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_open_interval(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_closed_interval(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_left_open_interval(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_right_open_interval(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_point_interval(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_temporal_expression(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_start_anchor(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_end_anchor(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_duration_anchor(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_boolean_constant(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_rational_constant(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_integer_constant(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_fluent_reference(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_constant_reference(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_parameter_reference(ruvel_env env, ruvel_expr e);
RUVEL_API int ruvel_expr_is_instance_reference(ruvel_env env, ruvel_expr e);

/* 1 for true, 0 for false, -1 on failure. */
RUVEL_API int ruvel_expr_get_boolean_constant(ruvel_env env, ruvel_expr e);
/* 0 with the value written (saturated to 64 bits), or -1 with nothing written. */
RUVEL_API int ruvel_expr_get_integer_constant(ruvel_env env, ruvel_expr e, long* value);
RUVEL_API int ruvel_expr_get_rational_constant(ruvel_env env, ruvel_expr e, long* numerator,
                                               long* denominator);
/* New handles on the referenced object ("InternalError: Trying to lock an
   expired weak_ptr!" when it no longer lives). */
RUVEL_API ruvel_fluent ruvel_expr_get_fluent(ruvel_env env, ruvel_expr e);
RUVEL_API ruvel_constant ruvel_expr_get_constant(ruvel_env env, ruvel_expr e);
RUVEL_API ruvel_param ruvel_expr_get_parameter(ruvel_env env, ruvel_expr e);
RUVEL_API ruvel_instance ruvel_expr_get_instance(ruvel_env env, ruvel_expr e);

/* ------------------------------------------------------------------------ */
/* Printed texts, hashes and equalities                                      */
/* ------------------------------------------------------------------------ */

/* Printed texts: newly allocated, the caller frees them; NULL on failure. */
RUVEL_API char* ruvel_fluent_get_anml(ruvel_fluent fluent);
RUVEL_API char* ruvel_constant_get_anml(ruvel_constant constant);
RUVEL_API char* ruvel_expr_get_anml(ruvel_expr e);

/* Hashes: the low 32 bits of the object's address, for an expression 32
   bits of its handle (equal handles, equal hashes). The expression hash
   never fails (0 for the error handle); the others give 0 for an error
   handle and set the last error. */
RUVEL_API unsigned int ruvel_expr_get_hash(ruvel_expr e);
RUVEL_API unsigned int ruvel_fluent_get_hash(ruvel_fluent fluent);
RUVEL_API unsigned int ruvel_constant_get_hash(ruvel_constant constant);
RUVEL_API unsigned int ruvel_action_get_hash(ruvel_action action);
RUVEL_API unsigned int ruvel_instance_get_hash(ruvel_instance instance);
RUVEL_API unsigned int ruvel_param_get_hash(ruvel_param param);
RUVEL_API unsigned int ruvel_type_get_hash(ruvel_type type);

/* Equalities: 1 when both handles designate the same object, else 0. The
   expression equality never fails (two error handles are equal); the others
   give -1 for an error handle. */
RUVEL_API int ruvel_expr_equality(ruvel_expr a, ruvel_expr b);
RUVEL_API int ruvel_fluent_equality(ruvel_fluent a, ruvel_fluent b);
RUVEL_API int ruvel_constant_equality(ruvel_constant a, ruvel_constant b);
RUVEL_API int ruvel_action_equality(ruvel_action a, ruvel_action b);
RUVEL_API int ruvel_instance_equality(ruvel_instance a, ruvel_instance b);
RUVEL_API int ruvel_param_equality(ruvel_param a, ruvel_param b);
RUVEL_API int ruvel_type_equality(ruvel_type a, ruvel_type b);

/* ------------------------------------------------------------------------ */
/* Expression arity and children                                             */
/* ------------------------------------------------------------------------ */

/* The number of operands; -1 on failure. */
RUVEL_API int ruvel_expr_get_arity(ruvel_expr e);
/* The operand at `index` (0 first); the error handle with the standard range
   error when the index is not below the arity. */
RUVEL_API ruvel_expr ruvel_expr_get_child(ruvel_expr e, unsigned int index);

/* ------------------------------------------------------------------------ */
/* Expression vectors lent to callbacks                                      */
/* ------------------------------------------------------------------------ */

/* The element at `index`; the error handle past the end, or for a vector
   kept past its callback. */
RUVEL_API ruvel_expr ruvel_vector_get_expr(ruvel_vector_expr v, unsigned int index);
/* Appends the expression: 0, or -1. */
RUVEL_API int ruvel_vector_add_expr(ruvel_vector_expr v, ruvel_expr e);

/* ------------------------------------------------------------------------ */
/* Iterators: _next returns a new handle on the next element (expressions:   */
/* the node), or the error handle at the end with the last error untouched.  */
/* _destroy frees the iterator (error handle ignored); always 0.             */
/* ------------------------------------------------------------------------ */

RUVEL_API ruvel_action ruvel_action_iter_next(ruvel_action_iter it);
RUVEL_API ruvel_fluent ruvel_fluent_iter_next(ruvel_fluent_iter it);
RUVEL_API ruvel_constant ruvel_constant_iter_next(ruvel_constant_iter it);
RUVEL_API ruvel_instance ruvel_instance_iter_next(ruvel_instance_iter it);
RUVEL_API ruvel_param ruvel_param_iter_next(ruvel_param_iter it);
RUVEL_API ruvel_expr ruvel_expr_iter_next(ruvel_expr_iter it);
RUVEL_API ruvel_ttplan_step ruvel_ttplan_step_iter_next(ruvel_ttplan_step_iter it);
RUVEL_API ruvel_potplan_step ruvel_potplan_step_iter_next(ruvel_potplan_step_iter it);

RUVEL_API int ruvel_action_iter_destroy(ruvel_action_iter it);
RUVEL_API int ruvel_fluent_iter_destroy(ruvel_fluent_iter it);
RUVEL_API int ruvel_constant_iter_destroy(ruvel_constant_iter it);
RUVEL_API int ruvel_param_iter_destroy(ruvel_param_iter it);
RUVEL_API int ruvel_instance_iter_destroy(ruvel_instance_iter it);
RUVEL_API int ruvel_expr_iter_destroy(ruvel_expr_iter it);
RUVEL_API int ruvel_ttplan_step_iter_destroy(ruvel_ttplan_step_iter it);
RUVEL_API int ruvel_potplan_step_iter_destroy(ruvel_potplan_step_iter it);

/* ------------------------------------------------------------------------ */
/* Reinforcement-learning simulator and states                               */
/* ------------------------------------------------------------------------ */

/* The value of the ground fluent `fluent` in the state a heuristic or
   simulated-effect callback receives, read through the fluent index it
   receives with it (both views are valid during the callback only). The
   error handle on failure: the deref error for a null view, "InvalidParameterError:
   A view lent to a callback was used after the callback returned" for a view
   kept past its callback, "InvalidParameterError: The fluent belongs to
   another environment than the state" for a fluent of another environment
   than the planning call's, "Found an unexpected fluent: " for a fluent the
   index does not hold, "Found an uninitialized fluent: " for one without a
   value. */
RUVEL_API ruvel_expr ruvel_state_get_value(ruvel_classical_state state, ruvel_interpretation interpretation,
                                           ruvel_expr fluent);

/* A new simulator over the problem, in the environment `env` (the caller
   destroys it). max_plan_size is the path length at which a state counts as
   done (-1: never); each switch includes its part of the state vector when it
   is 1 (any other value leaves it out): fluents, actions, is-applicable,
   was-applied, will-be-applicable, constants, goals, temporal network,
   heuristic, makespan; cache_size bounds the cache of recent steps. The
   forward planner's compiler chain runs here, and its refusals, as well as a
   fluent the state vector cannot scale, give the error handle. */
RUVEL_API ruvel_simulator ruvel_new_simulator(ruvel_env env, ruvel_problem problem, int max_plan_size,
                                              int use_fluents, int use_actions, int use_is_applicable,
                                              int use_was_applied, int use_will_be_applicable, int use_constants,
                                              int use_goals, int use_tn, int use_heuristic, int use_makespan,
                                              int cache_size);
/* A state is used only with the simulator that made it: the functions below
   that take a simulator and a state refuse a state of another simulator with
   "InvalidParameterError: The state was not made by this simulator".
   A new handle on the first state of an episode (the heuristics named by
   "ftp-heuristic" are set up again first). When the problem's initial
   situation violates a condition the handle holds no state:
   ruvel_state_is_error reports it. */
RUVEL_API ruvel_state ruvel_get_initial_state(ruvel_simulator simulator);
/* A new handle on the successor by `index`: below the number of actions it
   opens that action, or applies its next pending events when it is running;
   above, it applies the pending group index - number of actions. With
   heuristics == 1 the successor gets the heuristic values and a dead end
   gives no state. No successor: the error handle, last error untouched. An
   index past the pending groups fails with the standard range error, naming
   the index and the number of actions plus pending groups. */
RUVEL_API ruvel_state ruvel_do_step(ruvel_simulator simulator, ruvel_state state, unsigned int index,
                                    int heuristics);
/* The number of actions the simulator numbers, whatever parts the state
   vector has: ruvel_do_step's indexes 0 to count - 1 name actions, count + k
   the pending group k. -1 on failure. */
RUVEL_API int ruvel_simulator_action_count(ruvel_simulator simulator);
/* The action that ruvel_do_step's `index` opens, written as a plan writes
   its steps: the problem's action with its arguments, "drive(base, hill)",
   "r1.go()". The simulator numbers the ground actions of the forward
   planner's compiled problem in the order of their compiled names, not of
   these texts. An action whose time points change order with its duration
   is split into variants, one index each, all of one text; an action the
   planner adds of its own (one per contains condition) has its own name,
   "__contains_action_0". Newly allocated, the caller frees it; NULL and the
   standard range error for an index past the actions. */
RUVEL_API char* ruvel_simulator_action_name(ruvel_simulator simulator, unsigned int index);
/* The position of a fluent, by its printed reference ("f(a)"), in the
   fluents and goals parts (needs the goals part); of a ground constant in
   the constants part. -1 and "InternalError: Found an unknown fluent: NAME"
   or "... constant: NAME" for an unknown name. */
RUVEL_API int ruvel_simulator_get_goal_index(ruvel_simulator simulator, const char* name);
RUVEL_API int ruvel_simulator_get_constant_index(ruvel_simulator simulator, const char* name);
/* The lengths of the parts of the state vector, 0 for a part switched off:
   fluents (one per fluent position), actions (number of actions + 1: so the
   actions are the indexes 0 to ruvel_get_action_number - 2 of ruvel_do_step
   when that part is on; ruvel_simulator_action_count counts them whatever
   the parts), is-applicable, was-applied and will-be-applicable (one per
   action, in the order of ruvel_do_step's indexes), constants, goals (one
   per fluent position) and the temporal network; -1 on failure. */
RUVEL_API int ruvel_get_fluent_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_action_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_is_applicable_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_was_applied_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_will_be_applicable_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_constant_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_goal_number(ruvel_simulator simulator);
RUVEL_API int ruvel_get_tn_vec_size(ruvel_simulator simulator);
/* The length of the state vector: the part lengths plus one for each of the
   heuristic and makespan entries switched on. */
RUVEL_API int ruvel_get_state_size(ruvel_simulator simulator);
/* A new array holding the state vector (ruvel_get_state_size values; never
   NULL on success, also when empty), to be released with
   ruvel_state_values_destroy. `length` is not used. NULL on failure. */
RUVEL_API float* ruvel_get_state_values(ruvel_simulator simulator, ruvel_state state, size_t length);
/* Releases an array of ruvel_get_state_values; NULL is ignored. */
RUVEL_API void ruvel_state_values_destroy(float* values);
/* 1 when the state is a goal state or its path length has reached the
   maximum plan size, else 0; -1 on failure. */
RUVEL_API int ruvel_simulation_done(ruvel_simulator simulator, ruvel_state state);
/* 1 when the state has no pending events and no condition in force, else 0;
   -1 on failure. */
RUVEL_API int ruvel_state_goal_eval(ruvel_state state);
/* The reward of the transition from old_state to new_state: 1 into a goal
   state, else at most 1e-5 for goal conjuncts that became true under the
   option "subgoals-reward". -1 on failure (check the last error). */
RUVEL_API double ruvel_simulation_reward(ruvel_simulator simulator, ruvel_state old_state, ruvel_state new_state);
/* The state's first f value; -1 on failure (check the last error). */
RUVEL_API double ruvel_get_heuristic_value(ruvel_simulator simulator, ruvel_state state);
/* Action queries by index: 1 or 0, -1 on failure. Indexes past the actions
   are applicable and running, and never "never applicable". */
RUVEL_API int ruvel_simulation_is_action_applicable(ruvel_simulator simulator, ruvel_state state,
                                                    unsigned int index);
RUVEL_API int ruvel_simulation_is_action_never_applicable(ruvel_simulator simulator, unsigned int index);
RUVEL_API int ruvel_simulation_is_action_running(ruvel_simulator simulator, ruvel_state state, unsigned int index);
/* Forgets which goal conjuncts were rewarded in this episode: 0, or -1. */
RUVEL_API int ruvel_simulator_reset(ruvel_simulator simulator);
/* Training memory of a recording search that stops at the max_pops-th popped
   state or after max_goals goal discoveries (0: no bound on pops): the goal
   samples, "|", the other samples, one line per sample. Newly allocated, the
   caller frees it; NULL on failure. */
RUVEL_API char* ruvel_simulator_get_memory_from_a_ftp_run(ruvel_simulator simulator, size_t max_pops,
                                                          size_t max_goals);

#ifdef __cplusplus
}
#endif

#endif /* RUVEL_API_RUVEL_H */
