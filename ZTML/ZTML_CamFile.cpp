// Camera files: loading, the document and root properties, the declaration, writing, and the version.
#include "ZTML/ZTML_CamFile.h"

#include <cstring>

#include "ZTML/Private/ZTML_BoardVersion.h"
#include "ZTML/Private/ZTML_CamFile_Private.h"

namespace ZTML {

namespace {

// Text between the "<?" and "?>" marks, which tinyxml2 adds itself when it prints a declaration
// node.
const char* const kDefaultDeclaration = "xml version=\"1.0\" encoding=\"UTF-8\"";

} // namespace

CamFile::CamFile(const char* src_buffer, SourceBufferType buffer_type) : ErrorHandlerBase(), pd(new PrivateData)
{
	if (src_buffer)
		set_error(pd->load_document(src_buffer, buffer_type));
}

// Takes ownership of pd_ext. The null check can come after the member is set, since an empty
// unique_ptr has nothing to release when the constructor throws.
CamFile::CamFile(PrivateData* pd_ext) : ErrorHandlerBase(), pd(pd_ext)
{
	if (!pd)
		throw ZTML_RAISE0(InvalidCameraProperty, "CamFile", "Cannot initialize a CamFile with a null private data object");
}

// Defaulted here because PrivateData is only declared in the public header, and unique_ptr needs
// the complete type to delete it.
CamFile::~CamFile() = default;

Error CamFile::load(const char* src_buffer, SourceBufferType buffer_type)
{
	// A null source is no failure: the present document stays as it is and the latest error is
	// reset.
	if (!src_buffer)
		return set_error(Error(Error::NoError));
	return set_error(pd->load_document(src_buffer, buffer_type));
}

CamProperty CamFile::root()
{
	return PropertyAccess::on(pd->m_doc.FirstChildElement());
}

ConstCamProperty CamFile::root() const
{
	return PropertyAccess::on(pd->m_doc.FirstChildElement());
}

CamFile::operator CamProperty()
{
	// The property refers to a node inside m_doc, so it must not be used once this file is
	// destroyed.
	CamProperty p = PropertyAccess::on(&pd->m_doc);
	PropertyAccess::fail(p, error());
	return p;
}

CamFile::operator ConstCamProperty() const
{
	return const_cast<CamFile&>(*this).operator CamProperty();
}

const char* CamFile::declaration() const
{
	// Only the very first node counts: a declaration that follows a comment is not found and gives
	// an empty text.
	const tinyxml2::XMLNode* first = pd->m_doc.FirstChild();
	const tinyxml2::XMLDeclaration* decl = first ? first->ToDeclaration() : nullptr;
	return decl ? Safe(decl->Value()) : "";
}

void CamFile::setDeclaration(const char* a_declaration)
{
	const char* text = a_declaration ? a_declaration : kDefaultDeclaration;
	tinyxml2::XMLNode* first = pd->m_doc.FirstChild();
	// A leading declaration is changed in place, so repeated calls never stack up several of them.
	if (first && first->ToDeclaration()) {
		SetNodeValue(first, text);
		return;
	}
	if (tinyxml2::XMLDeclaration* decl = pd->m_doc.NewDeclaration(text))
		pd->m_doc.InsertFirstChild(decl);
}

Error CamFile::write(const char* ml_file_path) const
{
	if (pd->m_doc.SaveFile(ml_file_path, false) == tinyxml2::XML_SUCCESS)
		return set_error(Error(Error::NoError));
	// tinyxml2 9 has one error text; a file that cannot be opened is named by its path.
	const bool unopened = pd->m_doc.ErrorID() == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
	const std::string first = unopened ? Safe(ml_file_path) : Safe(pd->m_doc.ErrorStr());
	// Built from the inside out: FileWriteFailure wraps the emitter error, which carries the path
	// or tinyxml2's text and wraps an inner one with an empty text.
	Error second(Error::XmlEmittingError, "", Error(Error::NoError));
	Error emitter(Error::XmlEmittingError, first.c_str(), second);
	return set_error(ZTML_RAISE(FileWriteFailure, "write", "Failed to save the XML document.", emitter));
}

Error CamFile::write(char* buffer, size_t& buffer_len) const
{
	tinyxml2::XMLPrinter printer(nullptr, false);
	pd->m_doc.Print(&printer);
	const size_t size = static_cast<size_t>(printer.CStrSize());
	// The capacity is saved before buffer_len is overwritten. With 10 given and 40 needed, the
	// caller gets the error, an empty text and 40 in buffer_len.
	const size_t given = buffer_len;
	buffer_len = size;
	if (!buffer)
		return set_error(Error(Error::NoError));
	if (given < size) {
		// With a capacity of 0 not even the NUL fits, so nothing is written.
		if (given >= 1)
			buffer[0] = '\0';
		return set_error(ZTML_RAISE0(InsufficientOutputBuffer, "write",
		                             "Unable to return the generated XML data because the output buffer is too small."));
	}
	std::memcpy(buffer, printer.CStr(), size);
	return set_error(Error(Error::NoError));
}

void Version(unsigned& rMajorVersion, unsigned& rMinorVersion)
{
	uint32_t lib = 0, drv = 0;
	if (BoardGetVersions(&lib, &drv) == kBoardNoErr) {
		// For example, 0x0C000212 gives major 12 and minor 0x212, which is 530.
		rMajorVersion = lib >> 24;
		rMinorVersion = lib & 0x00FFFFFFu;
	} else {
		rMajorVersion = 0xFFFFFFFFu;
		rMinorVersion = 0xFFFFFFFFu;
	}
}

} // namespace ZTML
