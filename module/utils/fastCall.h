// The calls made once per frame, without the binding library's general call path: a fast entry
// in front of a binding takes the common call itself, with the library's record of the class
// looked up once, and hands every other call to the binding, which answers it as ever (its
// conversions, its errors).
#pragma once

#include <pybind11/pybind11.h>

#include <cxxabi.h>
#include <string>
#include <typeinfo>
#include <utility>

namespace ZTpy
{

// The binding library's record of class T, looked up on the first call (classes are registered
// when the module starts, before any binding is called) and kept: it lives as long as the class.
template <class T> const pybind11::detail::type_info *classRecord()
{
	static const pybind11::detail::type_info *const record =
	    pybind11::detail::get_type_info(typeid(T), /*throw_if_missing=*/true);
	return record;
}

// The object `self` as a T, as the binding library's first try of a call takes it (no
// conversion); null when the library would not take it so.
template <class T> T *asSelf(PyObject *self)
{
	const pybind11::detail::type_info *record = classRecord<T>();
	if (!PyObject_TypeCheck(self, record->type))
		return nullptr;
	pybind11::detail::type_caster_generic caster(record);
	if (!caster.load(self, false) || !caster.value)
		return nullptr;
	return static_cast<T *>(caster.value);
}

// The new object of class T holding `record` (moved into it), as a binding returning a T by
// value hands it back.
template <class T> PyObject *fresh(T &&record)
{
	return pybind11::detail::type_caster_generic::cast(
	           &record, pybind11::return_value_policy::move, pybind11::handle(), classRecord<T>(),
	           [](const void *from) -> void * { return new T(*static_cast<const T *>(from)); },
	           [](const void *from) -> void * {
		           return new T(std::move(*const_cast<T *>(static_cast<const T *>(from))));
	           })
	    .ptr();
}

// Inside a catch block of a fast entry: the exception set as the binding library sets it for a
// binding (its translators, in their order); answers null, the entry's answer.
inline PyObject *raiseAsBinding()
{
	namespace detail = pybind11::detail;
	try {
		throw;
	} catch (pybind11::error_already_set &e) {
		e.restore();
	} catch (abi::__forced_unwind &) {
		throw;
	} catch (...) {
		if (!detail::apply_exception_translators(
		        detail::get_local_internals().registered_exception_translators) &&
		    !detail::apply_exception_translators(
		        detail::get_internals().registered_exception_translators))
			PyErr_SetString(PyExc_SystemError,
			                "Exception escaped from default exception translator!");
	}
	return nullptr;
}

// The entry's description: name and text as the binding's, for the life of the process.
inline PyMethodDef *entryOf(PyMethodDef def, const pybind11::handle binding)
{
	const pybind11::object doc = binding.attr("__doc__");
	def.ml_name = (new std::string(pybind11::str(binding.attr("__name__"))))->c_str();
	def.ml_doc = doc.is_none() ? nullptr : (new std::string(pybind11::str(doc)))->c_str();
	return new PyMethodDef(def);
}

// Puts the fast entry `def` (METH_FASTCALL | METH_KEYWORDS) in front of the method `name` of
// `cls`: called with the method's function as its first argument, then the call's arguments.
inline void speedUpMethod(pybind11::handle cls, const char *name, PyMethodDef def)
{
	namespace py = pybind11;
	const py::object method = cls.attr("__dict__")[name];
	const py::handle binding = PyInstanceMethod_Function(method.ptr());
	const py::object module = binding.attr("__module__");
	py::object entry = py::reinterpret_steal<py::object>(
	    PyCFunction_NewEx(entryOf(def, binding), binding.ptr(), module.ptr()));
	if (!entry)
		throw py::error_already_set();
	py::object wrapped = py::reinterpret_steal<py::object>(PyInstanceMethod_New(entry.ptr()));
	if (!wrapped)
		throw py::error_already_set();
	py::setattr(cls, name, wrapped);
}

// Puts the fast getter `def` (METH_FASTCALL | METH_KEYWORDS) in front of the read-only property
// `name` of `cls`: called with the property's getter as its first argument, then the arguments
// of the getter's call (the object).
inline void speedUpProperty(pybind11::handle cls, const char *name, PyMethodDef def)
{
	namespace py = pybind11;
	const py::object property = cls.attr("__dict__")[name];
	const py::object getter = property.attr("fget");
	const py::object module = getter.attr("__module__");
	py::object entry = py::reinterpret_steal<py::object>(
	    PyCFunction_NewEx(entryOf(def, getter), getter.ptr(), module.ptr()));
	if (!entry)
		throw py::error_already_set();
	py::setattr(cls, name,
	            py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject *>(&PyProperty_Type))(
	                entry, property.attr("fset"), property.attr("fdel"),
	                property.attr("__doc__")));
}

} // namespace ZTpy
