// Private side of camera files: the document and its loading rules.
#ifndef ZTML_CAMFILE_PRIVATE_H
#define ZTML_CAMFILE_PRIVATE_H

#include <string>

#include <tinyxml2.h>

#include "ZTML/Private/ZTML_CamProperty_Private.h"
#include "ZTML/ZTML_CamFile.h"

namespace ZTML {

class CamFile::PrivateData {
public:
	CamDocument m_doc;

	// tinyxml2 9 reports one error text where older versions gave two. Its rule here: a file that
	// cannot be opened gives the path as the first text; any other failure gives tinyxml2's error
	// text; there is never a second text.
	static Error parser_chain(const tinyxml2::XMLDocument& doc, const char* path)
	{
		Error chain(Error::NoError);
		const tinyxml2::XMLError id = doc.ErrorID();
		const bool unopened = path && (id == tinyxml2::XML_ERROR_FILE_NOT_FOUND ||
		                               id == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED);
		const char* first = unopened ? path : doc.ErrorStr();
		if (first && *first)
			chain = Error(Error::XmlParsingError, first, chain);
		return chain;
	}

	Error load_document(const char* src, SourceBufferType type)
	{
		switch (type) {
		case FilePathBuffer:
			m_doc.m_content.clear();
			if (m_doc.LoadFile(src) != tinyxml2::XML_SUCCESS)
				return ZTML_RAISE(FileLoadFailure, "load_document", "Failed to load the XML specified document.",
				                  parser_chain(m_doc, src));
			break;
		case XmlDataBuffer:
			m_doc.m_content.clear();
			if (m_doc.Parse(src) != tinyxml2::XML_SUCCESS)
				return ZTML_RAISE(InvalidXmlData, "load_document", "Failed to load the XML specified document.",
				                  parser_chain(m_doc, nullptr));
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
