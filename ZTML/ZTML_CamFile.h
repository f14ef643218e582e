// Camera files: one XML document in memory, loaded from a path or text, written to a file or buffer.
#ifndef ZTML_CAMFILE_H
#define ZTML_CAMFILE_H

#include <cstddef>
#include <memory>

#include "ZTML/ZTML_CamProperty.h"
#include "ZTML/ZTML_Errors.h"

namespace ZTML {

class CamFile : public ErrorHandlerBase {
public:
	enum SourceBufferType : unsigned int {
		FilePathBuffer = 0,
		XmlDataBuffer = 1,
		RootNameBuffer = 2,
	};

	class PrivateData;

	// A null src_buffer gives an empty document; load failures are the latest error, never thrown.
	explicit CamFile(const char* src_buffer = nullptr, SourceBufferType buffer_type = FilePathBuffer);
	~CamFile() override;
	CamFile(const CamFile&) = delete;
	CamFile& operator=(const CamFile&) = delete;

	// Each load replaces the whole document. Text nodes holding only whitespace are dropped by
	// tinyxml2 9; all other text keeps its blanks and line breaks.
	Error load(const char* src_buffer, SourceBufferType buffer_type);

	CamProperty root();
	ConstCamProperty root() const;
	// The document node, carrying the file's latest error.
	operator CamProperty();
	operator ConstCamProperty() const;

	const char* declaration() const;
	// Null stands for the standard UTF-8 declaration.
	void setDeclaration(const char* a_declaration);

	Error write(const char* ml_file_path) const;
	// A null buffer asks for the size; a short one receives an empty text. buffer_len becomes the
	// size that the text needs, its NUL included.
	Error write(char* buffer, size_t& buffer_len) const;

private:
	explicit CamFile(PrivateData* pd_ext);
	std::unique_ptr<PrivateData> pd;
};

// The board library's version as major (upper 8 bits) and minor (lower 24 bits) numbers;
// both 0xFFFFFFFF when it cannot be had.
void Version(unsigned& rMajorVersion, unsigned& rMinorVersion);

} // namespace ZTML

#endif
