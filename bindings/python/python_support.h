// Support code of the generated module. Included only by the generated
// wrapper, after the SWIG runtime.
//
// - Handle objects: every Python handle object holds its C handle in a
//   record that also tells whether the handle was destroyed and in which
//   environment it was made. A destroyed handle is emptied and a second
//   destroy does nothing; a handle whose environment was destroyed, like a
//   destroyed one, raises RuvelError when it is passed to any function, so
//   that a Python program cannot make the library read freed memory.
// - Library calls: each call clears the last error, and raises afterwards the
//   first exception a callback raised during it, else RuvelError when the
//   call left a last error. A call stops at the library's next interruption
//   check once a callback raised an exception that is no Exception
//   (KeyboardInterrupt) or a signal handler raised one (Ctrl-C), and raises
//   that exception. A result the call made is released when the call
//   raises, so that nothing it owns is lost. What a call keeps (its
//   arguments' environment, a callback's exception) is kept per thread: calls
//   hold the interpreter lock, but threads take turns where a callback runs
//   Python, and their calls then interleave without seeing each other's.
// - Conversions of Python sequences into the C arrays the interface takes.
#pragma once

#include <cxxabi.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ruvel_py {

// What help() shows for the module.
constexpr const char* kModuleDoc = R"(Ruvel's C interface for Python.

Every function of the C header ruvel.h is here under its own name; those with
array or output parameters carry a leading underscore, take a Python list for
an array and its count, and return their outputs. help() on a function shows
its Python signature, the header's text for it and its C declaration.

The C conventions, as they read in Python:
- A failure raises vovuziv.RuvelError with the library's text instead of
  returning an error value. A planner that finds no plan returns the error
  handle of its plan type (check it with the plan's _is_error function).
- Texts come back as str; the module frees those the C caller would free.
- File names may be str, bytes or path-like objects such as pathlib.Path.
  Other texts are str: None or another type raises TypeError, a NUL
  character (where the C text would end) ValueError, as does an empty name
  given to a maker. A parameter that takes a list refuses a str or bytes
  with TypeError instead of reading its characters.
- Handles are destroyed with their _destroy function, every one before its
  environment. A destroyed handle is emptied: destroying it again does
  nothing, and any other use raises RuvelError, as does any use of a handle
  whose environment was destroyed.
- py_ruvel_do_ftp_planning_with_custom_heuristic,
  py_ruvel_do_zavudod_planning_with_custom_heuristic and
  py_ruvel_simulated_effect_new take Python callables where the C functions
  take callbacks. The views a callable receives work during its call only.
  An exception that escapes a callable is raised by the module function that
  ran the library; an error the callable catches is its own. An exception
  that is no Exception (KeyboardInterrupt, SystemExit) ends that function's
  call at once.
- Ctrl-C (or another signal whose handler raises) ends a running planner,
  the simulator's recording run and any call running a callable, within
  moments, and the call raises KeyboardInterrupt (the handler's exception).
  A solver check of the SMT planner is interrupted too.
- Separate environments may be used on separate threads, each by one thread
  at a time; a call holds the interpreter lock, and each thread's calls keep
  their own state. An environment cannot be destroyed while a call runs in
  it.)";

// ---------------------------------------------------------------------------
// Errors

// vovuziv.RuvelError, imported once; null (with the import error set) when
// the package cannot be imported.
inline PyObject* ruvel_error_class() {
    static PyObject* error_class = nullptr;
    if (error_class == nullptr) {
        PyObject* package = PyImport_ImportModule("vovuziv");
        if (package == nullptr) return nullptr;
        error_class = PyObject_GetAttrString(package, "RuvelError");
        Py_DECREF(package);
    }
    return error_class;
}

// Sets RuvelError with `text`; always false, for `return raise(...)`. The
// text is decoded as file names are (UTF-8, other bytes kept as escapes),
// so that a message naming a file whose name is not UTF-8 still arrives.
inline bool raise(const std::string& text) {
    PyObject* error_class = ruvel_error_class();
    if (error_class == nullptr) return false;
    PyObject* message = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (message == nullptr) return false;
    PyErr_SetObject(error_class, message);
    Py_DECREF(message);
    return false;
}

// The text the library gives a view used after its callback returned.
constexpr const char* kReturnedView =
    "InvalidParameterError: A view lent to a callback was used after the callback returned";
// The library's text for a handle of a destroyed environment.
constexpr const char* kEnvironmentGone = "InvalidParameterError: The environment of this handle was destroyed";

// ---------------------------------------------------------------------------
// Handle records

enum class HandleState : unsigned char {
    live,
    destroyed,
    // A view lent to a callback that has returned.
    returned_view,
};

struct HandleRecord {
    // The serial of the environment the handle was made in; 0 when unknown
    // (an error handle made in Python, a new function value).
    std::uint64_t environment = 0;
    HandleState state = HandleState::live;
};

// What a Python handle object points to: the C handle first, so that the
// pointer SWIG keeps to the handle is a pointer to the whole record.
template <typename Handle>
struct Tracked {
    Handle handle{};
    HandleRecord record;
};

template <typename Handle>
HandleRecord& record_of(Handle* handle) {
    return reinterpret_cast<Tracked<Handle>*>(handle)->record;
}

// The handle classes' constructor and destructor.
template <typename Handle>
Handle* new_tracked() {
    return &(new Tracked<Handle>())->handle;
}

template <typename Handle>
void delete_tracked(Handle* handle) {
    delete reinterpret_cast<Tracked<Handle>*>(handle);
}

// The serials of the environments that live.
inline std::unordered_set<std::uint64_t>& live_environments() {
    static std::unordered_set<std::uint64_t> serials;
    return serials;
}

inline bool environment_gone(const HandleRecord& record) {
    return record.environment != 0 && live_environments().count(record.environment) == 0;
}

// ---------------------------------------------------------------------------
// Library calls

// What the handle arguments of the call being converted tell: the
// environment they belong to and the records that belong to none yet. The
// conversion of the arguments fills it, the call takes it, and after the
// call it holds the call's environment for the conversion of the result;
// cleaning up the arguments clears it on every path. One per thread.
struct ArgumentNotes {
    std::uint64_t environment = 0;
    std::array<HandleRecord*, 4> unbound{};
    std::size_t unbound_count = 0;
};

inline ArgumentNotes& argument_notes() {
    thread_local ArgumentNotes notes;
    return notes;
}

inline void forget_arguments() { argument_notes() = ArgumentNotes{}; }

inline void note_argument(HandleRecord& record) {
    ArgumentNotes& notes = argument_notes();
    if (record.environment == 0) {
        if (notes.unbound_count < notes.unbound.size()) notes.unbound[notes.unbound_count++] = &record;
    } else if (notes.environment == 0) {
        notes.environment = record.environment;
    }
}

// The environment of the result being converted.
inline std::uint64_t result_environment() { return argument_notes().environment; }

// The first exception a callback raised during a library call: callbacks
// cannot raise through the library, so they record it here, give the library
// a neutral answer and let the call's wrapper raise it.
struct PendingException {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

// The state of the innermost library call that runs on this thread: calls
// nest when a callback calls the library, and threads run calls of their
// own, each with its own state.
struct CallState {
    PendingException pending;
    std::uint64_t environment = 0;
};

inline CallState& call_state() {
    thread_local CallState state;
    return state;
}

// The number of library calls that run in each environment, on any thread;
// an environment without a running call has no entry. Read and changed with
// the interpreter lock held.
inline std::unordered_map<std::uint64_t, int>& calls_in_environments() {
    static std::unordered_map<std::uint64_t, int> counts;
    return counts;
}

inline bool call_runs_in(std::uint64_t environment) { return calls_in_environments().count(environment) != 0; }

// Whether an exception of `type` stops the running call: one that is no
// Exception (KeyboardInterrupt, SystemExit, GeneratorExit) means that the
// program is being stopped, not that one evaluation failed.
inline bool stops_call(PyObject* type) { return !PyErr_GivenExceptionMatches(type, PyExc_Exception); }

// The exception of the triple as a normalised value with its traceback
// attached; the triple is emptied, the value is the caller's.
inline PyObject* exception_value(PendingException& exception) {
    PyErr_NormalizeException(&exception.type, &exception.value, &exception.traceback);
    if (exception.traceback != nullptr && exception.value != nullptr)
        PyException_SetTraceback(exception.value, exception.traceback);
    PyObject* value = exception.value;
    Py_XDECREF(exception.type);
    Py_XDECREF(exception.traceback);
    exception = PendingException{};
    return value;
}

// Takes the exception that is set in the interpreter out of it and keeps it
// when it is the first one of the running call; later ones are dropped,
// except that one which stops the call (`stopping`) takes the place of an
// ordinary one, which becomes its context (as for an exception raised while
// another is handled), so that Ctrl-C is never lost behind a failed
// evaluation.
inline void keep_exception(bool stopping) {
    PendingException& pending = call_state().pending;
    if (pending.type == nullptr) {
        PyErr_Fetch(&pending.type, &pending.value, &pending.traceback);
    } else if (stopping && !stops_call(pending.type)) {
        PendingException later;
        PyErr_Fetch(&later.type, &later.value, &later.traceback);
        PyObject* earlier = exception_value(pending);
        PyErr_NormalizeException(&later.type, &later.value, &later.traceback);
        if (later.value != nullptr && earlier != nullptr && later.value != earlier) {
            PyException_SetContext(later.value, earlier);
        } else {
            Py_XDECREF(earlier);
        }
        pending = later;
    } else {
        PyErr_Clear();
    }
}

// Whether this thread is ending inside a callback. An ending interpreter
// ends a daemon thread that asks for the interpreter lock back (a callable
// that slept or waited) by unwinding it through the library's frames to
// its start; the objects this module keeps on that thread's stack then
// leave Python alone as they are destroyed, since the lock is not theirs.
inline bool& thread_ends() {
    thread_local bool ends = false;
    return ends;
}

// Runs `body`, a part of a callback that runs Python, and marks the thread
// as ending when the interpreter ends it there.
template <typename F>
auto run_python(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        thread_ends() = true;
        throw;
    }
}

// Keeps the exception a callable raised, if any (see keep_exception).
inline void take_callback_exception() {
    if (PyErr_Occurred()) keep_exception(!PyErr_ExceptionMatches(PyExc_Exception));
}

// The library's interruption check during a call of this module: it asks
// the call to stop when the call keeps an exception that stops it (a
// callable raised KeyboardInterrupt) or when a signal handler raises (Ctrl-C
// runs the handler that raises KeyboardInterrupt); a handler's exception,
// whatever its class, stops the call and takes the place of an ordinary one
// kept before. Signal handlers run on the main thread only; elsewhere this
// asks the kept exception alone. It runs, like the call, with the
// interpreter lock held.
inline int interruption_check(void*) {
    const PendingException& pending = call_state().pending;
    if (pending.type != nullptr && stops_call(pending.type)) return 1;
    if (PyErr_CheckSignals() == 0) return 0;
    keep_exception(true);
    return 1;
}

// One call of a Python callable by the library, from the adapter's start
// to its return. A library call the callable makes and that fails leaves its
// text as the last error, which the callable may read; the error is the
// callable's, caught or raised by it, never the running call's: the last
// error is emptied again when the callable returns to the library, so that
// only an exception that escapes the callable fails the running call.
class CallbackFrame {
public:
    CallbackFrame() : found_empty_(ruvel_get_last_error_message() == nullptr) {}
    ~CallbackFrame() {
        if (thread_ends()) return;
        take_callback_exception();
        if (found_empty_) ruvel_reset_error_message();
    }
    CallbackFrame(const CallbackFrame&) = delete;
    CallbackFrame& operator=(const CallbackFrame&) = delete;

private:
    bool found_empty_;
};

// One library call, from its start to the check after it. The call takes
// the argument notes (binding the records that belonged to no environment
// to the call's one), clears the last error and counts as running in its
// environment; it keeps the state of the call it runs inside on its thread,
// so that an exception of an outer callback is neither raised nor lost by an
// inner call.
class LibraryCall {
public:
    LibraryCall() : notes_(argument_notes()), outer_(call_state()) {
        // Set at every call, so that nothing can leave this thread's calls
        // without it.
        ruvel_set_interruption_check(interruption_check, nullptr);
        forget_arguments();
        for (std::size_t i = 0; i < notes_.unbound_count; ++i) notes_.unbound[i]->environment = notes_.environment;
        call_state() = CallState{PendingException{}, notes_.environment};
        if (notes_.environment != 0) ++calls_in_environments()[notes_.environment];
        ruvel_reset_error_message();
    }
    ~LibraryCall() {
        if (!thread_ends()) end();
    }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    // Ends the call; true when it raised: the callback's exception, else
    // RuvelError with the last error, else an exception already set.
    bool failed() {
        PendingException pending = call_state().pending;
        end();
        if (pending.type != nullptr) {
            PyErr_Restore(pending.type, pending.value, pending.traceback);
            return true;
        }
        const char* message = ruvel_get_last_error_message();
        if (message != nullptr) {
            if (!PyErr_Occurred()) raise(message);
            return true;
        }
        return PyErr_Occurred() != nullptr;
    }

private:
    void end() {
        if (ended_) return;
        ended_ = true;
        call_state() = outer_;
        if (notes_.environment != 0) {
            auto running = calls_in_environments().find(notes_.environment);
            if (--running->second == 0) calls_in_environments().erase(running);
        }
        forget_arguments();
        argument_notes().environment = notes_.environment;
    }

    ArgumentNotes notes_;
    CallState outer_;
    bool ended_ = false;
};

// ---------------------------------------------------------------------------
// Handle arguments and results

// Checks a handle argument and notes its environment; false with RuvelError
// set when it was destroyed, its environment was, or it is a returned view.
template <typename Handle>
bool check_argument(Handle* handle, const char* kind) {
    HandleRecord& record = record_of(handle);
    switch (record.state) {
        case HandleState::destroyed:
            return raise(std::string("InvalidParameterError: This ") + kind + " handle was destroyed");
        case HandleState::returned_view:
            return raise(kReturnedView);
        case HandleState::live:
            break;
    }
    if (environment_gone(record)) return raise(kEnvironmentGone);
    note_argument(record);
    return true;
}

// The handle behind a Python object of the handle's class, checked; false
// with an exception set otherwise.
template <typename Handle>
bool handle_from_object(PyObject* object, swig_type_info* type, const char* kind, Handle& handle) {
    void* pointer = nullptr;
    if (!SWIG_IsOK(SWIG_ConvertPtr(object, &pointer, type, 0)) || pointer == nullptr) {
        PyErr_Format(PyExc_TypeError, "expected a %s", kind);
        return false;
    }
    if (!check_argument(static_cast<Handle*>(pointer), kind)) return false;
    handle = *static_cast<Handle*>(pointer);
    return true;
}

// A new Python object owning a record of `handle`; null with an exception
// set when it cannot be made.
template <typename Handle>
PyObject* new_handle_object(Handle handle, swig_type_info* type, std::uint64_t environment) {
    auto* tracked = new Tracked<Handle>{handle, HandleRecord{environment, HandleState::live}};
    PyObject* object = SWIG_InternalNewPointerObj(&tracked->handle, type, SWIG_POINTER_OWN);
    if (object == nullptr) delete tracked;
    return object;
}

// A new environment handle object, its environment registered as live.
inline PyObject* new_environment_object(ruvel_env env, swig_type_info* type) {
    static std::uint64_t last_serial = 0;
    std::uint64_t serial = 0;
    if (env.repr != nullptr) {
        serial = ++last_serial;
        live_environments().insert(serial);
    }
    return new_handle_object(env, type, serial);
}

// The module's destroyers: a destroyed handle is emptied and destroying it
// again does nothing. 0, or -1 with an exception set.
template <typename Handle>
int destroy_handle(PyObject* object, swig_type_info* type, const char* kind, int (*destroy)(Handle)) {
    void* pointer = nullptr;
    if (!SWIG_IsOK(SWIG_ConvertPtr(object, &pointer, type, 0)) || pointer == nullptr) {
        PyErr_Format(PyExc_TypeError, "expected a %s", kind);
        return -1;
    }
    auto* handle = static_cast<Handle*>(pointer);
    HandleRecord& record = record_of(handle);
    if (record.state == HandleState::destroyed) return 0;
    // Releasing an object of a destroyed environment would run its
    // destructor over the freed environment.
    if (environment_gone(record)) {
        raise(kEnvironmentGone);
        return -1;
    }
    const int status = destroy(*handle);
    handle->repr = nullptr;
    record.state = HandleState::destroyed;
    return status;
}

// The environment's destroyer: refused while a library call runs in the
// environment (from a callback, or on another thread), since the call works
// in it; an environment without a running call may be destroyed whatever
// runs elsewhere. Afterwards every handle made in it raises.
inline int destroy_environment(PyObject* object, swig_type_info* type) {
    void* pointer = nullptr;
    if (!SWIG_IsOK(SWIG_ConvertPtr(object, &pointer, type, 0)) || pointer == nullptr) {
        PyErr_SetString(PyExc_TypeError, "expected a ruvel_env");
        return -1;
    }
    auto* env = static_cast<ruvel_env*>(pointer);
    HandleRecord& record = record_of(env);
    if (record.state == HandleState::destroyed) return 0;
    if (call_runs_in(record.environment)) {
        raise("InvalidParameterError: An environment cannot be destroyed while a library call runs");
        return -1;
    }
    live_environments().erase(record.environment);
    const int status = ruvel_env_destroy(*env);
    env->repr = nullptr;
    record.state = HandleState::destroyed;
    return status;
}

// A Python proxy of the class of `Handle` over a view the library lends to a
// callback, in the environment of the running call. When the callback
// returns the proxy's record says so, and a proxy the callable kept raises
// the library's text for such a view instead of reaching the library.
template <typename Handle>
class LentView {
public:
    LentView(Handle view, swig_type_info* type)
        : tracked_(new Tracked<Handle>{view, HandleRecord{call_state().environment, HandleState::live}}),
          proxy_(run_python([&] { return SWIG_InternalNewPointerObj(&tracked_->handle, type, SWIG_POINTER_OWN); })) {
        if (proxy_ == nullptr) delete tracked_;
    }
    ~LentView() {
        if (proxy_ == nullptr || thread_ends()) return;
        tracked_->record.state = HandleState::returned_view;
        Py_DECREF(proxy_);
    }
    LentView(const LentView&) = delete;
    LentView& operator=(const LentView&) = delete;

    PyObject* proxy() const { return proxy_; }

private:
    // Owned by the proxy, which this object holds until the callback returns.
    Tracked<Handle>* tracked_;
    PyObject* proxy_;
};

// ---------------------------------------------------------------------------
// Sequences

// The items of a Python list argument; null with TypeError set for a str,
// bytes or bytearray, which are sequences of characters, never the list of
// texts or handles that the parameter takes, and for what is no sequence.
inline PyObject* list_items(PyObject* sequence, const char* message) {
    if (PyUnicode_Check(sequence) || PyBytes_Check(sequence) || PyByteArray_Check(sequence)) {
        PyErr_Format(PyExc_TypeError, "%s, not %.100s", message, Py_TYPE(sequence)->tp_name);
        return nullptr;
    }
    return PySequence_Fast(sequence, message);
}

// Copies a sequence of handle objects, each checked; false with an
// exception set when the object is no sequence or an element is no usable
// handle of the class.
template <typename Handle>
bool handles_from_sequence(PyObject* sequence, swig_type_info* type, const char* kind, std::vector<Handle>& handles) {
    PyObject* items = list_items(sequence, "expected a list of handles");
    if (items == nullptr) return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
    handles.resize(static_cast<std::size_t>(size));
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < size; ++i) {
        ok = handle_from_object(PySequence_Fast_GET_ITEM(items, i), type, kind,
                                handles[static_cast<std::size_t>(i)]);
    }
    Py_DECREF(items);
    return ok;
}

// A sequence of pairs of handles, split into two arrays of one length.
template <typename First, typename Second>
struct HandlePairs {
    std::vector<First> first;
    std::vector<Second> second;

    bool assign(PyObject* sequence, swig_type_info* first_type, const char* first_kind, swig_type_info* second_type,
                const char* second_kind) {
        PyObject* items = list_items(sequence, "expected a list of pairs");
        if (items == nullptr) return false;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
        bool ok = true;
        for (Py_ssize_t i = 0; ok && i < size; ++i) {
            PyObject* pair = PySequence_Fast_GET_ITEM(items, i);
            First a{};
            Second b{};
            ok = PyTuple_Check(pair) && PyTuple_GET_SIZE(pair) == 2;
            if (!ok) PyErr_SetString(PyExc_TypeError, "expected pairs (instance, value)");
            ok = ok && handle_from_object(PyTuple_GET_ITEM(pair, 0), first_type, first_kind, a) &&
                 handle_from_object(PyTuple_GET_ITEM(pair, 1), second_type, second_kind, b);
            if (ok) {
                first.push_back(a);
                second.push_back(b);
            }
        }
        Py_DECREF(items);
        return ok;
    }
};

// A text argument: a str without NUL characters, in UTF-8. None and other
// types raise TypeError, a NUL raises ValueError (the C text would end
// there), and so does an empty text where `name_required` says the text
// names something. `parameter` names the argument in the messages. False
// with the exception set on failure; the text lives as long as `object`.
inline bool text_argument(PyObject* object, const char* parameter, bool name_required, const char*& text) {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%s: expected str, not %.100s", parameter, Py_TYPE(object)->tp_name);
        return false;
    }
    Py_ssize_t size = 0;
    text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) return false;
    if (std::char_traits<char>::length(text) != static_cast<std::size_t>(size)) {
        PyErr_Format(PyExc_ValueError, "%s: a text with a NUL character cannot be passed", parameter);
        return false;
    }
    if (name_required && size == 0) {
        PyErr_Format(PyExc_ValueError, "%s: a name cannot be empty", parameter);
        return false;
    }
    return true;
}

// Whether a C function makes a named object (its name ends in "_new"): its
// name argument must then name something.
constexpr bool makes_named_object(std::string_view function) {
    constexpr std::string_view suffix = "_new";
    return function.size() >= suffix.size() && function.substr(function.size() - suffix.size()) == suffix;
}

// A sequence of str as the array of C texts the interface takes; the texts
// live as long as the list. Each element is checked as a text argument; with
// `names` set, as a name.
class TextList {
public:
    bool assign(PyObject* sequence, bool names = false) {
        PyObject* items = list_items(sequence, "expected a list of str");
        if (items == nullptr) return false;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
        bool ok = true;
        for (Py_ssize_t i = 0; ok && i < size; ++i) {
            const char* text = nullptr;
            const std::string element = "element " + std::to_string(i) + " of the list";
            ok = text_argument(PySequence_Fast_GET_ITEM(items, i), element.c_str(), names, text);
            if (ok) texts_.emplace_back(text);
        }
        Py_DECREF(items);
        for (const std::string& text : texts_) pointers_.push_back(text.c_str());
        return ok;
    }
    const char** pointers() { return pointers_.data(); }
    int count() const { return static_cast<int>(pointers_.size()); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

}  // namespace ruvel_py
