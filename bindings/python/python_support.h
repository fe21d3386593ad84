// Support code of the generated module: conversions of Python sequences into
// the C arrays the interface takes, the check that follows every call, and
// the slot that carries a Python exception raised inside a callback out of
// the library call that ran it. Included only by the generated wrapper, after
// the SWIG runtime.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ruvel_py {

// The first exception a callback raised during the current library call:
// callbacks cannot raise through the library, so they record it here, give
// the library a neutral answer and let the call's wrapper raise it.
struct PendingException {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

inline PendingException& pending_exception() {
    static PendingException pending;
    return pending;
}

// Takes the exception that is set in the interpreter (if any) out of it and
// keeps it when it is the first one of the call; later ones are dropped.
inline void take_callback_exception() {
    if (!PyErr_Occurred()) return;
    PendingException& pending = pending_exception();
    if (pending.type == nullptr) {
        PyErr_Fetch(&pending.type, &pending.value, &pending.traceback);
    } else {
        PyErr_Clear();
    }
}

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

// Called after every library call: raises the callback's exception, else
// RuvelError when the call left a last error. True when an exception is set.
inline bool raise_after_call() {
    PendingException& pending = pending_exception();
    if (pending.type != nullptr) {
        PyErr_Restore(pending.type, pending.value, pending.traceback);
        pending = PendingException{};
        return true;
    }
    const char* message = ruvel_get_last_error_message();
    if (message == nullptr) return PyErr_Occurred() != nullptr;
    PyObject* error_class = ruvel_error_class();
    if (error_class != nullptr) PyErr_SetString(error_class, message);
    return true;
}

// The handle behind a Python object of the handle's class; false with a
// TypeError set otherwise.
template <typename Handle>
bool handle_from_object(PyObject* object, swig_type_info* type, Handle& handle) {
    void* pointer = nullptr;
    if (!SWIG_IsOK(SWIG_ConvertPtr(object, &pointer, type, 0)) || pointer == nullptr) {
        PyErr_Format(PyExc_TypeError, "expected a %s", type->str);
        return false;
    }
    handle = *static_cast<Handle*>(pointer);
    return true;
}

// Copies a sequence of handle objects; false with a TypeError set when the
// object is no sequence or an element is no handle of the class.
template <typename Handle>
bool handles_from_sequence(PyObject* sequence, swig_type_info* type, std::vector<Handle>& handles) {
    PyObject* items = PySequence_Fast(sequence, "expected a sequence of handles");
    if (items == nullptr) return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
    handles.resize(static_cast<std::size_t>(size));
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < size; ++i) {
        ok = handle_from_object(PySequence_Fast_GET_ITEM(items, i), type, handles[static_cast<std::size_t>(i)]);
    }
    Py_DECREF(items);
    return ok;
}

// A sequence of pairs of handles, split into two arrays of one length.
template <typename First, typename Second>
struct HandlePairs {
    std::vector<First> first;
    std::vector<Second> second;

    bool assign(PyObject* sequence, swig_type_info* first_type, swig_type_info* second_type) {
        PyObject* items = PySequence_Fast(sequence, "expected a sequence of pairs");
        if (items == nullptr) return false;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
        bool ok = true;
        for (Py_ssize_t i = 0; ok && i < size; ++i) {
            PyObject* pair = PySequence_Fast_GET_ITEM(items, i);
            First a{};
            Second b{};
            ok = PyTuple_Check(pair) && PyTuple_GET_SIZE(pair) == 2;
            if (!ok) PyErr_SetString(PyExc_TypeError, "expected pairs (instance, value)");
            ok = ok && handle_from_object(PyTuple_GET_ITEM(pair, 0), first_type, a) &&
                 handle_from_object(PyTuple_GET_ITEM(pair, 1), second_type, b);
            if (ok) {
                first.push_back(a);
                second.push_back(b);
            }
        }
        Py_DECREF(items);
        return ok;
    }
};

// A sequence of str as the array of C texts the interface takes; the texts
// live as long as the list.
class TextList {
public:
    bool assign(PyObject* sequence) {
        PyObject* items = PySequence_Fast(sequence, "expected a sequence of str");
        if (items == nullptr) return false;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(items);
        bool ok = true;
        for (Py_ssize_t i = 0; ok && i < size; ++i) {
            const char* text = PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(items, i));
            ok = text != nullptr;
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

// A Python proxy of the class of `Handle` over a copy of a view the library
// lends to a callback. The proxy owns its copy; `invalidate` empties the
// copy when the callback returns, so that a proxy the callable kept raises
// the error-handle error instead of reading what the library has freed.
template <typename Handle>
class LentView {
public:
    LentView(Handle view, swig_type_info* type)
        : copy_(new Handle(view)), proxy_(SWIG_InternalNewPointerObj(copy_, type, SWIG_POINTER_OWN)) {
        if (proxy_ == nullptr) delete copy_;
    }
    ~LentView() {
        if (proxy_ == nullptr) return;
        copy_->repr = nullptr;
        Py_DECREF(proxy_);
    }
    LentView(const LentView&) = delete;
    LentView& operator=(const LentView&) = delete;

    PyObject* proxy() const { return proxy_; }

private:
    Handle* copy_;
    PyObject* proxy_;
};

}  // namespace ruvel_py
