// Camera-file errors: the code table, shared error records and the latest-error holder.
#include "ZTML/ZTML_Errors.h"

#include <cstring>

namespace ZTML {

// Describes failures as a code, an optional comment and a link to the error that caused them. Each
// Error points to an immutable record that copies and longer chains share, and no record at all
// means plain success. Records are built in one place, which also composes their full text; next()
// and skip_next() then follow the links towards the cause. ErrorHandlerBase keeps the latest error
// for the classes derived from it. Codes index this table directly, so its rows must stay in the
// order of the enum, with the catch-all row last.
const char* const Error::ErrorCodeMessages[Error::ErrorCodeCount + 1][2] = {
	{"NoError", "No Error"},
	{"Inherited", "Inherited an error from a previous operation. Step through the stack to determine the cause."},
	{"Unknown", "The error is unknown. Check the custom comment for possible additional details."},
	{"FileMissing", "A file is missing."},
	{"FileLoadFailure", "A file could not be loaded."},
	{"FileWriteFailure", "A file write operation has failed."},
	{"InsufficientOutputBuffer", "The provided output buffer was insufficient to write the output data."},
	{"InvalidXmlData", "The provided XML data is invalid, or improperly formatted."},
	{"XmlParsingError", "The XML parser failed on the provided data."},
	{"XmlEmittingError", "The XML emitter failed."},
	{"InvalidCameraProperty", "The specified property does not exist."},
	{"MissingChildProperty", "The node is missing a child property."},
	{"InvalidChildProperty", "The specified child node does not exist."},
	{"UnknownPropertyType", "An unknown property type was provided."},
	{"IncompatibleIterators", "An iterator operation failed because the provided iterators are incompatible."},
	{"AttributeMissing", "The element does not have an attribute of the specified name."},
	{"InvalidAttributeData", "The element attribute exists, but has invalid data."},
	{"DataConversionError", "A data conversion failed."},
	{"InternalAllocationFailure",
	 "Unable to allocate data for the requested operation. System memory may be exhausted."},
	{"NullHandle", "Unable to proceed using the provided null handle."},
	{"NullHandlePointer", "Unable to proceed using the provided null handle pointer."},
	{"InvalidArgument", "Function called with a null or unusable argument."},
	{"UnknownErrorCode/ErrorCodeCount",
	 "The specified error code does not exist. Error::Unknown should have been used instead."},
};

namespace {

// Keeps table lookups in bounds: a code beyond ErrorCodeCount falls back to the last row, which
// reports an unknown code.
Error::ErrorCodes clampCode(Error::ErrorCodes code)
{
	return code > Error::ErrorCodeCount ? Error::ErrorCodeCount : code;
}

} // namespace

// One immutable error record; chains share the records of their inner errors.
class Error::PrivateData {
public:
	ErrorCodes m_code;
	std::string m_comment;
	std::string m_what;
	// The error that led to this one; null at the end of the chain.
	std::shared_ptr<const PrivateData> m_queue;

	static std::shared_ptr<const PrivateData> make(ErrorCodes code, std::string comment,
	                                               std::shared_ptr<const PrivateData> queue)
	{
		auto s = std::make_shared<PrivateData>();
		// Clamped before it is stored, because the lines below use it as a table index.
		s->m_code = clampCode(code);
		s->m_comment = std::move(comment);
		// Composed once here, so what() only has to hand out a pointer. FileMissing with the
		// comment "x.xml" reads "FileMissing : A file is missing. : x.xml".
		s->m_what = std::string(ErrorCodeMessages[s->m_code][0]) + " : " + ErrorCodeMessages[s->m_code][1];
		if (!s->m_comment.empty())
			s->m_what += " : " + s->m_comment;
		s->m_queue = std::move(queue);
		return s;
	}
	static std::shared_ptr<const PrivateData> queueOf(const Error& root)
	{
		// A root that reports success is no cause and is left out, so following a chain never
		// passes through a NoError record.
		return root.pd && root.pd->m_code != NoError ? root.pd : nullptr;
	}
};

// Returns a pointer into the given text, not a copy: "src/io/a.cpp" gives "a.cpp", and a name
// without a slash comes back whole.
const char* FILE_NAME_ONLY(const char* file)
{
	const char* slash = std::strrchr(file, '/');
	return slash ? slash + 1 : file;
}

// Puts the place of the error behind the comment: "bad", "src/a.cpp", "load" and 12 give "bad
// (a.cpp, load, 12)". A null comment leaves just the part in parentheses, and a null file or
// function becomes empty text.
std::string LOCAL_COMMENT(const char* file, const char* function, int line, const char* comment)
{
	std::string s;
	if (comment) {
		s = comment;
		s += ' ';
	}
	s += '(';
	s += FILE_NAME_ONLY(file ? file : "");
	s += ", ";
	s += function ? function : "";
	s += ", ";
	s += std::to_string(line);
	s += ')';
	return s;
}

// Success is reported after almost every operation: a plain NoError holds no record at all, so
// making and copying one touches no memory but its own.
std::shared_ptr<const Error::PrivateData> Error::PlainRecord(Error::ErrorCodes code)
{
	return Error::PrivateData::make(code, {}, nullptr);
}

static const char* PlainNoErrorText()
{
	// Built on the first call and kept until the program ends, so the returned pointer does not
	// depend on any Error object.
	static const std::string text =
		std::string(Error::ErrorCodeMessages[Error::NoError][0]) + " : " + Error::ErrorCodeMessages[Error::NoError][1];
	return text.c_str();
}


// The comment is replaced by empty text when null, since a std::string cannot be made from a null
// pointer.
Error::Error(ErrorCodes code, const char* comment, const Error& root)
    : pd(PrivateData::make(code, comment ? comment : "", PrivateData::queueOf(root)))
{
}

Error::Error(ErrorCodes code, const char* file, const char* function, int line, const char* comment,
             const Error& root)
    : pd(PrivateData::make(code, LOCAL_COMMENT(file, function, line, comment), PrivateData::queueOf(root)))
{
}


Error::Error(const ErrorHandlerBase& handler) : Error(handler.error()) {}

Error::Error(std::shared_ptr<const PrivateData> record) : pd(std::move(record)) {}


Error& Error::operator=(const ErrorHandlerBase& handler)
{
	return *this = handler.error();
}

Error::ErrorCodes Error::code() const
{
	return pd ? pd->m_code : NoError;
}

const char* Error::comment() const
{
	return pd ? pd->m_comment.c_str() : "";
}

// The text belongs to the shared record, so the pointer holds only while some Error or chain still
// refers to that record.
const char* Error::what() const noexcept
{
	return pd ? pd->m_what.c_str() : PlainNoErrorText();
}

const char* Error::name() const
{
	return ErrorCodeMessages[clampCode(code())][0];
}

const char* Error::message() const
{
	return ErrorCodeMessages[clampCode(code())][1];
}

// True means success, so if (err) enters the branch where nothing went wrong.
Error::operator bool() const
{
	return code() == NoError;
}

// Compares codes only; two errors with different comments or causes still count as equal.
bool Error::operator==(const Error& other) const
{
	return code() == other.code();
}

bool Error::operator!=(const Error& other) const
{
	return code() != other.code();
}

bool Error::operator==(ErrorCodes other) const
{
	return code() == other;
}

bool Error::operator!=(ErrorCodes other) const
{
	return code() != other;
}

bool Error::operator<(const Error& other) const
{
	return code() < other.code();
}

Error Error::next() const
{
	const auto& q = pd ? pd->m_queue : nullptr;
	// The end of a chain is reported as NoError, so a loop over next() can stop at the first
	// success.
	return q ? Error(q) : Error(NoError);
}

Error Error::skip_next(ErrorCodes skip_all) const
{
	auto q = pd ? pd->m_queue : nullptr;
	// The search begins at the cause, not at this error's own code. For Inherited, Inherited,
	// FileMissing, skipping Inherited returns FileMissing; if nothing else is left, the result is
	// NoError.
	while (q && q->m_code == skip_all)
		q = q->m_queue;
	return q ? Error(q) : Error(NoError);
}


// True when the latest error is a real one, in line with Error's own conversion, where success is
// true.
bool ErrorHandlerBase::operator!() const
{
	return m_error.code() != Error::NoError;
}

Error ErrorHandlerBase::clear_error()
{
	// Copied before the reset, so the caller still receives the error that was cleared.
	Error was = m_error;
	m_error = Error(Error::NoError);
	return was;
}

ErrorHandlerBase ErrorHandlerBase::operator=(const ErrorHandlerBase& to_copy)
{
	m_error = to_copy.m_error;
	return *this;
}


} // namespace ZTML
