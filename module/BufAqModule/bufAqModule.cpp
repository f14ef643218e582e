// The BufferAcquisition submodule: every item in its registration order, members in theirs.
#include "module/BufAqModule/bufAqModule.h"

#include "module/BufAqModule/BufferInfo.h"
#include "module/BufAqModule/CircularAcquisition.h"
#include "module/BufAqModule/SeqAcquisition.h"
#include "module/BufAqModule/bufAqDocs.h"
#include "module/BufAqModule/bufAqEnums.h"
#include "module/BufAqModule/exposureDocs.h"
#include "module/BufAqModule/registerAccess.h"
#include "module/utils/fastCall.h"

#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <climits>
#include <cstdint>
#include <initializer_list>

namespace py = pybind11;
namespace docs = ZTdocs::bufAq;

namespace
{

// One enum member as the binding needs it. The rows come from the same member tables as the
// enumerators in bufAqEnums.h, so a name, value or text is changed in one place and both sides
// follow.
struct tMemberRow {
	const char *name;
	int value;
	const char *doc;
};

// Takes the same four parameters as the enumerator macro, because the tables pass all four, but
// drops the C++ name. A table entry (A, "B", 4, "text") becomes the row {"B", 4, "text"}, and the
// trailing comma lets the entries stand one after another in the array initializer.
#define ZT_MEMBER_ROW(cppName, pythonName, value, doc) {pythonName, value, doc},
const tMemberRow kOpenOptions[] = {ZT_BUFAQ_OPEN_OPTIONS(ZT_MEMBER_ROW)};
const tMemberRow kSetupOptions[] = {ZT_BUFAQ_SETUP_OPTIONS(ZT_MEMBER_ROW)};
const tMemberRow kErrorMode[] = {ZT_BUFAQ_ERROR_MODE(ZT_MEMBER_ROW)};
const tMemberRow kInterfaceType[] = {ZT_BUFAQ_INTERFACE_TYPE(ZT_MEMBER_ROW)};
const tMemberRow kAcqControlOptions[] = {ZT_BUFAQ_ACQ_CONTROL_OPTIONS(ZT_MEMBER_ROW)};
const tMemberRow kAcqCommands[] = {ZT_BUFAQ_ACQ_COMMANDS(ZT_MEMBER_ROW)};
const tMemberRow kInquireParams[] = {ZT_BUFAQ_INQUIRE_PARAMS(ZT_MEMBER_ROW)};
const tMemberRow kWriteOptions[] = {ZT_BUFAQ_WRITE_OPTIONS(ZT_MEMBER_ROW)};
const tMemberRow kTriggerModes[] = {ZT_BUFAQ_TRIGGER_MODES(ZT_MEMBER_ROW)};
const tMemberRow kTriggerPolarity[] = {ZT_BUFAQ_TRIGGER_POLARITY(ZT_MEMBER_ROW)};
#undef ZT_MEMBER_ROW

// How an enum behaves in Python: without arithmetic and bit operators, with them, or with them and
// its members also copied into the submodule itself.
enum tEnumKind { kPlain, kArithmetic, kArithmeticExported };

// Registers one enum and its members. N is deduced from the row array, so a longer table needs no
// change here, but E has to be named by the caller and nothing ties it to the rows: the casts
// below would accept the table of another enum.
template <class E, size_t N>
void addEnum(py::module_ &m, const char *name, const char *doc, const tMemberRow (&rows)[N],
             tEnumKind kind = kPlain)
{
	// The enum object is taken by value, which is cheap and correct: it is a handle, so the copy
	// adds its members to the same Python type.
	auto fill = [&](py::enum_<E> e) {
		for (const tMemberRow &row : rows)
			e.value(row.name, static_cast<E>(row.value), row.doc);
		// Has to follow the loop, since export_values copies only the members that are already
		// there.
		if (kind == kArithmeticExported)
			e.export_values();
	};
	// The arithmetic tag is a constructor argument with a type of its own, so it can't be chosen
	// by a run-time value inside one call. Hence two constructor calls that share the filling.
	if (kind == kPlain)
		fill(py::enum_<E>(m, name, doc));
	else
		fill(py::enum_<E>(m, name, doc, py::arithmetic()));
}

void addRecords(py::module_ &m)
{
	// The property names matter beyond this function: speedUpFrameCalls looks up the same eight
	// names later, so renaming one here means renaming it there.
	py::class_<BufferInfo>(m, "BufferInfo", docs::kBufferInfo)
	    .def(py::init<>())
	    .def_property_readonly("FrameCount", &BufferInfo::getFrameCount, docs::kFrameCount)
	    .def_property_readonly("TimeStamp", &BufferInfo::getTimeStamp, docs::kTimeStamp)
	    .def_property_readonly("BufferNumber", &BufferInfo::getBufferNumber,
	                           docs::kBufferNumber)
	    .def_property_readonly("NumLinesAcquired", &BufferInfo::getNumLinesAcquired,
	                           docs::kNumLinesAcquired)
	    .def_property_readonly("NumItemsOnQueue", &BufferInfo::getNumItemsOnQueue,
	                           docs::kNumItemsOnQueue)
	    .def_property_readonly("CXPSrcTag", &BufferInfo::getCXPSrcTag, docs::kCXPSrcTag)
	    .def_property_readonly("CXPXOffset", &BufferInfo::getCXPXOffset, docs::kCXPXOffset)
	    .def_property_readonly("CXPYOffset", &BufferInfo::getCXPYOffset, docs::kCXPYOffset);

	// Instances come only from getProperties and GetAcqStatus: no constructors.
	py::class_<BoardProperties>(m, "BoardProperties", docs::kBoardProperties)
	    .def_readonly("InterfaceType", &BoardProperties::_InterfaceType,
	                  docs::kInterfaceTypeProp)
	    .def_readonly("VFGNum", &BoardProperties::_VFGNum, docs::kVFGNum)
	    .def_readonly("ModelName", &BoardProperties::_ModelName, docs::kModelName)
	    .def_readonly("FamilyName", &BoardProperties::_FamilyName, docs::kFamilyName);

	// Unlike the two records above, these fields can be assigned from Python.
	py::class_<structAcqStatus>(m, "AcqStatus", docs::kAcqStatus)
	    .def_readwrite("Start", &structAcqStatus::Start, docs::kStatusStart)
	    .def_readwrite("Stop", &structAcqStatus::Stop, docs::kStatusStop)
	    .def_readwrite("Abort", &structAcqStatus::Abort, docs::kStatusAbort)
	    .def_readwrite("Pause", &structAcqStatus::Pause, docs::kStatusPause)
	    .def_readwrite("Cleanup", &structAcqStatus::Cleanup, docs::kStatusCleanup)
	    .def_readwrite("Unknown", &structAcqStatus::Unknown, docs::kStatusUnknown);
}

// Binds the three classes from base to derived. The binding library needs a base class registered
// before a class that names it as its base, so this order can't be turned round.
void addAcquisitionClasses(py::module_ &m)
{
	using BA = BufferedAcquisition;
	// A default argument is converted to a Python object as soon as def runs, so the OpenOptions
	// enum has to be registered before this function is called.
	const auto initialize = OpenOptions::Initialize;
	py::class_<BA> buffered(m, "clsBufferedAcquisition");
	// Overloads of Open are tried in the order they are defined, first without conversions.
	// Open(True) therefore matches the bool form, while Open(1) is refused there, as an int is no
	// bool without conversion, and lands on the board index form. Open(1, "name") fails there too,
	// since a string is no OpenOptions, and reaches the camera file form.
	buffered.def(py::init<>())
	    .def("Open", py::overload_cast<bool, OpenOptions>(&BA::Open), py::arg("CLonly") = false,
	         py::arg("modeFlag") = initialize, docs::kOpenDialog)
	    .def("Open", py::overload_cast<int, OpenOptions>(&BA::Open), py::arg("sNdx"),
	         py::arg("modeFlags") = initialize, docs::kOpenIndex)
	    .def("Open", py::overload_cast<int, const std::string &, OpenOptions>(&BA::Open),
	         py::arg("sNdx"), py::arg("camFileName"), py::arg("modeFlags") = initialize,
	         docs::kOpenCameraFile)
	    .def("BufferSetup", &BA::BufferSetup, py::arg("numBuffers"), py::arg("xoffset") = 0,
	         py::arg("yoffset") = 0, py::arg("xsize") = 0, py::arg("ysize") = 0,
	         docs::kBufferSetup)
	    // Without conversion: the board writes into the caller's array itself.
	    .def("BufferSetupUser", &BA::BufferSetupUser<uint8_t>, py::arg("bufArray").noconvert(),
	         py::arg("numBuffers"), py::arg("xoffset") = 0, py::arg("yoffset") = 0,
	         py::arg("xsize") = 0, py::arg("ysize") = 0, docs::kBufferSetupUser8)
	    .def("BufferSetupUser", &BA::BufferSetupUser<uint16_t>, py::arg("bufArray").noconvert(),
	         py::arg("numBuffers"), py::arg("xoffset") = 0, py::arg("yoffset") = 0,
	         py::arg("xsize") = 0, py::arg("ysize") = 0, docs::kBufferSetupUser16)
	    .def("BufferCleanup", &BA::BufferCleanup, docs::kBufferCleanup)
	    .def("Close", &BA::Close, docs::kClose)
	    .def("GetAcqStatus", &BA::getAcqStatus, docs::kGetAcqStatus)
	    .def("GetCaptureStatus", &BA::getCaptureStatus, docs::kGetCaptureStatus)
	    .def("GetBoardInfo", &BA::getBoardInfo, docs::kGetBoardInfo)
	    .def_property_readonly("isBoardOpen", &BA::isBoardOpen, docs::kIsBoardOpen)
	    .def_property_readonly("isBufSetup", &BA::isBoardSetup, docs::kIsBufSetup)
	    .def("GetBoardNumber", &BA::getBoardNumber, docs::kGetBoardNumber)
	    .def("SetTriggerMode", &BA::SetTriggerMode, py::arg("triggerMode"),
	         py::arg("triggerPolarity"), docs::kSetTriggerMode)
	    .def("GetTriggerMode", &BA::GetTriggerMode, docs::kGetTriggerMode)
	    .def("GetTriggerPolarity", &BA::GetTriggerPolarity, docs::kGetTriggerPolarity)
	    .def("SWTrigger", &BA::IssueSoftwareTrigger, docs::kSWTrigger)
	    .def("GetExposureControl", &BA::GetExposureControl, docs::kGetExposureControl)
	    .def("SetExposureControl", &BA::SetExposureControl, docs::kSetExposureControl)
	    .def("WriteBuffer", &BA::WriteBuffer, py::arg("fileName"), py::arg("bufferNumber"),
	         py::arg("writeBufferOptions") = 0, docs::kWriteBuffer)
	    // The second and third names carry the first buffer and the count.
	    .def("WriteBuffers", &BA::WriteBuffers, py::arg("fileName"), py::arg("bufferNumber"),
	         py::arg("StartNum"), py::arg("writeBufferOptions") = 0, docs::kWriteBuffers)
	    .def("ReadImageFiles", &BA::ReadImageFiles, py::arg("fileName"),
	         py::arg("NumImages") = 1, docs::kReadImageFiles);
	// Called between the two runs of def to keep the registration order. It gets the base class
	// object, so what it binds there is inherited by both derived classes.
	addRegisterAccess(buffered);
	buffered.def("getProperties", &BA::getProperties, docs::kGetProperties)
	    .def_property_readonly("isGn2", &BA::isGen2, docs::kIsGn2);

	// Naming BA as the base makes the methods bound above available on this class too, and lets
	// its objects be passed where the base is expected.
	py::class_<CircularAcquisition, BA>(m, "clsCircularAcquisition", docs::kCircularAcquisition)
	    .def(py::init<>())
	    .def(py::init<ErrorMode>(), py::arg("ErrorMode"))
	    .def("AqSetup", &CircularAcquisition::AqSetup, docs::kAqSetup)
	    .def_property_readonly("isAqSetup", &CircularAcquisition::isAqSetup, docs::kIsAqSetup)
	    .def("AqControl", &CircularAcquisition::AqControl, py::arg("cmd"), py::arg("options"),
	         docs::kAqControlCircular)
	    .def("WaitForFrame", &CircularAcquisition::WaitForFrame, py::arg("timeout"),
	         docs::kWaitForFrame)
	    .def("AqCleanup", &CircularAcquisition::AqCleanup, docs::kAqCleanup);

	// AqControl is bound again, which hides the circular class's entry instead of adding an
	// overload to it. WaitForFrame is not, so a sequence object finds the entry of the circular
	// class, including the fast one put there later.
	py::class_<SeqAcquisition, CircularAcquisition>(m, "clsSeqAcquisition",
	                                                docs::kSeqAcquisition)
	    .def(py::init<>())
	    .def("AqControl", &SeqAcquisition::AqControl, py::arg("cmd"), py::arg("options"),
	         docs::kAqControlSeq)
	    .def("WaitSequenceDone", &SeqAcquisition::WaitSequenceDone, docs::kWaitSequenceDone);
}

void addExposureControl(py::module_ &m)
{
	using E = ExposureControl;
	// The constructor's arguments have no names, so Python has to pass all five by position. The
	// two NTG enums are registered only afterwards, by addNTGEnums; that works because argument
	// types are looked up when a call is made and no default value here needs them. Binding
	// equality without a hash makes the objects unhashable, so they can't be dictionary keys.
	py::class_<E>(m, "ExposureControl", docs::kExposureControl)
	    .def(py::init<double, double, NTGTrigModes, bool, NTGOutputSignal>())
	    .def(py::self == py::self)
	    .def(py::self != py::self)
	    .def_property("ExposurePeriod", &E::getExposurePeriod, &E::setExposurePeriod,
	                  docs::kExposurePeriod)
	    .def_property("LineFramePeriod", &E::getLineFramePeriod, &E::setLineFramePeriod,
	                  docs::kLineFramePeriod)
	    .def_property("TriggerMode", &E::getTriggerMode, &E::setTriggerMode,
	                  docs::kNTGTriggerMode)
	    .def_property("AssertHigh", &E::getAssertHigh, &E::setAssertHigh, docs::kAssertHigh)
	    .def_property("OutputSignal", &E::getOutputSignal, &E::setOutputSignal,
	                  docs::kOutputSignal);
}

void addNTGEnums(py::module_ &m)
{
	// These members come from enumerators declared elsewhere, not from the member tables, so they
	// are listed by hand. They are not exported and need the enum's name in front.
	py::enum_<NTGTrigModes>(m, "NTGTrigModes", docs::kNTGTrigModes)
	    .value("FreeRun", NTGFreeRun, "Free run mode.")
	    .value("OneShotTrigger", NTGOneShotTrigger, "One shot trigger mode.")
	    .value("OneShotEncoder", NTGOneShotEncoder, "One shot encoder mode.");
	// Kept in a variable because the members are added in three steps, with the export at the very
	// end.
	py::enum_<NTGOutputSignal> outputs(m, "NTGOutputSignal", docs::kNTGOutputSignal);
	outputs.value("OutputCC1", OutputCC1, "Output on the CC1 signal.")
	    .value("OutputCC2", OutputCC2, "Output on the CC2 signal.")
	    .value("OutputCC3", OutputCC3, "Output on the CC3 signal.")
	    .value("OutputCC4", OutputCC4, "Output on the CC4 signal.");
	// Texts and names are matched by index, so both arrays need the seven entries that the loop
	// below counts on.
	static const char *const kGP[] = {"Output on the GPOUT0 signal.", "Output on the GPOUT1 signal.",
	                                  "Output on the GPOUT2 signal.", "Output on the GPOUT3 signal.",
	                                  "Output on the GPOUT4 signal.", "Output on the GPOUT5 signal.",
	                                  "Output on the GPOUT6 signal."};
	static const char *const kGPNames[] = {"OutputGP0", "OutputGP1", "OutputGP2", "OutputGP3",
	                                       "OutputGP4", "OutputGP5", "OutputGP6"};
	// Each output is the first one's value shifted by its index: i = 3 gives eight times
	// OutputGP0, bound as OutputGP3. This holds only while the enumerators keep doubling from
	// OutputGP0 upwards.
	for (int i = 0; i < 7; i++)
		outputs.value(kGPNames[i], NTGOutputSignal(OutputGP0 << i), kGP[i]);
	// The export closes the chain so that the CC, GP and input members all reach the submodule.
	outputs.value("InputTrig", InputTrig, "Output goes to Trigger input.")
	    .value("InputEncA", InputEncA, "Output goes to Encoder A input.")
	    .value("InputEncB", InputEncB, "Output goes to Encoder B input.")
	    .export_values();
}

// The frame wait's fast entry: a.WaitForFrame(ms), ms an int (utils/fastCall).
PyObject *fastWaitForFrame(PyObject *binding, PyObject *const *args, Py_ssize_t nargs,
                           PyObject *names)
{
	// Here args[0] is the object and args[1] the timeout. A keyword call such as
	// WaitForFrame(timeout=100), a bool or a wrong argument count goes to the ordinary binding
	// below, which applies its own conversions and raises its own errors.
	if (nargs == 2 && !names && PyLong_CheckExact(args[1])) {
		int overflow = 0;
		// On overflow this sets the flag without raising a Python error, so nothing has to be
		// cleared before falling back. Where long has 64 bits, 3000000000 fits it but not an int,
		// hence the separate range test.
		const long ms = PyLong_AsLongAndOverflow(args[1], &overflow);
		// What the binding takes for an int.
		if (!overflow && ms >= INT_MIN && ms <= INT_MAX) {
			if (CircularAcquisition *self = ZTpy::asSelf<CircularAcquisition>(args[0])) {
				// A C++ exception must not pass through the interpreter's C code, so all are
				// caught here. Both paths return at once: falling through to the binding after the
				// call had been made would wait a second time.
				try {
					return ZTpy::fresh(self->WaitForFrame(int(ms)));
				} catch (...) {
					return ZTpy::raiseAsBinding();
				}
			}
		}
	}
	// The arguments are handed on untouched and the plain count carries no offset flag, so the
	// callee may not write to the slot before args.
	return PyObject_Vectorcall(binding, args, size_t(nargs), names);
}

// A frame record's fast getter (utils/fastCall).
template <auto Field>
PyObject *fastInfo(PyObject *binding, PyObject *const *args, Py_ssize_t nargs, PyObject *names)
{
	// The field is a template argument, so each one gets a function of its own that fits the C
	// signature. It reads the field directly, not through the getter bound in addRecords; a getter
	// that came to do more would also need a change here. The release passes the new reference to
	// the caller, which the temporary would otherwise drop.
	if (nargs == 1 && !names)
		if (const BufferInfo *info = ZTpy::asSelf<BufferInfo>(args[0]))
			return py::cast(info->*Field).release().ptr();
	return PyObject_Vectorcall(binding, args, size_t(nargs), names);
}

// Tells the interpreter to pass an argument array, a count and the keyword names, which is the
// parameter list of both fast functions.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// The method table stores one general function type, so the pointer is cast, by way of a neutral
// one. The compiler then no longer checks the signature: the flags alone decide how the function
// is called and have to match it.
template <class Entry> PyMethodDef entry(Entry *function, int flags)
{
	return {"", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), flags,
	        nullptr};
}

// What a frame loop calls once a frame, WaitForFrame and the record's getters, without the
// binding library's general call path.
void speedUpFrameCalls(py::module_ &m)
{
	// Looks the classes up by name, so it can run only after addRecords and addAcquisitionClasses;
	// a missing attribute would raise an error during import.
	ZTpy::speedUpMethod(m.attr("clsCircularAcquisition"), "WaitForFrame",
	                    entry(&fastWaitForFrame, kFast));
	const py::object info = m.attr("BufferInfo");
	// Each name has to be paired with the field that its getter returns. The compiler can't check
	// this, and a mismatch would quietly yield another field's value.
	ZTpy::speedUpProperty(info, "FrameCount", entry(&fastInfo<&BufferInfo::frameCount>, kFast));
	ZTpy::speedUpProperty(info, "TimeStamp", entry(&fastInfo<&BufferInfo::timeStamp>, kFast));
	ZTpy::speedUpProperty(info, "BufferNumber",
	                      entry(&fastInfo<&BufferInfo::bufferNumber>, kFast));
	ZTpy::speedUpProperty(info, "NumLinesAcquired",
	                      entry(&fastInfo<&BufferInfo::numLinesAcquired>, kFast));
	ZTpy::speedUpProperty(info, "NumItemsOnQueue",
	                      entry(&fastInfo<&BufferInfo::numItemsOnQueue>, kFast));
	ZTpy::speedUpProperty(info, "CXPSrcTag", entry(&fastInfo<&BufferInfo::cxpSrcTag>, kFast));
	ZTpy::speedUpProperty(info, "CXPXOffset", entry(&fastInfo<&BufferInfo::cxpXOffset>, kFast));
	ZTpy::speedUpProperty(info, "CXPYOffset", entry(&fastInfo<&BufferInfo::cxpYOffset>, kFast));
}

} // namespace

// Builds the whole submodule when the extension is imported. The order of calls is partly a matter
// of need, as noted at the steps below.
void init_bufAqModule(py::module_ &module)
{
	py::module_ m = module.def_submodule("BufferAcquisition", docs::kSubmodule);
	// Comes before the acquisition classes because the default of Open's mode argument is a member
	// of this enum.
	addEnum<OpenOptions>(m, "BoardOpenOptions", docs::kOpenOptions, kOpenOptions, kArithmetic);
	addEnum<SetupOptions>(m, "SetupOptions", docs::kSetupOptions, kSetupOptions,
	                      kArithmeticExported);
	addEnum<ErrorMode>(m, "ErrorMode", docs::kErrorMode, kErrorMode);
	addRecords(m);
	addAcquisitionClasses(m);
	// Needs both the records and the acquisition classes to be in place.
	speedUpFrameCalls(m);
	addExposureControl(m);
	// The enums from here on can follow the classes, since none of the defaults bound above is a
	// member of one of them.
	addEnum<InterfaceType>(m, "InterfaceType", docs::kInterfaceType, kInterfaceType);
	addEnum<AcqControlOptions>(m, "AcqControlOptions", docs::kAcqControlOptions,
	                           kAcqControlOptions);
	addEnum<AcqCommands>(m, "AcqCommands", docs::kAcqCommands, kAcqCommands);
	addEnum<enumInquireParams>(m, "InquireParams", docs::kInquireParams, kInquireParams);
	addEnum<WriteOptions>(m, "WriteOptions", docs::kWriteOptions, kWriteOptions, kArithmetic);
	addEnum<TriggerModes>(m, "TriggerModes", docs::kTriggerModes, kTriggerModes);
	addNTGEnums(m);
	addEnum<TriggerPolarity>(m, "TriggerPolarity", docs::kTriggerPolarity, kTriggerPolarity);
}
