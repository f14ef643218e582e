// Private side of camera files: the document and its loading rules.
#ifndef ZTML_CAMFILE_PRIVATE_H
#define ZTML_CAMFILE_PRIVATE_H

#include <string>

#include <tinyxml2.h>

#include "ZTML/Private/ZTML_CamProperty_Private.h"
#include "ZTML/ZTML_CamFile.h"
#include "base/ZTboundedFile.h"

namespace ZTML {

class CamFile::PrivateData {
public:
	CamDocument m_doc;

	// tinyxml2 9 reports one error text where older versions gave two, and never a second one.
	static Error parser_chain(const tinyxml2::XMLDocument& doc)
	{
		Error chain(Error::NoError);
		const char* first = doc.ErrorStr();
		if (first && *first)
			chain = Error(Error::XmlParsingError, first, chain);
		return chain;
	}

	// A file that cannot be opened is named by its path alone; one refused adds why.
	static Error refusal_chain(const char* path, const tZTfileOutcome& read)
	{
		const bool unopened =
		    read.status == tZTfileStatus::kNoLook || read.status == tZTfileStatus::kNoOpen;
		const std::string text = unopened ? std::string(path) : std::string(path) + ": " + read.reason();
		return Error(Error::XmlParsingError, text.c_str(), Error(Error::NoError));
	}

	Error load_document(const char* src, SourceBufferType type)
	{
		switch (type) {
		case FilePathBuffer: {
			m_doc.m_content.clear();
			// Read through the bounded reader, then parsed from memory: the parser's own open
			// would wait on a FIFO and read a device or a huge file whole.
			std::string text;
			const tZTfileOutcome read = ZTreadBoundedFile(src, kZTcameraFileBytes, text);
			if (!read) {
				m_doc.Clear();
				return ZTML_RAISE(FileLoadFailure, "load_document", "Failed to load the XML specified document.",
				                  refusal_chain(src, read));
			}
			if (m_doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
				return ZTML_RAISE(FileLoadFailure, "load_document", "Failed to load the XML specified document.",
				                  parser_chain(m_doc));
			break;
		}
		case XmlDataBuffer:
			m_doc.m_content.clear();
			if (m_doc.Parse(src) != tinyxml2::XML_SUCCESS)
				return ZTML_RAISE(InvalidXmlData, "load_document", "Failed to load the XML specified document.",
				                  parser_chain(m_doc));
			break;
		case RootNameBuffer: {
			m_doc.Clear();
			m_doc.m_content.clear();
			tinyxml2::XMLElement* root = m_doc.NewElement(src);
			if (!root || !m_doc.InsertFirstChild(root))
				return ZTML_RAISE0(InternalAllocationFailure, "load_document",
				                   "Failed to generate the specified root element.");
			break;
		}
		default:
			return ZTML_RAISE0(Unknown, "load_document", "Unknown CamFile buffer data ID.");
		}
		return Error(Error::NoError);
	}
};

} // namespace ZTML

#endif
