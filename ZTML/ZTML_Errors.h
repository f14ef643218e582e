// Camera-file errors: codes, texts, inner-error chains, and the latest-error holder of every object.
#ifndef ZTML_ERRORS_H
#define ZTML_ERRORS_H

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace ZTML {

class ErrorHandlerBase;

class Error : public std::exception {
public:
	enum ErrorCodes : unsigned int {
		NoError = 0,
		Inherited,
		Unknown,
		FileMissing,
		FileLoadFailure,
		FileWriteFailure,
		InsufficientOutputBuffer,
		InvalidXmlData,
		XmlParsingError,
		XmlEmittingError,
		InvalidCameraProperty,
		MissingChildProperty,
		InvalidChildProperty,
		UnknownPropertyType,
		IncompatibleIterators,
		AttributeMissing,
		InvalidAttributeData,
		DataConversionError,
		InternalAllocationFailure,
		NullHandle,
		NullHandlePointer,
		InvalidArgument,
		UnknownErrorCode,
		ErrorCodeCount = UnknownErrorCode,
	};

	// {name, message} per code; row 22 stands for every code past the table.
	static const char* const ErrorCodeMessages[ErrorCodeCount + 1][2];

	class PrivateData;

	Error(ErrorCodes code);
	// A root whose code is NoError ends the chain: the new error then has no inner error.
	Error(ErrorCodes code, const char* comment, const Error& root);
	Error(ErrorCodes code, const char* file, const char* function, int line, const char* comment,
	      const Error& root);
	Error(const Error& err);
	Error(const ErrorHandlerBase& handler);
	~Error() override;

	Error& operator=(const Error& err);
	Error& operator=(const ErrorHandlerBase& handler);

	ErrorCodes code() const;
	const char* comment() const;
	const char* what() const noexcept override;
	const char* name() const;
	const char* message() const;

	// True when the error reports success.
	explicit operator bool() const;
	bool operator==(const Error& other) const;
	bool operator!=(const Error& other) const;
	bool operator==(ErrorCodes other) const;
	bool operator!=(ErrorCodes other) const;
	bool operator<(const Error& other) const;

	Error next() const;
	// The first error of the inner chain whose code is not skip_all; NoError when none is left.
	Error skip_next(ErrorCodes skip_all) const;

private:
	friend class ErrorHandlerBase;
	// The shared, immutable record: copying an error, and every plain success, allocates nothing.
	explicit Error(std::shared_ptr<const PrivateData> record);
	static std::shared_ptr<const PrivateData> PlainRecord(ErrorCodes code);
	std::shared_ptr<const PrivateData> pd;
};

class ErrorHandlerBase {
public:

	ErrorHandlerBase();
	ErrorHandlerBase(const ErrorHandlerBase& clone);
	virtual ~ErrorHandlerBase();

	const Error& error() const;
	bool operator!() const;
	Error clear_error();
	ErrorHandlerBase operator=(const ErrorHandlerBase& to_copy);

protected:
	const Error& set_error(const Error& err) const;
	// set_error(Error(Error::NoError)) without the temporary error: every step of a walk
	// reports success.
	const Error& reset_error() const;
	void error_clone(const ErrorHandlerBase& clone);

private:
	// Destroyed by hand, and only when it holds a record: an error without one (NoError, what
	// almost every object dies with) leaves nothing to undo, and its destructor would still call
	// out of line into the standard library's. Properties and iterators are made and dropped at
	// every step of a walk.
	union {
		mutable Error m_error;
	};
};

// Every property, iterator and step of a walk makes, copies and drops these: they stay inline.
inline Error::Error(ErrorCodes code) : pd(code == NoError ? nullptr : PlainRecord(code)) {}
inline Error::Error(const Error& err) : std::exception(err), pd(err.pd) {}
inline Error::~Error() = default;
inline Error& Error::operator=(const Error& err)
{
	pd = err.pd;
	return *this;
}

inline ErrorHandlerBase::ErrorHandlerBase() : m_error(Error::NoError) {}
inline ErrorHandlerBase::ErrorHandlerBase(const ErrorHandlerBase& clone) : m_error(clone.m_error) {}
inline ErrorHandlerBase::~ErrorHandlerBase()
{
	if (m_error.pd)
		m_error.~Error();
}
inline const Error& ErrorHandlerBase::error() const
{
	return m_error;
}
inline const Error& ErrorHandlerBase::set_error(const Error& err) const
{
	m_error = err;
	return m_error;
}
inline const Error& ErrorHandlerBase::reset_error() const
{
	if (m_error.pd)
		m_error.pd.reset();
	return m_error;
}
inline void ErrorHandlerBase::error_clone(const ErrorHandlerBase& clone)
{
	m_error = clone.m_error;
}

// The part of a path after its last '/'.
const char* FILE_NAME_ONLY(const char* file);
std::string LOCAL_COMMENT(const char* file, const char* function, int line, const char* comment);

} // namespace ZTML

// An error raised here: the comment names this source file, the function and the line.
#define ZTML_RAISE(code, function, comment, root) \
	::ZTML::Error(::ZTML::Error::code, __FILE__, function, __LINE__, comment, root)
#define ZTML_RAISE0(code, function, comment) \
	ZTML_RAISE(code, function, comment, ::ZTML::Error(::ZTML::Error::NoError))

#endif
